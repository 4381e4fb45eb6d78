/*
 * Holds small helpers for a machine format's panel values: the fixed list of baud rates the panel
 * offers, a test for the two Mazatrol file-type indexes, and how a default extension is normalised
 * before use.
 */
#include "config/machine_format.h"

const QStringList& panel_baud_rates()
{
    // Built once on the first call, so the returned reference stays valid for the rest of the run.
    static const QStringList rates = {
        QStringLiteral("600"),   QStringLiteral("1200"),  QStringLiteral("2400"),   QStringLiteral("4800"),
        QStringLiteral("9600"),  QStringLiteral("19200"), QStringLiteral("38400"),  QStringLiteral("56000"),
        QStringLiteral("115200"), QStringLiteral("128000"), QStringLiteral("256000"),
    };
    return rates;
}

bool is_mazatrol_file_type(int file_type)
{
    return file_type == 1 || file_type == 2;
}

QString normalize_extension(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral(".*");
    // Any dot anywhere keeps the text as typed: "prog.nc" and ".nc" come back unchanged, while
    // "nc" becomes ".nc".
    if (!text.contains(u'.'))
        return u'.' + text;
    return text;
}
