#include "script/script_hooks.h"

#include "script/script_context.h"
#include "base/code_page.h"
#include "base/host.h"
#include "base/message_box.h"
#include "transfer/transfer_outcome.h"
#include "script/script_engine.h"

#include <utility>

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

// Runs an event script that is loaded and ready, then `then`. It runs as a started
// script, so it may wait while the event loop goes on; `then` follows its end.
// From inside another script's library call (PunchMulti starting a send), or while
// another started script waits, it runs to its end at once instead, as a filter does.
// A failure is shown and ends the transfer as failed; `then` does not run.
void run_event_script(ScriptContext& ctx, int hook, std::function<void()> then,
                      const std::function<void()>& on_failure)
{
    ScriptEngine& engine = script_engine(ctx);
    if (!ctx.script.ready(hook) || engine.running() || engine.started_run_alive()) {
        try {
            run_if_ready(ctx, hook);
        } catch (...) {
            on_failure();
            throw;
        }
        if (then)
            then();
        return;
    }
    const quint64 run = engine.start_main();
    ctx.script.event_script_running = true;
    when_run_ends(engine, run, &engine, [&ctx, then = std::move(then), on_failure](const ScriptRunEnd& end) {
        ctx.script.event_script_running = false;
        if (end.kind == ScriptRunEnd::Kind::Failed) {
            on_failure();
            ctx.report_end(TransferOutcome::failed(ctx.session().shown_status()));
            show_error(ctx.host, end.error);
            return;
        }
        if (then)
            then();
    });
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

void start_send_hooks(ScriptContext& ctx, std::function<void()> then)
{
    reset_script_globals(ctx);
    auto load_filter = [&ctx, then = std::move(then)] {
        if (!ctx.copy.output_filter.isEmpty())
            load_script_hook(ctx, slot_output_filter);
        if (then)
            then();
    };
    if (ctx.copy.send_event.isEmpty()) {
        load_filter();
        return;
    }
    load_script_hook(ctx, slot_send_event);
    // On failure the send does not happen; a Reset must not start it when it reopens
    // the port.
    run_event_script(ctx, slot_send_event, std::move(load_filter), [&ctx] { ctx.transfer.send_requested = false; });
}

QByteArray run_output_filter(ScriptContext& ctx, const QByteArray& line)
{
    if (ctx.copy.output_filter.isEmpty() || ctx.transfer.script_punch)
        return line;
    // A filter that stepped aside may be waiting with its own line in hand.
    const QString outer_line = std::exchange(ctx.script.io_line, code_page::decode(line));
    try {
        run_if_ready(ctx, slot_output_filter);
    } catch (...) {
        ctx.script.io_line = outer_line;
        // The error unwinds the send engine: it is no longer running, so a Reset
        // reopens the port and received lines are stored again.
        ctx.transfer.sending = false;
        throw;
    }
    QByteArray out = code_page::encode(ctx.script.io_line);
    ctx.script.io_line = outer_line;
    return out;
}

namespace {

// Runs a filter script on `line` as a started script (see filter_output_line).
void filter_line(ScriptContext& ctx, int hook, const QByteArray& line,
                 std::function<QByteArray(ScriptContext&, const QByteArray&)> run_at_once,
                 std::function<void(std::optional<QByteArray>)> done)
{
    ScriptEngine& engine = script_engine(ctx);
    // Inside another script (a library call sending, or a filter that stepped aside
    // and sends) the filter runs to its end at once, nested.
    if (engine.running() || engine.started_run_alive()) {
        done(run_at_once(ctx, line));
        return;
    }
    ctx.script.io_line = code_page::decode(line);
    const bool output = hook == slot_output_filter;
    quint64 run = 0;
    const std::optional<ScriptRunEnd> at_once = engine.start_main_now(run);
    // Reset ends a filter as a halt does: its line is what the script had made of it.
    const auto ended = [&ctx, output](const ScriptRunEnd& end) -> std::optional<QByteArray> {
        if (end.kind != ScriptRunEnd::Kind::Failed)
            return code_page::encode(ctx.script.io_line);
        // The send no longer runs: a Reset reopens the port and received lines are
        // stored again.
        if (output)
            ctx.transfer.sending = false;
        return std::nullopt;
    };
    if (at_once) {
        if (at_once->kind == ScriptRunEnd::Kind::Failed) {
            ended(*at_once);
            throw ScriptError(at_once->error.toStdString());
        }
        done(ended(*at_once));
        return;
    }
    when_run_ends(engine, run, &engine, [&ctx, ended, done = std::move(done)](const ScriptRunEnd& end) {
        if (end.kind == ScriptRunEnd::Kind::Failed)
            show_error(ctx.host, end.error);
        done(ended(end));
    });
}

} // namespace

void filter_output_line(ScriptContext& ctx, const QByteArray& line, std::function<void(std::optional<QByteArray>)> done)
{
    if (ctx.copy.output_filter.isEmpty() || ctx.transfer.script_punch || !ctx.script.ready(slot_output_filter)) {
        done(line);
        return;
    }
    filter_line(ctx, slot_output_filter, line, run_output_filter, std::move(done));
}

void filter_input_line(ScriptContext& ctx, const QByteArray& line, std::function<void(std::optional<QByteArray>)> done)
{
    if (ctx.copy.input_filter.isEmpty() || !ctx.script.ready(slot_input_filter)) {
        done(line);
        return;
    }
    filter_line(ctx, slot_input_filter, line, run_input_filter, std::move(done));
}

void start_receive_hooks(ScriptContext& ctx, std::function<void()> then)
{
    reset_script_globals(ctx);
    auto load_filter = [&ctx, then = std::move(then)] {
        if (!ctx.copy.input_filter.isEmpty())
            load_script_hook(ctx, slot_input_filter);
        if (then)
            then();
    };
    if (ctx.copy.receive_event.isEmpty()) {
        load_filter();
        return;
    }
    load_script_hook(ctx, slot_receive_event);
    run_event_script(ctx, slot_receive_event, std::move(load_filter), [] {});
}

QByteArray run_input_filter(ScriptContext& ctx, const QByteArray& line)
{
    if (ctx.copy.input_filter.isEmpty())
        return line;
    // A filter that stepped aside may be waiting with its own line in hand.
    const QString outer_line = std::exchange(ctx.script.io_line, code_page::decode(line));
    try {
        run_if_ready(ctx, slot_input_filter);
    } catch (...) {
        ctx.script.io_line = outer_line;
        throw;
    }
    QByteArray out = code_page::encode(ctx.script.io_line);
    ctx.script.io_line = outer_line;
    return out;
}
