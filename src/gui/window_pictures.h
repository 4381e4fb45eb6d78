#pragma once
#include <QIcon>

// The pictures of the window's picture buttons and of the flow LED, drawn rather than
// loaded, so they stay sharp at any scale.
QIcon gear_picture();
QIcon pencil_picture();
QIcon menu_picture();
QIcon plot_picture();
QPixmap led_picture(bool on, QSize size);
