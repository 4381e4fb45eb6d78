#include "script/stoppable_lua_library.h"

#include "script/lua_patterns.h"
#include "script/script_engine.h"

#include <lua.hpp>

namespace stoppable_lua_library {

namespace {

// Registry keys: the weak-keyed table from a finalised table to its stand-in, and the
// stand-ins' metatable.
constexpr const char* stand_ins_key = "velmora.finaliser_stand_ins";
constexpr const char* stand_in_meta_key = "velmora.finaliser_stand_in";

// xpcall's message handler, wrapped: a stop passes by the script's handler.
int handler_unless_stopping(lua_State* L)
{
    if (ScriptEngine::of(L).halt_pending())
        return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int finish_xpcall(lua_State* L, int status, lua_KContext extra)
{
    if (status != LUA_OK && status != LUA_YIELD) {
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return lua_gettop(L) - static_cast<int>(extra);
}

int xpcall(lua_State* L)
{
    const int n = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, handler_unless_stopping, 1);
    lua_replace(L, 2);
    lua_pushboolean(L, 1);
    lua_pushvalue(L, 1);
    lua_rotate(L, 3, 2); // true and the function below the function's arguments
    const int status = lua_pcallk(L, n - 2, LUA_MULTRET, 2, 2, finish_xpcall);
    return finish_xpcall(L, status, 2);
}

// The stand-in's __gc: runs the __gc its table's metatable holds now, as Lua would.
int finalise_stand_in(lua_State* L)
{
    lua_getiuservalue(L, 1, 1);
    if (!lua_getmetatable(L, -1))
        return 0;
    lua_pushliteral(L, "__gc");
    if (lua_rawget(L, -2) == LUA_TNIL)
        return 0;
    lua_pushvalue(L, -3);
    ScriptEngine::of(L).run_finaliser(L);
    return 0;
}

// Gives the table at `index` a stand-in that is finalised when the table is unreachable.
void attach_stand_in(lua_State* L, int index)
{
    luaL_checkstack(L, 4, nullptr);
    lua_getfield(L, LUA_REGISTRYINDEX, stand_ins_key);
    lua_pushvalue(L, index);
    if (lua_rawget(L, -2) != LUA_TNIL) { // finalised once, as Lua does
        lua_pop(L, 2);
        return;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, index);
    lua_newuserdatauv(L, 0, 1);
    lua_pushvalue(L, index);
    lua_setiuservalue(L, -2, 1);
    luaL_setmetatable(L, stand_in_meta_key);
    // Weak keys: the stand-in lives as long as its table does.
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

int setmetatable(lua_State* L)
{
    const int t = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argexpected(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table");
    if (luaL_getmetafield(L, 1, "__metatable") != LUA_TNIL)
        return luaL_error(L, "cannot change a protected metatable");
    lua_settop(L, 2);
    bool finalised = false;
    if (t == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        finalised = lua_rawget(L, 2) != LUA_TNIL;
        if (finalised) {
            // Lua marks the table for its own finaliser only when the metatable has
            // __gc at this moment; without it the stand-in does the finalising.
            lua_pushliteral(L, "__gc");
            lua_pushnil(L);
            lua_rawset(L, 2);
        }
    }
    lua_pushvalue(L, 2);
    lua_setmetatable(L, 1);
    if (finalised) {
        lua_pushliteral(L, "__gc");
        lua_pushvalue(L, 3);
        lua_rawset(L, 2);
        attach_stand_in(L, 1);
    }
    lua_settop(L, 1);
    return 1;
}

void install_finalisers(lua_State* L)
{
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, stand_ins_key);

    luaL_newmetatable(L, stand_in_meta_key);
    lua_pushcfunction(L, finalise_stand_in);
    lua_setfield(L, -2, "__gc");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);

    lua_pushcfunction(L, setmetatable);
    lua_setglobal(L, "setmetatable");
}

// A coroutine that a stop ended is left as it is: Lua would run its to-be-closed
// variables' __close with hooks off, as the stop left them.
int close_coroutine(lua_State* L)
{
    ScriptEngine& engine = ScriptEngine::of(L);
    if (engine.halt_pending())
        return engine.raise_halt(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// The function coroutine.wrap gives, as Lua's own, but without closing a coroutine a
// stop ended.
int resume_wrapped(lua_State* L)
{
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    const int narg = lua_gettop(L);
    if (!lua_checkstack(co, narg))
        return luaL_error(L, "too many arguments to resume");
    lua_xmove(L, co, narg);
    int nres = 0;
    int status = lua_resume(co, L, narg, &nres);
    if (status == LUA_OK || status == LUA_YIELD) {
        if (!lua_checkstack(L, nres + 1)) {
            lua_pop(co, nres);
            return luaL_error(L, "too many results to resume");
        }
        lua_xmove(co, L, nres);
        return nres;
    }
    lua_xmove(co, L, 1);
    ScriptEngine& engine = ScriptEngine::of(L);
    if (engine.halt_pending())
        return engine.raise_halt(L);
    status = lua_status(co);
    if (status != LUA_OK && status != LUA_YIELD) { // an error inside the coroutine
        status = lua_resetthread(co);
        lua_xmove(co, L, 1);
    }
    if (status != LUA_ERRMEM && lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

int wrap_coroutine(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushcclosure(L, resume_wrapped, 1);
    return 1;
}

void install_coroutines(lua_State* L)
{
    if (lua_getglobal(L, "coroutine") != LUA_TTABLE) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "close");
    lua_pushcclosure(L, close_coroutine, 1);
    lua_setfield(L, -2, "close");
    lua_pushcfunction(L, wrap_coroutine);
    lua_setfield(L, -2, "wrap");
    lua_pop(L, 1);
}

void keep_reading_debug_functions(lua_State* L)
{
    if (lua_getglobal(L, "debug") != LUA_TTABLE) {
        lua_pop(L, 1);
        return;
    }
    const int full = lua_gettop(L);
    lua_newtable(L);
    for (const char* name : {"traceback", "getinfo", "getlocal", "getupvalue", "upvalueid", "gethook"}) {
        lua_getfield(L, full, name);
        lua_setfield(L, -2, name);
    }
    // require("debug") gives the same table.
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "debug");
    lua_pop(L, 1);
    lua_setglobal(L, "debug");
    lua_pop(L, 1);
}

void hide_file_metatable(lua_State* L)
{
    if (luaL_getmetatable(L, LUA_FILEHANDLE) == LUA_TTABLE) {
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
    }
    lua_pop(L, 1);
}

} // namespace

void install(lua_State* L)
{
    lua_pushcfunction(L, xpcall);
    lua_setglobal(L, "xpcall");
    install_finalisers(L);
    install_coroutines(L);
    keep_reading_debug_functions(L);
    hide_file_metatable(L);
    if (lua_getglobal(L, "string") == LUA_TTABLE)
        lua_patterns::install(L, -1);
    lua_pop(L, 1);
}

} // namespace stoppable_lua_library
