/*
 * Relays the engines' news to whatever listeners the layers above have connected, and collects
 * their answers without the engines ever calling those layers. A start is announced together with
 * a continuation that runs once every hold taken on that start has been released. A filtered line
 * is parked under a job number until a listener gives it back. An error a listener passes is
 * stored and rethrown just after the emit that reached it, so it surfaces on the engine's own call
 * stack. The refusal and drop flags are cleared before each emit and read right after it.
 */
#include "transfer/transfer_events.h"

#include <QMetaMethod>

template <typename Signal>
bool TransferEvents::listened(Signal signal) const
{
    // Lets a signal with no listener be skipped, so a line goes straight on instead of waiting for
    // an answer nobody would give.
    return isSignalConnected(QMetaMethod::fromSignal(signal));
}

void TransferEvents::rethrow_passed_error()
{
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}

void TransferEvents::announce_start(void (TransferEvents::*signal)(), std::function<void()> go_on)
{
    // A new number per start makes a release carrying an older start's number do nothing here.
    ++start_number_;
    holds_ = 0;
    start_go_on_ = std::move(go_on);
    // While the emit runs, a release that brings holds_ to 0 must not run go_on; the check after
    // the emit runs it instead, and only once.
    announcing_ = true;
    emit(this->*signal)();
    announcing_ = false;
    rethrow_passed_error();
    if (holds_ == 0)
        std::exchange(start_go_on_, nullptr)();
}

void TransferEvents::announce_send_start(std::function<void()> go_on)
{
    announce_start(&TransferEvents::send_starting, std::move(go_on));
}

void TransferEvents::announce_receive_start(std::function<void()> go_on)
{
    announce_start(&TransferEvents::receive_starting, std::move(go_on));
}

quint64 TransferEvents::hold_start()
{
    ++holds_;
    return start_number_;
}

void TransferEvents::release_start(quint64 start)
{
    if (start != start_number_ || holds_ == 0)
        return;
    // Only the last release of the current start runs the continuation, and exchange empties it so
    // it cannot run twice.
    if (--holds_ == 0 && !announcing_ && start_go_on_)
        std::exchange(start_go_on_, nullptr)();
}

void TransferEvents::filter(void (TransferEvents::*signal)(quint64, const QByteArray&),
                            std::map<quint64, Done>& waiting, const QByteArray& line, Done done)
{
    if (!listened(signal)) {
        done(line);
        return;
    }
    // With jobs_ at 4, this line is filed as job 5; give_output_line(5, ...) later finds it,
    // removes it and calls done, and a second give for job 5 finds nothing.
    const quint64 job = ++jobs_;
    waiting.emplace(job, std::move(done));
    emit(this->*signal)(job, line);
    if (error_) {
        // The job is removed before rethrowing, so a later give for it is ignored and done never
        // runs.
        waiting.erase(job);
        rethrow_passed_error();
    }
}

void TransferEvents::give(std::map<quint64, Done>& waiting, quint64 job, std::optional<QByteArray> line)
{
    const auto it = waiting.find(job);
    if (it == waiting.end())
        return;
    Done done = std::move(it->second);
    waiting.erase(it);
    done(std::move(line));
}

void TransferEvents::filter_output(const QByteArray& line, Done done)
{
    filter(&TransferEvents::output_line, output_waiting_, line, std::move(done));
}

void TransferEvents::filter_input(const QByteArray& line, Done done)
{
    filter(&TransferEvents::input_line, input_waiting_, line, std::move(done));
}

bool TransferEvents::filters_output() const
{
    return listened(&TransferEvents::output_line);
}

bool TransferEvents::filters_input() const
{
    return listened(&TransferEvents::input_line);
}

void TransferEvents::give_output_line(quint64 job, std::optional<QByteArray> line)
{
    give(output_waiting_, job, std::move(line));
}

void TransferEvents::give_input_line(quint64 job, std::optional<QByteArray> line)
{
    give(input_waiting_, job, std::move(line));
}

bool TransferEvents::prepare_exchange_send()
{
    // With nobody listening, the send is treated as not prepared, and the refusal flag is not
    // touched.
    if (!listened(&TransferEvents::exchange_send_preparing))
        return false;
    exchange_refused_ = false;
    emit exchange_send_preparing();
    rethrow_passed_error();
    return !std::exchange(exchange_refused_, false);
}

bool TransferEvents::announce_exchange_line_lost(const QString& status)
{
    if (!listened(&TransferEvents::exchange_line_lost))
        return false;
    emit exchange_line_lost(status);
    rethrow_passed_error();
    return true;
}

bool TransferEvents::take_exchange_char(char byte)
{
    drop_rest_ = false;
    emit exchange_char(byte);
    rethrow_passed_error();
    // Reset before the emit and read back here, so a drop request counts only for the byte just
    // announced.
    return !std::exchange(drop_rest_, false);
}

bool TransferEvents::end_exchange_message()
{
    drop_rest_ = false;
    emit exchange_message_ended();
    rethrow_passed_error();
    return !std::exchange(drop_rest_, false);
}
