#pragma once
#include "toolpath/modal_state.h"

#include <cstdint>
#include <utility>
#include <vector>

// What the segment that ends at a vertex is.
enum class MoveKind : std::uint8_t {
    Start,  // the first vertex of the path: no segment ends here
    Rapid,  // G0, G28/G30, a cycle's positioning and retracts
    Feed,   // G1, G2/G3 (as chords), a cycle's plunge
};

struct PathPoint {
    float x = 0;
    float y = 0;
    float z = 0;
};

struct PathVertex {
    float x = 0;
    float y = 0;
    float z = 0;
    MoveKind kind = MoveKind::Start;
    int line = 0; // the editor line (from 1) whose block made this vertex; 0 for the start
};

// How a block was taken.
enum class BlockStatus : std::uint8_t {
    Drawn,    // understood (whether or not it moved)
    NotDrawn, // macro variables, expressions or codes the interpreter does not know: skipped
};

struct Extents {
    bool empty = true;
    double min_x = 0, max_x = 0;
    double min_y = 0, max_y = 0;
    double min_z = 0, max_z = 0;
    void add(double x, double y, double z);
    bool operator==(const Extents&) const = default;
};

// The drawn path: vertices in program order (struct of arrays: points and kinds, so a
// view can hand the points to the painter as they are), and for every interpreted
// editor line the first vertex it made. Vertex 0 is the start point (the origin).
class Toolpath {
public:
    Toolpath();

    int vertex_count() const { return static_cast<int>(points_.size()); }
    PathVertex vertex(int i) const;
    const std::vector<PathPoint>& points() const { return points_; }
    const std::vector<MoveKind>& kinds() const { return kinds_; }

    // Editor lines interpreted so far (1..line_count()).
    int line_count() const { return static_cast<int>(line_first_.size()); }
    // The vertices made by `line`: [first, second). Empty (first == second) for a
    // block that did not move, and for a line not interpreted yet.
    std::pair<int, int> vertices_of_line(int line) const;
    // The editor line that made vertex v (0 for the start vertex).
    int line_of_vertex(int v) const;
    BlockStatus block_status(int line) const;
    int not_drawn_count() const { return not_drawn_; }

    // Over every vertex but the start point, in millimetres.
    const Extents& extents() const { return extents_; }
    // Estimated minutes for the lines interpreted so far.
    double run_minutes() const { return minutes_; }
    // Tool changes in program order: the editor line and the tool (T value as written).
    const std::vector<std::pair<int, int>>& tool_changes() const { return tool_changes_; }

    // Building: the builder appends one line at a time.
    void begin_line();                 // the vertices added next are this line's
    void end_line(BlockStatus status);
    void add_vertex(const Position& p, MoveKind kind);
    // Widens the extents to a point the path passes between vertices.
    void extend(const Position& p) { extents_.add(p.x, p.y, p.z); }
    void set_run_minutes(double minutes) { minutes_ = minutes; }
    void add_tool_change(int line, int tool) { tool_changes_.emplace_back(line, tool); }
    // Drops every line from `line` on (and their vertices); the extents go back to `extents`.
    void truncate(int line, const Extents& extents, double minutes);
    void clear();
    // Room for a program of `lines` lines before the build, so the tables grow once.
    void reserve_lines(int lines);
    // Gives back what the tables hold beyond their size, once a build is complete.
    void shrink();
    // Bytes the path holds (for the memory budget).
    std::size_t memory_bytes() const;

private:
    std::vector<PathPoint> points_;
    std::vector<MoveKind> kinds_;
    std::vector<std::uint32_t> line_first_; // per line: its first vertex
    std::vector<BlockStatus> status_;
    std::vector<std::pair<int, int>> tool_changes_;
    Extents extents_;
    double minutes_ = 0;
    int not_drawn_ = 0;
};
