/*
 * Keeps the main window's rules apart from its drawing. Each change goes to the host and is then
 * reported through the optional callbacks. apply_editor_lock merges the two editor locks before
 * telling the document and the host.
 */
#include "base/main_form_state.h"

#include "base/program_document.h"
#include "base/host.h"
#include "base/message_box.h"
#include "base/ui_text.h"

void MainFormState::show_status(const QString& text)
{
    // The count rises before the text is shown, so the number already names the new text when
    // status_shown runs.
    ++status_number_;
    if (mazatrol_status && mazatrol_status())
        host_.show_status(QStringLiteral("Mazatrol- ") + text, StatusColour::Mazatrol);
    else
        host_.show_status(text, StatusColour::Normal);
    // status_shown receives the host's text, with the prefix included.
    if (status_shown)
        status_shown(host_.status_text());
}

void MainFormState::set_flow_indicator(bool on)
{
    host_.set_flow_indicator(on);
    if (flow_shown)
        flow_shown(on);
}

void MainFormState::set_editor_editable(bool editable)
{
    transfer_locked_ = !editable;
    apply_editor_lock();
}

void MainFormState::set_panel_lock(bool locked)
{
    panel_locked_ = locked;
    apply_editor_lock();
}

void MainFormState::apply_editor_lock()
{
    const bool locked = editor_locked();
    // The document and the host are set together from the one merged lock.
    document_.set_read_only(locked);
    host_.set_editor_editable(!locked);
    if (lock_shown)
        lock_shown(locked);
}

void MainFormState::clear_editor()
{
    document_.clear();
    text_modified_ = false;
}

namespace {

QString save_text_question()
{
    return QStringLiteral("Text Not Saved. Do You Want to Save it?");
}

} // namespace

void MainFormState::ask_save_text(Questions::Then then)
{
    if (!text_modified_) {
        then(AnswerNo);
        return;
    }
    if (save_question_open()) {
        then(AnswerCancel);
        return;
    }
    // save_question_ is a QPointer, so once the question object is deleted it reads as null and
    // save_question_open is false.
    save_question_ = questions_.ask(save_text_question(), QString(), KindConfirmYesNoCancel, std::move(then));
}

MessageAnswer MainFormState::ask_save_text()
{
    if (!text_modified_)
        return AnswerNo;
    return show_message(host_, save_text_question(), QString(), KindConfirmYesNoCancel);
}

void MainFormState::show_receive_finished()
{
    set_editor_editable(true);
    show_status(ui_text().finished_receiving);
    // A receive into an empty editor leaves the text unmodified, so there is nothing to save.
    if (document_.line_count() > 0)
        text_modified_ = true;
}

void MainFormState::set_caret_line(int line)
{
    document_.set_caret(line, 0);
}

void MainFormState::set_current_file(const QString& path)
{
    current_file = path;
    host_.set_file_name(path);
}

void MainFormState::enable_buttons()
{
    if (before_enable_buttons)
        before_enable_buttons();
    set_editor_editable(true);
    host_.enable_buttons();
    set_caret_line(caret_line_after_transfer ? caret_line_after_transfer() : 1);
}

void MainFormState::disable_buttons()
{
    host_.disable_buttons();
}

