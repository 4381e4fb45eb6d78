#include "toolpath/toolpath.h"

#include <algorithm>

void Extents::add(double x, double y, double z)
{
    if (empty) {
        min_x = max_x = x;
        min_y = max_y = y;
        min_z = max_z = z;
        empty = false;
        return;
    }
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
    min_z = std::min(min_z, z);
    max_z = std::max(max_z, z);
}

Toolpath::Toolpath()
{
    clear();
}

void Toolpath::clear()
{
    points_.assign(1, PathPoint{});
    kinds_.assign(1, MoveKind::Start);
    line_first_.clear();
    status_.clear();
    tool_changes_.clear();
    extents_ = Extents{};
    minutes_ = 0;
    not_drawn_ = 0;
}

PathVertex Toolpath::vertex(int i) const
{
    const PathPoint& p = points_.at(static_cast<std::size_t>(i));
    return PathVertex{p.x, p.y, p.z, kinds_[static_cast<std::size_t>(i)], line_of_vertex(i)};
}

std::pair<int, int> Toolpath::vertices_of_line(int line) const
{
    if (line < 1 || line > line_count())
        return {vertex_count(), vertex_count()};
    const int first = static_cast<int>(line_first_[static_cast<std::size_t>(line - 1)]);
    const int end = line == line_count() ? vertex_count()
                                         : static_cast<int>(line_first_[static_cast<std::size_t>(line)]);
    return {first, end};
}

int Toolpath::line_of_vertex(int v) const
{
    if (v <= 0)
        return 0;
    // The last line whose first vertex is at or before v.
    const auto it = std::upper_bound(line_first_.begin(), line_first_.end(), static_cast<std::uint32_t>(v));
    return static_cast<int>(it - line_first_.begin());
}

BlockStatus Toolpath::block_status(int line) const
{
    if (line < 1 || line > line_count())
        return BlockStatus::Drawn;
    return status_[static_cast<std::size_t>(line - 1)];
}

void Toolpath::begin_line()
{
    line_first_.push_back(static_cast<std::uint32_t>(points_.size()));
    status_.push_back(BlockStatus::Drawn);
}

void Toolpath::end_line(BlockStatus status)
{
    status_.back() = status;
    if (status == BlockStatus::NotDrawn)
        ++not_drawn_;
}

void Toolpath::add_vertex(const Position& p, MoveKind kind)
{
    // Grown by a quarter at a time, not doubled: the path of a large program is most of
    // its memory, and a build that ends just past a doubling would hold twice its size.
    if (points_.size() == points_.capacity()) {
        points_.reserve(points_.size() + points_.size() / 4 + 1024);
        kinds_.reserve(points_.capacity());
    }
    points_.push_back(PathPoint{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    kinds_.push_back(kind);
    extents_.add(p.x, p.y, p.z);
}

void Toolpath::truncate(int line, const Extents& extents, double minutes)
{
    if (line < 1 || line > line_count())
        return;
    const std::size_t keep_lines = static_cast<std::size_t>(line - 1);
    const std::size_t keep_vertices = line_first_[keep_lines];
    for (std::size_t k = keep_lines; k < status_.size(); ++k)
        if (status_[k] == BlockStatus::NotDrawn)
            --not_drawn_;
    line_first_.resize(keep_lines);
    status_.resize(keep_lines);
    points_.resize(keep_vertices);
    kinds_.resize(keep_vertices);
    std::erase_if(tool_changes_, [line](const std::pair<int, int>& c) { return c.first >= line; });
    extents_ = extents;
    minutes_ = minutes;
}

void Toolpath::reserve_lines(int lines)
{
    const auto n = static_cast<std::size_t>(std::max(lines, 0));
    line_first_.reserve(n);
    status_.reserve(n);
    // Most blocks of a large program make one vertex, some an arc's several: room for a
    // quarter more, so the table is rarely copied to grow in the middle of a build.
    points_.reserve(n + n / 4 + 1);
    kinds_.reserve(n + n / 4 + 1);
}

void Toolpath::shrink()
{
    // Only what an edit left far too large: trimming copies the whole table.
    const auto wasteful = [](const auto& v) { return v.capacity() > 2 * v.size() + 4096; };
    if (wasteful(points_)) {
        points_.shrink_to_fit();
        kinds_.shrink_to_fit();
    }
    if (wasteful(line_first_)) {
        line_first_.shrink_to_fit();
        status_.shrink_to_fit();
    }
}

std::size_t Toolpath::memory_bytes() const
{
    return points_.capacity() * sizeof(PathPoint) + kinds_.capacity() * sizeof(MoveKind)
           + line_first_.capacity() * sizeof(std::uint32_t) + status_.capacity() * sizeof(BlockStatus)
           + tool_changes_.capacity() * sizeof(std::pair<int, int>);
}
