/*
 * Stands in for the window when there is no screen. It mirrors the window state into plain fields,
 * records every status line and message, and answers questions from a queue or from defaults. An
 * optional echo callback also passes each text on as it arrives.
 */
#include "app/headless_host.h"

#include "app/app_context.h"
#include "base/message_box.h"

// The current values are copied first, then the change signals keep them current; the window is
// the context object, so the connections end when it is destroyed.
void HeadlessHost::watch(AppContext& ctx)
{
    WindowState& window = ctx.window_state;
    status = window.status_text();
    status_colour = window.status_colour();
    flow_indicator = window.flow_light();
    buttons_enabled = window.buttons_enabled();
    editor_editable = !window.editor_locked();
    file_name = ctx.document.file_path();
    QObject::connect(&window, &WindowState::status_changed, &window,
                     [this](const QString& text, StatusColour colour) { show_status(text, colour); });
    QObject::connect(&window, &WindowState::flow_changed, &window, [this](bool on) { flow_indicator = on; });
    QObject::connect(&window, &WindowState::buttons_enabled_changed, &window,
                     [this](bool enabled) { buttons_enabled = enabled; });
    QObject::connect(&window, &WindowState::editor_lock_changed, &window,
                     [this](bool locked) { editor_editable = !locked; });
    QObject::connect(&ctx.document, &ProgramDocument::file_path_changed, &window,
                     [this](const QString& path) { file_name = path; });
}

void HeadlessHost::show_status(const QString& text, StatusColour colour)
{
    status = text;
    status_colour = colour;
    status_history.append(text);
    if (echo)
        echo(text);
}

// Queued answers come first, in order; once they run out, the answer is Ok if the box offers it,
// else Abort if offered, else Yes.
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
    if (look.ok)
        return AnswerOk;
    if (look.abort)
        return AnswerAbort;
    return AnswerYes;
}

void HeadlessHost::ask(Question& question)
{
    // A held question is recorded but not answered here; whatever holds the pointer must call give
    // on it later.
    if (hold_questions) {
        messages.append(question.message());
        if (echo)
            echo(question.message());
        held_questions.append(&question);
        return;
    }
    question.give(message_box(question.message(), question.look()));
}

// A notice needs no answer, so it is only recorded and echoed.
void HeadlessHost::notice(const QString& text)
{
    messages.append(text);
    if (echo)
        echo(text);
}
