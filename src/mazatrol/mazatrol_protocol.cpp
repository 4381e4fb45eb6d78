#include "mazatrol/mazatrol_protocol.h"

#include "mazatrol/mazatrol_context.h"
#include "base/error_report.h"
#include "base/host.h"
#include "base/ui_text.h"

#include <QDeadlineTimer>
#include <QFileInfo>

void wait_and_pump(MazatrolContext& ctx, int ms)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    if (x.wait) {
        x.wait(ms);
        return;
    }
    // Sleeping in the event loop rather than on the thread: Reset and the port stay live.
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!deadline.hasExpired())
        ctx.host.wait_for_events(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    ctx.form.process_messages();
}

void send_mazatrol_message(MazatrolContext& ctx, const QByteArray& text)
{
    // The bytes go out as they are: a detour through text and the code page would
    // turn the bytes 0x80 to 0x9F of a block into "?".
    if (!ctx.transfer.cancel_requested)
        ctx.link.write_string(text);
}

void close_mazatrol_files(MazatrolContext& ctx)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    ++x.session;
    if (x.send_file.isOpen())
        x.send_file.close();
    if (x.receive_file.isOpen())
        x.receive_file.close();
}

QString take_empty_receive_file(MazatrolContext& ctx)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    ++x.session;
    if (x.send_file.isOpen())
        x.send_file.close();
    QString empty;
    if (x.receive_file.isOpen()) {
        // The receive file's own path: the current file may have been changed since
        // by opening another file in the browser.
        if (x.receive_file.size() == 0)
            empty = x.receive_file.fileName();
        x.receive_file.close();
    }
    return empty;
}

namespace {

void remove_if_plain_file(const QString& path)
{
    // Only a regular file is removed; a device chosen as the receive file stays.
    if (!path.isEmpty() && QFileInfo(path).isFile())
        QFile::remove(path);
}

} // namespace

void stop_mazatrol_exchange(MazatrolContext& ctx, const QString& status)
{
    TransferState& t = ctx.transfer;
    t.cancel_requested = true;
    t.rx_line.clear();
    ctx.link.mazatrol_handover_timer.stop();
    remove_if_plain_file(take_empty_receive_file(ctx));
    t.sending = false;
    ctx.form.enable_buttons();
    ctx.form.show_status(status);
    ctx.report_end(TransferOutcome::failed(status));
}

bool mazatrol_take_char(MazatrolContext& ctx, char byte)
{
    TransferState& t = ctx.transfer;
    if (t.rx_line.size() >= kMaxMazatrolMessage) {
        stop_mazatrol_exchange(ctx, QStringLiteral("Message Too Long"));
        return false;
    }
    t.rx_line.append(byte);
    return true;
}

bool mazatrol_end_of_message(MazatrolContext& ctx)
{
    TransferState& t = ctx.transfer;
    MazatrolExchange& x = ctx.mazatrol_exchange;
    if (t.rx_line.size() == 1 && t.rx_line.front() == kMazEot) {
        // Two empty messages in a row.
        t.rx_line.clear();
        return false;
    }
    qsizetype end = t.rx_line.size();
    while (end > 0 && static_cast<unsigned char>(t.rx_line.at(end - 1)) <= 32)
        --end;
    t.rx_line.truncate(end);
    t.rx_line.append(kMazEot);

    switch (x.mazatrol_direction) {
    case kMazatrolReceive: {
        if (t.rx_status_pending) {
            t.rx_status_pending = false;
            ctx.form.show_status(ui_text().receiving_data);
        }
        QByteArray message;
        message.swap(t.rx_line);
        mazatrol_receive_step(ctx, message);
        break;
    }
    case kMazatrolSend:
        if (t.rx_status_pending) {
            t.rx_status_pending = false;
            ctx.form.show_status(ui_text().sending_data);
        }
        // An empty message stays and becomes the first character of the next one.
        if (t.rx_line.size() > 1) {
            x.last_exchange_text.clear();
            x.last_exchange_text.swap(t.rx_line);
            ctx.link.mazatrol_handover_timer.start();
        }
        break;
    default:
        // No Mazatrol transfer has been started: the message has nowhere to go.
        t.rx_line.clear();
        break;
    }
    return true;
}

void mazatrol_handover_timeout(MazatrolContext& ctx)
{
    ctx.link.mazatrol_handover_timer.stop();
    TransferState& t = ctx.transfer;
    MazatrolExchange& x = ctx.mazatrol_exchange;
    if (!t.sending || t.cancel_requested || !is_mazatrol_file_type(ctx.copy.file_type))
        return;
    if (x.step_running) {
        // A message came while a step paused; it is taken up once that step is done.
        x.step_deferred = true;
        return;
    }
    struct Running {
        MazatrolExchange& x;
        explicit Running(MazatrolExchange& e) : x(e) { x.step_running = true; }
        ~Running() { x.step_running = false; }
    } running(x);
    const QByteArray message = x.last_exchange_text;
    mazatrol_send_step(ctx, message);
    if (x.step_deferred) {
        x.step_deferred = false;
        ctx.link.mazatrol_handover_timer.start();
    }
}

void mazatrol_reset_steps(MazatrolContext& ctx)
{
    remove_if_plain_file(take_empty_receive_file(ctx));
    ctx.transfer.wait_for_xon = false;
}
