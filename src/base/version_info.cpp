/*
 * Gathers the running build's version strings from macros defined in the build's generated header
 * into one VersionInfo value.
 */
#include "base/version_info.h"
#include "build_version.h"

VersionInfo build_version_info()
{
    VersionInfo v;
    v.file_version = QStringLiteral(VELMORA_FILE_VERSION);
    v.short_version = v.file_version.left(3);
    v.internal_name = QStringLiteral(VELMORA_INTERNAL_NAME);
    v.product_name = QStringLiteral(VELMORA_PRODUCT_NAME);
    v.company = QStringLiteral(VELMORA_COMPANY);
    // The standard predefined macros give the date and time at which this file was built.
    v.build_time = QStringLiteral(__DATE__ " " __TIME__);
    // An empty product name falls back to a fixed one.
    if (v.product_name.isEmpty())
        v.product_name = QStringLiteral("Velmora");
    return v;
}
