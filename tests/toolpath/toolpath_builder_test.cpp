/*
 * Checks ToolpathBuilder against the block interpreter. A built path must give the same state
 * after any line as interpreting from the top, and it must map lines to vertex ranges and back.
 * After edits, it must rebuild in the background to exactly the vertices, extents, run time, tool
 * changes and final state of a fresh build. Helpers make a long mixed program, wait on the
 * finished signal, and copy out vertices for exact comparison. build_now builds at once, while
 * start leaves the work to the event loop.
 */
#include "base/program_document.h"
#include "toolpath/block_interpreter.h"
#include "toolpath/toolpath_builder.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QStringList>
#include <QTimer>

namespace {

// A program long enough to cross several checkpoints: a zig-zag with arcs and a
// tool change in the middle.
QString long_program(int lines)
{
    // Three setup lines come first; each later line is chosen by its 0-based index n. The tool
    // change goes at lines/2 and an arc at every seventh index; otherwise it is a feed move. For
    // example, n = 4 gives G1 X4 Y4 Z-1 F500 and n = 7 gives G2 X7 Y0 R5 F300.
    QStringList text{QStringLiteral("G21 G90 G17"), QStringLiteral("T1 M6"), QStringLiteral("G0 Z10")};
    while (text.size() < lines) {
        const int n = static_cast<int>(text.size());
        if (n == lines / 2)
            text << QStringLiteral("T2 M6");
        else if (n % 7 == 0)
            text << QStringLiteral("G2 X%1 Y0 R5 F300").arg(n % 50);
        else
            text << QStringLiteral("G1 X%1 Y%2 Z%3 F500").arg(n % 50).arg(n % 13).arg(-(n % 3));
    }
    return text.join(u'\n');
}

// Runs the event loop until the builder says it has finished (or 10 s pass).
bool wait_until_finished(ToolpathBuilder& builder)
{
    // Without this early return, a build that had already emitted finished would leave the loop
    // waiting the full 10 s.
    if (builder.done())
        return true;
    QEventLoop loop;
    QObject::connect(&builder, &ToolpathBuilder::finished, &loop, &QEventLoop::quit);
    // The timer bounds the wait; the result comes from done(), so a timeout returns false.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return builder.done();
}

std::vector<PathVertex> vertices(const Toolpath& path)
{
    std::vector<PathVertex> out;
    for (int v = 0; v < path.vertex_count(); ++v)
        out.push_back(path.vertex(v));
    return out;
}

// Coordinates, kind and line are compared exactly, so an incremental rebuild has to reproduce a
// fresh build bit for bit, not merely nearly.
bool same(const std::vector<PathVertex>& a, const std::vector<PathVertex>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z || a[i].kind != b[i].kind || a[i].line != b[i].line)
            return false;
    return true;
}

TEST(ToolpathBuilder, StateAfterAnyLineMatchesInterpretingFromTheTop)
{
    ProgramDocument doc;
    doc.set_text(long_program(3000));
    ToolpathBuilder builder(doc, ToolpathOptions{});
    builder.build_now();
    ASSERT_TRUE(builder.done());
    ModalState s = builder.initial_state();
    for (int line = 1; line <= doc.line_count(); ++line) {
        interpret_block(doc.line_utf8(line), s, builder.options(), nullptr);
        if (line % 97 == 0 || line == 512 || line == 513 || line == doc.line_count())
            ASSERT_EQ(builder.state_after(line), s) << "line " << line;
    }
    // state_after(0) is the state before any line.
    EXPECT_EQ(builder.state_after(0), builder.initial_state());
}

TEST(ToolpathBuilder, LinesAndVerticesLookUpBothWays)
{
    ProgramDocument doc;
    doc.set_text(QStringLiteral("G0 X10 Y10\n(no move)\nG2 X10 Y10 I-5 J0 F100\n#1=2\nG1 X0"));
    ToolpathBuilder builder(doc, ToolpathOptions{});
    builder.build_now();
    const Toolpath& path = builder.path();
    EXPECT_EQ(path.vertices_of_line(1), std::make_pair(1, 2));
    const auto [none_first, none_end] = path.vertices_of_line(2);
    EXPECT_EQ(none_first, none_end);
    const auto [arc_first, arc_end] = path.vertices_of_line(3);
    EXPECT_GT(arc_end - arc_first, 8);
    for (int v = arc_first; v < arc_end; ++v) {
        EXPECT_EQ(path.line_of_vertex(v), 3);
        EXPECT_EQ(path.vertex(v).kind, MoveKind::Feed);
    }
    EXPECT_EQ(path.line_of_vertex(0), 0);
    EXPECT_EQ(path.vertex(1).kind, MoveKind::Rapid);
    // The #1=2 assignment is NotDrawn, and it is the only such line.
    EXPECT_EQ(path.block_status(4), BlockStatus::NotDrawn);
    EXPECT_EQ(path.not_drawn_count(), 1);
    EXPECT_EQ(path.line_of_vertex(path.vertex_count() - 1), 5);
    const Extents& e = path.extents();
    EXPECT_NEAR(e.min_x, 0, 1e-4);
    EXPECT_NEAR(e.max_x, 10, 1e-4);
    EXPECT_NEAR(e.min_y, 5, 1e-4);
    EXPECT_NEAR(e.max_y, 15, 1e-4);
}

TEST(ToolpathBuilder, BuildsInTheBackgroundAndAgainFromAnEditedLine)
{
    ProgramDocument doc;
    doc.set_text(long_program(5000));
    ToolpathBuilder builder(doc, ToolpathOptions{});
    int progress_signals = 0;
    QObject::connect(&builder, &ToolpathBuilder::progressed, [&](int) { ++progress_signals; });
    builder.start();
    EXPECT_EQ(builder.lines_done(), 0); // nothing happens before the event loop runs
    ASSERT_TRUE(wait_until_finished(builder));
    // At least one progressed signal comes during a background build of 5000 lines.
    EXPECT_GE(progress_signals, 1);
    EXPECT_EQ(builder.lines_done(), doc.line_count());

    int truncated_at = 0;
    QObject::connect(&builder, &ToolpathBuilder::truncated, [&](int line, int) { truncated_at = line; });
    doc.set_line(3000, QStringLiteral("G0 X500 Y-70 Z3"));
    doc.insert_line(4000, QStringLiteral("G1 X-9 F100"));
    EXPECT_GE(truncated_at, 1);
    EXPECT_LE(truncated_at, 3000);
    ASSERT_TRUE(wait_until_finished(builder));

    // A fresh build of the edited text is the reference. max_x 500 comes from the edited line,
    // since every generated X is below 50.
    ToolpathBuilder fresh(doc, ToolpathOptions{});
    fresh.build_now();
    EXPECT_TRUE(same(vertices(builder.path()), vertices(fresh.path())));
    EXPECT_EQ(builder.path().extents(), fresh.path().extents());
    EXPECT_DOUBLE_EQ(builder.path().run_minutes(), fresh.path().run_minutes());
    EXPECT_EQ(builder.path().tool_changes(), fresh.path().tool_changes());
    EXPECT_EQ(builder.state_after(doc.line_count()), fresh.state_after(doc.line_count()));
    EXPECT_NEAR(builder.path().extents().max_x, 500, 1e-3);
}

TEST(ToolpathBuilder, DeletingLinesAtTheEndShortensThePath)
{
    ProgramDocument doc;
    doc.set_text(QStringLiteral("G0 X1\nG0 X2\nG0 X3"));
    ToolpathBuilder builder(doc, ToolpathOptions{});
    builder.build_now();
    // Deleting the last line makes the builder rebuild on its own. The path keeps the start vertex
    // plus one per remaining move, 3 in all, and a line past the end gives the state after the
    // last line, X2.
    doc.delete_line(3);
    ASSERT_TRUE(wait_until_finished(builder));
    EXPECT_EQ(builder.lines_done(), 2);
    EXPECT_EQ(builder.path().vertex_count(), 3);
    EXPECT_NEAR(builder.state_after(99).position.x, 2, 1e-9);
}

} // namespace
