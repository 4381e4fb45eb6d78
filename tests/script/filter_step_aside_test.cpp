// Filters that run past their slice step aside like any started script: the send waits
// in its phase for the filtered line and sends the lines in order, the receive keeps
// taking lines meanwhile and stores each once its filter has ended.
#include "script/script_test_helpers.h"
#include "transfer/engine_fixture.h"

#include "base/error_report.h"

#include <QTimer>

namespace {

// Runs for 70 ms of processor time: past one slice.
const QByteArray busy = "local function busy() local t = os.clock() while os.clock() - t < 0.07 do end end\n";

struct FilterStepAsideTest : EngineFixture {
    // Counts the times the event loop ran while a filter waited between two slices.
    void watch_slices()
    {
        between_slices.setInterval(0);
        QObject::connect(&between_slices, &QTimer::timeout, [this] {
            ScriptEngine* engine = ctx().script.engine.get();
            if (engine && engine->started_run_waiting() && !engine->running())
                ++stepped_aside;
        });
        between_slices.start();
    }
    QTimer between_slices;
    int stepped_aside = 0;
};

TEST_F(FilterStepAsideTest, TheSendWaitsForALineWhoseFilterSteppedAsideAndKeepsTheOrder)
{
    struct Case {
        const char* what;
        QByteArray filter;
        QByteArray wire;
        TransferOutcome::Kind end;
        QString message;
    };
    const Case cases[] = {
        {"a slow line", busy + "if GetIOLine() == 'B' then busy() end SetIOLine(GetIOLine() .. ';')",
         "A;\r\nB;\r\nC;\r\n", TransferOutcome::Kind::Finished, {}},
        // What the filter sends itself (past the filter) goes before the line it makes.
        {"a slow line that sends a file",
         busy + "if GetIOLine() == 'B' then busy() SendFile(Global9) busy() end SetIOLine(GetIOLine() .. ';')",
         "A;\r\nX\r\nB;\r\nC;\r\n", TransferOutcome::Kind::Finished, {}},
        {"every line slow", busy + "busy() SetIOLine(GetIOLine() .. ';')", "A;\r\nB;\r\nC;\r\n",
         TransferOutcome::Kind::Finished, {}},
        // A failure after stepping aside ends the send where it stood, with the error.
        {"a slow line that fails", busy + "if GetIOLine() == 'B' then busy() error('bad B') end", "A\r\n",
         TransferOutcome::Kind::Failed, QStringLiteral("out.lua:2: bad B")},
    };
    for (const Case& c : cases) {
        start(1, false);
        watch_slices();
        write_file(app->data_path(QStringLiteral("x.nc")), "X\r\n");
        ctx().copy.output_filter = script(QStringLiteral("out.lua"), c.filter);
        set_program({"A", "B", "C"});
        run_guarded(app->host, [&] { ASSERT_TRUE(ctx().controller().start_send()); });
        ctx().script.globals[9] = app->data_path(QStringLiteral("x.nc")).toUtf8();
        ASSERT_TRUE(pump_until_finished()) << c.what;
        EXPECT_EQ(outcome->kind, c.end) << c.what;
        pump_until([&] { return machine->received().size() >= c.wire.size(); }, 200);
        EXPECT_EQ(machine->received(), c.wire) << c.what;
        EXPECT_GT(stepped_aside, 0) << c.what << ": the filter never stepped aside";
        if (c.message.isEmpty()) {
            EXPECT_TRUE(app->host.messages.isEmpty()) << c.what << ": " << app->host.messages.join(u'|').toStdString();
        } else {
            ASSERT_EQ(app->host.messages.size(), 1) << c.what;
            EXPECT_TRUE(app->host.messages.front().contains(c.message)) << app->host.messages.front().toStdString();
        }
        EXPECT_FALSE(transfer().sending) << c.what;
    }
}

TEST_F(FilterStepAsideTest, LinesThatArriveWhileTheInputFilterStepsAsideAreStoredInOrder)
{
    start(1, false);
    watch_slices();
    ctx().copy.input_filter = script(QStringLiteral("in.lua"), busy + "if GetIOLine() == 'A' or GetIOLine() == 'C' then "
                                                                      "busy() end SetIOLine(GetIOLine() .. '!')");
    bool more_came_meanwhile = false;
    QTimer more;
    more.setInterval(0);
    QObject::connect(&more, &QTimer::timeout, [&] {
        if (more_came_meanwhile || !ctx().script.engine || !ctx().script.engine->started_run_waiting())
            return;
        more_came_meanwhile = true;
        machine_says("C\nD\n");
    });
    more.start();
    ASSERT_TRUE(ctx().controller().start_receive());
    machine_says("A\nB\n");
    ASSERT_TRUE(pump_until([&] { return ctx().document.line_count() == 4; }));
    EXPECT_TRUE(more_came_meanwhile);
    EXPECT_GT(stepped_aside, 0);
    EXPECT_EQ(ctx().document.text(), QStringLiteral("A!\r\nB!\r\nC!\r\nD!"));
    EXPECT_TRUE(transfer().receiving);
    EXPECT_TRUE(app->host.messages.isEmpty()) << app->host.messages.join(u'|').toStdString();
}

} // namespace
