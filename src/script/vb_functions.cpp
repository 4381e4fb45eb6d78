#include "script/vb_functions.h"

#include <QFile>
#include <lua.hpp>

namespace vb_functions {

namespace {

// vb_functions.lua, compiled in as a Qt resource.
const char* const resource_path = ":/script/vb_functions.lua";

// Read once: every script engine installs the library again.
QByteArray read_resource()
{
    QFile file(QString::fromLatin1(resource_path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

const QByteArray& source()
{
    static const QByteArray text = read_resource();
    return text;
}

void install(lua_State* L)
{
    // A reference: Lua errors unwind this function without running destructors.
    const QByteArray& text = source();
    // A build without the resource must not start with the functions silently missing.
    if (text.isEmpty())
        luaL_error(L, "the VB-style function library %s is not in the program", resource_path);
    if (luaL_loadbufferx(L, text.constData(), size_t(text.size()), "=vb_functions", "t") != LUA_OK)
        lua_error(L);
    lua_call(L, 0, 1);
    const int library = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    const int globals = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, library) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, globals);
    }
    lua_pop(L, 2);
}

} // namespace vb_functions
