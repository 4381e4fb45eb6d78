#include "base/base_context.h"

#include "base/host.h"

BaseContext::BaseContext(Host& host_)
    : host(host_), version(build_version_info())
{
    // The host shows every question; others may listen too.
    QObject::connect(&questions, &Questions::asked, &questions, [&host_](Question* q) { host_.ask(*q); });
}
