// The line runs at the format's baud rate, also one the settings panel does not list and
// one without a B-constant; a rate the port cannot run at is refused with the reason.
#include "app/app_context.h"
#include "app/headless_host.h"
#include "config/port_name.h"
#include "sim/pty_port.h"
#include "transfer/line_speed.h"
#include "transfer/qt_serial_port.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// The program's port on the slave side of a pseudo-terminal, with the format's rate.
struct RateOnPty {
    explicit RateOnPty(int baud)
    {
        EXPECT_TRUE(machine_port.open()) << machine_port.last_error().toStdString();
        ctx = std::make_unique<AppContext>(host, std::make_unique<QtSerialPortBackend>(QStringList{lock_dir.path()}));
        host.watch(*ctx);
        ctx->copy.port = parse_port_field(machine_port.slave_path());
        ctx->copy.handshake = Handshake::Software;
        ctx->copy.baud = baud;
    }

    // What the terminal's driver says its speed is, read through a descriptor of our own.
    int speed_on_the_line() const
    {
        const int fd = ::open(machine_port.slave_path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return -1;
        const int speed = line_speed(fd);
        ::close(fd);
        return speed;
    }

    QTemporaryDir lock_dir;
    PtyPort machine_port;
    HeadlessHost host;
    std::unique_ptr<AppContext> ctx;
};

TEST(LineSpeed, TheLineRunsAtTheFormatsRate)
{
    // Listed and standard, standard but not listed, listed but not standard, neither.
    for (const int baud : {4800, 115200, 57600, 56000, 31250, 250000}) {
        SCOPED_TRACE(baud);
        RateOnPty pty(baud);
        ASSERT_TRUE(pty.ctx->link.open_port_and_start_request()) << pty.ctx->link.open_failure().toStdString();
        EXPECT_EQ(pty.speed_on_the_line(), baud);
        EXPECT_EQ(pty.ctx->link.port().baud_rate(), baud);
    }
}

TEST(LineSpeed, ARateThePortCannotRunAtIsRefusedWithTheReason)
{
    for (const int baud : {0, -9600}) {
        SCOPED_TRACE(baud);
        RateOnPty pty(baud);
        EXPECT_FALSE(pty.ctx->link.open_port_and_start_request());
        EXPECT_FALSE(pty.ctx->link.port_open());
        const QString failure = pty.ctx->link.open_failure();
        const QString field = pty.machine_port.slave_path();
        EXPECT_TRUE(failure.startsWith(QStringLiteral("Cannot Initialize: %1 (").arg(field))) << failure.toStdString();
        EXPECT_TRUE(failure.contains(QStringLiteral("%1 is no baud rate").arg(baud))) << failure.toStdString();
    }
}

} // namespace
