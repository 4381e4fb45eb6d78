/*
 * Tests ProfileFile, the reader and writer of an INI-style settings file, against a real dnc.ini
 * in a temporary folder by comparing exact file bytes. Reads cover case-blind section and key
 * lookup, first-match rules, comments, quoting, Windows-1252 text and integer and boolean parsing
 * with a fallback default. Writes, erases and ProfileBatch commits must change only the entry
 * concerned, keep every other line, and give the same bytes whether made one at a time or batched.
 * The WriteBlocker classes make the folder refuse writes in three ways, and the failure test
 * checks that each refused write throws ProfileWriteError and leaves the old file byte for byte
 * with no leftover file beside it.
 */
#include "config/profile_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class ProfileFileTest : public ::testing::Test {
protected:
    // Each test gets its own fixture, so every test starts in an empty, freshly made folder.
    QString path() const { return dir.filePath(QStringLiteral("dnc.ini")); }
    // Opening WriteOnly truncates, so the file afterwards holds exactly these bytes; ASSERT_TRUE
    // in a void helper ends only this helper, not the test.
    void put(const QByteArray& bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Returns an empty array when the file cannot be opened, so a missing file compares equal to
    // an empty expected value.
    QByteArray bytes() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Hidden is included so a leftover dot-named temporary file would also be listed.
    QStringList files_in_folder() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // QTemporaryDir deletes the folder and its files when the fixture is destroyed.
    QTemporaryDir dir;
};

// ---- reading -------------------------------------------------------------------

struct StringRead {
    const char* what;
    QByteArray file; // empty: no file at all
    const char* section;
    const char* key;
    // Every case is read with the same default, so "DEF" in a row means the lookup found nothing,
    // while an empty string means an entry was found with no value.
    QString expected; // the default passed is always "DEF"
};

TEST_F(ProfileFileTest, ReadsStringsByTheFileRules)
{
    const StringRead cases[] = {
        {"no file", "", "Harbeck", "LastMachine", "DEF"},
        {"exact names", "[Harbeck]\r\nLastMachine=Mill\r\n", "Harbeck", "LastMachine", "Mill"},
        {"section and key ignore case", "[HARBECK]\r\nlastmachine=Mill\r\n", "harbeck", "LASTMACHINE", "Mill"},
        {"missing section", "[Harbeck]\r\nLastMachine=Mill\r\n", "Lathe", "LastMachine", "DEF"},
        {"missing key", "[Harbeck]\r\nLastMachine=Mill\r\n", "Harbeck", "AutoKeyboard", "DEF"},
        {"key of the next section does not leak", "[A]\r\nX=1\r\n[B]\r\nY=2\r\n", "A", "Y", "DEF"},
        {"key of the previous section does not leak", "[A]\r\nX=1\r\n[B]\r\nY=2\r\n", "B", "X", "DEF"},
        {"LF line ends", "[A]\nX=1\nY=2\n", "A", "Y", "2"},
        {"no line end after the last line", "[A]\r\nX=last", "A", "X", "last"},
        {"blanks around name and value", "  [ A ]  \r\n  X  =  v w  \r\n", "A", "X", "v w"},
        {"empty value is a value, not the default", "[A]\r\nCommParity=\r\n", "A", "CommParity", ""},
        {"value holding an equals sign", "[A]\r\nAfterString=a=b\r\n", "A", "AfterString", "a=b"},
        {"quoted value reads without its quotes", "[A]\r\nX=\"%<13>\"\r\n", "A", "X", "%<13>"},
        {"comment line is no entry", "[A]\r\n;X=1\r\n", "A", "X", "DEF"},
        {"line without equals sign is no entry", "[A]\r\nX\r\n", "A", "X", "DEF"},
        {"first of two equal keys wins", "[A]\r\nX=1\r\nx=2\r\n", "A", "X", "1"},
        {"first of two equal sections wins", "[A]\r\nX=1\r\n[a]\r\nX=2\r\n", "A", "X", "1"},
        {"8-bit text is Windows-1252", "[A]\r\nDir=/nc/Fr\xe4se\r\n", "A", "Dir", QStringLiteral("/nc/Fr\u00e4se")},
    };
    for (const StringRead& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing first keeps one case's file from standing in for the next case's "no file".
        QFile::remove(path());
        // An empty table entry means no file at all, so this table never reads an existing empty
        // file.
        if (!c.file.isEmpty())
            put(c.file);
        // A fresh ProfileFile per case, so nothing parsed for an earlier case is reused.
        EXPECT_EQ(ProfileFile(path()).read_string(QString::fromLatin1(c.section), QString::fromLatin1(c.key),
                                                  QStringLiteral("DEF")),
                  c.expected);
    }
}

TEST_F(ProfileFileTest, IntegersAndBooleansFallBackToTheDefaultWhenNotWhole)
{
    struct Case {
        QByteArray value;
        int integer;  // read with default 42
        bool boolean; // read with default true
    };
    // Traced: "$1F" and "0x10" are hex, giving 31 and 16; " 7 " is trimmed to 7; "99999999999"
    // does not fit an int and gives 42. The boolean follows the integer: 0 is false and any other
    // whole number is true, while text that is not a whole number keeps the default true.
    const Case cases[] = {
        {"12", 12, true},           {"-3", -3, true},          {"0", 0, false},
        {"1", 1, true},             {"5", 5, true},            {"$1F", 31, true},
        {"0x10", 16, true},         {" 7 ", 7, true},          {"", 42, true},
        {"abc", 42, true},          {"12abc", 42, true},       {"1.5", 42, true},
        {"99999999999", 42, true},  {"yes", 42, true},         {"-", 42, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.constData());
        // put truncates, so each case's file holds only section A with the single key K.
        put("[A]\r\nK=" + c.value + "\r\n");
        const ProfileFile ini(path());
        EXPECT_EQ(ini.read_integer(QStringLiteral("A"), QStringLiteral("K"), 42), c.integer);
        EXPECT_EQ(ini.read_bool(QStringLiteral("A"), QStringLiteral("K"), true), c.boolean);
    }
    // A missing key gives the default of either kind.
    const ProfileFile ini(path());
    // Defaults of -7 and false, unlike the table's 42 and true, show that the missing key returns
    // whatever default is passed.
    EXPECT_EQ(ini.read_integer(QStringLiteral("A"), QStringLiteral("Missing"), -7), -7);
    EXPECT_FALSE(ini.read_bool(QStringLiteral("A"), QStringLiteral("Missing"), false));
}

TEST_F(ProfileFileTest, SectionsComeBackInFileOrderOnceEach)
{
    // The file has a leading comment, a blank line, sections with no keys, and "[mill]" repeating
    // "[Mill]" in another case.
    put("; shop settings\r\n[Mill]\r\nCommPort=1\r\n\r\n[Harbeck]\r\n[Lathe 2]\r\nX=1\r\n[mill]\r\nY=2\r\n[Dirs]\r\n");
    const ProfileFile ini(path());
    // The later "[mill]" is not listed again, and the first spelling, "Mill", is the one returned.
    EXPECT_EQ(ini.read_sections(),
              (QStringList{QStringLiteral("Mill"), QStringLiteral("Harbeck"), QStringLiteral("Lathe 2"), QStringLiteral("Dirs")}));
    EXPECT_TRUE(ini.section_exists(QStringLiteral("LATHE 2")));
    EXPECT_FALSE(ini.section_exists(QStringLiteral("Lathe")));
    // Only the keys of the first [Mill] come back; Y under the later [mill] is not among them.
    EXPECT_EQ(ini.read_section_keys(QStringLiteral("mill")), QStringList{QStringLiteral("CommPort")});
    // A file that does not exist reads as having no sections at all.
    EXPECT_TRUE(ProfileFile(dir.filePath(QStringLiteral("none.ini"))).read_sections().isEmpty());
}

// ---- writing -------------------------------------------------------------------

struct Write {
    const char* what;
    QByteArray before; // empty: no file
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
};

TEST_F(ProfileFileTest, WritesChangeOnlyTheEntryConcerned)
{
    // Hand-made content with a comment, a line without an equals sign and blank separators, none
    // of which a write may drop or reorder.
    const QByteArray shop = "; written by hand\r\n"
                            "[Harbeck]\r\n"
                            "LastMachine=Mill\r\n"
                            "garbage line\r\n"
                            "\r\n"
                            "[Mill]\r\n"
                            "CommPort=1\r\n"
                            "; keep me\r\n"
                            "\r\n"
                            "[Lathe]\r\n"
                            "CommPort=2\r\n";
    const Write cases[] = {
        {"new file", "", "Mill", "CommPort", "3", "[Mill]\r\nCommPort=3\r\n"},
        {"existing key, other case: keeps its place and its spelling", shop, "HARBECK", "lastmachine", "Lathe",
         "; written by hand\r\n[Harbeck]\r\nLastMachine=Lathe\r\ngarbage line\r\n\r\n[Mill]\r\nCommPort=1\r\n"
         "; keep me\r\n\r\n[Lathe]\r\nCommPort=2\r\n"},
        {"new key goes to the end of its section, before the blank separator", shop, "Mill", "CommBaudRate", "9600",
         "; written by hand\r\n[Harbeck]\r\nLastMachine=Mill\r\ngarbage line\r\n\r\n[Mill]\r\nCommPort=1\r\n"
         "; keep me\r\nCommBaudRate=9600\r\n\r\n[Lathe]\r\nCommPort=2\r\n"},
        {"new key in the last section", shop, "lathe", "CommHandshake", "4",
         "; written by hand\r\n[Harbeck]\r\nLastMachine=Mill\r\ngarbage line\r\n\r\n[Mill]\r\nCommPort=1\r\n"
         "; keep me\r\n\r\n[Lathe]\r\nCommPort=2\r\nCommHandshake=4\r\n"},
        {"new section goes to the end", shop, "Grinder", "CommPort", "ttyUSB0",
         "; written by hand\r\n[Harbeck]\r\nLastMachine=Mill\r\ngarbage line\r\n\r\n[Mill]\r\nCommPort=1\r\n"
         "; keep me\r\n\r\n[Lathe]\r\nCommPort=2\r\n[Grinder]\r\nCommPort=ttyUSB0\r\n"},
        {"LF file without a final line end", "[A]\nX=1", "A", "X", "2", "[A]\r\nX=2\r\n"},
        {"empty value", "[A]\r\nX=1\r\n", "A", "X", "", "[A]\r\nX=\r\n"},
        {"8-bit text", "", "A", "Dir", "/nc/Fr\u00e4se", "[A]\r\nDir=/nc/Fr\xe4se\r\n"},
    };
    for (const Write& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        if (!c.before.isEmpty())
            put(c.before);
        // The value goes through fromUtf8 because the "8-bit text" literal holds UTF-8 source
        // bytes, while sections and keys here are plain ASCII.
        ProfileFile(path()).write_string(QString::fromLatin1(c.section), QString::fromLatin1(c.key),
                                         QString::fromUtf8(c.value));
        EXPECT_EQ(bytes(), c.after);
    }
}

// One ProfileFile both writes and reads, so its reads must see its own writes, including lookups
// spelt in another case.
TEST_F(ProfileFileTest, WrittenValuesReadBack)
{
    ProfileFile ini(path());
    ini.write_integer(QStringLiteral("M"), QStringLiteral("PunchWait"), -12);
    ini.write_bool(QStringLiteral("M"), QStringLiteral("FilterFiles"), true);
    ini.write_bool(QStringLiteral("M"), QStringLiteral("SelectStart"), false);
    ini.write_string(QStringLiteral("M"), QStringLiteral("AfterString"), QStringLiteral("%<13><10>"));
    EXPECT_EQ(ini.read_integer(QStringLiteral("m"), QStringLiteral("punchwait"), 0), -12);
    EXPECT_TRUE(ini.read_bool(QStringLiteral("M"), QStringLiteral("FilterFiles"), false));
    EXPECT_FALSE(ini.read_bool(QStringLiteral("M"), QStringLiteral("SelectStart"), true));
    EXPECT_EQ(ini.read_string(QStringLiteral("M"), QStringLiteral("AfterString"), QString()), QStringLiteral("%<13><10>"));
    // Entries appear in the order written; booleans are stored as 1 and 0, and the first write
    // creates the [M] section.
    EXPECT_EQ(bytes(), QByteArray("[M]\r\nPunchWait=-12\r\nFilterFiles=1\r\nSelectStart=0\r\nAfterString=%<13><10>\r\n"));
}

TEST_F(ProfileFileTest, EraseRemovesOneSectionWithItsLines)
{
    const QByteArray before = "[Harbeck]\r\nLastMachine=Mill\r\n[Mill]\r\nCommPort=1\r\n; note\r\n\r\n[Dirs]\r\nA=1\r\n";
    struct Case {
        const char* section;
        QByteArray after;
    };
    // Erasing a section takes every line up to the next header, so Mill's comment and blank line
    // go with it, and erasing the last section leaves Mill's trailing lines in place.
    const Case cases[] = {
        {"mill", "[Harbeck]\r\nLastMachine=Mill\r\n[Dirs]\r\nA=1\r\n"},
        {"DIRS", "[Harbeck]\r\nLastMachine=Mill\r\n[Mill]\r\nCommPort=1\r\n; note\r\n\r\n"},
        {"Harbeck", "[Mill]\r\nCommPort=1\r\n; note\r\n\r\n[Dirs]\r\nA=1\r\n"},
        {"Lathe", before}, // missing: the file stays as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        put(before);
        ProfileFile(path()).erase_section(QString::fromLatin1(c.section));
        EXPECT_EQ(bytes(), c.after);
    }
    // Erasing in a missing file creates nothing.
    QFile::remove(path());
    ProfileFile(path()).erase_section(QStringLiteral("Mill"));
    EXPECT_FALSE(QFileInfo::exists(path()));
}

// ---- writes gathered in a batch -----------------------------------------------------

// A batch ends with the bytes the same writes made one at a time, and puts them on
// disk by one replace at its commit, none before.
TEST_F(ProfileFileTest, BatchWritesGiveTheBytesOfSingleWritesInOneReplace)
{
    struct Entry {
        const char* section;
        const char* key;
        QString value;
    };
    struct Case {
        const char* what;
        QByteArray before; // empty: no file
        std::vector<Entry> writes;
    };
    const Case cases[] = {
        {"new file, two sections", "", {{"Mill", "CommPort", "3"}, {"Harbeck", "AutoKeyboard", "0"}, {"Mill", "FileType", "1"}}},
        {"a key written twice keeps one line", "[Mill]\r\nCommPort=1\r\n",
         {{"Mill", "WaitForSignal", "1"}, {"mill", "COMMPORT", "2"}, {"Mill", "WaitForSignal", "0"}}},
        {"comments, blank lines and other sections stay",
         "; hand made\r\n[Harbeck]\r\nLastMachine=Mill\r\n\r\n[Mill]\r\n; keep\r\nCommPort=1\r\n\r\n[Dirs]\r\nA=1\r\n",
         {{"Mill", "CommBaudRate", "9600"}, {"Harbeck", "AutoKeyboard", "1"}, {"Lathe", "CommPort", "2"}}},
        {"a value holding a line break splits before the next write", "",
         {{"Mill", "AfterString", "x\n[Harbeck]"}, {"Harbeck", "AutoKeyboard", "1"}}},
        {"a section name the code page cannot hold", "",
         {{"\u03a9", "CommPort", "1"}, {"\u03a9", "CommBaudRate", "9600"}}},
        {"quoted and 8-bit values", "", {{"A", "S", " x "}, {"A", "Dir", "/nc/Fr\u00e4se"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        if (!c.before.isEmpty())
            put(c.before);
        // The reference bytes come from single writes, each through a new ProfileFile, so no state
        // is shared between them.
        for (const Entry& e : c.writes)
            ProfileFile(path()).write_string(QString::fromUtf8(e.section), QString::fromUtf8(e.key), e.value);
        const QByteArray one_at_a_time = bytes();

        // The file is reset to the same starting state so the batch begins where the single writes
        // began.
        QFile::remove(path());
        if (!c.before.isEmpty())
            put(c.before);
        // The cache counts file replacements, which is how the test sees that a commit replaces
        // the file once.
        ProfileCache cache;
        // Braces give a ProfileBatch built over a temporary ProfileFile that uses this cache.
        ProfileBatch batch{ProfileFile(path(), cache)};
        for (const Entry& e : c.writes)
            batch.write_string(QString::fromUtf8(e.section), QString::fromUtf8(e.key), e.value);
        // Before commit the disk still holds the old bytes; in the no-file cases both sides are
        // empty.
        EXPECT_EQ(bytes(), c.before);
        EXPECT_EQ(cache.replacements(), 0u);
        batch.commit();
        EXPECT_EQ(bytes(), one_at_a_time);
        EXPECT_EQ(cache.replacements(), 1u);
    }
}

// A batch without an explicit cache stores integers and booleans in the text that single writes
// use: -12, 1 and 0.
TEST_F(ProfileFileTest, BatchIntegersAndBooleansAreWrittenAsSingleWritesWriteThem)
{
    ProfileBatch batch{ProfileFile(path())};
    batch.write_integer(QStringLiteral("M"), QStringLiteral("PunchWait"), -12);
    batch.write_bool(QStringLiteral("M"), QStringLiteral("FilterFiles"), true);
    batch.write_bool(QStringLiteral("M"), QStringLiteral("SelectStart"), false);
    batch.commit();
    EXPECT_EQ(bytes(), QByteArray("[M]\r\nPunchWait=-12\r\nFilterFiles=1\r\nSelectStart=0\r\n"));
}

// ---- failed writes ---------------------------------------------------------------

// Makes writes in the folder fail for as long as it lives, or says why it cannot.
class WriteBlocker {
public:
    // A base with a virtual destructor, so the owning unique_ptr undoes whichever block was
    // applied.
    virtual ~WriteBlocker() = default;
    // An empty reason means the block is in effect; any other text says why the case must be
    // skipped.
    virtual QString skip_reason() const { return QString(); }
};

// With no write permission on the folder, no file can be created, renamed or removed in it, though
// the existing file's own permissions are left unchanged.
class ReadOnlyFolder : public WriteBlocker {
public:
    explicit ReadOnlyFolder(const QString& folder) : folder_(folder)
    {
        QFile(folder_).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // Full owner rights are restored so later cases can write and QTemporaryDir can delete the
    // folder.
    ~ReadOnlyFolder() override { QFile(folder_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); }
    QString skip_reason() const override
    {
        // Folder permissions do not stop the superuser.
        return ::geteuid() == 0 ? QStringLiteral("running as root") : QString();
    }

private:
    QString folder_;
};

// The process may write no file longer than a few bytes (works for root too).
class FileSizeLimit : public WriteBlocker {
public:
    FileSizeLimit()
    {
        // SIGXFSZ is ignored so that writing past the limit fails with EFBIG ("File too large")
        // instead of killing the test process.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit tight = old_;
        // Eight bytes is less than any test file used with this block, so rewriting one exceeds
        // the limit while reading is unaffected.
        tight.rlim_cur = 8;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FileSizeLimit() override
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    // The handler in force before SIG_IGN was set, so the destructor can put it back.
    void (*old_handler_)(int) = nullptr;
};

// The folder is a file system that is full: a small tmpfs mounted over it, holding what
// the folder held. On its end the files on it come back into the folder beneath.
// Mounting needs the superuser.
class FullDisk : public WriteBlocker {
public:
    explicit FullDisk(const QString& folder) : folder_(folder)
    {
        // The folder's current files are saved in memory, because mounting over the folder hides
        // them.
        const QStringList names = QDir(folder_).entryList(QDir::Files | QDir::Hidden);
        std::vector<std::pair<QString, QByteArray>> files;
        for (const QString& name : names) {
            QFile f(folder_ + u'/' + name);
            files.emplace_back(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        }
        // One page: the files there now fill it.
        if (::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", 0, "size=4k") != 0) {
            // On a failed mount mounted_ stays false, so the destructor leaves the folder alone.
            skip_ = QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // Set before copying back, so the destructor unmounts even if the copy did not fit.
        mounted_ = true;
        for (const auto& [name, bytes] : files) {
            QFile f(folder_ + u'/' + name);
            // A short write or a failed flush marks the case as skipped instead of testing on a
            // partial copy.
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
                skip_ = QStringLiteral("the files do not fit on the tmpfs");
        }
    }
    // Whatever the tmpfs holds is saved, the mount is detached, the files left in the folder
    // beneath are deleted, and the saved files are written in their place.
    ~FullDisk() override
    {
        if (!mounted_)
            return;
        std::vector<std::pair<QString, QByteArray>> files;
        for (const QString& name : QDir(folder_).entryList(QDir::Files | QDir::Hidden)) {
            QFile f(folder_ + u'/' + name);
            files.emplace_back(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        }
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
        // These are the files hidden under the mount since construction, which may differ from
        // what the tmpfs now holds.
        for (const QString& name : QDir(folder_).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(folder_ + u'/' + name);
        for (const auto& [name, bytes] : files) {
            QFile f(folder_ + u'/' + name);
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
    }
    QString skip_reason() const override
    {
        // The superuser check comes first, so without root the reason is always that one, whatever
        // skip_ holds.
        if (::geteuid() != 0)
            return QStringLiteral("mounting needs the superuser");
        return skip_;
    }

private:
    QString folder_;
    QString skip_;
    bool mounted_ = false;
};

TEST_F(ProfileFileTest, FailedWriteThrowsAndKeepsTheOldFileByteForByte)
{
    const QByteArray before = "; hand made\r\n[Harbeck]\r\nLastMachine=Mill\r\n[Mill]\r\nCommPort=1\r\n";
    struct Case {
        const char* what;
        // Each case builds its blocker only when called, so the block is applied after put and
        // lifted before the file is checked.
        std::function<std::unique_ptr<WriteBlocker>()> block;
        std::function<void(ProfileFile&)> write;
        const char* reason; // the system's, in the message
    };
    const QString folder = dir.path();
    // A batch over an existing ProfileFile: commit is where its writes must fail.
    const auto write_batch = [](ProfileFile& f) {
        ProfileBatch batch(f);
        batch.write_integer(QStringLiteral("Mill"), QStringLiteral("CommPort"), 2);
        batch.write_bool(QStringLiteral("Harbeck"), QStringLiteral("AutoKeyboard"), false);
        batch.commit();
    };
    const Case cases[] = {
        {"read-only folder, changed key", [&] { return std::make_unique<ReadOnlyFolder>(folder); },
         [](ProfileFile& f) { f.write_string(QStringLiteral("Harbeck"), QStringLiteral("LastMachine"), QStringLiteral("Lathe")); },
         "Permission denied"},
        {"read-only folder, erase", [&] { return std::make_unique<ReadOnlyFolder>(folder); },
         [](ProfileFile& f) { f.erase_section(QStringLiteral("Mill")); }, "Permission denied"},
        {"file size limit, new section", [] { return std::make_unique<FileSizeLimit>(); },
         [](ProfileFile& f) { f.write_integer(QStringLiteral("Lathe"), QStringLiteral("CommPort"), 2); }, "File too large"},
        {"file size limit, erase", [] { return std::make_unique<FileSizeLimit>(); },
         [](ProfileFile& f) { f.erase_section(QStringLiteral("Harbeck")); }, "File too large"},
        {"read-only folder, batch", [&] { return std::make_unique<ReadOnlyFolder>(folder); }, write_batch,
         "Permission denied"},
        {"file size limit, batch", [] { return std::make_unique<FileSizeLimit>(); }, write_batch, "File too large"},
        {"full disk, new section", [&] { return std::make_unique<FullDisk>(folder); },
         [](ProfileFile& f) { f.write_integer(QStringLiteral("Lathe"), QStringLiteral("CommPort"), 2); },
         "No space left on device"},
        {"full disk, batch", [&] { return std::make_unique<FullDisk>(folder); }, write_batch, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old file is written before the block, because FullDisk copies it onto the tmpfs and
        // ReadOnlyFolder then forbids replacing it.
        put(before);
        bool threw = false;
        QString message;
        QString skip;
        {
            // The blocker lives only within this scope, so bytes() and files_in_folder() below
            // look at the folder after the block has been lifted and, for FullDisk, after the
            // files have been copied back.
            const auto blocker = c.block();
            skip = blocker->skip_reason();
            if (skip.isEmpty()) {
                // Built while the block is in place; the constructor must still read the file.
                ProfileFile ini(path());
                EXPECT_TRUE(ini.section_exists(QStringLiteral("Mill"))); // parsed before the write
                // Only ProfileWriteError is caught; any other exception propagates and fails the
                // test.
                try {
                    c.write(ini);
                } catch (const ProfileWriteError& e) {
                    threw = true;
                    message = QString::fromUtf8(e.what());
                }
                // What was parsed is the file as it still is.
                EXPECT_EQ(ini.read_string(QStringLiteral("Harbeck"), QStringLiteral("LastMachine"), QString()),
                          QStringLiteral("Mill"));
                // After a failed write the same object still reads the old content, with no
                // partial change kept in memory.
                EXPECT_EQ(ini.read_sections(), (QStringList{QStringLiteral("Harbeck"), QStringLiteral("Mill")}));
                EXPECT_FALSE(ini.section_exists(QStringLiteral("Lathe")));
            }
        }
        // A skipped case prints a note and counts as passed, so a run without root tests only the
        // blocks that need no root.
        if (!skip.isEmpty()) {
            std::printf("[   NOTE   ] %s skipped: %s\n", c.what, qPrintable(skip));
            continue;
        }
        EXPECT_TRUE(threw);
        // The message names the file's path and the system's text for the error, for example
        // "Cannot write …/dnc.ini: Permission denied".
        EXPECT_EQ(message, QStringLiteral("Cannot write %1: %2").arg(path(), QString::fromLatin1(c.reason)));
        // Byte-for-byte equality with the old file shows the failed write left nothing changed on
        // disk.
        EXPECT_EQ(bytes(), before);
        // No half-written temporary file is left beside it.
        EXPECT_EQ(files_in_folder(), QStringList{QStringLiteral("dnc.ini")});
    }
}

} // namespace
