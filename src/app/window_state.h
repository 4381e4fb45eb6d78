#pragma once
#include <QObject>
#include <QString>
#include <optional>

struct TransferContext;

// Colour of the status line: yellow for plain programs, orange in Mazatrol mode.
enum class StatusColour { Normal, Mazatrol };

// What the window shows of the program's state, kept without a window so the command
// line and the tests see the same: the status line and its colour, the flow light,
// whether Send, Receive, Save and Clear may be pressed, and the editor's lock. The
// line's transfer and the file panels report through their signals; the window draws
// what this one's signals say.
class WindowState : public QObject {
    Q_OBJECT
public:
    explicit WindowState(TransferContext& ctx);

    // The text as given, or "Mazatrol- " + text in orange for the Mazatrol file types.
    void show_status(const QString& text);
    const QString& status_text() const { return status_text_; }
    StatusColour status_colour() const { return status_colour_; }

    // On while the machine lets the transfer go on.
    bool flow_light() const { return flow_light_; }
    void set_flow_light(bool on);

    // Send, Receive, Save and Clear; Reset is never disabled.
    bool buttons_enabled() const { return buttons_enabled_; }
    void set_buttons_enabled(bool enabled);

    // The editor is read-only while a transfer holds it or while the save or delete
    // panel is open. The two locks are kept apart, so that closing a panel gives back
    // exactly the lock a running transfer set, and a transfer's end leaves an open
    // panel's lock alone.
    void set_transfer_lock(bool locked);
    void set_panel_lock(bool locked);
    bool editor_locked() const { return transfer_locked_ || panel_locked_; }
    bool transfer_locked() const { return transfer_locked_; }

signals:
    void status_changed(const QString& text, StatusColour colour);
    void flow_changed(bool on);
    void buttons_enabled_changed(bool enabled);
    void editor_lock_changed(bool locked);

private:
    void apply_editor_lock();
    void program_saved();
    void save_panel_cancelled();

    TransferContext& ctx_;
    QString status_text_;
    StatusColour status_colour_ = StatusColour::Normal;
    quint64 status_number_ = 0; // counts the texts shown
    std::optional<quint64> saved_status_; // the text number of the last "File Saved"
    bool flow_light_ = false;
    bool buttons_enabled_ = true;
    bool transfer_locked_ = false;
    bool panel_locked_ = false;
};
