/*
 * Tests how the program chooses its data folder and fills it on first start, using a Machine that
 * lays out an installation, a build folder and a home inside a temporary directory. locate_folders
 * takes the executable's folder, a documents folder and the InstalledPlaces, and returns the data
 * folder, the install folder and any problem; when it picks the user data folder it also creates
 * it and copies the shipped files in. seed_data_folder copies only files that are missing and
 * lists their paths. The last test loads the dnc.ini kept in the source tree and checks the
 * machine format it gives.
 */
#include "app/data_folder.h"
#include "app/startup.h"
#include "config/settings_store.h"
#include "support/test_context.h"
#include "support/utf8_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Line ends are CR LF; the seeding tests compare copies with these bytes exactly.
const QByteArray shipped_ini = "[Harbeck]\r\nLastMachine=Mill\r\n[Mill]\r\nCommPort=ttyUSB0\r\n";
const QByteArray shipped_help = "<html>help</html>\n";

// Gives an empty array when the file cannot be opened, so a missing file never equals the
// non-empty shipped content.
QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first. ASSERT_TRUE inside this void helper returns only from the
// helper, so the calling test goes on after a failed open.
void write_file(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A small file system: an installed program's folders, a build folder, a home with its
// documents and data folders. Nothing of the user's exists until a case makes it.
struct Machine {
    // Only the shared folder holds files and the user data folder is not made, so whatever appears
    // there was created by the code under test.
    Machine()
    {
        const QString root = dir.path();
        places.bin_folder = root + str("/usr/bin");
        places.shared_folder = root + str("/usr/share/velmora");
        places.user_data_folder = root + str("/home/.local/share/Velmora");
        build_folder = root + str("/build/src");
        documents = root + str("/home/Documents");
        QDir().mkpath(places.bin_folder);
        QDir().mkpath(build_folder);
        QDir().mkpath(documents);
        write_file(places.shared_folder + str("/dnc.ini"), shipped_ini);
        write_file(places.shared_folder + str("/help/Velmora.htm"), shipped_help);
    }
    // The documents subfolder that, when it already exists, becomes the data folder for both
    // installed and build runs.
    QString shared_docs() const { return documents + str("/Corvane/Velmora/"); }
    // Folder paths in FolderChoice end with a slash, so every expected value adds one.
    QString user_data() const { return places.user_data_folder + u'/'; }

    QTemporaryDir dir;
    InstalledPlaces places;
    QString build_folder;
    QString documents;
};

// ---- which folder ----------------------------------------------------------------------

TEST(DataFolderChoice, InstalledBuildFolderAndDocumentsFolder)
{
    // InstalledThroughLink runs from a symbolic link to the bin folder, which must still count as
    // installed.
    enum class Run { Installed, InstalledThroughLink, BuildFolder };
    struct Case {
        const char* what;
        Run run;
        bool documents_subfolder;
        bool documents_known;
        enum { UserData, Documents, Executable } expected;
    };
    const Case cases[] = {
        {"installed: the user's data folder", Run::Installed, false, true, Case::UserData},
        {"installed, no documents folder known", Run::Installed, false, false, Case::UserData},
        {"installed, reached through a link to its folder", Run::InstalledThroughLink, false, true, Case::UserData},
        {"installed with a documents folder set up", Run::Installed, true, true, Case::Documents},
        {"build folder: the executable's folder", Run::BuildFolder, false, true, Case::Executable},
        {"build folder with a documents folder set up", Run::BuildFolder, true, true, Case::Documents},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        if (c.documents_subfolder)
            ASSERT_TRUE(QDir().mkpath(m.shared_docs()));
        QString exe = c.run == Run::BuildFolder ? m.build_folder : m.places.bin_folder;
        if (c.run == Run::InstalledThroughLink) {
            exe = m.dir.filePath(str("bin"));
            ASSERT_TRUE(QFile::link(m.places.bin_folder, exe));
        }

        // An empty documents path stands for no documents folder known.
        const FolderChoice f = locate_folders(exe, c.documents_known ? m.documents : QString(), m.places);
        const QString expected = c.expected == Case::UserData    ? m.user_data()
                                 : c.expected == Case::Documents ? m.shared_docs()
                                                                 : m.build_folder + u'/';
        EXPECT_EQ(f.data_folder, expected);
        // The install folder is the executable's folder exactly as given, link path included, with
        // a slash added.
        EXPECT_EQ(f.install_folder, exe + u'/');
        EXPECT_EQ(f.problem, QString());
        // Only the installed program without a documents folder makes a folder.
        EXPECT_EQ(QFileInfo::exists(m.user_data()), c.expected == Case::UserData);
        // The Corvane folder under Documents is never created; it is used only if it already
        // exists.
        if (c.expected != Case::Documents)
            EXPECT_FALSE(QFileInfo::exists(m.documents + str("/Corvane")));
    }
}

// Going by these cases, runs_installed matches the executable's folder against the installed bin
// folder, a trailing slash aside, and ignores whether it can be written; an empty path on either
// side is never installed.
TEST(DataFolderChoice, InstalledIsTheCompiledPrefixNotAWritableFolder)
{
    Machine m;
    // A build folder that cannot be written is still a build folder...
    QFile::setPermissions(m.build_folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(runs_installed(m.build_folder, m.places.bin_folder));
    EXPECT_EQ(locate_folders(m.build_folder, QString(), m.places).data_folder, m.build_folder + u'/');
    // Write permission is restored so the temporary directory can be removed when the test ends.
    QFile::setPermissions(m.build_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // ...and the installed folder is installed even where it can be written, as by root.
    EXPECT_TRUE(runs_installed(m.places.bin_folder, m.places.bin_folder));
    EXPECT_TRUE(runs_installed(m.places.bin_folder + u'/', m.places.bin_folder));
    EXPECT_FALSE(runs_installed(m.places.bin_folder, QString()));
    EXPECT_FALSE(runs_installed(QString(), m.places.bin_folder));
}

// ---- seeding on the first start ----------------------------------------------------------

TEST(DataFolderSeeding, FirstStartCopiesTheShippedFilesAndLaterStartsOverwriteNothing)
{
    Machine m;
    // An installed run with no documents subfolder both picks and seeds the user data folder in
    // this one call.
    const FolderChoice first = locate_folders(m.places.bin_folder, m.documents, m.places);
    ASSERT_EQ(first.data_folder, m.user_data());
    EXPECT_EQ(file_bytes(m.user_data() + str("dnc.ini")), shipped_ini);
    EXPECT_EQ(file_bytes(m.user_data() + str("help/Velmora.htm")), shipped_help);

    // The user changes the settings; the next start keeps them.
    const QByteArray edited = "[Harbeck]\r\nLastMachine=Lathe\r\n[Lathe]\r\nCommPort=2\r\n";
    write_file(m.user_data() + str("dnc.ini"), edited);
    // A second seeding of a filled folder copies nothing and leaves the user's edited file as it
    // is.
    const SeedResult second = seed_data_folder(m.user_data(), m.places.shared_folder);
    EXPECT_EQ(second.error, QString());
    EXPECT_TRUE(second.copied.isEmpty()) << second.copied.join(u' ').toStdString();
    EXPECT_EQ(file_bytes(m.user_data() + str("dnc.ini")), edited);

    // A help page that went missing comes back, and only it.
    QFile::remove(m.user_data() + str("help/Velmora.htm"));
    // copied lists paths relative to the data folder, with forward slashes.
    const SeedResult third = seed_data_folder(m.user_data(), m.places.shared_folder);
    EXPECT_EQ(third.copied, QStringList{str("help/Velmora.htm")});
    EXPECT_EQ(file_bytes(m.user_data() + str("help/Velmora.htm")), shipped_help);
    EXPECT_EQ(file_bytes(m.user_data() + str("dnc.ini")), edited);
}

TEST(DataFolderSeeding, ShippedReadOnlyCopiesBecomeTheUsersToSave)
{
    Machine m;
    // The shipped file is made read-only, as it may be in an installed shared folder.
    QFile::setPermissions(m.places.shared_folder + str("/dnc.ini"), QFileDevice::ReadOwner | QFileDevice::ReadOther);
    const SeedResult r = seed_data_folder(m.user_data(), m.places.shared_folder);
    EXPECT_EQ(r.copied, (QStringList{str("dnc.ini"), str("help/Velmora.htm")}));
    // The copy gets owner write permission, so the settings can later be saved over it.
    EXPECT_TRUE(QFile::permissions(m.user_data() + str("dnc.ini")) & QFileDevice::WriteOwner);
}

TEST(DataFolderSeeding, AFolderThatCannotBeMadeIsReported)
{
    Machine m;
    // A file where a folder should go stops even root.
    write_file(m.dir.filePath(str("home/.local/share")), "not a folder");
    const FolderChoice f = locate_folders(m.places.bin_folder, m.documents, m.places);
    // The data folder still names the wanted folder; the failure is reported only through problem.
    EXPECT_EQ(f.data_folder, m.user_data());
    EXPECT_EQ(f.problem, str("Cannot create the data folder ") + m.user_data() + u'.');

    // No data location at all: the shipped defaults, read only, and the reason.
    m.places.user_data_folder.clear();
    const FolderChoice none = locate_folders(m.places.bin_folder, m.documents, m.places);
    EXPECT_EQ(none.data_folder, m.places.shared_folder + u'/');
    EXPECT_TRUE(none.problem.contains(str("cannot be saved"))) << none.problem.toStdString();
}

// ---- what is shipped -------------------------------------------------------------------

TEST(ShippedSettings, LoadAsTheDefaultFormatOnAUsbAdapter)
{
    TestApp app;
    // VELMORA_SOURCE_DIR joins with the literal, so this reads the dnc.ini kept in the source
    // tree, not a copy.
    app.write_ini(file_bytes(str(VELMORA_SOURCE_DIR "/data/dnc.ini")));
    load_global_settings(*app.ctx);
    EXPECT_EQ(app.ctx->machine_list, QStringList{str("Default")});
    EXPECT_EQ(current_machine_name(*app.ctx), str("Default"));
    load_machine_format(*app.ctx, str("Default"));

    // Only these four fields are expected to differ from a default-built MachineFormat.
    MachineFormat expected;
    expected.default_dir = str("/");
    expected.comm_port = str("ttyUSB0");
    expected.baud_text = str("9600");
    expected.default_ext = str(".nc");
    EXPECT_EQ(app.ctx->panel, expected);
    EXPECT_EQ(app.ctx->copy.port, (PortId{1, str("ttyUSB0")}));
    EXPECT_EQ(app.ctx->copy.baud, 9600);
}

} // namespace
