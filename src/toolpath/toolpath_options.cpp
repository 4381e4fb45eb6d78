/*
 * Derives the drawing options from a machine format; a rapid rate of zero or less falls back to
 * 10000 mm/min.
 */
#include "toolpath/toolpath_options.h"

#include "config/machine_format.h"

ToolpathOptions toolpath_options(const FormatCopy& format)
{
    ToolpathOptions o;
    o.lathe = format.toolpath_kind == ToolpathKind::Lathe;
    o.rapid_rate = format.rapid_rate > 0 ? format.rapid_rate : 10000;
    o.restart_template = format.restart_template;
    return o;
}
