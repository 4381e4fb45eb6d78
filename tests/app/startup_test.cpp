/*
 * Tests start-up and shutdown. It covers how the install and data folders are chosen, the window
 * caption, loading settings at start, opening the last format and folder on the first show, and
 * storing the format on close. The single-instance lock is tested twice. Within one process, a
 * failed acquire makes the holder emit raise_requested. With two real processes, each launched
 * with a private home, runtime folder and offscreen platform, the second copy must exit and leave
 * the first running. pump_until runs the Qt event loop so messages between instances are delivered
 * while a test waits.
 */
#include "app/single_instance.h"
#include "app/startup.h"
#include "config/profile_file.h"
#include "support/test_context.h"
#include "support/utf8_text.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Processes events in slices of at most 20 ms until done holds or timeout_ms passes, then checks
// done once more, so a condition met during the last slice still counts.
bool pump_until(const std::function<bool()>& done, int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// ---- folders and caption -------------------------------------------------------------

TEST(LocateFolders, DataFolderIsTheDocumentsSubfolderOnlyWhenItExists)
{
    // docs_with has the data subfolder, docs_without has none, and docs_with_file has a plain file
    // at the subfolder's path.
    QTemporaryDir exe_dir, docs_with, docs_without, docs_with_file;
    ASSERT_TRUE(QDir(docs_with.path()).mkpath(str("Corvane/Velmora")));
    ASSERT_TRUE(QDir(docs_with_file.path()).mkpath(str("Corvane")));
    // A plain file takes the subfolder's name, so only a directory at that path may count as the
    // data folder.
    QFile(docs_with_file.filePath(str("Corvane/Velmora"))).open(QIODevice::WriteOnly);
    const QString exe = exe_dir.path();

    struct Case {
        const char* what;
        QString exe_folder;
        QString documents;
        QString data_folder;
    };
    // The install folder is always exe with one trailing delimiter. The data folder is the
    // documents subfolder only when it exists as a directory, and otherwise falls back to exe plus
    // a delimiter.
    const Case cases[] = {
        {"no documents folder", exe, QString(), exe + u'/'},
        {"documents without the subfolder", exe, docs_without.path(), exe + u'/'},
        {"documents with the subfolder", exe, docs_with.path(), docs_with.path() + str("/Corvane/Velmora/")},
        {"documents given with a delimiter", exe + u'/', docs_with.path() + u'/', docs_with.path() + str("/Corvane/Velmora/")},
        {"a file where the subfolder should be", exe, docs_with_file.path(), exe + u'/'},
        {"documents folder that does not exist", exe, docs_without.path() + str("/gone"), exe + u'/'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FolderChoice f = locate_folders(c.exe_folder, c.documents);
        EXPECT_EQ(f.install_folder, exe + u'/');
        EXPECT_EQ(f.data_folder, c.data_folder);
    }
    // Looking never creates anything.
    EXPECT_FALSE(QFileInfo::exists(docs_without.filePath(str("Corvane"))));
}

TEST(MainCaption, ProductNameAndTheFolderWithItsDelimiter)
{
    struct Case {
        const char* folder;
        const char* caption;
    };
    // An empty folder gives the name alone; a delimiter is added only when the folder lacks one.
    const Case cases[] = {
        {"", "Velmora"},
        {"/nc", "Velmora /nc/"},
        {"/nc/", "Velmora /nc/"},
        {"/home/op/NC Programs/Mill 2", "Velmora /home/op/NC Programs/Mill 2/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(main_caption(str(c.folder)), str(c.caption)) << c.folder;
}

// ---- creating, first showing and closing the window -------------------------------------

TEST(WindowLifeCycle, FirstShowLoadsTheLastFormatAndClosingStoresIt)
{
    TestApp app;
    app.write_ini("[Harbeck]\r\nLastMachine=Lathe\r\n[Mill]\r\nCommPort=1\r\n[Lathe]\r\nCommPort=2\r\nDefaultDir=/nc/lathe\r\n");
    const QByteArray before = app.read_ini();

    // An empty documents folder makes the test directory the data folder, so the file written
    // above is the one read.
    load_settings_at_start(*app.ctx, app.dir.path(), QString());
    EXPECT_EQ(app.ctx->data_folder, app.dir.path() + u'/');
    EXPECT_EQ(app.ctx->machine_list, (QStringList{str("Mill"), str("Lathe")}));
    EXPECT_FALSE(app.port->is_open()); // the port waits for the first show

    open_last_machine_and_folder(*app.ctx);
    EXPECT_TRUE(app.port->is_open());
    // Lathe's CommPort=2 shows up as COM2 in the status.
    EXPECT_EQ(app.host.status, str("COM2 Ready"));
    // DefaultDir "/nc/lathe" is listed with a trailing delimiter and appears the same way in the
    // caption.
    EXPECT_EQ(app.ctx->current_folder, str("/nc/lathe/"));
    EXPECT_EQ(app.host.caption, str("Velmora /nc/lathe/"));
    EXPECT_EQ(app.read_ini(), before); // starting writes nothing

    // Later shows (restoring from minimised) do not load again.
    app.ctx->copy.port = PortId{9, QString()};
    app.host.status_history.clear();
    open_last_machine_and_folder(*app.ctx);
    EXPECT_TRUE(app.host.status_history.isEmpty());

    app.ctx->machine_dropdown = str("Mill");
    // remember_last_machine writes the dropdown's format name as LastMachine in the global
    // section.
    remember_last_machine(*app.ctx);
    EXPECT_EQ(ProfileFile(app.ctx->ini_path()).read_string(str("Harbeck"), str("LastMachine"), QString()), str("Mill"));
}

TEST(WindowLifeCycle, NoSettingsFileStartsWithTheDefaultFormatAndCreatesNothing)
{
    TestApp app;
    load_settings_at_start(*app.ctx, app.dir.path(), QString());
    open_last_machine_and_folder(*app.ctx);
    // With no file, the format list holds only Default and the port opens as COM1.
    EXPECT_EQ(app.ctx->machine_list, QStringList{str("Default")});
    EXPECT_EQ(app.ctx->settings_title, str("Settings: Default"));
    EXPECT_EQ(app.host.status, str("COM1 Ready"));
    // Without a default folder the browser starts in the home folder, not at the root.
    EXPECT_EQ(app.host.caption, main_caption(app.ctx->home_folder));
    // Nothing is created, not even an empty settings file.
    EXPECT_FALSE(QFileInfo::exists(app.ctx->ini_path()));
}

// Without a DefaultDir, with or without a file, the browser starts in home_folder; a DefaultDir
// that exists is listed instead.
TEST(WindowLifeCycle, FirstShowListsTheDefaultFolderOrElseTheHomeFolder)
{
    QTemporaryDir home;
    const QString programs = home.path() + str("/programs/");
    ASSERT_TRUE(QDir().mkpath(programs));
    ASSERT_TRUE(QFile(programs + str("O1.nc")).open(QIODevice::WriteOnly));
    struct Case {
        QByteArray ini;
        QString shown;
    } const cases[] = {
        {QByteArray(), home.path() + u'/'},
        {"[Harbeck]\r\nLastMachine=Mill\r\n[Mill]\r\nCommPort=1\r\n", home.path() + u'/'},
        {"[Harbeck]\r\nLastMachine=Mill\r\n[Mill]\r\nDefaultDir=" + programs.toUtf8() + "\r\n", programs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        TestApp app;
        // home_folder is set before loading so the home fallback points at the temporary tree.
        app.ctx->home_folder = home.path();
        if (!c.ini.isEmpty())
            app.write_ini(c.ini);
        load_settings_at_start(*app.ctx, app.dir.path(), QString());
        open_last_machine_and_folder(*app.ctx);
        EXPECT_EQ(app.ctx->current_folder, c.shown);
        EXPECT_EQ(app.host.caption, str("Velmora ") + c.shown);
        QStringList names;
        for (const ListItem& item : app.ctx->browser.items())
            names << item.text;
        // The first row is skipped: home shows the programs folder, and programs shows O1.nc.
        EXPECT_EQ(names.mid(1), c.shown == programs ? QStringList{str("O1.nc")} : QStringList{str("programs")});
        // A later listing of "no folder" stays there too.
        app.ctx->browser.list_folder(QString());
        // An empty folder falls back to home, with a delimiter added.
        EXPECT_EQ(app.ctx->current_folder, home.path() + u'/');
    }
}

// ---- single instance, in one process ----------------------------------------------------

TEST(SingleInstance, SecondCopyAsksTheFirstToRaiseItsWindow)
{
    // Each failed acquire sends one raise request to the holder, so two attempts must raise it
    // twice.
    QTemporaryDir run;
    SingleInstance first(run.path());
    int raised = 0;
    QObject::connect(&first, &SingleInstance::raise_requested, [&] { ++raised; });
    ASSERT_TRUE(first.acquire());

    {
        SingleInstance second(run.path());
        EXPECT_FALSE(second.acquire());
    }
    EXPECT_TRUE(pump_until([&] { return raised == 1; }, 5000));

    SingleInstance third(run.path());
    EXPECT_FALSE(third.acquire());
    EXPECT_TRUE(pump_until([&] { return raised == 2; }, 5000));
}

// Destroying the holder frees the lock for the next instance in the same runtime folder.
TEST(SingleInstance, LockIsFreeAgainWhenTheFirstCopyEnds)
{
    QTemporaryDir run;
    {
        SingleInstance first(run.path());
        ASSERT_TRUE(first.acquire());
    }
    SingleInstance next(run.path());
    EXPECT_TRUE(next.acquire());
}

// ---- single instance, with two real processes ---------------------------------------------

// A private user for the program: its own runtime folder (for the lock), home and
// documents folder (for dnc.ini), and an offscreen display.
struct ProgramUser {
    ProgramUser()
    {
        run = root.filePath(str("run"));
        QDir().mkpath(run);
        // Qt only takes a runtime folder that no one else may enter.
        QFile(run).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        data = root.filePath(str("home/Documents/Corvane/Velmora"));
        QDir().mkpath(data);
        QDir().mkpath(root.filePath(str("home/.config")));
        // The system environment is copied, then only display, runtime folder, home and config
        // folder are replaced, so the child finds its data folder under the private home.
        env = QProcessEnvironment::systemEnvironment();
        env.insert(str("QT_QPA_PLATFORM"), str("offscreen"));
        env.insert(str("XDG_RUNTIME_DIR"), run);
        env.insert(str("HOME"), root.filePath(str("home")));
        env.insert(str("XDG_CONFIG_HOME"), root.filePath(str("home/.config")));
    }
    void start(QProcess& p) const
    {
        p.setProcessEnvironment(env);
        // The child's error output is forwarded to the test's own output.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(str(VELMORA_APP_PATH), QStringList());
    }
    QString ini() const { return data + str("/dnc.ini"); }

    QTemporaryDir root;
    QString run;
    QString data;
    QProcessEnvironment env;
};

// A file that cannot be opened reads as empty, so comparing it to saved bytes still fails.
QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A second copy must exit normally with code 0 while the first keeps running. The settings file
// must keep its bytes and its time, and no other file may appear in the data folder.
TEST(SingleInstanceProcesses, SecondCopyEndsAtOnceAndTheFirstRunsOn)
{
    ProgramUser user;
    {
        QFile f(user.ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A port that cannot exist, so no real device is touched.
        f.write("[Harbeck]\r\nLastMachine=Test\r\n[Test]\r\nCommPort=/dev/velmora-test-no-port\r\n");
    }
    const QByteArray ini_before = file_bytes(user.ini());
    const QDateTime ini_time = QFileInfo(user.ini()).lastModified();

    QProcess first;
    user.start(first);
    ASSERT_TRUE(first.waitForStarted(10000));
    // The first copy is settled once its lock and its socket are in the runtime folder.
    const QString lock = user.run + str("/HarbeckMutex.lock");
    const QString socket = user.run + str("/HarbeckMutex");
    // Up to 30 seconds are allowed for the first copy to start and create both files.
    ASSERT_TRUE(pump_until([&] { return QFileInfo::exists(lock) && QFileInfo::exists(socket); }, 30000))
        << "the first copy did not take its lock in XDG_RUNTIME_DIR";
    ASSERT_EQ(first.state(), QProcess::Running);

    QProcess second;
    user.start(second);
    // The second copy has 20 seconds to exit on its own.
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(file_bytes(user.ini()), ini_before);
    EXPECT_EQ(QFileInfo(user.ini()).lastModified(), ini_time);
    // Only the settings file may exist in the data folder, so neither copy left a temporary or
    // extra file there.
    EXPECT_EQ(QDir(user.data).entryList(QDir::Files), QStringList{str("dnc.ini")});

    first.terminate();
    // If the copy does not stop after terminate, it is killed, so none is left running after the
    // test.
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished(10000);
    }

    // The copy is gone without cleaning up; its lock must not keep the next start out.
    SingleInstance next(user.run);
    EXPECT_TRUE(next.acquire());
}

} // namespace
