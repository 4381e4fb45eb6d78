/*
 * Saves a document for the command-line tools and keeps the text when saving fails. The public
 * function encodes the text, writes it through write_file_safely, and on any failure prints the
 * reason and passes the bytes to a helper. That helper tries a rescue file first and falls back to
 * stdout.
 */
#include "cli/cli_save.h"

#include "base/program_document.h"
#include "base/safe_file_writer.h"

#include <QDir>
#include <cstdio>

namespace {

// write_rescue_file returns an empty path on failure and fills reason. Only then do the bytes go
// to stdout, so the text is never dropped.
void rescue(const char* command, const QString& path, const QByteArray& bytes, int lines, const char* form)
{
    QString reason;
    const QString rescue_path = write_rescue_file(path, bytes, &reason);
    if (!rescue_path.isEmpty()) {
        std::fprintf(stderr, "velmora-cli %s: the %d lines meant for %s are kept in %s%s\n", command, lines,
                     qPrintable(path), qPrintable(rescue_path), form);
        return;
    }
    std::fprintf(stderr,
                 "velmora-cli %s: cannot write a rescue file in %s either: %s; the %d lines follow on stdout%s\n",
                 command, qPrintable(QDir::tempPath()), qPrintable(reason), lines, form);
    // The raw bytes are written as they are, in whatever encoding save_bytes produced, and flushed
    // so they are out before the caller exits.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

bool save_program_or_rescue(const char* command, ProgramDocument& document, const QString& path)
{
    QByteArray bytes;
    QString problem;
    const char* form = "";
    try {
        bytes = document.save_bytes();
    } catch (const UnencodableText& e) {
        problem = QString::fromStdString(e.what());
        // The UTF-8 bytes are produced only for the rescue file. The original encoding is put
        // back, so the caller's document is left as it was loaded.
        const TextEncoding was = document.encoding();
        document.set_encoding(TextEncoding::Utf8);
        bytes = document.save_bytes();
        document.set_encoding(was);
        form = " (as UTF-8 with a byte-order mark)";
    }
    // After an encoding failure the target file is not touched at all, so the path keeps its old
    // contents and only the rescue copy is written.
    if (problem.isEmpty()) {
        // An empty string from write_file_safely means the file was written.
        problem = write_file_safely(path, bytes);
        if (problem.isEmpty())
            return true;
    }
    std::fprintf(stderr, "velmora-cli %s: cannot write %s: %s (the file is left as it was)\n", command,
                 qPrintable(path), qPrintable(problem));
    rescue(command, path, bytes, document.line_count(), form);
    return false;
}
