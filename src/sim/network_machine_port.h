#pragma once
#include "config/network_address.h"
#include "transfer/port_event_gate.h"
#include "transfer/rfc2217_codec.h"
#include "transfer/serial_port.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <set>

// The machine's end of a network line: it listens like a serial device server, raw
// (tcp://) or speaking RFC 2217 (rfc2217://), and takes one connection at a time, so a
// simulated control can sit behind a network port. With RFC 2217 it keeps the line
// settings the PC asked for, and the modem lines cross over as on a null-modem cable:
// the PC's RTS is this end's CTS, this end's RTS reaches the PC as CTS.
//
// Asked for XON/XOFF or hardware flow control, it can hold its line itself, as a device
// server does: what the PC sends then crosses to the control at the line's rate, and
// stops within the character on the line when the control says XOFF (or drops RTS)
// until it says XON (or raises RTS again); the rest waits in the server meanwhile.
class NetworkMachinePort : public SerialPort {
    Q_OBJECT
public:
    NetworkMachinePort(NetworkScheme scheme, QHostAddress host, quint16 port);
    ~NetworkMachinePort() override;

    // The port it listens on (the one chosen when 0 was asked for); 0 before open().
    quint16 listening_port() const { return server_.serverPort(); }
    // The address a PC would put in its port field, such as rfc2217://127.0.0.1:4001.
    QString address_text() const;
    bool has_client() const { return client_ && client_->state() == QAbstractSocket::ConnectedState; }
    // Connections the PC made so far.
    int connections() const { return connections_; }
    // Cuts the PC's connection, as a server that goes away would.
    void drop_client();

    // How it answers a request for XON/XOFF or hardware flow control. Hold: it holds
    // its line and confirms. Refuse: it answers that it keeps no flow control. Ignore:
    // it does not answer. Once: it holds, but answers only the first request. Swallow:
    // it holds and confirms, but keeps the control's XON and XOFF to itself, as a serial
    // driver that does XON/XOFF does.
    enum class FlowAnswer { Hold, Refuse, Ignore, Once, Swallow };
    void set_flow_answer(FlowAnswer answer) { flow_answer_ = answer; }
    // True while it holds its line on the control's flow control.
    bool holds_flow() const { return holds_flow_; }
    // Bytes from the PC still waiting to cross its line.
    qsizetype line_backlog() const { return line_.size() - line_at_; }
    // The most data bytes one read from the PC brought: how large the pieces it is
    // handed are.
    qsizetype largest_piece() const { return largest_piece_; }
    // Flow requests it answered.
    int flow_answers() const { return flow_answers_; }

    // What the PC asked for over RFC 2217.
    struct LineSettings {
        int baud = 0;
        int data_bits = 0;
        int parity = 0;    // the RFC's numbers: 1 none, 2 odd, 3 even
        int stop_size = 0; // 1 or 2
        int flow = 0;      // 1 none, 2 XON/XOFF, 3 hardware
        bool dtr = false;
        bool rts = false;
        int purges = 0; // PURGE-DATA requests seen
        bool binary_agreed = false;
        bool com_port_agreed = false;
    };
    const LineSettings& line_settings() const { return settings_; }

    void set_device(const QString&) override {}
    QString device() const override { return address_text(); }
    void set_monitor_events(unsigned events) override { monitor_ = events; }

    OpenResult open() override;
    void close() override;
    bool is_open() const override { return server_.isListening(); }
    QString last_error() const override { return last_error_; }

    void set_dtr(bool on) override;
    void set_rts(bool on) override;
    bool cts() const override { return settings_.rts; }
    bool cts_hold() const override { return false; }

    void write(const char* data, qsizetype size) override;
    qsizetype output_queue() const override { return client_ ? client_->bytesToWrite() : 0; }
    QByteArray read_all() override;
    qsizetype bytes_available() const override { return rx_.size(); }
    void purge_read() override { rx_.clear(); }
    void purge_read_write() override { rx_.clear(); }
    void drain() override
    {
        if (client_)
            client_->flush();
    }

private:
    void on_new_connection();
    void on_client_bytes();
    void handle_event(const TelnetEvent& e);
    void reply_once(unsigned char verb, unsigned char option);
    void send(const QByteArray& bytes);
    void notify_modem_state();
    // Takes the control's flow bytes and RTS for its line, when it holds it; false when
    // the flow bytes stay with the server.
    bool watch_control(const char* data, qsizetype size);
    // Answers a SET-CONTROL flow request, as the FlowAnswer says.
    void answer_flow_request(unsigned char command, int value);
    // Puts what the line has had time to carry into the control, byte by byte.
    void carry_line();
    void restart_line();
    qint64 line_byte_ns() const;

    NetworkScheme scheme_;
    QHostAddress host_;
    quint16 port_;
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    TelnetDecoder decoder_;
    std::set<int> replied_;
    LineSettings settings_;
    unsigned monitor_ = EventRxChar;
    bool rts_ = true;
    bool dtr_ = true;
    QString last_error_;
    QByteArray rx_;
    PortEventGate gate_;
    int connections_ = 0;
    FlowAnswer flow_answer_ = FlowAnswer::Hold;
    bool holds_flow_ = false;
    bool line_stopped_ = false; // by the control's XOFF
    QByteArray line_;           // from the PC, for the control, not yet carried
    qsizetype line_at_ = 0;     // the next byte of line_
    qint64 line_free_ns_ = 0;   // when the line has carried what it was given
    QElapsedTimer line_clock_;
    QTimer line_timer_;
    qsizetype largest_piece_ = 0;
    int flow_answers_ = 0;
};
