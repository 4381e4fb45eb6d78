/*
 * Finds whether another program holds a serial device's lock file. lock_names builds every name a
 * program might give the lock, from the device's given and canonical paths and its device numbers.
 * port_lock_holder looks for each name in each distinct folder, read_lock parses the file's ASCII,
 * Qt or binary form, and whether the process still exists decides held or stale. Stale locks are
 * deleted as it goes, so a call can change the lock folders.
 */
#include "transfer/port_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The names other programs give the device's lock: after /dev/ with '/' as '_'
// ("pts_3"), the bare file name, and lockdev's device numbers.
QStringList lock_names(const QString& device)
{
    QStringList names;
    auto add = [&names](const QString& name) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    };
    QStringList paths{device};
    // A symlinked name resolves to the real device, so a lock written under the real name is found
    // too.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != device)
        paths.append(canonical);
    for (const QString& path : std::as_const(paths)) {
        QString under_dev = path;
        if (under_dev.startsWith(QStringLiteral("/dev/")))
            under_dev = under_dev.mid(5);
        // "/dev/pts/3" gives "LCK..pts_3" here and "LCK..3" from the bare file name below;
        // duplicates are dropped by add.
        add(QStringLiteral("LCK..") + QString(under_dev).replace(u'/', u'_'));
        add(QStringLiteral("LCK..") + QFileInfo(path).fileName());
    }
    struct stat st {};
    // Only character devices carry device numbers; major 188, minor 0 gives "LCK.188.000".
    if (::stat(QFile::encodeName(device).constData(), &st) == 0 && S_ISCHR(st.st_mode))
        add(QStringLiteral("LCK.%1.%2")
                .arg(major(st.st_rdev), 3, 10, QLatin1Char('0'))
                .arg(minor(st.st_rdev), 3, 10, QLatin1Char('0')));
    return names;
}

struct LockContent {
    qint64 pid = 0; // 0: unreadable
    QString program;
    QString host;
};

LockContent read_lock(const QByteArray& bytes)
{
    LockContent c;
    const QList<QByteArray> lines = bytes.split('\n');
    bool ok = false;
    // The trimmed first line as a decimal number, so the padded ten-character UUCP form and Qt's
    // "1234\nname\nhost\n" both parse here.
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0) {
        // The binary form: the process number as the machine's own 4-byte integer.
        if (bytes.size() == 4) {
            qint32 binary = 0;
            std::memcpy(&binary, bytes.constData(), 4);
            c.pid = binary > 0 ? binary : 0;
        }
        return c;
    }
    c.pid = pid;
    c.program = QString::fromLocal8Bit(lines.value(1).trimmed());
    c.host = QString::fromLocal8Bit(lines.value(2).trimmed());
    return c;
}

// The process exists, whoever's it is (EPERM: it does, but belongs to another user).
bool process_alive(qint64 pid)
{
    // Signal 0 sends nothing and only tests that the process exists; any error but EPERM, such as
    // ESRCH, means it is gone.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QString process_name(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
}

} // namespace

QStringList standard_lock_folders()
{
    // /var/lock is a link to /run/lock on current systems; both are looked at, since
    // some programs name one and some the other. Qt falls back on /tmp.
    return {QStringLiteral("/run/lock"), QStringLiteral("/var/lock"), QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"), QStringLiteral("/tmp")};
}

std::optional<PortLockHolder> port_lock_holder(const QString& device, const QStringList& folders)
{
    const QStringList names = lock_names(device);
    QStringList seen;
    for (const QString& folder : folders) {
        // Missing folders are skipped, and folders that resolve to one real place, like /var/lock
        // and /run/lock, are searched once.
        const QString real_folder = QFileInfo(folder).canonicalFilePath();
        if (real_folder.isEmpty() || seen.contains(real_folder))
            continue;
        seen.append(real_folder);
        for (const QString& name : names) {
            const QString path = QDir(real_folder).filePath(name);
            QFile file(path);
            if (!file.exists())
                continue;
            PortLockHolder holder;
            holder.lock_file = path;
            // A lock file that exists but cannot be opened is reported with pid 0.
            if (!file.open(QIODevice::ReadOnly))
                return holder;
            const LockContent c = read_lock(file.read(256));
            file.close();
            holder.pid = c.pid;
            holder.program = c.program;
            // A process on another host cannot be checked from here, so such a lock counts as held
            // whatever its pid.
            const bool other_host = !c.host.isEmpty() && c.host != QSysInfo::machineHostName();
            if (c.pid == 0 || other_host || process_alive(c.pid)) {
                if (c.pid > 0 && !other_host) {
                    // The running process's own name replaces the one the file gives, which may be
                    // absent or out of date.
                    const QString running = process_name(c.pid);
                    if (!running.isEmpty())
                        holder.program = running;
                }
                return holder;
            }
            // Its process is gone: the lock is stale.
            QFile::remove(path);
        }
    }
    // Reached only after every folder and name was checked and none held a live or unreadable
    // lock.
    return std::nullopt;
}

QString describe_lock_holder(const PortLockHolder& holder)
{
    // A pid of 0 means no process can be named, so only the lock file is given.
    if (holder.pid == 0)
        return QStringLiteral("locked by another program, lock file %1 (it cannot be read)").arg(holder.lock_file);
    const QString who = holder.program.isEmpty() ? QStringLiteral("process %1").arg(holder.pid)
                                                 : QStringLiteral("process %1 (%2)").arg(holder.pid).arg(holder.program);
    return QStringLiteral("in use by %1, lock file %2").arg(who, holder.lock_file);
}
