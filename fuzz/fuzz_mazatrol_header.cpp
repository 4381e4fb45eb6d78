// The Mazatrol header reader on arbitrary file contents, for both Mazatrol file types
// and any starting control: the listing read from memory equals the one read from
// disk block by block, and mazatrol_file_info gives that same text.
#include "fuzz_support.h"

#include "mazatrol/control_table.h"
#include "mazatrol/header_listing.h"
#include "mazatrol/mazatrol_files.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Each input overwrites the one file in the scratch folder.
QString scratch_file()
{
    return fuzz_scratch_folder() + QStringLiteral("program.maz");
}

} // namespace

VELMORA_FUZZ_START_QT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const int file_type = data.ConsumeIntegralInRange(0, 3);
    const int control_index = data.ConsumeIntegralInRange(-2, kControlCount);
    const std::string content = data.ConsumeRemainingBytesAsString();
    const QByteArrayView file(content.data(), static_cast<qsizetype>(content.size()));

    const MazatrolListing in_memory = list_mazatrol_bytes(file, file_type, control_index);
    // The index names a table entry or "unknown", or it is the one handed in, untouched.
    FUZZ_CHECK((in_memory.control_index >= -1 && in_memory.control_index < kControlCount)
               || in_memory.control_index == control_index);

    // Block by block, as a caller feeding the reader from a stream would.
    if (!file.isEmpty() && is_mazatrol_first_byte(file.front())) {
        MazatrolHeaderReader reader(file_type, control_index);
        for (qsizetype pos = 0; pos + kMazatrolSliceSize <= file.size(); pos += kMazatrolSliceSize)
            if (!reader.take_block(file.sliced(pos, kMazatrolSliceSize)))
                break;
        const MazatrolListing streamed = reader.result();
        FUZZ_CHECK(streamed.text == in_memory.text);
        FUZZ_CHECK(streamed.control_index == in_memory.control_index);
    }

    QFile f(scratch_file());
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(content.data(), static_cast<qint64>(content.size())) == static_cast<qint64>(content.size()));
    f.close();
    const MazatrolListing from_disk = read_mazatrol_listing(scratch_file(), file_type, control_index);
    FUZZ_CHECK(from_disk.text == in_memory.text);
    FUZZ_CHECK(from_disk.control_index == in_memory.control_index);

    FuzzLine line(0);
    AppContext& ctx = *line.ctx;
    ctx.copy.file_type = file_type;
    ctx.mazatrol.current_control_index = control_index;
    FUZZ_CHECK(mazatrol_file_info(ctx, scratch_file()) == in_memory.text);
    FUZZ_CHECK(ctx.mazatrol.current_control_index == in_memory.control_index);
    return 0;
}
