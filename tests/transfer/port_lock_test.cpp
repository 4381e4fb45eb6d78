// Another program's lock on a serial port keeps the port from us while that program
// lives, whatever form its lock file has; a lock left by a program that is gone does not.
#include "app/app_context.h"
#include "app/headless_host.h"
#include "config/port_name.h"
#include "sim/pty_port.h"
#include "transfer/qt_serial_port.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A process number nobody has: a child that has ended and been waited for.
qint64 dead_pid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// The process that started this test: alive, and not this program.
qint64 live_pid()
{
    return ::getppid();
}

QByteArray uucp_ascii(qint64 pid)
{
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

QByteArray uucp_binary(qint64 pid)
{
    const qint32 value = static_cast<qint32>(pid);
    return QByteArray(reinterpret_cast<const char*>(&value), 4);
}

QByteArray qt_form(qint64 pid)
{
    return QByteArray::number(pid) + "\nminicom\n" + QSysInfo::machineHostName().toLocal8Bit() + '\n';
}

// "LCK..pts_3" for /dev/pts/3, or lockdev's "LCK.136.003" from the device numbers.
QString lock_name_under_dev(const QString& device)
{
    return QStringLiteral("LCK..") + device.mid(5).replace(u'/', u'_');
}
QString lock_name_by_numbers(const QString& device)
{
    struct stat st {};
    ::stat(device.toLocal8Bit().constData(), &st);
    return QStringLiteral("LCK.%1.%2")
        .arg(major(st.st_rdev), 3, 10, QLatin1Char('0'))
        .arg(minor(st.st_rdev), 3, 10, QLatin1Char('0'));
}

struct LockCase {
    const char* form;
    QByteArray (*content)(qint64 pid);
    QString (*name)(const QString& device);
};

const LockCase lock_cases[] = {
    {"UUCP, ten ASCII characters", uucp_ascii, lock_name_under_dev},
    {"UUCP, 4-byte binary", uucp_binary, lock_name_under_dev},
    {"Qt's, another program's name", qt_form, lock_name_under_dev},
    {"lockdev's device numbers", uucp_ascii, lock_name_by_numbers},
};

// The program's port on a pseudo-terminal, its locks looked for in a folder of the test's.
struct LockedPort : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(lock_dir.isValid());
        ASSERT_TRUE(machine_port.open()) << machine_port.last_error().toStdString();
        device = machine_port.slave_path();
        ctx = std::make_unique<AppContext>(host, std::make_unique<QtSerialPortBackend>(QStringList{lock_dir.path()}));
        host.watch(*ctx);
        ctx->copy.port = parse_port_field(device);
        ctx->copy.handshake = Handshake::Software;
        ctx->copy.baud = 9600;
    }

    QString write_lock(const QString& name, const QByteArray& content)
    {
        const QString path = QDir(lock_dir.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        return path;
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir lock_dir;
    PtyPort machine_port;
    QString device;
    HeadlessHost host;
    std::unique_ptr<AppContext> ctx;
};

TEST_F(LockedPort, ALiveHoldersLockKeepsThePortBusyAndStays)
{
    for (const LockCase& c : lock_cases) {
        SCOPED_TRACE(c.form);
        const qint64 pid = live_pid();
        const QByteArray content = c.content(pid);
        const QString lock = write_lock(c.name(device), content);
        EXPECT_FALSE(ctx->link.open_port_and_start_request());
        EXPECT_EQ(ctx->link.open_problem(), OpenProblem::Busy);
        const QString failure = ctx->link.open_failure();
        EXPECT_TRUE(failure.startsWith(QStringLiteral("Cannot Initialize: %1 (busy: in use by process %2").arg(device).arg(pid)))
            << failure.toStdString();
        EXPECT_TRUE(failure.contains(lock)) << failure.toStdString();
        EXPECT_EQ(read(lock), content);
        QFile::remove(lock);
    }
}

TEST_F(LockedPort, AStaleLockIsTakenOver)
{
    for (const LockCase& c : lock_cases) {
        SCOPED_TRACE(c.form);
        const QString lock = write_lock(c.name(device), c.content(dead_pid()));
        EXPECT_TRUE(ctx->link.open_port_and_start_request()) << ctx->link.open_failure().toStdString();
        EXPECT_FALSE(QFile::exists(lock));
        ctx->link.close_port();
    }
}

// A lock file whose holder cannot be told may still be a live program's.
TEST_F(LockedPort, AnUnreadableLockKeepsThePortBusy)
{
    const QString lock = write_lock(lock_name_under_dev(device), "not a number\n");
    EXPECT_FALSE(ctx->link.open_port_and_start_request());
    EXPECT_EQ(ctx->link.open_problem(), OpenProblem::Busy);
    EXPECT_TRUE(ctx->link.open_failure().contains(lock)) << ctx->link.open_failure().toStdString();
    EXPECT_TRUE(QFile::exists(lock));
}

} // namespace
