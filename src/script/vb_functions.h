#pragma once

#include <QByteArray>

struct lua_State;

// The VB-style function library every script can call: string, number, date and
// conversion functions named as in Basic (Left, Mid, InStr, Val, CInt, Round, Now...)
// and the vb constants. Written in Lua (vb_functions.lua) and compiled into the
// program as a Qt resource; the README lists the functions. Texts are UTF-8 and the
// text functions count characters, not bytes (a text that is not valid UTF-8 is taken
// byte by byte). Errors name the function and point at the script's line that called it.
namespace vb_functions {

// The library's Lua source; empty if the program was built without it.
const QByteArray& source();

// Runs the library and puts its functions into the globals. Raises Lua errors: call
// it protected.
void install(lua_State* L);

} // namespace vb_functions
