// The NC interpreter and the restart builder on arbitrary programs: nothing crashes or
// throws, every vertex is a finite point inside the extents, the line and vertex
// lookups agree, the state after a line is the same whether it comes from the build or
// from a checkpoint, and a restart program ends with the program from its block on.
#include "fuzz_support.h"

#include "base/program_document.h"
#include "toolpath/restart_program.h"
#include "toolpath/toolpath_builder.h"

#include <cmath>

VELMORA_FUZZ_START_QT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    ToolpathOptions options;
    options.lathe = data.ConsumeBool();
    options.rapid_rate = data.ConsumeIntegralInRange(1, 100000);
    if (data.ConsumeBool())
        options.restart_template = fuzz_text(data, 200);
    const int restart_pick = data.ConsumeIntegral<int>();
    const std::string text = data.ConsumeRemainingBytesAsString();

    ProgramDocument doc;
    doc.load_bytes(text);
    ToolpathBuilder builder(doc, options);
    builder.build_now();
    const Toolpath& path = builder.path();
    FUZZ_CHECK(builder.done());
    FUZZ_CHECK(path.line_count() == doc.line_count());

    const Extents& e = path.extents();
    for (int v = 1; v < path.vertex_count(); ++v) {
        const PathVertex p = path.vertex(v);
        FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        FUZZ_CHECK(p.kind != MoveKind::Start);
        FUZZ_CHECK(p.x >= static_cast<float>(e.min_x) && p.x <= static_cast<float>(e.max_x));
        FUZZ_CHECK(p.z >= static_cast<float>(e.min_z) && p.z <= static_cast<float>(e.max_z));
        const int line = path.line_of_vertex(v);
        const auto [first, end] = path.vertices_of_line(line);
        FUZZ_CHECK(line >= 1 && first <= v && v < end);
    }
    FUZZ_CHECK(std::isfinite(path.run_minutes()) && path.run_minutes() >= 0);

    const int lines = doc.line_count();
    FUZZ_CHECK(builder.state_after(lines) == builder.state_after(lines + 5));
    if (lines > 0) {
        const int line = 1 + static_cast<int>(static_cast<unsigned>(restart_pick) % static_cast<unsigned>(lines));
        const ModalState mid = builder.state_after(line);
        FUZZ_CHECK(std::isfinite(mid.position.x) && std::isfinite(mid.clearance_z));
        const QStringList restart = restart_program(doc, builder, line);
        FUZZ_CHECK(restart.size() >= lines - line + 1);
        if (line < lines)
            FUZZ_CHECK(restart.last() == doc.line_text(lines));

        // An edit builds again from the changed line to the same path as a fresh build.
        doc.set_line(line, QStringLiteral("G1 X1 Y2 Z3 F100"));
        builder.build_now();
        ToolpathBuilder fresh(doc, options);
        fresh.build_now();
        FUZZ_CHECK(builder.path().vertex_count() == fresh.path().vertex_count());
        FUZZ_CHECK(builder.path().extents() == fresh.path().extents());
        FUZZ_CHECK(builder.state_after(lines) == fresh.state_after(lines));
    }
    return 0;
}
