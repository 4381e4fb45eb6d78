#pragma once
#include "transfer/transfer_outcome.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <map>
#include <optional>

// What a line's transfer tells the layers above it (the scripts, the Mazatrol
// exchange, whoever drives the transfer), and the answers they may give. Any number
// may listen. A listener answers through the commands here, at once or later; the
// engines never call a layer above.
//
// An error a listener could not handle is handed back with pass_error() and thrown
// again where the engine told its news, as if the engine had met it itself: nothing
// may be thrown through a signal.
class TransferEvents : public QObject {
    Q_OBJECT
public:
    explicit TransferEvents(QObject* parent = nullptr) : QObject(parent) {}

    // ---- Told by the engines --------------------------------------------------------

    // A send or a receive starts: `go_on` runs once no listener holds the start any
    // more, before this returns when none does. A later start forgets an earlier one
    // that is still held (it failed, and was reported as failed).
    void announce_send_start(std::function<void()> go_on);
    void announce_receive_start(std::function<void()> go_on);
    // A line through the output or input filter: `done` gets the line to use, at once
    // or later, or nullopt when the filter failed (already shown) or was stopped.
    // Without a listener the line goes on as it is.
    void filter_output(const QByteArray& line, std::function<void(std::optional<QByteArray>)> done);
    void filter_input(const QByteArray& line, std::function<void(std::optional<QByteArray>)> done);
    bool filters_output() const;
    bool filters_input() const;
    // The Mazatrol exchange. False: nobody prepared it, or it refused (already shown).
    bool prepare_exchange_send();
    void announce_exchange_send_armed() { emit exchange_send_armed(); }
    void announce_exchange_receive() { emit exchange_receive_starting(); }
    void announce_exchange_reset() { emit exchange_reset(); }
    // True when the exchange took the loss over (it ends the transfer itself).
    bool announce_exchange_line_lost(const QString& status);
    // A byte of a message and a message's end; false: drop the rest of this read.
    bool take_exchange_char(char byte);
    bool end_exchange_message();
    void report_progress(int line, int lines) { emit progress(line, lines); }
    void report_ended(const TransferOutcome& outcome) { emit ended(outcome); }

    // ---- Answered by the listeners --------------------------------------------------

    // Keeps the start announced now from going on until release_start(start) with
    // the number this returns.
    quint64 hold_start();
    void release_start(quint64 start);
    void give_output_line(quint64 job, std::optional<QByteArray> line);
    void give_input_line(quint64 job, std::optional<QByteArray> line);
    // From an exchange_send_preparing listener: the send does not start.
    void refuse_exchange_send() { exchange_refused_ = true; }
    // From an exchange_char or exchange_message_ended listener: the rest of the read
    // is no part of any message.
    void drop_rest_of_read() { drop_rest_ = true; }
    void pass_error(std::exception_ptr error) { error_ = std::move(error); }

signals:
    void send_starting();
    void receive_starting();
    void output_line(quint64 job, const QByteArray& line);
    void input_line(quint64 job, const QByteArray& line);
    void exchange_send_preparing();
    void exchange_send_armed();
    void exchange_receive_starting();
    void exchange_reset();
    void exchange_line_lost(const QString& status);
    void exchange_char(char byte);
    void exchange_message_ended();
    void progress(int line, int lines);
    void ended(const TransferOutcome& outcome);

private:
    using Done = std::function<void(std::optional<QByteArray>)>;
    template <typename Signal>
    bool listened(Signal signal) const;
    void announce_start(void (TransferEvents::*signal)(), std::function<void()> go_on);
    void filter(void (TransferEvents::*signal)(quint64, const QByteArray&), std::map<quint64, Done>& waiting,
                const QByteArray& line, Done done);
    static void give(std::map<quint64, Done>& waiting, quint64 job, std::optional<QByteArray> line);
    void rethrow_passed_error();

    std::function<void()> start_go_on_;
    quint64 start_number_ = 0; // the start announced last
    int holds_ = 0;            // holds of that start not yet released
    bool announcing_ = false;
    quint64 jobs_ = 0;
    std::map<quint64, Done> output_waiting_;
    std::map<quint64, Done> input_waiting_;
    bool exchange_refused_ = false;
    bool drop_rest_ = false;
    std::exception_ptr error_;
};
