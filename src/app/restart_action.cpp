#include "app/restart_action.h"

#include "app/app_context.h"
#include "app/window_actions.h"
#include "base/message_box.h"
#include "base/program_document.h"
#include "toolpath/restart_program.h"
#include "toolpath/toolpath_builder.h"

RestartMade restart_here(AppContext& ctx, const ToolpathBuilder& builder, int line)
{
    if (transfer_running(ctx) || ctx.form.editor_locked() || line < 1 || line > ctx.document.line_count())
        return {};
    if (ctx.form.text_modified()) {
        switch (ctx.form.ask_save_text()) {
        case AnswerYes:
            ctx.form.run_save_action();
            return {};
        case AnswerNo: break;
        default: return {};
        }
    }
    const ToolpathOptions& options = builder.options();
    const int start_lines = static_cast<int>(
        restart_start_part(builder.state_after(line - 1), options.restart_template, options.lathe).size());
    const QStringList program = restart_program(ctx.document, builder, line);
    if (program.isEmpty())
        return {};
    ctx.document.set_text(program.join(u'\n'));
    ctx.form.set_current_file(QString());
    ctx.form.set_text_modified(true);
    ctx.document.set_caret(1, 0);
    if (start_lines > 0)
        ctx.document.select_lines(1, start_lines);
    ctx.transfer.current_line = 1;
    return {true, line, start_lines};
}
