/*
 * Builds and walks a tree of 3D boxes over the toolpath's vertices, and uses it in three ways: to
 * reduce the visible path to whole-pixel lines, to draw it straight into a byte raster, and to
 * find the segment nearest a tapped point. PlotIndex::update rebuilds only the leaves from a given
 * vertex on and the parents above them, so appending to the path costs little. Reducer projects
 * each node's box through the camera's affine map, skips nodes out of sight and turns sub-pixel
 * nodes into one line. At the leaves it draws segment by segment, with a pen pixel carried from
 * each segment to the next. A grid of one byte per pixel (the raster's cells, or scratch room)
 * records what is drawn, so that moves onto drawn pixels can be dropped.
 */
#include "app/backplot_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A Start vertex begins a new stretch of path and ends no segment, so it adds no kind bit.
std::uint8_t kind_bit(MoveKind kind)
{
    switch (kind) {
    case MoveKind::Rapid: return PlotIndex::kRapidBit;
    case MoveKind::Feed: return PlotIndex::kFeedBit;
    case MoveKind::Start: break;
    }
    return 0;
}

// Infinite min and minus-infinite max, so the first grow takes that point's coordinates as both
// bounds.
PlotIndex::Node empty_node()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf, inf}, {-inf, -inf, -inf}, 0, 0};
}

void grow(PlotIndex::Node& n, const PathPoint& p)
{
    n.min[0] = std::min(n.min[0], p.x);
    n.min[1] = std::min(n.min[1], p.y);
    n.min[2] = std::min(n.min[2], p.z);
    n.max[0] = std::max(n.max[0], p.x);
    n.max[1] = std::max(n.max[1], p.y);
    n.max[2] = std::max(n.max[2], p.z);
}

// The flags are OR-ed, so a parent reports a feed, a rapid or a break if any of its children does.
void grow(PlotIndex::Node& n, const PlotIndex::Node& child)
{
    for (int a = 0; a < 3; ++a) {
        n.min[a] = std::min(n.min[a], child.min[a]);
        n.max[a] = std::max(n.max[a], child.max[a]);
    }
    n.kinds |= child.kinds;
    n.breaks |= child.breaks;
}

// The screen rectangle of a node's box.
struct ScreenBox {
    double x0, y0, x1, y1;
};

// These are the exact screen bounds of the projected box. Each screen coordinate is a sum of one
// term per axis, and a term is smallest at the low end of the box when its coefficient is
// non-negative and at the high end otherwise. For example, with ax = -2 and x in [1, 3], the x
// term spans [-6, -2].
ScreenBox screen_box(const PlotCamera::Affine& m, const PlotIndex::Node& n)
{
    const auto span = [](double a, float lo, float hi, double& s0, double& s1) {
        if (a >= 0) {
            s0 += a * lo;
            s1 += a * hi;
        } else {
            s0 += a * hi;
            s1 += a * lo;
        }
    };
    ScreenBox b{m.ox, m.oy, m.ox, m.oy};
    span(m.ax, n.min[0], n.max[0], b.x0, b.x1);
    span(m.ay, n.min[1], n.max[1], b.x0, b.x1);
    span(m.az, n.min[2], n.max[2], b.x0, b.x1);
    span(m.bx, n.min[0], n.max[0], b.y0, b.y1);
    span(m.by, n.min[1], n.max[1], b.y0, b.y1);
    span(m.bz, n.min[2], n.max[2], b.y0, b.y1);
    return b;
}

// Walks the tree for one drawing.
class Reducer {
public:
    // from is raised to 1 because the segment ending at vertex v starts at v - 1, so vertex 0 ends
    // none; to is capped at the indexed count. Without a raster, lit is cleared to one byte per
    // viewport pixel and serves as the record of what is drawn.
    Reducer(const PlotIndex& index, const std::vector<PathPoint>& points, const std::vector<MoveKind>& kinds,
            const PlotCamera& camera, int from, int to, PlotLines* out, std::vector<std::uint8_t>& lit,
            PlotRaster* raster = nullptr, bool sent = false)
        : index_(index), points_(points), kinds_(kinds), m_(camera.affine()), from_(std::max(1, from)),
          to_(std::min(to, index.vertex_count())), out_(out), lit_(lit), raster_(raster)
    {
        if (raster_) {
            // The raster is the record of what is drawn.
            w_ = raster_->width;
            h_ = raster_->height;
            stride_ = raster_->stride;
            cells_ = raster_->cells.data();
            feed_cell_ = sent ? PlotRaster::SentFeed : PlotRaster::Feed;
            rapid_cell_ = sent ? PlotRaster::SentRapid : PlotRaster::Rapid;
        } else {
            w_ = std::max(1, static_cast<int>(std::ceil(camera.viewport().width())));
            h_ = std::max(1, static_cast<int>(std::ceil(camera.viewport().height())));
            stride_ = w_;
            lit_.assign(static_cast<std::size_t>(w_) * h_, 0);
            cells_ = lit_.data();
        }
    }

    void run()
    {
        const auto& levels = index_.levels();
        // Each top-level node is walked in vertex order, so the pen carries over correctly between
        // consecutive nodes.
        if (levels.empty() || from_ >= to_)
            return;
        const int top = static_cast<int>(levels.size()) - 1;
        for (int k = 0; k < static_cast<int>(levels[top].size()); ++k)
            visit(top, k);
    }

private:
    static constexpr double kMargin = 4; // lines may reach this far past the edge

    // This is the number of vertices under one node at a level, kLeaf times kFan per level up: 32
    // at level 0, 256 at level 1, 2048 at level 2.
    int span_of(int level) const
    {
        int s = PlotIndex::kLeaf;
        for (int l = 0; l < level; ++l)
            s *= PlotIndex::kFan;
        return s;
    }

    void visit(int level, int k)
    {
        const int span = span_of(level);
        const int first = k * span;
        const int last = std::min(first + span, index_.vertex_count()); // exclusive
        // [a, b) is the part of this node inside [from, to); a node that misses the range returns
        // without touching the pen.
        const int a = std::max(first, from_);
        const int b = std::min(last, to_);
        if (a >= b)
            return;
        const PlotIndex::Node& node = index_.levels()[level][k];
        const ScreenBox box = screen_box(m_, node);
        // The pen is lifted, so the next segment drawn starts from its own previous vertex
        // (clipped) rather than from a pixel left by an earlier node.
        if (box.x1 < -kMargin || box.y1 < -kMargin || box.x0 > w_ + kMargin || box.y0 > h_ + kMargin) {
            pen_down_ = false;
            return;
        }
        // This is taken only when the whole node is in range, so that b - 1 really is its last
        // vertex, and only when the node holds some move; a feed anywhere in the node makes the
        // line a feed.
        if (a == first && b == last && box.x1 - box.x0 < 1 && box.y1 - box.y0 < 1 && node.kinds != 0) {
            // Smaller than a pixel: one line to its last vertex.
            segment(b - 1, (node.kinds & PlotIndex::kFeedBit) ? MoveKind::Feed : MoveKind::Rapid);
            return;
        }
        if (level == 0) {
            // The fast path needs the box at least one pixel clear of every edge, so that the
            // truncated pixels in leaf_inside fall inside the grid, which it indexes without
            // bounds checks. Other leaves go through segment, which clips.
            if (box.x0 >= 1 && box.y0 >= 1 && box.x1 < w_ - 1 && box.y1 < h_ - 1)
                leaf_inside(a, b, node.breaks != 0);
            else
                for (int v = a; v < b; ++v)
                    segment(v, kinds_[v]);
            return;
        }
        for (int c = 0; c < PlotIndex::kFan; ++c) {
            const int child = k * PlotIndex::kFan + c;
            // The last node of a level may have fewer than kFan children.
            if (child >= static_cast<int>(index_.levels()[level - 1].size()))
                break;
            visit(level - 1, child);
        }
    }

    // The pixels of n points in a row, by truncation. Four at a time where the
    // processor can: the same sums in the same order as one at a time.
    void pixels_of(const PathPoint* p, int n, std::int32_t* xs, std::int32_t* ys) const
    {
        const float ax = static_cast<float>(m_.ax), ay = static_cast<float>(m_.ay), az = static_cast<float>(m_.az);
        const float bx = static_cast<float>(m_.bx), by = static_cast<float>(m_.by), bz = static_cast<float>(m_.bz);
        const float ox = static_cast<float>(m_.ox), oy = static_cast<float>(m_.oy);
        int i = 0;
#if defined(__SSE2__)
        // The three 16-byte loads below read exactly four packed points (twelve floats), which
        // holds only while a PathPoint is three floats with no padding.
        static_assert(sizeof(PathPoint) == 3 * sizeof(float));
        const __m128 vax = _mm_set1_ps(ax), vay = _mm_set1_ps(ay), vaz = _mm_set1_ps(az), vox = _mm_set1_ps(ox);
        const __m128 vbx = _mm_set1_ps(bx), vby = _mm_set1_ps(by), vbz = _mm_set1_ps(bz), voy = _mm_set1_ps(oy);
        for (; i + 4 <= n; i += 4) {
            const float* f = reinterpret_cast<const float*>(p + i);
            const __m128 l0 = _mm_loadu_ps(f);     // x0 y0 z0 x1
            const __m128 l1 = _mm_loadu_ps(f + 4); // y1 z1 x2 y2
            const __m128 l2 = _mm_loadu_ps(f + 8); // z2 x3 y3 z3
            // The shuffles gather the x, y and z values of the four points out of the three loads,
            // one register per coordinate.
            const __m128 x =
                _mm_shuffle_ps(l0, _mm_shuffle_ps(l1, l2, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
            const __m128 y = _mm_shuffle_ps(_mm_shuffle_ps(l0, l1, _MM_SHUFFLE(0, 0, 1, 1)),
                                            _mm_shuffle_ps(l1, l2, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 z = _mm_shuffle_ps(_mm_shuffle_ps(l0, l1, _MM_SHUFFLE(1, 1, 2, 2)),
                                            _mm_shuffle_ps(l2, l2, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
            // The terms are added in the same order as in the scalar loop, and _mm_cvttps_epi32
            // truncates toward zero like the static_cast there.
            const __m128 sx =
                _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vax, x), _mm_mul_ps(vay, y)), _mm_mul_ps(vaz, z)), vox);
            const __m128 sy =
                _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vbx, x), _mm_mul_ps(vby, y)), _mm_mul_ps(vbz, z)), voy);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(xs + i), _mm_cvttps_epi32(sx));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(ys + i), _mm_cvttps_epi32(sy));
        }
#endif
        // This handles the leftover points (fewer than four), or all of them without SSE2.
        for (; i < n; ++i) {
            xs[i] = static_cast<std::int32_t>(ax * p[i].x + ay * p[i].y + az * p[i].z + ox);
            ys[i] = static_cast<std::int32_t>(bx * p[i].x + by * p[i].y + bz * p[i].z + oy);
        }
    }

    // Bit j set where point j + 1 lies on another pixel than point j (j from 1).
    static std::uint64_t moves_between(const std::int32_t* xs, const std::int32_t* ys, int n)
    {
        std::uint64_t moved = 0;
        int j = 1;
#if defined(__SSE2__)
        // Each step compares points j..j+3 with j+1..j+4, so j + 4 must not pass n - 1, the last
        // index. movemask gives one bit per lane where both coordinates match, and its inverse
        // marks the moves. Since n is at most kLeaf + 1 = 33, the bits reach only 31.
        for (; j + 4 <= n - 1; j += 4) {
            const auto load = [](const std::int32_t* q) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            };
            const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(load(xs + j + 1), load(xs + j)),
                                               _mm_cmpeq_epi32(load(ys + j + 1), load(ys + j)));
            const int same_bits = _mm_movemask_ps(_mm_castsi128_ps(same));
            moved |= static_cast<std::uint64_t>(~same_bits & 0xF) << j;
        }
#endif
        // Bit 0 is never set here; the caller sets it itself.
        for (; j < n - 1; ++j)
            moved |= static_cast<std::uint64_t>((xs[j + 1] != xs[j]) | (ys[j + 1] != ys[j])) << j;
        return moved;
    }

    // A leaf wholly in sight: no clipping, and whole pixels by truncation. This is
    // where a dense program spends its time, once per vertex. Most vertices of a dense
    // path land on the pixel of the one before and add nothing: the pixels are taken
    // for the whole leaf at once, and only the vertices that move to another pixel (or
    // start or follow a break in the path) are looked at one by one.
    void leaf_inside(int a, int b, bool breaks)
    {
        // [0] is the vertex before a, [i] vertex a + i - 1.
        const int n = b - a + 1;
        // There are kLeaf + 1 slots: the leaf's vertices plus the one before them, which exists
        // because from_ is at least 1.
        std::int32_t xs[PlotIndex::kLeaf + 1];
        std::int32_t ys[PlotIndex::kLeaf + 1];
        pixels_of(points_.data() + (a - 1), n, xs, ys);
        const MoveKind* kinds = kinds_.data() + (a - 1);
        // Bit 0 (vertex a) is always looked at, since moves_between starts at bit 1 and the pen
        // may be up or left on another pixel by the previous leaf.
        std::uint64_t look = 1 | moves_between(xs, ys, n); // bit j: vertex a + j
        // This marks each Start vertex, which must lift the pen, and each vertex after one, which
        // must draw from its own predecessor. Both can share a pixel with the vertex before them
        // and so go unmarked above.
        if (breaks)
            for (int j = 1; j < n - 1; ++j) {
                const bool at_break = (kinds[j + 1] == MoveKind::Start) | (kinds[j] == MoveKind::Start);
                look |= static_cast<std::uint64_t>(at_break) << j;
            }
        while (look != 0) {
            // Marked vertices are taken lowest bit first; clearing that bit each time ends the
            // loop when none are left.
            const int j = std::countr_zero(look);
            look &= look - 1;
            const MoveKind kind = kinds[j + 1];
            if (kind == MoveKind::Start) {
                pen_down_ = false;
                continue;
            }
            const QPoint e(xs[j + 1], ys[j + 1]);
            // With the pen up, the line is drawn from the previous vertex's pixel, except for a
            // one-pixel line onto a drawn pixel.
            if (!pen_down_) {
                const QPoint s(xs[j], ys[j]);
                if (s != e || !lit(e))
                    emit_line(s, e, kind);
                pen_ = e;
                pen_down_ = true;
                continue;
            }
            // A marked vertex can still land on the pen's pixel, for example one marked only for a
            // break.
            if (e == pen_)
                continue;
            const bool next_to = std::abs(e.x() - pen_.x()) <= 1 && std::abs(e.y() - pen_.y()) <= 1;
            // The direct cells_ index in the branch below is in bounds because visit checked the
            // leaf's box.
            if (next_to && raster_ && kind == MoveKind::Feed) {
                feed_step(e);
            } else if (next_to && cells_[static_cast<std::size_t>(e.y()) * stride_ + e.x()]) {
                // a short step onto a pixel already drawn adds nothing
            } else {
                emit_line(pen_, e, kind);
            }
            pen_ = e;
        }
    }

    // A cut from the pen to the pixel next to it, into the raster: both pixels, unless
    // the new one is drawn already (as emit_line and the check before it would do).
    // Without branches, since whether it is drawn comes out either way as often.
    void feed_step(QPoint e)
    {
        // For example, with the pen on a Rapid cell and e on an Empty one, draw is 0xFF, so both
        // cells take the feed value and lines grows by one. If e holds anything, draw is 0, both
        // cells keep their bytes and lines is unchanged.
        std::uint8_t& from = cells_[static_cast<std::size_t>(pen_.y()) * stride_ + pen_.x()];
        std::uint8_t& to = cells_[static_cast<std::size_t>(e.y()) * stride_ + e.x()];
        const std::uint8_t at_from = from;
        const std::uint8_t at_to = to;
        const std::uint8_t draw = at_to == PlotRaster::Empty ? 0xFF : 0;
        from = static_cast<std::uint8_t>((feed_cell_ & draw) | (at_from & ~draw));
        to = static_cast<std::uint8_t>((feed_cell_ & draw) | (at_to & ~draw));
        raster_->lines += draw & 1;
    }

    // This is the full double-precision projection, used where points may lie far off screen and
    // must be clipped.
    QPointF screen(int v) const
    {
        const PathPoint& p = points_[v];
        return {m_.ax * p.x + m_.ay * p.y + m_.az * p.z + m_.ox, m_.bx * p.x + m_.by * p.y + m_.bz * p.z + m_.oy};
    }

    // floor, not truncation, so a point just left of or above the grid (allowed by the margin)
    // gets a negative pixel instead of folding onto pixel 0.
    static QPoint pixel(QPointF p) { return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))}; }

    // This is the viewport grown by kMargin on each side; an end beyond it makes segment clip the
    // whole line.
    bool inside(QPointF p) const
    {
        return p.x() >= -kMargin && p.y() >= -kMargin && p.x() <= w_ + kMargin && p.y() <= h_ + kMargin;
    }

    // Liang-Barsky against the viewport and its margin. False when nothing is left.
    bool clip(QPointF& p0, QPointF& p1) const
    {
        // Each row holds p and q for one edge, and a point p0 + t(p1 - p0) is inside that edge
        // while t·p <= q. Where p < 0 the line enters at t = q/p and t0 rises; where p > 0 it
        // leaves and t1 falls. With a width of 100, p0.x = -10 and p1.x = 10, the left edge gives
        // p = -20, q = -6 and t0 = 0.3, which moves p0.x to -4.
        double t0 = 0, t1 = 1;
        const double dx = p1.x() - p0.x(), dy = p1.y() - p0.y();
        const double edges[4][2] = {{-dx, p0.x() + kMargin},
                                    {dx, w_ + kMargin - p0.x()},
                                    {-dy, p0.y() + kMargin},
                                    {dy, h_ + kMargin - p0.y()}};
        for (const auto& e : edges) {
            // A line parallel to this edge lies wholly outside when q < 0; otherwise the edge sets
            // no limit.
            if (e[0] == 0) {
                if (e[1] < 0)
                    return false;
                continue;
            }
            const double t = e[1] / e[0];
            if (e[0] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            if (t0 > t1)
                return false;
        }
        // Both ends are computed from the unclipped start, because p0 is overwritten first.
        const QPointF a = p0;
        p0 = a + QPointF(dx * t0, dy * t0);
        p1 = a + QPointF(dx * t1, dy * t1);
        return true;
    }

    void segment(int v, MoveKind kind)
    {
        // The pen lifts, so the move after a Start is drawn from the Start vertex.
        if (kind == MoveKind::Start) {
            pen_down_ = false;
            return;
        }
        const QPointF end = screen(v);
        // A non-finite projection cannot be placed on the grid, so the pen lifts and the next
        // segment starts over from its own start.
        if (!(std::isfinite(end.x()) && std::isfinite(end.y()))) {
            pen_down_ = false;
            return;
        }
        // Here the pen is down and the end is within the margin, so the line runs from the pen's
        // pixel without clipping.
        if (pen_down_ && inside(end)) {
            const QPoint e = pixel(end);
            if (e == pen_)
                return; // many moves on one pixel are drawn once
            const bool next_to = std::abs(e.x() - pen_.x()) <= 1 && std::abs(e.y() - pen_.y()) <= 1;
            // lit is false off the grid, so a neighbouring step into the margin is still drawn.
            if (next_to && lit(e)) {
                pen_ = e; // a short step onto a pixel already drawn adds nothing
                return;
            }
            emit_line(pen_, e, kind);
            pen_ = e;
            return;
        }
        // Either the pen is up or the end is out of reach, so the whole segment from vertex v - 1
        // is clipped; v - 1 exists because from_ is at least 1.
        QPointF start = screen(v - 1);
        QPointF stop = end;
        if (!(std::isfinite(start.x()) && std::isfinite(start.y())) || !clip(start, stop)) {
            pen_down_ = false;
            return;
        }
        const QPoint s = pixel(start);
        const QPoint e = pixel(stop);
        // A line that collapses to one pixel is drawn only if that pixel is not drawn yet.
        if (s != e || !lit(e))
            emit_line(s, e, kind);
        pen_ = e;
        pen_down_ = stop == end; // a line cut at the edge starts afresh next time
    }

    bool lit(QPoint p) const
    {
        // Pixels outside the grid, which the margin allows, count as never drawn.
        if (p.x() < 0 || p.y() < 0 || p.x() >= w_ || p.y() >= h_)
            return false;
        return cells_[static_cast<std::size_t>(p.y()) * stride_ + p.x()] != 0;
    }

    void emit_line(QPoint a, QPoint b, MoveKind kind)
    {
        // In raster mode every emitted line is counted and plotted pixel by pixel.
        if (raster_) {
            ++raster_->lines;
            plot(a, b, kind == MoveKind::Rapid);
            return;
        }
        (kind == MoveKind::Rapid ? out_->rapid : out_->feed).emplace_back(a, b);
        // Only the two end pixels are marked drawn, not those between, so a later short step is
        // dropped only when it lands on an endpoint. The bounds checks are needed because ends may
        // lie in the margin.
        if (b.x() >= 0 && b.y() >= 0 && b.x() < w_ && b.y() < h_)
            cells_[static_cast<std::size_t>(b.y()) * stride_ + b.x()] = 1;
        if (a.x() >= 0 && a.y() >= 0 && a.x() < w_ && a.y() < h_)
            cells_[static_cast<std::size_t>(a.y()) * stride_ + a.x()] = 1;
    }

    // Bresenham into the raster. A cut covers a rapid; a rapid covers only empty
    // pixels and other rapids.
    void plot(QPoint a, QPoint b, bool rapid)
    {
        // Rapids are dashed six pixels on and four off. dash_ runs across every rapid in one
        // drawing, so the pattern continues from one rapid to the next instead of restarting.
        static constexpr int kDashOn = 6;
        static constexpr int kDashPeriod = 10;
        const std::uint8_t cell = rapid ? rapid_cell_ : feed_cell_;
        int x = a.x(), y = a.y();
        const int x1 = b.x(), y1 = b.y();
        // This is integer Bresenham for every direction: dy is kept negative and err tracks both
        // axes. Each step moves x, y or both toward (x1, y1), and the loop ends exactly on b,
        // which is plotted too.
        const int dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
        const int sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            if ((!rapid || (dash_++ % kDashPeriod) < kDashOn) && x >= 0 && y >= 0 && x < w_ && y < h_) {
                std::uint8_t& c = cells_[static_cast<std::size_t>(y) * stride_ + x];
                // A feed covers any cell; a rapid covers only an empty or rapid cell, so a cut is
                // never hidden under a rapid.
                if (!rapid || c == PlotRaster::Empty || c == PlotRaster::Rapid || c == PlotRaster::SentRapid)
                    c = cell;
            }
            if (x == x1 && y == y1)
                break;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }

    const PlotIndex& index_;
    const std::vector<PathPoint>& points_;
    const std::vector<MoveKind>& kinds_;
    // A copy of the camera's map, taken once per drawing.
    const PlotCamera::Affine m_;
    const int from_;
    const int to_;
    PlotLines* out_;
    // Used only without a raster, where it backs cells_.
    std::vector<std::uint8_t>& lit_;
    PlotRaster* raster_;
    // The drawn-pixel grid, with stride_ bytes per row: either the raster's cells or lit_.
    std::uint8_t* cells_ = nullptr;
    std::uint8_t feed_cell_ = PlotRaster::Feed;
    std::uint8_t rapid_cell_ = PlotRaster::Rapid;
    int dash_ = 0;
    int w_ = 1;
    int h_ = 1;
    int stride_ = 1;
    // pen_ is the pixel the last drawn or skipped move ended on; it means something only while
    // pen_down_ is true.
    bool pen_down_ = false;
    QPoint pen_;
};

// The projection parameter is clamped to [0, 1]. A zero-length segment leaves t at 0, so the
// distance is measured to a.
double distance_to_segment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    double t = 0;
    if (len2 > 0)
        t = std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2, 0.0, 1.0);
    const QPointF q = a + d * t - p;
    return std::hypot(q.x(), q.y());
}

} // namespace

void PlotIndex::update(const std::vector<PathPoint>& points, const std::vector<MoveKind>& kinds, int from)
{
    // Only vertices present in both arrays are indexed, and from is clamped into [0, count].
    count_ = static_cast<int>(std::min(points.size(), kinds.size()));
    from = std::clamp(from, 0, count_);
    // The leaf level exists even for an empty path, so levels() is never empty after an update.
    if (levels_.empty())
        levels_.emplace_back();
    // The leaves from the one holding `from`, then each level above from its parent.
    int first = from / kLeaf;
    // For example, from = 70 gives first = 2 (vertices 64 to 95). Leaves before it keep their
    // earlier boxes, which is right only while the vertices before from are unchanged.
    std::vector<Node>& leaves = levels_[0];
    const int leaf_count = (count_ + kLeaf - 1) / kLeaf;
    leaves.resize(static_cast<std::size_t>(leaf_count));
    for (int k = first; k < leaf_count; ++k) {
        Node n = empty_node();
        const int a = k * kLeaf;
        const int b = std::min(a + kLeaf, count_);
        // Vertex a - 1 is included so the box holds the segment into the leaf's first vertex; for
        // leaf 0 that is vertex 0 itself.
        grow(n, points[std::max(0, a - 1)]);
        for (int v = a; v < b; ++v) {
            grow(n, points[v]);
            n.kinds |= kind_bit(kinds[v]);
            n.breaks |= kinds[v] == MoveKind::Start ? 1 : 0;
        }
        leaves[k] = n;
    }
    int level = 0;
    int below = leaf_count;
    // Each level has ceil(below / kFan) nodes until a single root is left: 1000 vertices make 32
    // leaves, then 4 nodes, then a root. first is divided as well, so only parents of rebuilt
    // nodes are recomputed.
    while (below > 1) {
        first /= kFan;
        const int size = (below + kFan - 1) / kFan;
        if (static_cast<int>(levels_.size()) <= level + 1)
            levels_.emplace_back();
        std::vector<Node>& up = levels_[level + 1];
        const std::vector<Node>& down = levels_[level];
        up.resize(static_cast<std::size_t>(size));
        for (int k = first; k < size; ++k) {
            Node n = empty_node();
            for (int c = k * kFan; c < std::min((k + 1) * kFan, below); ++c)
                grow(n, down[c]);
            up[k] = n;
        }
        below = size;
        ++level;
    }
    // This drops levels left from a longer path, so the top level holds this path's root.
    levels_.resize(static_cast<std::size_t>(level + 1));
}

void reduce_path(const PlotIndex& index, const std::vector<PathPoint>& points, const std::vector<MoveKind>& kinds,
                 const PlotCamera& camera, int from, int to, PlotLines& out, std::vector<std::uint8_t>& lit)
{
    Reducer(index, points, kinds, camera, from, to, &out, lit).run();
}

void PlotRaster::reset(int w, int h)
{
    width = std::max(1, w);
    height = std::max(1, h);
    // Rows are rounded up to four bytes (width 10 gives stride 12), and the padding bytes stay
    // Empty.
    stride = (width + 3) & ~3;
    cells.assign(static_cast<std::size_t>(stride) * height, Empty);
    lines = 0;
}

void PlotRaster::widen()
{
    // From the bottom right, so a pixel widened is not widened again.
    for (int y = height - 1; y >= 0; --y) {
        std::uint8_t* row = cells.data() + static_cast<std::size_t>(y) * stride;
        const std::uint8_t* above = y > 0 ? row - stride : nullptr;
        for (int x = width - 1; x >= 0; --x) {
            if (row[x] != Empty)
                continue;
            // The left neighbour wins over the one above, and both are still unwidened when read,
            // since they come later in this order. A lone pixel at (3, 3) thus also fills (4, 3)
            // and (3, 4), but not (4, 4).
            if (x > 0 && row[x - 1] != Empty)
                row[x] = row[x - 1];
            else if (above && above[x] != Empty)
                row[x] = above[x];
        }
    }
}

void rasterize_path(const PlotIndex& index, const std::vector<PathPoint>& points, const std::vector<MoveKind>& kinds,
                    const PlotCamera& camera, int from, int to, bool sent, PlotRaster& out)
{
    // The raster mode draws into out.cells and never touches this vector; it only gives the lit
    // reference something to bind to.
    std::vector<std::uint8_t> unused;
    Reducer(index, points, kinds, camera, from, to, nullptr, unused, &out, sent).run();
}

int nearest_segment(const PlotIndex& index, const std::vector<PathPoint>& points, const std::vector<MoveKind>& kinds,
                    const PlotCamera& camera, QPointF at, double reach)
{
    const auto& levels = index.levels();
    // With fewer than two vertices there is no segment to find.
    if (levels.empty() || index.vertex_count() < 2)
        return -1;
    const PlotCamera::Affine m = camera.affine();
    const auto screen = [&](int v) {
        const PathPoint& p = points[v];
        return QPointF(m.ax * p.x + m.ay * p.y + m.az * p.z + m.ox, m.bx * p.x + m.by * p.y + m.bz * p.z + m.oy);
    };
    int best = -1;
    // best_distance starts at reach and shrinks with each closer segment, and each screen box is
    // widened by it before the test, so pruning tightens as the search goes on.
    double best_distance = reach;
    // Depth first through the boxes that come within reach of the point.
    struct Item {
        int level;
        int k;
    };
    std::vector<Item> stack;
    const int top = static_cast<int>(levels.size()) - 1;
    for (int k = 0; k < static_cast<int>(levels[top].size()); ++k)
        stack.push_back({top, k});
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        const ScreenBox b = screen_box(m, levels[it.level][it.k]);
        if (at.x() < b.x0 - best_distance || at.x() > b.x1 + best_distance || at.y() < b.y0 - best_distance
            || at.y() > b.y1 + best_distance)
            continue;
        if (it.level == 0) {
            const int a = it.k * PlotIndex::kLeaf;
            const int e = std::min(a + PlotIndex::kLeaf, index.vertex_count());
            for (int v = std::max(1, a); v < e; ++v) {
                // A Start vertex ends no segment, so it is never the answer; v starts at 1 for the
                // same reason.
                if (kinds[v] == MoveKind::Start)
                    continue;
                const double d = distance_to_segment(at, screen(v - 1), screen(v));
                // Using <= lets a segment at exactly reach count, and among equal distances the
                // last one checked wins.
                if (d <= best_distance) {
                    best_distance = d;
                    best = v;
                }
            }
            continue;
        }
        const int children = static_cast<int>(levels[it.level - 1].size());
        for (int c = it.k * PlotIndex::kFan; c < std::min((it.k + 1) * PlotIndex::kFan, children); ++c)
            stack.push_back({it.level - 1, c});
    }
    return best;
}
