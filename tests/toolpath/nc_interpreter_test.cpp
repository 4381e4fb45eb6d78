/*
 * Checks the block interpreter through table-driven cases. ProgramRun feeds a program to
 * interpret_block one line at a time and keeps three things: the modal state after each line, each
 * line's status, and every vertex the interpreter reports through its PathSink callbacks.
 * ModalStateAtBlock compares the position after a chosen line, then runs the case's own extra
 * checks on the same run. RunTimeEstimate compares the minutes held in the state after the last
 * line. Positions are drawing millimetres, so inch words and a lathe's diameter X arrive already
 * converted.
 */
#include "toolpath/block_interpreter.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Interprets a program block by block and keeps every vertex.
struct ProgramRun : PathSink {
    std::vector<ModalState> after; // after[n]: the state after line n (after[0]: before)
    std::vector<BlockStatus> status;
    std::vector<Position> vertices;

    ProgramRun(const char* program, bool lathe)
    {
        // Only the lathe flag is set and every other option keeps its default; the lathe case
        // checks that a lathe run starts in the ZX plane.
        ToolpathOptions options;
        options.lathe = lathe;
        ModalState s = initial_modal_state(options);
        after.push_back(s);
        // A placeholder pushed before any line, so that status[n] and after[n] both line up with
        // program line n counted from one; status[0] belongs to no line.
        status.push_back(BlockStatus::Drawn);
        // Splitting on '\n' turns a trailing newline into one more empty line, which still gets a
        // status and a state.
        for (const QString& line : QString::fromUtf8(program).split(u'\n')) {
            // The bytes live in utf8 until this iteration ends, which is long enough for the
            // string_view given to interpret_block; that call updates s in place and reports
            // geometry to this sink.
            const QByteArray utf8 = line.toUtf8();
            status.push_back(interpret_block(std::string_view(utf8.constData(), utf8.size()), s, options, this).status);
            after.push_back(s);
        }
    }
    // Grows from both callbacks, so points passed to extend count towards the bounds even though
    // they are not kept as vertices.
    Extents extents;
    void vertex(const Position& p, MoveKind) override
    {
        vertices.push_back(p);
        extents.add(p.x, p.y, p.z);
    }
    void extend(const Position& p) override { extents.add(p.x, p.y, p.z); }
    // Every vertex from `first` on lies on the circle around (c1, c2) in the XY plane.
    bool on_circle_xy(std::size_t first, double c1, double c2, double r) const
    {
        // Each vertex from first on must lie within 1e-9 mm of radius r; starting later skips the
        // earlier vertices, which need not lie on the circle.
        for (std::size_t k = first; k < vertices.size(); ++k)
            if (std::fabs(std::hypot(vertices[k].x - c1, vertices[k].y - c2) - r) > 1e-9)
                return false;
        return true;
    }
    bool passes(double x, double y, double z) const
    {
        // True when some kept vertex is within 0.02 mm of the point on every axis, so an arc only
        // passes if it is cut into vertices that land near that point.
        for (const Position& p : vertices)
            if (std::fabs(p.x - x) < 0.02 && std::fabs(p.y - y) < 0.02 && std::fabs(p.z - z) < 0.02)
                return true;
        return false;
    }
};

// One row of the ModalStateAtBlock table; more, when set, runs further checks on the same
// ProgramRun.
struct StateCase {
    const char* name;
    bool lathe;
    const char* program;
    int line;          // the state after this line is checked
    Position expected; // drawing coordinates (mm, a lathe's X as a radius)
    std::function<void(const ProgramRun&)> more;
};

class ModalStateAtBlock : public ::testing::TestWithParam<StateCase> {};

TEST_P(ModalStateAtBlock, PositionAndState)
{
    const StateCase& c = GetParam();
    const ProgramRun run(c.program, c.lathe);
    // Guards the index, so a line past the program's end fails the case instead of reading beyond
    // after.
    ASSERT_LT(c.line, static_cast<int>(run.after.size()));
    const Position& p = run.after[c.line].position;
    EXPECT_NEAR(p.x, c.expected.x, 1e-6);
    EXPECT_NEAR(p.y, c.expected.y, 1e-6);
    EXPECT_NEAR(p.z, c.expected.z, 1e-6);
    if (c.more)
        c.more(run);
}

// About 7.0711: the coordinate of the 45-degree point on a circle of radius 10 around the origin,
// used as a point the arcs must pass.
const double r45 = 10 * std::sqrt(0.5);

INSTANTIATE_TEST_SUITE_P(
    Programs, ModalStateAtBlock,
    ::testing::Values(
        StateCase{"MetricAbsolute", false, "G21 G90 G0 X10 Y20 Z5\nG1 X15 F200", 2, {15, 20, 5},
                  [](const ProgramRun& r) {
                      // G1 X15 keeps Y20 Z5 from the rapid, and it leaves linear motion and feed
                      // 200 modal.
                      EXPECT_EQ(r.after[2].motion, MotionMode::Linear);
                      EXPECT_EQ(r.after[2].feed, 200);
                      EXPECT_FALSE(r.after[2].inch);
                  }},
        StateCase{"InchWordsInMillimetres", false, "G20 G0 X1 Y2\nG21 X3", 1, {25.4, 50.8, 0},
                  [](const ProgramRun& r) {
                      // G20 makes X1 Y2 land at 25.4 and 50.8 mm; after G21, X3 is read as 3 mm.
                      EXPECT_TRUE(r.after[1].inch);
                      EXPECT_NEAR(r.after[2].position.x, 3, 1e-9);
                  }},
        StateCase{"IncrementalMoves", false, "G91 G1 X5 F100\nX5\nY-2 Z-1\nG90 X1", 3, {10, -2, -1},
                  [](const ProgramRun& r) { EXPECT_NEAR(r.after[4].position.x, 1, 1e-9); }},
        StateCase{"ArcByRadiusXY", false, "G0 X10 Y0\nG3 X0 Y10 R10 F100", 2, {0, 10, 0},
                  [](const ProgramRun& r) { EXPECT_TRUE(r.passes(r45, r45, 0)); }},
        StateCase{"NegativeRadiusGoesTheLongWay", false, "G0 X10 Y0\nG2 X0 Y10 R-10 F100", 2, {0, 10, 0},
                  [](const ProgramRun& r) {
                      // R-10 picks the longer clockwise arc from (10, 0) to (0, 10) around the
                      // origin. That arc passes (0, -10) and (-10, 0), so the bounds reach -10 in
                      // both X and Y.
                      EXPECT_TRUE(r.on_circle_xy(1, 0, 0, 10));
                      EXPECT_NEAR(r.extents.min_x, -10, 1e-9);
                      EXPECT_NEAR(r.extents.min_y, -10, 1e-9);
                      EXPECT_NEAR(r.extents.max_y, 10, 1e-9);
                  }},
        StateCase{"FullCircleByCentre", false, "G0 X10 Y0\nG2 X10 Y0 I-10 J0 F100", 2, {10, 0, 0},
                  [](const ProgramRun& r) {
                      // I-10 J0 put the centre at (0, 0). Because the end equals the start, the
                      // arc is a whole circle of radius 10, cut into more than 30 vertices.
                      EXPECT_TRUE(r.on_circle_xy(1, 0, 0, 10));
                      EXPECT_GT(r.vertices.size(), 30u);
                      EXPECT_NEAR(r.extents.min_x, -10, 1e-9);
                      EXPECT_NEAR(r.extents.min_y, -10, 1e-9);
                      EXPECT_NEAR(r.extents.max_y, 10, 1e-9);
                  }},
        StateCase{"ArcInZXPlane", false, "G18 G0 X10 Z0\nG2 X0 Z10 I-10 K0 F100", 2, {0, 0, 10},
                  [](const ProgramRun& r) {
                      // G18 arcs in Z and X: from (10, 0, 0) around centre X0 Z0 to (0, 0, 10),
                      // passing (r45, 0, r45) halfway.
                      EXPECT_EQ(r.after[2].plane, Plane::ZX);
                      EXPECT_TRUE(r.passes(r45, 0, r45));
                  }},
        StateCase{"HelixInYZPlane", false, "G19 G0 X0 Y10 Z0\nG3 X6 Y10 Z0 J-10 K0 F100", 2, {6, 10, 0},
                  [](const ProgramRun& r) {
                      // Counter-clockwise seen from +X: from +Y towards +Z, rising in X.
                      EXPECT_TRUE(r.passes(1.5, 0, 10));
                      // J-10 K0 centre the circle on Y0 Z0 with radius 10, and the end equals the
                      // start in Y and Z. That makes one full turn while X rises from 0 to 6: X
                      // 1.5 a quarter of the way round, and X 3 halfway at Y-10.
                      EXPECT_TRUE(r.passes(3, -10, 0));
                  }},
        StateCase{"CycleReturnsToInitialLevel", false,
                  "G0 X0 Y0 Z50\nG90 G98 G81 X10 Y10 Z-5 R2 F100\nX20\nG80", 3, {20, 10, 50},
                  [](const ProgramRun& r) {
                      // G98 drills each hole to Z-5 and climbs back to the initial level 50. X20
                      // on the next line repeats the cycle at a second hole, and the path also
                      // passes the R level 2 above it.
                      EXPECT_TRUE(r.passes(10, 10, -5));
                      EXPECT_TRUE(r.passes(20, 10, -5));
                      EXPECT_TRUE(r.passes(20, 10, 2));
                      // G80 cancels the cycle: motion drops back to rapid and the cycle code
                      // clears to 0.
                      EXPECT_EQ(r.after[3].motion, MotionMode::Cycle);
                      EXPECT_EQ(r.after[3].cycle.code, 81);
                      EXPECT_EQ(r.after[4].motion, MotionMode::Rapid);
                      EXPECT_EQ(r.after[4].cycle.code, 0);
                  }},
        StateCase{"CycleReturnsToRLevel", false, "G0 X0 Y0 Z50\nG99 G83 X10 Y10 Z-5 R2 Q1 F100", 2, {10, 10, 2},
                  [](const ProgramRun& r) { EXPECT_TRUE(r.after[2].cycle_return_r); }},
        StateCase{"IncrementalCycleWithRepeats", false, "G0 X0 Y0 Z10\nG91 G99 G81 X10 Z-5 R-8 K3 F100", 2,
                  {30, 0, 2},
                  [](const ProgramRun& r) {
                      // In G91, R-8 is measured from the start Z10, giving an R level of 2, and
                      // Z-5 from that level, giving a bottom of -3. K3 drills three holes 10 apart
                      // in X and ends at (30, 0, 2), as G99 returns to R.
                      EXPECT_TRUE(r.passes(10, 0, -3));
                      EXPECT_TRUE(r.passes(20, 0, -3));
                      EXPECT_TRUE(r.passes(30, 0, -3));
                  }},
        StateCase{"WorkOffsets", false, "G55\nG54.1 P12\nG59 X1", 3, {1, 0, 0},
                  [](const ProgramRun& r) {
                      // G54.1 P12 records both 54 and the P number, and a later G59 clears the P
                      // number to 0; the position after G59 X1 is X1 with no offset added.
                      EXPECT_EQ(r.after[1].work_offset, 55);
                      EXPECT_EQ(r.after[2].work_offset, 54);
                      EXPECT_EQ(r.after[2].work_offset_p, 12);
                      EXPECT_EQ(r.after[3].work_offset, 59);
                      EXPECT_EQ(r.after[3].work_offset_p, 0);
                  }},
        StateCase{"ToolChangesAndClearance", false,
                  "T5 M6\nG0 G43 H5 Z100 S800 M3 M8\nG1 Z-2 F50\nT7\nM6\nG0 Z20\nG1 Z-1", 7, {0, 0, -1},
                  [](const ProgramRun& r) {
                      // Only M6 counts as a tool change, so T7 alone selects tool 7 without
                      // counting and the following M6 brings the count to 2. clearance_z is 100
                      // after the first feed down, and 20 after the G1 Z-1 that follows G0 Z20.
                      EXPECT_EQ(r.after[1].tool, 5);
                      EXPECT_EQ(r.after[2].length_comp, 43);
                      EXPECT_EQ(r.after[2].length_offset_h, 5);
                      EXPECT_EQ(r.after[2].spindle, 3);
                      EXPECT_TRUE(r.after[2].flood);
                      EXPECT_EQ(r.after[3].clearance_z, 100);
                      EXPECT_EQ(r.after[4].tool, 7);
                      EXPECT_EQ(r.after[4].tool_changes, 1);
                      EXPECT_EQ(r.after[5].tool_changes, 2);
                      EXPECT_EQ(r.after[7].clearance_z, 20);
                  }},
        StateCase{"LatheDiametersAndIncrements", true, "G0 X50 Z2\nG1 X40 Z-10 F0.2\nU-10 W-5", 3, {15, 0, -15},
                  [](const ProgramRun& r) {
                      // X is a diameter: X50 draws at radius 25, and U-10 W-5 from X40 Z-10 give
                      // diameter 30 (radius 15) and Z-15. The lathe state feeds per revolution
                      // even though the program has no G99.
                      EXPECT_EQ(r.after[0].plane, Plane::ZX);
                      EXPECT_NEAR(r.after[1].position.x, 25, 1e-9);
                      EXPECT_TRUE(r.after[2].feed_per_rev);
                  }},
        StateCase{"LatheArcRadiusI", true, "G0 X0 Z0\nG3 X20 Z-10 I0 K-10 F0.1", 2, {10, 0, -10},
                  [](const ProgramRun& r) { EXPECT_TRUE(r.passes(r45, 0, -10 + r45)); }},
        StateCase{"MacroLinesAreSkipped", false,
                  "G0 X1\n#100=5\nG0 X#100\nIF [#1 GT 2] GOTO 5\nG123 X9\nM98 P100\nG0 X7", 6, {1, 0, 0},
                  [](const ProgramRun& r) {
                      // Assignments, macro words, IF, an unknown G code and M98 are each NotDrawn
                      // and leave the position at X1; the plain move after them still draws.
                      EXPECT_EQ(r.status[1], BlockStatus::Drawn);
                      for (int n = 2; n <= 6; ++n)
                          EXPECT_EQ(r.status[n], BlockStatus::NotDrawn) << n;
                      EXPECT_NEAR(r.after[7].position.x, 7, 1e-9);
                  }},
        StateCase{"CommentsBlockDeleteProgramNumber", false, "O1234 (PART)\n/G0 X5 ; comment\n(G0 X99)\n:77\nX8",
                  3, {5, 0, 0},
                  [](const ProgramRun& r) {
                      // O1234 and :77 both set the program number. The block-delete line still
                      // moves to X5, the parenthesised line moves nothing, and X8 afterwards is a
                      // modal G0.
                      EXPECT_EQ(r.after[1].program_number, 1234);
                      EXPECT_EQ(r.after[4].program_number, 77);
                      EXPECT_NEAR(r.after[5].position.x, 8, 1e-9);
                  }},
        StateCase{"ReferenceReturnGoesToTheStart", false, "G0 X10 Y10 Z10\nG91 G28 Z0\nG90 G28 X5 Y5", 3,
                  {0, 0, 0}, [](const ProgramRun& r) { EXPECT_TRUE(r.passes(5, 5, 0)); }}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

// One row of the run-time table: a program and the minutes expected in the state after its last
// line.
struct TimeCase {
    const char* name;
    bool lathe;
    const char* program;
    double minutes;
};

class RunTimeEstimate : public ::testing::TestWithParam<TimeCase> {};

TEST_P(RunTimeEstimate, Minutes)
{
    const TimeCase& c = GetParam();
    const ProgramRun run(c.program, c.lathe);
    // 100 mm at F1000 is 0.1 min. 10000 mm of rapid takes 1 min, so the default rapid rate is
    // 10000 mm/min. 10 in at F10 in inch mode is 1 min. The quarter arc is 5π ≈ 15.708 mm long, so
    // at F15.708 it takes 1 min, plus 0.001 min for the 10 mm rapid. 100 mm at 0.2 mm per turn and
    // 500 rpm is 1 min. The two dwells together come to 1 min.
    EXPECT_NEAR(run.after.back().minutes, c.minutes, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, RunTimeEstimate,
    ::testing::Values(TimeCase{"FeedMove", false, "G1 X100 F1000", 0.1},
                      TimeCase{"RapidAtDefaultRate", false, "G0 X10000", 1.0},
                      TimeCase{"InchFeed", false, "G20 G1 X10 F10", 1.0},
                      TimeCase{"QuarterArc", false, "G0 X10\nG3 X0 Y10 R10 F15.707963267948966", 1.001},
                      TimeCase{"FeedPerTurn", true, "G97 S500 M3\nG1 W-100 F0.2", 1.0},
                      TimeCase{"Dwell", false, "G4 P30000\nG4 X30.", 1.0}),
    [](const ::testing::TestParamInfo<TimeCase>& info) { return info.param.name; });

} // namespace
