// The one safe writer: a file is wholly replaced or left byte for byte as it was, with
// the system's reason, and no temporary file is ever left behind. Every step is made to
// fail: the real faults (a size limit, a full disk, a missing folder) and, for the steps
// a test cannot make the system refuse (sync, close, rename), an injected errno.
#include "base/safe_file_writer.h"
#include "support/file_faults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class SafeWriteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& name) const { return dir.filePath(name); }
    void put(const QString& name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray get(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Every file in the folder, hidden ones (the temporary files) included.
    QStringList files() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QTemporaryDir dir;
};

QByteArray program(int lines)
{
    QByteArray out;
    for (int i = 0; i < lines; ++i)
        out += "N" + QByteArray::number(i) + " G01 X" + QByteArray::number(i * 0.5) + " Y12.5\r\n";
    return out;
}

const QByteArray kOld = "%\r\nO1000 (THE OLD PROGRAM)\r\nM30\r\n%\r\n";

TEST_F(SafeWriteTest, ReplacesTheWholeFileAndLeavesNoTemporaryFile)
{
    put("O1.nc", kOld);
    const QByteArray fresh = program(5000);
    EXPECT_EQ(write_file_safely(path("O1.nc"), fresh), QString());
    EXPECT_EQ(get("O1.nc"), fresh);
    EXPECT_EQ(files(), QStringList{"O1.nc"});

    EXPECT_EQ(write_file_safely(path("NEW.nc"), "N1\r\n"), QString());
    EXPECT_EQ(get("NEW.nc"), "N1\r\n");
    EXPECT_EQ(files(), (QStringList{"NEW.nc", "O1.nc"}));
}

TEST_F(SafeWriteTest, TheOldFileStaysUntilTheCommit)
{
    put("O1.nc", kOld);
    SafeFileWriter w;
    ASSERT_TRUE(w.open(path("O1.nc")));
    ASSERT_TRUE(w.write("N1\r\n"));
    EXPECT_EQ(get("O1.nc"), kOld);
    // The temporary file is beside the target, hidden.
    EXPECT_EQ(QFileInfo(w.file_name()).absolutePath(), QFileInfo(path("O1.nc")).absolutePath());
    EXPECT_TRUE(QFileInfo(w.file_name()).fileName().startsWith(".O1.nc.velmora-"));
    EXPECT_EQ(w.size(), 4);
    ASSERT_TRUE(w.commit());
    EXPECT_FALSE(w.is_open());
    EXPECT_EQ(get("O1.nc"), "N1\r\n");
    EXPECT_EQ(files(), QStringList{"O1.nc"});
}

TEST_F(SafeWriteTest, DiscardAndDestructionLeaveTheOldFile)
{
    put("O1.nc", kOld);
    {
        SafeFileWriter w;
        ASSERT_TRUE(w.open(path("O1.nc")));
        ASSERT_TRUE(w.write(program(10)));
        w.discard();
        EXPECT_FALSE(w.is_open());
    }
    {
        SafeFileWriter w;
        ASSERT_TRUE(w.open(path("O1.nc")));
        ASSERT_TRUE(w.write(program(10)));
    } // never committed
    EXPECT_EQ(get("O1.nc"), kOld);
    EXPECT_EQ(files(), QStringList{"O1.nc"});
}

// A real fault at the write step: the size limit stops a write midway, as a full disk
// does. A write that crosses the limit is cut short, then the next one fails.
TEST_F(SafeWriteTest, AWriteStoppedMidwayByTheSizeLimitKeepsTheOldFile)
{
    put("O1.nc", kOld);
    const QByteArray fresh = program(20000);
    QString reason;
    {
        FileSizeLimit limit(64 * 1024);
        reason = write_file_safely(path("O1.nc"), fresh);
    }
    EXPECT_EQ(reason, QString::fromLocal8Bit(std::strerror(EFBIG))); // "File too large"
    EXPECT_EQ(get("O1.nc"), kOld);
    EXPECT_EQ(files(), QStringList{"O1.nc"});
}

// The same with the bytes in many writes, as a Mazatrol receive writes blocks.
TEST_F(SafeWriteTest, ManySmallWritesStopAtTheLimitAndKeepTheOldFile)
{
    put("O1.nc", kOld);
    SafeFileWriter w;
    ASSERT_TRUE(w.open(path("O1.nc")));
    int written = 0;
    {
        FileSizeLimit limit(10000);
        const QByteArray block(133, 'B');
        while (w.write(block))
            ++written;
    }
    EXPECT_EQ(written, 10000 / 133);
    EXPECT_EQ(w.size(), written * 133);
    EXPECT_EQ(w.error_code(), EFBIG);
    EXPECT_FALSE(w.write("more")) << "no write after a failed one";
    EXPECT_FALSE(w.commit()) << "a file missing bytes never takes the target's place";
    EXPECT_EQ(w.error_code(), EFBIG);
    EXPECT_EQ(get("O1.nc"), kOld);
    EXPECT_EQ(files(), QStringList{"O1.nc"});
}

// What came in before a failed write can be kept under another name, cut back to the
// writes that went down whole; the target is untouched.
TEST_F(SafeWriteTest, CommitAsKeepsTheWholeWritesAfterAFailure)
{
    put("O1.nc", kOld);
    SafeFileWriter w;
    ASSERT_TRUE(w.open(path("O1.nc")));
    const QByteArray block(133, 'B');
    {
        FileSizeLimit limit(1000);
        while (w.write(block)) {
        }
    }
    ASSERT_TRUE(w.commit_as(path("O1.nc.partial")));
    EXPECT_EQ(get("O1.nc.partial"), block.repeated(1000 / 133));
    EXPECT_EQ(get("O1.nc"), kOld);
    EXPECT_EQ(files(), (QStringList{"O1.nc", "O1.nc.partial"}));
}

// A real full disk: a small tmpfs, filled up.
TEST_F(SafeWriteTest, AFullDiskKeepsTheOldFileWithTheSystemsReason)
{
    const QString disk_folder = path("disk");
    SmallDisk disk(disk_folder, 64);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    {
        QFile f(disk_folder + "/O1.nc");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kOld);
    }
    ASSERT_TRUE(disk.fill());
    const QString reason = write_file_safely(disk_folder + "/O1.nc", program(200));
    EXPECT_EQ(reason, QString::fromLocal8Bit(std::strerror(ENOSPC))); // "No space left on device"
    QFile f(disk_folder + "/O1.nc");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kOld);
    EXPECT_EQ(QDir(disk_folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"O1.nc", "filler"}));
}

// Every step, made to fail: the old file stays byte for byte, no temporary file is
// left, and the reason is the system's text for the errno.
TEST_F(SafeWriteTest, EveryStepThatFailsKeepsTheOldFile)
{
    struct Case {
        const char* step;
        int code;
    };
    const Case cases[] = {
        {"create", EACCES}, {"write", ENOSPC}, {"sync", EIO}, {"close", EDQUOT}, {"rename", EXDEV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        put("O1.nc", kOld);
        int hits = 0;
        const WriteFault fault = [&](const char* step) {
            if (std::strcmp(step, c.step) != 0)
                return 0;
            ++hits;
            return c.code;
        };
        const QString reason = write_file_safely(path("O1.nc"), program(100), fault);
        EXPECT_EQ(hits, 1);
        EXPECT_EQ(reason, QString::fromLocal8Bit(std::strerror(c.code)));
        EXPECT_EQ(get("O1.nc"), kOld);
        EXPECT_EQ(files(), QStringList{"O1.nc"});
    }
}

// The write step failing after some writes went down: the second of three blocks.
TEST_F(SafeWriteTest, AWriteThatFailsAfterOthersKeepsTheOldFile)
{
    put("O1.nc", kOld);
    int writes = 0;
    SafeFileWriter w;
    w.set_fault([&](const char* step) { return std::strcmp(step, "write") == 0 && ++writes == 2 ? ENOSPC : 0; });
    ASSERT_TRUE(w.open(path("O1.nc")));
    EXPECT_TRUE(w.write("N1\r\n"));
    EXPECT_FALSE(w.write("N2\r\n"));
    EXPECT_EQ(w.error_string(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_FALSE(w.commit());
    EXPECT_EQ(get("O1.nc"), kOld);
    EXPECT_EQ(files(), QStringList{"O1.nc"});
}

TEST_F(SafeWriteTest, AMissingFolderOrAFolderAsTargetFailsWithTheReason)
{
    EXPECT_EQ(write_file_safely(path("no/such/O1.nc"), "N1\r\n"), QString::fromLocal8Bit(std::strerror(ENOENT)));
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    EXPECT_EQ(write_file_safely(path("sub"), "N1\r\n"), QString::fromLocal8Bit(std::strerror(EISDIR)));
    EXPECT_EQ(files(), QStringList());
}

TEST_F(SafeWriteTest, TheNewFileKeepsTheOldPermissions)
{
    put("O1.nc", kOld);
    ASSERT_EQ(::chmod(QFile::encodeName(path("O1.nc")).constData(), 0640), 0);
    ASSERT_EQ(write_file_safely(path("O1.nc"), "N1\r\n"), QString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("O1.nc")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A new file: 0666 less the umask, not mkstemp's 0600.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_EQ(write_file_safely(path("NEW.nc"), "N1\r\n"), QString());
    ASSERT_EQ(::stat(QFile::encodeName(path("NEW.nc")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

TEST_F(SafeWriteTest, ASymbolicLinkStaysALinkToTheNewContent)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    put("real/O1.nc", kOld);
    ASSERT_TRUE(QFile::link(path("real/O1.nc"), path("LINK.nc")));
    ASSERT_EQ(write_file_safely(path("LINK.nc"), "N1\r\n"), QString());
    EXPECT_TRUE(QFileInfo(path("LINK.nc")).isSymLink());
    EXPECT_EQ(get("real/O1.nc"), "N1\r\n");
    EXPECT_EQ(QDir(path("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"O1.nc"});
}

TEST_F(SafeWriteTest, ADeviceIsWrittenInPlace)
{
    SafeFileWriter w;
    ASSERT_TRUE(w.open("/dev/null"));
    EXPECT_TRUE(w.writes_in_place());
    EXPECT_TRUE(w.write("N1\r\n"));
    EXPECT_TRUE(w.commit());
    EXPECT_TRUE(QFileInfo("/dev/null").exists());
    if (QFileInfo::exists("/dev/full")) {
        ASSERT_TRUE(w.open("/dev/full"));
        EXPECT_FALSE(w.write("N1\r\n"));
        EXPECT_EQ(w.error_code(), ENOSPC);
        w.discard();
        EXPECT_TRUE(QFileInfo("/dev/full").exists());
    }
}

TEST_F(SafeWriteTest, ARescueFileIsNewInTheTemporaryFolder)
{
    const QByteArray env = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    QString reason;
    const QString first = write_rescue_file("/somewhere/else/OUT.nc", "N1\r\n", &reason);
    const QString second = write_rescue_file("/somewhere/else/OUT.nc", "N2\r\n", &reason);
    const QString failed = write_rescue_file("OUT.nc", "N3\r\n", &reason,
                                             [](const char* step) { return std::strcmp(step, "write") == 0 ? EFBIG : 0; });
    if (env.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", env);

    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith("velmora-rescue-"));
    EXPECT_TRUE(first.endsWith("-OUT.nc"));
    EXPECT_EQ(get(QFileInfo(first).fileName()), "N1\r\n");
    EXPECT_EQ(get(QFileInfo(second).fileName()), "N2\r\n");
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(reason, QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(files().size(), 2) << "the failed rescue file is removed";
}

TEST_F(SafeWriteTest, ShortWritesAreContinued)
{
    // A pipe takes at most its buffer per write(2) when the reader is slow; write_all
    // goes on until all is down.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const QByteArray big(1 << 20, 'x');
    QByteArray got;
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            got.append(buf, n);
    });
    qint64 written = 0;
    EXPECT_EQ(write_all(fds[1], big, &written), 0);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(written, big.size());
    EXPECT_EQ(got, big);
}

} // namespace
