#pragma once
#include <QByteArray>
#include <QString>
#include <stdexcept>

struct lua_State;
struct ScriptContext;

// A script could not be loaded, or its run ended with an error. The text is the
// engine's message, with the script's position where it has one.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The script engine: one Lua 5.4 state holding at most one loaded script. A script
// file is Lua source or a chunk precompiled with luac5.4; both load the same way.
// Every script sees Lua's standard libraries, the VB-style function library and
// ScriptDesignOps as globals. Each load gives the script globals of its own, so one
// script's variables never leak into the next; they do last from one run of the
// loaded script to the next.
class ScriptEngine {
public:
    explicit ScriptEngine(ScriptContext& ctx);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Replaces the loaded script. On failure nothing is loaded and ScriptError carries
    // the engine's message (file missing or unreadable, not a Lua chunk, wrong version,
    // syntax error).
    void load_from_file(const QString& path);
    // The same for a script held in memory; `name` appears in its error positions.
    void load_from_buffer(const QByteArray& chunk, const QString& name);
    // A script is loaded and ready to run.
    bool ready() const;

    // Runs the loaded script's main body once with no arguments and ignores what it
    // returns. A runtime error ends the run and is thrown as ScriptError. A halt
    // (request_halt) ends the run normally. Nothing happens when nothing is loaded.
    void run_main();

    // Asks the innermost running script to stop at once: it unwinds as soon as the
    // library function that asked returns, even through the script's own pcall.
    void request_halt();
    bool running() const { return depth_ > 0; }

    ScriptContext& context() { return ctx_; }
    lua_State* state() { return main_; }

    // For the library's C functions.
    static ScriptEngine& of(lua_State* L);
    bool closing() const { return closing_; }
    bool halt_pending() const { return halt_level_ != 0 && halt_level_ == depth_; }
    // Unwinds the script running on L; never returns.
    int raise_halt(lua_State* L);
    // The thread a library function was called on, so that a script run started from
    // inside it (a send that filters its lines) stacks on the right thread.
    lua_State* enter_call(lua_State* L)
    {
        lua_State* before = calling_;
        calling_ = L;
        return before;
    }
    void leave_call(lua_State* before) { calling_ = before; }

private:
    void load(const char* path, const QByteArray* chunk, const QString& name);
    void unload();
    void end_halt();
    static void halt_hook(lua_State* L, struct lua_Debug* ar);

    ScriptContext& ctx_;
    lua_State* main_ = nullptr;
    lua_State* calling_ = nullptr;    // thread of the library call in progress
    lua_State* run_thread_ = nullptr; // thread of the innermost script run
    int chunk_ref_;
    int depth_ = 0;      // nesting of running scripts
    int halt_level_ = 0; // the run that is being halted; 0 for none
    int halt_thread_ref_;
    bool closing_ = false;
};

// The engine's text for the value at `index` of L, used for error objects. Strings and
// numbers as they are, anything else by its type; no metamethod is run.
QString lua_error_text(lua_State* L, int index);
