/*
 * Holds the window's responses to clicks, keys, Receive, Clear and closing, worked on the shared
 * AppContext, so they run without a window. The editor lock in window_state decides whether a
 * caret move or a key touches the transfer or the modified flag. receive_checked and
 * close_requested route through the unsaved-text question, whose answer may come before
 * ask_save_text returns or later. Results reach the caller by return value or callback.
 */
#include "app/window_actions.h"

#include "app/app_context.h"
#include "base/message_box.h"
#include "config/machine_format.h"

#include <QFileInfo>
#include <memory>
#include <optional>

void caret_chosen(AppContext& ctx)
{
    if (!ctx.window_state.editor_locked())
        ctx.transfer.current_line = ctx.document.caret_line();
}

void editor_clicked(AppContext& ctx)
{
    if (ctx.window_state.editor_locked())
        return;
    caret_chosen(ctx);
    // Runs after caret_chosen so the current line is taken first; only the column is reset.
    if (ctx.panel.select_start)
        ctx.document.set_caret(ctx.document.caret_line(), 0);
}

void editor_key_released(AppContext& ctx)
{
    if (!ctx.window_state.editor_locked())
        ctx.document.set_modified(true);
}

void editor_changed_by_touch(AppContext& ctx)
{
    editor_key_released(ctx);
}

bool receive_checked(AppContext& ctx)
{
    // The Mazatrol receive writes to a file and never asks about the editor's text.
    if (is_mazatrol_file_type(ctx.copy.file_type) || !ctx.document.modified())
        return ctx.controller().start_receive();
    // Shared with the callback so the answer can still be recorded if it arrives after this
    // function has returned; in that case the caller has already seen false.
    const auto started = std::make_shared<bool>(false);
    ctx.files.ask_save_text([&ctx, started](MessageAnswer answer) {
        switch (answer) {
        case AnswerYes:
            ctx.files.open_save_panel_for_editor();
            return;
        case AnswerNo:
            // The receive empties the editor; it need not ask a second time.
            ctx.document.set_modified(false);
            *started = ctx.controller().start_receive();
            return;
        // Cancel, or any other answer, starts nothing and leaves the modified flag set.
        default:
            return;
        }
    });
    return *started;
}

void clear_clicked(AppContext& ctx)
{
    if (ctx.settings_panel.close())
        ctx.controller().clear();
}

bool transfer_running(AppContext& ctx)
{
    // A send that is armed but not yet active still counts, because its phase is not Idle.
    return ctx.controller().active() || ctx.controller().phase() != TransferPhase::Idle;
}

QStringList files_in_transfer(AppContext& ctx)
{
    if (!transfer_running(ctx))
        return {};
    QStringList files;
    const MazatrolExchange& x = ctx.mazatrol_exchange;
    if (x.send_file.isOpen())
        files << x.send_file.fileName();
    if (x.receive_file.is_open())
        files << x.receive_file.target();
    // A plain send goes out from the editor, which holds the file's text; a Mazatrol
    // transfer names its file without the folder there, and is listed above.
    const QString& shown = ctx.document.file_path();
    // Only an absolute path is listed, which leaves out a Mazatrol file name shown without its
    // folder.
    if (!shown.isEmpty() && QFileInfo(shown).isAbsolute())
        files << shown;
    return files;
}

QString stop_transfer_question()
{
    return QStringLiteral("Transfer Running. Do You Want to Stop it?");
}

CloseStep close_requested(AppContext& ctx, std::function<void(CloseStep)> decided)
{
    if (transfer_running(ctx)) {
        if (show_message(ctx.host, stop_transfer_question(), QString(), KindConfirmYesNo) != AnswerYes)
            return CloseStep::Stay;
        // Reset comes before the unsaved-text question, so the transfer has stopped whatever the
        // operator then answers.
        ctx.controller().reset();
    }
    // The answer may come before ask_save_text returns, or later.
    struct Pending {
        bool returned = false;
        std::optional<CloseStep> step;
    };
    const auto pending = std::make_shared<Pending>();
    ctx.files.ask_save_text([&ctx, pending, decided = std::move(decided)](MessageAnswer answer) {
        // An answer other than Yes or No keeps the window.
        CloseStep step = CloseStep::Stay;
        if (answer == AnswerNo) {
            step = CloseStep::Close;
        } else if (answer == AnswerYes) {
            ctx.files.open_save_panel_for_editor();
            step = CloseStep::StayForSave;
        }
        // A synchronous answer is stored and returned below; a later one goes to decided, if one
        // was given.
        if (!pending->returned)
            pending->step = step;
        else if (decided)
            decided(step);
    });
    pending->returned = true;
    // No stored step means the question is still open.
    return pending->step.value_or(CloseStep::Asking);
}

QString help_page_path(const AppContext& ctx)
{
    return ctx.data_folder + QStringLiteral("help/Velmora.htm");
}

QString missing_help_message()
{
    return QStringLiteral("Help Page Not Found");
}
