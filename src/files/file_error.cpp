/*
 * Runs an operation and turns a thrown FileError into an error box; other exceptions pass through.
 */
#include "files/file_error.h"
#include "base/message_box.h"

bool run_reporting_file_errors(Host& host, const std::function<void()>& operation)
{
    try {
        operation();
        return true;
    } catch (const FileError& e) {
        show_error(host, QString::fromUtf8(e.what()));
        return false;
    }
}
