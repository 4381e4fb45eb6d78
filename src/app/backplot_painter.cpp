/*
 * Draws the backplot for the window and for the command line's pictures. paint first checks a key
 * describing what the kept layer shows: the model, the path generation, the vertex count, the sent
 * vertex, the size, the camera's affine, the width and the colours. Only when that key changes is
 * the layer rasterised again. The caret's block and the tool marker are then drawn over the copied
 * layer with QPainter on every paint, so moving the caret never redraws the path.
 */
#include "app/backplot_painter.h"

#include "app/backplot_model.h"

#include <QPainter>
#include <QPen>
#include <cmath>

// Reduces vertices [from, to) through the model's index into feed and rapid line lists, then
// strokes feeds solid with round caps and rapids dashed with flat caps. The drawn lines are added
// to drawn_, so a paint's count is the layer's lines plus the caret's.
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

void BackplotPainter::draw_layer(const BackplotModel& model, const LayerKey& key)
{
    raster_.reset(key.size.width(), key.size.height());
    const auto& points = model.path().points();
    const auto& kinds = model.path().kinds();
    // The sent part is rasterised first with the sent flag, then the rest from key.sent on without
    // it, so every vertex falls into exactly one of the two passes.
    rasterize_path(model.index(), points, kinds, model.camera(), 0, key.sent, true, raster_);
    rasterize_path(model.index(), points, kinds, model.camera(), key.sent, key.vertices, false, raster_);
    // The count is taken before widening, so lines_drawn reports reduced lines rather than pixels.
    layer_lines_ = raster_.lines;
    // Thin lines for a dense path; a pixel more on a large display.
    if (key.wide)
        raster_.widen();
    // Kept in the screen's format, so each later paint is a plain copy.
    const QRgb table[] = {colours.background.rgb(), colours.feed.rgb(), colours.rapid.rgb(), colours.sent_feed.rgb(),
                          colours.sent_rapid.rgb()};
    if (layer_.size() != key.size)
        layer_ = QImage(key.size, QImage::Format_RGB32);
    for (int y = 0; y < raster_.height; ++y) {
        const std::uint8_t* cell = raster_.cells.data() + static_cast<std::size_t>(y) * raster_.stride;
        auto* pixel = reinterpret_cast<QRgb*>(layer_.scanLine(y));
        for (int x = 0; x < raster_.width; ++x)
            pixel[x] = table[cell[x]];
    }
    // Stored last, so the key only claims what the image really holds.
    layer_key_ = key;
}

void BackplotPainter::paint(QPainter& painter, const BackplotModel& model, double factor)
{
    const int count = model.path().vertex_count();
    LayerKey key;
    key.model = &model;
    key.generation = model.path_generation();
    key.vertices = count;
    // Clamped so a sent vertex beyond the built path counts as all of it.
    key.sent = std::clamp(model.sent_vertex(), 0, count);
    key.size = model.camera().viewport().toSize().expandedTo(QSize(1, 1));
    key.affine = model.camera().affine();
    // A display scale of 1.25 or more widens the layer's lines.
    key.wide = factor >= 1.25;
    key.colours = colours;
    redrawn_ = layer_.isNull() || !(key == layer_key_);
    if (redrawn_)
        draw_layer(model, key);
    // Reset to the layer's count here; the caret's draw below adds its own lines.
    drawn_ = layer_lines_;
    painter.drawImage(QPointF(0, 0), layer_);

    painter.setRenderHint(QPainter::Antialiasing, true);
    const auto [first, end] = model.caret_vertices();
    // The caret's block is stroked at round(3 × factor) pixels: 3 at scale 1, 5 at scale 1.5.
    draw(painter, model, first, end, colours.caret, colours.caret, std::round(3 * factor));
    const int tool = model.tool_vertex();
    // tool_vertex is -1 before the caret's block is built, and it may lie past the path, so both
    // bounds are checked.
    if (tool >= 0 && tool < count) {
        const PathPoint& p = model.path().points()[static_cast<std::size_t>(tool)];
        const QPointF at = model.camera().to_screen(p.x, p.y, p.z);
        const double r = 7 * factor;
        QPen ring(colours.tool, std::max(2.0, 2.5 * factor));
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at, r, r);
        // Four ticks from 0.6r to 1.6r off the ring's centre make a crosshair: at factor 1, r is 7
        // and the ticks run from 4.2 to 11.2 pixels out.
        painter.drawLine(at - QPointF(r * 1.6, 0), at - QPointF(r * 0.6, 0));
        painter.drawLine(at + QPointF(r * 0.6, 0), at + QPointF(r * 1.6, 0));
        painter.drawLine(at - QPointF(0, r * 1.6), at - QPointF(0, r * 0.6));
        painter.drawLine(at + QPointF(0, r * 0.6), at + QPointF(0, r * 1.6));
    }
}

QImage BackplotPainter::render(const BackplotModel& model, double factor)
{
    // At least 1×1, matching the size the layer key uses.
    const QSize size = model.camera().viewport().toSize().expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    paint(painter, model, factor);
    painter.end();
    return image;
}
