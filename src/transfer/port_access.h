#pragma once
#include <QByteArray>
#include <QString>

// Whether this user may open a serial device, and what to tell them when not. On
// Debian serial devices belong to the group dialout, which a new user is not in, so
// a first real port usually fails for want of permission.
struct DeviceAccess {
    bool exists = false;
    bool may_open = false;          // this process may read and write the device
    QString group;                  // the group owning the device, by name; empty when it has none
    bool group_gives_access = false; // the group's members may read and write it, and it is not root's
    bool listed_in_group = false;   // the group lists this user, but this session does not have it yet
};

// Whether the process may read and write a path: access(2) with R_OK | W_OK.
bool may_read_write(const QByteArray& path);
// The question device_access asks; tests give their own, since root may open anything.
using AccessCheck = bool (*)(const QByteArray& path);

// Reads the device's owning group and mode with stat(), and asks `check` whether it can be opened.
DeviceAccess device_access(const QString& device, AccessCheck check = may_read_write);

// The message for a port that would not open for want of permission. It names the device,
// and where a group gives access, that group, "sudo usermod -aG GROUP $USER" and logging in again.
QString permission_advice(const QString& device, const DeviceAccess& access);
// The same for the device as it is now.
QString permission_advice(const QString& device);

// What a port listing puts after a port this user cannot open ("no access (group dialout)");
// empty for a port that opens.
QString access_mark(const DeviceAccess& access);
