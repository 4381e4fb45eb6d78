/*
 * Tests the Mazatrol header listing. Fixtures build 133-byte blocks in memory and write them to
 * temporary files, and each case checks that reading the file and listing the same bytes give the
 * same lines and control index. Further tests cover the field helpers: the byte order of hex
 * words, the work number, the block count and the description decoding. They also cover the
 * control lookup by the first block's code, and show_mazatrol_file_info, which replaces the
 * document text with the listing or reports "Not a Mazatrol File".
 */
#include "mazatrol/control_table.h"
#include "mazatrol/header_fields.h"
#include "mazatrol/header_listing.h"
#include "mazatrol/mazatrol_files.h"
#include "support/test_context.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Every block starts with STX and ends with EOT; block() and the fixtures below rely on both.
constexpr char STX = '\x02';
constexpr char EOT = '\x04';
// This line opens the listing and each program entry in it.
const QString kDashes = QStringLiteral("---------------");

// A piece of text that block() writes over the filler at a zero-based byte offset.
struct Field {
    int pos;
    QByteArray text;
};

// One 133-byte block as a control writes it: STX, the type code, "0" digits as
// filler, the given fields at their offsets, EOT last.
QByteArray block(const QByteArray& code, std::initializer_list<Field> fields = {})
{
    // The '0' filler makes every field a test leaves out decode as zero, which is why many
    // expected entries show "0" blocks.
    QByteArray b(kMazatrolSliceSize, '0');
    b[0] = STX;
    // The code must be four bytes; any other length would change the block's size and move the
    // EOT.
    b.replace(1, 4, code);
    for (const Field& f : fields)
        b.replace(f.pos, f.text.size(), f.text);
    b[kMazatrolSliceSize - 1] = EOT;
    return b;
}

// The first block of a T1 file: "p08", STX, then data.
QByteArray t1_block()
{
    QByteArray b(kMazatrolSliceSize, '0');
    // These four bytes replace the leading STX, so the block starts with 'p'; the lookup test
    // expects this prefix to mean T1.
    b.replace(0, 4, QByteArray("p08\x02", 4));
    b[kMazatrolSliceSize - 1] = EOT;
    return b;
}

// Text as the controls keep it: each character as two upper-case hex digits.
QByteArray hex(const QByteArray& text)
{
    // For example, hex("AB") gives "4142".
    return text.toHex().toUpper();
}

// One listing entry is four lines: the separator, then the work number, block count and
// description exactly as given.
QStringList program(const QString& work_no, const QString& blocks, const QString& description)
{
    return {kDashes, "Work No: " + work_no, "Blocks: " + blocks, "Description: " + description};
}

QStringList lines_of(const QString& text)
{
    // Empty text gives an empty list, not one empty line, so the rejected cases can expect {}; the
    // listing separates lines with CRLF.
    return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
}

// An M32 file with two programs, a data block and an "1120" block that only MRO lists.
QByteArray m32_two_programs()
{
    // The first 1100 block has count "000C" = 12, work number "03E8" = 1000 and description
    // "SHAFT", which lists as program("1000", "12", "SHAFT"). The second has 5, "03E9" = 1001 and
    // "  FLANGE  ", listed trimmed as "FLANGE". The 1200 and 1120 blocks add no entry for M32.
    return block("3121") + block("3000")
           + block("1100", {{7, "000C"}, {15, "03E8"}, {23, hex("SHAFT")}})
           + block("1200", {{15, "0999"}}) + block("1120", {{15, "0777"}})
           + block("1100", {{7, "0005"}, {15, "03E9"}, {23, hex("  FLANGE  ")}});
}

// Rejected files expect 7, the index passed in, which stays unchanged; -1 marks a file whose code
// matches no control entry.
struct ListingCase {
    const char* name;
    QByteArray file;
    int file_type;
    QStringList lines;     // empty: not a Mazatrol file
    int control_index;     // afterwards; the reading starts from 7
};

// Gives each fixture its own file in one temporary directory that goes away with the object; write
// throws so a failed fixture stops the test.
class TempFiles {
public:
    QString write(const QByteArray& bytes)
    {
        // Files are numbered from 1 (f1.maz, f2.maz, …), so no fixture overwrites another.
        const QString path = dir_.filePath(QStringLiteral("f%1.maz").arg(++n_));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write fixture");
        return path;
    }

private:
    QTemporaryDir dir_;
    int n_ = 0;
};

TEST(MazatrolListing, ListsHeadersByControlAndFileType)
{
    const QStringList m32_programs = program("1000", "12", "SHAFT") + program("1001", "5", "FLANGE");
    const QByteArray t1_file = t1_block() + block("1100", {{15, "03E8"}});
    // The 60 bytes are less than a slice, so this tail must not produce a second program.
    const QByteArray short_tail = block("1100", {{15, "0BB8"}}).left(60);

    // For M1U, M2 and MRO the words are read low byte first: "0300" gives 3 and "E803" gives 1000.
    // Under M2, "0C00" gives 12 and "1A2B" gives 0x2B1A = 11034. Every read starts from control
    // index 7.
    const ListingCase cases[] = {
        {"m32 lists 1100 blocks only", m32_two_programs(), 1,
         QStringList{kDashes, "Control: M32"} + m32_programs, 0},
        {"m32 parameters file", block("3121") + block("3003") + block("1100", {{15, "03E8"}}), 1,
         {kDashes, "Control: M32", "Parameters"}, 0},
        {"parameters code of another control is a plain block",
         block("3121") + block("3007") + block("1100", {{15, "03E8"}}), 1,
         QStringList{kDashes, "Control: M32"} + program("1000", "0", ""), 0},
        // "0000" is also the code of T4, T4U, T3 and Unknown; the first entry wins.
        {"0000 is M1U, low byte first", block("0000") + block("1100", {{7, "0300"}, {13, "E803"}}), 1,
         QStringList{kDashes, "Control: M1U"} + program("1000", "3", ""), 2},
        {"unknown code lists nothing", block("9999") + block("1100"), 1, {kDashes, "Control: Unknown"}, -1},
        {"m32 in file type 2 is the wrong machine but still lists", m32_two_programs(), 2,
         QStringList{kDashes, "Control: M32. Wrong Machine Type"} + m32_programs, 0},
        {"t1 in file type 1 is the wrong machine", t1_file, 1,
         {kDashes, "Control: T1. Wrong Machine Type"}, -1},
        {"t1 in file type 2 names the control only", t1_file, 2, {kDashes, "Control: T1"}, -1},
        // The M2 header block is the program header: one entry, then the reading stops.
        {"m2 lists its first block only", block("1100", {{7, "0C00"}, {15, "1A2B"}}) + block("1100"), 1,
         QStringList{kDashes, "Control: M2"} + program("11034", "12", ""), 3},
        // MRO keeps the count where its description starts: the leading control
        // characters the count decodes to are trimmed away.
        {"mro lists 1120 blocks too",
         block("3180") + block("1100", {{5, "E803"}, {23, "0300" + hex("AB")}}) + block("1200")
             + block("1120", {{5, "E903"}, {23, "0400" + hex("CD")}}),
         1, QStringList{kDashes, "Control: MRO"} + program("1000", "3", "AB") + program("1001", "4", "CD"), 12},
        {"lower-case hex reads as 0 and its pairs are skipped",
         block("3121") + block("3000") + block("1100", {{7, "000c"}, {15, "1a2b"}, {23, "41" "6a" "42"}}), 1,
         QStringList{kDashes, "Control: M32"} + program("0", "0", "AB"), 0},
        {"a short last slice is left out", block("3121") + block("3000") + block("1100", {{15, "03E8"}}) + short_tail,
         1, QStringList{kDashes, "Control: M32"} + program("1000", "0", ""), 0},
        {"a file shorter than one block", block("3121").left(100), 1, {}, 7},
        {"first byte neither p nor STX", "X" + block("3121").mid(1), 1, {}, 7},
        {"empty file", QByteArray(), 1, {}, 7},
        // TFU keeps a plain-character description behind a two-digit length, untrimmed.
        {"tfu description as it stands",
         block("3117") + block("1100", {{16, "00003E8"}, {27, "07"}, {29, " SHAFT "}}), 1,
         QStringList{kDashes, "Control: TFU"} + program("1000", "0", " SHAFT "), 6},
        {"tfu length that is not hex voids the listing",
         block("3117") + block("1100", {{16, "00003E8"}, {27, "G7"}, {29, "SHAFT"}}), 1, {}, 6},
    };

    TempFiles files;
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The listing from the path and the listing from the bytes must agree case by case in both
        // text and index.
        const MazatrolListing from_file = read_mazatrol_listing(files.write(c.file), c.file_type, 7);
        EXPECT_EQ(lines_of(from_file.text), c.lines);
        EXPECT_EQ(from_file.control_index, c.control_index);
        const MazatrolListing from_bytes = list_mazatrol_bytes(c.file, c.file_type, 7);
        EXPECT_EQ(from_bytes.text, from_file.text);
        EXPECT_EQ(from_bytes.control_index, from_file.control_index);
    }
}

TEST(MazatrolListing, UnreadableFileThrowsAndEmptyPathGivesNothing)
{
    // A path that cannot be opened throws, while an empty path yields an empty listing without
    // throwing.
    EXPECT_THROW(read_mazatrol_listing(QStringLiteral("/nonexistent/velmora/x.maz"), 1, 0), std::runtime_error);
    EXPECT_TRUE(read_mazatrol_listing(QString(), 1, 0).text.isEmpty());
}

TEST(MazatrolFields, WordsFollowTheControlsByteOrder)
{
    struct Case {
        QByteArray text;
        int index;
        QByteArray ordered;
    };
    // Indexes 0 and 7 keep "1A2B" as written; 3, 12, 14 and -1 swap its two bytes into "2B1A".
    const Case cases[] = {
        {"1A2B", 0, "1A2B"}, {"1A2B", 7, "1A2B"},  {"1A2B", 3, "2B1A"},
        {"1A2B", 12, "2B1A"}, {"1A2B", -1, "2B1A"}, {"1A2B", 14, "2B1A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(order_hex_word(c.text, c.index), c.ordered) << c.text.constData() << " index " << c.index;

    // "1A2B" read in order is 6699, and swapped under M2 it is 0x2B1A = 11034. A lower-case or
    // non-hex digit gives "0".
    EXPECT_EQ(block_work_number(block("1100", {{15, "1A2B"}}), 0), "6699");
    EXPECT_EQ(block_work_number(block("1100", {{15, "1A2B"}}), kControlM2), "11034");
    EXPECT_EQ(block_count_field(block("1100", {{7, "1A2B"}}), 0), "6699");
    EXPECT_EQ(block_work_number(block("1100", {{15, "1A2b"}}), 0), "0");
    EXPECT_EQ(block_work_number(block("1100", {{15, "1A-B"}}), 0), "0");
}

TEST(MazatrolFields, DescriptionPairsAreDecodedAndTrimmed)
{
    // M32: 24 hex digits from offset 23; a pair that is not hexadecimal is skipped.
    const QByteArray desc = hex("  A") + "ZZ" + hex("B") + "4G" + hex("\x01" "C D\t");
    // Traced: leading spaces and the trailing tab are trimmed, "ZZ" and "4G" are skipped, and the
    // \x01 inside is kept.
    EXPECT_EQ(block_description(block("1100", {{23, desc}}), 0), QString("AB\x01" "C D"));
    // Only 12 characters fit, whatever follows.
    EXPECT_EQ(block_description(block("1100", {{23, hex("ABCDEFGHIJKLMNOP")}}), 0), "ABCDEFGHIJKL");
    // Bytes above 127 become the characters with the same code.
    EXPECT_EQ(block_description(block("1100", {{23, "E9"}}), 0), QString(QChar(0xE9)));
    // Under M2 the description is always empty, whatever the bytes hold.
    EXPECT_EQ(block_description(block("1100", {{23, hex("X")}}), kControlM2), "");
    // A TFU length beyond the block takes what is there.
    const QByteArray tfu = block("1100", {{27, "FF"}});
    // A length of "FF" (255) runs past the block, so the description is everything from offset 29
    // to the end: 133 − 29 = 104 characters.
    EXPECT_EQ(block_description(tfu, kControlTFU)->size(), kMazatrolSliceSize - 29);
    // "0g" is not upper-case hex, so no description is returned at all; show_mazatrol_file_info
    // treats this as not a Mazatrol file.
    EXPECT_FALSE(block_description(block("1100", {{27, "0g"}}), kControlTFU).has_value());
}

TEST(MazatrolControls, LookupTakesTheFirstMatchAndT1ByItsPrefix)
{
    struct Case {
        QByteArray block;
        int file_type;
        int index;
        QString name;
    };
    // "0000" resolves to M1U as the first match. T1 is found by the 'p' prefix. "Wrong Machine
    // Type" is added for a non-T1 control under file type 2 and for T1 under file type 1, never
    // for Unknown. Blocks too short to hold a code are Unknown.
    const Case cases[] = {
        {block("3121"), 1, 0, "M32"},
        {block("3121"), 2, 0, "M32. Wrong Machine Type"},
        {block("0000"), 1, 2, "M1U"},
        {block("3100"), 1, 10, "T2"},
        {block("3180"), 1, 12, "MRO"},
        {block("ABCD"), 1, -1, "Unknown"},
        {block("ABCD"), 2, -1, "Unknown"},
        {t1_block(), 1, -1, "T1. Wrong Machine Type"},
        {t1_block(), 2, -1, "T1"},
        {QByteArray("\x02" "31", 3), 1, -1, "Unknown"},
        {QByteArray(), 1, -1, "Unknown"},
    };
    for (const Case& c : cases) {
        // The first five bytes are shown in hex because they hold STX and other control
        // characters.
        SCOPED_TRACE(c.block.left(5).toHex().constData());
        EXPECT_EQ(control_index_of_block(c.block), c.index);
        EXPECT_EQ(control_name_of_block(c.block, c.file_type), c.name);
    }
}

TEST(MazatrolShowInfo, FillsTheEditorOrReportsNotAMazatrolFile)
{
    TestApp app;
    AppContext& ctx = *app.ctx;
    // File type 1 makes M32 the right machine, so no "Wrong Machine Type" suffix is expected.
    ctx.copy.file_type = 1;
    TempFiles files;
    const QString good = files.write(m32_two_programs());

    ctx.document.set_text(QStringLiteral("old text"));
    show_mazatrol_file_info(ctx, good);
    QStringList shown;
    for (int n = 1; n <= ctx.document.line_count(); ++n)
        shown << ctx.document.line_text(n);
    EXPECT_EQ(shown.mid(0, 3), (QStringList{kDashes, "Control: M32", kDashes}));
    // Two header lines plus two programs of four lines each make 10.
    EXPECT_EQ(shown.size(), 10);
    // The document keeps only the file name, not the directory.
    EXPECT_EQ(ctx.document.file_path(), QFileInfo(good).fileName());
    EXPECT_TRUE(app.host.messages.isEmpty());
    EXPECT_EQ(ctx.mazatrol.current_control_index, 0);

    struct Bad {
        const char* name;
        QByteArray file;
        int index_after;
    };
    // The first two cases leave the index at 0 from the good file. The TFU case stores kControlTFU
    // before its description fails, so a refused file can still change the index.
    const Bad bad[] = {
        {"not mazatrol", "%\r\nO1000\r\n", 0},
        {"empty", QByteArray(), 0},
        {"unreadable tfu length", block("3117") + block("1100", {{27, "ZZ"}}), kControlTFU},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        app.host.messages.clear();
        ctx.document.set_text(QStringLiteral("old text"));
        show_mazatrol_file_info(ctx, files.write(b.file));
        EXPECT_EQ(ctx.document.line_count(), 0);
        EXPECT_EQ(app.host.messages, QStringList{"Not a Mazatrol File\r\n"});
        // A refused file leaves the file path of the last good file in place.
        EXPECT_EQ(ctx.document.file_path(), QFileInfo(good).fileName());
        EXPECT_EQ(ctx.mazatrol.current_control_index, b.index_after);
    }

    app.host.messages.clear();
    ctx.document.set_text(QStringLiteral("old text"));
    // The missing file throws, yet the editor text has already been cleared.
    EXPECT_THROW(show_mazatrol_file_info(ctx, files.write("x") + "-missing"), std::runtime_error);
    EXPECT_EQ(ctx.document.line_count(), 0);
}

} // namespace
