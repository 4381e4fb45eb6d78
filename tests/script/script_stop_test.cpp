// Scripts that never return or that allocate without end: Reset stops them, the
// memory limit ends them with "not enough memory", and the program goes on.
#include "script/script_test_helpers.h"
#include "support/test_context.h"
#include "transfer/engine_fixture.h"

#include "base/error_report.h"
#include "config/settings_store.h"
#include "transfer/receive_engine.h"
#include "transfer/send_engine.h"

#include <QTimer>
#include <sys/stat.h>

namespace {

constexpr size_t MiB = size_t(1) << 20;

// Presses Reset at the `at`-th time a running script lets events through: a started
// script waiting for the event loop to resume it.
struct OperatorAtTheWindow {
    explicit OperatorAtTheWindow(AppContext& ctx, int at = 2) : ctx(ctx), press_at(at)
    {
        between_slices.setInterval(0);
        QObject::connect(&between_slices, &QTimer::timeout, [this] {
            if (this->ctx.script.engine && this->ctx.script.engine->started_run_waiting())
                chance();
        });
    }
    void watch() { between_slices.start(); }
    void chance()
    {
        if (++pumps == press_at)
            ctx.controller().reset();
    }
    AppContext& ctx;
    int press_at;
    int pumps = 0;
    QTimer between_slices;
};

struct ScriptStopTest : ::testing::Test {
    TestApp app;
    AppContext& ctx() { return *app.ctx; }
};

TEST_F(ScriptStopTest, ResetStopsAScriptThatNeverReturns)
{
    const QByteArray loops[] = {
        "Global1 = 1 while true do end Global1 = 2",
        // The script's own pcall does not keep it going.
        "Global1 = 1 while true do pcall(function() while true do end end) end Global1 = 2",
        "Global1 = 1 local s while true do s = ('x'):rep(100) .. #tostring(s) end Global1 = 2",
        "Global1 = 1 while true do Wait(5) end Global1 = 2",
        // A stop passes the message handler by.
        "Global1 = 1 xpcall(function() while true do end end, function() while true do end end) Global1 = 2",
        // One long pattern match goes on on a worker while the script steps aside.
        "Global1 = 1 local s = ('a'):rep(50000) s:find('.-.-.-b') Global1 = 2",
        "Global1 = 1 local s = ('a'):rep(50000) s:match('(.-)(.-)(.-)b') Global1 = 2",
        "Global1 = 1 local s = ('a'):rep(50000) for w in s:gmatch('a*a*a*b') do end Global1 = 2",
        "Global1 = 1 local s = ('a'):rep(50000) s:gsub('a-a-a-b', '') Global1 = 2",
        "Global1 = 1 local s = ('(a'):rep(50000) s:gsub('%b()', '') Global1 = 2",
        // A script cannot take the hook away, nor put a loop into the finaliser of files.
        "Global1 = 1 pcall(debug.sethook) pcall(require('debug').sethook) while true do end Global1 = 2",
        "Global1 = 1 pcall(function() getmetatable(io.stdout).__gc = function() while true do end end end)\n"
        "io.open('/dev/null') collectgarbage() while true do end Global1 = 2",
    };
    for (const QByteArray& source : loops) {
        OperatorAtTheWindow operator_(ctx());
        operator_.watch();
        ctx().script.globals[1] = qint64(0);
        // The stop is the script's usual halted end: no error.
        EXPECT_EQ(script_error(ctx(), source), QString()) << source.constData();
        EXPECT_EQ(ctx().script.globals[1], ScriptValue(qint64(1))) << source.constData();
        EXPECT_EQ(operator_.pumps, 2) << source.constData();
        // The engine is ready for the next script, which runs to its end.
        EXPECT_EQ(lua_value(ctx(), "(function() local n = 0 for i = 1, 100000 do n = n + i end return n end)()"),
                  QStringLiteral("5000050000"));
    }
}

// Where Lua cannot step aside (a coroutine of the script's own, a message handler
// after an error, a finaliser, a sort comparator, a pattern match
// there or in a gsub whose replacement is a function), no event reaches the script:
// the engine ends the stretch once it has run past its limit, with an error that says
// so, and the next script runs.
TEST_F(ScriptStopTest, TheStretchLimitEndsALoopWhereTheScriptCannotStepAside)
{
    const QByteArray loops[] = {
        "Global1 = 1 coroutine.wrap(function() while true do end end)() Global1 = 2",
        "Global1 = 1 xpcall(error, function() while true do end end) Global1 = 2",
        "Global1 = 1 for i = 1, 3 do setmetatable({}, {__gc = function() while true do end end}) end\n"
        "collectgarbage() Global1 = 2",
        "Global1 = 1 local s = ('a'):rep(50000) s:gsub('a-a-a-b', function() end) Global1 = 2",
        "Global1 = 1 ('ab'):gsub('b', function() while true do end end) Global1 = 2",
        "Global1 = 1 coroutine.wrap(function() ('a'):rep(50000):find('.-.-.-b') end)() Global1 = 2",
        "Global1 = 1 table.sort({3, 2, 1}, function() while true do end end) Global1 = 2",
        // A coroutine the stop ended does not run its __close (Lua would, with hooks off).
        "Global1 = 1 coroutine.wrap(function()\n"
        "  local x <close> = setmetatable({}, {__close = function() while true do end end})\n"
        "  while true do end end)() Global1 = 2",
    };
    ScriptEngine& engine = script_engine(ctx());
    EXPECT_EQ(engine.stretch_limit(), std::chrono::milliseconds(3000));
    engine.set_stretch_limit(std::chrono::milliseconds(150));
    for (const QByteArray& source : loops) {
        ctx().script.globals[1] = qint64(0);
        const QString error = script_error(ctx(), source);
        EXPECT_TRUE(error.startsWith(QStringLiteral("The script ran for more than 0.15 s where it cannot step aside")))
            << source.constData() << " gave " << error.toStdString();
        EXPECT_EQ(ctx().script.globals[1], ScriptValue(qint64(1))) << source.constData();
        EXPECT_EQ(lua_value(ctx(), "(function() local n = 0 for i = 1, 100000 do n = n + i end return n end)()"),
                  QStringLiteral("5000050000"));
    }
}

// A gsub that calls a quick replacement a great many times is the script's work, not a
// loop: each call is a stretch of its own, so a large program's gsub runs to its end.
TEST_F(ScriptStopTest, AGsubOfManyQuickCallsRunsPastTheStretchLimit)
{
    ScriptEngine& engine = script_engine(ctx());
    engine.set_stretch_limit(std::chrono::milliseconds(50));
    EXPECT_EQ(script_error(ctx(), "local big = ('a'):rep(1000000) local start = os.clock()\n"
                                  "big = big:gsub('a', function() return 'b' end)\n"
                                  "Global1 = #big Global2 = os.clock() - start > 0.05 and 1 or 0"),
              QString());
    EXPECT_EQ(ctx().script.globals[1], ScriptValue(qint64(1000000)));
    EXPECT_EQ(ctx().script.globals[2], ScriptValue(qint64(1))) << "the gsub ran longer than the limit";
}

TEST_F(ScriptStopTest, AScriptThatEndsItselfIsNotStoppedByTheEventPump)
{
    // A script running past the event interval sees the events through and goes on.
    EXPECT_EQ(script_error(ctx(), "local t = os.clock() while os.clock() - t < 0.2 do end Global1 = 7"), QString());
    EXPECT_EQ(ctx().script.globals[1], ScriptValue(qint64(7)));
}

struct StopDuringTransferTest : EngineFixture {
    // Keeps the outcome the controller reports.
    void watch_outcome()
    {
        QObject::connect(&ctx().controller(), &TransferController::finished,
                         [this](const TransferOutcome& o) { outcome = o; });
    }
    std::optional<TransferOutcome> outcome;
};

TEST_F(StopDuringTransferTest, ResetStopsALoopingOutputFilterAndTheSend)
{
    start(1, false);
    ctx().copy.output_filter = script("loop.lua", "if GetIOLine() == 'B' then while true do end end");
    set_program({"A", "B", "C"});
    watch_outcome();
    OperatorAtTheWindow operator_(ctx());
    operator_.watch();
    run_guarded(app->host, [&] { ctx().controller().start_send(); });
    ASSERT_TRUE(pump_until([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, TransferOutcome::Kind::Cancelled);
    EXPECT_FALSE(transfer().sending);
    EXPECT_TRUE(app->host.messages.isEmpty()) << app->host.messages.join(u'|').toStdString();
    pump_until([] { return false; }, 100);
    EXPECT_EQ(machine->received(), "A\r\n");
}

TEST_F(StopDuringTransferTest, ResetDuringALoopingSendEventSendsNothingAndArmsNothing)
{
    start(1, true);
    ctx().copy.send_event = script("event.lua", "while true do end");
    set_program({"A"});
    watch_outcome();
    OperatorAtTheWindow operator_(ctx());
    operator_.watch();
    run_guarded(app->host, [&] { ctx().controller().start_send(); });
    ASSERT_TRUE(pump_until([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, TransferOutcome::Kind::Cancelled);
    EXPECT_EQ(ctx().controller().phase(), TransferPhase::Idle);
    EXPECT_EQ(status(), QStringLiteral("COM1 Ready")) << "Reset's port state stays";
    // A start signal afterwards finds nothing armed.
    machine_says("\x11");
    pump_until([] { return false; }, 100);
    EXPECT_EQ(machine->received(), QByteArray());
    EXPECT_TRUE(app->host.buttons_enabled);
}

// While an event script runs, the port's events, a second start and a second script
// are held off: its transfer waits in its start. Lines that come while the receive
// event runs wait for the input filter it precedes.
TEST_F(StopDuringTransferTest, EventsWhileAScriptWaitsRunAfterItNotInsideIt)
{
    start(1, false);
    ctx().copy.receive_event = script("event.lua", "while Global2 == 0 do end");
    ctx().copy.input_filter = script("in.lua", "SetIOLine(GetIOLine() .. '!')");
    int pumps = 0;
    bool send_refused = false, receive_refused = false, script_refused = false;
    QTimer between_slices;
    QObject::connect(&between_slices, &QTimer::timeout, [&] {
        if (!ctx().script.engine || !ctx().script.engine->started_run_waiting())
            return;
        ++pumps;
        if (pumps == 1) {
            machine_says("A\nB\n");
        } else if (pumps == 3) {
            send_refused = !ctx().controller().start_send();
            receive_refused = !ctx().controller().start_receive();
            try {
                script_engine(ctx()).start_main();
            } catch (const ScriptError&) {
                script_refused = true;
            }
            ctx().script.globals[2] = qint64(1); // the event script may end now
        }
    });
    between_slices.start(0);
    ASSERT_TRUE(ctx().controller().start_receive());
    ASSERT_TRUE(pump_until([&] { return ctx().document.line_count() == 2; }));
    EXPECT_EQ(pumps, 3);
    pump_until([] { return false; }, 50);
    EXPECT_EQ(ctx().document.text(), QStringLiteral("A!\r\nB!"));
    EXPECT_TRUE(send_refused);
    EXPECT_TRUE(receive_refused);
    EXPECT_TRUE(script_refused);
    EXPECT_TRUE(transfer().receiving);
    EXPECT_TRUE(app->host.messages.isEmpty()) << app->host.messages.join(u'|').toStdString();
}

// A script past the memory limit ends with "not enough memory", the engine stays
// within the limit, and the next script runs.
TEST_F(ScriptStopTest, TheMemoryLimitEndsAnAllocatingScript)
{
    ctx().script_memory_limit_mb = 16;
    set_lines(ctx(), {QString(1 << 20, u'x')});
    const QByteArray allocating[] = {
        "local t = {} while true do t[#t + 1] = ('x'):rep(1000) .. #t end",
        "local s = 'x' while true do s = s .. s end",
        "t = {} for i = 1, math.huge do t[i] = i end",
        // Past the limit inside a library call: the call ends normally, the script's
        // own next allocation is refused.
        "local t = {} while true do t[#t + 1] = GetLine(1) end",
    };
    for (const QByteArray& source : allocating) {
        EXPECT_EQ(script_error(ctx(), source), QStringLiteral("not enough memory")) << source.constData();
        EXPECT_LE(script_engine(ctx()).memory_in_use(), 16 * MiB) << source.constData();
        EXPECT_EQ(lua_value(ctx(), "GetLine(1):sub(1, 3) .. LineCount()"), QStringLiteral("xxx1")) << source.constData();
    }
    // A script that catches the error goes on.
    EXPECT_EQ(lua_value(ctx(), "select(2, pcall(function() local s = 'x' while true do s = s .. s end end))"),
              QStringLiteral("not enough memory"));
}

// What a script builds outside the engine counts against the same limit: the editor's
// program grows only so far, a file is read whole only when it fits, and a device or a
// pipe, which may never end, is not read at all. The script ends with an error that
// names the function; the program goes on.
TEST_F(ScriptStopTest, TheEditorAndFilesReadWholeCountAgainstTheMemoryLimit)
{
    ctx().script_memory_limit_mb = 8;
    QByteArray program;
    while (program.size() < (9 << 20))
        program += "G01 X1.5 Y2.5\r\n";
    const QByteArray big = app.data_path("big.nc").toUtf8();
    write_file(QString::fromUtf8(big), program);
    const QByteArray fifo = app.data_path("fifo").toUtf8();
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    struct Case {
        QByteArray source;
        QByteArray error;
    };
    const Case cases[] = {
        {"local line = ('x'):rep(1000) while true do AddLine(line) end", "AddLine: not enough memory"},
        {"local line = ('x'):rep(1000) while true do InsertLine(line) end", "InsertLine: not enough memory"},
        {"local piece = ('x'):rep(200000) while true do Rear(piece) end", "Rear: not enough memory"},
        {"LoadFile('" + big + "')", "LoadFile: \"" + big + "\" is larger than"},
        {"AddFile('" + big + "')", "AddFile: \"" + big + "\" is larger than"},
        {"SendFile('" + big + "')", "SendFile: \"" + big + "\" is larger than"},
        {"SendFile('/dev/zero')", "SendFile: Cannot open file \"/dev/zero\". It is a device, pipe or socket"},
        {"LoadFile('/dev/zero')", "LoadFile: Cannot open file \"/dev/zero\". It is a device, pipe or socket"},
        {"AddFile('" + fifo + "')", "It is a device, pipe or socket"},
    };
    for (const Case& c : cases) {
        set_lines(ctx(), {"A"});
        const QString error = script_error(ctx(), c.source);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.source.constData() << " gave " << error.toStdString();
        size_t text_bytes = 0;
        for (int n = 1; n <= ctx().document.line_count(); ++n)
            text_bytes += ctx().document.line_utf8(n).size();
        EXPECT_LE(text_bytes, 9 * MiB) << c.source.constData();
        EXPECT_EQ(lua_value(ctx(), "LineCount() >= 1"), QStringLiteral("true")) << c.source.constData();
    }
    // A file that fits is read.
    ctx().script_memory_limit_mb = 64;
    EXPECT_EQ(script_error(ctx(), "LoadFile('" + big + "')"), QString());
    EXPECT_EQ(ctx().document.line_text(1), QStringLiteral("G01 X1.5 Y2.5"));
}

TEST_F(ScriptStopTest, TheLimitComesFromTheSettingsFile)
{
    const std::pair<QByteArray, int> cases[] = {
        {"", 512}, {"ScriptMemoryLimitMB=64\r\n", 64}, {"ScriptMemoryLimitMB=0\r\n", 512},
        {"ScriptMemoryLimitMB=-5\r\n", 512}, {"ScriptMemoryLimitMB=lots\r\n", 512},
    };
    for (const auto& [line, megabytes] : cases) {
        TestApp fresh;
        fresh.write_ini("[Harbeck]\r\nLastMachine=Default\r\n" + line);
        load_global_settings(*fresh.ctx);
        EXPECT_EQ(fresh.ctx->script_memory_limit_mb, megabytes) << line.constData();
        EXPECT_EQ(script_engine(*fresh.ctx).memory_limit(), size_t(megabytes) * MiB) << line.constData();
    }
}

TEST_F(StopDuringTransferTest, TheMemoryLimitEndsAnAllocatingOutputFilterAndTheProgramGoesOn)
{
    start(1, false);
    ctx().script_memory_limit_mb = 16;
    ctx().copy.output_filter = script("grow.lua", "if GetIOLine() == 'B' then local s = 'x' while true do s = s .. s end end");
    set_program({"A", "B", "C"});
    watch_outcome();
    run_guarded(app->host, [&] { ctx().controller().start_send(); });
    ASSERT_TRUE(pump_until([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, TransferOutcome::Kind::Failed);
    ASSERT_EQ(app->host.messages.size(), 1);
    EXPECT_TRUE(app->host.messages.front().contains(QStringLiteral("not enough memory")))
        << app->host.messages.front().toStdString();
    EXPECT_FALSE(transfer().sending);
    ASSERT_TRUE(pump_until([&] { return machine->received() == "A\r\n"; }));

    // The next send, with a filter that stays within the limit, goes out whole.
    app->host.messages.clear();
    machine->clear_received();
    ctx().copy.output_filter = script("plain.lua", "SetIOLine(GetIOLine() .. ';')");
    run_guarded(app->host, [&] { ctx().controller().start_send(); });
    ASSERT_TRUE(pump_until([&] { return machine->received().size() >= 12; }));
    EXPECT_EQ(machine->received(), "A;\r\nB;\r\nC;\r\n");
    EXPECT_TRUE(app->host.messages.isEmpty()) << app->host.messages.join(u'|').toStdString();
}

} // namespace
