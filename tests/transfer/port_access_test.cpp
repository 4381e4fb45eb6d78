/*
 * Tests how a refused serial port is explained to the user and how a port's access is read from
 * its device node. The message and mark tests feed hand-built DeviceAccess values to
 * permission_advice and access_mark and compare the exact text. The device tests create a file in
 * a temporary folder, give it a group and a mode, and check that device_access reads both from the
 * file. The refusal comes either from the injected check or, in the last test, from a real open of
 * the file.
 */
#include "transfer/port_access.h"
#include "support/utf8_text.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Root may open any device, so the refusal a user meets is put in through the seam.
bool refuse(const QByteArray&)
{
    // Because it returns false for every path, may_open is false even for a file the test itself
    // owns, so only the group and mode decide the outcome.
    return false;
}

// ---- the message for a port that would not open -----------------------------------------

TEST(PermissionAdvice, NamesTheDeviceAndHowToGetAccess)
{
    // The DeviceAccess values below read in the order exists, may_open, group, group_gives_access,
    // listed_in_group. For example, the third case says the user is already listed in the group,
    // so the advice is to log in again rather than a usermod line.
    struct Case {
        const char* what;
        DeviceAccess access;
        const char* advice;
    };
    const Case cases[] = {
        {"the usual case: a dialout device and a user outside the group",
         {true, false, str("dialout"), true, false},
         "No permission to open /dev/ttyUSB0.\n"
         "The device belongs to the group dialout. To get access, add your user to that group:\n"
         "    sudo usermod -aG dialout $USER\n"
         "then log out and log in again."},
        {"another group that gives access",
         {true, false, str("uucp"), true, false},
         "No permission to open /dev/ttyUSB0.\n"
         "The device belongs to the group uucp. To get access, add your user to that group:\n"
         "    sudo usermod -aG uucp $USER\n"
         "then log out and log in again."},
        {"added to the group, but the session is older",
         {true, false, str("dialout"), true, true},
         "No permission to open /dev/ttyUSB0.\n"
         "Your user is already in the group dialout that owns it, but this session started before that. "
         "Log out and log in again."},
        {"a group that gives no access: joining it would not help",
         {true, false, str("dialout"), false, false},
         "No permission to open /dev/ttyUSB0.\n"
         "Ask whoever looks after this computer for read and write access to it."},
        {"root's group is never offered",
         {true, false, str("root"), false, false},
         "No permission to open /dev/ttyUSB0.\n"
         "Ask whoever looks after this computer for read and write access to it."},
        {"a group without a name",
         {true, false, QString(), false, false},
         "No permission to open /dev/ttyUSB0.\n"
         "Ask whoever looks after this computer for read and write access to it."},
    };
    // SCOPED_TRACE puts the case's description on any failure, since all six cases share one
    // expectation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(permission_advice(str("/dev/ttyUSB0"), c.access), str(c.advice));
    }
}

// A port that exists and opens gets no mark. A port that exists but will not open is marked, with
// its group in brackets when the group has a name. A port that does not exist gets no mark,
// because its problem is not one of access.
TEST(AccessMark, OnlyPortsThatWillNotOpenAreMarked)
{
    struct Case {
        DeviceAccess access;
        const char* mark;
    };
    const Case cases[] = {
        {{true, true, str("dialout"), true, false}, ""},
        {{true, false, str("dialout"), true, false}, "no access (group dialout)"},
        {{true, false, str("root"), false, false}, "no access (group root)"},
        {{true, false, QString(), false, false}, "no access"},
        {{false, false, QString(), false, false}, ""}, // gone: not a matter of access
    };
    for (const Case& c : cases)
        EXPECT_EQ(access_mark(c.access), str(c.mark)) << c.mark;
}

// ---- what the device node says ----------------------------------------------------------

// A stand-in device: a file owned by a group other than root's where the test may choose
// one (root may give any group; another user its own).
struct FakeDevice {
    // Creates an empty file and tries to hand it to a group other than root's. Only the group is
    // changed: passing uid -1 to chown leaves the owner as it is.
    FakeDevice()
    {
        path = dir.filePath(str("ttyFAKE0"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.close();
        const group* dialout = ::getgrnam("dialout");
        // A non-root process uses its own effective group, which it may always give. Root uses
        // dialout's id when that group exists, and otherwise the fixed fallback id.
        gid = ::getegid() != 0 ? ::getegid() : dialout ? dialout->gr_gid : 20;
        // Records whether the chown worked, so the group test can stop early instead of checking a
        // group the file never got.
        chowned = ::chown(QFile::encodeName(path).constData(), static_cast<uid_t>(-1), gid) == 0;
    }
    // The chmod result is not checked; the test reads back what device_access reports.
    void set_mode(mode_t mode) const { ::chmod(QFile::encodeName(path).constData(), mode); }

    QTemporaryDir dir;
    QString path;
    gid_t gid = 0;
    bool chowned = false;
};

TEST(DeviceAccess, GroupAndModeComeFromTheDeviceAndTheRefusalFromTheCheck)
{
    FakeDevice device;
    ASSERT_TRUE(device.chowned);
    const group* owner = ::getgrgid(device.gid);
    const QString group_name = owner ? QString::fromLocal8Bit(owner->gr_name) : QString();

    struct Case {
        mode_t mode;
        bool group_gives_access;
    };
    // Only 0660 gives the group both read and write. 0640 gives read only, 0620 write only and
    // 0600 nothing, so in those three cases joining the group would not let the port open.
    const Case cases[] = {{0660, true}, {0640, false}, {0620, false}, {0600, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        device.set_mode(c.mode);
        const DeviceAccess a = device_access(device.path, refuse);
        EXPECT_TRUE(a.exists);
        EXPECT_FALSE(a.may_open);
        EXPECT_EQ(a.group, group_name);
        // A group whose id has no name never counts as giving access, whatever the mode.
        EXPECT_EQ(a.group_gives_access, c.group_gives_access && !group_name.isEmpty());
        // The process has the device's group, so logging in again would change nothing.
        if (::getegid() == device.gid)
            EXPECT_FALSE(a.listed_in_group);
    }

    device.set_mode(0660);
    const QString advice = permission_advice(device.path, device_access(device.path, refuse));
    EXPECT_TRUE(advice.startsWith(str("No permission to open ") + device.path + u'.')) << advice.toStdString();
    if (!group_name.isEmpty())
        EXPECT_TRUE(advice.contains(str("sudo usermod -aG ") + group_name + str(" $USER"))) << advice.toStdString();
}

TEST(DeviceAccess, TheRealCheckOpensOwnFilesAndAMissingDeviceIsNoAccessMatter)
{
    FakeDevice device;
    device.set_mode(0600);
    // No check is injected here, so the file is really opened. Mode 0600 gives its owner, this
    // test, read and write, so the open succeeds and the port gets no mark.
    const DeviceAccess own = device_access(device.path);
    EXPECT_TRUE(own.exists);
    EXPECT_TRUE(own.may_open);
    EXPECT_EQ(access_mark(own), QString());

    // A path in the temporary folder that was never created, so the port reports as absent rather
    // than as refused.
    const DeviceAccess gone = device_access(device.dir.filePath(str("ttyGONE9")));
    EXPECT_FALSE(gone.exists);
    EXPECT_FALSE(gone.may_open);
    EXPECT_EQ(access_mark(gone), QString());
}

} // namespace
