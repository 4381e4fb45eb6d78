// Normal work on a real port prints nothing: a Qt warning on stderr would tell the
// operator of a fault that is not there, and hide one that is.
#include "transfer/pty_fixture.h"

#include <QStringList>

namespace {

QStringList* caught = nullptr;

void catch_warnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg && caught)
        caught->append(text);
}

struct QuietPort : PtyFixture {
    void SetUp() override
    {
        caught = &warnings;
        previous = qInstallMessageHandler(catch_warnings);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        caught = nullptr;
    }
    QStringList warnings;
    QtMessageHandler previous = nullptr;
};

TEST_F(QuietPort, SendReceiveAndResetWarnOfNothing)
{
    start();
    set_program({"%", "O1000", "G00 X0", "M30", "%"});
    ASSERT_TRUE(ctx->controller().start_send());
    ASSERT_TRUE(pump_until([&] { return machine->received().size() >= 26; }));
    EXPECT_EQ(host.status, "Finished Sending");

    ASSERT_TRUE(ctx->controller().start_receive());
    machine->punch_bytes("%\r\nO2000\r\nM30\r\n%\r\n");
    ASSERT_TRUE(pump_until([&] { return host.status == "Finished Receiving"; }));
    // The machine goes on talking after the end mark: that is discarded, quietly.
    machine->punch_bytes("N9\r\n");
    settle(100);

    ctx->document.set_modified(false);
    ASSERT_TRUE(ctx->controller().start_receive());
    ctx->controller().reset();
    settle(50);
    EXPECT_EQ(outcomes.size(), 3u);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QStringLiteral("\n")).toStdString();
}

// A Receive whose port will not open still goes on to wait for data (and discards the
// port's buffers): with nothing open there is nothing to discard, and nothing to warn of.
TEST_F(QuietPort, ReceiveOnAPortThatWillNotOpenWarnsOfNothing)
{
    HeadlessHost other_host;
    AppContext app(other_host, std::make_unique<QtSerialPortBackend>());
    other_host.watch(app);
    app.copy.port = parse_port_field(QStringLiteral("/dev/velmora-no-such-port"));
    app.controller().start_receive();
    EXPECT_EQ(other_host.status, "Waiting For Data");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QStringLiteral("\n")).toStdString();
}

} // namespace
