/*
 * Reads one folder into the list the browser shows. read_entries collects the matching sub-folder
 * names, plus the name, size and local date of each matching file, using POSIX directory calls on
 * Unix and Qt's iterator elsewhere. list_folder_items then sorts both groups with list_name_less
 * and builds the items: up-level first, folders next, and files last with a size and date detail.
 * Dates are formatted through a cache that lasts one call, since many files share a day. Entries
 * that are neither folders nor regular files are left out.
 */
#include "files/folder_listing.h"
#include "files/wildcard.h"

#include <QFile>
#include <QHash>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#else
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#endif

namespace {

// ASCII letters are shifted by 0x20 directly; any other character goes through QChar::toUpper, one
// code unit at a time.
QChar upper(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= u'a' && u <= u'z') ? QChar(u - 0x20) : c;
    return c.toUpper();
}

// Compares code unit by code unit after upper-casing, and a prefix sorts first. So "ab" comes
// before "AB1", and "_x" comes after "Z" because '_' is above the upper-case letters.
int compare_upper(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = upper(a[i]).unicode();
        const char16_t y = upper(b[i]).unicode();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct FileFacts {
    QString name;
    qint64 size = 0;
    QDate date;
};

// Date texts repeat a lot in one folder; each day is formatted once per listing.
class DateTexts {
public:
    explicit DateTexts(const QLocale& locale) : locale_(locale) {}
    QString text(const QDate& date)
    {
        // The cache is keyed by the Julian day number.
        const qint64 day = date.toJulianDay();
        auto it = cache_.constFind(day);
        if (it != cache_.constEnd())
            return *it;
        const QString t = locale_.toString(date, QLocale::ShortFormat);
        cache_.insert(day, t);
        return t;
    }

private:
    // A reference, so the locale must outlive this object; list_folder_items keeps both within the
    // caller's locale lifetime.
    const QLocale& locale_;
    QHash<qint64, QString> cache_;
};

#ifdef Q_OS_UNIX

// Gives an empty QDate when the time cannot be split into local parts. tm_year counts from 1900
// and tm_mon from 0.
QDate local_date(time_t t)
{
    struct tm parts {};
    if (!localtime_r(&t, &parts))
        return QDate();
    return QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
}

// Reads the folder with the system's own calls: names come with their type, so
// only the files that pass the mask cost a stat.
bool read_entries(const QString& folder, const WildcardMask& folder_mask, const WildcardMask& file_mask,
                  QStringList& folders, std::vector<FileFacts>& files)
{
    const QByteArray native = QFile::encodeName(folder);
    DIR* dir = opendir(native.constData());
    if (!dir)
        return false;
    const int fd = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        const char* raw = e->d_name;
        // Skips "." and ".."; the up-level entry is added by list_folder_items.
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        const QString name = QFile::decodeName(raw);
        // Only folders and regular files are listed: a pipe or a device cannot be
        // loaded as a program and would only block the reader. A link counts as what
        // it points to; a dangling one is left out.
        if (e->d_type != DT_DIR && e->d_type != DT_REG && e->d_type != DT_UNKNOWN && e->d_type != DT_LNK)
            continue;
        bool is_folder = e->d_type == DT_DIR;
        struct stat st {};
        bool have_stat = false;
        // File systems that report no type, and links, need a stat. fstatat with flags 0 follows
        // links, so a link takes its target's kind, and a dangling one fails and is skipped.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            have_stat = fstatat(fd, raw, &st, 0) == 0;
            if (!have_stat || (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)))
                continue;
            is_folder = S_ISDIR(st.st_mode);
        }
        // Folders need no stat, because only their name is listed.
        if (is_folder) {
            if (folder_mask.matches(name))
                folders.append(name);
            continue;
        }
        if (!file_mask.matches(name))
            continue;
        // A regular file still needs a stat for its size and date; one that vanished meanwhile is
        // skipped.
        if (!have_stat && fstatat(fd, raw, &st, 0) != 0)
            continue;
        // Only whole seconds of the modification time are used, since only the day is kept.
        files.push_back(FileFacts{name, static_cast<qint64>(st.st_size), local_date(st.st_mtim.tv_sec)});
    }
    closedir(dir);
    return true;
}

#else

bool read_entries(const QString& folder, const WildcardMask& folder_mask, const WildcardMask& file_mask,
                  QStringList& folders, std::vector<FileFacts>& files)
{
    QDir dir(folder);
    // A missing folder gives false, so only the up-level entry is listed. Hidden and System make
    // this branch skip only "." and "..", as the Unix branch does.
    if (!dir.exists())
        return false;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        if (info.isDir()) {
            if (folder_mask.matches(name))
                folders.append(name);
        } else if (info.isFile() && file_mask.matches(name)) {
            files.push_back(FileFacts{name, info.size(), info.lastModified().date()});
        }
    }
    return true;
}

#endif

} // namespace

bool list_name_less(const QString& a, const QString& b)
{
    const int c = compare_upper(a, b);
    // Names equal in upper case fall back to exact UTF-16 order, so "A" comes before "a".
    return c != 0 ? c < 0 : a < b;
}

QString file_detail(qint64 size, const QDate& date, const QLocale& locale)
{
    // Formats the date afresh on each call; list_folder_items builds the same text through its
    // cache.
    return QStringLiteral("(") + QString::number(size) + QStringLiteral(") ") + locale.toString(date, QLocale::ShortFormat);
}

std::vector<ListItem> list_folder_items(const QString& folder, const QString& folder_mask, const QString& file_mask,
                                        const QLocale& locale)
{
    std::vector<ListItem> items;
    // The up-level entry comes first even for the root or an unreadable folder.
    items.push_back(ListItem{ListItemKind::UpLevel, QStringLiteral("Up Level.."), QString()});

    QStringList folders;
    std::vector<FileFacts> files;
    // Each mask is built once and reused for every name.
    if (!read_entries(folder, WildcardMask(folder_mask), WildcardMask(file_mask), folders, files))
        return items;

    std::sort(folders.begin(), folders.end(), list_name_less);
    std::sort(files.begin(), files.end(), [](const FileFacts& a, const FileFacts& b) { return list_name_less(a.name, b.name); });

    items.reserve(1 + static_cast<size_t>(folders.size()) + files.size());
    for (const QString& name : folders)
        items.push_back(ListItem{ListItemKind::Folder, name, QString()});
    DateTexts dates(locale);
    for (FileFacts& f : files) {
        // Gives the same text as file_detail: a 1234-byte file gets "(1234) " followed by its
        // date.
        QString detail = QStringLiteral("(") + QString::number(f.size) + QStringLiteral(") ") + dates.text(f.date);
        // The name is moved out, since the fact list is not read again.
        items.push_back(ListItem{ListItemKind::File, std::move(f.name), std::move(detail)});
    }
    return items;
}
