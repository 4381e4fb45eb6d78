#include "config/config_context.h"

ConfigContext::ConfigContext(Host& host_) : BaseContext(host_)
{
    // The status line turns orange with a prefix in the Mazatrol file types.
    form.mazatrol_status = [this] { return is_mazatrol_file_type(copy.file_type); };
}
