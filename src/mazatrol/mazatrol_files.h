#pragma once
#include <QString>

struct MazatrolContext;

// Process-wide state of the Mazatrol file side, kept in the MazatrolContext.
struct MazatrolFiles {
    // The control named by the last header read (index into the control table, -1 when
    // its code was unknown). The Mazatrol send counts blocks by it.
    int current_control_index = 0;
};

// The header listing of a file for the current machine format's file type, or empty
// when the file is empty, not a Mazatrol file, or holds an unreadable field. Updates
// the current control index. Throws std::runtime_error when the file cannot be read.
QString mazatrol_file_info(MazatrolContext& ctx, const QString& path);

// Opening a file in Mazatrol mode: the editor shows the header listing instead of the
// file's bytes, and the file becomes the current one; otherwise "Not a Mazatrol File".
void show_mazatrol_file_info(MazatrolContext& ctx, const QString& path);
