#pragma once
#include <QIcon>
#include <QPixmap>

// The pictures of the file column, drawn rather than loaded, so they stay sharp at
// any scale: a folder and a program file for the list's rows, and the pictures of the
// clear-filter and filter buttons.
QPixmap folder_picture(int side);
QPixmap file_picture(int side);
QIcon clear_filter_picture();
QIcon filter_picture();
