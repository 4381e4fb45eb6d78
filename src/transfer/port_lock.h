#pragma once
#include <QString>
#include <QStringList>
#include <optional>

// Serial ports are shared between programs through lock files named after the device
// in a common folder: "LCK..ttyUSB0" holding the owner's process number as ten ASCII
// characters (UUCP), as a 4-byte binary number (old UUCP and Kermit), or as Qt writes
// it ("1234\nname\nhost\n"); lockdev adds "LCK.MMM.mmm" from the device numbers.

// The folders where programs put their serial port locks on Linux.
QStringList standard_lock_folders();

// A program that holds a port's lock.
struct PortLockHolder {
    qint64 pid = 0;   // 0: the lock file could not be read
    QString program;  // its name, when known
    QString lock_file;
};

// The live holder of `device`'s lock in any of `folders`, if one holds it. A lock whose
// process is gone is stale and removed, so the port can be taken. A lock that cannot be
// read, or that another computer wrote, counts as held: guessing wrong would let two
// programs write to one line.
std::optional<PortLockHolder> port_lock_holder(const QString& device, const QStringList& folders);

// "in use by process 1234 (minicom), lock file /run/lock/LCK..ttyUSB0".
QString describe_lock_holder(const PortLockHolder& holder);
