/*
 * Lists the programs of a Mazatrol file by feeding fixed-size blocks, held in memory or read from
 * disk, to MazatrolHeaderReader, whose flags carry state from one take_block call to the next. The
 * first block names the control and fixes control_index_ for every later field decode. The second
 * block may mark a parameters file. Each later block with code 1100, or 1120 on MRO, adds a
 * program entry. An unreadable description sets unreadable_, which stops the walk and empties the
 * result.
 */
#include "mazatrol/header_listing.h"

#include "mazatrol/control_table.h"
#include "mazatrol/header_fields.h"
#include "files/regular_file.h"

#include <QFile>
#include <stdexcept>

namespace {
const QString kDashes = QStringLiteral("---------------");
const QString kCrLf = QStringLiteral("\r\n");

[[noreturn]] void throw_file_error(const QFile& file)
{
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()).toStdString());
}
// Fills the buffer unless the file ends first; devices may hand out less per read.
qint64 read_up_to(QFile& file, char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        // QFile::read gives -1 on error and 0 at end of file; the 0 ends the loop with a short
        // count.
        const qint64 n = file.read(data + done, size - done);
        if (n < 0)
            throw_file_error(file);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}
} // namespace

MazatrolHeaderReader::MazatrolHeaderReader(int file_type, int control_index)
    : file_type_(file_type), control_index_(control_index)
{
}

bool MazatrolHeaderReader::take_block(QByteArrayView block)
{
    if (unreadable_)
        return false;
    const QByteArrayView code = block_chars(block, 1, 4);
    // Only the block right after the header is checked: the first block sets the flag, and it is
    // cleared here whatever the code.
    if (check_parameters_) {
        check_parameters_ = false;
        const CONTROL_record* entry = control_entry(control_index_);
        if (entry && !entry->param_code.isEmpty() && code == QByteArrayView(entry->param_code)) {
            text_ += kCrLf + QStringLiteral("Parameters");
            return false;
        }
    }
    if (first_) {
        check_parameters_ = true;
        text_ = kDashes + kCrLf + QStringLiteral("Control: ") + control_name_of_block(block, file_type_);
        // This replaces the index from the constructor, so result() returns that index unchanged
        // only when no block was read.
        control_index_ = control_index_of_block(block);
        if (control_index_ == kControlM2) {
            // An M2 header block is the program header itself: one program, no description.
            append_program_entry(block, false);
            return false;
        }
        // An unknown code ends the listing with just the control line.
        if (control_index_ < 0)
            return false;
    } else if (code == QByteArrayView("1100") || (code == QByteArrayView("1120") && control_index_ == kControlMRO)) {
        emit_ = true;
    }
    // For the first block of a known control other than M2, emit_ is still false, so the header
    // itself adds no entry.
    if (emit_) {
        emit_ = false;
        append_program_entry(block, true);
    }
    first_ = false;
    return !unreadable_;
}

void MazatrolHeaderReader::append_program_entry(QByteArrayView block, bool with_description)
{
    QString description;
    if (with_description) {
        const std::optional<QString> d = block_description(block, control_index_);
        if (!d) {
            unreadable_ = true;
            return;
        }
        description = *d;
    }
    text_ += kCrLf + kDashes + kCrLf + QStringLiteral("Work No: ") + block_work_number(block, control_index_) + kCrLf
             + QStringLiteral("Blocks: ") + block_count_field(block, control_index_) + kCrLf
             + QStringLiteral("Description: ") + description;
}

MazatrolListing MazatrolHeaderReader::result() const
{
    // control_index_ is returned even when the text is dropped.
    return MazatrolListing{unreadable_ ? QString() : text_, control_index_};
}

bool is_mazatrol_first_byte(char byte)
{
    return byte == 'p' || byte == '\x02';
}

MazatrolListing list_mazatrol_bytes(QByteArrayView file, int file_type, int control_index)
{
    if (file.isEmpty() || !is_mazatrol_first_byte(file.front()))
        return MazatrolListing{QString(), control_index};
    MazatrolHeaderReader reader(file_type, control_index);
    // With 300 bytes, the blocks at 0 and 133 are taken and the last 34 bytes are ignored.
    for (qsizetype pos = 0; pos + kMazatrolSliceSize <= file.size(); pos += kMazatrolSliceSize)
        if (!reader.take_block(file.sliced(pos, kMazatrolSliceSize)))
            break;
    return reader.result();
}

MazatrolListing read_mazatrol_listing(const QString& path, int file_type, int control_index)
{
    const MazatrolListing nothing{QString(), control_index};
    if (path.isEmpty())
        return nothing;
    QFile file(path);
    if (const QString refused = open_regular_file(file); !refused.isEmpty())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, refused).toStdString());
    char first = 0;
    const qint64 got = file.read(&first, 1);
    if (got < 0)
        throw_file_error(file);
    if (got == 0 || !is_mazatrol_first_byte(first))
        return nothing;
    // The first byte was only peeked at, and the blocks start at offset 0, so the file is rewound.
    if (!file.seek(0))
        throw_file_error(file);
    MazatrolHeaderReader reader(file_type, control_index);
    // One buffer serves every block; take_block reads it only during the call.
    QByteArray block(kMazatrolSliceSize, '\0');
    for (;;) {
        const qint64 n = read_up_to(file, block.data(), kMazatrolSliceSize);
        // A short last slice is no block: it is left out.
        if (n < kMazatrolSliceSize || !reader.take_block(block))
            break;
    }
    return reader.result();
}
