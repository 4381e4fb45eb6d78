#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <variant>

// One script value as the library keeps it between runs: empty (nil), a Boolean,
// an integer, a floating-point number or a string. Strings are the script's own
// bytes, so what a script stores it reads back unchanged.
using ScriptValue = std::variant<std::monostate, bool, qint64, double, QByteArray>;

// The nine values scripts see as Global1 to Global9. They carry a filter script's
// state from one line to the next.
struct Global_Script_Record {
    std::array<ScriptValue, 9> Global{};

    // n is 1 to 9.
    ScriptValue& operator[](int n) { return Global[static_cast<size_t>(n - 1)]; }
    const ScriptValue& operator[](int n) const { return Global[static_cast<size_t>(n - 1)]; }
};

// What a library function hands back to the script: nothing (a procedure, or a result
// with no value), an integer, a number, a truth value or a text.
using ScriptResult = std::variant<std::monostate, qint64, double, bool, QString>;
