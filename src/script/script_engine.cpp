#include "script/script_engine.h"

#include "script/script_arguments.h"
#include "script/script_context.h"
#include "script/script_library.h"
#include "script/stoppable_lua_library.h"
#include "script/vb_functions.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <lua.hpp>
#include <new>
#include <utility>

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
    stoppable_lua_library::install(L);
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

void when_run_ends(ScriptEngine& engine, quint64 run, QObject* context, std::function<void(const ScriptRunEnd&)> done)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&engine, &ScriptEngine::run_ended, context,
                                   [connection, run, done = std::move(done)](quint64 ended, const ScriptRunEnd& end) {
                                       if (ended != run)
                                           return;
                                       const auto call = done;
                                       QObject::disconnect(*connection);
                                       call(end);
                                   });
}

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

ScriptEngine::ScriptEngine(ScriptContext& ctx) : ctx_(ctx), chunk_ref_(LUA_NOREF), halt_threads_ref_(LUA_NOREF)
{
    resume_timer_.setSingleShot(true);
    // Wait never ends early: a coarse timer may fire up to 5 % before its time.
    resume_timer_.setTimerType(Qt::PreciseTimer);
    connect(&resume_timer_, &QTimer::timeout, this, [this] { resume_run(); });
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
    // From here on every allocation is counted against the limit; what the set-up
    // took is the starting count. Blocks of the standard allocator and of ours are
    // both plain realloc/free blocks.
    memory_in_use_ = static_cast<size_t>(lua_gc(main_, LUA_GCCOUNT, 0)) * 1024 +
                     static_cast<size_t>(lua_gc(main_, LUA_GCCOUNTB, 0));
    lua_setallocf(main_, allocate, this);
    // Threads a script makes inherit the hook.
    lua_sethook(main_, step_hook, LUA_MASKCOUNT, kHookInstructions);
}

ScriptEngine::~ScriptEngine()
{
    // Finalisers of script objects may still run; the library refuses them.
    closing_ = true;
    resume_timer_.stop();
    watch_.reset();
    // A started script that still waits is dropped unreported: nobody is left to hear.
    run_.reset();
    lua_close(main_);
}

void* ScriptEngine::allocate(void* ud, void* block, size_t old_size, size_t new_size)
{
    auto* engine = static_cast<ScriptEngine*>(ud);
    // Without a block, old_size names the kind of object, not a size.
    const size_t held = block ? old_size : 0;
    if (new_size == 0) {
        std::free(block);
        engine->memory_in_use_ -= held;
        return nullptr;
    }
    // Only growth can be refused: Lua counts on shrinking to succeed.
    const size_t others = engine->memory_in_use_ - held;
    if (new_size > held && engine->native_frames_ == 0 &&
        (new_size > engine->memory_limit_ || others > engine->memory_limit_ - new_size))
        return nullptr;
    void* moved = std::realloc(block, new_size);
    if (!moved)
        return nullptr;
    engine->memory_in_use_ = others + new_size;
    return moved;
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
    // A run that would start inside a halted one is halted before it starts.
    if (halt_level_ != 0)
        return;
    // A run started from inside a library call stacks on that call's thread.
    lua_State* L = calling_ ? calling_ : main_;
    if (!lua_checkstack(L, 3))
        throw ScriptError("The script engine is out of stack space");
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk_ref_);
    const OuterRun outer = enter_run(L, calling_);
    const int status = lua_pcall(L, 0, 0, 0);
    const bool halted = halt_level_ != 0 && depth_ >= halt_level_;
    const ScriptRunEnd end = halt_end();
    if (halted && depth_ == halt_level_)
        end_halt();
    leave_run(outer);
    if (status == LUA_OK)
        return;
    if (halted) {
        lua_pop(L, 1);
        if (end.kind == ScriptRunEnd::Kind::Failed && depth_ == 0)
            throw ScriptError(end.error.toStdString());
        return;
    }
    const std::string text = lua_error_text(L, -1).toStdString();
    lua_pop(L, 1);
    // What the script held is garbage now; give it back before anything else runs.
    if (status == LUA_ERRMEM)
        lua_gc(L, LUA_GCCOLLECT, 0);
    throw ScriptError(text);
}

std::unique_ptr<ScriptEngine::StartedRun> ScriptEngine::make_run()
{
    if (depth_ > 0 || run_)
        throw ScriptError("A script is running: another cannot start until it has ended");
    auto run = std::make_unique<StartedRun>();
    run->id = ++last_run_id_;
    run->thread_ref = LUA_NOREF;
    if (chunk_ref_ != LUA_NOREF && !closing_) {
        if (!lua_checkstack(main_, 2))
            throw ScriptError("The script engine is out of stack space");
        enter_native();
        run->thread = lua_newthread(main_);
        run->thread_ref = luaL_ref(main_, LUA_REGISTRYINDEX);
        lua_rawgeti(main_, LUA_REGISTRYINDEX, chunk_ref_);
        lua_xmove(main_, run->thread, 1);
        leave_native();
    }
    return run;
}

quint64 ScriptEngine::start_main()
{
    run_ = make_run();
    pending_pause_ = -1;
    resume_timer_.start(0);
    return run_->id;
}

std::optional<ScriptRunEnd> ScriptEngine::start_main_now(quint64& run)
{
    run_ = make_run();
    run = run_->id;
    pending_pause_ = -1;
    std::optional<ScriptRunEnd> end;
    held_end_ = &end;
    struct Release {
        std::optional<ScriptRunEnd>*& held;
        ~Release() { held = nullptr; }
    } release{held_end_};
    resume_run();
    return end;
}

void ScriptEngine::resume_run()
{
    if (!run_)
        return;
    lua_State* co = run_->thread;
    if (!co || closing_) {
        end_run({});
        return;
    }
    if (run_->stopped) {
        end_run({ScriptRunEnd::Kind::Stopped, {}});
        return;
    }
    // What a pause_until waited for has come; its connections go (from here, the
    // timer, never from inside the signal that told).
    watch_.reset();
    ready_ = nullptr;
    const OuterRun outer = enter_run(co, nullptr);
    editor_growth_ = run_->editor_growth;
    resumed_ = co;
    pending_pause_ = -1;
    int results = 0;
    const int status = lua_resume(co, nullptr, 0, &results);
    resumed_ = nullptr;
    const bool halted = halt_level_ != 0 && depth_ >= halt_level_;
    const ScriptRunEnd halt_end = this->halt_end();
    if (halted && depth_ == halt_level_)
        end_halt();
    run_->editor_growth = editor_growth_;
    leave_run(outer);
    if (status == LUA_YIELD) {
        lua_pop(co, results);
        const int pause = std::exchange(pending_pause_, -1);
        if (halted) {
            end_run(halt_end);
            return;
        }
        if (pause == kUntilReady) {
            if (ready_ && ready_())
                resume_timer_.start(0);
            return;
        }
        // A yield the engine did not ask for cannot come from a script: it has no
        // yield of its own at this level. Taken as the end of a slice.
        resume_timer_.start(std::max(pause, 0));
        return;
    }
    if (status == LUA_OK) {
        end_run({});
        return;
    }
    if (halted) {
        end_run(halt_end);
        return;
    }
    ScriptRunEnd end{ScriptRunEnd::Kind::Failed, lua_error_text(co, -1)};
    // What the script held is garbage now; give it back before anything else runs.
    const bool out_of_memory = status == LUA_ERRMEM;
    end_run(std::move(end));
    if (out_of_memory)
        lua_gc(main_, LUA_GCCOLLECT, 0);
}

void ScriptEngine::end_run(ScriptRunEnd end)
{
    resume_timer_.stop();
    watch_.reset();
    ready_ = nullptr;
    const quint64 id = run_->id;
    if (run_->thread_ref != LUA_NOREF)
        luaL_unref(main_, LUA_REGISTRYINDEX, run_->thread_ref);
    run_.reset();
    if (held_end_) {
        *held_end_ = std::move(end);
        return;
    }
    emit run_ended(id, end);
}

ScriptRunEnd ScriptEngine::halt_end() const
{
    if (overrun_)
        return {ScriptRunEnd::Kind::Failed, overrun_text()};
    // A halt the script asked for itself (ScriptReset) is its normal end.
    return {stopping_ ? ScriptRunEnd::Kind::Stopped : ScriptRunEnd::Kind::Finished, {}};
}

QString ScriptEngine::overrun_text() const
{
    return QStringLiteral("The script ran for more than %1 s where it cannot step aside (a finaliser, an error "
                          "handler, a pattern match, a coroutine of its own or a filter that another script "
                          "started) and was ended")
        .arg(static_cast<double>(stretch_limit_.count()) / 1000.0);
}

bool ScriptEngine::can_pause(lua_State* L) const
{
    return resumed_ != nullptr && L == resumed_ && depth_ == 1 && lua_isyieldable(L);
}

void ScriptEngine::pause_for(int ms)
{
    pending_pause_ = ms; // below 0: none
}

QObject* ScriptEngine::pause_until(std::function<bool()> ready)
{
    ready_ = std::move(ready);
    watch_ = std::make_unique<QObject>();
    pending_pause_ = kUntilReady;
    return watch_.get();
}

void ScriptEngine::look_again()
{
    if (run_ && !resumed_ && !run_->stopped && ready_ && !resume_timer_.isActive() && ready_())
        resume_timer_.start(0);
}

bool ScriptEngine::slice_used_up(lua_State* L) const
{
    return can_pause(L) && std::chrono::steady_clock::now() - last_events_ >= kEventInterval;
}

ScriptEngine::OuterRun ScriptEngine::enter_run(lua_State* thread, lua_State* calling)
{
    const OuterRun outer{calling_, run_thread_, native_frames_};
    if (depth_ == 0) {
        last_events_ = std::chrono::steady_clock::now();
        editor_growth_ = 0;
    }
    calling_ = calling;
    run_thread_ = thread;
    native_frames_ = 0;
    ++depth_;
    return outer;
}

void ScriptEngine::leave_run(const OuterRun& outer)
{
    --depth_;
    native_frames_ = outer.native_frames;
    run_thread_ = outer.run;
    calling_ = outer.call;
}

size_t ScriptEngine::room_left() const
{
    const quint64 used = memory_in_use_ + static_cast<quint64>(std::max<qint64>(editor_growth_, 0));
    return used < memory_limit_ ? static_cast<size_t>(memory_limit_ - used) : 0;
}

void ScriptEngine::check_outside_growth() const
{
    if (depth_ == 0 || editor_growth_ <= 0 || memory_in_use_ + static_cast<quint64>(editor_growth_) <= memory_limit_)
        return;
    throw std::runtime_error(QStringLiteral("not enough memory: the editor's program has grown by %1 MB in this script, "
                                            "past the script memory limit of %2 MB (ScriptMemoryLimitMB)")
                                 .arg(editor_growth_ >> 20)
                                 .arg(memory_limit_ >> 20)
                                 .toStdString());
}

void ScriptEngine::request_halt()
{
    if (depth_ > 0)
        halt_level_ = halt_level_ == 0 ? depth_ : std::min(halt_level_, depth_);
}

void ScriptEngine::request_stop()
{
    if (depth_ > 0) {
        halt_level_ = 1;
        stopping_ = true;
    }
    // A started script that waits between slices is not on the stack: it ends from
    // the event loop, without running another instruction.
    if (run_ && !resumed_) {
        run_->stopped = true;
        resume_timer_.start(0);
    }
}

void ScriptEngine::check_stretch(lua_State* L)
{
    if (depth_ == 0 || closing_ || halt_pending())
        return;
    if (std::chrono::steady_clock::now() - last_events_ < stretch_limit_)
        return;
    // Ends the outermost run, as Reset would, with its own message.
    halt_level_ = 1;
    overrun_ = true;
    raise_halt(L);
}

void ScriptEngine::step_hook(lua_State* L, lua_Debug*)
{
    ScriptEngine& engine = of(L);
    // A finaliser run while the engine closes gets one interval.
    if (!engine.halt_pending() && !engine.closing_) {
        // A thread made while a halt was under way inherited the every-instruction hook.
        if (lua_gethookcount(L) != kHookInstructions)
            lua_sethook(L, step_hook, LUA_MASKCOUNT, kHookInstructions);
        // A started script steps aside and the event loop resumes it; elsewhere the
        // stretch runs on until it has run too long.
        if (engine.slice_used_up(L)) {
            engine.pause_for(0);
            lua_yield(L, 0);
            return;
        }
        engine.check_stretch(L);
        if (!engine.halt_pending())
            return;
    }
    engine.raise_halt(L);
}

void ScriptEngine::run_finaliser(lua_State* L)
{
    if (!lua_checkstack(L, 2)) {
        lua_pop(L, 2);
        return;
    }
    lua_State* thread = lua_newthread(L);
    lua_rotate(L, -3, 1);
    lua_xmove(L, thread, 2);
    const OuterRun outer = enter_run(thread, nullptr);
    int results = 0;
    lua_resume(thread, L, 1, &results);
    if (halt_level_ != 0 && depth_ == halt_level_)
        end_halt();
    leave_run(outer);
    lua_pop(L, 1);
    // The finaliser ran inside a script that is being stopped: the script stops at
    // its next instruction, not at its next hook interval.
    if (halt_pending() && !closing_)
        set_halting_hook(L);
}

void ScriptEngine::set_halting_hook(lua_State* L)
{
    // L is the running thread. It is kept in a registry table until the halt ends,
    // so its hook can be put back even when it is not the run's own thread.
    lua_sethook(L, step_hook, LUA_MASKCOUNT, 1);
    if (!lua_checkstack(L, 3))
        return;
    enter_native();
    if (halt_threads_ref_ == LUA_NOREF) {
        lua_newtable(L);
        halt_threads_ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, halt_threads_ref_);
    lua_pushthread(L);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    leave_native();
}

int ScriptEngine::raise_halt(lua_State* L)
{
    // The script's own pcall may catch the unwinding; from now until the halted run
    // has ended every instruction of it raises again.
    set_halting_hook(L);
    if (run_thread_ && run_thread_ != L)
        lua_sethook(run_thread_, step_hook, LUA_MASKCOUNT, 1);
    lua_pushlightuserdata(L, const_cast<char*>(&halt_marker));
    return lua_error(L);
}

void ScriptEngine::end_halt()
{
    halt_level_ = 0;
    stopping_ = false;
    overrun_ = false;
    lua_State* L = run_thread_ ? run_thread_ : main_;
    lua_sethook(L, step_hook, LUA_MASKCOUNT, kHookInstructions);
    if (halt_threads_ref_ == LUA_NOREF || !lua_checkstack(L, 4))
        return;
    enter_native();
    lua_rawgeti(L, LUA_REGISTRYINDEX, halt_threads_ref_);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_State* thread = lua_tothread(L, -2))
            lua_sethook(thread, step_hook, LUA_MASKCOUNT, kHookInstructions);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, halt_threads_ref_);
    halt_threads_ref_ = LUA_NOREF;
    leave_native();
}
