#include "base/main_form_state.h"

#include "app/app_context.h"
#include "base/host.h"
#include "base/message_box.h"
#include "base/ui_text.h"

void MainFormState::show_status(const QString& text)
{
    if (is_mazatrol_file_type(ctx_.copy.file_type))
        ctx_.host.show_status(QStringLiteral("Mazatrol- ") + text, StatusColour::Mazatrol);
    else
        ctx_.host.show_status(text, StatusColour::Normal);
}

void MainFormState::set_flow_indicator(bool on)
{
    ctx_.host.set_flow_indicator(on);
}

void MainFormState::set_editor_editable(bool editable)
{
    editor_locked_ = !editable;
    ctx_.document.set_read_only(!editable);
    ctx_.host.set_editor_editable(editable);
}

void MainFormState::clear_editor()
{
    ctx_.document.clear();
    text_modified_ = false;
}

int MainFormState::ask_save_text()
{
    if (!text_modified_)
        return AnswerNo;
    return show_message(ctx_.host, QStringLiteral("Text Not Saved. Do You Want to Save it?"), QString(),
                        KindConfirmYesNoCancel);
}

void MainFormState::show_receive_finished()
{
    set_editor_editable(true);
    show_status(ui_text().finished_receiving);
    if (ctx_.document.line_count() > 0)
        text_modified_ = true;
}

void MainFormState::set_caret_line(int line)
{
    ctx_.document.set_caret(line, 0);
}

void MainFormState::set_current_file(const QString& path)
{
    current_file = path;
    ctx_.host.set_file_name(path);
}

void MainFormState::enable_buttons()
{
    ctx_.data.EndOfFileTimer.stop();
    set_editor_editable(true);
    ctx_.transfer.send_requested = false;
    ctx_.host.enable_buttons();
    set_caret_line(1);
}

void MainFormState::disable_buttons()
{
    ctx_.host.disable_buttons();
}

void MainFormState::process_messages()
{
    ctx_.host.process_messages();
}
