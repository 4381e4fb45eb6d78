#pragma once
#include "script/script_value.h"

#include <QString>
#include <string>

struct lua_State;

// How script values become the declared parameter types of the library and how
// results go back. Every function here leaves the Lua stack as it found it and never
// raises a Lua error: failures are thrown as nc_words::ScriptConversionError, which the
// caller turns into the script's error once no C++ object is left on its frame.
namespace script_args {

// Names an argument in error messages. The text is only built when a conversion
// fails, so a call that succeeds pays nothing for it.
struct ArgumentName {
    const char* function;          // or a property's name
    const char* params = nullptr;  // the declaration text, where the parameter's name is found
    int position = -1;             // 0-based; -1 for a property's value
};
// "GetLine: argument 1 (Index)", or "Global7:" for a property.
std::string describe(const ArgumentName& what);

// A script string as text: UTF-8 when it is valid UTF-8, else the 8-bit code page.
QString text_from_lua(const char* bytes, size_t size);

// The engine's value-to-text conversion: strings as they are, numbers as Lua writes
// them (2, 2.5, 2.0), true/false, and nil (the empty value) as an empty text.
QString to_text(lua_State* L, int index, const ArgumentName& what);
// Value-to-number: numbers, and texts that read as a Lua number; nil is 0.
double to_number(lua_State* L, int index, const ArgumentName& what);
// Value-to-integer: a number, or a text read as a number first, rounded to the
// nearest integer with halves to even; it must fit in 32 bits.
int to_integer(lua_State* L, int index, const ArgumentName& what);

// A number as Lua's tostring writes it.
QString number_text(lua_State* L, int index);

// An exact copy of a script value for the globals: nil, Boolean, number or string.
ScriptValue to_script_value(lua_State* L, int index, const ArgumentName& what);

// Pushing never fails except when memory runs out.
void push_text(lua_State* L, const QString& text);
void push_script_value(lua_State* L, const ScriptValue& value);
// Pushes a result; returns how many values were pushed (0 or 1).
int push_result(lua_State* L, const ScriptResult& result);

} // namespace script_args
