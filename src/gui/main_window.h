#pragma once
#include "app/window_actions.h"
#include "base/host.h"
#include "gui/overlay_layer.h"

#include <QMainWindow>
#include <QUrl>
#include <functional>
#include <memory>

class AboutBox;
class QMessageBox;
class AppContext;
class BackplotArea;
class ButtonBar;
class FileColumn;
class FilePanels;
class FindBar;
class HelpPanel;
class KeyboardAttachment;
class KeyboardDock;
class MachineChooser;
class NewFormatPanel;
class ProgramView;
class ProgressStrip;
class SerialPort;
class SettingsPanel;
class ShortcutChooser;
class ShortcutEditor;
class TopBar;
class TouchMenu;

// The main window, made for a touch screen. It composes its parts, each in its own file:
//
//   FileColumn     the file column on the left
//   TopBar         the machine chooser, the gear, pencil and menu buttons, the status
//                  line, the flow LED and the file name
//   ProgressStrip  how a running transfer gets on, under the top bar
//   FindBar        Find and Go to Line, over the editor
//   ProgramView    the program editor
//   BackplotArea   the editor with the backplot beside or below it
//   ButtonBar      Reset, Send, Receive, Save, Clear
//   OverlayLayer   the named slots where the other parts' panels appear (overlays())
//   KeyboardDock   the on-screen keyboard on the bottom edge (keyboard() to attach fields)
//   HelpPanel      the operator's guide, over the whole frame
//
// It draws what the core asks for through Host; the rules live in the core.
class MainWindow : public QMainWindow, public Host {
    Q_OBJECT
public:
    MainWindow(std::unique_ptr<SerialPort> port, const QString& executable_folder, const QString& documents_folder);
    ~MainWindow() override;

    AppContext& context() { return *ctx_; }
    // Maximised; where no window manager maximises it, it fills the screen's available area.
    void show_on_screen();
    // Restore when minimised, then bring to the front (a second copy asked for us).
    void raise_from_other_instance();

    // The frame, for the parts that plug into it.
    OverlayLayer& overlays() { return *overlays_; }
    QWidget* panel_slot(PanelSlot which) { return overlays_->slot(which); }
    KeyboardAttachment& keyboard();
    KeyboardDock& keyboard_dock() { return *keyboard_; }
    FileColumn* file_column() const { return files_; }
    FilePanels* file_panels() const { return file_panels_; }
    TopBar* top_bar() const { return top_; }
    ProgramView* editor() const { return editor_; }
    BackplotArea* backplot_area() const { return editor_area_; }
    ButtonBar* button_bar() const { return bar_; }
    FindBar* find_bar() const { return find_; }
    ProgressStrip* progress_strip() const { return progress_; }
    TouchMenu* window_menu() const { return menu_; }
    HelpPanel* help_panel() const { return help_; }
    SettingsPanel* settings_panel() const { return settings_; }
    MachineChooser* machine_chooser() const { return machines_; }
    NewFormatPanel* new_format_panel() const { return new_format_; }
    ShortcutChooser* shortcut_chooser() const { return shortcut_chooser_; }
    ShortcutEditor* shortcut_editor() const { return shortcut_editor_; }

    // The display size chosen in the window's menu (a percentage, 0 Auto): stored at
    // once and drawn at once.
    void choose_display_size(int percent);
    // The factor the window's controls are drawn at now.
    double display_scale() const;
    TouchMenu* display_size_menu() const { return size_menu_; }

    // The window's menu commands by number: 1025 About, 1032 Help.
    void run_command(int number);
    void open_find(bool go_to_line);
    // The button bar's height without the keyboard for the editor (60, or 104 wrapped).
    int normal_bar_height() const { return normal_bar_height_; }

    // How the help page is shown: in the window's help panel; tests put in their own.
    std::function<bool(const QUrl&)> open_url;

    // Host
    MessageAnswer message_box(const QString& message, const MessageBoxLook& look) override;
    // Opens a box for the question and returns; the press answers it.
    void ask(Question& question) override;
    void notice(const QString& text) override;
    void set_clipboard_text(const QString& text) override;
    void set_caption(const QString& caption) override;

    QString status_text() const;
    bool flow_indicator_on() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_layout();
    void build_menu();
    void connect_actions();
    void connect_controller();
    void build_settings_parts();
    void frame_resized();
    void rescale();
    void tapped(QWidget* widget);
    QString display_size_caption() const;
    void show_display_size_choice();
    void size_button_bar();
    void apply_bar_height();
    void show_about();
    void show_help();
    void find(const QString& text, bool forward);
    void go_to_line(int line);
    // The question whether to stop a running transfer before closing. It never waits
    // inside the send's own event handling: the send goes on while it is up.
    void ask_stop_transfer();
    // The unsaved-text question on closing was answered after closeEvent returned.
    void close_decided(CloseStep step);

    std::unique_ptr<AppContext> ctx_;
    QWidget* central_ = nullptr;
    FileColumn* files_ = nullptr;
    FilePanels* file_panels_ = nullptr;
    TopBar* top_ = nullptr;
    ProgressStrip* progress_ = nullptr;
    FindBar* find_ = nullptr;
    ProgramView* editor_ = nullptr;
    BackplotArea* editor_area_ = nullptr;
    ButtonBar* bar_ = nullptr;
    OverlayLayer* overlays_ = nullptr;
    KeyboardDock* keyboard_ = nullptr;
    TouchMenu* menu_ = nullptr;
    HelpPanel* help_ = nullptr;
    TouchMenu* size_menu_ = nullptr;
    bool scaled_once_ = false;
    AboutBox* about_ = nullptr;
    SettingsPanel* settings_ = nullptr;
    MachineChooser* machines_ = nullptr;
    NewFormatPanel* new_format_ = nullptr;
    ShortcutChooser* shortcut_chooser_ = nullptr;
    ShortcutEditor* shortcut_editor_ = nullptr;
    int normal_bar_height_ = 76;
    bool close_after_save_ = false;
    bool close_agreed_ = false; // the operator answered the close's question with No
    QMessageBox* stop_question_ = nullptr;
};
