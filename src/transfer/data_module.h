#pragma once
#include <QByteArray>
#include <QString>
#include <QTimer>
#include <memory>

class AppContext;
class SerialPort;

// Owns the serial port `Comm1` and the transfer timers, and wraps the port
// operations the transfer code uses.
class TDataModule1 {
public:
    TDataModule1(AppContext& ctx, std::unique_ptr<SerialPort> port);
    ~TDataModule1();

    SerialPort& Comm1() { return *comm1_; }
    const SerialPort& Comm1() const { return *comm1_; }

    QTimer FinishedReceivingTimer;
    QTimer LoopTimer;
    QTimer FirstDIRTimer;
    QTimer EndOfFileTimer;

    bool comm_active() const;
    // Opens the port and carries out a pending send, reset or receive request.
    bool comm_open();
    void comm_close();
    bool InitComm();
    void comm_settings_when_closed();
    void comm_settings_when_open();
    // Port state on the status line: "COM3 Ready" or "Cannot Initialize: Comm 3".
    void comm_ready();
    QString port_state_text() const;

    int get_port_num() const;
    int get_port_number() const { return get_port_num(); }
    void set_port_num(int n);
    void set_direct_write(bool on);
    void set_data_bits(int bits);
    void set_comm_parity(QChar letter);
    void set_comm_stopbits(int bits);
    void set_monitor_events(unsigned events);
    void get_last_error(QString& text) const;

    int write_string(const QByteArray& bytes);
    int write_string(const QString& text);
    int write_char(char byte);
    int write_char(QChar ch);
    void purge_read();
    void purge_read_write();

private:
    // CTS output flow by the driver, RTS in handshake mode, DTR raised.
    void apply_hardware_flow();

    AppContext& ctx_;
    std::unique_ptr<SerialPort> comm1_;
};
