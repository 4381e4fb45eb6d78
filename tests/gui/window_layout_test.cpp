/*
 * Layout tests for the main window at 800x480, 1280x800 and 1920x1080 and at each display-size
 * step. Every visible control must lie inside the window with a caption that fits, and the
 * keyboard must not cover the editor or the save panel's field and buttons. Every settings-panel
 * control must be scrollable into sight, touch targets must be at least 44 pixels with text of 14
 * pixels or more, and controls must carry accessible names. expect_inside_and_readable and
 * expect_glove_sized walk a widget's children and are shared across tests, with shown_caption
 * supplying the text a control displays. Screenshots go to a folder named by an environment
 * variable or, failing that, beside the test executable.
 */
#include "base/message_box.h"
#include "base/program_document.h"
#include "app/touch_scale.h"
#include "config/touch_scale_setting.h"
#include "gui/box_answerer.h"
#include "gui/button_bar.h"
#include "gui/overlay_layer.h"
#include "gui/touch_menu.h"
#include "gui/file_column.h"
#include "gui/keyboard_dock.h"
#include "gui/keyboard_view.h"
#include "gui/program_view.h"
#include "gui/settings_panel.h"
#include "gui/shortcut_editor.h"
#include "gui/top_bar.h"
#include "gui/window_test_support.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QFontInfo>
#include <QRadioButton>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// An unset or empty variable both fall back to the executable's folder.
QString screenshot_folder()
{
    const QString chosen = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    return chosen.isEmpty() ? QCoreApplication::applicationDirPath() : chosen;
}

// A short program, LF line endings, giving the editor real text to lay out.
const char* const kProgram = "%\nO1000 (FLANGE)\nN10 G90 G54 G00 X0. Y0.\nN20 T5 M06\nN30 S1200 M03\n"
                             "N40 G43 H05 Z50.\nN50 G01 Z-2. F200.\nN60 X80. Y40.\nN70 G00 Z50.\nN80 M30\n%";

// Every control the operator can see lies inside the window and its caption fits in it.
void expect_inside_and_readable(QWidget* window)
{
    // All child positions are compared in the window's own coordinates.
    const QRect inside = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Hidden children and separate top-level windows are skipped, since they are not drawn
        // inside this window.
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(at)) << w->metaObject()->className() << " " << w->objectName().toStdString()
                                         << " at " << at.x() << "," << at.y() << " " << at.width() << "x"
                                         << at.height();
        QString caption;
        if (auto* b = qobject_cast<QPushButton*>(w))
            caption = b->text().replace(str("&&"), str("&")); // as shown
        else if (auto* l = qobject_cast<QLabel*>(w)) {
            // A wrapping label needs the height its wrapped text asks for minus its frame; with
            // height 40, contents 36 and heightForWidth 60, the contents must be at least 56 high.
            if (l->wordWrap()) {
                // A wrapping label shows all its lines.
                EXPECT_GE(l->contentsRect().height(), l->heightForWidth(l->width()) - l->height()
                                                          + l->contentsRect().height())
                    << w->objectName().toStdString() << " \"" << l->text().toStdString() << "\"";
                continue;
            }
            caption = l->text();
        }
        else if (auto* c = qobject_cast<QComboBox*>(w))
            caption = c->currentText();
        // Empty captions are skipped; any other caption must measure no wider than the control's
        // contents area.
        if (!caption.isEmpty())
            EXPECT_LE(w->fontMetrics().horizontalAdvance(caption), w->contentsRect().width())
                << w->objectName().toStdString() << " \"" << caption.toStdString() << "\"";
    }
}

TEST(WindowLayout, EveryControlFitsAtTheThreeScreenSizes)
{
    // A fresh window is built at each size, so nothing from the previous size carries over.
    for (const QSize size : {QSize(800, 480), QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        ShownWindow shown(size);
        MainWindow& window = *shown.window;
        shown.ctx().document.set_text(str(kProgram));
        shown.ctx().document.set_file_path(shown.data_path("O1000.nc"));
        window.context().window_state.show_status(str("COM1 Ready"));
        settle_for(30);
        // The window must actually reach the requested size, or the checks that follow measure the
        // wrong layout.
        ASSERT_EQ(window.size(), size);
        expect_inside_and_readable(&window);
        // The save result is asserted, so an unwritable screenshot folder fails the test.
        EXPECT_TRUE(window.grab().save(screenshot_folder() + QStringLiteral("/window_%1x%2.png")
                                                                 .arg(size.width())
                                                                 .arg(size.height())));

        // With the keyboard up for the editor the editor ends above it.
        window.top_bar()->edit_button()->click();
        settle_for(30);
        expect_inside_and_readable(&window);
        const QWidget* keyboard = window.keyboard_dock().view();
        ASSERT_TRUE(keyboard->isVisible());
        // The editor's bottom edge in window coordinates must not be below the keyboard's top.
        const int editor_bottom = window.editor()->mapTo(&window, QPoint(0, window.editor()->height())).y();
        EXPECT_LE(editor_bottom, keyboard->mapTo(&window, QPoint(0, 0)).y());
        EXPECT_TRUE(window.grab().save(screenshot_folder() + QStringLiteral("/window_%1x%2_keyboard.png")
                                                                 .arg(size.width())
                                                                 .arg(size.height())));
    }
}

// The file column with a folder listed, and the save and delete panels open, the save
// panel with the keyboard up for its name: nothing is cut off, and the save panel's
// field and buttons stand above the keyboard.
TEST(WindowLayout, TheFileColumnAndItsPanelsFitAtTheThreeScreenSizes)
{
    for (const QSize size : {QSize(800, 480), QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        ShownWindow shown(size);
        MainWindow& window = *shown.window;
        AppContext& ctx = shown.ctx();
        // The temporary tree is removed at the end of each size's iteration.
        QTemporaryDir tree;
        // A long folder name and a long file name stress clipping in the file column.
        for (const char* name : {"JOBS", "OLD PROGRAMS WITH A LONG FOLDER NAME"})
            QDir(tree.path()).mkdir(str(name));
        for (const char* name : {"O1000.nc", "O1001.nc", "FLANGE-SECOND-OPERATION-REV-C.nc", "O2000.nc", "notes.txt"}) {
            QFile f(tree.filePath(str(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("%\r\nO1000\r\nG0 X0\r\n%\r\n");
        }
        ctx.browser.list_folder(tree.path());
        ctx.document.set_text(str(kProgram));
        ctx.document.set_file_path(tree.filePath(str("O1000.nc")));
        window.context().window_state.show_status(str("COM1 Ready"));

        // The save button opens the save panel with the keyboard up for the name field, which the
        // asserts below rely on.
        QTest::mouseClick(window.button_bar()->save(), Qt::LeftButton);
        settle_for(30);
        QWidget* save = window.panel_slot(PanelSlot::Save);
        ASSERT_TRUE(save->isVisible());
        const QWidget* keyboard = window.keyboard_dock().view();
        ASSERT_TRUE(keyboard->isVisible());
        expect_inside_and_readable(&window);
        for (const char* name : {"SaveFilenameEdit", "SaveFileButton", "SaveCancelButton"}) {
            const auto* w = save->findChild<QWidget*>(str(name));
            ASSERT_NE(w, nullptr) << name;
            const QRect at(w->mapTo(&window, QPoint(0, 0)), w->size());
            EXPECT_LE(at.bottom(), keyboard->mapTo(&window, QPoint(0, 0)).y()) << name << " lies under the keyboard";
        }
        EXPECT_TRUE(window.grab().save(screenshot_folder() + QStringLiteral("/save_panel_%1x%2.png")
                                                                 .arg(size.width())
                                                                 .arg(size.height())));

        // The save panel is cancelled first so only the delete panel is open while it is measured.
        QTest::mouseClick(save->findChild<QPushButton*>(str("SaveCancelButton")), Qt::LeftButton);
        ctx.files.open_delete_panel(tree.filePath(str("FLANGE-SECOND-OPERATION-REV-C.nc")));
        settle_for(30);
        ASSERT_TRUE(window.panel_slot(PanelSlot::Delete)->isVisible());
        expect_inside_and_readable(&window);
        const auto* path = window.panel_slot(PanelSlot::Delete)->findChild<QLabel*>(str("DeleteFilenameLabel"));
        ASSERT_NE(path, nullptr);
        // The path label must be as tall as its wrapped text needs, so no part of the path is cut
        // off.
        EXPECT_GE(path->height(), path->heightForWidth(path->width())) << "the whole path is shown";
        EXPECT_TRUE(window.grab().save(screenshot_folder() + QStringLiteral("/delete_panel_%1x%2.png")
                                                                 .arg(size.width())
                                                                 .arg(size.height())));
    }
}

// The caption a control shows, as the operator reads it.
QString shown_caption(QWidget* w)
{
    // QAbstractButton covers push, tool, check and radio buttons, and "&&" is shown as a single
    // "&".
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text().replace(str("&&"), str("&"));
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    return QString();
}

TEST(WindowLayout, TheOpenSettingsPanelHasEveryControlInReachAndNothingClipped)
{
    for (const QSize size : {QSize(800, 480), QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        ShownWindow shown(size);
        MainWindow& window = *shown.window;
        window.top_bar()->settings_button()->click();
        // The panel slides in, so measuring waits, for up to 3000, until the slide has ended.
        ASSERT_TRUE(settle_until([&] { return !window.settings_panel()->sliding(); }, 3000));
        SettingsPanel* panel = window.settings_panel();
        QWidget* frame = window.centralWidget();
        const QRect panel_rect(panel->mapTo(frame, QPoint(0, 0)), panel->size());
        EXPECT_TRUE(frame->rect().contains(panel_rect));
        // The open panel spans the full height of the central widget.
        EXPECT_EQ(panel_rect.height(), frame->height());
        EXPECT_TRUE(window.grab().save(screenshot_folder() + QStringLiteral("/settings_%1x%2.png")
                                                                 .arg(size.width())
                                                                 .arg(size.height())));

        QScrollArea* body = panel->body();
        const QRect viewport(body->viewport()->mapTo(frame, QPoint(0, 0)), body->viewport()->size());
        int controls = 0;
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
                                 || qobject_cast<QComboBox*>(w) || qobject_cast<QLabel*>(w);
            // Widgets parented to a combo box are its inner parts; the combo box itself is
            // checked.
            if (!control || !w->isVisibleTo(panel) || qobject_cast<QComboBox*>(w->parentWidget()))
                continue;
            ++controls;
            // Drag the body until the control is in sight: all of it lies in the panel's view.
            const bool in_body = body->widget()->isAncestorOf(w);
            // Only controls inside the scrolled body need scrolling; controls elsewhere on the
            // panel are checked against the panel's own rectangle.
            if (in_body) {
                // The whole control (ensureWidgetVisible shows only a field's cursor).
                const QPoint in_content = w->mapTo(body->widget(), w->rect().center());
                // The margins of half the control's width and half its height plus 2 around its
                // centre bring the whole control into view; processEvents applies the scroll
                // before measuring.
                body->ensureVisible(in_content.x(), in_content.y(), w->width() / 2, w->height() / 2 + 2);
                QCoreApplication::processEvents();
            }
            const QRect at(w->mapTo(frame, QPoint(0, 0)), w->size());
            EXPECT_TRUE((in_body ? viewport : panel_rect).contains(at))
                << w->objectName().toStdString() << " at " << at.y() << " height " << at.height();
            const QString caption = shown_caption(w);
            if (!caption.isEmpty())
                EXPECT_LE(w->fontMetrics().horizontalAdvance(caption), w->contentsRect().width())
                    << w->objectName().toStdString() << " \"" << caption.toStdString() << "\"";
        }
        // More than 30 controls guards against a walk that silently found nothing.
        EXPECT_GT(controls, 30);

        // The shortcut editor over it fits the window too.
        window.settings_panel()->shortcuts_button()->click();
        settle_for(30);
        QWidget* editor = window.panel_slot(PanelSlot::ShortcutEditor);
        ASSERT_TRUE(editor->isVisible());
        EXPECT_TRUE(frame->rect().contains(QRect(editor->mapTo(frame, QPoint(0, 0)), editor->size())));
        EXPECT_TRUE(window.grab().save(screenshot_folder() + QStringLiteral("/shortcuts_%1x%2.png")
                                                                 .arg(size.width())
                                                                 .arg(size.height())));
    }
}

// What a gloved finger and an eye at arm's length need of every control the operator
// can see in `area`: 44 x 44 to hit (a check box or radio button is its whole row),
// text of 14 pixels or more, and all of it in reach.
void expect_glove_sized(QWidget* window, QWidget* area, const QRect& reach, QScrollArea* body = nullptr)
{
    int checked = 0;
    for (QWidget* w : area->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow() || w->window() != window)
            continue;
        if (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractItemView*>(w->parentWidget()))
            continue; // the parts of a drop-down or a list; the control itself is checked
        // Buttons, line edits and combo boxes are the targets a finger must hit.
        const bool target = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
                            || qobject_cast<QComboBox*>(w);
        const std::string name = std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
        if (target) {
            ++checked;
            EXPECT_GE(w->width(), 44) << name;
            EXPECT_GE(w->height(), 44) << name;
            // Controls outside the scrolled body must lie in the given reach; those inside it are
            // scrolled into sight and checked against the body's viewport.
            QRect in_reach = reach;
            if (body && body->widget()->isAncestorOf(w)) {
                // Dragged into sight, all of it lies in the body's view.
                const QPoint centre = w->mapTo(body->widget(), w->rect().center());
                body->ensureVisible(centre.x(), centre.y(), w->width() / 2, w->height() / 2 + 2);
                in_reach = QRect(body->viewport()->mapTo(window, QPoint(0, 0)), body->viewport()->size());
            }
            const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
            EXPECT_TRUE(in_reach.contains(at)) << name << " at " << at.x() << "," << at.y() << " " << at.width() << "x"
                                            << at.height();
        }
        const QString caption = shown_caption(w);
        // Line edits are checked even without a caption, since shown_caption returns nothing for
        // them but they still show typed text.
        if (!caption.isEmpty() || qobject_cast<QLineEdit*>(w))
            EXPECT_GE(QFontInfo(w->font()).pixelSize(), 14) << name << " \"" << caption.toStdString() << "\"";
    }
    // At least four targets must be found, so a wrong area cannot pass empty.
    EXPECT_GT(checked, 3);
}

// One window, resized to each screen and drawn at each display size the menu offers.
TEST(WindowLayout, EveryControlIsGloveSizedAtEveryDisplaySize)
{
    ShownWindow shown(QSize(800, 480));
    MainWindow& window = *shown.window;
    shown.ctx().document.set_text(str(kProgram));
    shown.ctx().document.set_file_path(shown.data_path("O1000.nc"));
    window.context().window_state.show_status(str("COM1 Ready"));
    QWidget* frame = window.centralWidget();
    QWidget* settings = window.panel_slot(PanelSlot::Settings);
    for (const QSize size : {QSize(800, 480), QSize(1280, 800), QSize(1920, 1080)}) {
        // Each screen size is applied to the same window, and the test waits up to 500 for the
        // central widget to follow.
        window.resize(size);
        settle_until([&] { return frame->size() == size; }, 500);
        // Every display-size step is applied at every screen size.
        for (const int percent : touch_scale_steps()) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " at "
                                            << touch_scale_caption(percent).toStdString());
            window.choose_display_size(percent);
            settle_until([&] { return frame->size() == size; }, 500);
            settle_for(10); // the layouts follow the new sizes
            ASSERT_EQ(frame->size(), size);
            // The scale in use must equal the factor computed for this step at this screen size.
            EXPECT_DOUBLE_EQ(window.display_scale(), touch_scale_factor(percent, size));
            expect_inside_and_readable(&window);
            expect_glove_sized(&window, frame, frame->rect());
            // Screenshots at every step are saved only when the folder variable is set.
            if (qEnvironmentVariableIsSet("VELMORA_SCREENSHOT_DIR"))
                window.grab().save(screenshot_folder() + QStringLiteral("/scale_%1x%2_%3.png")
                                                             .arg(size.width())
                                                             .arg(size.height())
                                                             .arg(percent));

            // The settings panel, slid fully in: each control can be dragged into sight.
            window.overlays().show_panel(PanelSlot::Settings, true);
            // The offset is scaled with the display scale so the panel sits fully in at each step.
            window.overlays().set_settings_offset(
                scaled(SettingsPanel::kWidth + SettingsPanel::kEdgeGap, window.display_scale()));
            settle_for(5);
            const QRect panel(settings->mapTo(frame, QPoint(0, 0)), settings->size());
            ASSERT_TRUE(frame->rect().contains(panel));
            expect_glove_sized(&window, window.settings_panel(), frame->rect(), window.settings_panel()->body());
            if (qEnvironmentVariableIsSet("VELMORA_SCREENSHOT_DIR"))
                window.grab().save(screenshot_folder() + QStringLiteral("/scale_%1x%2_%3_settings.png")
                                                             .arg(size.width())
                                                             .arg(size.height())
                                                             .arg(percent));
            // The panel is hidden again so the next step starts from the plain window.
            window.overlays().show_panel(PanelSlot::Settings, false);
        }
    }
    // The window's menu names the size in use and its own menu marks it.
    EXPECT_EQ(window.window_menu()->entry(str("Display Size"))->text(), str("Display Size\t200 %"));
    // The chosen entry ends in U+2714, the heavy check mark, and the Auto entry must not.
    EXPECT_TRUE(window.display_size_menu()->entry(str("200 %"))->text().endsWith(QChar(0x2714)));
    EXPECT_FALSE(window.display_size_menu()->entry(str("Auto"))->text().endsWith(QChar(0x2714)));
}

// A message box speaks in 16-pixel text or more, with buttons a glove hits, at any size.
TEST(WindowLayout, MessageBoxesAreReadableAndGloveSized)
{
    ShownWindow shown(QSize(1920, 1080));
    for (const int percent : {100, 200}) {
        SCOPED_TRACE(percent);
        shown.window->choose_display_size(percent);
        BoxAnswerer answerer(QMessageBox::Yes);
        // show_message blocks until the answerer presses Yes, after measuring the box's text and
        // its smallest button.
        show_message(*shown.window, str("File Exists. Overwrite?"), str("/nc/O1000.nc"), 1);
        ASSERT_TRUE(answerer.seen);
        // Text size and button height scale with the display size (a factor of 2.0 at 200), while
        // the button width floor of 44 does not.
        EXPECT_GE(answerer.text_pixels, scaled(16, percent / 100.0));
        EXPECT_GE(answerer.smallest_button.width(), 44);
        EXPECT_GE(answerer.smallest_button.height(), scaled(44, percent / 100.0));
    }
}

TEST(WindowLayout, ControlsKeepTheirDesignSizesAndTakeNoFocus)
{
    ShownWindow shown;
    TopBar* top = shown.window->top_bar();
    struct Case {
        QWidget* control;
        QRect design;
    } const cases[] = {
        {top->machine_dropdown(), QRect(16, 5, 225, 48)}, // 150 x 26 at scale 1.5, finger-high
        {top->settings_button(), QRect(250, 5, 48, 48)},
        {top->edit_button(), QRect(308, 5, 48, 48)},
        {top->menu_button(), QRect(366, 5, 48, 48)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        // Geometry is exact in the top bar's coordinates, and no control takes keyboard focus.
        EXPECT_EQ(c.control->geometry(), c.design);
        EXPECT_EQ(c.control->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(top->height(), 120);
    ButtonBar* bar = shown.window->button_bar();
    for (QPushButton* b : {bar->reset(), bar->send(), bar->receive(), bar->save(), bar->clear()}) {
        // Every bottom bar button keeps the same 80 x 44 size, and none takes focus.
        EXPECT_EQ(b->size(), QSize(80, 44));
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
}

TEST(WindowLayout, EveryControlHasAnAccessibleName)
{
    ShownWindow shown;
    // The keyboard and the three panels are opened first so their controls are included in the
    // walk.
    shown.window->top_bar()->edit_button()->click();
    // The panels too: the settings panel, the new-format panel and the shortcut editor.
    shown.ctx().settings_panel.open();
    shown.ctx().machine_formats.open_new_format_panel();
    shown.ctx().shortcuts.open_shortcut_editor();
    settle_for(20);
    for (QWidget* w : shown.window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
                             || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractScrollArea*>(w)
                             || qobject_cast<QProgressBar*>(w);
        // Scroll bars are skipped, as are widgets belonging to other windows.
        if (!control || qobject_cast<QScrollBar*>(w) || w->window() != shown.window.get())
            continue;
        // Each remaining control must have an accessible interface with a non-empty name.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    // Picture buttons are named by a plain word.
    EXPECT_EQ(shown.window->top_bar()->settings_button()->accessibleName(), str("Settings"));
    // Buttons showing only a picture must still carry a plain word as their accessible name.
    EXPECT_EQ(shown.window->top_bar()->edit_button()->accessibleName(), str("Keyboard"));
    EXPECT_EQ(shown.window->top_bar()->menu_button()->accessibleName(), str("Menu"));
    EXPECT_EQ(shown.window->settings_panel()->folder_button()->accessibleName(), str("Browse"));
    EXPECT_EQ(shown.window->settings_panel()->save_button()->accessibleName(), str("Save"));
    EXPECT_EQ(shown.window->shortcut_editor()->up_button()->accessibleName(), str("Up"));
    EXPECT_EQ(shown.window->shortcut_editor()->down_button()->accessibleName(), str("Down"));
}

} // namespace
