/*
 * Stands between a background toolpath builder and the view, keeping a spatial index of the built
 * path, the camera, the caret and sent lines, and text about the path. Builder signals for growth
 * or for a truncated rebuild update the index from the first changed vertex, bump generation_ and
 * request a refresh. A single-shot timer throttles refreshes: the first change shows at once, and
 * later changes within the period are folded into one show when it ends. While follow_ is set,
 * each show refits the camera to the whole path; panning or zooming clears it, and fit or a view
 * change sets it again.
 */
#include "app/backplot_model.h"

#include "base/program_document.h"

#include <algorithm>
#include <cmath>

// The index covers the path as it stands before the builder starts, so indexed_ is right when the
// first progress signal arrives.
BackplotModel::BackplotModel(const ProgramDocument& document, const ToolpathOptions& options, QObject* parent)
    : QObject(parent), builder_(std::make_unique<ToolpathBuilder>(document, options))
{
    refresh_.setSingleShot(true);
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &BackplotModel::refresh_due);
    connect(builder_.get(), &ToolpathBuilder::progressed, this, [this] { path_grew(); });
    connect(builder_.get(), &ToolpathBuilder::finished, this, [this] { path_grew(); });
    connect(builder_.get(), &ToolpathBuilder::truncated, this,
            [this](int, int vertex_count) { path_cut(vertex_count); });
    index_.update(path().points(), path().kinds());
    indexed_ = index_.vertex_count();
    builder_->start();
}

BackplotModel::~BackplotModel() = default;

void BackplotModel::build_now()
{
    builder_->build_now();
    // Indexed just as if the builder had reported progress.
    path_grew();
}

void BackplotModel::set_options(const ToolpathOptions& options)
{
    builder_->set_options(options);
    // New options change the whole path, so it is indexed from vertex 0 and the camera follows it
    // again.
    index_.update(path().points(), path().kinds());
    indexed_ = index_.vertex_count();
    ++generation_;
    follow_ = true;
    request_refresh();
}

void BackplotModel::path_cut(int vertex_count)
{
    // The vertices from here on are built again; the index drops them now.
    index_.update(path().points(), path().kinds(), vertex_count);
    indexed_ = index_.vertex_count();
    ++generation_;
    request_refresh();
}

// The update starts one vertex back from the last indexed one: with indexed_ = 64 it starts at 63,
// which rebuilds leaf 1 onward.
void BackplotModel::path_grew()
{
    // Only the leaves from the last indexed vertex on change: the build appends.
    index_.update(path().points(), path().kinds(), std::max(0, indexed_ - 1));
    indexed_ = index_.vertex_count();
    ++generation_;
    request_refresh();
}

// For example, two changes a moment apart show the first at once and the second when the timer
// fires. A period with no change leaves the timer stopped, so the next change shows immediately.
void BackplotModel::request_refresh()
{
    // At most one redraw per period; a change inside it is drawn when it ends.
    if (refresh_.isActive()) {
        refresh_pending_ = true;
        return;
    }
    refresh_pending_ = false;
    refresh_.start();
    show_refresh();
}

void BackplotModel::refresh_due()
{
    // With no change since the last show, the timer is left stopped.
    if (!std::exchange(refresh_pending_, false))
        return;
    refresh_.start();
    show_refresh();
}

void BackplotModel::show_refresh()
{
    // The sent line is copied only here, so sent progress is shown at the same throttled pace as
    // the path.
    sent_shown_ = sent_line_;
    if (follow_)
        camera_.fit(path_box());
    emit changed();
}

PlotBox BackplotModel::path_box() const
{
    // An empty path gives a default box.
    const Extents& e = path().extents();
    if (e.empty)
        return PlotBox{};
    return PlotBox{e.min_x, e.max_x, e.min_y, e.max_y, e.min_z, e.max_z};
}

void BackplotModel::set_viewport(QSizeF size)
{
    camera_.set_viewport(size);
    if (follow_)
        camera_.fit(path_box());
    emit changed();
}

void BackplotModel::set_view(PlotView view)
{
    camera_.set_view(view);
    fit();
}

void BackplotModel::fit()
{
    follow_ = true;
    camera_.fit(path_box());
    emit changed();
}

void BackplotModel::zoom_in()
{
    // Zooming keeps the viewport's centre fixed.
    pinch(kZoomStep, QPointF(camera_.viewport().width() / 2, camera_.viewport().height() / 2));
}

void BackplotModel::zoom_out()
{
    pinch(1 / kZoomStep, QPointF(camera_.viewport().width() / 2, camera_.viewport().height() / 2));
}

void BackplotModel::pinch(double factor, QPointF centre)
{
    // A manual view stops following, so further growth of the path does not undo it.
    follow_ = false;
    camera_.zoom(factor, centre);
    emit changed();
}

void BackplotModel::pan(QPointF pixels)
{
    follow_ = false;
    camera_.pan(pixels);
    emit changed();
}

void BackplotModel::set_caret_line(int line)
{
    if (line == caret_line_)
        return;
    caret_line_ = line;
    emit changed();
}

std::pair<int, int> BackplotModel::caret_vertices() const
{
    // Lines count from 1, and a caret outside the program gives an empty vertex range.
    if (caret_line_ < 1 || caret_line_ > path().line_count())
        return {0, 0};
    return path().vertices_of_line(caret_line_);
}

int BackplotModel::tool_vertex() const
{
    if (caret_line_ < 1 || caret_line_ > path().line_count())
        return -1;
    // A block that does not move leaves the tool where the moves before it took it.
    return path().vertices_of_line(caret_line_).second - 1;
}

void BackplotModel::set_sent_line(int line)
{
    if (line == sent_line_)
        return;
    sent_line_ = line;
    request_refresh();
}

int BackplotModel::sent_vertex() const
{
    // Nothing is sent before any line is shown; past the last line every vertex counts as sent;
    // otherwise the sent part ends at the first vertex of the shown sent line.
    if (sent_shown_ <= 0)
        return 0;
    if (sent_shown_ > path().line_count())
        return path().vertex_count();
    return path().vertices_of_line(sent_shown_).first;
}

int BackplotModel::line_at(QPointF screen) const
{
    const int v = nearest_segment(index_, path().points(), path().kinds(), camera_, screen, kTapReach);
    // nearest_segment never returns 0, since segments end at vertex 1 or later, so 0 here means
    // nothing was hit.
    return v > 0 ? path().line_of_vertex(v) : 0;
}

QString BackplotModel::extents_text() const
{
    const Extents& e = path().extents();
    if (e.empty)
        return building() ? QStringLiteral("Reading the program...") : QStringLiteral("No moves");
    // Units come from the machine state after the last line. Millimetres are scaled by 1/25.4 for
    // inches, so 25.4 mm shows as 1.0000.
    const bool inch = builder_->state_after(path().line_count()).inch;
    const double unit = inch ? 1 / 25.4 : 1;
    const int decimals = inch ? 4 : 3;
    // A lathe's X is drawn as a radius and read as a diameter.
    const double x_unit = builder_->options().lathe ? 2 * unit : unit;
    const auto axis = [&](QChar name, double lo, double hi, double u) {
        return QStringLiteral("%1 %2 to %3").arg(name).arg(lo * u, 0, 'f', decimals).arg(hi * u, 0, 'f', decimals);
    };
    return axis(u'X', e.min_x, e.max_x, x_unit) + QStringLiteral("   ") + axis(u'Y', e.min_y, e.max_y, unit)
           + QStringLiteral("   ") + axis(u'Z', e.min_z, e.max_z, unit)
           + (inch ? QStringLiteral(" in") : QStringLiteral(" mm"));
}

QString BackplotModel::run_time_text() const
{
    // A negative time reads as zero. For example, 125.5 minutes is 7530 s, shown as 2:05:30.
    const long long seconds = std::llround(std::max(path().run_minutes(), 0.0) * 60);
    QString text = QStringLiteral("Run time %1:%2:%3")
                       .arg(seconds / 3600)
                       .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
                       .arg(seconds % 60, 2, 10, QChar(u'0'));
    // While the build runs, the time covers only the lines read so far.
    if (building())
        text += QStringLiteral(" so far (line %1)").arg(builder_->lines_done());
    return text;
}
