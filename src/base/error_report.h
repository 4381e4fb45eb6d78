#pragma once
#include <QString>
#include <exception>
#include <functional>

class Host;

// The text shown for an error that no routine handled.
QString describe_exception(std::exception_ptr error);
// Shows an escaped error in a message box; the program keeps running.
void report_unhandled(Host& host, std::exception_ptr error);
// Runs an event handler (timer, port event) and reports whatever escapes it.
void run_guarded(Host& host, const std::function<void()>& handler);
