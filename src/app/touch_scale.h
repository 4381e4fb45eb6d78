#pragma once
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

struct ConfigContext;

// How large the window draws its controls. Every size the parts are designed with
// (buttons, fonts, panels, the keyboard) is multiplied by one factor:
//
//   Auto   the window's height over 800, so a tall screen gets larger controls
//          rather than a small layout in its corner; never below 1, at most 2
//   N %    N / 100 as chosen in the window's menu (100..200)
//
// and either way never more than the window can hold: the layout is designed for
// 768 x 480, so the factor stays within the window's width / 768 and height / 480.
// A chosen size that would push controls out of reach is drawn as large as fits.

// The choices the window's menu offers, Auto (0) first.
const std::vector<int>& touch_scale_steps();
// The menu's caption of a choice: "Auto" or "125 %".
QString touch_scale_caption(int percent);
// The factor for a choice in a window whose working area has this size.
double touch_scale_factor(int percent, QSize window);

// A design size at a factor, rounded to whole pixels.
int scaled(int design, double factor);
QSize scaled(QSize design, double factor);
QRect scaled(QRect design, double factor);

// The operator chose a display size: stored in dnc.ini at once.
void choose_touch_scale(ConfigContext& ctx, int percent);
