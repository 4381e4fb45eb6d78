/*
 * Implements the mazatrol-info subcommand: it takes an optional --file-type and one file path,
 * reads the file's header listing from table entry 0, and prints it to stdout through a
 * ProgramDocument so the lines break where the editor's would. It exits 0 on success or --help, 2
 * on bad arguments, and 1 when the listing text comes back empty.
 */
#include "base/program_document.h"
#include "cli/commands.h"
#include "mazatrol/header_listing.h"

#include <cstdio>

namespace {
void print_usage(FILE* out)
{
    std::fprintf(out, "Usage: velmora-cli mazatrol-info [--file-type 1|2] FILE\n\n"
                      "Prints the header listing the editor shows for a Mazatrol program file.\n"
                      "  --file-type 1   Mazatrol (the default)\n"
                      "  --file-type 2   Mazatrol T1\n");
}
} // namespace

int run_mazatrol_info(const QStringList& args)
{
    // The value stays 1 unless --file-type is given, and only 1 or 2 get past the check below.
    int file_type = 1;
    QString path;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            print_usage(stdout);
            return 0;
        }
        if (a == QLatin1String("--file-type")) {
            // The value is taken by advancing i, so "--file-type 2 FILE" leaves FILE for the next
            // pass. A trailing --file-type with no value yields an empty string and fails the
            // check.
            const QString value = i + 1 < args.size() ? args[++i] : QString();
            if (value != QLatin1String("1") && value != QLatin1String("2")) {
                std::fprintf(stderr, "velmora-cli mazatrol-info: --file-type takes 1 or 2\n");
                return 2;
            }
            file_type = value.toInt();
        } else if (path.isEmpty() && !a.startsWith(QLatin1Char('-'))) {
            path = a;
        } else {
            print_usage(stderr);
            return 2;
        }
    }
    if (path.isEmpty()) {
        print_usage(stderr);
        return 2;
    }

    // A fresh run starts from the first table entry, as the program does at start-up.
    const MazatrolListing listing = read_mazatrol_listing(path, file_type, 0);
    // An empty text is the only failure checked here, and it is reported as not a Mazatrol file
    // whatever the cause.
    if (listing.text.isEmpty()) {
        std::fprintf(stderr, "Not a Mazatrol File\n");
        return 1;
    }
    // Split exactly as the editor splits the listing into lines.
    ProgramDocument document;
    document.set_text(listing.text);
    // Lines are numbered 1 to line_count inclusive, and each is written as UTF-8 ending in LF.
    for (int n = 1; n <= document.line_count(); ++n) {
        const QByteArray line = document.line_text(n).toUtf8();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
