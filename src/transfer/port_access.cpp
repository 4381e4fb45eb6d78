/*
 * Works out whether this process may read and write a device, and which group owns it, then turns
 * that into advice text or a short mark for a port listing. device_access stats the device and
 * asks the supplied check whether it opens. It then looks up the owning group's name and member
 * list, and this user's name, with the reentrant passwd and group lookups. permission_advice and
 * access_mark only read the resulting DeviceAccess, so tests can hand them any combination of
 * fields.
 */
#include "transfer/port_access.h"

#include <QFile>
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The reentrant lookups want a buffer; this size suits the system's advice, grown on ERANGE.
std::vector<char> lookup_buffer(int which)
{
    const long hint = ::sysconf(which);
    // When sysconf reports no limit (-1) or zero, 16384 bytes is used; the callers double the
    // buffer on ERANGE, so a larger entry still fits.
    return std::vector<char>(hint > 0 ? static_cast<size_t>(hint) : 16384);
}

QByteArray user_name()
{
    std::vector<char> buf = lookup_buffer(_SC_GETPW_R_SIZE_MAX);
    passwd pw{};
    passwd* found = nullptr;
    // Looked up by effective uid, the same identity access() checks. Each ERANGE doubles the
    // buffer, e.g. 16384 then 32768; any other failure leaves found null.
    while (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == ERANGE)
        buf.resize(buf.size() * 2);
    // A user without an entry gets an empty name, which group_entry never matches against a
    // member.
    return found ? QByteArray(found->pw_name) : QByteArray();
}

// Whether the running process already holds gid, as its effective group or as a supplementary
// group; a group added to the user after login is not among them.
bool process_has_group(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    // The call with size 0 only counts the supplementary groups; zero or an error means there are
    // none to search.
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    // got can be below n, or -1, if the list changed between the two calls; with -1 the loop runs
    // no times.
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<size_t>(i)] == gid)
            return true;
    }
    return false;
}

// The group's name, and whether the group file lists `user` in it.
struct GroupEntry {
    QString name;
    bool lists_user = false;
};

GroupEntry group_entry(gid_t gid, const QByteArray& user)
{
    GroupEntry entry;
    std::vector<char> buf = lookup_buffer(_SC_GETGR_R_SIZE_MAX);
    group gr{};
    group* found = nullptr;
    while (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == ERANGE)
        buf.resize(buf.size() * 2);
    // An unknown gid leaves the name empty and lists_user false.
    if (!found)
        return entry;
    entry.name = QString::fromLocal8Bit(found->gr_name);
    // gr_mem is null-terminated, and only it is searched: a user whose primary group this is, but
    // who is not listed, is not counted.
    for (char** member = found->gr_mem; member && *member; ++member) {
        if (!user.isEmpty() && user == *member)
            entry.lists_user = true;
    }
    return entry;
}

} // namespace

bool may_read_write(const QByteArray& path)
{
    return ::access(path.constData(), R_OK | W_OK) == 0;
}

DeviceAccess device_access(const QString& device, AccessCheck check)
{
    DeviceAccess a;
    const QByteArray path = QFile::encodeName(device);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return a;
    a.exists = true;
    // may_open comes from the check, not from the mode bits, so root and ACLs count as the system
    // sees them.
    a.may_open = check(path);
    const GroupEntry entry = group_entry(st.st_gid, user_name());
    a.group = entry.name;
    // The group helps only if it has a name, is not gid 0, and has both group read and write bits:
    // mode 0660 with group dialout gives true, mode 0640 or 0600 gives false.
    a.group_gives_access = st.st_gid != 0 && !a.group.isEmpty() && (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP);
    // True only when the group file lists the user but this process lacks the group, which is
    // membership added after the session began.
    a.listed_in_group = entry.lists_user && !process_has_group(st.st_gid);
    return a;
}

QString permission_advice(const QString& device, const DeviceAccess& access)
{
    const QString first = QStringLiteral("No permission to open %1.").arg(device);
    // When no group grants read and write, joining a group would not help, so the advice only asks
    // for access.
    if (!access.group_gives_access) {
        return first + QStringLiteral("\nAsk whoever looks after this computer for read and write access to it.");
    }
    if (access.listed_in_group) {
        return first
               + QStringLiteral("\nYour user is already in the group %1 that owns it, but this session started "
                                "before that. Log out and log in again.")
                     .arg(access.group);
    }
    return first
           + QStringLiteral("\nThe device belongs to the group %1. To get access, add your user to that group:\n"
                            "    sudo usermod -aG %1 $USER\n"
                            "then log out and log in again.")
                 .arg(access.group);
}

QString permission_advice(const QString& device)
{
    return permission_advice(device, device_access(device));
}

QString access_mark(const DeviceAccess& access)
{
    // Missing devices and ones that open get no mark at all.
    if (!access.exists || access.may_open)
        return QString();
    if (access.group.isEmpty())
        return QStringLiteral("no access");
    return QStringLiteral("no access (group %1)").arg(access.group);
}
