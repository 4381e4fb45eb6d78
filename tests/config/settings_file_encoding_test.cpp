// dnc.ini as Windows editors leave it: any line end, UTF-8 or UTF-16 with a
// byte-order mark; read, written back in the same encoding, and re-read when it
// changes on disk.
#include "config/profile_document.h"
#include "config/profile_file.h"
#include "config/settings_store.h"
#include "support/test_context.h"
#include "support/utf8_text.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The bytes a Windows editor saves the text as. Independent of the program's own
// coding: the test spells out each encoding.
struct Encoding {
    const char* name;
    std::function<QByteArray(const QString&)> encode;
    bool holds_any_character;
};

QByteArray utf16(const QString& text, bool little_endian)
{
    QByteArray out(little_endian ? "\xFF\xFE" : "\xFE\xFF");
    for (QChar c : text) {
        const char lo = static_cast<char>(c.unicode() & 0xFF), hi = static_cast<char>(c.unicode() >> 8);
        out.append(little_endian ? lo : hi).append(little_endian ? hi : lo);
    }
    return out;
}

const Encoding encodings[] = {
    {"Windows-1252 (no mark)", [](const QString& t) { return t.toLatin1(); }, false},
    {"UTF-8 with its mark", [](const QString& t) { return QByteArray("\xEF\xBB\xBF") + t.toUtf8(); }, true},
    {"UTF-16LE with its mark", [](const QString& t) { return utf16(t, true); }, true},
    {"UTF-16BE with its mark", [](const QString& t) { return utf16(t, false); }, true},
};

// What Windows-1252 keeps of a text: "?" for a character it cannot hold.
QString as_held(const QString& text, const Encoding& e)
{
    if (e.holds_any_character)
        return text;
    QString held = text;
    for (QChar& c : held)
        if (c.unicode() > 0xFF)
            c = u'?';
    return held;
}

class SettingsFileEncodingTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("dnc.ini")); }
    void put(const QByteArray& bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray bytes() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(SettingsFileEncodingTest, AnyLineEndInAnyEncodingReads)
{
    struct Ends {
        const char* what;
        const char* text; // "|" marks each line end
        const char* ends; // one line end per "|", in turn: r (CR), n (LF), b (CR LF)
    };
    const Ends cases[] = {
        {"CR only", "; Fräse Ω|[Harbeck]|LastMachine=Mill Ω||[Mill]|CommPort=3|", "rrrrrr"},
        {"LF only", "; Fräse Ω|[Harbeck]|LastMachine=Mill Ω||[Mill]|CommPort=3|", "nnnnnn"},
        {"CR LF", "; Fräse Ω|[Harbeck]|LastMachine=Mill Ω||[Mill]|CommPort=3|", "bbbbbb"},
        {"mixed, a blank line ended by LF then CR", "; Fräse Ω|[Harbeck]|LastMachine=Mill Ω||[Mill]|CommPort=3", "rbnrr"},
    };
    for (const Encoding& e : encodings) {
        for (const Ends& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ", " + c.what);
            QString text;
            int end = 0;
            for (QChar ch : str(c.text)) {
                if (ch != u'|') {
                    text += ch;
                    continue;
                }
                const char kind = c.ends[end++];
                text += kind == 'r' ? QStringLiteral("\r") : kind == 'n' ? QStringLiteral("\n") : QStringLiteral("\r\n");
            }
            put(e.encode(as_held(text, e)));
            const ProfileFile ini(path());
            EXPECT_EQ(ini.read_sections(), (QStringList{str("Harbeck"), str("Mill")}));
            EXPECT_EQ(ini.read_string(str("harbeck"), str("LastMachine"), str("DEF")), as_held(str("Mill Ω"), e));
            EXPECT_EQ(ini.read_integer(str("Mill"), str("CommPort"), 0), 3);
            EXPECT_EQ(ini.read_section_keys(str("Harbeck")), QStringList{str("LastMachine")});
            EXPECT_FALSE(ini.has_text_but_no_section());
        }
    }
}

// A write keeps the file's encoding and its byte-order mark; every line of the new
// file ends in CR LF, as Windows writes them.
TEST_F(SettingsFileEncodingTest, WritesKeepTheEncodingTheFileWasReadIn)
{
    const QString before = str("; Fräse Ω\r[Harbeck]\rLastMachine=Mill\r[Mill]\rCommPort=1\r");
    const QString after = str("; Fräse Ω\r\n[Harbeck]\r\nLastMachine=Drehbank Ω\r\n[Mill]\r\nCommPort=1\r\n"
                              "CommBaudRate=9600\r\n[Ωmega]\r\nDefaultDir=/nc/Ω\r\n");
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.name);
        put(e.encode(as_held(before, e)));
        {
            ProfileFile ini(path());
            ini.write_string(str("Harbeck"), str("LastMachine"), str("Drehbank Ω"));
            ProfileBatch batch(ini);
            batch.write_integer(str("Mill"), str("CommBaudRate"), 9600);
            batch.write_string(str("Ωmega"), str("DefaultDir"), str("/nc/Ω"));
            batch.commit();
        }
        EXPECT_EQ(bytes().toHex(' '), e.encode(as_held(after, e)).toHex(' '));
        const ProfileFile again(path());
        EXPECT_EQ(again.read_string(str("Harbeck"), str("LastMachine"), QString()), as_held(str("Drehbank Ω"), e));
        EXPECT_EQ(again.read_string(as_held(str("Ωmega"), e), str("DefaultDir"), QString()), as_held(str("/nc/Ω"), e));

        // Erasing a section keeps the encoding too.
        ProfileFile(path()).erase_section(str("Mill"));
        QString erased = as_held(after, e);
        erased.remove(str("[Mill]\r\nCommPort=1\r\nCommBaudRate=9600\r\n"));
        EXPECT_EQ(bytes().toHex(' '), e.encode(erased).toHex(' '));
    }
}

// UTF-16 saved without its mark (Notepad's "UTF-16 LE" without a BOM, some tools)
// reads as it would with the mark; the first write puts the mark in.
TEST_F(SettingsFileEncodingTest, Utf16WithoutItsMarkReads)
{
    const QString text = str("; Fräse Ω\r\n[Harbeck]\r\nLastMachine=Mill Ω\r\n[Mill]\r\nCommPort=3\r\n");
    for (const bool little_endian : {true, false}) {
        SCOPED_TRACE(little_endian ? "UTF-16LE" : "UTF-16BE");
        put(utf16(text, little_endian).mid(2));
        {
            const ProfileFile ini(path());
            EXPECT_EQ(ini.read_sections(), (QStringList{str("Harbeck"), str("Mill")}));
            EXPECT_EQ(ini.read_string(str("Harbeck"), str("LastMachine"), str("DEF")), str("Mill Ω"));
            EXPECT_EQ(ini.read_integer(str("Mill"), str("CommPort"), 0), 3);
            EXPECT_FALSE(ini.has_text_but_no_section());
        }
        ProfileFile(path()).write_integer(str("Mill"), str("CommPort"), 4);
        EXPECT_EQ(bytes().toHex(' '), utf16(QString(text).replace(str("=3"), str("=4")), little_endian).toHex(' '));
    }
}

// A file that is nothing but its mark is an empty file of that encoding; a file made
// new is Windows-1252.
TEST_F(SettingsFileEncodingTest, AMarkAloneSetsTheEncodingOfAnEmptyFile)
{
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.name);
        put(e.encode(QString()));
        ProfileFile(path()).write_string(str("A"), str("K"), str("ä"));
        EXPECT_EQ(bytes().toHex(' '), e.encode(str("[A]\r\nK=ä\r\n")).toHex(' '));
    }
    QFile::remove(path());
    ProfileFile(path()).write_string(str("A"), str("K"), str("ä"));
    EXPECT_EQ(bytes(), QByteArray("[A]\r\nK=\xe4\r\n"));
}

// ---- the parsed file kept between reads ----------------------------------------------

// Another program's change, however made, shows at the next read: even a change of
// the same size, moments after the last, that leaves the file where it was.
TEST_F(SettingsFileEncodingTest, TheCacheSeesAChangeMadeOnDiskBehindItsBack)
{
    struct Change {
        const char* what;
        std::function<void()> make;
        const char* value; // read afterwards with the default "DEF"
    };
    const auto overwrite_in_place = [this](const QByteArray& b) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite)); // no truncation: the same file throughout
        f.write(b);
        f.resize(b.size());
    };
    const Change changes[] = {
        {"the same size, in place", [&] { overwrite_in_place("[Mill]\r\nCommPort=7\r\n"); }, "7"},
        {"replaced by another file", [&] {
             QSaveFile f(path());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[Mill]\r\nCommPort=12\r\n");
             ASSERT_TRUE(f.commit());
         }, "12"},
        {"re-encoded as UTF-16", [&] { put(utf16(str("[Mill]\r\nCommPort=13\r\n"), true)); }, "13"},
        {"removed", [&] { QFile::remove(path()); }, "DEF"},
        {"made again", [&] { put("[Mill]\nCommPort=5\n"); }, "5"},
        {"written by another ProfileFile", [&] { ProfileFile(path()).write_integer(str("Mill"), str("CommPort"), 6); }, "6"},
    };
    put("[Mill]\r\nCommPort=3\r\n");
    ProfileCache cache;
    const ProfileFile ini(path(), cache);
    ASSERT_EQ(ini.read_string(str("Mill"), str("CommPort"), str("DEF")), str("3"));
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_EQ(ini.read_string(str("Mill"), str("CommPort"), str("DEF")), str(c.value));
    }
}

TEST_F(SettingsFileEncodingTest, TheCacheParsesAnUnchangedFileOnce)
{
    put("[Mill]\r\nCommPort=3\r\n");
    ProfileCache cache;
    const auto first = cache.load(path());
    EXPECT_EQ(cache.load(path()), first);
    // Our own write is kept as written: the next read takes it from the cache.
    ProfileFile(path(), cache).write_integer(str("Mill"), str("CommPort"), 4);
    const auto written = cache.load(path());
    EXPECT_NE(written, first);
    EXPECT_EQ(cache.load(path()), written);
    EXPECT_EQ(ProfileFile(path(), cache).read_integer(str("Mill"), str("CommPort"), 0), 4);
    // A fresh cache starts cold, with its own parse.
    ProfileCache other;
    EXPECT_NE(other.load(path()), written);
}

// Everything read through a cache after its own writes is what a fresh read of the
// file gives, whatever the writes did to the file's layout.
TEST_F(SettingsFileEncodingTest, AfterItsOwnWritesTheCacheReadsAsTheFileOnDisk)
{
    struct Write {
        const char* what;
        std::function<void(ProfileFile&)> write;
    };
    const auto set = [](const char* section, const char* key, const char* value) {
        return [=](ProfileFile& f) { f.write_string(str(section), str(key), str(value)); };
    };
    const Write writes[] = {
        {"a new key in the first section moves the later ones", set("Harbeck", "AutoKeyboard", "0")},
        {"an existing key in the last section", set("lathe", "COMMPORT", "4")},
        {"a new key after a comment", set("Mill", "CommBaudRate", "9600")},
        {"a key spelt in another case", set("MILL", "commbaudrate", "4800")},
        {"a new section", set("Grinder", "CommPort", "ttyUSB0")},
        {"a value that breaks the line and opens a section", set("Mill", "AfterString", "x\n[Harbeck]\nK=v")},
        {"a key that reads as a section header", set("Lathe", "[Mill]", "1")},
        {"a name Windows-1252 cannot hold", set("Ω", "CommPort", "2")},
        {"then a key of that name", set("?", "DefaultExt", ".nc")},
        {"a quoted value", set("Grinder", "AfterString", " %<13> ")},
        {"erasing a section in the middle", [](ProfileFile& f) { f.erase_section(str("mill")); }},
        {"writing to the section after it", set("Lathe", "FileType", "1")},
        {"erasing the last section", [](ProfileFile& f) { f.erase_section(str("?")); }},
    };
    put("; shop\r[Harbeck]\rLastMachine=Mill\r\r[Mill]\rCommPort=1\r; keep\r\r[Lathe]\rCommPort=2\r[mill]\rX=1\r");
    ProfileCache cache;
    ProfileFile cached(path(), cache);
    ASSERT_EQ(cached.read_sections().size(), 3);
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        w.write(cached);
        const ProfileFile fresh(path());
        ASSERT_EQ(cached.read_sections(), fresh.read_sections());
        for (const QString& section : fresh.read_sections()) {
            ASSERT_EQ(cached.read_section_keys(section), fresh.read_section_keys(section)) << section.toStdString();
            for (const QString& key : fresh.read_section_keys(section))
                EXPECT_EQ(cached.read_string(section, key, str("DEF")), fresh.read_string(section, key, str("DEF")))
                    << section.toStdString() << "/" << key.toStdString();
        }
    }
    // In file order: the key "[Mill]" opened a section before the second [mill].
    EXPECT_EQ(cached.read_sections(), (QStringList{str("Harbeck"), str("Lathe"), str("Mill"), str("Grinder")}));
}

// ---- a file nothing can be read from -----------------------------------------------

TEST(SettingsFileWarning, AFileWithTextButNoSectionIsReportedOnceAtLoad)
{
    struct Case {
        const char* what;
        QByteArray ini; // empty: no file
        bool warned;
    };
    const Case cases[] = {
        {"no file", "", false},
        {"an empty file", "\r\n \r\n\t\r\n", false},
        {"a mark alone", "\xFF\xFE", false},
        {"settings", "[Harbeck]\r\nLastMachine=Mill\r\n[Mill]\r\n", false},
        {"entries without a section", "LastMachine=Mill\r\nCommPort=3\r\n", true},
        {"UTF-16 entries without a section", utf16(str("CommPort=3\r\n"), true), true},
        {"an unclosed header", "[Mill\r\nCommPort=3\r\n", true},
        {"comments only", "; the shop's settings\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestApp app;
        if (!c.ini.isEmpty())
            app.write_ini(c.ini);
        load_global_settings(*app.ctx);
        if (!c.warned) {
            EXPECT_TRUE(app.host.messages.isEmpty()) << app.host.messages.join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(app.host.messages.size(), 1);
        const QString& message = app.host.messages.front();
        EXPECT_TRUE(message.contains(app.ctx->ini_path())) << message.toStdString();
        EXPECT_TRUE(message.contains(str("default settings"))) << message.toStdString();
        EXPECT_EQ(app.ctx->machine_list, QStringList{str("Default")});
        // Loading the file again says nothing more.
        app.ctx->shortcuts.LoadDirectories();
        load_machine_format(*app.ctx, current_machine_name(*app.ctx));
        EXPECT_EQ(app.host.messages.size(), 1);
    }
}

} // namespace

// Windows-1252 text that holds zero bytes (a damaged file) stays Windows-1252 when
// written back: the line ends the writer adds must not make it look like UTF-16.
TEST(ProfileDocumentEncoding, ZeroBytesInWindows1252SurviveAWriteBack)
{
    const QByteArray files[] = {
        QByteArray("\0", 1),
        QByteArray("K=\0", 3),
        QByteArray("[Mill]\nNote=\0", 13),
    };
    for (const QByteArray& file : files) {
        SCOPED_TRACE(file.toHex(' ').toStdString());
        const ProfileDocument doc = ProfileDocument::parse(file);
        ASSERT_EQ(doc.encoding(), ProfileEncoding::Windows1252);
        const ProfileDocument again = ProfileDocument::parse(doc.bytes());
        EXPECT_EQ(again.encoding(), ProfileEncoding::Windows1252);
        EXPECT_EQ(again.section_names(), doc.section_names());
        for (const QString& section : doc.section_names())
            EXPECT_EQ(again.value(section, str("Note")), doc.value(section, str("Note")));
    }
}
