#pragma once

struct lua_State;

// string.find, string.match, string.gmatch and string.gsub with Lua's own pattern
// rules, matched by our code instead of the library's. Lua's matcher never comes back
// to the interpreter while it backtracks, so one pattern over a long text could run
// for hours past Reset and Ctrl-C. In a started script a match that uses up the
// script's slice goes on on a worker thread while the script steps aside, and Reset
// stops it; elsewhere the match looks every few ten thousand steps for a stop and for
// the engine's stretch limit.
namespace lua_patterns {

// Replaces the four functions in the string table at `index`.
void install(lua_State* L, int index);

} // namespace lua_patterns
