#include "app/restart_action.h"

#include "app/app_context.h"
#include "app/window_actions.h"
#include "base/message_box.h"
#include "base/program_document.h"
#include "toolpath/restart_program.h"
#include "toolpath/toolpath_builder.h"

namespace {

bool restart_allowed(AppContext& ctx, int line)
{
    return !transfer_running(ctx) && !ctx.window_state.editor_locked() && line >= 1
           && line <= ctx.document.line_count();
}

RestartMade make_restart(AppContext& ctx, const ToolpathBuilder& builder, int line)
{
    const ToolpathOptions& options = builder.options();
    // The start part's length is computed separately so that those lines can be selected. It comes
    // from the modal state after the block before line.
    const int start_lines = static_cast<int>(
        restart_start_part(builder.state_after(line - 1), options.restart_template, options.lathe).size());
    const QStringList program = restart_program(ctx.document, builder, line);
    // An empty program leaves the document as it was, and made stays false.
    if (program.isEmpty())
        return {};
    ctx.document.set_text(program.join(u'\n'));
    // The path is cleared so the restart program cannot be saved over the file it came from.
    ctx.document.set_file_path(QString());
    ctx.document.set_modified(true);
    ctx.document.set_caret(1, 0);
    if (start_lines > 0)
        ctx.document.select_lines(1, start_lines);
    ctx.transfer.current_line = 1;
    return {true, line, start_lines};
}

} // namespace

void restart_here(AppContext& ctx, const ToolpathBuilder& builder, int line,
                  std::function<void(const RestartMade&)> made)
{
    if (!restart_allowed(ctx, line))
        return;
    // ctx and builder are captured by reference, so both must outlive the answer. Yes only opens
    // the save panel, and the restart must then be asked for again.
    ctx.files.ask_save_text([&ctx, &builder, line, made = std::move(made)](MessageAnswer answer) {
        if (answer == AnswerYes) {
            ctx.files.open_save_panel_for_editor();
            return;
        }
        // A transfer or a panel may have taken the editor while the question waited.
        if (answer != AnswerNo || !restart_allowed(ctx, line))
            return;
        const RestartMade restart = make_restart(ctx, builder, line);
        if (restart.made && made)
            made(restart);
    });
}
