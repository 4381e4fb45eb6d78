#include "script/script_hooks.h"

#include "script/script_context.h"
#include "base/code_page.h"
#include "base/message_box.h"
#include "script/script_engine.h"

namespace {

const QString& script_file_name(const ScriptContext& ctx, int hook)
{
    switch (hook) {
    case slot_input_filter: return ctx.copy.input_filter;
    case slot_output_filter: return ctx.copy.output_filter;
    case slot_send_event: return ctx.copy.send_event;
    default: return ctx.copy.receive_event;
    }
}

void run_if_ready(ScriptContext& ctx, int hook)
{
    if (ctx.script.ready(hook))
        script_engine(ctx).run_main();
}

} // namespace

ScriptEngine& script_engine(ScriptContext& ctx)
{
    if (!ctx.script.engine)
        ctx.script.engine = std::make_unique<ScriptEngine>(ctx);
    ctx.script.engine->set_memory_limit(static_cast<size_t>(ctx.script_memory_limit_mb) << 20);
    return *ctx.script.engine;
}

void create_script_engine(ScriptContext& ctx)
{
    script_engine(ctx);
}

void reset_script_globals(ScriptContext& ctx)
{
    for (int n = 1; n <= 9; ++n)
        ctx.script.globals[n] = qint64(0);
}

void load_script_hook(ScriptContext& ctx, int hook)
{
    if (hook < slot_input_filter || hook > slot_receive_event)
        return;
    ctx.script.script_ready.fill(false);
    reset_script_globals(ctx);
    const QString name = script_file_name(ctx, hook);
    if (name.isEmpty())
        return;
    ScriptEngine& engine = script_engine(ctx);
    try {
        engine.load_from_file(name);
        ctx.script.ready(hook) = engine.ready();
    } catch (const ScriptError& e) {
        const QString lead = hook == slot_receive_event ? QStringLiteral("Cannot load ") : QStringLiteral("Cannot Load ");
        show_message(ctx.host, QStringLiteral("Script Error"),
                     lead + name + QStringLiteral(" -") + QString::fromStdString(e.what()), KindWarningOk);
    }
}

void start_send_hooks(ScriptContext& ctx)
{
    reset_script_globals(ctx);
    if (!ctx.copy.send_event.isEmpty()) {
        load_script_hook(ctx, slot_send_event);
        try {
            run_if_ready(ctx, slot_send_event);
        } catch (...) {
            // The send does not happen; a Reset must not start it when it reopens the port.
            ctx.transfer.send_requested = false;
            throw;
        }
    }
    if (!ctx.copy.output_filter.isEmpty())
        load_script_hook(ctx, slot_output_filter);
}

QByteArray run_output_filter(ScriptContext& ctx, const QByteArray& line)
{
    if (ctx.copy.output_filter.isEmpty() || ctx.transfer.script_punch)
        return line;
    ctx.script.io_line = code_page::decode(line);
    try {
        run_if_ready(ctx, slot_output_filter);
    } catch (...) {
        // The error unwinds the send engine: it is no longer running, so a Reset
        // reopens the port and received lines are stored again.
        ctx.transfer.sending = false;
        throw;
    }
    return code_page::encode(ctx.script.io_line);
}

void start_receive_hooks(ScriptContext& ctx)
{
    reset_script_globals(ctx);
    if (!ctx.copy.receive_event.isEmpty()) {
        load_script_hook(ctx, slot_receive_event);
        run_if_ready(ctx, slot_receive_event);
    }
    if (!ctx.copy.input_filter.isEmpty())
        load_script_hook(ctx, slot_input_filter);
}

QByteArray run_input_filter(ScriptContext& ctx, const QByteArray& line)
{
    if (ctx.copy.input_filter.isEmpty())
        return line;
    ctx.script.io_line = code_page::decode(line);
    run_if_ready(ctx, slot_input_filter);
    return code_page::encode(ctx.script.io_line);
}
