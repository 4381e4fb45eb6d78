#pragma once
#include <functional>

class AppContext;
class ToolpathBuilder;

// Restart Here: the editor takes the program a restart at `line` sends (the start part
// that brings the machine into the block's modal state, then the program from that
// block on) as a new, unnamed and unsaved program, with the start part selected at the
// top, so the operator reads and edits it before pressing Send. The program it came
// from is asked about first when it has unsaved changes, and is never overwritten: the
// restart program has no file until the operator saves it under a name.
struct RestartMade {
    bool made = false;
    int from_line = 0;   // the block the restart begins at, in the old program
    int start_lines = 0; // lines 1..start_lines of the editor are the start part
};
// The question does not wait: `made` is told once the restart program is in the
// editor, at once or when the answer No comes, and never when nothing was made.
void restart_here(AppContext& ctx, const ToolpathBuilder& builder, int line,
                  std::function<void(const RestartMade&)> made);
