/*
 * Tests how the port field becomes a device path and status names, and how opening the port
 * applies the copied settings, flow control, monitored events and line states for each handshake.
 * Most tests run against a TestApp whose virtual port and machine end let the test set an open
 * error and read back what the port received. Pending send, reset and receive requests are set on
 * the transfer state before open_port_and_start_request, which carries out at most one of them and
 * clears it. One test opens a missing device through the real Qt backend. The last tests run the
 * command-line tool as a child process and compare its port list with present_serial_ports.
 */
#include "app/app_context.h"
#include "app/headless_host.h"
#include "transfer/port_list.h"
#include "config/port_name.h"
#include "transfer/qt_serial_port.h"
#include "support/test_context.h"
#include "support/utf8_text.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// ---- what the port field names -------------------------------------------------------

TEST(PortName, FieldTextToDeviceAndStateNames)
{
    struct Case {
        const char* field;
        const char* field_after; // as the field and "CommPort" hold it
        const char* device;
        const char* ready_name;
        const char* failure_name;
    };
    // A number n opens /dev/ttyS(n-1), so "3" gives /dev/ttyS2 and the names "COM3" and "Comm 3".
    // Text that is not a whole number and not a device name falls back to port 1: "", "3.5" and
    // "my port" all give /dev/ttyS0. A bare name gets "/dev/" in front, while a full path is kept
    // as it is.
    const Case cases[] = {
        {"1", "1", "/dev/ttyS0", "COM1", "Comm 1"},
        {"3", "3", "/dev/ttyS2", "COM3", "Comm 3"},
        {" 4 ", "4", "/dev/ttyS3", "COM4", "Comm 4"},
        {"255", "255", "/dev/ttyS254", "COM255", "Comm 255"},
        {"", "1", "/dev/ttyS0", "COM1", "Comm 1"},
        {"ttyUSB0", "ttyUSB0", "/dev/ttyUSB0", "ttyUSB0", "ttyUSB0"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/pts/5", "/dev/pts/5", "/dev/pts/5", "/dev/pts/5", "/dev/pts/5"},
        {"ttyS1", "ttyS1", "/dev/ttyS1", "ttyS1", "ttyS1"},
        {"3.5", "1", "/dev/ttyS0", "COM1", "Comm 1"},
        {"my port", "1", "/dev/ttyS0", "COM1", "Comm 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const PortId id = parse_port_field(str(c.field));
        EXPECT_EQ(port_field_text(id), str(c.field_after));
        EXPECT_EQ(port_device_path(id), str(c.device));
        EXPECT_EQ(port_ready_name(id), str(c.ready_name));
        EXPECT_EQ(port_failure_name(id), str(c.failure_name));
        // Round trip: the stored text parses back to the same PortId, so what is saved in the
        // settings reopens the same port.
        EXPECT_EQ(parse_port_field(port_field_text(id)), id); // what is stored loads back the same
    }
}

TEST(PortName, ListedPortsAreOfferedAsTheFieldWouldHoldThem)
{
    struct Case {
        const char* name;
        const char* path;
        const char* field;
    };
    // Only "ttyS" followed by digits becomes a number, index plus one, so ttyS3 is offered as "4".
    // "ttyS" with no digits and "ttySAC0" stay names, because their suffix is not all digits.
    const Case cases[] = {
        {"ttyS0", "/dev/ttyS0", "1"},
        {"ttyS3", "/dev/ttyS3", "4"},
        {"ttyUSB0", "/dev/ttyUSB0", "ttyUSB0"},
        {"ttyACM1", "/dev/ttyACM1", "ttyACM1"},
        {"ttyS", "/dev/ttyS", "ttyS"},
        {"ttySAC0", "/dev/ttySAC0", "ttySAC0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ListedPort p = listed_port_for(str(c.name), str(c.path));
        EXPECT_EQ(p.field, str(c.field));
        EXPECT_EQ(p.device, str(c.path));
        // The offered item opens the very device it was listed for.
        EXPECT_EQ(port_device_path(parse_port_field(p.field)), str(c.path));
    }
}

// ---- port state texts -------------------------------------------------------------------

TEST(PortState, TextsForNumberedAndNamedPorts)
{
    struct Case {
        const char* field;
        const char* open_error; // empty: the port opens
        const char* after_open; // status after open_port_and_start_request ("" when it shows nothing)
        const char* state;      // status after show_port_state
    };
    // The text after the open tells "not found" from other failures, judged by the error text the
    // virtual port gives. show_port_state then reports "Cannot Initialize" for every failure. A
    // successful open leaves the status empty until show_port_state writes "Ready".
    const Case cases[] = {
        {"1", "", "", "COM1 Ready"},
        {"255", "", "", "COM255 Ready"},
        {"3", "Serial port not found: /dev/ttyS2", "Serial Port Not Found: Comm 3", "Cannot Initialize: Comm 3"},
        {"1", "Permission denied", "Cannot Initialize: Comm 1", "Cannot Initialize: Comm 1"},
        {"ttyUSB0", "", "", "ttyUSB0 Ready"},
        {"ttyUSB0", "Permission denied", "Cannot Initialize: ttyUSB0", "Cannot Initialize: ttyUSB0"},
        {"ttyUSB0", "Device not found", "Serial Port Not Found: ttyUSB0", "Cannot Initialize: ttyUSB0"},
        {"/dev/pts/5", "", "", "/dev/pts/5 Ready"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " / " + c.open_error);
        TestApp app;
        app.ctx->copy.port = parse_port_field(str(c.field));
        app.port->set_open_error(str(c.open_error));
        // The open is expected to succeed exactly when the case's error text is empty.
        EXPECT_EQ(app.ctx->link.open_port_and_start_request(), *c.open_error == '\0');
        EXPECT_EQ(app.host.status, str(c.after_open));
        app.ctx->link.show_port_state();
        EXPECT_EQ(app.host.status, str(c.state));
        EXPECT_EQ(app.ctx->link.port_state_text(), str(c.state));
    }
}

TEST(PortState, MazatrolFormatsPrefixTheState)
{
    TestApp app;
    // With file type 2 the status gains the "Mazatrol- " prefix and its own colour. The default
    // port field gives COM1.
    app.ctx->copy.file_type = 2;
    app.ctx->link.open_port_and_start_request();
    app.ctx->link.show_port_state();
    EXPECT_EQ(app.host.status, str("Mazatrol- COM1 Ready"));
    EXPECT_EQ(app.host.status_colour, StatusColour::Mazatrol);
}

TEST(PortState, RealDeviceThatDoesNotExistIsReportedAsNotFound)
{
    // Uses the real Qt backend, so the not-found result comes from the device really being absent.
    // The status shows the field text as typed, in both its bare and full-path forms.
    HeadlessHost host;
    AppContext ctx(host, std::make_unique<QtSerialPortBackend>());
    host.watch(ctx);
    for (const char* field : {"/dev/velmora-no-such-port", "velmora-no-such-port"}) {
        SCOPED_TRACE(field);
        ctx.copy.port = parse_port_field(str(field));
        EXPECT_FALSE(ctx.link.open_port_and_start_request());
        EXPECT_EQ(host.status, str("Serial Port Not Found: ") + str(field));
        EXPECT_FALSE(ctx.link.port_open());
    }
}

// ---- settings applied before the open ----------------------------------------------------

TEST(PortSettings, CopiesReachThePortOnlyWhenThePortTakesThem)
{
    struct Case {
        const char* what;
        std::function<void(FormatCopy&)> set;
        std::function<void(const VirtualSerialPort&)> check;
    };
    // The port starts at 1200 baud, 8 data bits, odd parity, 1 stop bit.
    const Case cases[] = {
        {"listed rate", [](FormatCopy& c) { c.baud = 9600; }, [](const VirtualSerialPort& p) { EXPECT_EQ(p.baud_rate(), 9600); }},
        {"lowest rate", [](FormatCopy& c) { c.baud = 110; }, [](const VirtualSerialPort& p) { EXPECT_EQ(p.baud_rate(), 110); }},
        {"highest rate", [](FormatCopy& c) { c.baud = 256000; }, [](const VirtualSerialPort& p) { EXPECT_EQ(p.baud_rate(), 256000); }},
        {"57600, not a rate of the list", [](FormatCopy& c) { c.baud = 57600; }, [](const VirtualSerialPort& p) { EXPECT_EQ(p.baud_rate(), 57600); }},
        {"31250, a rate without a B-constant", [](FormatCopy& c) { c.baud = 31250; }, [](const VirtualSerialPort& p) { EXPECT_EQ(p.baud_rate(), 31250); }},
        // A real port refuses to open at it, with the reason; it is not swapped for another rate.
        {"zero rate", [](FormatCopy& c) { c.baud = 0; }, [](const VirtualSerialPort& p) { EXPECT_EQ(p.baud_rate(), 0); }},
        {"7 data bits", [](FormatCopy& c) { c.data_bits = 7; }, [](const VirtualSerialPort& p) { EXPECT_EQ(p.settings().data_bits, 7); }},
        {"9 data bits ignored", [](FormatCopy& c) { c.data_bits = 9; }, [](const VirtualSerialPort& p) { EXPECT_EQ(p.settings().data_bits, 8); }},
        {"even parity", [](FormatCopy& c) { c.parity = u'E'; }, [](const VirtualSerialPort& p) { EXPECT_EQ(p.settings().parity, Parity::Even); }},
        {"no parity", [](FormatCopy& c) { c.parity = u'N'; }, [](const VirtualSerialPort& p) { EXPECT_EQ(p.settings().parity, Parity::None); }},
        {"unknown parity letter ignored", [](FormatCopy& c) { c.parity = u'X'; }, [](const VirtualSerialPort& p) { EXPECT_EQ(p.settings().parity, Parity::Odd); }},
        {"2 stop bits", [](FormatCopy& c) { c.stop_bits = 2; }, [](const VirtualSerialPort& p) { EXPECT_EQ(p.settings().stop_bits, 2); }},
        {"3 stop bits ignored", [](FormatCopy& c) { c.stop_bits = 3; }, [](const VirtualSerialPort& p) { EXPECT_EQ(p.settings().stop_bits, 1); }},
        {"port number", [](FormatCopy& c) { c.port = PortId{5, QString()}; }, [](const VirtualSerialPort& p) { EXPECT_EQ(p.device(), str("/dev/ttyS4")); }},
        {"named port", [](FormatCopy& c) { c.port = parse_port_field(str("ttyACM0")); }, [](const VirtualSerialPort& p) { EXPECT_EQ(p.device(), str("/dev/ttyACM0")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestApp app;
        // Sets the virtual port's starting values directly, so a value the open ignores shows up
        // as that starting value. For example, 9 data bits leave 8, 3 stop bits leave 1 and parity
        // 'X' leaves odd.
        app.port->apply({.baud = 1200, .data_bits = 8, .parity = Parity::Odd, .stop_bits = 1});
        // The copy is reset and then made to match the port, so the only difference between them
        // is the one field each case changes.
        app.ctx->copy = FormatCopy{};
        app.ctx->copy.baud = 1200;
        app.ctx->copy.data_bits = 8;
        app.ctx->copy.parity = u'O';
        app.ctx->copy.stop_bits = 1;
        c.set(app.ctx->copy);
        ASSERT_TRUE(app.ctx->link.open_port_and_start_request());
        c.check(*app.port);
    }
}

// ---- opening the port for a send, per handshake ------------------------------------------

// A port as some earlier open left it, so "left as it was" can be told from "set".
FlowSettings earlier_flow()
{
    FlowSettings f;
    f.cts_out_flow = false;
    f.dsr_out_flow = true;
    f.dtr_control = DtrControl::Handshake;
    f.rts_control = RtsControl::Toggle;
    f.xon_xoff_out = true;
    f.xon_xoff_in = true;
    f.dsr_sensitivity = true;
    f.tx_continue_on_xoff = true;
    return f;
}
// Only the break event is set beforehand, so any mask the open sets can be told from "left alone".
constexpr unsigned earlier_events = EventBreak;

// Compares the eight fields one by one. A field not listed here would not be compared by the
// handshake test.
bool same_flow(const FlowSettings& a, const FlowSettings& b)
{
    return a.cts_out_flow == b.cts_out_flow && a.dsr_out_flow == b.dsr_out_flow && a.dtr_control == b.dtr_control &&
           a.rts_control == b.rts_control && a.xon_xoff_out == b.xon_xoff_out && a.xon_xoff_in == b.xon_xoff_in &&
           a.dsr_sensitivity == b.dsr_sensitivity && a.tx_continue_on_xoff == b.tx_continue_on_xoff;
}

// Every form of flow control is off and DTR and RTS are held up. The only difference between
// handshakes 0 and 1 is whether transmission continues on XOFF.
FlowSettings software_flow(bool continue_on_xoff)
{
    FlowSettings f;
    f.cts_out_flow = false;
    f.dsr_out_flow = false;
    f.dtr_control = DtrControl::Enable;
    f.rts_control = RtsControl::Enable;
    f.xon_xoff_out = false;
    f.xon_xoff_in = false;
    f.dsr_sensitivity = false;
    f.tx_continue_on_xoff = continue_on_xoff;
    return f;
}

// Starts from earlier_flow, so dsr_sensitivity and tx_continue_on_xoff stay true. The test
// therefore expects the open to leave those two as they were while setting CTS flow and RTS
// handshake.
FlowSettings hardware_flow()
{
    FlowSettings f = earlier_flow();
    f.cts_out_flow = true;
    f.dsr_out_flow = false;
    f.dtr_control = DtrControl::Disable;
    f.rts_control = RtsControl::Handshake;
    f.xon_xoff_out = false;
    f.xon_xoff_in = false;
    return f;
}

// The program on end A, a machine on end B that is open and allows sending (RTS up),
// one program line in the editor and every line and flag in a known earlier state.
struct PortOpenFixture : ::testing::Test {
    // A fresh TestApp for each call keeps one case's port and transfer state out of the next.
    // lines_started starts at 99 and wait_for_cts at true, so an open that resets them to 0 and
    // false can be seen.
    void prepare(int handshake, bool wait_for_signal)
    {
        app = std::make_unique<TestApp>();
        app->machine.open();
        app->machine.set_rts(true);
        app->port->apply({.flow = earlier_flow()});
        app->port->set_monitor_events(earlier_events);
        app->ctx->copy.handshake = static_cast<Handshake>(handshake);
        // The panel's CTS option is on only for handshake 4, which the hardware cases rely on.
        app->ctx->panel.handshake_cts = handshake == 4;
        app->ctx->panel.wait_for_signal = wait_for_signal;
        app->ctx->document.set_text(str("G1X1"));
        app->host.flow_indicator = true; // so "left alone" differs from "switched off"
        TransferState& t = app->ctx->transfer;
        t.lines_started = 99;
        t.wait_for_cts = true;
    }
    TransferState& transfer() { return app->ctx->transfer; }
    // What reached the machine: a started send is awaited to its end from the event
    // loop; otherwise the loop runs a moment, long enough for a stray first step.
    QByteArray wire_after_send(bool started)
    {
        QByteArray wire;
        // When a send has started, waiting stops once the send is over and the wire ends in CRLF,
        // with a 5000 limit. Otherwise the condition never holds, so the loop always runs for the
        // short 30 limit.
        app->pump_until(
            [&] {
                wire += app->machine.read_all();
                return started && !transfer().sending && wire.endsWith("\r\n");
            },
            started ? 5000 : 30);
        return wire;
    }
    std::unique_ptr<TestApp> app;
};

TEST_F(PortOpenFixture, SendRequestPerHandshake)
{
    struct Case {
        int handshake;
        bool wait;
        unsigned events;
        std::optional<FlowSettings> flow; // none: left as it was
        bool dtr, rts;                    // the lines as the machine sees them (DSR, CTS)
        bool sent;                        // the program line went out during the open
        bool wait_for_xon, wait_for_cts, clear_to_send;
        bool indicator;
    };
    // The hardware mask differs from the software one only by the CTS event.
    const unsigned sw = EventBreak | EventLineError | EventRxChar;
    const unsigned hw = EventBreak | EventCts | EventLineError | EventRxChar;
    // Handshakes 0, 1 and 4 send at once unless waiting for a signal. When waiting, 0 and 1 wait
    // for XON, while 4 waits for CTS and starts clear to send. Handshakes 2 and 5 leave flow as it
    // was, drop DTR and RTS and send nothing. Handshake 2 adds the RX-flag event, and handshakes 1
    // and 5 leave the events untouched.
    const Case cases[] = {
        {0, false, sw, software_flow(false), true, true, true, false, false, true, true},
        {0, true, sw, software_flow(false), true, true, false, true, false, false, false},
        {1, false, earlier_events, software_flow(true), true, true, true, false, false, true, true},
        {1, true, earlier_events, software_flow(true), true, true, false, true, false, false, false},
        {2, false, sw | EventRxFlag, std::nullopt, false, false, false, false, false, false, true},
        {2, true, sw | EventRxFlag, std::nullopt, false, false, false, false, false, false, true},
        {4, false, hw, hardware_flow(), true, true, true, false, false, true, true},
        {4, true, hw, hardware_flow(), true, true, false, false, true, true, false},
        {5, false, earlier_events, std::nullopt, false, false, false, false, false, false, true},
        {5, true, earlier_events, std::nullopt, false, false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "handshake " << c.handshake << (c.wait ? ", wait for signal" : ""));
        prepare(c.handshake, c.wait);
        transfer().send_requested = true;
        ASSERT_TRUE(app->ctx->link.open_port_and_start_request());
        // The send runs from the event loop.
        const QByteArray wire = wire_after_send(c.sent);

        EXPECT_EQ(app->port->monitor_events(), c.events);
        // When no flow settings are expected, the port must still hold earlier_flow, because the
        // open left it alone.
        EXPECT_TRUE(same_flow(app->port->settings().flow, c.flow.value_or(earlier_flow())));
        EXPECT_EQ(app->machine.dsr(), c.dtr);
        EXPECT_EQ(app->machine.cts(), c.rts);
        EXPECT_EQ(wire, c.sent ? QByteArray("G1X1\r\n") : QByteArray());
        EXPECT_FALSE(transfer().send_requested); // one-shot
        EXPECT_EQ(transfer().wait_for_xon, c.wait_for_xon);
        EXPECT_EQ(transfer().wait_for_cts, c.wait_for_cts);
        EXPECT_EQ(app->host.flow_indicator, c.indicator);
        if (!c.sent) {
            EXPECT_FALSE(transfer().sending);
            EXPECT_EQ(transfer().clear_to_send, c.clear_to_send);
            // lines_started drops from the fixture's 99 to 0 even when nothing is sent.
            EXPECT_EQ(transfer().lines_started, 0);
        }
    }
}

TEST_F(PortOpenFixture, SendRequestPutsTheCaretOnLineOneUnlessTheSendStartsAtTheCaret)
{
    struct Case {
        bool select_start;
        bool select_start_request;
        int caret_after;
    };
    for (const Case& c : {Case{false, false, 1}, Case{true, false, 4}, Case{false, true, 4}}) {
        SCOPED_TRACE(testing::Message() << c.select_start << c.select_start_request);
        prepare(0, true); // armed: nothing is sent, so the caret stays where the open put it
        app->ctx->document.set_text(str("%\nO1\nG0X0\nG1X1\nM30\n%"));
        app->ctx->document.set_caret(4);
        app->ctx->panel.select_start = c.select_start;
        transfer().select_start_request = c.select_start_request;
        transfer().send_requested = true;
        ASSERT_TRUE(app->ctx->link.open_port_and_start_request());
        EXPECT_EQ(app->ctx->document.caret_line(), c.caret_after);
    }
}

TEST_F(PortOpenFixture, ReceiveRequestPerHandshake)
{
    struct Case {
        int handshake;
        int file_type;
        const char* status;
        bool dtr, rts;
    };
    // DTR is raised for every handshake. RTS stays down for handshakes 2 and 5. File types 1 and 2
    // change the waiting text to the Mazatrol form.
    const Case cases[] = {
        {0, 0, "Waiting For Data", true, true},
        {1, 0, "Waiting For Data", true, true},
        {2, 0, "Waiting For Data", true, false},
        {4, 0, "Waiting For Data", true, true},
        {5, 0, "Waiting For Data", true, false},
        {0, 1, "Mazatrol- Waiting to Receive", true, true},
        {0, 2, "Mazatrol- Waiting to Receive", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "handshake " << c.handshake << ", file type " << c.file_type);
        prepare(c.handshake, false);
        app->ctx->copy.file_type = c.file_type;
        transfer().receive_requested = true;
        // sending is set beforehand to show that the receive request clears it.
        transfer().sending = true;
        ASSERT_TRUE(app->ctx->link.open_port_and_start_request());
        EXPECT_FALSE(transfer().receive_requested);
        EXPECT_FALSE(transfer().sending);
        EXPECT_EQ(app->host.status, str(c.status));
        EXPECT_EQ(app->machine.dsr(), c.dtr);
        EXPECT_EQ(app->machine.cts(), c.rts);
        EXPECT_EQ(app->machine.read_all(), QByteArray());
    }
}

TEST_F(PortOpenFixture, OneRequestIsCarriedOutPerOpenInTheirOrder)
{
    struct Case {
        const char* what;
        bool send, reset, receive;
        // left pending afterwards
        bool send_after, reset_after, receive_after;
        bool sent;
        const char* status;
    };
    // The order is send, then reset, then receive, and only the first pending request is carried
    // out. A send leaves reset and receive pending. A reset leaves receive pending and writes no
    // status.
    const Case cases[] = {
        {"send before reset and receive", true, true, true, false, true, true, true, "Finished Sending"},
        {"reset before receive", false, true, true, false, false, true, false, ""},
        {"reset alone does nothing more", false, true, false, false, false, false, false, ""},
        {"receive alone", false, false, true, false, false, false, false, "Waiting For Data"},
        {"nothing requested", false, false, false, false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(0, false);
        transfer().send_requested = c.send;
        transfer().reset_requested = c.reset;
        transfer().receive_requested = c.receive;
        ASSERT_TRUE(app->ctx->link.open_port_and_start_request());
        const QByteArray wire = wire_after_send(c.sent);
        EXPECT_EQ(transfer().send_requested, c.send_after);
        EXPECT_EQ(transfer().reset_requested, c.reset_after);
        EXPECT_EQ(transfer().receive_requested, c.receive_after);
        EXPECT_EQ(wire, c.sent ? QByteArray("G1X1\r\n") : QByteArray());
        EXPECT_EQ(app->host.status, str(c.status));
    }
}

TEST_F(PortOpenFixture, FailedOpenLeavesTheRequestAndThePortClosed)
{
    prepare(0, false);
    // The request must survive a failed open so that it can be carried out on the next open that
    // succeeds.
    app->port->set_open_error(str("Permission denied"));
    transfer().send_requested = true;
    EXPECT_FALSE(app->ctx->link.open_port_and_start_request());
    EXPECT_FALSE(app->ctx->link.port_open());
    EXPECT_TRUE(transfer().send_requested);
    EXPECT_FALSE(transfer().sending);
    EXPECT_EQ(app->machine.read_all(), QByteArray());
    EXPECT_EQ(app->host.status, str("Cannot Initialize: Comm 1"));
}

TEST_F(PortOpenFixture, ReopeningDropsWhatHadArrivedAndAppliesNewValues)
{
    prepare(0, false);
    ASSERT_TRUE(app->ctx->link.open_port_and_start_request());
    // The bytes written here arrive while the port is open and must be dropped by the second open,
    // which also picks up the new baud rate.
    app->machine.write("old", 3);
    app->ctx->copy.baud = 19200;
    ASSERT_TRUE(app->ctx->link.open_port_and_start_request());
    EXPECT_TRUE(app->ctx->link.port_open());
    EXPECT_EQ(app->port->bytes_available(), 0);
    EXPECT_EQ(app->port->baud_rate(), 19200);
}

// ---- the command-line tool ----------------------------------------------------------

struct CliRun {
    int exit_code;
    QString out;
    QString err;
};

CliRun run_cli(const QStringList& args)
{
    QProcess p;
    // VELMORA_CLI_PATH is expected to be defined at build time as the tool's path.
    p.start(QStringLiteral(VELMORA_CLI_PATH), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    // An abnormal exit, such as a crash, is reported as -1, so it can never match an expected exit
    // code.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

TEST(CliPorts, ListsEachPresentPortAsThePortFieldCallsIt)
{
    const CliRun r = run_cli({str("ports")});
    EXPECT_EQ(r.exit_code, 0);
    // The tool's lines must match this list in count and order. The first word is the field text
    // and the second is the device, and the field must reopen that device.
    const auto present = present_serial_ports();
    // With no ports present, the tool still exits 0, prints nothing to stdout and explains on
    // stderr.
    if (present.empty()) {
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(str("No serial ports found")));
        return;
    }
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(present.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList words = lines[i].split(QRegularExpression(str("\\s+")), Qt::SkipEmptyParts);
        ASSERT_GE(words.size(), 2) << lines[i].toStdString();
        EXPECT_EQ(words[0], present[static_cast<size_t>(i)].field);
        EXPECT_EQ(words[1], present[static_cast<size_t>(i)].device);
        EXPECT_EQ(port_device_path(parse_port_field(words[0])), words[1]);
    }
}

TEST(CliPorts, HelpAndBadCalls)
{
    struct Case {
        QStringList args;
        int exit_code;
        const char* out_has;
        const char* err_has;
    };
    // Help exits 0. A missing or unknown command exits 2 with the usage text on stdout, and an
    // unknown command is also named on stderr. An empty expected text always matches, because
    // every string contains the empty string.
    const Case cases[] = {
        {{str("--help")}, 0, "ports", ""},
        {{str("-h")}, 0, "Usage: velmora-cli", ""},
        {{}, 2, "Usage: velmora-cli", ""},
        {{str("portz")}, 2, "Usage: velmora-cli", "unknown command 'portz'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_TRUE(r.out.contains(str(c.out_has))) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(str(c.err_has))) << r.err.toStdString();
    }
}

} // namespace
