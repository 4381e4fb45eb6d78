// A started script runs from the event loop: it steps aside between slices and while it
// waits, so timers, the port and Reset go on meanwhile; event scripts hold only their
// own transfer in its start.
#include "script/script_test_helpers.h"
#include "support/test_context.h"
#include "transfer/engine_fixture.h"

#include "base/error_report.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

// Each test gets a fresh TestApp; start loads the source under the chunk name "started.lua", so
// error texts begin "started.lua:1:", and returns the id that await_run later waits on.
struct StartedScriptTest : ::testing::Test {
    TestApp app;
    AppContext& ctx() { return *app.ctx; }
    ScriptEngine& engine() { return script_engine(ctx()); }
    quint64 start(const QByteArray& source)
    {
        engine().load_from_buffer(source, QStringLiteral("started.lua"));
        return engine().start_main();
    }
};

TEST_F(StartedScriptTest, StartingReturnsAtOnceAndTheEndComesFromTheEventLoop)
{
    // Global1 is cleared first so the check after start_main can tell whether any of the script
    // ran synchronously.
    ctx().script.globals[1] = qint64(0);
    const quint64 run = start("Global1 = 1");
    EXPECT_EQ(ctx().script.globals[1], ScriptValue(qint64(0))) << "nothing ran inside start_main";
    EXPECT_TRUE(engine().started_run_alive());
    // The script's body runs only once the test waits on the run, which lets the event loop turn.
    const ScriptRunEnd end = await_run(engine(), run);
    EXPECT_EQ(end.kind, ScriptRunEnd::Kind::Finished);
    EXPECT_EQ(ctx().script.globals[1], ScriptValue(qint64(1)));
    EXPECT_FALSE(engine().started_run_alive());
}

TEST_F(StartedScriptTest, HowARunEndsIsReported)
{
    struct Case {
        QByteArray source;
        ScriptRunEnd::Kind kind;
        QString error;
    };
    // Each source ends one way: plain completion, an error raised after a wait, its own
    // ScriptReset after a wait, or an error from a built-in given a line index out of range.
    const Case cases[] = {
        {"Global1 = 1", ScriptRunEnd::Kind::Finished, {}},
        {"Wait(10) error('late')", ScriptRunEnd::Kind::Failed, QStringLiteral("started.lua:1: late")},
        // The script's own halt is its normal end, also after a wait.
        {"Wait(10) ScriptReset() Global1 = 2", ScriptRunEnd::Kind::Finished, {}},
        {"GetLine(99)", ScriptRunEnd::Kind::Failed, QStringLiteral("started.lua:1: GetLine: List index out of bounds (98)")},
    };
    for (const Case& c : cases) {
        const ScriptRunEnd end = await_run(engine(), start(c.source));
        EXPECT_EQ(end.kind, c.kind) << c.source.constData();
        EXPECT_EQ(end.error, c.error) << c.source.constData();
    }
    // Global1 never reaching 2 shows that ScriptReset halted the third script before its last
    // statement, even though that run is reported as Finished.
    EXPECT_NE(ctx().script.globals[1], ScriptValue(qint64(2)));
}

TEST_F(StartedScriptTest, OneStartedScriptAtATime)
{
    const quint64 run = start("Wait(20)");
    // A second start_main while the first run is still in its wait throws ScriptError and leaves
    // the first run going.
    EXPECT_THROW(engine().start_main(), ScriptError);
    EXPECT_EQ(await_run(engine(), run).kind, ScriptRunEnd::Kind::Finished);
    // Starting an empty script after the first run has ended succeeds, so the single slot is freed
    // when a run ends.
    EXPECT_EQ(await_run(engine(), start("")).kind, ScriptRunEnd::Kind::Finished);
}

TEST_F(StartedScriptTest, ATimerFiresWhileTheScriptWaits)
{
    bool fired_during_wait = false;
    // The timer can only fire if the event loop runs during Wait(200); it records whether the
    // engine reports the run as waiting at that moment.
    QTimer::singleShot(20, [&] { fired_during_wait = engine().started_run_waiting(); });
    QElapsedTimer clock;
    clock.start();
    const ScriptRunEnd end = await_run(engine(), start("Wait(200) Global1 = 1"));
    EXPECT_EQ(end.kind, ScriptRunEnd::Kind::Finished);
    EXPECT_TRUE(fired_during_wait);
    // At least 200 ms must pass, so the timer waking the event loop did not end the wait early.
    EXPECT_GE(clock.elapsed(), 200) << "the wait was cut short";
    EXPECT_EQ(ctx().script.globals[1], ScriptValue(qint64(1)));
}

TEST_F(StartedScriptTest, ResetDuringAWaitEndsTheScriptAtOnce)
{
    QElapsedTimer pressed;
    // Reset is pressed 50 ms into a 5000 ms wait; the clock starts at the press so the later check
    // measures the time from Reset to the end of the run.
    QTimer::singleShot(50, [&] {
        pressed.start();
        ctx().controller().reset();
    });
    const ScriptRunEnd end = await_run(engine(), start("Global1 = 1 Wait(5000) Global1 = 2"));
    ASSERT_TRUE(pressed.isValid());
    // The run must end within 100 ms of Reset, not after the rest of its wait.
    EXPECT_LT(pressed.elapsed(), 100);
    EXPECT_EQ(end.kind, ScriptRunEnd::Kind::Stopped);
    // Global1 stays 1: the statement after the wait never ran.
    EXPECT_EQ(ctx().script.globals[1], ScriptValue(qint64(1)));
}

TEST_F(StartedScriptTest, ARunawayLoopLetsTheEventLoopRun)
{
    // One loop is a bare spin; the other keeps entering and leaving protected calls, and both must
    // still give way to the event loop.
    const QByteArray loops[] = {
        "while true do end",
        "while true do pcall(function() for i = 1, 100 do end end) end",
    };
    for (const QByteArray& loop : loops) {
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // Each tick comes with the script between two slices, not from inside it.
            EXPECT_FALSE(engine().running());
            // The fifth tick presses Reset; these loops have no other way to end.
            if (++ticks == 5)
                ctx().controller().reset();
        });
        ticker.start(1);
        const ScriptRunEnd end = await_run(engine(), start(loop));
        EXPECT_EQ(end.kind, ScriptRunEnd::Kind::Stopped) << loop.constData();
        // At least five ticks means the 1 ms timer kept firing while the loop ran.
        EXPECT_GE(ticks, 5) << loop.constData();
    }
}

// A filter, and code Lua runs from inside a library call, cannot step aside: Wait there
// ends the script with a clear error instead of hanging.
TEST_F(StartedScriptTest, WaitWhereTheScriptCannotStepAsideIsAnError)
{
    // Under the chunk name "filter.lua" and run with run_main, a plain synchronous run, the script
    // has no event loop to return to while it waits.
    engine().load_from_buffer("Wait(10)", QStringLiteral("filter.lua"));
    try {
        // A wait here must throw ScriptError at once; reaching the next line means the plain run
        // waited.
        engine().run_main();
        ADD_FAILURE() << "a plain run waited";
    } catch (const ScriptError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("filter.lua:1: Wait: cannot wait here")))
            << e.what();
    }
    // Each Wait sits in a callback that a library routine or a coroutine resumes, where the
    // started run cannot step aside either, so the run ends as Failed.
    const QByteArray inside[] = {
        "table.sort({3, 2, 1}, function(a, b) Wait(10) return a < b end)",
        "string.gsub('ab', '.', function(c) Wait(10) end)",
        "coroutine.wrap(function() Wait(10) end)()",
    };
    for (const QByteArray& source : inside) {
        const ScriptRunEnd end = await_run(engine(), start(source));
        EXPECT_EQ(end.kind, ScriptRunEnd::Kind::Failed) << source.constData();
        EXPECT_TRUE(end.error.contains(QStringLiteral("Wait: cannot wait here"))) << end.error.toStdString();
    }
    // Wait(0) and less do not wait anywhere.
    engine().load_from_buffer("Wait(0) Wait(-1)", QStringLiteral("filter.lua"));
    // Non-positive waits pass even in a plain run, where any real wait throws.
    EXPECT_NO_THROW(engine().run_main());
}

// Adds nothing to EngineFixture; the name groups the event-script tests.
struct EventScriptWaitTest : EngineFixture {
};

// The send waits in its start while its event script waits; the port is not opened
// again under it and the program goes out once the script has ended.
TEST_F(EventScriptWaitTest, ASendEventThatWaitsHoldsTheSendUntilItEnds)
{
    start(1, false);
    ctx().copy.send_event = script("event.lua", "Wait(100) AddLine('N3')");
    set_program({"N1", "N2"});
    std::optional<TransferOutcome> outcome;
    QObject::connect(&ctx().controller(), &TransferController::finished,
                     [&](const TransferOutcome& o) { outcome = o; });
    bool waited_with_nothing_sent = false;
    // At 30 ms the send event is still in its 100 ms wait: the engine must report a waiting run,
    // the machine must have received nothing, and the controller must still count as active.
    QTimer::singleShot(30, [&] {
        waited_with_nothing_sent = ctx().script.engine->started_run_waiting() && machine->received().isEmpty() &&
                                   ctx().controller().active();
    });
    ASSERT_TRUE(ctx().controller().start_send());
    ASSERT_TRUE(pump_until([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, TransferOutcome::Kind::Finished);
    EXPECT_TRUE(waited_with_nothing_sent);
    // Twelve bytes is the three CRLF-terminated lines "N1", "N2" and "N3", the last one added by
    // the send event's AddLine.
    ASSERT_TRUE(pump_until([&] { return machine->received().size() >= 12; }));
    EXPECT_EQ(machine->received(), "N1\r\nN2\r\nN3\r\n");
}

TEST_F(EventScriptWaitTest, ResetWhileASendEventWaitsSendsNothing)
{
    start(1, false);
    ctx().copy.send_event = script("event.lua", "Wait(5000)");
    set_program({"N1"});
    std::optional<TransferOutcome> outcome;
    QObject::connect(&ctx().controller(), &TransferController::finished,
                     [&](const TransferOutcome& o) { outcome = o; });
    // Reset is pressed 30 ms into the event script's 5000 ms wait.
    QTimer::singleShot(30, [&] { ctx().controller().reset(); });
    ASSERT_TRUE(ctx().controller().start_send());
    ASSERT_TRUE(pump_until([&] { return outcome.has_value(); }, 1000));
    EXPECT_EQ(outcome->kind, TransferOutcome::Kind::Cancelled);
    // The waiting event script must also end within 100 ms of the cancel, not linger in its wait.
    ASSERT_TRUE(pump_until([&] { return !ctx().script.engine->started_run_alive(); }, 100));
    // The predicate is never true, so this just runs the event loop for 50 ms to let any late
    // bytes arrive before checking that none did.
    pump_until([] { return false; }, 50);
    EXPECT_EQ(machine->received(), QByteArray());
    // After the cancel the host's buttons are enabled again.
    EXPECT_TRUE(app->host.buttons_enabled);
}

TEST_F(EventScriptWaitTest, ASendEventThatFailsAfterAWaitIsShownAndEndsTheSend)
{
    start(1, false);
    ctx().copy.send_event = script("event.lua", "Wait(20) error('no tool')");
    set_program({"N1"});
    std::optional<TransferOutcome> outcome;
    QObject::connect(&ctx().controller(), &TransferController::finished,
                     [&](const TransferOutcome& o) { outcome = o; });
    ASSERT_TRUE(ctx().controller().start_send());
    ASSERT_TRUE(pump_until([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, TransferOutcome::Kind::Failed);
    // The script error is shown exactly once, with its chunk and line.
    ASSERT_EQ(app->host.messages.size(), 1);
    EXPECT_TRUE(app->host.messages.front().contains(QStringLiteral("event.lua:1: no tool")))
        << app->host.messages.front().toStdString();
    // The failed send leaves no send request pending.
    EXPECT_FALSE(transfer().send_requested);
    pump_until([] { return false; }, 50);
    // Another 50 ms of events confirm that nothing reached the machine after the failure.
    EXPECT_EQ(machine->received(), QByteArray());
}

// Lines the machine sends while the receive event waits are taken once it has ended,
// through the input filter it precedes.
TEST_F(EventScriptWaitTest, AReceiveEventThatWaitsHoldsTheLinesForTheFilter)
{
    start(1, false);
    ctx().copy.receive_event = script("event.lua", "Wait(100)");
    ctx().copy.input_filter = script("in.lua", "SetIOLine(GetIOLine() .. '!')");
    // The machine sends two lines at 20 ms, while the receive event is still in its 100 ms wait.
    QTimer::singleShot(20, [&] { machine_says("A\nB\n"); });
    ASSERT_TRUE(ctx().controller().start_receive());
    ASSERT_TRUE(pump_until([&] { return ctx().document.line_count() == 2; }));
    // Each line went through the input filter and gained "!", and the document text joins them
    // with CRLF; receiving goes on afterwards.
    EXPECT_EQ(ctx().document.text(), QStringLiteral("A!\r\nB!"));
    EXPECT_TRUE(transfer().receiving);
}

// One line of its own, with a simulated control at the far end.
struct Line {
    // Each Line owns a TestApp and a MachineSimulator, so two Lines act as two independent ports,
    // each set to software handshake and 8N1 at the given baud.
    explicit Line(int baud)
    {
        app = std::make_unique<TestApp>(baud);
        AppContext& c = *app->ctx;
        c.copy.handshake = Handshake::Software;
        c.panel.wait_for_signal = false;
        c.copy.baud = baud;
        c.copy.data_bits = 8;
        c.copy.parity = u'N';
        c.copy.stop_bits = 1;
        // The machine end is opened before the simulator is built on it and before the application
        // side opens its port.
        app->machine.open();
        MachineConfig config;
        config.baud = baud;
        machine = std::make_unique<MachineSimulator>(app->machine, config);
        EXPECT_TRUE(c.link.open_port_and_start_request());
    }
    // The simulator is released before the TestApp whose machine end it was built on.
    ~Line() { machine.reset(); }
    // Splits on newlines only, so a trailing newline would add an empty last line.
    void set_program(const QByteArray& text)
    {
        app->ctx->document.clear();
        for (const QByteArray& l : text.split('\n'))
            app->ctx->document.append_line(QString::fromLatin1(l));
    }
    std::unique_ptr<TestApp> app;
    std::unique_ptr<MachineSimulator> machine;
};

// A script on one line punches its program and waits; meanwhile another line's send
// goes on, and the script goes on only once its own program is out.
TEST(TwoLines, AScriptThatPunchesAndWaitsLeavesTheOtherLineSending)
{
    Line scripted(9600);
    Line other(9600);
    scripted.set_program("A1\nA2\nA3");
    QByteArray long_program;
    // Forty lines of the form "N<n> G01 X<n>", joined by newlines with none after the last.
    for (int n = 1; n <= 40; ++n)
        long_program += "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n) + (n < 40 ? "\n" : "");
    other.set_program(long_program);
    // Each newline becomes CRLF and a final CRLF is added, giving the bytes the other machine
    // should receive; replace edits long_program in place, which is harmless only because
    // set_program has already copied it.
    const QByteArray other_wire = long_program.replace("\n", "\r\n") + "\r\n";

    AppContext& ctx = *scripted.app->ctx;
    ScriptEngine& engine = script_engine(ctx);
    // The script punches A1 to A3, marks Global1 = 1, waits 150 ms, then marks Global1 = 2.
    engine.load_from_buffer("Punch() Global1 = 1 Wait(150) Global1 = 2", QStringLiteral("punch.lua"));
    // The other line's send is already running when the script starts.
    ASSERT_TRUE(other.app->ctx->controller().start_send());
    const quint64 run = engine.start_main();

    // While the script waits, the other line's control keeps taking bytes.
    qsizetype other_at_wait = -1;
    // Set when a later tick during the wait sees the other line's byte count above the first
    // reading but still short of the whole program, so it advanced during the wait and had not
    // already finished.
    bool other_went_on = false;
    // Starts true so the check fails if the watcher never sees the script in its wait.
    bool sending_after_punch = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Ticks count only while the script is in its Wait and Global1 is 1, so Punch has
        // returned.
        if (!engine.started_run_waiting() || ctx.script.globals[1] != ScriptValue(qint64(1)))
            return;
        const qsizetype now = other.machine->received().size();
        if (other_at_wait < 0) {
            // The first tick inside the wait records the other line's byte count and whether this
            // line is still sending.
            other_at_wait = now;
            // Punch went on only once its program had gone out.
            sending_after_punch = ctx.transfer.sending;
        }
        else if (now > other_at_wait && now < other_wire.size())
            other_went_on = true;
    });
    // A 5 ms watcher polls while the test waits on the run.
    watch.start(5);
    const ScriptRunEnd end = await_run(engine, run);
    EXPECT_EQ(end.kind, ScriptRunEnd::Kind::Finished) << end.error.toStdString();
    EXPECT_EQ(ctx.script.globals[1], ScriptValue(qint64(2)));
    EXPECT_TRUE(other_went_on);
    EXPECT_FALSE(sending_after_punch);
    // Twelve bytes is "A1\r\nA2\r\nA3\r\n", the scripted line's whole program.
    ASSERT_TRUE(scripted.app->pump_until([&] { return scripted.machine->received().size() >= 12; }));
    ASSERT_TRUE(other.app->pump_until([&] { return other.machine->received().size() >= other_wire.size(); }));
    EXPECT_EQ(scripted.machine->received(), "A1\r\nA2\r\nA3\r\n");
    EXPECT_EQ(other.machine->received(), other_wire);
}

} // namespace
