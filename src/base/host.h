#pragma once
#include <QString>
#include <QStringList>

struct MessageBoxLook;
class Question;
enum class MessageAnswer;

// Colour of the status line: yellow for plain programs, orange in Mazatrol mode.
enum class StatusColour { Normal, Mazatrol };

// Everything core code needs from the window. The GUI implements it with widgets;
// the command-line tool and the tests implement it headlessly, with scripted answers.
class Host {
public:
    virtual ~Host() = default;

    // Status line, already composed (the Mazatrol prefix is added by the caller).
    virtual void show_status(const QString& text, StatusColour colour) = 0;
    // What the status line shows now, as composed.
    virtual QString status_text() const = 0;
    // The flow-control LED: on when the machine allows sending.
    virtual void set_flow_indicator(bool on) = 0;
    // Editor lock: false makes the editor read-only.
    virtual void set_editor_editable(bool editable) = 0;
    // Send, Receive, Save and Clear buttons (Reset is never disabled).
    virtual void enable_buttons() = 0;
    virtual void disable_buttons() = 0;

    // A modal box with the buttons its kind calls for; returns the button pressed.
    virtual MessageAnswer message_box(const QString& message, const MessageBoxLook& look) = 0;
    // Shows a question and returns at once; the answer goes to question.give() when
    // it comes. Nothing may wait for it here.
    virtual void ask(Question& question) = 0;
    // The plain notice with one OK button.
    virtual void notice(const QString& text) = 0;

    // Text the operator can paste back after Clear.
    virtual void set_clipboard_text(const QString& text) = 0;

    // The main window caption changed.
    virtual void set_caption(const QString& caption) = 0;
    // The name of the loaded file changed (shown without its folder).
    virtual void set_file_name(const QString& path) = 0;
};
