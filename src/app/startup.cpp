/*
 * Chooses the install and data folders at start, loads settings and scripts in a fixed order, and
 * builds the window caption. locate_folders prefers an existing data subfolder under the documents
 * folder. Otherwise a build-folder run keeps the executable folder, and an installed run uses the
 * user's data folder or the shipped shared folder. Failures come back as text in
 * FolderChoice::problem, which load_settings_at_start shows before it continues loading.
 */
#include "app/startup.h"

#include "app/app_context.h"
#include "base/host.h"
#include "base/message_box.h"
#include "config/settings_store.h"
#include "base/path_style.h"
#include "script/script_hooks.h"
#include "transfer/port_list.h"

#include <QDir>
#include <QFileInfo>

FolderChoice locate_folders(const QString& executable_folder, const QString& documents_folder)
{
    // Uses installed_places(); the three-argument form takes the places as a parameter instead.
    return locate_folders(executable_folder, documents_folder, installed_places());
}

FolderChoice locate_folders(const QString& executable_folder, const QString& documents_folder,
                            const InstalledPlaces& installed)
{
    FolderChoice f;
    f.install_folder = with_trailing_delimiter(executable_folder);
    f.data_folder = f.install_folder;
    if (!documents_folder.isEmpty()) {
        const QString candidate = with_trailing_delimiter(documents_folder) + QStringLiteral("Corvane/Velmora/");
        // The subfolder is only used when it already exists as a directory; nothing is created for
        // it here.
        if (QFileInfo(candidate).isDir()) {
            f.data_folder = candidate;
            return f;
        }
    }
    // Installed, the executable's folder is a system folder the user cannot write to.
    if (!runs_installed(executable_folder, installed.bin_folder))
        return f;
    // Without a per-user folder, settings are read from the shared folder and a problem is
    // reported.
    if (installed.user_data_folder.isEmpty()) {
        // The shipped defaults at least give a working start and the help pages.
        f.data_folder = with_trailing_delimiter(installed.shared_folder);
        f.problem = QStringLiteral("This user has no data folder, so the settings come from %1 and cannot be saved.")
                        .arg(f.data_folder);
        return f;
    }
    f.data_folder = with_trailing_delimiter(installed.user_data_folder);
    // seed_data_folder's error text becomes the problem; it is empty when seeding succeeded.
    f.problem = seed_data_folder(f.data_folder, installed.shared_folder).error;
    return f;
}

QString main_caption(const QString& current_folder)
{
    const QString folder = with_trailing_delimiter(current_folder);
    // A root folder such as "/" also gets the bare caption; "/home/u" gives the name, a blank and
    // "/home/u/".
    if (folder.size() == 1 && folder.front() == host_path_delimiter)
        return QStringLiteral("Velmora");
    return QStringLiteral("Velmora ") + folder;
}

void set_main_caption(AppContext& ctx)
{
    ctx.host.set_caption(main_caption(ctx.current_folder));
}

void load_settings_at_start(AppContext& ctx, const QString& executable_folder, const QString& documents_folder)
{
    // The folders go into ctx before any loading step. A reported problem is shown, but start-up
    // carries on.
    const FolderChoice folders = locate_folders(executable_folder, documents_folder);
    ctx.install_folder = folders.install_folder;
    ctx.data_folder = folders.data_folder;
    if (!folders.problem.isEmpty())
        show_error(ctx.host, folders.problem);
    list_serial_ports(ctx);
    load_global_settings(ctx);
    set_main_caption(ctx);
    ctx.shortcuts.LoadDirectories();
    create_script_engine(ctx);
    reset_script_globals(ctx);
}

void open_last_machine_and_folder(AppContext& ctx)
{
    // window_shown makes this run once; later calls return without reloading.
    if (ctx.browser.window_shown)
        return;
    ctx.browser.window_shown = true;
    // The folder is listed again once the window has had its first layout pass.
    ctx.link.first_listing_timer.setSingleShot(true);
    ctx.link.first_listing_timer.start();
    load_machine_format(ctx, current_machine_name(ctx));
    ctx.browser.go_to_folder(ctx.default_folder());
}

void remember_last_machine(AppContext& ctx)
{
    store_last_machine(ctx);
}
