#pragma once
#include <QString>

// The mask folders are listed with, from the filter text: "*.*" for an empty
// filter, "*" + text for ".txt", text + "*" for "*x", "*" + text + "*" otherwise,
// then every "**" made "*".
QString filter_mask(const QString& filter_text);

// The mask files are listed with, from the folder mask, the filter text, the
// default extension and the "Filter Files" switch. An empty result lists no file.
QString file_mask(const QString& folder_mask, const QString& filter_text, const QString& default_ext,
                  bool filter_files);
