#pragma once
#include <QString>

// The host's path delimiter. Folder values always end with one.
inline constexpr QChar host_path_delimiter = u'/';

// The folder with a trailing delimiter added when it has none; an empty folder
// gives the delimiter alone.
inline QString with_trailing_delimiter(const QString& folder)
{
    if (folder.endsWith(host_path_delimiter))
        return folder;
    return folder + host_path_delimiter;
}
