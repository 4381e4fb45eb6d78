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
    ctx.events.format_loaded = [&ctx] {
        ctx.browser.set_current_folder(ctx.default_folder());
        if (ctx.link.open_deferred())
            return;
        if (!ctx.link.port_open())
            ctx.link.open_port_and_start_request();
        ctx.link.show_port_state();
    };
    ctx.events.format_saved = [&ctx] {
        ctx.link.close_port();
        ctx.link.open_port_and_start_request();
        reset_transfer(ctx);
    };
    ctx.events.go_to_folder = [&ctx](const QString& folder) { ctx.browser.go_to_folder(folder); };
    ctx.events.list_folder = [&ctx](const QString& folder) { ctx.browser.list_folder(folder); };
    ctx.events.folder_changed = [&ctx] { set_main_caption(ctx); };

    // Opening a file in a Mazatrol format lists its header instead of its text; a
    // Mazatrol receive writes into the file the save panel names.
    ctx.files.show_mazatrol_file_info = [&ctx](const QString& path) { show_mazatrol_file_info(ctx, path); };
    ctx.files.open_mazatrol_receive_file = [&ctx](const QString& path) { open_mazatrol_receive_file(ctx, path); };
    ctx.files.mazatrol_receive_declined = [&ctx] { decline_mazatrol_receive(ctx); };
    // Told as the program-files code needs it, so it is never out of date.
    QObject::connect(&ctx.files, &ProgramFiles::transfer_hold_wanted, &ctx.files, [&ctx](TransferHold& hold) {
        hold.running = hold.running || transfer_running(ctx);
        hold.files << files_in_transfer(ctx);
    });
    ctx.files.forget_select_start = [&ctx] { ctx.transfer.select_start_request = false; };
    ctx.files.stop_end_of_file_timer = [&ctx] { ctx.link.end_of_file_timer.stop(); };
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

    ctx.form.before_enable_buttons = [&ctx] {
        ctx.link.end_of_file_timer.stop();
        ctx.transfer.send_requested = false;
    };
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
