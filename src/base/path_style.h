#pragma once
#include <QString>

// How paths are spelt. The browser works in the host's style; the Windows style
// stays available so the drive-letter rules (C:\NC\PROGS\) can be checked anywhere.
enum class PathStyle { Windows, Posix };

#ifdef Q_OS_WIN
inline constexpr PathStyle host_path_style = PathStyle::Windows;
inline constexpr QChar host_path_delimiter = u'\\';
#else
inline constexpr PathStyle host_path_style = PathStyle::Posix;
inline constexpr QChar host_path_delimiter = u'/';
#endif

inline QChar path_delimiter(PathStyle style)
{
    return style == PathStyle::Windows ? QChar(u'\\') : QChar(u'/');
}

// The folder with a trailing delimiter added when it has none; an empty folder
// gives the delimiter alone.
QString with_trailing_delimiter(const QString& folder, PathStyle style);
inline QString with_trailing_delimiter(const QString& folder)
{
    return with_trailing_delimiter(folder, host_path_style);
}

// Length of the root at the start of a path: "C:\" 3, "C:" 2, "\" 1,
// "\\server\share\" up to its last delimiter; "/" 1 in the POSIX style; 0 for a
// relative path.
qsizetype root_length(const QString& path, PathStyle style);

// The folder part, up to and including the last delimiter (or the drive colon),
// and the name part after it.
QString folder_part(const QString& path, PathStyle style);
QString name_part(const QString& path, PathStyle style);

// A "." after the last delimiter.
bool has_extension(const QString& path, PathStyle style);

// An empty path stays empty; a folder without a name gets a trailing delimiter;
// a bare name is put under the base (under the root when the base is empty);
// a path with both a folder and a name is kept.
QString complete_folder_path(const QString& path, const QString& base, PathStyle style);

// The parent of a folder without a trailing delimiter; a root comes back as the
// root with its delimiter, and a relative folder of one part comes back unchanged.
QString parent_path(const QString& folder, PathStyle style);

// "Up Level.." from the list: the parent with its trailing delimiter; a root stays.
QString parent_folder(const QString& folder, PathStyle style);

// Every delimiter followed by a blank, so a long path can wrap in a label;
// unwrap_path reverses it exactly.
QString wrap_path(const QString& path, PathStyle style);
QString unwrap_path(const QString& text, PathStyle style);

// Whether two paths name the same folder or file: letter case is ignored in the
// Windows style and counts on a POSIX host, where names are case-sensitive.
bool same_path(const QString& a, const QString& b, PathStyle style);

// The form in which a folder chosen by path is held and listed: the ASCII letters
// upper-cased in the Windows style, where names ignore case; unchanged in the
// POSIX style, where upper-casing would name another folder.
QString held_folder_case(const QString& path, PathStyle style);
