#pragma once
#include <QIcon>

// The pictures of the settings panel's and the shortcut editor's picture buttons,
// drawn so they stay sharp at any scale.
QIcon folder_picture();
// An arrow pointing up (0), right (90), down (180) or left (270 degrees).
QIcon arrow_picture(int degrees);
QIcon plus_picture();
QIcon minus_picture();
