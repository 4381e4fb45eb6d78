#pragma once
#include <QRect>
#include <QString>

class QWidget;

// The window's parts are built at their design sizes (factor 1); apply_touch_scale
// draws a whole tree of widgets at another factor (see app/touch_scale.h for the
// rule). It remembers each widget's design values the first time it sees it, so it
// can be applied again with any factor:
//
//   fonts set on a widget, and the window's own font that the rest inherits;
//   minimum and maximum sizes (so fixed sizes too);
//   the icon size of buttons and the row height of grids;
//   places given with place_by_design() and style sheets given with
//   set_design_style() (whose "px" and "pt" numbers are scaled).
//
// A widget whose size its part sets at run time from scaled values is marked with
// keep_own_size(); its fonts are still scaled.

void place_by_design(QWidget* widget, QRect design);
void move_by_design(QWidget* widget, QPoint design);
void set_design_style(QWidget* widget, const QString& style);
void keep_own_size(QWidget* widget);

void apply_touch_scale(QWidget* root, double factor);
// The factor the tree was last drawn at (1 before the first apply).
double touch_scale_of(const QWidget* root);
