#include "script/script_library.h"

#include "script/script_context.h"
#include "script/script_arguments.h"
#include "script/script_engine.h"
#include "script/script_file_ops.h"

#include <cstring>
#include <lua.hpp>

namespace script_library {

namespace {

// Registry key of the metatable that gives a script's globals the properties.
constexpr const char* properties_key = "velmora.script_properties";

// Error texts wait in a plain buffer: once the C++ objects of a call are gone, the
// text is raised as a Lua error, which unwinds by longjmp.
constexpr size_t message_size = 2048;
using MessageBuffer = char[message_size];

// "Name: text", unless the text already begins with the name.
void set_message(MessageBuffer& out, const char* name, const char* text)
{
    const size_t name_length = std::strlen(name);
    if (std::strncmp(text, name, name_length) == 0 && text[name_length] == ':')
        std::snprintf(out, message_size, "%s", text);
    else
        std::snprintf(out, message_size, "%s: %s", name, text);
}

// Raises the message as the script's error, with the script's position in front.
int raise_message(lua_State* L, const char* message)
{
    luaL_where(L, 1);
    lua_pushstring(L, message);
    lua_concat(L, 2);
    return lua_error(L);
}

// A paused call goes on here when the engine resumes the script: its results are
// still the top of its stack.
int results_after_pause(lua_State*, int, lua_KContext results)
{
    return static_cast<int>(results);
}

int dispatch(lua_State* L)
{
    ScriptEngine& engine = ScriptEngine::of(L);
    const auto* fn = static_cast<const Function*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int declared = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
    const int given = lua_gettop(L);
    if (given < declared || given > declared + fn->optional) {
        if (fn->optional > 0)
            return luaL_error(L, "%s expects %d to %d arguments, got %d", fn->name, declared,
                              declared + fn->optional, given);
        return luaL_error(L, "%s expects %d argument%s, got %d", fn->name, declared, declared == 1 ? "" : "s", given);
    }
    MessageBuffer message;
    bool failed = false;
    bool nested = false;
    int results = 0;
    lua_State* outer = engine.enter_call(L);
    try {
        if (engine.closing())
            throw std::runtime_error("the script engine is shutting down");
        Call call(L, engine.context(), *fn);
        const ScriptResult result = fn->handler(call);
        engine.check_outside_growth();
        if (fn->result == Result::nil) {
            lua_pushnil(L);
            results = 1;
        } else if (fn->result != Result::none) {
            results = script_args::push_result(L, result);
        }
    } catch (const ScriptError& e) {
        // A script run inside this call failed (an output filter during Punch): its
        // message already names its script and line, and passes on unchanged.
        failed = nested = true;
        std::snprintf(message, message_size, "%s", e.what());
    } catch (const std::exception& e) {
        failed = true;
        set_message(message, fn->name, e.what());
    } catch (...) {
        failed = true;
        set_message(message, fn->name, "unknown error");
    }
    engine.leave_call(outer);
    if (engine.halt_pending())
        return engine.raise_halt(L);
    // Wait hands the time to the event loop: the script steps aside here, with no C++
    // object of this call left, and goes on from here when the engine resumes it.
    if (engine.pause_requested()) {
        if (failed)
            engine.pause_for(-1);
        else
            return lua_yieldk(L, 0, results, results_after_pause);
    }
    if (nested) {
        lua_pushstring(L, message);
        return lua_error(L);
    }
    if (failed)
        return raise_message(L, message);
    return results;
}

// The twelve properties, in registration order. Global1 to Global9 keep any plain
// script value; the three settings are texts of the settings panel.
struct Property {
    const char* name;
    int global; // 1 to 9, or 0 for a setting
    QString (*get)(ScriptContext&);
    void (*set)(ScriptContext&, const QString&);
};

const Property properties[] = {
    {"DefaultSaveDir", 0, script_ops::DefaultDir, script_ops::SetDefaultDir},
    {"DefaultReadDir", 0, script_ops::DefaultDir, script_ops::SetDefaultDir},
    {"DefaultExt", 0, script_ops::DefaultExt, script_ops::SetDefaultExt},
    {"Global1", 1, nullptr, nullptr},
    {"Global2", 2, nullptr, nullptr},
    {"Global3", 3, nullptr, nullptr},
    {"Global4", 4, nullptr, nullptr},
    {"Global5", 5, nullptr, nullptr},
    {"Global6", 6, nullptr, nullptr},
    {"Global7", 7, nullptr, nullptr},
    {"Global8", 8, nullptr, nullptr},
    {"Global9", 9, nullptr, nullptr},
};

// The property named by the key at index 2, or null; upvalue 1 maps names to positions.
const Property* property_at(lua_State* L)
{
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    const lua_Integer id = lua_isinteger(L, -1) ? lua_tointeger(L, -1) : 0;
    lua_pop(L, 1);
    if (id < 1 || id > static_cast<lua_Integer>(std::size(properties)))
        return nullptr;
    return &properties[id - 1];
}

// Reads or writes one property inside a C++ try. True when it failed, with the message
// filled; nothing with a destructor is left alive, so the caller may raise at once.
template <typename Body>
bool property_failed(lua_State* L, const Property& p, MessageBuffer& message, Body&& body)
{
    ScriptEngine& engine = ScriptEngine::of(L);
    engine.enter_native();
    bool failed = false;
    try {
        if (engine.closing())
            throw std::runtime_error("the script engine is shutting down");
        body(engine.context());
    } catch (const std::exception& e) {
        set_message(message, p.name, e.what());
        failed = true;
    }
    engine.leave_native();
    return failed;
}

// __index of a script's globals: a property's value, nil for any other missing name.
int property_index(lua_State* L)
{
    const Property* p = property_at(L);
    if (!p)
        return 0;
    MessageBuffer message;
    const bool failed = property_failed(L, *p, message, [&](ScriptContext& ctx) {
        if (p->global)
            script_args::push_script_value(L, ctx.script.globals[p->global]);
        else
            script_args::push_text(L, p->get(ctx));
    });
    if (failed)
        return raise_message(L, message);
    return 1;
}

// __newindex of a script's globals: properties are stored, other names become plain
// globals of the script.
int property_newindex(lua_State* L)
{
    const Property* p = property_at(L);
    if (!p) {
        lua_settop(L, 3);
        lua_rawset(L, 1);
        return 0;
    }
    MessageBuffer message;
    const bool failed = property_failed(L, *p, message, [&](ScriptContext& ctx) {
        if (p->global)
            ctx.script.globals[p->global] = script_args::to_script_value(L, 3, {p->name});
        else
            p->set(ctx, script_args::to_text(L, 3, {p->name}));
    });
    if (failed)
        return raise_message(L, message);
    return 0;
}

} // namespace

int parameter_count(const char* params)
{
    if (!params || !*params)
        return 0;
    int n = 1;
    for (const char* c = params; *c; ++c)
        if (*c == ';')
            ++n;
    return n;
}

int Call::count() const
{
    return lua_gettop(L_);
}

QString Call::text(int position) const
{
    return script_args::to_text(L_, position + 1, {fn_.name, fn_.params, position});
}

double Call::number(int position) const
{
    return script_args::to_number(L_, position + 1, {fn_.name, fn_.params, position});
}

int Call::integer(int position) const
{
    return script_args::to_integer(L_, position + 1, {fn_.name, fn_.params, position});
}

void install(lua_State* L)
{
    lua_createtable(L, 0, 100); // ScriptDesignOps
    const int library = lua_gettop(L);
    for (const Function* fn = functions().begin; fn != functions().end; ++fn) {
        lua_pushlightuserdata(L, const_cast<Function*>(fn));
        lua_pushinteger(L, parameter_count(fn->params));
        lua_pushcclosure(L, dispatch, 2);
        lua_pushvalue(L, -1);
        lua_setfield(L, library, fn->name);
        lua_setglobal(L, fn->name);
    }

    lua_createtable(L, 0, static_cast<int>(std::size(properties)));
    const int names = lua_gettop(L);
    for (size_t i = 0; i < std::size(properties); ++i) {
        lua_pushinteger(L, static_cast<lua_Integer>(i + 1));
        lua_setfield(L, names, properties[i].name);
    }
    lua_createtable(L, 0, 3);
    const int meta = lua_gettop(L);
    lua_pushvalue(L, names);
    lua_pushcclosure(L, property_index, 1);
    lua_setfield(L, meta, "__index");
    lua_pushvalue(L, names);
    lua_pushcclosure(L, property_newindex, 1);
    lua_setfield(L, meta, "__newindex");
    // Scripts cannot take the properties away by replacing the metatable.
    lua_pushboolean(L, 0);
    lua_setfield(L, meta, "__metatable");
    lua_pushvalue(L, meta);
    lua_setfield(L, LUA_REGISTRYINDEX, properties_key);

    lua_pushvalue(L, meta);
    lua_setmetatable(L, library);
    lua_pushvalue(L, library);
    lua_setglobal(L, "ScriptDesignOps");
    lua_settop(L, library - 1);
}

void push_environment(lua_State* L)
{
    lua_createtable(L, 0, 512);
    const int env = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    const int shared = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, shared) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, env);
    }
    lua_pop(L, 1);
    lua_pushliteral(L, "_G");
    lua_pushvalue(L, env);
    lua_rawset(L, env);
    lua_getfield(L, LUA_REGISTRYINDEX, properties_key);
    lua_setmetatable(L, env);
}

} // namespace script_library
