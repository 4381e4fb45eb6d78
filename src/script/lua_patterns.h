#pragma once

struct lua_State;

// string.find, string.match, string.gmatch and string.gsub with Lua's own pattern
// rules, matched by our code instead of the library's. Lua's matcher never comes back
// to the interpreter while it backtracks, so one pattern over a long text could run
// for hours past Reset and Ctrl-C; this one lets the script engine handle events and
// look for a stop every few ten thousand steps, and a stop ends the match at once.
namespace lua_patterns {

// Replaces the four functions in the string table at `index`.
void install(lua_State* L, int index);

} // namespace lua_patterns
