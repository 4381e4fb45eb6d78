#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <array>

// One known Mazak control type: where its header blocks keep the fields we show.
// Offsets count the block's STX as 0.
struct CONTROL_record {
    QString Name;
    QByteArray Code_String;  // type code at offsets 1 to 4 of the header block
    QByteArray param_code;   // code of the second block of a parameters file; empty when none
    int desc_pos = 0;        // 0: the control keeps no description
    int desc_length = 0;
    int wkno_pos = 0;
    int wkno_length = 0;
    int num_blocks_pos = 0;
    int dir_wkno_offset = 0; // kept with the record; nothing reads it yet
    int control_type = 0;    // kept with the record; never set or read
    bool high_byte_first = false; // byte order of the hexadecimal words
};

inline constexpr int kControlCount = 15;
inline constexpr int kControlM2 = 3;
inline constexpr int kControlTFU = 6;
inline constexpr int kControlMRO = 12;
inline constexpr int kControlT1 = 13;

using ControlTable = std::array<CONTROL_record, kControlCount>;

// Up to n characters of a block from offset pos; fewer (or none) where the block ends.
inline QByteArrayView block_chars(QByteArrayView block, qsizetype pos, qsizetype n)
{
    if (pos < 0 || n <= 0 || pos >= block.size())
        return {};
    return block.sliced(pos, std::min(n, block.size() - pos));
}

// Builds the fifteen entries.
ControlTable setup_control_table();
// The table, built once on first use and never changed afterwards.
const ControlTable& control_table();
// The entry at `index`, or nullptr for an index outside the table (-1: unknown code).
const CONTROL_record* control_entry(int index);

// The first index whose code equals the block's characters at offsets 1 to 4, else -1.
int control_index_of_block(QByteArrayView block);
// The control's name for a header block, with the wrong-machine-type note where the
// block does not belong to the chosen file type (1 "Mazatrol", 2 "Mazatrol T1").
QString control_name_of_block(QByteArrayView block, int file_type);
