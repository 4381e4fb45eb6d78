#pragma once
#include "app/window_state.h"
#include "base/host.h"
#include "base/message_box.h"
#include "base/question.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <deque>
#include <functional>

class AppContext;

// A host without a window, for the command-line tool and the tests. Questions take
// scripted answers (or the box's first button when none is scripted), and everything
// shown is recorded: the boxes, and, once it watches an application, what its window
// state and document show. An optional sink echoes status texts and messages as they
// come. With hold_questions set, a question is kept open instead, for the test to answer.
class HeadlessHost : public Host {
public:
    // Records what the application's window would show from now on.
    void watch(AppContext& ctx);

    MessageAnswer message_box(const QString& message, const MessageBoxLook& look) override;
    void ask(Question& question) override;
    void notice(const QString& text) override;
    void set_clipboard_text(const QString& text) override { clipboard = text; }
    void set_caption(const QString& text) override { caption = text; }

    // Scripted answers, used in order, by boxes and questions alike.
    std::deque<MessageAnswer> answers;
    // Questions are kept open in held_questions rather than answered at once.
    bool hold_questions = false;
    QList<QPointer<Question>> held_questions;

    // What was shown.
    QString status;
    StatusColour status_colour = StatusColour::Normal;
    QStringList status_history;
    QStringList messages; // message boxes and notices, as composed
    bool flow_indicator = false;
    bool editor_editable = true;
    bool buttons_enabled = true;
    QString clipboard;
    QString caption;
    QString file_name; // the document's file, with its folder

    // Echo of status texts and messages (the command-line tool prints them on stderr).
    std::function<void(const QString&)> echo;

private:
    void show_status(const QString& text, StatusColour colour);
};
