#pragma once
#include "base/version_info.h"

#include <QString>

// The texts of the About box, from the compiled-in version strings.
struct AboutText {
    QString description; // the product's description, "Velmora" when there is none
    QString maker;       // "By Corvane Software"
    QString legal;       // the legal notice with the build's year
    QString version;     // "Ver.", two blanks, the file version exactly as it is
    QString comments;    // the version's comments, else the maker's address
};

AboutText about_text(const VersionInfo& version);
