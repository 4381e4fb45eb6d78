#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

struct lua_State;
struct ScriptContext;

// A script could not be loaded, or its run ended with an error. The text is the
// engine's message, with the script's position where it has one.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a script run that was started (start_main) ended.
struct ScriptRunEnd {
    enum class Kind {
        Finished, // ran to its end, or ended itself (ScriptReset, Stop answered Abort)
        Failed,   // a runtime error; `error` holds the engine's message
        Stopped,  // the operator's Reset (or Ctrl-C) ended it
    };
    Kind kind = Kind::Finished;
    QString error;
};

// The script engine: one Lua 5.4 state holding at most one loaded script. A script
// file is Lua source or a chunk precompiled with luac5.4; both load the same way.
// Every script sees Lua's standard libraries, the VB-style function library and
// ScriptDesignOps as globals. Each load gives the script globals of its own, so one
// script's variables never leak into the next; they do last from one run of the
// loaded script to the next.
//
// A started script runs as a Lua coroutine that the event loop resumes: after each
// kEventInterval of script time it steps aside, and Wait hands the time to the event
// loop, so the window (and every other line) goes on while a script runs or waits.
// The engine never handles events from inside a script. Where a script is inside a
// call that cannot step aside (a table.sort comparator, a finaliser, an xpcall message
// handler, a pattern match, a coroutine of its own, a script run_main runs), Reset
// cannot reach it; the engine ends such a stretch itself once it has run for
// stretch_limit() without stepping aside, with an error that says so. What the
// engine allocates is held to a limit; past it the script ends with the error "not
// enough memory" and the engine stays usable.
class ScriptEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kHookInstructions = 4096;
    static constexpr std::chrono::milliseconds kEventInterval{50};
    static constexpr size_t kDefaultMemoryLimit = size_t(512) << 20;
    // Long past any sane finaliser or message handler, short enough that the window is
    // not left frozen for long.
    static constexpr std::chrono::milliseconds kDefaultStretchLimit{3000};

    explicit ScriptEngine(ScriptContext& ctx);
    ~ScriptEngine() override;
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

    // Starts the loaded script's main body as a coroutine and returns at once: it runs
    // from the event loop, and run_ended reports its end with the number returned here,
    // never before this returns. Nothing loaded: it ends at once as Finished. Throws
    // ScriptError while another started script has not ended, or from inside a
    // running script (a library call runs a script with run_main instead).
    quint64 start_main();
    // As start_main, but the first slice runs now, before this returns: when the script
    // ends within it, its end is returned and run_ended is not emitted (a filter that
    // ends at once costs no trip through the event loop). Otherwise nullopt: the run
    // goes on from the event loop and run_ended reports its end with `run`.
    std::optional<ScriptRunEnd> start_main_now(quint64& run);
    // A started script has not ended yet (it may be waiting, or running just now).
    bool started_run_alive() const { return run_ != nullptr; }
    // A started script waits for the event loop to resume it (between two slices, in
    // Wait), and no stop is on its way to it.
    bool started_run_waiting() const { return run_ && !resumed_ && !run_->stopped; }
    // ... and it waits in a pause_until (for a line's session to send what it gave).
    bool started_run_waiting_for_line() const { return started_run_waiting() && watch_ != nullptr; }

    // Runs the loaded script's main body once, to its end, before returning: the
    // filters, which run in the middle of a transfer, and a script a library call
    // starts. It ignores what the script returns. A runtime error ends the run and is
    // thrown as ScriptError. A halt (request_halt) ends the run normally. Nothing
    // happens when nothing is loaded. Wait is refused in it.
    void run_main();

    // For library functions that pause the script (Wait): the library call in progress
    // comes from a started script, at a point where it may step aside.
    bool call_can_pause() const { return calling_ && can_pause(calling_); }
    // Asks the running started script to step aside for `ms` once the library call
    // returns; the event loop resumes it then. Requires call_can_pause.
    void pause_for(int ms);
    // Asks the running started script to step aside, once the library call returns,
    // until `ready` holds. The engine looks at it whenever look_again() is called: the
    // caller connects the signals that may change it, with the returned object as their
    // context (it goes when the script resumes or ends). Requires call_can_pause.
    QObject* pause_until(std::function<bool()> ready);
    void look_again();
    // A pause has been asked for; the library's call wrapper yields on it.
    bool pause_requested() const { return pending_pause_ >= 0; }
    // For C functions that do long work of their own (the pattern matcher): the script
    // running on L may step aside now, and its slice is used up.
    bool can_step_aside(lua_State* L) const { return can_pause(L); }
    bool slice_over(lua_State* L) const { return slice_used_up(L); }

    // Asks the innermost running script to stop at once: it unwinds as soon as the
    // library function that asked returns, even through the script's own pcall.
    void request_halt();
    // Stops every running script, the outermost included (the operator's Reset): each
    // ends as a halted one does, at its next instruction or when the library function
    // it is in returns. A started script that waits ends at once, reported as Stopped.
    void request_stop();
    // A script is running on the stack now (not one that waits between slices).
    bool running() const { return depth_ > 0; }

    // How long a script may run without stepping aside before the engine ends it.
    void set_stretch_limit(std::chrono::milliseconds limit) { stretch_limit_ = limit; }
    std::chrono::milliseconds stretch_limit() const { return stretch_limit_; }
    // For code that runs long inside a call that cannot step aside (the pattern
    // matcher): ends the script, as a halt, once the stretch has passed its limit.
    void check_stretch(lua_State* L);
    // A library call that calls back into the script many times (gsub with a function)
    // starts each call back as a stretch of its own: a long run of short calls is the
    // script's work, and one call that never returns is still ended.
    void start_new_stretch() { last_events_ = std::chrono::steady_clock::now(); }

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

    // The started script: its coroutine, kept in the registry, and what it carries
    // from one slice to the next.
    struct StartedRun {
        quint64 id = 0;
        lua_State* thread = nullptr; // null: nothing was loaded, it ends at once
        int thread_ref;
        qint64 editor_growth = 0;
        bool stopped = false; // Reset came while it waited
    };
    std::unique_ptr<StartedRun> make_run();
    void resume_run();
    void end_run(ScriptRunEnd end);
    // How a halt under way ends the run it reaches.
    ScriptRunEnd halt_end() const;
    QString overrun_text() const;
    // The script running on L is the started one, resumed, not nested in another run,
    // and not inside a call Lua cannot step out of.
    bool can_pause(lua_State* L) const;
    // A step of the count hook may step aside now: L is the started script's coroutine,
    // resumed, not nested in another run, its slice used up.
    bool slice_used_up(lua_State* L) const;

signals:
    // A script started with start_main has ended. Always reported from the event loop.
    void run_ended(quint64 run, const ScriptRunEnd& end);

private:
    ScriptContext& ctx_;
    std::unique_ptr<StartedRun> run_;
    lua_State* resumed_ = nullptr; // the started script's coroutine while it runs
    quint64 last_run_id_ = 0;
    int pending_pause_ = -1;       // ms asked for by Wait; 0 for the end of a slice
    static constexpr int kUntilReady = std::numeric_limits<int>::max(); // pause_until
    std::function<bool()> ready_;  // what a pause_until waits for
    std::unique_ptr<QObject> watch_; // context of the connections that look again
    QTimer resume_timer_;
    lua_State* main_ = nullptr;
    lua_State* calling_ = nullptr;    // thread of the library call in progress
    lua_State* run_thread_ = nullptr; // thread of the innermost script run
    int chunk_ref_;
    int depth_ = 0;      // nesting of running scripts
    int halt_level_ = 0; // runs from this depth in are being halted; 0 for none
    bool stopping_ = false; // the halt under way is the operator's stop
    int halt_threads_ref_; // registry table of the threads set to stop at once
    bool closing_ = false;
    bool overrun_ = false; // the halt under way ends a stretch that ran too long
    std::optional<ScriptRunEnd>* held_end_ = nullptr; // start_main_now's first slice
    std::chrono::milliseconds stretch_limit_ = kDefaultStretchLimit;
    std::chrono::steady_clock::time_point last_events_{};
    size_t memory_limit_ = kDefaultMemoryLimit;
    size_t memory_in_use_ = 0;
    qint64 editor_growth_ = 0; // bytes the editor grew by in the outermost run so far
    int native_frames_ = 0; // C++ frames of library calls in the innermost run
};

// Calls `done` once, when the started run `run` has ended. The connection goes with
// `context`.
void when_run_ends(ScriptEngine& engine, quint64 run, QObject* context,
                   std::function<void(const ScriptRunEnd&)> done);

// The engine's text for the value at `index` of L, used for error objects. Strings and
// numbers as they are, anything else by its type; no metamethod is run.
QString lua_error_text(lua_State* L, int index);
