#pragma once
#include "app/backplot_view.h"
#include "toolpath/toolpath.h"

#include <QLine>
#include <cstdint>
#include <vector>

// A tree of boxes over the path's vertices in program order, so that drawing and
// tapping look only at the parts in sight, and take a part smaller than a pixel as one
// move. Leaves hold kLeaf vertices, each node above kFan nodes. A node's box holds its
// vertices and the vertex before its first, so it holds every segment ending in it.
class PlotIndex {
public:
    static constexpr int kLeaf = 32;
    static constexpr int kFan = 8;

    // Brings the tree up to date with the path; vertices from `from` on are new or
    // changed (0: all of them).
    void update(const std::vector<PathPoint>& points, const std::vector<MoveKind>& kinds, int from = 0);
    void clear() { levels_.clear(); count_ = 0; }
    int vertex_count() const { return count_; }

    struct Node {
        float min[3];
        float max[3];
        std::uint8_t kinds; // kRapidBit | kFeedBit: what the segments in it are
        std::uint8_t breaks; // 1: the path starts afresh at a vertex in it
    };
    static constexpr std::uint8_t kRapidBit = 1;
    static constexpr std::uint8_t kFeedBit = 2;
    const std::vector<std::vector<Node>>& levels() const { return levels_; }

private:
    std::vector<std::vector<Node>> levels_; // [0] the leaves
    int count_ = 0;
};

// The path reduced to what the screen can show: straight lines in whole pixels, one
// list for feed moves and one for rapids. Moves inside one pixel are drawn once, a
// stretch of the path smaller than a pixel becomes one line, and stretches out of
// sight are left out.
struct PlotLines {
    std::vector<QLine> feed;
    std::vector<QLine> rapid;
    void clear()
    {
        feed.clear();
        rapid.clear();
    }
};

// The path drawn straight into a map of the viewport's pixels, one byte each saying
// what covers it (a cut over a rapid where both do). A dense program is hundreds of
// thousands of short lines; setting their pixels here costs a fraction of drawing
// them as lines. Rapids are dashed along their length.
struct PlotRaster {
    enum Cell : std::uint8_t { Empty = 0, Feed = 1, Rapid = 2, SentFeed = 3, SentRapid = 4 };
    int width = 0;
    int height = 0;
    int stride = 0; // bytes a row, a multiple of four (an 8-bit picture's rows)
    std::vector<std::uint8_t> cells;
    std::size_t lines = 0; // lines drawn after the reduction
    void reset(int w, int h);
    // Lines two pixels wide: each set pixel also covers the ones right of and below it.
    void widen();
};

// Draws the segments ending at vertices [from, to) into the raster, as sent or not.
void rasterize_path(const PlotIndex& index, const std::vector<PathPoint>& points, const std::vector<MoveKind>& kinds,
                    const PlotCamera& camera, int from, int to, bool sent, PlotRaster& out);

// The segments ending at vertices [from, to) as the camera sees them. `lit` is scratch
// room for the pixels drawn so far, kept between calls to spare the allocation.
void reduce_path(const PlotIndex& index, const std::vector<PathPoint>& points, const std::vector<MoveKind>& kinds,
                 const PlotCamera& camera, int from, int to, PlotLines& out, std::vector<std::uint8_t>& lit);

// The segment nearest to a screen point, within `reach` pixels: the vertex it ends at,
// or -1.
int nearest_segment(const PlotIndex& index, const std::vector<PathPoint>& points, const std::vector<MoveKind>& kinds,
                    const PlotCamera& camera, QPointF at, double reach);
