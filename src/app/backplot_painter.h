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
// as fast as the screen needs.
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
    };

    // `factor` is the window's display scale: line widths and the marker grow with it.
    void paint(QPainter& painter, const BackplotModel& model, double factor = 1.0);
    // The model's picture at its viewport's size.
    QImage render(const BackplotModel& model, double factor = 1.0);

    // What the last paint drew: lines after reduction (for the benchmark and tests).
    std::size_t lines_drawn() const { return drawn_; }

    Colours colours;

private:
    void draw(QPainter& painter, const BackplotModel& model, int from, int to, const QColor& feed,
              const QColor& rapid, double width);

    PlotRaster raster_;
    PlotLines lines_;
    std::vector<std::uint8_t> lit_;
    std::size_t drawn_ = 0;
};
