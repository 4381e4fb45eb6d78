#pragma once
#include <QString>
#include <QStringList>

struct MessageBoxLook;
class Question;
enum class MessageAnswer;

// What core code asks of the operator through the window: boxes, questions, the
// clipboard and the caption. What the window shows of the program's state comes from
// the signals of the layers instead. The GUI implements it with widgets; the
// command-line tool and the tests implement it headlessly, with scripted answers.
class Host {
public:
    virtual ~Host() = default;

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
};
