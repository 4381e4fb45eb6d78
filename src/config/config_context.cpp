#include "config/config_context.h"

#include "base/path_style.h"

ConfigContext::ConfigContext(Host& host_) : BaseContext(host_)
{
    // The status line turns orange with a prefix in the Mazatrol file types.
    form.mazatrol_status = [this] { return is_mazatrol_file_type(copy.file_type); };
}

QString ConfigContext::default_folder() const
{
    const QString folder = with_trailing_delimiter(panel.default_dir);
    const bool root = folder.size() == 1 && folder.front() == host_path_delimiter;
    return root && !home_folder.isEmpty() ? with_trailing_delimiter(home_folder) : panel.default_dir;
}
