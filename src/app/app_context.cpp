#include "app/app_context.h"
#include "mazatrol/mazatrol_files.h"
#include "transfer/serial_port.h"

AppContext::AppContext(Host& host_, std::unique_ptr<SerialPort> port)
    : host(host_), version(build_version_info()), form(*this), data(*this, std::move(port))
{
    // Opening a file in a Mazatrol format lists its header instead of its text.
    files.show_mazatrol_file_info = [this](const QString& path) { ::show_mazatrol_file_info(*this, path); };
}

AppContext::~AppContext() = default;
