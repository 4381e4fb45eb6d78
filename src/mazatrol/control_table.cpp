/*
 * Builds, once and on first use, a static table with one CONTROL_record per control format,
 * holding a name, a code and field positions and lengths. control_entry turns an index into a
 * record with a bounds check. control_index_of_block finds a block's format by comparing its
 * characters with each code. control_name_of_block turns that into a display name, adding the
 * wrong-machine text for file type 2 or for a T1 block in any other file type.
 */
#include "mazatrol/control_table.h"

#include "base/ui_text.h"

namespace {
const QByteArray kT1Code("p08\x02", 4);

// Each table row becomes a single call that sets every field of the record.
CONTROL_record make(const char* name, QByteArray code, const char* param_code, int desc_pos, int desc_length,
                    int wkno_pos, int wkno_length, int num_blocks_pos, int dir_wkno_offset, bool high_first)
{
    CONTROL_record r;
    r.Name = QString::fromLatin1(name);
    r.Code_String = std::move(code);
    r.param_code = QByteArray(param_code);
    r.desc_pos = desc_pos;
    r.desc_length = desc_length;
    r.wkno_pos = wkno_pos;
    r.wkno_length = wkno_length;
    r.num_blocks_pos = num_blocks_pos;
    r.dir_wkno_offset = dir_wkno_offset;
    r.high_byte_first = high_first;
    return r;
}
} // namespace

ControlTable setup_control_table()
{
    constexpr bool high = true;
    constexpr bool low = false;
    // The row order is the index that control_entry takes and control_index_of_block returns.
    // Several rows share "0000", so a block with that code always resolves to the first of them,
    // M1U.
    return ControlTable{{
        make("M32", "3121", "3003", 23, 22, 15, 4, 7, 4, high),
        make("M+", "3122", "3007", 27, 44, 19, 4, 7, 8, high),
        make("M1U", "0000", "", 23, 22, 13, 4, 7, 8, low),
        make("M2", "1100", "", 0, 22, 15, 4, 7, 8, low),
        make("T32", "3111", "3001", 23, 22, 15, 4, 7, 8, high),
        make("T+", "3115", "", 23, 32, 15, 4, 7, 4, high),
        make("TFU", "3117", "", 29, 22, 16, 7, 7, 5, high),
        make("MFU", "3123", "3001", 27, 96, 16, 7, 7, 5, high),
        make("T4", "0000", "", 65, 22, 9, 4, 29, 8, low),
        make("T4U", "0000", "", 33, 22, 9, 4, 29, 8, low),
        make("T2", "3100", "", 63, 22, 9, 4, 17, 8, low),
        make("T3", "0000", "", 63, 22, 9, 4, 17, 8, low),
        make("MRO", "3180", "", 23, 22, 5, 4, 23, 8, low),
        make("T1", kT1Code, "", 23, 0, 15, 4, 7, 8, low),
        make("Unknown", "0000", "", 23, 22, 15, 4, 7, 4, low),
    }};
}

const ControlTable& control_table()
{
    static const ControlTable table = setup_control_table();
    return table;
}

const CONTROL_record* control_entry(int index)
{
    // The -1 that a failed lookup returns gives nullptr here.
    if (index < 0 || index >= kControlCount)
        return nullptr;
    return &control_table()[static_cast<size_t>(index)];
}

int control_index_of_block(QByteArrayView block)
{
    const QByteArrayView code = block_chars(block, 1, 4);
    const ControlTable& table = control_table();
    // The first row whose code matches wins.
    for (int i = 0; i < kControlCount; ++i)
        if (QByteArrayView(table[static_cast<size_t>(i)].Code_String) == code)
            return i;
    return -1;
}

QString control_name_of_block(QByteArrayView block, int file_type)
{
    const QString wrong = ui_text().wrong_machine_type;
    QString name = QStringLiteral("Unknown");
    // The T1 code is tested at position 0, not where the table lookup reads. With file type 2 the
    // name starts as "T1", but a table match that follows replaces it and then gets the
    // wrong-machine text. A block that matches nothing stays "Unknown".
    if (block_chars(block, 0, 4) == QByteArrayView(kT1Code)) {
        if (file_type != 2)
            return QStringLiteral("T1. ") + wrong;
        name = QStringLiteral("T1");
    }
    if (const CONTROL_record* entry = control_entry(control_index_of_block(block))) {
        name = entry->Name;
        if (file_type == 2)
            name += QStringLiteral(". ") + wrong;
    }
    return name;
}
