#pragma once
#include <QString>
#include <functional>
#include <stdexcept>

class Host;

// A file or folder operation the system refused; the text carries the system's reason.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Runs an operation and shows a FileError it raises in an error box; false when it did.
bool run_reporting_file_errors(Host& host, const std::function<void()>& operation);
