/*
 * Opens the program file through open_regular_file and gives its whole contents to the document as
 * bytes; a refusal is printed with the command's name, and the document is not loaded.
 */
#include "cli/program_input.h"

#include "base/program_document.h"
#include "files/regular_file.h"

#include <QFile>
#include <cstdio>

bool load_program_input(const char* command, const QString& path, ProgramDocument& document)
{
    QFile file(path);
    if (const QString refused = open_regular_file(file); !refused.isEmpty()) {
        std::fprintf(stderr, "velmora-cli %s: cannot open %s: %s\n", command, qPrintable(path), qPrintable(refused));
        return false;
    }
    const QByteArray data = file.readAll();
    document.load_bytes(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    return true;
}
