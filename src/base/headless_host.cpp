/*
 * Keeps what a headless run is asked to show and passes each text to echo when it is set. Boxes
 * are answered from the queued answers before any default.
 */
#include "base/headless_host.h"
#include "base/message_box.h"

void HeadlessHost::show_status(const QString& text, StatusColour colour)
{
    status = text;
    status_colour = colour;
    status_history.append(text);
    if (echo)
        echo(text);
}

MessageAnswer HeadlessHost::message_box(const QString& message, const MessageBoxLook& look)
{
    messages.append(message);
    if (echo)
        echo(message);
    if (!answers.empty()) {
        const MessageAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    // Without a scripted answer, the box returns OK if it offers one, else Abort, else Yes.
    if (look.ok)
        return AnswerOk;
    if (look.abort)
        return AnswerAbort;
    return AnswerYes;
}

void HeadlessHost::ask(Question& question)
{
    // A held question gets no answer here.
    if (hold_questions) {
        messages.append(question.message());
        if (echo)
            echo(question.message());
        held_questions.append(&question);
        return;
    }
    question.give(message_box(question.message(), question.look()));
}

void HeadlessHost::notice(const QString& text)
{
    messages.append(text);
    if (echo)
        echo(text);
}
