#pragma once
#include "config/network_address.h"
#include "transfer/far_end_flow.h"
#include "transfer/port_event_gate.h"
#include "transfer/rfc2217_codec.h"
#include "transfer/serial_port.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <memory>
#include <optional>
#include <set>

class QSocketNotifier;

// How long connecting to a device server may take before the port gives up.
inline constexpr int kNetworkConnectTimeoutMs = 5000;

// Why a connect failed, in the operator's words, from the socket's error number.
QString connect_failure_reason(int error_number);
// Why a host name did not resolve.
QString lookup_failure_reason(QHostInfo::HostInfoError error, const QString& detail);
// Why an open connection went away.
QString connection_lost_reason(QAbstractSocket::SocketError error, const QString& detail);

// A machine behind a serial device server, named tcp://HOST:PORT (the bytes as they
// are; the server's port settings are fixed there) or rfc2217://HOST:PORT (Telnet's
// COM-PORT-OPTION: the line's settings and modem lines go across the network).
//
// Opening never waits: open() starts the connection (and the RFC 2217 negotiation) and
// returns; open_signals tell when the port is ready, or why it failed, at the latest
// after kNetworkConnectTimeoutMs. Only what is known at once (a bad address, a
// connection the system refuses on the spot) makes open() itself return false. A
// connection that drops later closes the port and is reported through line_closed.
//
// The program closes and reopens its port at every Send, Receive and Reset. A device
// server takes a moment to let its serial port go after a connection ends, and
// refuses a new connection meanwhile (ser2net closes it at once); so close() keeps
// the connection aside for a moment, and an open() of the same address takes it up
// again and sets the line up anew. Only when no open() comes does it end. A connection
// still being made goes aside the same way and is taken up as it stands.
class NetworkPort : public SerialPort {
    Q_OBJECT
public:
    NetworkPort();
    ~NetworkPort() override;

    void set_device(const QString& device) override { device_ = device; }
    QString device() const override { return device_; }
    void set_monitor_events(unsigned events) override { monitor_ = events; }

    // A network port has no device to be missing, busy or forbidden: every failure is
    // told by its reason alone.
    OpenResult open() override;
    void close() override;
    bool is_open() const override { return open_; }
    bool opening() const override { return open_ && stage_ != Stage::Ready; }
    QString last_error() const override { return last_error_; }

    void set_dtr(bool on) override;
    void set_rts(bool on) override;
    bool cts() const override { return cts_; }
    bool dsr() const { return dsr_; }
    bool cts_hold() const override { return ready() && settings().flow.cts_out_flow && !cts_; }

    void write(const char* data, qsizetype size) override;
    // Only what has not reached the system yet (with what is held until the port is
    // ready): the network and the server hold more, which no queue here can see (the
    // send paces itself by the line's rate instead).
    qsizetype output_queue() const override;
    // What the system still holds for the server, sent or not, until the server
    // acknowledges it: a server that stops reading keeps it there. While the server
    // holds the flow itself, also what it has not yet shown to have read: the system's
    // acknowledgement says only that the bytes reached the server's own system, which
    // goes on taking them in while the server's line is held.
    qsizetype unconfirmed_bytes() const override;
    // An RFC 2217 server that confirmed the flow control it was asked for (see
    // FarEndFlow) holds the line on the machine's stops itself.
    bool far_end_holds_flow() const override { return ready() && far_end_.holds_visibly(); }
    qsizetype far_end_unread() const override { return ready() ? far_end_.unread() : 0; }
    // A server that confirmed XON/XOFF but keeps the machine's XON and XOFF to itself:
    // see FarEndPacing for the bound on what it may leave unread.
    bool far_end_behind() const override;
    QByteArray read_all() override;
    qsizetype bytes_available() const override { return rx_.size(); }
    void purge_read() override;
    void purge_read_write() override;
    // Hands what is buffered to the system and returns.
    void drain() override;
    // Once the server has acknowledged every byte: the time the few bytes the send may
    // have been ahead of the line take to cross it there, counted from when that was
    // first seen.
    int ms_until_sent() const override;

    bool is_rfc2217() const { return scheme_ == NetworkScheme::Rfc2217; }

protected:
    void settings_applied(const LineSettings& before) override;

private:
    // open() without its result: false with last_error_ set.
    bool start_open();
    // Where the connection stands, whether or not the program has the port open.
    enum class Stage { Idle, LookingUp, Connecting, Negotiating, Ready };

    bool ready() const { return open_ && stage_ == Stage::Ready; }
    void on_lookup(const QHostInfo& info);
    // Tries the addresses left, a connect the system answers on the spot at once; false
    // when none is left. `at_once`: called from open(), which reports a failure itself.
    bool connect_next(bool at_once);
    void on_connect_writable();
    bool take_connected_socket(int fd);
    void connected(bool at_once);
    void check_negotiation();
    void become_ready(bool at_once);
    void on_open_timeout();
    // The opening failed: the port closes, and the listeners hear why.
    void fail_opening(const QString& reason);
    void drop_connect_attempt();
    void send_data(const char* data, qsizetype size);
    void put_on_socket(const char* data, qsizetype size);
    void send_line_settings();
    void send_control(unsigned char value);
    // The flow control the line wants from the server, as a SET-CONTROL value.
    unsigned char flow_control_value() const;
    // Asks the server for a flow control (0: which one it has), expecting the line's.
    void send_flow_control(unsigned char value);
    void take_flow_answer(unsigned char value);
    // How many bytes after its last word a server that holds the flow is asked again
    // how far it has read.
    qsizetype progress_step() const;
    // What a server that holds on stops the program cannot see may leave unread.
    qsizetype blind_unread_limit() const;
    qint64 byte_ns() const;
    void send_raw(const QByteArray& bytes);
    void on_ready_read();
    void take_socket_bytes(bool deliver);
    void handle_event(const TelnetEvent& e);
    void reply_once(unsigned char verb, unsigned char option);
    void on_socket_gone();
    void end_connection();

    QTcpSocket socket_;
    QString device_;
    NetworkScheme scheme_ = NetworkScheme::Tcp;
    unsigned monitor_ = EventBreak | EventLineError | EventRxChar;
    bool open_ = false; // the program has the port open (ready or not)
    Stage stage_ = Stage::Idle;
    quint64 generation_ = 0; // counts close(), so a late report knows it is stale
    quint64 attempt_ = 0;    // counts connections begun, so a late lookup knows it is stale
    QString last_error_;
    QByteArray rx_;
    QByteArray held_; // written before the port was ready
    std::optional<bool> dtr_; // asked for before the port was ready
    std::optional<bool> rts_;
    QList<QHostAddress> addresses_;
    qsizetype next_address_ = 0;
    int connect_errno_ = ETIMEDOUT;
    int connect_fd_ = -1;
    std::unique_ptr<QSocketNotifier> connect_notifier_;
    int lookup_id_ = -1;
    QTimer open_timer_;
    mutable QElapsedTimer acknowledged_; // since every byte was seen acknowledged
    TelnetDecoder decoder_;
    std::set<int> replied_; // verb << 8 | option: answers already given
    bool com_port_agreed_ = false;
    bool com_port_refused_ = false;
    bool cts_ = true; // a server that never reports the modem lines holds nothing back
    bool dsr_ = true;
    FarEndFlow far_end_;
    QTimer answer_timer_;   // a flow request unanswered for too long
    QTimer progress_timer_; // asks how far the server has read once the data stops
    quint64 progress_sent_ = 0; // data sent when progress_timer_ started
    qsizetype flow_answer_at_ = 0; // where in rx_ the last flow answer of a read came
    bool loss_reported_ = false;
    QString attempt_device_; // what the connection is to, also while it is aside
    QTimer park_timer_;
    QString loss_reason_; // why the connection went, as first told; empty while it holds
    PortEventGate gate_;
};
