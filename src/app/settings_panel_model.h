#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <variant>

class AppContext;

// The settings panel's controls, each bound to one value of the current machine
// format (AutoKeyboard: of the global section). Listed in the panel's order.
enum class PanelField {
    CommPort,          // text: a port number or a device name
    BaudRate,          // text: the selected rate; empty when none is selected
    DataBits8,         // bool: 8 data bits, else 7
    StopBits1,         // bool: 1 stop bit, else 2
    EvenParity,        // bool: even parity, else none
    WaitForSignal,     // bool
    SelectStart,       // bool
    DefaultDir,        // text
    DefaultExt,        // text
    FilterFiles,       // bool
    PunchWait,         // text: the character delay as typed
    AfterReceiveTimer, // bool
    AfterString,       // text
    StripBlankLines,   // bool
    HardwareHandshake, // bool: CTS, else XON/XOFF
    AutoKeyboard,      // bool
    FileType,          // int: 0 Normal, 1 Mazatrol, 2 Mazatrol T1
};
using PanelValue = std::variant<bool, int, QString>;

// The settings panel without a window: whether it is open, the values it edits (the
// current format, which the transfer code reads as the live store), change tracking,
// saving, and the machine-format operations of its header and of the chooser.
//
// A save happens at once when the panel closes, never later and never while a
// transfer runs; a save that cannot be made keeps the panel open with its edits and
// says why. Nothing here changes the format while a transfer runs.
class SettingsPanelModel : public QObject {
    Q_OBJECT
public:
    explicit SettingsPanelModel(AppContext& ctx);

    bool is_open() const { return open_; }
    QString title() const;

    // The gear: hides a visible keyboard; refuses while a transfer runs; otherwise
    // closes an open panel or opens a closed one.
    void settings_button();
    // Opens the panel alone (other panels close). False while a transfer runs.
    bool open();
    // Closes the panel, saving first when something changed. False when the save could
    // not be made: the panel stays open, the edits and the changed flag stay, and a
    // message gives the reason. While a transfer runs nothing is saved: the changes
    // wait for the next close.
    bool close();
    // The Save arrow of the header: close, and the keyboard goes away.
    bool save_button();
    // Send and Receive call this first: a pending save is made before the transfer
    // reopens the port. False when it failed; the transfer must not start.
    bool close_before_transfer();
    // A window resize parked the panel out of sight: closed without saving; the changes
    // wait for the next close.
    void parked();

    PanelValue value(PanelField field) const;
    // An edit in a control. Marks the format as changed when the value differs, and
    // lists the folder again when the file filter's outcome may differ.
    void set_value(PanelField field, const PanelValue& value);
    // The folder button: the chooser's folder becomes the default folder, and the file
    // browser goes there at once.
    void choose_default_folder();

    // Why the panel's values cannot be saved, one sentence each; empty when they can.
    QStringList value_problems() const;

    // The machine formats. Each refuses, with a message and a false result, while a
    // transfer runs.
    bool choose_format(int item);            // a double click in the floating list
    bool reload_format();                    // a double click on the chooser
    bool open_new_format_panel();            // "New"
    // The new-format panel's OK: true when the format was made and is current. A name
    // the settings file cannot hold is refused with a message, the panel staying open.
    bool create_format(const QString& name);
    bool delete_format();                    // "Delete": asks first

    // The window's part: the keyboard and the folder chooser (a folder with its
    // trailing delimiter, or empty when the operator cancels).
    std::function<void()> hide_keyboard;
    std::function<bool()> keyboard_visible;
    std::function<QString(const QString& start_folder)> choose_folder;

signals:
    // The values or the title changed: the controls show them again.
    void changed();
    // The panel opens (slides in) or closes (slides out).
    void open_changed(bool open);
    // The format list, its floating list or the new-format panel changed.
    void formats_changed();
    // The shortcuts, their floating list or their editor changed.
    void shortcuts_changed();
    // A tap was refused (a transfer runs): the window shows why in a note, never in
    // a box that would wait for an answer while the send waits for the box.
    void refused(const QString& text);

private:
    bool refuse_during_transfer();
    bool save_now();
    void relist_if_filter_changed(bool filter_before, const QString& ext_before);

    AppContext& ctx_;
    bool open_ = false;
    QString default_dir_at_open_; // the default folder when the panel opened, or as last shown
};

// The message shown when the format may not change because a transfer runs.
QString format_locked_text();
// The note shown when the gear is tapped during a transfer.
QString settings_locked_text();
