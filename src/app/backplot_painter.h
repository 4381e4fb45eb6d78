#pragma once
#include "app/backplot_index.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <vector>

class BackplotModel;
class QPainter;

// Draws the backplot as the model says, for the window and for pictures the command
// line writes. Colours tell what a line is: feed moves solid, rapids dashed, the part
// already sent in green, the caret's block bold white with the tool as a red ring.
// It draws the reduced path (see PlotIndex), so a program of millions of moves redraws
// as fast as the screen needs. The path without the caret's block is kept as a picture
// until the path, the camera, the sent part, the size or the colours change: a redraw
// for the caret alone, or for the window, only copies it.
class BackplotPainter {
public:
    struct Colours {
        QColor background{0x1E, 0x1E, 0x1E};
        QColor feed{0x4F, 0xC3, 0xF7};
        QColor rapid{0xFF, 0xB3, 0x00};
        QColor sent_feed{0x66, 0xBB, 0x6A};
        QColor sent_rapid{0x2E, 0x7D, 0x32};
        QColor caret{0xFF, 0xFF, 0xFF};
        QColor tool{0xFF, 0x52, 0x52};
        bool operator==(const Colours&) const = default;
    };

    // `factor` is the window's display scale: line widths and the marker grow with it.
    void paint(QPainter& painter, const BackplotModel& model, double factor = 1.0);
    // The model's picture at its viewport's size.
    QImage render(const BackplotModel& model, double factor = 1.0);

    // What the last paint drew: lines after reduction (for the benchmark and tests).
    std::size_t lines_drawn() const { return drawn_; }
    // Whether the last paint drew the path afresh rather than from the kept picture.
    bool path_redrawn() const { return redrawn_; }

    Colours colours;

private:
    // What the kept picture shows; a paint with the same key copies it.
    struct LayerKey {
        const BackplotModel* model = nullptr;
        std::uint64_t generation = 0;
        int vertices = 0;
        int sent = 0;
        QSize size;
        PlotCamera::Affine affine{};
        bool wide = false;
        Colours colours;
        bool operator==(const LayerKey&) const = default;
    };
    void draw_layer(const BackplotModel& model, const LayerKey& key);
    void draw(QPainter& painter, const BackplotModel& model, int from, int to, const QColor& feed,
              const QColor& rapid, double width);

    PlotRaster raster_;
    QImage layer_; // the path as last drawn, sent part included, caret's block not
    LayerKey layer_key_;
    std::size_t layer_lines_ = 0;
    bool redrawn_ = false;
    PlotLines lines_;
    std::vector<std::uint8_t> lit_;
    std::size_t drawn_ = 0;
};
