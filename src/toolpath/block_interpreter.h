#pragma once
#include "toolpath/modal_state.h"
#include "toolpath/toolpath.h"
#include "toolpath/toolpath_options.h"

#include <string_view>

// Receives the vertices a block makes, in order.
class PathSink {
public:
    virtual ~PathSink() = default;
    virtual void vertex(const Position& p, MoveKind kind) = 0;
    // A point the path reaches between its vertices (an arc's extreme), for the extents.
    virtual void extend(const Position&) {}
};

struct BlockOutcome {
    BlockStatus status = BlockStatus::Drawn;
    bool tool_change = false; // the block changed the tool (M6, or a T word on a lathe)
};

// The state a control starts with for this kind of machine.
ModalState initial_modal_state(const ToolpathOptions& options);

// Interprets one block: moves `state` on and hands the block's vertices to `sink`
// (none when null). A block it cannot evaluate leaves the state as it was and is
// reported NotDrawn; nothing here throws on any input.
BlockOutcome interpret_block(std::string_view line, ModalState& state, const ToolpathOptions& options,
                             PathSink* sink);
