/*
 * Builds the settings slice and chooses where the file browser starts.
 */
#include "config/config_context.h"

#include "base/path_style.h"

ConfigContext::ConfigContext(Host& host_) : BaseContext(host_) {}

QString ConfigContext::default_folder() const
{
    const QString folder = with_trailing_delimiter(panel.default_dir);
    // Only a folder that completes to the lone delimiter counts as the root; with no home folder,
    // the format's own value stays.
    const bool root = folder.size() == 1 && folder.front() == host_path_delimiter;
    return root && !home_folder.isEmpty() ? with_trailing_delimiter(home_folder) : panel.default_dir;
}
