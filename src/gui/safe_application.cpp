/*
 * Catches any exception that escapes event delivery and treats that event as unhandled. It is
 * reported through the host when one is set, and otherwise to stderr.
 */
#include "gui/safe_application.h"
#include "base/error_report.h"

#include <cstdio>

bool SafeApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (host_) {
            report_unhandled(*host_, std::current_exception());
        } else {
            std::fprintf(stderr, "velmora: %s\n", qPrintable(describe_exception(std::current_exception())));
        }
        return false;
    }
}
