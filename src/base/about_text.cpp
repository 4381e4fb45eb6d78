/*
 * Builds the About box texts from the version strings, falling back to fixed texts where a string
 * is empty and taking the notice's year from the build time.
 */
#include "base/about_text.h"

#include <QStringList>

AboutText about_text(const VersionInfo& version)
{
    AboutText t;
    t.description = version.product_name.isEmpty() ? QStringLiteral("Velmora") : version.product_name;
    t.maker = QStringLiteral("By Corvane Software");
    // The build time reads like "Mar 14 2025 10:02:11"; its year dates the notice.
    const QStringList parts = version.build_time.simplified().split(u' ');
    // The third blank-separated word is taken as the year; with fewer than three words the notice
    // has no year.
    const QString year = parts.size() >= 3 ? parts.at(2) : QString();
    t.legal = year.isEmpty() ? QStringLiteral("\u00A9 Corvane Software")
                             : QStringLiteral("\u00A9 %1 Corvane Software").arg(year);
    // The two literals together put two blanks between "Ver." and the version.
    t.version = QStringLiteral("Ver. ") + QStringLiteral(" ") + version.file_version;
    t.comments = version.comments.isEmpty() ? QStringLiteral("support@corvane-software.example") : version.comments;
    return t;
}
