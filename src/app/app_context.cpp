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

// The engines reach the scripts and the Mazatrol exchange only through these hooks.
void wire_transfer_hooks(AppContext& ctx)
{
    TransferHooks& h = ctx.hooks;
    h.send_starting = [&ctx](std::function<void()> then) { start_send_hooks(ctx, std::move(then)); };
    h.receive_started = [&ctx](std::function<void()> then) { start_receive_hooks(ctx, std::move(then)); };
    h.output_filter = [&ctx](const QByteArray& line, std::function<void(std::optional<QByteArray>)> done) {
        filter_output_line(ctx, line, std::move(done));
    };
    h.input_filter = [&ctx](const QByteArray& line, std::function<void(std::optional<QByteArray>)> done) {
        filter_input_line(ctx, line, std::move(done));
    };
    h.prepare_mazatrol_send = [&ctx] { return prepare_mazatrol_send(ctx); };
    h.mazatrol_send_armed = [&ctx] { mazatrol_send_armed(ctx); };
    h.start_mazatrol_receive = [&ctx] { start_mazatrol_receive(ctx); };
    h.mazatrol_reset = [&ctx] { mazatrol_reset_steps(ctx); };
    h.mazatrol_line_closed = [&ctx](const QString& status) { stop_mazatrol_exchange(ctx, status); };
    h.mazatrol_take_char = [&ctx](char byte) { return mazatrol_take_char(ctx, byte); };
    h.mazatrol_end_of_message = [&ctx] { return mazatrol_end_of_message(ctx); };
}

} // namespace

AppContext::AppContext(Host& host_, std::unique_ptr<SerialPort> port)
    : ControllerHolder(std::move(port)),
      ScriptContext(host_, ControllerHolder::controller.state(), ControllerHolder::controller.link())
{
    wire_config_and_files(*this);
    wire_transfer_hooks(*this);
    controller().attach(*this);
}

AppContext::~AppContext() = default;
