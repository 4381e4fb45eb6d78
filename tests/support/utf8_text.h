#pragma once

#include <QString>

// Test cases keep their texts as UTF-8 C strings, so tables stay plain aggregates;
// str() turns one into the QString the code under test takes.
inline QString str(const char* s)
{
    return QString::fromUtf8(s);
}
