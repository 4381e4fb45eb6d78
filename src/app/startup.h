#pragma once
#include <QString>

class AppContext;

struct FolderChoice {
    QString install_folder;
    QString data_folder;
};

// The executable's folder is the install folder. The data folder is the user's
// documents folder + Corvane/Velmora/ when that exists, else the executable's folder.
// Nothing is created. Both end with a delimiter.
FolderChoice locate_folders(const QString& executable_folder, const QString& documents_folder);

// "Velmora" + blank + the folder with its delimiter; "Velmora" alone for an empty folder.
QString main_caption(const QString& current_folder);
void set_main_caption(AppContext& ctx);

// The window-independent steps of creating, first showing and closing the main window.
void form_create(AppContext& ctx, const QString& executable_folder, const QString& documents_folder);
void form_show(AppContext& ctx);
void form_close(AppContext& ctx);
