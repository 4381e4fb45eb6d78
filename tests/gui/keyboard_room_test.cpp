/*
 * Opens the main window afresh for each screen size, in two tests also for each display-size step,
 * and puts a long program or a panel field in play. It then raises the on-screen keyboard by
 * tapping a field or the edit button and checks by geometry that the find match, the selected
 * word, the caret, the transfer buttons and touched panel fields lie outside the keyboard's
 * rectangle. Rectangles are compared in the central widget's coordinates through in_frame and
 * keyboard_rect. The last test types one of each character of an NC line by finding a key with its
 * code on the letter, number or symbol page and moving to that page first.
 */
#include "app/keyboard_model.h"
#include "app/touch_scale.h"
#include "base/program_document.h"
#include "gui/button_bar.h"
#include "gui/find_bar.h"
#include "gui/keyboard_dock.h"
#include "gui/keyboard_view.h"
#include "gui/program_view.h"
#include "gui/top_bar.h"
#include "gui/window_test_support.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>

// The on-screen keyboard against the work it must not hide, at the screen sizes of the
// shop's panel PCs and desktops.
namespace {

// Every size loop below walks all three entries, so adding a size here widens every test that uses
// kSizes.
const QSize kSizes[] = {{800, 480}, {1280, 800}, {1920, 1080}};

// Holds one ShownWindow at a time; looping tests reset it at the end of each pass, and TearDown
// drops whatever an early failed assertion left behind.
struct KeyboardRoom : ::testing::Test {
    void open(QSize size) { shown = std::make_unique<ShownWindow>(size); }
    // The window at this size and display size, laid out.
    void open(QSize size, int percent)
    {
        open(size);
        window().choose_display_size(percent);
        // The wait is for the central widget to reach the requested size, since every check
        // measures in its coordinates; settle_for(10) then gives pending events a little more
        // time.
        settle_until([&] { return frame()->size() == size; }, 500);
        settle_for(10);
    }
    void TearDown() override { shown.reset(); }
    // Runs `check` in a fresh window at every screen size and display size.
    void at_every_size(const std::function<void()>& check)
    {
        for (const QSize size : kSizes) {
            // touch_scale_steps supplies the percentages, so each test runs three sizes times the
            // number of steps, each pass labelled for failures by SCOPED_TRACE, e.g. "800x480 at "
            // plus the step's caption.
            for (const int percent : touch_scale_steps()) {
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " at "
                                                << touch_scale_caption(percent).toStdString());
                open(size, percent);
                check();
                // Resetting after each pass gives the next size a new window rather than one
                // resized from the last; an ASSERT inside check ends only the lambda, so this
                // still runs.
                shown.reset();
            }
        }
    }

    MainWindow& window() { return *shown->window; }
    AppContext& ctx() { return shown->ctx(); }
    KeyboardDock& keyboard() { return window().keyboard_dock(); }
    QWidget* frame() { return window().centralWidget(); }
    QRect keyboard_rect() { return keyboard().view()->geometry(); }
    // Only the top-left corner is mapped and the size is kept: a 40x20 rect at (0,0) of a widget
    // standing at (100,600) in the frame gives (100,600,40,20).
    QRect in_frame(QWidget* w, QRect r) { return QRect(w->mapTo(frame(), r.topLeft()), r.size()); }
    void press_key(const char* name)
    {
        // Keys are looked up by caption, so names such as "&123" or "<bs" must match the view's
        // captions; a missing key stops only this helper, not the calling test.
        QAbstractButton* key = keyboard().view()->key(str(name));
        ASSERT_NE(key, nullptr) << name;
        QTest::mouseClick(key, Qt::LeftButton);
    }
    // A program of 300 lines; line 250 holds the only "T55".
    void long_program()
    {
        QString text;
        for (int n = 1; n <= 300; ++n)
            text += n == 250 ? str("N2500 T55 M06\n") : QStringLiteral("N%1 G01 X%2.\n").arg(n * 10).arg(n);
        ctx().document.set_text(text);
    }
    void expect_buttons_clear(const char* when)
    {
        ButtonBar* bar = window().button_bar();
        // Each button must both miss the keyboard and lie wholly inside the frame, so a bar pushed
        // off the bottom fails as well as one under the keys.
        for (QPushButton* b : {bar->reset(), bar->send(), bar->receive(), bar->save(), bar->clear()}) {
            const QRect r = in_frame(b, b->rect());
            EXPECT_FALSE(r.intersects(keyboard_rect())) << when << ": " << b->text().toStdString();
            EXPECT_TRUE(frame()->rect().contains(r)) << when << ": " << b->text().toStdString();
        }
    }
    // The text at pos is in the editor's sight and not under the keyboard.
    void expect_above_keyboard(TextPos pos, const char* what)
    {
        ProgramView* editor = window().editor();
        // The character's rect is in viewport coordinates: it must first be inside the viewport,
        // i.e. scrolled into sight, and only then, mapped into the frame, miss the keyboard.
        const QRect r = editor->character_rect(pos);
        EXPECT_TRUE(editor->viewport()->rect().contains(r)) << what;
        EXPECT_FALSE(in_frame(editor->viewport(), r).intersects(keyboard_rect())) << what;
    }

    std::unique_ptr<ShownWindow> shown;
};

TEST_F(KeyboardRoom, TheFindMatchAndEveryTransferButtonStayClearOfTheKeyboard)
{
    at_every_size([&] {
        long_program();
        window().open_find(false);
        QLineEdit* field = window().find_bar()->find_field();
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_TRUE(keyboard().view()->isVisible());
        for (const char* key : {"T", "&123", "5", "5"})
            press_key(key);
        QTest::mouseClick(window().find_bar()->findChild<QPushButton*>(str("FindNextButton")), Qt::LeftButton);
        // A failed ASSERT here ends only this pass; at_every_size still resets the window and goes
        // on with the next size.
        ASSERT_EQ(window().editor()->editor().selected_text(), str("T55"));
        settle_for(30);
        ASSERT_TRUE(keyboard().view()->isVisible());
        expect_above_keyboard({250, 6}, "the find match");
        expect_buttons_clear("typing into a field");
    });
}

TEST_F(KeyboardRoom, ThePencilKeepsTheSelectedWordAndTheButtonsInSight)
{
    at_every_size([&] {
        long_program();
        ProgramView* editor = window().editor();
        // A word on the last line in sight, where the keyboard comes up.
        const int last = editor->first_visible_line() + editor->visible_line_count() - 1;
        editor->editor().select({{last, 0}, {last, 3}});
        settle_for(20);
        QTest::mouseClick(window().top_bar()->edit_button(), Qt::LeftButton);
        ASSERT_TRUE(keyboard().model().editor_attached());
        settle_for(30);
        expect_above_keyboard({last, 1}, "the selected word");
        expect_buttons_clear("typing into the editor");
        // After a key press the caret, wherever typing left it, must also stay in sight above the
        // keyboard.
        press_key("X");
        expect_above_keyboard(editor->editor().caret(), "the caret");
    });
}

// A field of a panel, touched: it stands above the keyboard at every size.
TEST_F(KeyboardRoom, ATouchedPanelFieldStaysAboveTheKeyboard)
{
    struct Case {
        const char* field;
        std::function<void(AppContext&)> open_panel;
    } const cases[] = {
        {"SaveFilenameEdit", [](AppContext& c) { c.files.open_save_panel_for_editor(); }},
        {"NewMachineName", [](AppContext& c) { c.machine_formats.open_new_format_panel(); }},
        {"ShortcutDescriptionEdit", [](AppContext& c) { c.shortcuts.open_shortcut_editor(); }},
    };
    for (const QSize size : kSizes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " " << c.field);
            // Each field gets a fresh window holding one line of text; its panel is opened through
            // the context, and only the field itself is tapped.
            open(size);
            ctx().document.set_text(str("N10"));
            c.open_panel(ctx());
            settle_for(20);
            auto* field = window().findChild<QLineEdit*>(str(c.field));
            ASSERT_NE(field, nullptr);
            ASSERT_TRUE(field->isVisible());
            QTest::mouseClick(field, Qt::LeftButton);
            settle_for(30);
            ASSERT_TRUE(keyboard().view()->isVisible());
            EXPECT_FALSE(in_frame(field, field->rect()).intersects(keyboard_rect()));
            shown.reset();
        }
    }
}

// The characters NC programs are written with, each typed on the keyboard into the editor.
TEST_F(KeyboardRoom, EveryCharacterOfAnNcProgramCanBeTypedIntoTheEditor)
{
    open(QSize(1280, 800));
    ctx().document.set_text(str(""));
    QTest::mouseClick(window().top_bar()->edit_button(), Qt::LeftButton);
    ASSERT_TRUE(keyboard().model().editor_attached());
    const QString wanted = str("#1=[#2+#3]*2/4-1;G01 X5,R2,C1:O100_A@B!&^|~{}'\"?<>$%()\\.");
    // Each page's keys; the page keys lead from any page to any other.
    const std::pair<KeyboardMode, const KeyboardLayoutDesign*> pages[] = {
        {KeyboardMode::Letters, &letter_layout()},
        {KeyboardMode::Numbers, &number_layout()},
        {KeyboardMode::Symbols, &symbol_layout()},
    };
    // Moves between pages with the page keys a finger would use: "&abc" returns to letters from
    // anywhere, while symbols are reached through the number page, so letters to symbols presses
    // "&123" then "Symbols".
    auto go_to = [&](KeyboardMode page) {
        if (keyboard().model().mode() == page)
            return;
        if (page == KeyboardMode::Letters)
            return press_key("&abc");
        if (keyboard().model().mode() != KeyboardMode::Numbers)
            press_key("&123");
        if (page == KeyboardMode::Symbols)
            press_key("Symbols");
    };
    for (const QChar c : wanted) {
        // A space is matched by key_code::space and every other character by its upper-case code
        // point, so a letter is found on the letter page by its capital.
        const int code = c == u' ' ? key_code::space : c.toUpper().unicode();
        bool typed = false;
        // Pages are searched letters, numbers, symbols, and typed blocks later matches, so a
        // character found on two pages is typed from the earliest.
        for (const auto& [mode, layout] : pages) {
            for (const KeyboardKey& k : layout->keys)
                if (k.code == code && !typed) {
                    go_to(mode);
                    // The caption is asked of the model after the page switch, since the view's
                    // keys are found by the caption shown in the current mode.
                    QAbstractButton* key = keyboard().view()->key(keyboard().model().caption(k));
                    ASSERT_NE(key, nullptr) << k.caption.toStdString();
                    QTest::mouseClick(key, Qt::LeftButton);
                    typed = true;
                }
        }
        EXPECT_TRUE(typed) << "no key for " << QString(c).toStdString();
    }
    EXPECT_EQ(ctx().document.line_text(1), wanted);
}

} // namespace
