#include "app/app_context.h"
#include "serial/serial_port.h"

AppContext::AppContext(Host& host_, std::unique_ptr<SerialPort> port)
    : host(host_), version(build_version_info()), form(*this), data(*this, std::move(port))
{
}

AppContext::~AppContext() = default;
