/*
 * Splits, completes and compares folder paths as plain text in a Posix or a Windows style, without
 * touching the file system. The Windows style also knows drive letters and server-share roots.
 * root_length tells how much of a path is root, and the trimming and parent steps never cut into
 * it.
 */
#include "base/path_style.h"

namespace {

bool is_delimiter(QChar c, PathStyle style)
{
    return c == path_delimiter(style);
}

// Last position that ends the folder part: a delimiter, or in the Windows style
// also the colon of a drive ("C:NAME").
qsizetype last_folder_end(const QString& path, PathStyle style)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (is_delimiter(c, style) || (style == PathStyle::Windows && c == u':'))
            return i;
    }
    return -1;
}

QChar ascii_upper(QChar c)
{
    // Only ASCII a-z is folded; other letters compare as they stand.
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 0x20) : c;
}

// Drops trailing delimiters, never into the root.
QString without_trailing_delimiters(QString path, qsizetype root, PathStyle style)
{
    while (path.size() > root && !path.isEmpty() && is_delimiter(path.back(), style))
        path.chop(1);
    return path;
}

} // namespace

QString with_trailing_delimiter(const QString& folder, PathStyle style)
{
    const QChar d = path_delimiter(style);
    // An empty folder becomes the delimiter alone.
    if (folder.endsWith(d))
        return folder;
    return folder + d;
}

qsizetype root_length(const QString& path, PathStyle style)
{
    const QChar d = path_delimiter(style);
    if (style == PathStyle::Posix)
        return path.startsWith(d) ? 1 : 0;

    if (path.startsWith(QStringLiteral("\\\\"))) {
        // \\server\share\ : the root runs to the delimiter after the share name.
        const qsizetype server_end = path.indexOf(d, 2);
        if (server_end < 0)
            return path.size();
        const qsizetype share_end = path.indexOf(d, server_end + 1);
        return share_end < 0 ? path.size() : share_end + 1;
    }
    if (path.size() >= 2 && path[1] == u':' && path[0].isLetter())
        return (path.size() >= 3 && path[2] == d) ? 3 : 2;
    return path.startsWith(d) ? 1 : 0;
}

QString folder_part(const QString& path, PathStyle style)
{
    // The folder is everything up to and including the last folder end. When there is none, the
    // folder is empty and the whole path is the name.
    return path.left(last_folder_end(path, style) + 1);
}

QString name_part(const QString& path, PathStyle style)
{
    return path.mid(last_folder_end(path, style) + 1);
}

bool has_extension(const QString& path, PathStyle style)
{
    return name_part(path, style).contains(u'.');
}

QString complete_folder_path(const QString& path, const QString& base, PathStyle style)
{
    if (path.isEmpty())
        return path;
    const QString folder = folder_part(path, style);
    const QString name = name_part(path, style);
    // A path ending in a folder end, such as "C:", gets a trailing delimiter. A bare name is put
    // under base. A path with a folder part, even a relative one, is returned as it stands.
    if (name.isEmpty())
        return with_trailing_delimiter(folder, style);
    if (folder.isEmpty())
        return with_trailing_delimiter(base, style) + path;
    return path;
}

QString parent_path(const QString& folder, PathStyle style)
{
    const qsizetype root = root_length(folder, style);
    const QString trimmed = without_trailing_delimiters(folder, root, style);
    if (trimmed.size() <= root)
        return root > 0 ? folder.left(root) : folder;
    const qsizetype last = trimmed.lastIndexOf(path_delimiter(style));
    if (last < root) {
        // The parent is the root itself; a relative folder of one part has none.
        return root > 0 ? folder.left(root) : folder;
    }
    return without_trailing_delimiters(trimmed.left(last), root, style);
}

QString parent_folder(const QString& folder, PathStyle style)
{
    return with_trailing_delimiter(parent_path(folder, style), style);
}

QString wrap_path(const QString& path, PathStyle style)
{
    const QChar d = path_delimiter(style);
    QString out;
    out.reserve(path.size() + path.count(d));
    for (QChar c : path) {
        out += c;
        // unwrap_path drops exactly one space after each delimiter. So unwrapping a wrapped path
        // gives it back, even when it already held a space after a delimiter.
        if (c == d)
            out += u' ';
    }
    return out;
}

QString unwrap_path(const QString& text, PathStyle style)
{
    const QChar d = path_delimiter(style);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == d && i + 1 < text.size() && text[i + 1] == u' ')
            ++i;
    }
    return out;
}

bool same_path(const QString& a, const QString& b, PathStyle style)
{
    if (style == PathStyle::Posix)
        return a == b;
    // Windows paths match when they have equal length and are equal after ASCII upper-casing.
    // Delimiters are not normalised, so "C:\CNC" and "C:\CNC\" differ.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i]))
            return false;
    return true;
}

QString held_folder_case(const QString& path, PathStyle style)
{
    if (style == PathStyle::Posix)
        return path;
    // Letters are upper-cased exactly as same_path compares them, so any two paths it calls equal
    // get the same held form.
    QString out = path;
    for (QChar& c : out)
        c = ascii_upper(c);
    return out;
}
