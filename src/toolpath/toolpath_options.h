#pragma once
#include <QString>

struct FormatCopy;

// How a machine format's programs are read for drawing and restarting.
struct ToolpathOptions {
    bool lathe = false;         // diameter X, G18 by default, T words change the tool
    double rapid_rate = 10000;  // mm/min, for the run-time estimate
    QString restart_template;   // empty: the built-in one for a mill or a lathe
};

ToolpathOptions toolpath_options(const FormatCopy& format);
