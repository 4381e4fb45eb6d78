#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

struct TransferContext;
#include "transfer/serial_port.h"
class LineSession;

// The serial port and the transfer timers, with the port operations the engines
// use. The transfer controller owns it; bind() gives it the context whose format
// and transfer state the operations read.
class TransferLink : public QObject {
    Q_OBJECT
public:
    explicit TransferLink(std::unique_ptr<SerialPort> port);
    ~TransferLink() override;
    TransferLink(const TransferLink&) = delete;
    TransferLink& operator=(const TransferLink&) = delete;

    void bind(TransferContext& ctx);

    SerialPort& port() { return *port_; }
    // The line's transfer: its phase, the send's steps and the reports of its end.
    LineSession& session() { return *session_; }
    const LineSession& session() const { return *session_; }
    const SerialPort& port() const { return *port_; }

    QTimer receive_end_timer;       // 1 ms after an end mark: the receive finishes
    QTimer mazatrol_handover_timer; // 1 ms hand-over from the port event to a Mazatrol send step
    QTimer first_listing_timer;     // lists the folder again once the window has been laid out
    QTimer end_of_file_timer;       // quiet time that ends a receive ("AfterReceiveTimer")

    bool port_open() const;
    // Loading a format leaves the port closed; the first thing that needs it opens it
    // (open_if_deferred), so a tool that may never use the port never waits on it.
    void defer_open() { open_deferred_ = true; }
    bool open_deferred() const { return open_deferred_; }
    // Opens a port whose opening was deferred, once, whether or not that works; a
    // failure is told with its reason.
    void open_if_deferred();
    // Opens the port and carries out a pending send, reset or receive request. A port
    // that is still opening takes what the request writes and sends it once ready; if
    // it fails instead, the transfer that was starting ends as failed with the reason.
    bool open_port_and_start_request();
    // The port open_port_and_start_request() opened is still opening: its ready or failed is to come.
    bool port_opening() const { return awaiting_port_; }
    void close_port();
    bool configure_port();
    // The line as the format sets it; what the format leaves open (a data size, parity
    // or stop size it cannot mean, the flow of handshakes 2 and 5) stays as the port has it.
    LineSettings format_line_settings() const;
    // Puts the format's settings to work on the open port again and raises DTR and RTS
    // as its handshake wants.
    void reapply_format_settings();
    // Port state on the status line: "COM3 Ready" or "Cannot Initialize: Comm 3".
    void show_port_state();
    QString port_state_text() const;
    // Why the last open failed, for the operator: the status text, then the kind of
    // failure and the system's words, and for a refused permission how to get it.
    // Empty after a successful open.
    QString open_failure() const { return open_failure_; }
    // The kind of failure the last open met; None after a successful one.
    OpenProblem open_problem() const { return open_problem_; }

    int port_number() const;
    void set_port_num(int n);
    void set_monitor_events(unsigned events);

    int write_string(const QByteArray& bytes);
    int write_string(const QString& text);
    int write_char(char byte);
    void write_bytes(const char* data, qsizetype size);
    int write_char(QChar ch);
    void purge_read();
    void purge_read_write();

Q_SIGNALS:
    // Just before show_port_state shows the port's state, so the status line can be
    // coloured by whether the port is ready rather than by the last transfer.
    void port_state_showing();

private:
    // CTS output flow by the driver, RTS in handshake mode, DTR raised.
    static FlowSettings hardware_flow(FlowSettings flow);
    void apply_flow(const FlowSettings& flow);
    void raise_modem_lines();
    // The status line and open_failure() for a port that did not open.
    void report_open_failure(const OpenResult& result);
    void port_ready();
    void port_open_failed(const QString& reason);

    TransferContext& ctx() const { return *ctx_; }

    TransferContext* ctx_ = nullptr;
    std::unique_ptr<SerialPort> port_;
    std::unique_ptr<LineSession> session_;
    QString open_failure_;
    OpenProblem open_problem_ = OpenProblem::None;
    bool open_deferred_ = false;
    bool awaiting_port_ = false;
    bool tell_failure_ = false;          // the open was for something the operator asked for
    bool request_running_ = false;       // open_port_and_start_request is carrying out a request
    bool failed_during_request_ = false; // ... and the port failed meanwhile
    bool show_state_when_ready_ = false;
    QString status_before_ready_; // the line's last status when the port's state was held back
};
