// A port that will not open: the status line keeps its short text, and the failure
// names the reason, so the operator knows whether to close another program, fix the
// permission or correct the port's name.
#include "transfer/engine_fixture.h"
#include "transfer/pty_fixture.h"

#include "config/port_name.h"
#include "transfer/qt_serial_port.h"

#include <QFile>

namespace {

QString str(const char* s)
{
    return QString::fromUtf8(s);
}

struct RealOpenCase {
    const char* what;
    std::function<QString(PtyFixture&)> device; // the port field for the case
    OpenProblem problem;
    const char* status;  // with %1 for the port field
    const char* words;   // what the failure says about the reason
};

class RealPortOpenFailure : public PtyFixture, public ::testing::WithParamInterface<RealOpenCase> {};

TEST_P(RealPortOpenFailure, NamesTheReason)
{
    const RealOpenCase& c = GetParam();
    const QString field = c.device(*this);
    HeadlessHost other_host;
    AppContext app(other_host, std::make_unique<QtSerialPortBackend>());
    other_host.watch(app);
    app.copy.port = parse_port_field(field);
    EXPECT_FALSE(app.link.open_port_and_start_request());
    EXPECT_EQ(app.link.open_problem(), c.problem);
    const QString status = str(c.status).arg(field);
    EXPECT_EQ(other_host.status, status);
    const QString failure = app.link.open_failure();
    EXPECT_TRUE(failure.startsWith(status + QStringLiteral(" ("))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(str(c.words))) << failure.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, RealPortOpenFailure,
    ::testing::Values(
        RealOpenCase{"missing", [](PtyFixture&) { return str("/dev/velmora-no-such-port"); }, OpenProblem::NotFound,
                     "Serial Port Not Found: %1", "not found"},
        RealOpenCase{"busy",
                     [](PtyFixture& f) {
                         f.start(); // the program's own port has the terminal open already
                         return f.machine_port.slave_path();
                     },
                     OpenProblem::Busy, "Cannot Initialize: %1", "busy"},
        RealOpenCase{"not a tty", [](PtyFixture&) { return str("/dev/null"); }, OpenProblem::NotSerialDevice,
                     "Cannot Initialize: %1", "not a serial device"},
        RealOpenCase{"plain file",
                     [](PtyFixture& f) {
                         const QString path = f.dir.filePath(str("ttyFILE"));
                         QFile file(path);
                         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                         return path;
                     },
                     OpenProblem::NotSerialDevice, "Cannot Initialize: %1", "not a serial device"}),
    [](const ::testing::TestParamInfo<RealOpenCase>& info) { return "Case" + std::to_string(info.index); });

// The tests run as root, who may open anything, so the permission case is decided here
// from what the device's access says.
TEST(OpenProblemClassification, FromQtsErrorAndTheDevice)
{
    struct Case {
        QSerialPort::SerialPortError error;
        const char* text;
        bool exists;
        bool may_open;
        OpenProblem problem;
    };
    const Case cases[] = {
        {QSerialPort::DeviceNotFoundError, "No such file or directory", false, false, OpenProblem::NotFound},
        {QSerialPort::PermissionError, "Permission denied", true, false, OpenProblem::NoPermission},
        {QSerialPort::PermissionError, "Permission error while locking the device", true, true, OpenProblem::Busy},
        {QSerialPort::OpenError, "Device or resource busy", true, true, OpenProblem::Busy},
        {QSerialPort::UnsupportedOperationError, "Inappropriate ioctl for device", true, true,
         OpenProblem::NotSerialDevice},
        {QSerialPort::UnknownError, "Input/output error", true, true, OpenProblem::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DeviceAccess access;
        access.exists = c.exists;
        access.may_open = c.may_open;
        EXPECT_EQ(classify_open_failure(c.error, str(c.text), access), c.problem);
    }
}

using PortOpenFailure = EngineFixture;

// Refused permission: the failure carries the advice on getting it, and a Send shows it.
TEST_F(PortOpenFailure, PermissionRefusedAdvisesAndSendShowsIt)
{
    start(0, false);
    std::vector<TransferOutcome> outcomes;
    QObject::connect(&ctx().controller(), &TransferController::finished,
                     [&](const TransferOutcome& o) { outcomes.push_back(o); });
    set_program({"N1"});
    app->port->set_open_error(str("Permission denied"));
    ctx().controller().start_send();
    EXPECT_EQ(status(), "Cannot Initialize: Comm 1");
    const QString failure = ctx().link.open_failure();
    EXPECT_TRUE(failure.startsWith(str("Cannot Initialize: Comm 1 (no permission: Permission denied)\n")))
        << failure.toStdString();
    EXPECT_TRUE(failure.contains(str("No permission to open /dev/ttyS0."))) << failure.toStdString();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].reason, failure);
    EXPECT_TRUE(app->host.messages.contains(failure));

    // Once it opens, no failure is left over.
    app->port->set_open_error(QString());
    EXPECT_TRUE(ctx().link.open_port_and_start_request());
    EXPECT_EQ(ctx().link.open_failure(), QString());
}

} // namespace
