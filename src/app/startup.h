#pragma once
#include "app/data_folder.h"

#include <QString>

class AppContext;

struct FolderChoice {
    QString install_folder;
    QString data_folder;
    QString problem; // why the data folder could not be made ready; empty when it is
};

// The executable's folder is the install folder. The data folder is the user's
// documents folder + Corvane/Velmora/ when that exists. Otherwise a program run from
// its build folder uses the executable's folder and creates nothing, while an installed
// one uses the user's data folder, created and seeded with the shipped dnc.ini and help
// pages where they are missing. Both folders end with a delimiter.
FolderChoice locate_folders(const QString& executable_folder, const QString& documents_folder);
// The same, with the installed places given.
FolderChoice locate_folders(const QString& executable_folder, const QString& documents_folder,
                            const InstalledPlaces& installed);

// "Velmora" + blank + the folder with its delimiter; "Velmora" alone for an empty folder.
QString main_caption(const QString& current_folder);
void set_main_caption(AppContext& ctx);

// The window-independent steps of creating, first showing and closing the main window.
void load_settings_at_start(AppContext& ctx, const QString& executable_folder, const QString& documents_folder);
void open_last_machine_and_folder(AppContext& ctx);
void remember_last_machine(AppContext& ctx);
