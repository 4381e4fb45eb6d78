/*
 * Builds a temporary folder holding a regular file, a subfolder, a named pipe, links to a device,
 * to the file, to the folder and to nowhere, and a bound Unix socket. The tests then expect the
 * folder listing, program loading and whole-file reading to accept only folders and regular files,
 * following links to them. Any step that might block while opening the pipe for reading runs
 * inside a PipeRescue, whose thread opens the pipe's write end after ten seconds so the reader
 * gets end of file instead of hanging. A refused load is expected to leave exactly one message and
 * an untouched document.
 */
#include "files/file_error.h"
#include "files/folder_listing.h"
#include "files/program_files.h"
#include "files/regular_file.h"
#include "support/test_context.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A folder with one of each kind of entry a folder can hold on this system.
struct MixedFolder : ::testing::Test {
    void SetUp() override
    {
        // The trailing slash lets every entry name be appended directly to root.
        root = tmp.path() + QStringLiteral("/");
        write("O1.nc", "O1\r\nG0 X1\r\n");
        ASSERT_TRUE(QDir().mkpath(root + "JOBS"));
        // A FIFO's read-side open blocks until some writer opens it, which is why the reading
        // tests need a PipeRescue.
        ASSERT_EQ(::mkfifo(QFile::encodeName(root + "pipe.nc").constData(), 0600), 0);
        // The link points at a character device but carries a program-like name, so only the file
        // type can refuse it.
        ASSERT_TRUE(QFile::link("/dev/null", root + "null.nc"));
        ASSERT_TRUE(QFile::link(root + "O1.nc", root + "linked.nc"));
        ASSERT_TRUE(QFile::link(root + "JOBS", root + "LINKED_JOBS"));
        // The target is never created, so opening this link fails with the system's "No such file
        // or directory" text.
        ASSERT_TRUE(QFile::link(root + "nowhere.nc", root + "dangling.nc"));
        // Binding is what creates the socket entry in the folder; nothing ever listens on it.
        make_socket(root + "socket.nc");
    }
    void TearDown() override
    {
        // socket_fd keeps -1 when socket() was never reached, so only a real descriptor is closed.
        if (socket_fd >= 0)
            ::close(socket_fd);
    }
    void write(const QString& name, const QByteArray& content)
    {
        QFile f(root + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    void make_socket(const QString& path)
    {
        socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket_fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        // The strict less-than leaves at least one byte of the zero-initialised sun_path after the
        // copy, so the path stays NUL-terminated.
        ASSERT_LT(static_cast<size_t>(native.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
        ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }

    QTemporaryDir tmp;
    QString root;
    // -1 means no socket has been opened yet.
    int socket_fd = -1;
};

// Should a reader wait in a pipe's open, this opens the pipe's other end after a while
// and closes it again, so the reader gets an empty pipe and the test a failure instead
// of a hang. When the reader never waits it is told so and does nothing.
class PipeRescue {
public:
    explicit PipeRescue(const QString& pipe) : pipe_(QFile::encodeName(pipe))
    {
        // wait_for returns the predicate's value, so a destructor that set done_ within ten
        // seconds makes the thread return without touching the pipe.
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (done_cv_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; }))
                return;
            // The flag is set under the lock before the write end is opened, so rescued() reports
            // the rescue even while open is still running.
            rescued_ = true;
            const int fd = ::open(pipe_.constData(), O_WRONLY);
            if (fd >= 0)
                ::close(fd);
        });
    }
    // done_ is set under the lock before the notify, so a thread that has not yet reached its wait
    // still sees it through the predicate; join then waits for the thread to finish.
    ~PipeRescue()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }
    bool rescued()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return rescued_;
    }

private:
    QByteArray pipe_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    bool rescued_ = false;
    std::thread thread_;
};

TEST_F(MixedFolder, TheListOffersOnlyFoldersAndRegularFiles)
{
    QStringList names;
    // The expected names show that the pipe, the device link, the socket and the dangling link are
    // all dropped. Links to a folder and to a file are kept, with the folders listed before the
    // files.
    for (const ListItem& item : list_folder_items(root, "*.*", "*"))
        names << item.text;
    EXPECT_EQ(names, QStringList({"Up Level..", "JOBS", "LINKED_JOBS", "linked.nc", "O1.nc"}));
}

TEST_F(MixedFolder, LoadingRefusesWhatIsNoRegularFileAndKeepsTheEditorsText)
{
    // Each reason is the text expected after the quoted path in the single error message.
    struct Case {
        const char* name;
        const char* reason;
    } const cases[] = {
        {"pipe.nc", "It is a device, pipe or socket, not a program file."},
        {"null.nc", "It is a device, pipe or socket, not a program file."},
        {"socket.nc", "It is a device, pipe or socket, not a program file."},
        {"JOBS", "It is a folder, not a file."},
        {"dangling.nc", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh app for each case, so the message list holds only this case's message.
        TestApp app;
        AppContext& ctx = *app.ctx;
        ctx.document.set_text("O9\r\nG1 X9");
        ctx.document.set_file_path("/nc/O9.nc");
        bool loaded = false;
        {
            // The rescue's scope closes before the checks, so its thread has been joined by then,
            // whether or not it had to open the pipe.
            const PipeRescue rescue(root + "pipe.nc");
            loaded = run_reporting_file_errors(app.host, [&] { ctx.files.load_program(root + c.name); });
        }
        EXPECT_FALSE(loaded);
        ASSERT_EQ(app.host.messages.size(), 1);
        EXPECT_TRUE(app.host.messages[0].contains(QStringLiteral("Cannot open file \"%1\". %2").arg(root + c.name, c.reason)))
            << app.host.messages[0].toStdString();
        // Text and path are unchanged, so a refused file is rejected before the document is
        // touched.
        EXPECT_EQ(ctx.document.text(), "O9\r\nG1 X9");
        EXPECT_EQ(ctx.document.file_path(), "/nc/O9.nc");
    }
    // A link to a program loads it.
    TestApp app;
    app.ctx->files.load_program(root + "linked.nc");
    EXPECT_EQ(app.ctx->document.line_text(2), "G0 X1");
}

TEST_F(MixedFolder, ReadingAWholeFileTakesOnlyRegularFiles)
{
    EXPECT_EQ(read_regular_file(root + "linked.nc"), QByteArray("O1\r\nG0 X1\r\n"));
    // The device link also gets a rescue; it opens that link for writing only if the read is still
    // blocked after ten seconds.
    for (const char* name : {"pipe.nc", "null.nc"}) {
        const PipeRescue rescue(root + name);
        EXPECT_THROW(read_regular_file(root + name), FileError) << name;
    }
    QFile file(root + "O1.nc");
    // An empty string from open_regular_file means the file was opened, ready for the readAll
    // below.
    EXPECT_EQ(open_regular_file(file), QString());
    EXPECT_EQ(file.fileName(), root + "O1.nc") << "the file keeps its name for whoever lists it";
    EXPECT_EQ(file.readAll(), QByteArray("O1\r\nG0 X1\r\n"));
}

} // namespace
