/*
 * Checks how the floating lists and a few small display rules behave on the shown main window. A
 * tap beside an open machine-format or shortcut list closes it, while a tap inside keeps it open.
 * A refused file load closes an open list so the file column's hint is seen. The machine dropdown
 * elides long names, and a checked radio button's mark contrasts strongly with an unchecked one.
 * Each test builds its own ShownWindow and lets queued events run with settle_for or settle_until
 * before it reads any state.
 */
#include "gui/file_column.h"
#include "gui/keyboard_dock.h"
#include "gui/floating_list.h"
#include "gui/machine_chooser.h"
#include "gui/overlay_layer.h"
#include "gui/program_view.h"
#include "gui/settings_panel.h"
#include "gui/shortcut_chooser.h"
#include "gui/top_bar.h"
#include "gui/window_test_support.h"

#include <QLabel>
#include <QToolButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A floating list left open must not stand over what the operator taps next.
TEST(TouchLists, ATapBesideAnOpenListClosesItAndATapOnItDoesNot)
{
    ShownWindow shown;
    MainWindow& window = *shown.window;
    AppContext& ctx = shown.ctx();
    // Each case gives the way to open a list, the model flag that reports it open and the widget
    // that shows it, so the flag and the widget's own visibility are checked apart.
    struct Case {
        const char* what;
        std::function<void()> open;
        std::function<bool()> visible;
        FloatingList* list;
    };
    const Case cases[] = {
        {"machine formats", [&] { ctx.machine_formats.open_machine_list(); },
         [&] { return ctx.machine_formats.list_visible; }, window.machine_chooser()->list()},
        {"directory shortcuts", [&] { ctx.shortcuts.open_shortcut_list(); },
         [&] { return ctx.shortcuts.list_visible; }, window.shortcut_chooser()->list()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each list is tried against two outside targets, the editor's plain viewport and the top
        // bar's edit button, so a tap on empty text area and a tap on another button must both
        // close it.
        for (QWidget* beside : {static_cast<QWidget*>(window.editor()->viewport()),
                                static_cast<QWidget*>(window.top_bar()->edit_button())}) {
            // The list is reopened on each round because the previous round's outside tap closed
            // it.
            c.open();
            settle_for(5);
            ASSERT_TRUE(c.visible());
            ASSERT_TRUE(c.list->isVisible());
            // Press and release go to the list's own viewport, and no settle runs before the
            // check, so a list that closed on its own tap fails at once.
            QTest::mousePress(c.list->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
            QTest::mouseRelease(c.list->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
            EXPECT_TRUE(c.visible()) << "a tap on the list keeps it";
            QTest::mouseClick(beside, Qt::LeftButton, {}, QPoint(5, 5));
            settle_for(5);
            EXPECT_FALSE(c.visible()) << beside->objectName().toStdString();
            EXPECT_FALSE(c.list->isVisible());
            // The edit button tap may have raised the keyboard dock; clicking the button again
            // lowers it so the next round starts from the same layout.
            if (window.keyboard_dock().model().visible())
                window.top_bar()->edit_button()->click();
        }
    }
}

TEST(TouchLists, ARefusalClosesAnOpenListSoItsNoteIsSeen)
{
    ShownWindow shown;
    AppContext& ctx = shown.ctx();
    // Marking the hold as running makes every file load see a transfer in progress, which is what
    // triggers the refusal.
    QObject::connect(&ctx.files, &ProgramFiles::transfer_hold_wanted, [](TransferHold& hold) { hold.running = true; });
    ctx.machine_formats.open_machine_list();
    settle_for(5);
    ASSERT_TRUE(ctx.machine_formats.list_visible);
    ctx.files.load_program(shown.data_path("O1000.nc"));
    settle_for(5);
    EXPECT_FALSE(ctx.machine_formats.list_visible);
    // The format list's panel slot is checked as well as the model flag, since the flag alone
    // could drop while the widget stays up.
    EXPECT_FALSE(shown.window->panel_slot(PanelSlot::FormatList)->isVisible());
    // The hint label is found by object name; its visibility stands for the refusal note reaching
    // the operator.
    const auto* hint = shown.window->file_column()->findChild<QLabel*>(str("FileColumnHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
}

TEST(TouchLists, ALongNameEndsInAnEllipsisInsteadOfBeingCut)
{
    // The smallest of the screen sizes used in these tests, which gives the dropdown its narrowest
    // width.
    ShownWindow shown(QSize(800, 480));
    auto* dropdown = dynamic_cast<ChooserDropdown*>(shown.window->top_bar()->machine_dropdown());
    ASSERT_NE(dropdown, nullptr);
    struct Case {
        const char* name;
        bool whole;
    } const cases[] = {{"Mill", true}, {"DOOSAN PUMA 2600 SY TURRET B LEFT SPINDLE", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropdown->clear();
        dropdown->addItem(str(c.name));
        const QString shown_text = dropdown->shown_text();
        if (c.whole)
            EXPECT_EQ(shown_text, str(c.name));
        else {
            // U+2026 is the horizontal ellipsis character; the shortened text must end in it and
            // still measure narrower than the dropdown.
            EXPECT_TRUE(shown_text.endsWith(QChar(0x2026))) << shown_text.toStdString();
            EXPECT_LT(dropdown->fontMetrics().horizontalAdvance(shown_text), dropdown->width());
        }
    }
}

// The chosen radio button on the blue panel: its mark is dark and filled, far from
// the empty ring of the one not chosen.
TEST(TouchLists, TheChosenRadioButtonIsUnmistakable)
{
    ShownWindow shown;
    MainWindow& window = *shown.window;
    // The panel is shown and its offset set to its full width plus the edge gap, so it sits slid
    // fully in and its buttons can be grabbed as drawn.
    window.overlays().show_panel(PanelSlot::Settings, true);
    window.overlays().set_settings_offset(SettingsPanel::kWidth + SettingsPanel::kEdgeGap);
    settle_for(10);
    auto* seven = window.settings_panel()->findChild<QRadioButton*>(str("DataBits7"));
    auto* eight = window.settings_panel()->findChild<QRadioButton*>(str("DataBits8"));
    ASSERT_NE(seven, nullptr);
    ASSERT_NE(eight, nullptr);
    eight->setChecked(true);
    settle_for(5);
    // Reads the colour at the centre of the style's indicator rectangle from a grab of the button,
    // which is where the filled dot or the empty ring is drawn.
    const auto mark = [](QRadioButton* b) {
        QStyleOptionButton option;
        option.initFrom(b);
        const QRect indicator = b->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, b);
        return QColor(b->grab().toImage().pixel(indicator.center()));
    };
    const QColor chosen = mark(eight);
    const QColor other = mark(seven);
    // A weighted sum of the channel values, with green weighted most.
    const auto luminance = [](const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };
    // The contrast ratio of the lighter mark to the darker one; black against white gives (1 +
    // 0.05) / (0 + 0.05) = 21, and 4.5 is the least allowed.
    const double ratio = (std::max(luminance(chosen), luminance(other)) + 0.05)
                         / (std::min(luminance(chosen), luminance(other)) + 0.05);
    EXPECT_GE(ratio, 4.5) << "chosen " << chosen.name().toStdString() << ", other " << other.name().toStdString();
    // A contrast check alone would also pass a light chosen mark beside a dark ring, so the chosen
    // centre must itself be dark.
    EXPECT_LT(luminance(chosen), 0.1) << "a dark, filled centre";
}

} // namespace
