/*
 * Drives the main window's settings panel on a touch screen, starting from the ini text in kIni,
 * which holds the formats Mill and Lathe with Mill as the last one used. Each test builds a
 * SettingsWindow and opens the panel from the top bar's gear. It then acts through taps, clicks,
 * typing and the on-screen keyboard, and reads the results from the widgets, the AppContext and
 * the ini file on disk. Edits stay in the panel and the context until Save or a Send writes them,
 * and a resize only parks the panel. An armed transfer locks both the gear and the format chooser.
 * BoxAnswerer answers the message boxes and FolderChooserDriver handles the folder chooser.
 */
#include "app/window_actions.h"
#include "config/profile_file.h"
#include "config/settings_store.h"
#include "gui/button_bar.h"
#include "gui/touch_screen.h"
#include "gui/floating_list.h"
#include "gui/machine_chooser.h"
#include "gui/new_format_panel.h"
#include "gui/settings_window_support.h"
#include "gui/top_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QToolButton>
#include <QWindow>

namespace {

// The ini uses CRLF line ends; Mill has port 1, 9600 baud and .nc, and Lathe has 4800 baud and 8
// data bits, which the switching test reads back from the panel.
const QByteArray kIni = "[Harbeck]\r\nLastMachine=Mill\r\n"
                        "[Mill]\r\nCommPort=1\r\nCommBaudRate=9600\r\nDefaultExt=.nc\r\n"
                        "[Lathe]\r\nCommBaudRate=4800\r\nCommDataBits=8\r\n";

struct SettingsPanelGui : ::testing::Test {
    void open_window(QSize size = QSize(1280, 800))
    {
        shown = std::make_unique<SettingsWindow>(kIni, size);
        // The touch device is fetched once the window exists; tap() and the touch events in these
        // tests go through it.
        device = touch_screen();
    }
    void TearDown() override { shown.reset(); }

    MainWindow& window() { return *shown->window; }
    AppContext& ctx() { return shown->ctx(); }
    SettingsPanel& panel() { return *window().settings_panel(); }
    KeyboardDock& keyboard() { return window().keyboard_dock(); }
    // Reads the file on disk, not the context, and returns <missing> for an absent key, which the
    // delete check relies on.
    QString ini(const char* section, const char* key)
    {
        return ProfileFile(ctx().ini_path()).read_string(str(section), str(key), str("<missing>"));
    }
    // Records a failure naming the object when it is not found but still returns null, so callers
    // that go on must assert themselves.
    template <typename W>
    W* named(const char* name)
    {
        W* w = window().findChild<W*>(str(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Brings a control of the panel into view, as a drag would.
    void scroll_to(QWidget* w)
    {
        // The centre is mapped into the scroll area's content widget, the coordinates
        // ensureVisible expects; the margins cover the whole control plus 10 pixels above and
        // below.
        const QPoint in_content = w->mapTo(panel().body()->widget(), w->rect().center());
        panel().body()->ensureVisible(in_content.x(), in_content.y(), w->width() / 2, w->height() / 2 + 10);
        // One round of events lets the scroll take effect before the caller taps the control in
        // its new place.
        QCoreApplication::processEvents();
    }
    void open_panel()
    {
        tap(device, window().top_bar()->settings_button());
        // Waits until slid_in reports that the slide has finished, so later geometry reads the
        // panel at rest.
        ASSERT_TRUE(slid_in(window()));
    }
    void choose(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, the signal Qt sends only for a user's choice,
        // so the helper emits it with the same index to act as a user pick.
        emit box->activated(index);
    }

    std::unique_ptr<SettingsWindow> shown;
    QPointingDevice* device = nullptr;
};

TEST_F(SettingsPanelGui, SlidesInWithItsControlsInOrderAndSavesEveryKindOfEditOnClosing)
{
    open_window();
    // The ini bytes before any edit, kept to prove that nothing is written until Save.
    const QByteArray before = shown->ini();
    QElapsedTimer clock;
    clock.start();
    tap(device, window().top_bar()->settings_button());
    EXPECT_TRUE(window().overlays().panel_visible(PanelSlot::Settings));
    // Right after the tap the panel is already visible and sliding; slid_in then waits for the
    // slide to end.
    EXPECT_TRUE(panel().sliding());
    ASSERT_TRUE(slid_in(window()));
    EXPECT_GE(clock.elapsed(), 400) << "the slide takes half a second";
    const QRect at = window().panel_slot(PanelSlot::Settings)->geometry();
    // The panel's right edge stops kEdgeGap pixels short of the central widget's right edge; the
    // +1 is there because QRect::right() is the last pixel column.
    EXPECT_EQ(at.right() + 1, window().centralWidget()->width() - SettingsPanel::kEdgeGap);
    EXPECT_EQ(panel().title()->text(), str("Settings: Mill"));

    // The body in its order, top to bottom.
    const char* const order[] = {"SerialFormatHeading", "ComPortCombobox",
                                 "BaudrateComboBox", "DataBits7",
                                 "StopBits1",     "EvenParity",
                                 "WaitForSignal", "SelectStart1",
                                 "DefaultReadDirectory", "DefaultExtensionEdit",
                                 "FilterFiles",   "DirectoriesButton",
                                 "PunchWait",     "AfterReceiveTimerCheckbox",
                                 "AfterString",   "StripBlankLinesCheckBox",
                                 "HandshakeXON",  "HandshakeCTS",
                                 "AppSettingsHeading", "AutoKeyBoardCheckBox",
                                 "FileTypeCombo"};
    // Each named control must sit lower in the content widget than the one before it; -1 lets the
    // first one pass at y 0.
    int last_y = -1;
    for (const char* name : order) {
        QWidget* w = named<QWidget>(name);
        ASSERT_NE(w, nullptr);
        const int y = w->mapTo(panel().body()->widget(), QPoint(0, 0)).y();
        EXPECT_GT(y, last_y) << name;
        last_y = y;
    }
    // No scroll bar is shown; the body scrolls by drag through a QScroller on its viewport.
    EXPECT_EQ(panel().body()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(QScroller::hasScroller(panel().body()->viewport())) << "drag scrolling";

    // A box and a radio button by touch, drop-downs, and typing into fields.
    auto* strip = named<QCheckBox>("StripBlankLinesCheckBox");
    scroll_to(strip);
    tap(device, strip);
    EXPECT_TRUE(strip->isChecked());
    auto* eight = named<QRadioButton>("DataBits8");
    scroll_to(eight);
    // DataBits8 is clicked with the mouse, so both touch and mouse input reach the panel.
    click(eight);
    choose(named<QComboBox>("BaudrateComboBox"), str("19200"));
    // FileType is stored as a number, and Mazatrol is saved as 1 below.
    choose(named<QComboBox>("FileTypeCombo"), str("Mazatrol"));
    QLineEdit* after = panel().text_field(PanelField::AfterString);
    after->clear();
    QTest::keyClicks(after, str("<26>"));
    auto* port = named<QComboBox>("ComPortCombobox");
    // The port combo is editable, so its line edit takes a typed device path in place of the port
    // number.
    port->lineEdit()->selectAll();
    QTest::keyClicks(port->lineEdit(), str("/dev/ttyUSB0"));
    // The edits set settings_changed while the ini bytes stay as they were.
    EXPECT_TRUE(ctx().settings_changed);
    EXPECT_EQ(shown->ini(), before) << "nothing is written while the panel is open";

    // Save writes at once, before the slide-out, so the checks below read the file while the panel
    // is still moving.
    tap(device, panel().save_button());
    EXPECT_FALSE(ctx().settings_changed) << "saved at once, before the slide";
    EXPECT_EQ(ini("Mill", "StripBlankLines"), str("1"));
    EXPECT_EQ(ini("Mill", "CommDataBits"), str("8"));
    EXPECT_EQ(ini("Mill", "CommBaudRate"), str("19200"));
    EXPECT_EQ(ini("Mill", "FileType"), str("1"));
    EXPECT_EQ(ini("Mill", "AfterString"), str("<26>"));
    EXPECT_EQ(ini("Mill", "CommPort"), str("/dev/ttyUSB0"));
    ASSERT_TRUE(slid_out(window()));
    // An offset of 0 means the panel has fully left; the failed-save test reads kWidth plus
    // kEdgeGap while the panel is in.
    EXPECT_EQ(window().overlays().settings_offset(), 0);
}

TEST_F(SettingsPanelGui, TheCharacterDelayTakesTheNumberPadAndStaysAboveTheKeyboard)
{
    // At 800 by 480 the keyboard covers part of the window, so the field must end above the
    // keyboard's top edge.
    open_window(QSize(800, 480));
    open_panel();
    QLineEdit* delay = panel().text_field(PanelField::PunchWait);
    scroll_to(delay);
    tap(device, delay);
    ASSERT_TRUE(keyboard().view()->isVisible());
    // The character delay field gets the number layout, and the keys go to the punch_wait target.
    EXPECT_EQ(keyboard().model().mode(), KeyboardMode::Numbers);
    EXPECT_EQ(keyboard().model().target(), keyboard_target::punch_wait);
    const int keyboard_top = keyboard().view()->mapTo(window().centralWidget(), QPoint(0, 0)).y();
    // The field's bottom, mapped into the central widget, must be at or above the keyboard's top.
    EXPECT_LE(delay->mapTo(window().centralWidget(), QPoint(0, delay->height())).y(), keyboard_top);
    delay->clear();
    // Keys are pressed by their labels; 2, 5 and 0 type 250 into the cleared field.
    press_keys(keyboard(), {"2", "5", "0"});
    EXPECT_EQ(delay->text(), str("250"));
    press_keys(keyboard(), {"Ret"});
    EXPECT_FALSE(keyboard().view()->isVisible());
    tap(device, panel().save_button());
    // Although 250 was typed, the saved value is 100, and the field is rewritten with the stored
    // value.
    EXPECT_EQ(ini("Mill", "PunchWait"), str("100"));
    EXPECT_EQ(delay->text(), str("100")) << "the saved value is shown";
}

// A finger or mouse that drags the panel from a field scrolls it and opens no keyboard;
// a tap on the same field still does.
TEST_F(SettingsPanelGui, ADragThatStartsOnAFieldScrollsAndOpensNoKeyboard)
{
    // Each pass builds a new window and resets it at the end, so both passes start from the same
    // ini.
    for (const bool finger : {true, false}) {
        SCOPED_TRACE(finger ? "finger" : "mouse");
        open_window(QSize(800, 480));
        open_panel();
        QLineEdit* field = panel().text_field(PanelField::DefaultExt);
        scroll_to(field);
        QWidget* top = &window();
        QWindow* handle = top->windowHandle();
        const QPoint at = field->mapTo(top, field->rect().center());
        QScrollBar* bar = panel().body()->verticalScrollBar();
        const int scrolled = bar->value();
        // The drag goes towards the end the bar can still reach: +1 moves the finger up to scroll
        // down while below the maximum; at the maximum, -1 moves it down 120 pixels and lowers the
        // value.
        const int up = scrolled < bar->maximum() ? 1 : -1; // towards where the panel can go
        if (finger)
            QTest::touchEvent(top, device).press(0, at, top);
        else
            QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
        // Twelve 10-pixel steps, 10 ms apart, make a 120-pixel drag that starts on the field.
        for (int dy = 10; dy <= 120; dy += 10) {
            QTest::qWait(10);
            if (finger)
                QTest::touchEvent(top, device).move(0, at - QPoint(0, up * dy), top);
            else
                QTest::mouseMove(handle, at - QPoint(0, up * dy));
        }
        if (finger)
            QTest::touchEvent(top, device).release(0, at - QPoint(0, up * 120), top);
        else
            QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at - QPoint(0, up * 120));
        settle_for(60);
        EXPECT_FALSE(keyboard().view()->isVisible());
        EXPECT_NE(bar->value(), scrolled) << "the drag scrolled the panel";
        // Stops the kinetic scroll so the tap below hits the field where scroll_to puts it.
        QScroller::scroller(panel().body()->viewport())->stop();

        scroll_to(field);
        tap(device, field);
        EXPECT_TRUE(keyboard().view()->isVisible());
        // A plain tap on the same field opens the keyboard with the DefaultExt field's target.
        EXPECT_EQ(keyboard().model().target(), keyboard_target::default_extension);
        shown.reset();
    }
}

TEST_F(SettingsPanelGui, ThePortFieldOffersThePortsAndTakesATypedPath)
{
    open_window();
    open_panel();
    auto* port = named<QComboBox>("ComPortCombobox");
    EXPECT_TRUE(port->isEditable());
    // The combo lists exactly the ports in ctx().port_list, and its current text shows CommPort=1
    // from Mill in kIni.
    EXPECT_EQ(port->count(), ctx().port_list.size());
    EXPECT_EQ(port->currentText(), str("1"));
    tap(device, port->lineEdit());
    EXPECT_EQ(keyboard().model().target(), keyboard_target::port);
    port->lineEdit()->clear();
    // The sequence switches layouts with &123 and &abc and yields /tty9; both the combo's text and
    // panel.comm_port follow the keys.
    press_keys(keyboard(), {"&123", "/", "&abc", "Shift", "t", "t", "y", "&123", "9"});
    EXPECT_EQ(port->currentText(), str("/tty9"));
    EXPECT_EQ(ctx().panel.comm_port, str("/tty9"));
}

TEST_F(SettingsPanelGui, TheFolderButtonOpensATouchFolderChooser)
{
    open_window(QSize(800, 480));
    // Creates nc/mill under the test folder so the chooser lists one subfolder.
    QDir(shown->folder.path()).mkpath(str("nc/mill"));
    const QString nc = shown->folder.path() + str("/nc/");
    ctx().panel.default_dir = nc;
    // Setting default_dir in the context and calling changed() lets the panel show that folder
    // when it opens.
    ctx().settings_panel.changed();
    open_panel();
    QToolButton* browse = panel().folder_button();
    EXPECT_EQ(browse->accessibleName(), str("Browse"));
    scroll_to(browse);

    // The driver's callback runs on the chooser while it is shown; here it cancels, which must
    // leave the settings unchanged.
    FolderChooserDriver cancel([](FolderChooserDialog& d) { QTest::mouseClick(d.cancel_button(), Qt::LeftButton); });
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_TRUE(cancel.seen);
    EXPECT_FALSE(ctx().settings_changed);

    QString shown_folder;
    QSize chooser_size;
    FolderChooserDriver pick([&](FolderChooserDialog& d) {
        chooser_size = d.size();
        shown_folder = d.folder();
        QListWidget* list = d.list();
        ASSERT_EQ(list->count(), 2); // Up Level.., mill/
        // Rows are at least 60 pixels tall for a finger.
        EXPECT_GE(list->visualItemRect(list->item(1)).height(), 60);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QTest::mouseClick(d.select_button(), Qt::LeftButton);
    });
    QTest::mouseClick(browse, Qt::LeftButton);
    ASSERT_TRUE(pick.seen);
    EXPECT_EQ(shown_folder, nc);
    EXPECT_EQ(chooser_size, window().size()) << "it covers the window";
    // The field shows the chosen subfolder with a trailing slash, and the choice counts as an
    // edit.
    EXPECT_EQ(panel().text_field(PanelField::DefaultDir)->text(), nc + str("mill/"));
    EXPECT_TRUE(ctx().settings_changed);
}

TEST_F(SettingsPanelGui, AFailedSaveKeepsThePanelOpenWithTheEditsAndTheReason)
{
    open_window();
    open_panel();
    const QByteArray before = shown->ini();
    auto* port = named<QComboBox>("ComPortCombobox");
    port->lineEdit()->selectAll();
    // A port name with a space, which the save refuses; the box text names both the failure and
    // the value.
    QTest::keyClicks(port->lineEdit(), str("COM 3"));
    BoxAnswerer ok(QMessageBox::Ok);
    tap(device, panel().save_button());
    ASSERT_TRUE(ok.seen);
    EXPECT_TRUE(ok.text.contains(str("Settings Not Saved")));
    EXPECT_TRUE(ok.text.contains(str("COM 3")));
    settle_for(100);
    EXPECT_TRUE(ctx().settings_panel.is_open());
    // An offset of kWidth plus kEdgeGap means the panel is fully in, so the failed save started no
    // slide-out.
    EXPECT_EQ(window().overlays().settings_offset(), SettingsPanel::kWidth + SettingsPanel::kEdgeGap);
    EXPECT_EQ(port->currentText(), str("COM 3"));
    EXPECT_TRUE(ctx().settings_changed);
    EXPECT_EQ(shown->ini(), before);

    // Send does not start on a format that could not be saved.
    ctx().document.set_text(str("%\nO1\n%"));
    BoxAnswerer again(QMessageBox::Ok);
    // Send meets the same unsaved format and shows another box instead of starting.
    QTest::mouseClick(window().button_bar()->send(), Qt::LeftButton);
    EXPECT_TRUE(again.seen);
    EXPECT_FALSE(transfer_running(ctx()));
    EXPECT_TRUE(ctx().settings_panel.is_open());
}

TEST_F(SettingsPanelGui, SendSavesTheOpenPanelFirstAndTheFormatStaysPutWhileItRuns)
{
    open_window();
    open_panel();
    scroll_to(named<QCheckBox>("StripBlankLinesCheckBox"));
    tap(device, named<QCheckBox>("StripBlankLinesCheckBox"));
    // The program has a blank line between O1 and G0 X1, and StripBlankLines is the setting the
    // panel just changed.
    ctx().document.set_text(str("%\nO1\n\nG0 X1\n%"));
    // Send saves the open panel before it arms and also slides the panel out.
    QTest::mouseClick(window().button_bar()->send(), Qt::LeftButton);
    EXPECT_EQ(ini("Mill", "StripBlankLines"), str("1")) << "saved before the send";
    ASSERT_EQ(ctx().controller().phase(), TransferPhase::Armed) << "waits for the machine's start signal";
    EXPECT_TRUE(slid_out(window()));

    // While it runs: the gear, the chooser and a double tap on it change nothing.
    const QByteArray before = shown->ini();
    tap(device, window().top_bar()->settings_button());
    settle_for(50);
    EXPECT_FALSE(window().overlays().panel_visible(PanelSlot::Settings));
    QLabel* note = window().top_bar()->note();
    EXPECT_TRUE(note->isVisible()) << "the gear says why it does nothing";
    EXPECT_EQ(note->text(), settings_locked_text());
    QComboBox* machines = window().top_bar()->machine_dropdown();
    QTest::mouseClick(machines, Qt::LeftButton);
    FloatingList* list = window().machine_chooser()->list();
    ASSERT_TRUE(list->isVisible());
    // Row 1 is Lathe, the second format in kIni.
    const QPoint lathe = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, lathe);
    // Ready to answer a box should one appear; seen must stay false, since the refusal shows as a
    // note.
    BoxAnswerer refused(QMessageBox::Ok);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, lathe);
    settle_for(50);
    // A note under the status line; a box would hold a running send until answered.
    EXPECT_FALSE(refused.seen);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), format_locked_text());
    // The dropdown still shows Mill and the transfer stays armed.
    EXPECT_EQ(machines->currentText(), str("Mill"));
    EXPECT_EQ(ctx().controller().phase(), TransferPhase::Armed);
    EXPECT_EQ(shown->ini(), before);
    // Reset stops the armed send before the fixture tears the window down.
    QTest::mouseClick(window().button_bar()->reset(), Qt::LeftButton);
}

TEST_F(SettingsPanelGui, SwitchingFormatsThroughTheFloatingList)
{
    open_window();
    open_panel();
    QComboBox* machines = window().top_bar()->machine_dropdown();
    EXPECT_EQ(machines->currentText(), str("Mill"));
    QTest::mouseClick(machines, Qt::LeftButton);
    FloatingList* list = window().machine_chooser()->list();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 2);
    // Rows are 60 pixels tall with 25-point text, so two rows make the list slot 120 pixels high.
    EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 60);
    EXPECT_EQ(list->font().pointSize(), 25);
    EXPECT_EQ(window().panel_slot(PanelSlot::FormatList)->height(), 120) << "two rows";
    EXPECT_GE(window().panel_slot(PanelSlot::FormatList)->width(), 206);

    // A single tap only selects; a double tap chooses.
    const QPoint lathe = list->visualItemRect(list->item(1)).center();
    // A single click only selects the row, and the current format stays Mill.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, lathe);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(current_machine_name(ctx()), str("Mill"));
    // The double click chooses Lathe and closes the list, and the panel reloads to show Lathe's 8
    // data bits and 4800 baud.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, lathe);
    settle_for(20);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(machines->currentText(), str("Lathe"));
    EXPECT_EQ(panel().title()->text(), str("Settings: Lathe"));
    EXPECT_TRUE(named<QRadioButton>("DataBits8")->isChecked()) << "the panel shows the format chosen";
    EXPECT_EQ(named<QComboBox>("BaudrateComboBox")->currentText(), str("4800"));

    // Tapping the drop-down twice opens and closes the list.
    QTest::mouseClick(machines, Qt::LeftButton);
    EXPECT_TRUE(list->isVisible());
    // Waiting past the double-click interval keeps the second click from counting as a double
    // click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(machines, Qt::LeftButton);
    EXPECT_FALSE(list->isVisible());
}

TEST_F(SettingsPanelGui, NewTakesAKeyboardTypedNameRefusesWhatTheFileCannotHoldAndDeleteAsks)
{
    open_window();
    open_panel();
    tap(device, panel().new_button());
    NewFormatPanel* form = window().new_format_panel();
    ASSERT_TRUE(window().overlays().panel_visible(PanelSlot::NewFormat));
    tap(device, form->name_field());
    ASSERT_TRUE(keyboard().view()->isVisible());
    EXPECT_EQ(keyboard().model().target(), keyboard_target::new_machine_name);

    // Each entry pairs the keys typed with the text the refusal box must contain: DIRS is
    // reserved, MILL clashes with Mill, a name with a bracket is refused with [ ], and a name that
    // starts with a space draws Blank.
    struct Refusal {
        std::vector<const char*> keys;
        const char* shown;
    } const refusals[] = {
        {{"D", "I", "R", "S"}, "Reserved"},
        {{"M", "I", "L", "L"}, "Already Exists"},
        {{"M", "&123", "[", "1"}, "[ ]"},
        {{"space", "M", "&123", "2"}, "Blank"},
    };
    const QByteArray before = shown->ini();
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.shown);
        form->name_field()->clear();
        // Both the field and the context's pending name are cleared, so keys from the previous
        // attempt do not carry over.
        ctx().machine_formats.new_machine_name.clear();
        tap(device, form->name_field());
        // The last attempt may have left the number layout up, so &abc returns to letters before
        // typing.
        if (keyboard().model().mode() != KeyboardMode::Letters)
            press_keys(keyboard(), {"&abc"});
        press_keys(keyboard(), r.keys);
        BoxAnswerer ok(QMessageBox::Ok);
        QTest::mouseClick(form->ok_button(), Qt::LeftButton);
        ASSERT_TRUE(ok.seen);
        EXPECT_TRUE(ok.text.contains(str(r.shown))) << ok.text.toStdString();
        EXPECT_TRUE(window().overlays().panel_visible(PanelSlot::NewFormat));
        // No refusal writes the ini.
        EXPECT_EQ(shown->ini(), before);
    }

    form->name_field()->clear();
    tap(device, form->name_field());
    if (keyboard().model().mode() != KeyboardMode::Letters)
        press_keys(keyboard(), {"&abc"});
    press_keys(keyboard(), {"R", "O", "U", "T", "E", "R"});
    // ROUTER is accepted, so the form and the keyboard close and the new format becomes current.
    QTest::mouseClick(form->ok_button(), Qt::LeftButton);
    EXPECT_FALSE(window().overlays().panel_visible(PanelSlot::NewFormat));
    EXPECT_FALSE(keyboard().view()->isVisible());
    EXPECT_EQ(window().top_bar()->machine_dropdown()->currentText(), str("ROUTER"));
    EXPECT_EQ(panel().title()->text(), str("Settings: ROUTER"));
    EXPECT_EQ(ini("ROUTER", "CommBaudRate"), str("9600")) << "a copy of the current settings";
    // The new format goes to the end of the list, after the two from kIni.
    EXPECT_EQ(ctx().machine_list, QStringList({str("Mill"), str("Lathe"), str("ROUTER")}));

    // Delete asks; No keeps it, Yes erases it and the first format becomes current.
    {
        // Scoped so the No answerer is gone before the Yes one is made.
        BoxAnswerer no(QMessageBox::No);
        tap(device, panel().delete_button());
        ASSERT_TRUE(no.seen);
        EXPECT_EQ(no.text, str("Delete Machine Format?\r\nROUTER"));
        EXPECT_EQ(ini("ROUTER", "CommBaudRate"), str("9600"));
    }
    BoxAnswerer yes(QMessageBox::Yes);
    tap(device, panel().delete_button());
    ASSERT_TRUE(yes.seen);
    // After Yes the key reads as <missing>.
    EXPECT_EQ(ini("ROUTER", "CommBaudRate"), str("<missing>"));
    // Mill, first in the list, becomes current.
    EXPECT_EQ(window().top_bar()->machine_dropdown()->currentText(), str("Mill"));
    EXPECT_EQ(panel().title()->text(), str("Settings: Mill"));
}

TEST_F(SettingsPanelGui, AResizeParksThePanelAndTheChangeWaitsForTheNextClose)
{
    open_window();
    open_panel();
    choose(named<QComboBox>("BaudrateComboBox"), str("38400"));
    // Resizing the window hides and closes the panel without saving, and the edit stays pending in
    // settings_changed.
    window().resize(1100, 700);
    settle_for(50);
    EXPECT_FALSE(window().overlays().panel_visible(PanelSlot::Settings));
    EXPECT_FALSE(ctx().settings_panel.is_open());
    EXPECT_EQ(ini("Mill", "CommBaudRate"), str("9600")) << "a resize saves nothing";
    EXPECT_TRUE(ctx().settings_changed);
    // Reopening keeps the pending 38400, which the next Save writes.
    open_panel();
    tap(device, panel().save_button());
    EXPECT_EQ(ini("Mill", "CommBaudRate"), str("38400"));
}

} // namespace
