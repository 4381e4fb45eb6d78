#include "app/app_context.h"

#include "app/startup.h"
#include "app/window_actions.h"
#include "base/error_report.h"
#include "mazatrol/mazatrol_files.h"
#include "script/script_hooks.h"
#include "transfer/receive_engine.h"
#include "transfer/send_engine.h"
#include "transfer/serial_port.h"

namespace {

// The settings and file layers report upward through their events; here they reach
// the browser, the port and the caption.
void wire_config_and_files(AppContext& ctx)
{
    // Nothing may throw through a signal: what fails here is shown, as the window
    // shows any error of an action.
    ConfigEvents& events = ctx.events;
    QObject::connect(&events, &ConfigEvents::format_loaded, &events, [&ctx] {
        run_guarded(ctx.host, [&] {
            ctx.browser.set_current_folder(ctx.default_folder());
            if (ctx.link.open_deferred())
                return;
            if (!ctx.link.port_open())
                ctx.link.open_port_and_start_request();
            ctx.link.show_port_state();
        });
    });
    QObject::connect(&events, &ConfigEvents::format_saved, &events, [&ctx] {
        run_guarded(ctx.host, [&] {
            ctx.link.close_port();
            ctx.link.open_port_and_start_request();
            reset_transfer(ctx);
        });
    });
    QObject::connect(&events, &ConfigEvents::go_to_folder, &events,
                     [&ctx](const QString& folder) { run_guarded(ctx.host, [&] { ctx.browser.go_to_folder(folder); }); });
    QObject::connect(&events, &ConfigEvents::list_folder, &events,
                     [&ctx](const QString& folder) { run_guarded(ctx.host, [&] { ctx.browser.list_folder(folder); }); });
    QObject::connect(&events, &ConfigEvents::folder_changed, &events, [&ctx] { set_main_caption(ctx); });

    // Opening a file in a Mazatrol format lists its header instead of its text; a
    // Mazatrol receive writes into the file the save panel names.
    ProgramFiles& files = ctx.files;
    QObject::connect(&files, &ProgramFiles::mazatrol_file_opened, &files, [&ctx](const QString& path) {
        run_guarded(ctx.host, [&] { show_mazatrol_file_info(ctx, path); });
    });
    QObject::connect(&files, &ProgramFiles::mazatrol_receive_file_chosen, &files,
                     [&ctx](const QString& path, QString& failure) {
                         try {
                             open_mazatrol_receive_file(ctx, path);
                         } catch (const std::exception& e) {
                             failure = QString::fromUtf8(e.what());
                         }
                     });
    QObject::connect(&files, &ProgramFiles::mazatrol_receive_declined, &files, [&ctx] {
        run_guarded(ctx.host, [&] { decline_mazatrol_receive(ctx); });
    });
    // Told as the program-files code needs it, so it is never out of date.
    QObject::connect(&ctx.files, &ProgramFiles::transfer_hold_wanted, &ctx.files, [&ctx](TransferHold& hold) {
        hold.running = hold.running || transfer_running(ctx);
        hold.files << files_in_transfer(ctx);
    });
    QObject::connect(&files, &ProgramFiles::editor_save_requested, &files,
                     [&ctx] { ctx.transfer.select_start_request = false; });
    QObject::connect(&files, &ProgramFiles::save_panel_opening, &files, [&ctx] { ctx.link.end_of_file_timer.stop(); });
}

// Runs a listener's work; an error is handed back to the engine that told the news,
// which throws it where it would have met it itself.
template <typename Work>
void answering(TransferEvents& events, Work&& work)
{
    try {
        work();
    } catch (...) {
        events.pass_error(std::current_exception());
    }
}

// The scripts and the Mazatrol exchange hear the engines' news here and answer.
void wire_transfer_events(AppContext& ctx)
{
    TransferEvents& e = ctx.transfer_events;
    // The event scripts hold the start until they have ended; a failed one ends the
    // transfer itself and never lets it go on.
    QObject::connect(&e, &TransferEvents::send_starting, &e, [&ctx, &e] {
        answering(e, [&] {
            const quint64 start = e.hold_start();
            start_send_hooks(ctx, [&e, start] { e.release_start(start); });
        });
    });
    QObject::connect(&e, &TransferEvents::receive_starting, &e, [&ctx, &e] {
        answering(e, [&] {
            const quint64 start = e.hold_start();
            start_receive_hooks(ctx, [&e, start] { e.release_start(start); });
        });
    });
    QObject::connect(&e, &TransferEvents::output_line, &e, [&ctx, &e](quint64 job, const QByteArray& line) {
        answering(e, [&] {
            filter_output_line(ctx, line, [&e, job](std::optional<QByteArray> out) { e.give_output_line(job, std::move(out)); });
        });
    });
    QObject::connect(&e, &TransferEvents::input_line, &e, [&ctx, &e](quint64 job, const QByteArray& line) {
        answering(e, [&] {
            filter_input_line(ctx, line, [&e, job](std::optional<QByteArray> out) { e.give_input_line(job, std::move(out)); });
        });
    });

    QObject::connect(&e, &TransferEvents::exchange_send_preparing, &e, [&ctx, &e] {
        answering(e, [&] {
            if (!prepare_mazatrol_send(ctx))
                e.refuse_exchange_send();
        });
    });
    QObject::connect(&e, &TransferEvents::exchange_send_armed, &e,
                     [&ctx, &e] { answering(e, [&] { mazatrol_send_armed(ctx); }); });
    QObject::connect(&e, &TransferEvents::exchange_receive_starting, &e,
                     [&ctx, &e] { answering(e, [&] { start_mazatrol_receive(ctx); }); });
    QObject::connect(&e, &TransferEvents::exchange_reset, &e,
                     [&ctx, &e] { answering(e, [&] { mazatrol_reset_steps(ctx); }); });
    QObject::connect(&e, &TransferEvents::exchange_line_lost, &e, [&ctx, &e](const QString& status) {
        answering(e, [&] { stop_mazatrol_exchange(ctx, status); });
    });
    QObject::connect(&e, &TransferEvents::exchange_char, &e, [&ctx, &e](char byte) {
        answering(e, [&] {
            if (!mazatrol_take_char(ctx, byte))
                e.drop_rest_of_read();
        });
    });
    QObject::connect(&e, &TransferEvents::exchange_message_ended, &e, [&ctx, &e] {
        answering(e, [&] {
            if (!mazatrol_end_of_message(ctx))
                e.drop_rest_of_read();
        });
    });
}

} // namespace

AppContext::AppContext(Host& host_, std::unique_ptr<SerialPort> port)
    : ControllerHolder(std::move(port)),
      ScriptContext(host_, ControllerHolder::controller.state(), ControllerHolder::controller.link())
{
    wire_config_and_files(*this);
    wire_transfer_events(*this);
    controller().attach(*this);
}

AppContext::~AppContext() = default;
