#include "app/backplot_view.h"

#include <algorithm>
#include <cmath>

namespace {

struct Axes {
    double ux, uy, uz; // the plane's u (right) as a combination of x, y, z
    double vx, vy, vz; // its v (up)
};

Axes axes_of(PlotView view)
{
    static const double r2 = 1.0 / std::sqrt(2.0);
    static const double r6 = 1.0 / std::sqrt(6.0);
    switch (view) {
    case PlotView::Top: return {1, 0, 0, 0, 1, 0};
    case PlotView::Front: return {1, 0, 0, 0, 0, 1};
    case PlotView::Side: return {0, 1, 0, 0, 0, 1};
    case PlotView::Iso: break;
    }
    // The camera looks along (-1, 1, -1): X runs to the lower right, Y to the upper right.
    return {r2, r2, 0, -r6, r6, 2 * r6};
}

// The smallest and largest of a*t over t in [lo, hi].
std::pair<double, double> span(double a, double lo, double hi)
{
    return a >= 0 ? std::pair{a * lo, a * hi} : std::pair{a * hi, a * lo};
}

} // namespace

QString plot_view_name(PlotView view)
{
    switch (view) {
    case PlotView::Top: return QStringLiteral("Top");
    case PlotView::Front: return QStringLiteral("Front");
    case PlotView::Side: return QStringLiteral("Side");
    case PlotView::Iso: break;
    }
    return QStringLiteral("Iso");
}

QPointF PlotCamera::project(double x, double y, double z) const
{
    const Axes a = axes_of(view_);
    return {a.ux * x + a.uy * y + a.uz * z, a.vx * x + a.vy * y + a.vz * z};
}

QRectF PlotCamera::project(const PlotBox& b) const
{
    const Axes a = axes_of(view_);
    const auto [ux0, ux1] = span(a.ux, b.min_x, b.max_x);
    const auto [uy0, uy1] = span(a.uy, b.min_y, b.max_y);
    const auto [uz0, uz1] = span(a.uz, b.min_z, b.max_z);
    const auto [vx0, vx1] = span(a.vx, b.min_x, b.max_x);
    const auto [vy0, vy1] = span(a.vy, b.min_y, b.max_y);
    const auto [vz0, vz1] = span(a.vz, b.min_z, b.max_z);
    return QRectF(QPointF(ux0 + uy0 + uz0, vx0 + vy0 + vz0), QPointF(ux1 + uy1 + uz1, vx1 + vy1 + vz1));
}

PlotCamera::Affine PlotCamera::affine() const
{
    const Axes a = axes_of(view_);
    const double s = scale_;
    const double ox = viewport_.width() / 2 - centre_.x() * s;
    const double oy = viewport_.height() / 2 + centre_.y() * s;
    return {a.ux * s, a.uy * s, a.uz * s, ox, -a.vx * s, -a.vy * s, -a.vz * s, oy};
}

QPointF PlotCamera::to_screen(QPointF plane) const
{
    return {viewport_.width() / 2 + (plane.x() - centre_.x()) * scale_,
            viewport_.height() / 2 - (plane.y() - centre_.y()) * scale_};
}

QPointF PlotCamera::to_plane(QPointF screen) const
{
    return {centre_.x() + (screen.x() - viewport_.width() / 2) / scale_,
            centre_.y() - (screen.y() - viewport_.height() / 2) / scale_};
}

void PlotCamera::fit(const PlotBox& box)
{
    const QRectF r = project(box);
    centre_ = r.center();
    // A margin all round, so the outermost moves are not drawn on the edge.
    const double room_w = std::max(1.0, viewport_.width() * 0.9);
    const double room_h = std::max(1.0, viewport_.height() * 0.9);
    const double w = r.width();
    const double h = r.height();
    double s = 0;
    if (w > 1e-9 && h > 1e-9)
        s = std::min(room_w / w, room_h / h);
    else if (w > 1e-9)
        s = room_w / w;
    else if (h > 1e-9)
        s = room_h / h;
    else
        s = std::min(room_w, room_h) / 10.0; // a point or nothing: 10 mm across
    scale_ = std::clamp(s, kMinScale, kMaxScale);
}

void PlotCamera::pan(QPointF pixels)
{
    centre_ -= QPointF(pixels.x() / scale_, -pixels.y() / scale_);
}

void PlotCamera::zoom(double factor, QPointF about)
{
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    const QPointF fixed = to_plane(about);
    scale_ = std::clamp(scale_ * factor, kMinScale, kMaxScale);
    // The plane point under `about` stays under it.
    centre_ = fixed - QPointF((about.x() - viewport_.width() / 2) / scale_, -(about.y() - viewport_.height() / 2) / scale_);
}
