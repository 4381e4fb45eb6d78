// Opening a network port never holds the program: open() returns while the far end
// has still to answer, time goes on through timers, and the answer (ready, or why not)
// comes as a signal. What was written meanwhile goes out after the negotiation.
#include "app/transfer_controller.h"
#include "transfer/network_fixture.h"

#include "transfer/network_port.h"
#include "transfer/rfc2217_codec.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <vector>

namespace {

// What a port's open_signals said.
struct OpenHeard {
    explicit OpenHeard(SerialPort& port)
    {
        QObject::connect(&port.open_signals, &PortOpenSignals::ready, [this] { ++ready; });
        QObject::connect(&port.open_signals, &PortOpenSignals::failed, [this](const QString& why) { failed << why; });
    }
    int ready = 0;
    QStringList failed;
};

// A device server on loopback that accepts at once and answers the Telnet negotiation
// only as the test says.
class SlowPeer {
public:
    enum class Answer { None, Agree, Refuse, Hang_up };

    explicit SlowPeer(Answer first = Answer::None) : answer_(first)
    {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            client_ = server_.nextPendingConnection();
            QObject::connect(client_, &QTcpSocket::readyRead, [this] { heard_ += client_->readAll(); });
            this->answer(answer_);
        });
    }
    QString address(const char* scheme = "rfc2217") const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(server_.serverPort());
    }
    void answer(Answer answer)
    {
        answer_ = answer;
        if (!client_)
            return;
        switch (answer) {
        case Answer::None: break;
        case Answer::Agree: client_->write(telnet_command(telnet::DO, telnet::COM_PORT_OPTION)); break;
        case Answer::Refuse: client_->write(telnet_command(telnet::DONT, telnet::COM_PORT_OPTION)); break;
        case Answer::Hang_up: client_->disconnectFromHost(); break;
        }
    }
    bool has_client() const { return client_ != nullptr; }
    // What the program sent, 0xFF-framed as on the wire.
    const QByteArray& heard() const { return heard_; }

private:
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    QByteArray heard_;
    Answer answer_;
};

TEST(NetworkOpeningTest, OpenReturnsBeforeThePeerAnswersAndHeldBytesFollowTheNegotiation)
{
    SlowPeer peer;
    NetworkPort port;
    port.set_device(peer.address());
    port.apply({.baud = 4800});
    OpenHeard heard_open(port);
    ASSERT_TRUE(port.open()) << port.last_error().toStdString();
    EXPECT_TRUE(port.opening());
    EXPECT_TRUE(port.is_open());
    port.set_dtr(true);
    const QByteArray data("N1 G01 X\xff\r\n", 11);
    port.write(data.constData(), 5);
    port.write(data.constData() + 5, data.size() - 5);
    EXPECT_EQ(port.output_queue(), data.size());
    EXPECT_FALSE(port.all_sent());

    // Connected, negotiating: nothing of the data may reach the server yet.
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return peer.heard().contains(telnet_command(telnet::WILL, telnet::COM_PORT_OPTION)); }));
    NetworkProgram::pump_until([] { return false; }, 50);
    EXPECT_FALSE(peer.heard().contains("N1")) << peer.heard().toHex().toStdString();
    EXPECT_EQ(heard_open.ready, 0);

    peer.answer(SlowPeer::Answer::Agree);
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return heard_open.ready > 0; }));
    EXPECT_FALSE(port.opening());
    const QByteArray wire = telnet_escape(data.constData(), data.size());
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return peer.heard().endsWith(wire); })) << peer.heard().toHex().toStdString();
    const QByteArray& heard = peer.heard();
    const qsizetype data_at = heard.size() - wire.size();
    EXPECT_EQ(heard.indexOf("N1"), data_at); // once, and last
    const qsizetype baud_at = heard.indexOf(com_port_set_baud(4800));
    const qsizetype dtr_at = heard.indexOf(com_port_command(comport::SET_CONTROL, comport::CONTROL_DTR_ON));
    EXPECT_GE(baud_at, 0);
    EXPECT_GE(dtr_at, 0);
    EXPECT_LT(baud_at, data_at);
    EXPECT_LT(dtr_at, data_at);
    NetworkProgram::pump_until([] { return false; }, 20);
    EXPECT_EQ(heard_open.ready, 1);
    EXPECT_TRUE(heard_open.failed.isEmpty());
}

// Time passes only through the event loop: a timer started before open() has not run
// when open() returns, and keeps running until the slow peer has answered.
TEST(NetworkOpeningTest, ATimerKeepsFiringWhileThePortOpensAgainstASlowPeer)
{
    SlowPeer peer;
    NetworkPort port;
    port.set_device(peer.address());
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    QTimer::singleShot(150, [&] { peer.answer(SlowPeer::Answer::Agree); });
    OpenHeard heard_open(port);
    ASSERT_TRUE(port.open());
    EXPECT_EQ(ticks, 0) << "open() ran the event loop";
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return heard_open.ready > 0; }));
    EXPECT_GT(ticks, 3);
}

// drain() no longer waits for the server; ms_until_sent() tells instead, and it
// reaches 0 once the server has taken every byte and the line had time to carry them.
TEST(NetworkOpeningTest, DrainReturnsAtOnceAndAllSentTellsWhenTheBytesAreGone)
{
    // A server that reads nothing until told: its window fills.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket* client = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        client = server.nextPendingConnection();
        client->setReadBufferSize(1);
    });
    NetworkPort port;
    port.set_device(QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort()));
    port.apply({.baud = 1'000'000});
    ASSERT_TRUE(port.open()) << port.last_error().toStdString();
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return client && !port.opening(); }));
    const QByteArray block(4 * 1024 * 1024, 'X');
    port.write(block.constData(), block.size());
    NetworkProgram::pump_until([] { return false; }, 20);
    ASSERT_GT(port.output_queue() + port.unconfirmed_bytes(), 0);
    EXPECT_EQ(port.ms_until_sent(), -1);
    QElapsedTimer clock;
    clock.start();
    port.drain();
    EXPECT_LT(clock.elapsed(), 500) << "drain() waited for the server";

    client->setReadBufferSize(0);
    qint64 taken = 0;
    QObject::connect(client, &QTcpSocket::readyRead, [&] { taken += client->readAll().size(); });
    taken += client->readAll().size();
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return port.all_sent(); }));
    EXPECT_EQ(taken, block.size());
}

// A port that fails only after open() returned ends the transfer that was starting as
// failed, with the status and the reason an at-once failure gives. (A server that never
// answers: NetworkPortTest.ConnectingKeepsTheProgramRunning.)
struct LateFailure {
    const char* name;
    SlowPeer::Answer answer;
    bool send;
    const char* reason;
};

class LateOpenFailureTest : public ::testing::TestWithParam<LateFailure> {};

TEST_P(LateOpenFailureTest, EndsTheStartingTransferWithTheReason)
{
    const LateFailure& c = GetParam();
    SlowPeer peer(c.answer);
    const QString address = peer.address();
    NetworkProgram program(address);
    program.set_program({"N1 G01 X1", "M30"});
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    if (c.send) {
        program.ctx->controller().start_send();
    } else {
        program.ctx->controller().start_receive();
        // The receive waits for the port without holding the program.
        EXPECT_FALSE(program.outcome.has_value());
        EXPECT_EQ(ticks, 0);
    }
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return program.outcome.has_value(); }, 10000));
    const QString failure = "Cannot Initialize: " + address + " (" + QString::fromLatin1(c.reason) + ")";
    EXPECT_EQ(program.outcome->kind, TransferOutcome::Kind::Failed);
    EXPECT_EQ(program.outcome->reason, failure);
    EXPECT_EQ(program.ctx->link.open_failure(), failure);
    NetworkProgram::pump_until([] { return false; }, 20);
    EXPECT_EQ(program.host.status, "Cannot Initialize: " + address);
    EXPECT_EQ(program.host.messages.count(failure), 1) << program.host.messages.join(" | ").toStdString();
    EXPECT_FALSE(program.ctx->link.port_open());
    EXPECT_FALSE(program.ctx->transfer.receiving);
    EXPECT_FALSE(program.ctx->transfer.sending);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, LateOpenFailureTest,
    ::testing::Values(
        LateFailure{"hangs_up_send", SlowPeer::Answer::Hang_up, true, "the server closed the connection"},
        LateFailure{"hangs_up_receive", SlowPeer::Answer::Hang_up, false, "the server closed the connection"},
        LateFailure{"refuses_send", SlowPeer::Answer::Refuse, true,
                    "the server does not offer RFC 2217 (COM-PORT-OPTION); use tcp:// for a raw port"},
        LateFailure{"refuses_receive", SlowPeer::Answer::Refuse, false,
                    "the server does not offer RFC 2217 (COM-PORT-OPTION); use tcp:// for a raw port"}),
    [](const auto& info) { return std::string(info.param.name); });

// A program so short that every byte is handed over while the port is still opening
// has not reached the machine: a late failure still ends it as failed, never finished.
TEST(LateOpenFailure, AShortProgramHandedOverWhileOpeningEndsFailed)
{
    SlowPeer peer(SlowPeer::Answer::Hang_up);
    NetworkProgram program(peer.address());
    program.set_program({"N1"});
    std::vector<TransferOutcome::Kind> ends;
    QObject::connect(&program.ctx->controller(), &TransferController::finished,
                     [&](const TransferOutcome& o) { ends.push_back(o.kind); });
    program.ctx->controller().start_send();
    ASSERT_TRUE(NetworkProgram::pump_until([&] { return !program.ctx->link.port_opening() && !ends.empty(); }, 10000));
    NetworkProgram::pump_until([] { return false; }, 20);
    EXPECT_EQ(ends, std::vector<TransferOutcome::Kind>{TransferOutcome::Kind::Failed});
}

} // namespace
