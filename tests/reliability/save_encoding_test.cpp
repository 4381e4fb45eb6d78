// Saving never drops a character: a program is saved in the encoding it was loaded in
// (its byte-order mark kept), and text without one is saved in Windows-1252 or, when a
// character has no byte there, refused with the line named instead of written as "?".
#include "base/message_box.h"
#include "base/program_document.h"
#include "files/file_error.h"
#include "files/program_files.h"
#include "support/test_context.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kOmega = "\xCE\xA9";        // Ω U+03A9
const std::string kEmptySet = "\xE2\x88\x85"; // ∅ U+2205
const std::string kClef = "\xF0\x9D\x84\x9E"; // 𝄞 U+1D11E, two UTF-16 units

// Builds a QString from UTF-8 bytes, taking the length from the std::string, so embedded zero
// bytes do not end the text early.
QString u8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Copies the raw bytes with an explicit length, so the save output can be compared byte for byte,
// zeros included.
QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Encodes text as UTF-16 with its byte-order mark in front: FF FE for little-endian, FE FF for
// big-endian.
QByteArray utf16(const QString& text, bool le)
{
    QByteArray out = le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar c : text) {
        // Each QChar is one UTF-16 unit, split into its high and low byte. For example, U+03A9
        // becomes A9 03 when little-endian. A character outside the BMP such as kClef arrives as
        // two surrogate units, and each one is written on its own.
        const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
        out.append(le ? lo : hi).append(le ? hi : lo);
    }
    return out;
}

TEST(SaveEncoding, AUtf8FileWithAMarkIsSavedAsItWasRead)
{
    // The file starts with a UTF-8 mark and ends its lines with CR LF. Saving must give back this
    // exact byte string, mark and line ends included.
    const std::string file = "\xEF\xBB\xBF(" + kOmega + " " + kEmptySet + ")\r\nG01 X1\r\n(" + kClef + ")\r\n";
    ProgramDocument doc;
    doc.load_bytes(file);
    EXPECT_EQ(doc.encoding(), TextEncoding::Utf8);
    EXPECT_EQ(doc.line_text(1), u8("(" + kOmega + " " + kEmptySet + ")"));
    EXPECT_EQ(doc.save_bytes(), bytes(file));
    // Edits keep the encoding.
    doc.append_line(u8(kOmega));
    // The appended line comes out in UTF-8 with the same CR LF ending as the loaded lines.
    EXPECT_EQ(doc.save_bytes(), bytes(file + kOmega + "\r\n"));
}

TEST(SaveEncoding, AUtf8FileWithAnInvalidByteComesBackByteForByte)
{
    // 0xFF can never appear in UTF-8. The byte has to survive the load and come back unchanged,
    // not be replaced.
    const std::string file = "\xEF\xBB\xBF" "A\xFF" "B\r\n";
    ProgramDocument doc;
    doc.load_bytes(file);
    EXPECT_EQ(doc.save_bytes(), bytes(file));
}

TEST(SaveEncoding, Utf16FilesAreSavedInTheirByteOrder)
{
    for (const bool le : {true, false}) {
        SCOPED_TRACE(le ? "UTF-16LE" : "UTF-16BE");
        // The text mixes a BMP character and a surrogate pair, so both byte orders are tested with
        // one- and two-unit characters.
        const QString text = u8("(" + kOmega + ")\r\nN1 G01\r\n(" + kClef + ")\r\n");
        ProgramDocument doc;
        doc.load_bytes(utf16(text, le).toStdString());
        EXPECT_EQ(doc.encoding(), le ? TextEncoding::Utf16LE : TextEncoding::Utf16BE);
        EXPECT_EQ(doc.line_count(), 3);
        EXPECT_EQ(doc.save_bytes(), utf16(text, le));
    }
}

TEST(SaveEncoding, TheCodePageRoundTripsEveryByte)
{
    // Received text comes through the code page, so it always goes back in it.
    std::string all;
    // Takes every byte value from 1 to 255 except CR and LF, 253 bytes in all. Zero is left out.
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            all.push_back(static_cast<char>(b));
    ProgramDocument doc;
    doc.load_bytes(all + "\r\n");
    // The same bytes are added as a raw line as well. Loaded and appended lines must therefore
    // both map back to their original bytes.
    doc.append_line_bytes(all);
    EXPECT_EQ(doc.encoding(), TextEncoding::CodePage);
    // A result of 0 means every line can be encoded.
    EXPECT_EQ(doc.first_unencodable_line(), 0);
    EXPECT_EQ(doc.save_bytes(), bytes(all + "\r\n" + all + "\r\n"));
}

TEST(SaveEncoding, ACharacterTheCodePageCannotHoldIsRefusedWithItsLine)
{
    struct Case {
        const char* what;
        std::string character;
    };
    // The first two characters are single UTF-16 units. The third is a surrogate pair, so the
    // check must treat the pair as one character.
    for (const Case& c : {Case{"omega", kOmega}, Case{"empty set", kEmptySet}, Case{"a pair of UTF-16 units", kClef}}) {
        SCOPED_TRACE(c.what);
        ProgramDocument doc;
        doc.load_bytes("%\r\nO1 (\xE9)\r\n");
        doc.append_line(u8("(TOOL " + c.character + "10)"));
        doc.append_line(u8(kOmega));
        QString character;
        EXPECT_EQ(doc.first_unencodable_line(&character), 3);
        EXPECT_EQ(character, u8(c.character));
        try {
            doc.save_bytes();
            // Reached only if save_bytes returned instead of throwing.
            ADD_FAILURE() << "saved as \"?\"";
        } catch (const UnencodableText& e) {
            EXPECT_EQ(e.line, 3);
            EXPECT_EQ(e.character, u8(c.character));
            EXPECT_EQ(std::string(e.what()), "Line 3 holds \"" + c.character + "\", which Windows-1252 cannot store");
        }
    }
}

TEST(SaveEncoding, ANewTextIsInTheCodePage)
{
    ProgramDocument doc;
    doc.load_bytes("\xEF\xBB\xBFN1\r\n");
    ASSERT_EQ(doc.encoding(), TextEncoding::Utf8);
    doc.clear(); // Clear, or a receive starting
    EXPECT_EQ(doc.encoding(), TextEncoding::CodePage);
    // The length 6 is given explicitly because the UTF-16 bytes contain zeros, which would end a
    // plain C string.
    doc.load_bytes(std::string("\xFF\xFEN\0" "1\0", 6));
    ASSERT_EQ(doc.encoding(), TextEncoding::Utf16LE);
    doc.set_text("N2"); // a Mazatrol listing
    EXPECT_EQ(doc.encoding(), TextEncoding::CodePage);
    doc.load_bytes("\xEF\xBB\xBFN1\r\n");
    // The second load has no mark, so the encoding of the earlier UTF-8 load must not carry over.
    doc.load_bytes("N3\r\n"); // another file, without a mark
    EXPECT_EQ(doc.encoding(), TextEncoding::CodePage);
}

// The window: the save panel writes what was loaded in its own encoding, and refuses a
// character the code page cannot hold with the line named, keeping the text.
class WindowSaveEncodingTest : public ::testing::Test {
protected:
    // Marks the window as shown and lists a fresh progs folder with .nc as the default extension.
    void SetUp() override
    {
        ctx().browser.window_shown = true;
        folder = ctx().data_folder + "progs/";
        ASSERT_TRUE(QDir().mkpath(folder));
        ctx().panel.default_ext = ".nc";
        ctx().browser.list_folder(folder);
    }
    AppContext& ctx() { return *app.ctx; }
    ProgramFiles& files() { return app.ctx->files; }
    void put(const QString& name, const QByteArray& content)
    {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray get(const QString& name) const
    {
        QFile f(folder + name);
        // A missing file reads as "<missing>", so it never equals any expected content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void save_as(const QString& name)
    {
        files().open_save_panel_for_editor();
        files().save_panel.file_name = name;
        // Queues a Yes for a question the save asks, such as overwriting an existing file.
        app.host.answers = {AnswerYes};
        files().confirm_save_panel();
    }

    TestApp app;
    QString folder;
};

TEST_F(WindowSaveEncodingTest, AProgramWithAMarkIsSavedWithItsMarkAndCharacters)
{
    const QByteArray file = bytes("\xEF\xBB\xBF%\r\nO1 (" + kOmega + " " + kEmptySet + ")\r\nM30\r\n%\r\n");
    put("BOM.nc", file);
    files().load_program(folder + "BOM.nc");
    save_as("COPY.nc");
    EXPECT_EQ(app.host.status, "File Saved");
    EXPECT_EQ(get("COPY.nc"), file);
}

TEST_F(WindowSaveEncodingTest, ACharacterWithoutAByteIsRefusedNamingTheLine)
{
    put("OLD.nc", "%\r\nOLD\r\n%\r\n");
    ctx().document.set_text(u8("%\nO1\n(D" + kEmptySet + "12)\n%"));
    ctx().document.set_modified(true);
    save_as("OLD.nc");
    EXPECT_NE(app.host.status, "File Saved");
    EXPECT_TRUE(files().save_panel.visible);
    EXPECT_TRUE(ctx().document.modified());
    EXPECT_EQ(ctx().document.line_text(3), u8("(D" + kEmptySet + "12)"));
    // The file already on disk must be left untouched by the refused save.
    EXPECT_EQ(get("OLD.nc"), "%\r\nOLD\r\n%\r\n");
    ASSERT_FALSE(app.host.messages.isEmpty());
    EXPECT_EQ(app.host.messages.back(),
              compose_message(u8("Cannot save file \"") + folder + u8("OLD.nc\". Line 3 holds \"" + kEmptySet +
                                                                     "\", which Windows-1252 cannot store; nothing was written."),
                              QString()));
    // Hidden files are listed too, so a leftover temporary file would make this fail.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"OLD.nc"});
}

} // namespace
