#pragma once
#include <QByteArrayView>
#include <QString>

// The header reader: recognises a Mazatrol program file, names the control that wrote
// it and lists its programs. A file is read as blocks of exactly this many bytes.
inline constexpr qsizetype kMazatrolSliceSize = 133;

// What reading a file's header gave.
struct MazatrolListing {
    // The lines for the editor, joined by CR LF; empty when the file is empty, is not
    // a Mazatrol file, or holds a field that cannot be read.
    QString text;
    // The control named by the header (-1: code not in the table); unchanged when no
    // header block was read.
    int control_index = 0;
};

// Walks the blocks of one file. Kept apart from any file or window so that it can be
// driven by bytes alone.
class MazatrolHeaderReader {
public:
    MazatrolHeaderReader(int file_type, int control_index);

    // Takes the next block; false when reading stops here.
    bool take_block(QByteArrayView block);

    // The listing so far (empty once a field turned out unreadable).
    MazatrolListing result() const;

private:
    void append_program_entry(QByteArrayView block, bool with_description);

    int file_type_;
    int control_index_;
    QString text_;
    bool first_ = true;
    bool check_parameters_ = false;
    bool emit_ = false;
    bool unreadable_ = false;
};

// True when a file that starts with this byte may be a Mazatrol file: "p" (the T1
// prefix) or STX.
bool is_mazatrol_first_byte(char byte);

// The listing of a whole file held in memory. A last slice shorter than a block is
// left out; what was listed before it stands.
MazatrolListing list_mazatrol_bytes(QByteArrayView file, int file_type, int control_index);

// The same, read from disk one block at a time. Throws std::runtime_error when the
// file cannot be opened or read.
MazatrolListing read_mazatrol_listing(const QString& path, int file_type, int control_index);
