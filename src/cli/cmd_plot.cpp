/*
 * Implements the plot subcommand, which reads an NC program without talking to the machine. It
 * prints the tool-path extents, run time and count of undrawn blocks, renders the path to a PNG,
 * or does both. Options are stripped from the argument list in turn (session options, --extents,
 * picture options) until only the file remains. The CliSession supplies the format's copy
 * settings, which become the ToolpathBuilder's options. The builder is built here only for
 * --extents; the picture step gets the document and those options and builds its own model.
 */
#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/plot_picture.h"
#include "cli/program_input.h"

#include "base/program_document.h"
#include "toolpath/toolpath_builder.h"

#include <algorithm>

#include <cmath>
#include <cstdio>

namespace {

void print_plot_help(std::FILE* to)
{
    std::fprintf(to,
                 "Usage: velmora-cli plot [--data-folder DIR] [--format NAME] FILE --extents\n"
                 "       velmora-cli plot [--data-folder DIR] [--format NAME] FILE\n"
                 "                        [--view top|front|side|iso] [--size WxH] --out FILE.png\n\n"
                 "Reads the NC program FILE as the format's machine would (ToolpathKind, RapidRate).\n"
                 "--extents prints the extents of its tool path (X, Y, Z from the lowest to the\n"
                 "highest) in the program's units, the estimated run time, and how many blocks\n"
                 "could not be drawn (macro variables, expressions, unknown codes).\n"
                 "--out draws the path as the window's backplot does into a PNG picture: feed\n"
                 "moves solid, rapids dashed; --view chooses the view (iso when not given),\n"
                 "--size the picture's pixels (1200x900 when not given).\n");
}

// Formats minutes as H:MM:SS rounded to the nearest second, with negative input counted as zero.
// For example, 75.5 minutes is 4530 seconds, giving 1:15:30. Hours are neither padded nor wrapped.
QString run_time_text(double minutes)
{
    const long long seconds = std::llround(std::max(minutes, 0.0) * 60);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

void print_extents(const ToolpathBuilder& builder)
{
    const Toolpath& path = builder.path();
    // The units follow the modal state after the last line. Extents are kept in mm, so inch output
    // divides by 25.4 and shows one more decimal.
    const bool inch = builder.state_after(path.line_count()).inch;
    const double scale = inch ? 1 / 25.4 : 1;
    const int decimals = inch ? 4 : 3;
    std::printf("Units: %s\n", inch ? "inch" : "mm");
    const Extents& e = path.extents();
    if (e.empty) {
        std::printf("Extents: none (the program does not move)\n");
    } else {
        const auto axis = [&](const char* name, double lo, double hi) {
            std::printf("%s: %.*f to %.*f\n", name, decimals, lo * scale, decimals, hi * scale);
        };
        // A lathe's X is drawn as a radius but read and written as a diameter.
        const double x_scale = builder.options().lathe ? 2 : 1;
        // Only X takes the lathe's doubling; Y and Z print as stored.
        axis("X", e.min_x * x_scale, e.max_x * x_scale);
        axis("Y", e.min_y, e.max_y);
        axis("Z", e.min_z, e.max_z);
    }
    std::printf("Run time: %s\n", qPrintable(run_time_text(path.run_minutes())));
    std::printf("Blocks not drawn: %d\n", path.not_drawn_count());
}

} // namespace

int run_plot(const QStringList& arguments)
{
    QStringList args = arguments;
    if (take_flag(args, QStringLiteral("--help")) || take_flag(args, QStringLiteral("-h"))) {
        print_plot_help(stdout);
        return 0;
    }
    SessionOptions options;
    bool extents = false;
    PlotPictureOptions picture;
    try {
        options = take_session_options(args);
        options.port_when_used = true; // drawing never talks to the machine
        extents = take_flag(args, QStringLiteral("--extents"));
        picture = take_plot_picture_options(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-cli plot: %s\n", e.what());
        return 2;
    }
    // Exactly one non-option argument must remain, and at least one of --extents or --out must be
    // given. Otherwise usage goes to stderr and the exit code is 2.
    if (args.size() != 1 || args.front().startsWith(QLatin1String("--")) || (!extents && picture.out.isEmpty())) {
        print_plot_help(stderr);
        return 2;
    }
    ProgramDocument document;
    if (!load_program_input("plot", args.front(), document))
        return 1;
    CliSession session(options);
    ToolpathBuilder builder(document, toolpath_options(session.ctx().copy));
    if (extents) {
        builder.build_now();
        print_extents(builder);
    }
    // Flushing here puts the extents text on stdout before the picture step can print any error on
    // stderr.
    std::fflush(stdout);
    if (!picture.out.isEmpty() && !write_plot_picture(document, builder.options(), picture))
        return 1;
    return 0;
}
