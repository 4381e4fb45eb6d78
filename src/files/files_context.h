#pragma once
#include "config/config_context.h"
#include "files/file_browser.h"
#include "files/program_files.h"

#include <QString>

// The program-files slice: the browser's folder and list, and the load, save and
// delete panels.
struct FilesContext : ConfigContext {
    explicit FilesContext(Host& host_) : ConfigContext(host_) {}

    QString current_folder; // the file browser's folder, with its trailing delimiter
    FileBrowser browser{*this};
    ProgramFiles files{*this};
};
