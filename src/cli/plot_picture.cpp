/*
 * Parses plot's picture options and renders the program's backplot into a PNG. Options are pulled
 * out of the argument list and checked; a bad one throws std::invalid_argument with a message the
 * caller prints. The picture comes from a BackplotModel and a BackplotPainter. It is encoded in
 * memory and then written with write_file_safely, so nothing is written when encoding fails.
 */
#include "cli/plot_picture.h"

#include "app/backplot_model.h"
#include "app/backplot_painter.h"
#include "base/program_document.h"
#include "base/safe_file_writer.h"

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <stdexcept>

namespace {

// Removes the option and its value from args and returns the value, taking only the first
// occurrence. An absent option gives an empty string, and an option last in the list throws.
QString take_value(QStringList& args, const QString& name)
{
    const int at = static_cast<int>(args.indexOf(name));
    if (at < 0)
        return QString();
    if (at + 1 >= args.size())
        throw std::invalid_argument((name + QStringLiteral(" needs a value")).toStdString());
    const QString value = args.at(at + 1);
    args.remove(at, 2);
    return value;
}

} // namespace

PlotPictureOptions take_plot_picture_options(QStringList& args)
{
    PlotPictureOptions o;
    o.out = take_value(args, QStringLiteral("--out"));
    // An empty value counts as no option, leaving the default view.
    if (const QString view = take_value(args, QStringLiteral("--view")); !view.isEmpty()) {
        const QString v = view.toLower();
        if (v != u"top" && v != u"front" && v != u"side" && v != u"iso")
            throw std::invalid_argument(
                QStringLiteral("--view must be top, front, side or iso, not \"%1\"").arg(view).toStdString());
        o.view = v;
    }
    if (const QString size = take_value(args, QStringLiteral("--size")); !size.isEmpty()) {
        // The size is lowercased before being split at x, so 800X600 reads as 800 by 600; any text
        // that does not split into exactly two parts fails.
        const QStringList parts = size.toLower().split(u'x');
        bool w_ok = false, h_ok = false;
        const int w = parts.size() == 2 ? parts[0].toInt(&w_ok) : 0;
        const int h = parts.size() == 2 ? parts[1].toInt(&h_ok) : 0;
        // Big enough to see something, small enough to stay well inside memory.
        if (!w_ok || !h_ok || w < 16 || h < 16 || w > 16384 || h > 16384)
            throw std::invalid_argument(
                QStringLiteral("--size must be WIDTHxHEIGHT from 16 to 16384 pixels, not \"%1\"").arg(size).toStdString());
        o.size = QSize(w, h);
    }
    return o;
}

bool write_plot_picture(const ProgramDocument& document, const ToolpathOptions& toolpath,
                        const PlotPictureOptions& options)
{
    BackplotModel model(document, toolpath);
    model.build_now();
    const PlotView views[] = {PlotView::Top, PlotView::Front, PlotView::Side, PlotView::Iso};
    // Views are matched by their lower-cased names; when none matches, the model keeps its own
    // view.
    for (const PlotView v : views)
        if (plot_view_name(v).toLower() == options.view)
            model.set_view(v);
    model.set_viewport(QSizeF(options.size));
    model.set_caret_line(0); // no block is picked out in a picture
    BackplotPainter painter;
    const QImage image = painter.render(model);
    QByteArray png;
    QBuffer buffer(&png);
    // The image is encoded into memory first, so the output file is touched only after the PNG has
    // been made.
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        std::fprintf(stderr, "velmora-cli plot: the picture could not be made\n");
        return false;
    }
    if (const QString error = write_file_safely(options.out, png); !error.isEmpty()) {
        std::fprintf(stderr, "velmora-cli plot: cannot write %s: %s\n", qPrintable(options.out), qPrintable(error));
        return false;
    }
    return true;
}
