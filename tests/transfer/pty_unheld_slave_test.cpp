// The simulator's pseudo-terminal while nobody holds its slave side open: the master
// reads only EIO then, and the port must neither sleep on it nor stop reading for good.
#include "sim/pty_port.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Puts /dev/null in place of every descriptor this process holds on `path`, so the
// slave is held by nobody while the port's own descriptor numbers stay valid.
int release_slave(const QString& path)
{
    int released = 0;
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::Files | QDir::System)) {
        const int fd = name.toInt();
        if (fd != null_fd && QFileInfo(fds.filePath(name)).symLinkTarget() == path && ::dup2(null_fd, fd) == fd)
            ++released;
    }
    ::close(null_fd);
    return released;
}

bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(PtyUnheldSlaveTest, TheEventLoopDoesNotSleepAndReadingResumesWhenTheSlaveOpens)
{
    PtyPort port;
    ASSERT_TRUE(port.open()) << port.last_error().toStdString();
    qsizetype delivered = 0;
    QObject::connect(&port, &SerialPort::rx_chars, [&](qsizetype) { delivered += port.read_all().size(); });
    ASSERT_EQ(release_slave(port.slave_path()), 1);

    // Each pass finds the master readable (EIO); a port that slept 1 ms per read would
    // take at least a second here.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 1000; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_LT(clock.elapsed(), 500) << "the event loop slept on the unheld slave";

    const int slave = ::open(port.slave_path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    ASSERT_EQ(::write(slave, "N10", 3), 3);
    EXPECT_TRUE(pump_until([&] { return delivered >= 3; }));
    EXPECT_EQ(delivered, 3);
    ::close(slave);
}

} // namespace
