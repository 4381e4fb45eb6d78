/*
 * Catches whatever escapes an event handler, turns it into text and shows it as a warning box
 * through the host.
 */
#include "base/error_report.h"
#include "base/host.h"
#include "base/message_box.h"

QString describe_exception(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        // Thrown values not derived from std::exception carry no text.
        return QStringLiteral("Unknown error");
    }
}

void report_unhandled(Host& host, std::exception_ptr error)
{
    show_error(host, describe_exception(error));
}

void run_guarded(Host& host, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        report_unhandled(host, std::current_exception());
    }
}
