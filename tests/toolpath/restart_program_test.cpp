/*
 * Checks the restart program. For a chosen line, restart_program turns the builder's state before
 * that line into a start part, then copies the program from that line to its end. The start part
 * holds safe modal codes, the work offset, tool, spindle, an approach at clearance height,
 * coolant, a feed down and the modal motion. The line is given directly, by an N block number, or
 * by the number of a tool change, and each case compares the whole output text. Further tests fill
 * the formats template and check that missing blocks, tools and lines give nothing.
 */
#include "base/program_document.h"
#include "toolpath/restart_program.h"
#include "toolpath/toolpath_builder.h"

#include <gtest/gtest.h>

namespace {

const char* const mill_program = "%\n"
                                 "O1000\n"
                                 "N10 G21 G90 G17 G54\n"
                                 "N20 T1 M6\n"
                                 "N30 S1200 M3\n"
                                 "N40 G0 X0 Y0\n"
                                 "N50 G43 H1 Z50. M8\n"
                                 "N60 G1 Z-2. F300\n"
                                 "N70 X40.\n"
                                 "N80 Y20.\n"
                                 "N90 G0 Z50.\n"
                                 "N100 T2 M6\n"
                                 "N110 G0 G55 X10. Y10. S800 M4\n"
                                 "N120 G43 H2 Z20.\n"
                                 "N130 G98 G81 X10. Y10. Z-5. R2. F100\n"
                                 "N140 X20.\n"
                                 "N150 G80 M9\n"
                                 "N160 M30\n"
                                 "%";

const char* const lathe_program = "%\n"
                                  "O2000\n"
                                  "G21 G18 G99\n"
                                  "T0101\n"
                                  "G96 S200 M3\n"
                                  "G0 X52. Z2. M8\n"
                                  "G1 Z-20. F0.25\n"
                                  "X60.\n"
                                  "G0 Z2.\n"
                                  "T0202\n"
                                  "G97 S1000 M3\n"
                                  "G0 X20. Z5.\n"
                                  "M30\n"
                                  "%";

// How a case's value is read: as a line number, as an N block number, or as the number of a tool
// change.
enum class From { Line, Block, Tool };

struct RestartCase {
    const char* name;
    bool lathe;
    const char* program;
    From from;
    int value;
    const char* expected; // the whole restart program
};

class RestartProgram : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartProgram, StartPartThenTheProgram)
{
    const RestartCase& c = GetParam();
    ProgramDocument doc;
    doc.set_text(QString::fromUtf8(c.program));
    ToolpathOptions options;
    options.lathe = c.lathe;
    ToolpathBuilder builder(doc, options);
    builder.build_now();
    // A block number maps to its line, and a tool number to the line after that tool change;
    // ASSERT_GT stops the case when a lookup finds nothing and gives 0.
    int line = c.value;
    if (c.from == From::Block)
        line = line_of_block_number(doc, c.value);
    else if (c.from == From::Tool)
        line = line_after_tool_change(builder, c.value);
    ASSERT_GT(line, 0);
    // The incremental case shows that a % line is written even when the program has none. It also
    // shows M5 and M9 for a stopped spindle and coolant off, an absolute approach, and G91
    // restored before the copied line.
    EXPECT_EQ(restart_program(doc, builder, line).join(u'\n'), QString::fromUtf8(c.expected));
}

// Before N80, the state is G54, tool 1 with H1, S1200 M3, coolant on, and X40 Y0 at Z-2 feeding at
// 300. So the start part rapids to the Z50. clearance, then to X40. Y0., turns coolant on, feeds
// down to Z-2. and restores G90 G1. In the cycle case N140 is rewritten to carry the G98 G81 Z R F
// words. The tool case keeps S1200 M3 and H1, since N110 and N120 set the new ones.
INSTANTIATE_TEST_SUITE_P(
    Programs, RestartProgram,
    ::testing::Values(
        RestartCase{"MillAtALine", false, mill_program, From::Line, 10,
                    "%\nO1000\nG0 G40 G49 G80 G90 G21 G17 G94\nG54\nT1 M6\nS1200 M3\nG0 G43 H1 Z50.\nX40. Y0.\nM8\n"
                    "G1 Z-2. F300\nG90 G1\n"
                    "N80 Y20.\nN90 G0 Z50.\nN100 T2 M6\nN110 G0 G55 X10. Y10. S800 M4\nN120 G43 H2 Z20.\n"
                    "N130 G98 G81 X10. Y10. Z-5. R2. F100\nN140 X20.\nN150 G80 M9\nN160 M30\n%"},
        RestartCase{"MillAtABlockInACycle", false, mill_program, From::Block, 140,
                    "%\nO1000\nG0 G40 G49 G80 G90 G21 G17 G94\nG55\nT2 M6\nS800 M4\nG0 G43 H2 Z50.\nX10. Y10.\nM8\n"
                    "G1 Z20. F100\nG90\n"
                    "N140 G98 G81 Z-5. R2. F100 X20.\nN150 G80 M9\nN160 M30\n%"},
        RestartCase{"MillAfterAToolChange", false, mill_program, From::Tool, 2,
                    "%\nO1000\nG0 G40 G49 G80 G90 G21 G17 G94\nG54\nT2 M6\nS1200 M3\nG0 G43 H1 Z50.\nX40. Y20.\nM8\n"
                    "G1 Z50. F300\nG90 G0\n"
                    "N110 G0 G55 X10. Y10. S800 M4\nN120 G43 H2 Z20.\nN130 G98 G81 X10. Y10. Z-5. R2. F100\n"
                    "N140 X20.\nN150 G80 M9\nN160 M30\n%"},
        RestartCase{"IncrementalProgramApproachesInAbsolute", false, "G91 G1 X5 F100\nX5\nX5", From::Line, 3,
                    "%\nG0 G40 G49 G80 G90 G21 G17 G94\nG54\nM5\nG0 Z0.\nX10. Y0.\nM9\nG1 Z0. F100\nG91 G1\nX5"},
        RestartCase{"LatheAtALine", true, lathe_program, From::Line, 8,
                    "%\nO2000\nG0 G40 G21 G18 G99\nT0101\nG96 S200 M3\nG0 Z2.\nX52.\nM8\nG1 Z-20. F0.25\nG1\n"
                    "X60.\nG0 Z2.\nT0202\nG97 S1000 M3\nG0 X20. Z5.\nM30\n%"},
        RestartCase{"LatheAfterAToolChange", true, lathe_program, From::Tool, 2,
                    "%\nO2000\nG0 G40 G21 G18 G99\nT0202\nG96 S200 M3\nG0 Z2.\nX60.\nM8\nG1 Z2. F0.25\nG0\n"
                    "G97 S1000 M3\nG0 X20. Z5.\nM30\n%"}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return info.param.name; });

TEST(RestartTemplate, FieldsFillTheFormatsTemplate)
{
    // An inch state: the millimetre position 25.4, -12.7, 2.54 and clearance 50.8 come out as X1.
    // Y-0.5 Z0.1 R2. in inches.
    ModalState s;
    s.inch = true;
    s.position = Position{25.4, -12.7, 2.54};
    s.clearance_z = 50.8;
    s.tool = 12;
    s.tool_digits = 2;
    s.work_offset_p = 3;
    // '|' splits the template into lines. An unknown field stays as written, tool 12 with two
    // digits is T12, and work_offset_p 3 gives G54.1 P3. The segment holding only {SPEED}, with no
    // speed set, leaves no line at all.
    const QStringList part = restart_start_part(
        s, QStringLiteral("({UNITS} {WORK_OFFSET})|{TOOL}{NOT_A_FIELD}|  {SPEED}  |X{X} Y{Y} Z{Z} R{CLEAR_Z}"), false);
    EXPECT_EQ(part, QStringList({"(G20 G54.1 P3)", "T12{NOT_A_FIELD}", "X1. Y-0.5 Z0.1 R2."}));
}

TEST(RestartLookups, MissingBlocksAndToolsGiveNoLine)
{
    ProgramDocument doc;
    doc.set_text(QString::fromUtf8(mill_program));
    ToolpathBuilder builder(doc, ToolpathOptions{});
    builder.build_now();
    EXPECT_EQ(line_of_block_number(doc, 135), 0);
    EXPECT_EQ(line_after_tool_change(builder, 9), 0);
    EXPECT_TRUE(restart_program(doc, builder, 0).isEmpty());
    EXPECT_TRUE(restart_program(doc, builder, doc.line_count() + 1).isEmpty());
}

} // namespace
