#include "script/script_engine.h"

#include "script/script_arguments.h"
#include "script/script_library.h"
#include "script/vb_functions.h"

#include <QFile>
#include <cstdio>
#include <lua.hpp>
#include <new>

namespace {

// The error value that unwinds a halted script; its address is its identity.
const char halt_marker = 0;

// print() writes to stderr: stdout may carry the program text (velmora-cli script).
int print_to_stderr(lua_State* L)
{
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        size_t length = 0;
        const char* s = luaL_tolstring(L, i, &length);
        if (i > 1)
            std::fputc('\t', stderr);
        std::fwrite(s, 1, length, stderr);
        lua_pop(L, 1);
    }
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return 0;
}

// Builds the shared globals once: Lua's standard libraries, the VB-style functions
// and ScriptDesignOps.
int setup(lua_State* L)
{
    luaL_openlibs(L);
    lua_pushcfunction(L, print_to_stderr);
    lua_setglobal(L, "print");
    vb_functions::install(L);
    script_library::install(L);
    return 0;
}

struct LoadRequest {
    const char* path = nullptr; // a file, or else the chunk below
    const char* data = nullptr;
    size_t size = 0;
    const char* name = nullptr;
    int ref = LUA_NOREF;
};

// Loads the chunk, gives it globals of its own and keeps it in the registry.
int prepare(lua_State* L)
{
    auto* request = static_cast<LoadRequest*>(lua_touserdata(L, 1));
    const int status = request->path ? luaL_loadfilex(L, request->path, "bt")
                                     : luaL_loadbufferx(L, request->data, request->size, request->name, "bt");
    if (status != LUA_OK)
        return lua_error(L);
    const int chunk = lua_gettop(L);
    script_library::push_environment(L);
    // A main chunk's first upvalue is its _ENV.
    if (lua_getupvalue(L, chunk, 1) != nullptr) {
        lua_pop(L, 1);
        lua_setupvalue(L, chunk, 1);
    } else {
        lua_pop(L, 1);
    }
    lua_settop(L, chunk);
    request->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

} // namespace

QString lua_error_text(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TSTRING: {
        size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        return script_args::text_from_lua(s, n);
    }
    case LUA_TNUMBER: return script_args::number_text(L, index);
    default: return QStringLiteral("(error object is a %1 value)").arg(QString::fromLatin1(luaL_typename(L, index)));
    }
}

ScriptEngine::ScriptEngine(ScriptContext& ctx) : ctx_(ctx), chunk_ref_(LUA_NOREF), halt_thread_ref_(LUA_NOREF)
{
    main_ = luaL_newstate();
    if (!main_)
        throw std::bad_alloc();
    *static_cast<ScriptEngine**>(lua_getextraspace(main_)) = this;
    lua_pushcfunction(main_, setup);
    if (lua_pcall(main_, 0, 0, 0) != LUA_OK) {
        const std::string text = lua_error_text(main_, -1).toStdString();
        lua_close(main_);
        throw ScriptError("The script engine could not start: " + text);
    }
}

ScriptEngine::~ScriptEngine()
{
    // Finalisers of script objects may still run; the library refuses them.
    closing_ = true;
    lua_close(main_);
}

ScriptEngine& ScriptEngine::of(lua_State* L)
{
    return **static_cast<ScriptEngine**>(lua_getextraspace(L));
}

bool ScriptEngine::ready() const
{
    return chunk_ref_ != LUA_NOREF;
}

void ScriptEngine::unload()
{
    // A running script keeps its chunk alive on the stack; only the reference goes.
    luaL_unref(main_, LUA_REGISTRYINDEX, chunk_ref_);
    chunk_ref_ = LUA_NOREF;
}

void ScriptEngine::load(const char* path, const QByteArray* chunk, const QString& name)
{
    unload();
    const QByteArray chunk_name = "@" + name.toUtf8();
    LoadRequest request;
    request.path = path;
    if (chunk) {
        request.data = chunk->constData();
        request.size = static_cast<size_t>(chunk->size());
        request.name = chunk_name.constData();
    }
    lua_State* L = calling_ ? calling_ : main_;
    if (!lua_checkstack(L, 3))
        throw ScriptError("The script engine is out of stack space");
    lua_pushcfunction(L, prepare);
    lua_pushlightuserdata(L, &request);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        const std::string text = lua_error_text(L, -1).toStdString();
        lua_pop(L, 1);
        throw ScriptError(text);
    }
    chunk_ref_ = request.ref;
}

void ScriptEngine::load_from_file(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    load(local.constData(), nullptr, path);
}

void ScriptEngine::load_from_buffer(const QByteArray& chunk, const QString& name)
{
    load(nullptr, &chunk, name);
}

void ScriptEngine::run_main()
{
    if (chunk_ref_ == LUA_NOREF || closing_)
        return;
    // A run started from inside a library call stacks on that call's thread.
    lua_State* L = calling_ ? calling_ : main_;
    if (!lua_checkstack(L, 3))
        throw ScriptError("The script engine is out of stack space");
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk_ref_);
    lua_State* const outer_call = calling_;
    lua_State* const outer_run = run_thread_;
    run_thread_ = L;
    ++depth_;
    const int status = lua_pcall(L, 0, 0, 0);
    const bool halted = halt_level_ == depth_;
    if (halted)
        end_halt();
    --depth_;
    run_thread_ = outer_run;
    calling_ = outer_call;
    if (status == LUA_OK)
        return;
    if (halted) {
        lua_pop(L, 1);
        return;
    }
    const std::string text = lua_error_text(L, -1).toStdString();
    lua_pop(L, 1);
    throw ScriptError(text);
}

void ScriptEngine::request_halt()
{
    if (depth_ > 0)
        halt_level_ = depth_;
}

void ScriptEngine::halt_hook(lua_State* L, lua_Debug*)
{
    const ScriptEngine& engine = of(L);
    if (engine.halt_pending()) {
        lua_pushlightuserdata(L, const_cast<char*>(&halt_marker));
        lua_error(L);
    }
}

int ScriptEngine::raise_halt(lua_State* L)
{
    // The script's own pcall may catch the unwinding; from now until the halted run
    // has ended every instruction of it raises again.
    if (halt_thread_ref_ == LUA_NOREF && L != run_thread_) {
        lua_pushthread(L);
        halt_thread_ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_sethook(L, halt_hook, LUA_MASKCOUNT, 1);
    if (run_thread_)
        lua_sethook(run_thread_, halt_hook, LUA_MASKCOUNT, 1);
    lua_pushlightuserdata(L, const_cast<char*>(&halt_marker));
    return lua_error(L);
}

void ScriptEngine::end_halt()
{
    halt_level_ = 0;
    if (run_thread_)
        lua_sethook(run_thread_, nullptr, 0, 0);
    if (halt_thread_ref_ != LUA_NOREF) {
        lua_rawgeti(main_, LUA_REGISTRYINDEX, halt_thread_ref_);
        if (lua_State* thread = lua_tothread(main_, -1))
            lua_sethook(thread, nullptr, 0, 0);
        lua_pop(main_, 1);
        luaL_unref(main_, LUA_REGISTRYINDEX, halt_thread_ref_);
        halt_thread_ref_ = LUA_NOREF;
    }
}
