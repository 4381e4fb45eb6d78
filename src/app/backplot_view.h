#pragma once
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The four ways the backplot looks at the part.
enum class PlotView {
    Top,   // XY, from above
    Front, // XZ, from the operator's side
    Side,  // YZ, from the right
    Iso,   // isometric, from the front right and above
};

QString plot_view_name(PlotView view); // "Top", "Front", "Side", "Iso"

// An axis-aligned box in millimetres.
struct PlotBox {
    double min_x = 0, max_x = 0;
    double min_y = 0, max_y = 0;
    double min_z = 0, max_z = 0;
};

// Where the backplot's camera stands: the view's projection of a 3-D point onto the
// drawing plane (u to the right, v up, in millimetres) and the mapping of that plane
// onto the widget's pixels (y down). Pan, zoom and fit change only the mapping.
class PlotCamera {
public:
    // Zoom stays between these pixels per millimetre: far enough out to see a part of
    // several metres on a small screen, far enough in to tell 1 µm steps apart.
    static constexpr double kMinScale = 1e-3;
    static constexpr double kMaxScale = 1e6;

    PlotView view() const { return view_; }
    void set_view(PlotView view) { view_ = view; }
    QSizeF viewport() const { return viewport_; }
    void set_viewport(QSizeF size) { viewport_ = size; }
    double scale() const { return scale_; }

    // The drawing-plane coordinates of a point in this view.
    QPointF project(double x, double y, double z) const;
    // The drawing-plane rectangle a box covers in this view.
    QRectF project(const PlotBox& box) const;
    QPointF to_screen(QPointF plane) const;
    QPointF to_screen(double x, double y, double z) const { return to_screen(project(x, y, z)); }
    QPointF to_plane(QPointF screen) const;
    // Linear map from the plane to the screen: screen = plane * (sx, sy) + (ox, oy).
    struct Affine {
        double ax, ay, az, ox; // screen x = ax*x + ay*y + az*z + ox
        double bx, by, bz, oy; // screen y = bx*x + by*y + bz*z + oy
        bool operator==(const Affine&) const = default;
    };
    Affine affine() const;

    // The whole box in sight with a margin; an empty or flat box is centred at a
    // sensible scale.
    void fit(const PlotBox& box);
    // Moves the picture by a drag of this many pixels.
    void pan(QPointF pixels);
    // Scales about a screen point that stays where it is (a pinch's centre, the middle
    // for the buttons).
    void zoom(double factor, QPointF about);

private:
    PlotView view_ = PlotView::Top;
    QSizeF viewport_{1, 1};
    QPointF centre_;      // plane point at the viewport's centre
    double scale_ = 1.0;  // pixels per millimetre
};
