#pragma once
#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstddef>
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
//
// A running script can always be stopped: every few thousand instructions the engine
// looks for a stop request, and at most every kEventInterval of script time it lets
// the host handle waiting events, so that Reset (or Ctrl-C) gets through a script that
// never returns. What the engine allocates is held to a limit; past it the script
// ends with the error "not enough memory" and the engine stays usable.
class ScriptEngine {
public:
    static constexpr int kHookInstructions = 4096;
    static constexpr std::chrono::milliseconds kEventInterval{50};
    static constexpr size_t kDefaultMemoryLimit = size_t(512) << 20;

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
    // Stops every running script, the outermost included (the operator's Reset): each
    // ends as a halted one does, at its next instruction or when the library function
    // it is in returns.
    void request_stop();
    bool running() const { return depth_ > 0; }

    // Lets the host handle waiting events when kEventInterval has passed since it last
    // did during this run. Library functions that block (Wait) call it as they wait.
    void poll_events();
    // The host is handling events from inside a running script. A handler must not
    // start a script or a transfer now: it would run nested inside the one that waits.
    bool handling_events() const { return handling_events_; }

    // The most the engine may allocate; more is refused. Applies from the next
    // allocation on; what is held already stays.
    void set_memory_limit(size_t bytes) { memory_limit_ = bytes; }
    size_t memory_limit() const { return memory_limit_; }
    size_t memory_in_use() const { return memory_in_use_; }
    // What a script builds outside the engine counts against the same limit: the
    // editor's program as the script's library calls have grown it since the
    // outermost run began, and a file read whole must fit in what is left.
    // The library's editor functions report each change of size here.
    void note_editor_growth(qint64 bytes)
    {
        if (depth_ > 0)
            editor_growth_ += bytes;
    }
    // The bytes left under the limit now.
    size_t room_left() const;
    // Throws std::runtime_error ("not enough memory: ...") when the engine's memory and
    // the editor's growth together have passed the limit. Each library call checks.
    void check_outside_growth() const;

    ScriptContext& context() { return ctx_; }
    lua_State* state() { return main_; }

    // For the library's C functions.
    static ScriptEngine& of(lua_State* L);
    bool closing() const { return closing_; }
    bool halt_pending() const { return halt_level_ != 0 && depth_ >= halt_level_; }
    // Unwinds the script running on L; never returns.
    int raise_halt(lua_State* L);
    // Runs a script's finaliser, the function below the object at the top of L's
    // stack, and takes both off. Lua runs finalisers with hooks off; this one runs
    // in a thread of its own, with them, as a script run that a stop ends. Its errors
    // are dropped, as Lua drops a finaliser's. While the engine closes it gets no
    // more than one hook interval.
    void run_finaliser(lua_State* L);
    // The thread a library function was called on, so that a script run started from
    // inside it (a send that filters its lines) stacks on the right thread.
    lua_State* enter_call(lua_State* L)
    {
        lua_State* before = calling_;
        calling_ = L;
        ++native_frames_;
        return before;
    }
    void leave_call(lua_State* before)
    {
        calling_ = before;
        --native_frames_;
    }
    // Around C++ code that pushes values for a script: an allocation there may go past
    // the limit, since a refusal would unwind past live C++ objects. The script's own
    // next allocation is refused instead.
    void enter_native() { ++native_frames_; }
    void leave_native() { --native_frames_; }

private:
    // What a run replaces while it runs, given back when it ends.
    struct OuterRun {
        lua_State* call;
        lua_State* run;
        int native_frames;
    };
    // A script run starts on `thread`, with `calling` as the library call in progress:
    // one level deeper, the clock and the editor's growth fresh for the outermost run.
    OuterRun enter_run(lua_State* thread, lua_State* calling);
    void leave_run(const OuterRun& outer);

    void load(const char* path, const QByteArray* chunk, const QString& name);
    void unload();
    void end_halt();
    void set_halting_hook(lua_State* L);
    static void step_hook(lua_State* L, struct lua_Debug* ar);
    static void* allocate(void* ud, void* block, size_t old_size, size_t new_size);

    ScriptContext& ctx_;
    lua_State* main_ = nullptr;
    lua_State* calling_ = nullptr;    // thread of the library call in progress
    lua_State* run_thread_ = nullptr; // thread of the innermost script run
    int chunk_ref_;
    int depth_ = 0;      // nesting of running scripts
    int halt_level_ = 0; // runs from this depth in are being halted; 0 for none
    int halt_threads_ref_; // registry table of the threads set to stop at once
    bool closing_ = false;
    bool handling_events_ = false;
    std::chrono::steady_clock::time_point last_events_{};
    size_t memory_limit_ = kDefaultMemoryLimit;
    size_t memory_in_use_ = 0;
    qint64 editor_growth_ = 0; // bytes the editor grew by in the outermost run so far
    int native_frames_ = 0; // C++ frames of library calls in the innermost run
};

// The engine's text for the value at `index` of L, used for error objects. Strings and
// numbers as they are, anything else by its type; no metamethod is run.
QString lua_error_text(lua_State* L, int index);
