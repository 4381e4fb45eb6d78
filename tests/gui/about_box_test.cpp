/*
 * Shows the about box twice, once with a short comments line and once with a long one. For each of
 * its five labels, found by object name, the test checks that the accessible name is the label's
 * text. It also checks that no space-separated word is wider than the label's content rectangle,
 * so wrapping can always give a word a line of its own.
 */
#include "gui/about_box.h"
#include "gui/window_test_support.h"

#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(AboutBoxTexts, EveryWordAndAddressFitsOnALineOfItsOwn)
{
    const QString addresses[] = {
        str("support@corvane-software.example"),
        str("Questions: machine-shop-support@corvane-software.example or https://corvane-software.example/velmora"),
    };
    for (const QString& comments : addresses) {
        SCOPED_TRACE(comments.toStdString());
        AboutText text;
        text.description = str("Velmora");
        text.maker = str("By Corvane Software");
        text.legal = str("\u00A9 2026 Corvane Software");
        text.version = str("Ver.  1.4.0");
        text.comments = comments;
        AboutBox box(text, nullptr);
        box.show();
        // Waiting 20 ms lets the layout settle before the label widths are measured.
        settle_for(20);
        const struct {
            const char* label;
            QString text;
        } shown[] = {{"AboutDescription", text.description}, {"AboutMaker", text.maker}, {"AboutLegal", text.legal},
                     {"AboutVersion", text.version},     {"AboutComments", text.comments}};
        for (const auto& s : shown) {
            SCOPED_TRACE(s.label);
            const auto* label = box.findChild<QLabel*>(str(s.label));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->accessibleName(), s.text);
            const QFontMetrics metrics(label->font());
            // SkipEmptyParts drops the empty word that the double space in the version text would
            // otherwise yield.
            for (const QString& word : s.text.split(u' ', Qt::SkipEmptyParts))
                EXPECT_LE(metrics.horizontalAdvance(word), label->contentsRect().width()) << word.toStdString();
        }
        EXPECT_EQ(box.version_line(), text.version);
        // Accepting the box closes it before the next case builds a new one.
        box.accept();
    }
}

} // namespace
