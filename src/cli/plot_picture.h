#pragma once
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

class ProgramDocument;
struct ToolpathOptions;

// The picture `velmora-cli plot --out FILE.png` draws: the window's backplot, offscreen.
struct PlotPictureOptions {
    QString out;                       // empty: no picture asked for
    QString view = QStringLiteral("iso");
    QSize size{1200, 900};
};

// Takes --out FILE, --view top|front|side|iso and --size WxH out of the arguments.
// Throws std::invalid_argument with the reason for a value it cannot use.
PlotPictureOptions take_plot_picture_options(QStringList& args);

// Draws the program and writes the PNG. Prints the reason and returns false when the
// file cannot be written; an old file of that name is then left as it was.
bool write_plot_picture(const ProgramDocument& document, const ToolpathOptions& toolpath,
                        const PlotPictureOptions& options);
