#pragma once
#include "toolpath/modal_state.h"

#include <QString>
#include <QStringList>
#include <string_view>

class ProgramDocument;
class ToolpathBuilder;

// A restart program: a start part that brings the machine into the modal state a
// block expects (from a template per machine format), then the program from that
// block on.
//
// A template is the start part's lines, separated by "|" in dnc.ini (RestartTemplate).
// Fields, filled from the modal state before the block (a field with nothing to say
// is left empty, and a line left empty is dropped):
//   {PROGRAM}       O and the program number
//   {UNITS}         G20 or G21
//   {DISTANCE}      G90 or G91
//   {PLANE}         G17, G18 or G19
//   {WORK_OFFSET}   G54..G59, or G54.1 P n
//   {TOOL}          the T word (as written, T0101 on a lathe)
//   {TOOL_CHANGE}   M6 when the program changed tools with M6
//   {LENGTH_OFFSET} G43 H n or G44 H n (empty with G49)
//   {SPEED_MODE}    G96 or G97 (when the program gave one)
//   {SPEED}         S and the spindle speed
//   {SPINDLE}       M3, M4 or M5
//   {COOLANT}       M7, M8, both, or M9
//   {FEED_MODE}     G94/G95 on a mill, G98/G99 on a lathe
//   {FEED}          F and the modal feed
//   {MOTION}        G0, G1, G2 or G3 (empty in a canned cycle: the block gets the cycle's words)
//   {X} {Y} {Z}     the block's start point (program units; a lathe's X as a diameter)
//   {CLEAR_Z}       the clearance height: the highest Z since the last tool change
QString default_restart_template(bool lathe);

// The start part for restarting at a block whose state before it is `before`.
QStringList restart_start_part(const ModalState& before, const QString& templ, bool lathe);

// The whole restart program for editor line `line` (the start part, then lines
// `line` to the end; a canned cycle active at the block puts its words in front of
// the block when the block does not restate its cycle). Empty for a line out of range.
QStringList restart_program(const ProgramDocument& document, const ToolpathBuilder& builder, int line);

// The editor line of the first block with N-number `n`; 0 when none has it.
int line_of_block_number(const ProgramDocument& document, long long n);
// The line after the first change to tool `tool` (a T value as written, or on a
// lathe also its tool number: T0303 is tool 3); 0 when the program never changes to it.
int line_after_tool_change(const ToolpathBuilder& builder, int tool);
