#pragma once

struct lua_State;

// The parts of Lua's standard library that would let a script run on past Reset and
// Ctrl-C, replaced by ones that stop:
// - Lua calls an xpcall message handler with its hooks off when the error came from a
//   hook, as a stop does; a stop now passes the handler by, and a handler that loops
//   on an ordinary error is stopped like any other code.
// - Finalisers (__gc) run with hooks off too. A table given a metatable with __gc is
//   finalised through a stand-in whose finaliser runs the script's one as a script run
//   of its own, with hooks, so a stop ends it.
// - A coroutine a stop ended is not closed: its __close handlers would run with
//   hooks off (coroutine.wrap and coroutine.close).
// - String patterns are matched by code that looks for a stop (lua_patterns.h).
// - The debug library keeps only what reads: a script can no longer switch the hook
//   off, reach the registry or another object's metatable, or wait on the terminal.
// - Open files' shared metatable cannot be reached, so its finaliser stays Lua's own.
namespace stoppable_lua_library {

// Replaces the library functions in the globals of L. Call after luaL_openlibs.
void install(lua_State* L);

} // namespace stoppable_lua_library
