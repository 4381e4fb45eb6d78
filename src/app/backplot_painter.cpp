#include "app/backplot_painter.h"

#include "app/backplot_model.h"

#include <QPainter>
#include <QPen>
#include <cmath>

void BackplotPainter::draw(QPainter& painter, const BackplotModel& model, int from, int to, const QColor& feed,
                           const QColor& rapid, double width)
{
    if (from >= to)
        return;
    lines_.clear();
    reduce_path(model.index(), model.path().points(), model.path().kinds(), model.camera(), from, to, lines_, lit_);
    drawn_ += lines_.feed.size() + lines_.rapid.size();
    QPen pen(feed, width, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    if (!lines_.feed.empty())
        painter.drawLines(lines_.feed.data(), static_cast<int>(lines_.feed.size()));
    if (!lines_.rapid.empty()) {
        pen.setColor(rapid);
        pen.setStyle(Qt::DashLine);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLines(lines_.rapid.data(), static_cast<int>(lines_.rapid.size()));
    }
}

namespace {

constexpr int kDashOn = 6;
constexpr int kDashPeriod = 10;

} // namespace

void BackplotPainter::plot_line(QLine line, QRgb colour, int width, bool dashed)
{
    // Bresenham, clipped per pixel: the reduction has already cut the lines to the
    // viewport and a few pixels round it.
    const int w = layer_.width();
    const int h = layer_.height();
    auto* bits = reinterpret_cast<QRgb*>(layer_.bits());
    const qsizetype stride = layer_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    int x = line.x1(), y = line.y1();
    const int x1 = line.x2(), y1 = line.y2();
    const int dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
    const int sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    const bool steep = -dy > dx;
    int err = dx + dy;
    for (;;) {
        if (!dashed || (dash_++ % kDashPeriod) < kDashOn) {
            if (x >= 0 && y >= 0 && x < w && y < h)
                bits[y * stride + x] = colour;
            if (width > 1) {
                // The second pixel beside the line, across its run.
                const int x2 = steep ? x + 1 : x, y2 = steep ? y : y + 1;
                if (x2 >= 0 && y2 >= 0 && x2 < w && y2 < h)
                    bits[y2 * stride + x2] = colour;
            }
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

void BackplotPainter::rasterize(const BackplotModel& model, int from, int to, QRgb feed, QRgb rapid, int width)
{
    if (from >= to)
        return;
    lines_.clear();
    reduce_path(model.index(), model.path().points(), model.path().kinds(), model.camera(), from, to, lines_, lit_);
    drawn_ += lines_.feed.size() + lines_.rapid.size();
    for (const QLine& l : lines_.feed)
        plot_line(l, feed, width, false);
    for (const QLine& l : lines_.rapid)
        plot_line(l, rapid, width, true);
}

void BackplotPainter::paint(QPainter& painter, const BackplotModel& model, double factor)
{
    drawn_ = 0;
    const QSize size = model.camera().viewport().toSize().expandedTo(QSize(1, 1));
    if (layer_.size() != size)
        layer_ = QImage(size, QImage::Format_RGB32);
    layer_.fill(colours.background);
    // Thin lines for a dense path; a pixel more on a large display.
    const int width = factor >= 1.25 ? 2 : 1;
    const int count = model.path().vertex_count();
    const int sent = std::clamp(model.sent_vertex(), 0, count);
    dash_ = 0;
    rasterize(model, 0, sent, colours.sent_feed.rgb(), colours.sent_rapid.rgb(), width);
    rasterize(model, sent, count, colours.feed.rgb(), colours.rapid.rgb(), width);
    painter.drawImage(QPointF(0, 0), layer_);

    painter.setRenderHint(QPainter::Antialiasing, true);
    const auto [first, end] = model.caret_vertices();
    draw(painter, model, first, end, colours.caret, colours.caret, std::round(3 * factor));
    const int tool = model.tool_vertex();
    if (tool >= 0 && tool < count) {
        const PathPoint& p = model.path().points()[static_cast<std::size_t>(tool)];
        const QPointF at = model.camera().to_screen(p.x, p.y, p.z);
        const double r = 7 * factor;
        QPen ring(colours.tool, std::max(2.0, 2.5 * factor));
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at, r, r);
        painter.drawLine(at - QPointF(r * 1.6, 0), at - QPointF(r * 0.6, 0));
        painter.drawLine(at + QPointF(r * 0.6, 0), at + QPointF(r * 1.6, 0));
        painter.drawLine(at - QPointF(0, r * 1.6), at - QPointF(0, r * 0.6));
        painter.drawLine(at + QPointF(0, r * 0.6), at + QPointF(0, r * 1.6));
    }
}

QImage BackplotPainter::render(const BackplotModel& model, double factor)
{
    const QSize size = model.camera().viewport().toSize().expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    paint(painter, model, factor);
    painter.end();
    return image;
}
