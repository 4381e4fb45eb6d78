#pragma once
#include <QString>

// Version strings of the running program, compiled in from the build.
struct VersionInfo {
    QString file_version;
    QString short_version; // first three characters of the file version
    QString internal_name;
    QString product_name;
    QString trademark;
    QString company;
    QString comments;
    QString build_time;
};

VersionInfo build_version_info();
