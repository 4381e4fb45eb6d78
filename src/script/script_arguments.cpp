/*
 * Converts Lua stack values into the C++ types the script library declares, and pushes C++ results
 * back onto the stack. Each reader switches on lua_type: strings are decoded by text_from_lua,
 * numbers keep Lua's split between integer and float, nil and none give the empty value, and any
 * other type reaches fail, which throws ScriptConversionError with a message that describe builds.
 * Reading a number from a string goes through lua_stringtonumber, which pushes one value;
 * string_to_number pops it again, so the stack ends as it began. push_text always writes UTF-8;
 * push_script_value writes stored bytes unchanged.
 */
#include "script/script_arguments.h"

#include "base/code_page.h"
#include "script/nc_word_format.h"

#include <QStringDecoder>
#include <cmath>
#include <cstdio>
#include <limits>
#include <lua.hpp>

namespace script_args {

namespace {

using nc_words::ScriptConversionError;

[[noreturn]] void fail(const ArgumentName& what, const QString& reason)
{
    // The message is the argument's name followed by the reason, e.g. "GetLine: argument 1 (Index)
    // cannot be converted from a table to a string".
    throw ScriptConversionError(describe(what) + " " + reason.toStdString());
}

QString float_text(lua_Number value)
{
    // Lua's own number format: 14 significant digits, and a float that looks like an
    // integer keeps a ".0" so it reads back as a float.
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.14g", static_cast<double>(value));
    QString text = QString::fromLatin1(buffer, n);
    // 2.0 prints as "2", which has only digits, so ".0" is added to give "2.0"; -0.0 gives "-0.0".
    // "2.5", "1e+20", "inf" and "nan" each contain another character and are left as printed.
    bool looks_integral = true;
    for (QChar c : text)
        if (!(c.isDigit() || c == u'-')) {
            looks_integral = false;
            break;
        }
    if (looks_integral)
        text += QStringLiteral(".0");
    return text;
}

const char* type_name(lua_State* L, int index)
{
    return lua_typename(L, lua_type(L, index));
}

// A string argument read as a number with Lua's own rules (blanks around it, hex).
bool string_to_number(lua_State* L, int index, lua_Number& value, bool& is_integer, lua_Integer& integer)
{
    const char* s = lua_tostring(L, index); // a string already: no conversion, no allocation
    // The check makes room for the one value lua_stringtonumber pushes; a result of 0 means the
    // text is not a number and nothing was pushed.
    if (!lua_checkstack(L, 1) || lua_stringtonumber(L, s) == 0)
        return false;
    // Only a text Lua reads as an integer fills `integer`, e.g. "0x10" gives 16; `value` is filled
    // either way.
    is_integer = lua_isinteger(L, -1);
    if (is_integer)
        integer = lua_tointeger(L, -1);
    value = lua_tonumber(L, -1);
    // Pops the converted number, so the stack is back to how the caller left it.
    lua_pop(L, 1);
    return true;
}

QString quoted_string(lua_State* L, int index)
{
    size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return QLatin1Char('\'') + text_from_lua(s, n) + QLatin1Char('\'');
}

} // namespace

std::string describe(const ArgumentName& what)
{
    // A property has no position, so its message is just the name and a colon, e.g. "Global7:".
    if (what.position < 0)
        return std::string(what.function) + ":";
    // The declared name of the parameter at this position: "Address" of "Address: string".
    std::string name;
    int at = 0;
    // Semicolons separate parameters and `at` counts them. Only characters of the parameter at
    // `position` are kept, blanks are skipped, and a colon jumps to the next semicolon to drop the
    // type. For "Index: integer; Line: string" at position 1: "Line" is kept, giving "SetLine:
    // argument 2 (Line)". A null params gives no name and no parenthesis.
    for (const char* c = what.params ? what.params : ""; *c; ++c) {
        if (*c == ';') {
            ++at;
            continue;
        }
        if (at != what.position || *c == ' ')
            continue;
        if (*c == ':') {
            while (c[1] && c[1] != ';')
                ++c;
            continue;
        }
        name += *c;
    }
    std::string out = std::string(what.function) + ": argument " + std::to_string(what.position + 1);
    if (!name.empty())
        out += " (" + name + ")";
    return out;
}

QString text_from_lua(const char* bytes, size_t size)
{
    const qsizetype n = static_cast<qsizetype>(size);
    bool ascii = true;
    // Bytes below 0x80 read the same in Latin-1 and UTF-8, so a pure-ASCII text skips the decoder.
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes, n);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes, n));
    // An error means the bytes are not valid UTF-8, and the whole text is decoded from the code
    // page instead.
    if (!utf8.hasError())
        return text;
    // A script saved in the Windows code page writes its texts in it.
    return code_page::decode(std::string_view(bytes, size));
}

QString number_text(lua_State* L, int index)
{
    // Integer 2 gives "2"; float 2.0 goes through float_text and gives "2.0".
    if (lua_isinteger(L, index))
        return QString::number(lua_tointeger(L, index));
    return float_text(lua_tonumber(L, index));
}

QString to_text(lua_State* L, int index, const ArgumentName& what)
{
    switch (lua_type(L, index)) {
    case LUA_TSTRING: {
        size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        return text_from_lua(s, n);
    }
    case LUA_TNUMBER: return number_text(L, index);
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? QStringLiteral("true") : QStringLiteral("false");
    case LUA_TNIL:
    case LUA_TNONE: return QString();
    // fail throws, so no value is returned after the switch.
    default: fail(what, QStringLiteral("cannot be converted from a %1 to a string").arg(type_name(L, index)));
    }
}

double to_number(lua_State* L, int index, const ArgumentName& what)
{
    switch (lua_type(L, index)) {
    case LUA_TNUMBER: return static_cast<double>(lua_tonumber(L, index));
    case LUA_TSTRING: {
        lua_Number value = 0;
        lua_Integer integer = 0;
        bool is_integer = false;
        // Lua's rules accept blanks and hex, so " 0x1A " gives 26; the value is taken as a float
        // even when the text reads as an integer.
        if (!string_to_number(L, index, value, is_integer, integer))
            fail(what, quoted_string(L, index) + QStringLiteral(" is not a valid floating point value"));
        return static_cast<double>(value);
    }
    case LUA_TNIL:
    case LUA_TNONE: return 0.0;
    default: fail(what, QStringLiteral("cannot be converted from a %1 to a number").arg(type_name(L, index)));
    }
}

int to_integer(lua_State* L, int index, const ArgumentName& what)
{
    constexpr lua_Integer low = std::numeric_limits<int>::min();
    constexpr lua_Integer high = std::numeric_limits<int>::max();
    lua_Integer integer = 0;
    lua_Number value = 0;
    bool is_integer = false;
    // Numbers and texts fill the same three variables, so one range check below serves both.
    switch (lua_type(L, index)) {
    case LUA_TNUMBER:
        is_integer = lua_isinteger(L, index);
        if (is_integer)
            integer = lua_tointeger(L, index);
        value = lua_tonumber(L, index);
        break;
    case LUA_TSTRING:
        if (!string_to_number(L, index, value, is_integer, integer))
            fail(what, quoted_string(L, index) + QStringLiteral(" is not a valid integer value"));
        break;
    case LUA_TNIL:
    case LUA_TNONE: return 0;
    default: fail(what, QStringLiteral("cannot be converted from a %1 to an integer").arg(type_name(L, index)));
    }
    if (!is_integer) {
        // Halves go to the even neighbour, as the engine's integer conversion does.
        const double rounded = std::nearbyint(static_cast<double>(value));
        // isfinite turns away inf and nan; 3e9 rounds to a finite value above the int range and
        // also fails.
        if (!std::isfinite(rounded) || rounded < static_cast<double>(low) || rounded > static_cast<double>(high))
            fail(what, float_text(value) + QStringLiteral(" is outside the Integer range"));
        return static_cast<int>(rounded);
    }
    // An integer such as 2^31 fails here without any rounding.
    if (integer < low || integer > high)
        fail(what, QString::number(integer) + QStringLiteral(" is outside the Integer range"));
    return static_cast<int>(integer);
}

ScriptValue to_script_value(lua_State* L, int index, const ArgumentName& what)
{
    switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE: return std::monostate{};
    case LUA_TBOOLEAN: return lua_toboolean(L, index) != 0;
    case LUA_TNUMBER:
        if (lua_isinteger(L, index))
            return static_cast<qint64>(lua_tointeger(L, index));
        return static_cast<double>(lua_tonumber(L, index));
    case LUA_TSTRING: {
        size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        // The bytes are kept undecoded, so a string pushed back by push_script_value is the same
        // bytes the script stored.
        return QByteArray(s, static_cast<qsizetype>(n));
    }
    default:
        fail(what, QStringLiteral("cannot hold a %1: only numbers, strings, Booleans and nil").arg(type_name(L, index)));
    }
}

void push_text(lua_State* L, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    lua_pushlstring(L, utf8.constData(), static_cast<size_t>(utf8.size()));
}

void push_script_value(lua_State* L, const ScriptValue& value)
{
    // The empty alternative is pushed as nil.
    if (const auto* b = std::get_if<bool>(&value))
        lua_pushboolean(L, *b ? 1 : 0);
    else if (const auto* i = std::get_if<qint64>(&value))
        lua_pushinteger(L, static_cast<lua_Integer>(*i));
    else if (const auto* d = std::get_if<double>(&value))
        lua_pushnumber(L, static_cast<lua_Number>(*d));
    else if (const auto* s = std::get_if<QByteArray>(&value))
        lua_pushlstring(L, s->constData(), static_cast<size_t>(s->size()));
    else
        lua_pushnil(L);
}

int push_result(lua_State* L, const ScriptResult& result)
{
    if (const auto* i = std::get_if<qint64>(&result))
        lua_pushinteger(L, static_cast<lua_Integer>(*i));
    else if (const auto* d = std::get_if<double>(&result))
        lua_pushnumber(L, static_cast<lua_Number>(*d));
    else if (const auto* b = std::get_if<bool>(&result))
        lua_pushboolean(L, *b ? 1 : 0);
    else if (const auto* s = std::get_if<QString>(&result))
        push_text(L, *s);
    else
        return 0;
    return 1;
}

} // namespace script_args
