#pragma once

struct lua_State;

// The VB-style function library every script can call: string, number, date and
// conversion functions named as in Basic (Left, Mid, InStr, Val, CInt, Round, Now...)
// and the vb constants. Written in Lua and compiled into the program; the README
// lists the functions.
namespace vb_functions {

// The library's Lua source.
const char* source();

// Runs the library and puts its functions into the globals. Raises Lua errors: call
// it protected.
void install(lua_State* L);

} // namespace vb_functions
