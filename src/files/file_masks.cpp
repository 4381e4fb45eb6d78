#include "files/file_masks.h"

namespace {

// One pass, left to right, without overlaps: "***" becomes "**".
QString collapse_stars(QString mask)
{
    return mask.replace(QStringLiteral("**"), QStringLiteral("*"));
}

// A "*" just before the first "." when that "." is not the first character.
QString star_before_extension(QString mask)
{
    const qsizetype dot = mask.indexOf(u'.');
    if (dot > 0)
        mask.insert(dot, u'*');
    return mask;
}

} // namespace

QString filter_mask(const QString& filter_text)
{
    QString mask;
    if (filter_text.isEmpty())
        mask = QStringLiteral("*.*");
    else if (filter_text.startsWith(u'.'))
        mask = u'*' + filter_text;
    else if (filter_text.startsWith(u'*'))
        mask = filter_text + u'*';
    else
        mask = u'*' + filter_text + u'*';
    return collapse_stars(mask);
}

QString file_mask(const QString& folder_mask, const QString& filter_text, const QString& default_ext,
                  bool filter_files)
{
    QString mask;
    if (!filter_files) {
        mask = star_before_extension(folder_mask);
    } else if (filter_text.isEmpty()) {
        if (default_ext.isEmpty())
            return QString();
        mask = u'*' + default_ext;
    } else if (default_ext.isEmpty()) {
        mask = folder_mask;
    } else if (!filter_text.contains(u'.')) {
        mask = folder_mask + default_ext;
    } else {
        // An extension typed into the filter wins, unless it is a wildcard one.
        mask = folder_mask;
        if (mask.indexOf(QStringLiteral(".*"), 1) > 0 && mask != QStringLiteral("*.*"))
            mask = mask.left(mask.indexOf(u'.')) + default_ext;
        mask = star_before_extension(mask);
    }
    return collapse_stars(mask);
}
