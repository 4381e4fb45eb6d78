// The window stays live while a filter script never returns: the Reset button stops
// the script and the send, and nothing else starts inside the waiting script.
#include "gui/window_test_support.h"
#include "script/script_engine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(ScriptStopWindow, TheResetButtonStopsAnOutputFilterThatNeverReturns)
{
    ShownWindow w;
    AppContext& ctx = w.ctx();
    const QString filter = w.data_path("loop.lua");
    QFile f(filter);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("if GetIOLine() == 'B' then while true do end end");
    f.close();
    ctx.copy.output_filter = filter;
    ctx.panel.wait_for_signal = false;
    ctx.document.set_text(str("A\nB\nC"));

    auto* send = w.window->findChild<QPushButton*>(str("SendButton"));
    auto* reset = w.window->findChild<QPushButton*>(str("ResetButton"));
    ASSERT_TRUE(send && reset);

    // While the filter loops, a second start is refused; then the operator presses Reset.
    constexpr qint64 press_at_ms = 200;
    QElapsedTimer clock;
    bool second_start = true;
    bool inside_the_script = false;
    QTimer::singleShot(80, w.window.get(), [&] {
        // The filter has stepped aside: the window runs while it waits to go on.
        inside_the_script = ctx.script.engine->started_run_waiting();
        second_start = ctx.controller().start_send();
    });
    QTimer::singleShot(press_at_ms, w.window.get(), [&] { QTest::mouseClick(reset, Qt::LeftButton); });
    clock.start();
    ASSERT_TRUE(tap_and_await_end(ctx, send, 5000));
    const qint64 stopped_ms = clock.elapsed() - press_at_ms;

    EXPECT_GE(stopped_ms, 0) << "the send ended before Reset was pressed";
    EXPECT_LT(stopped_ms, 100);
    EXPECT_TRUE(inside_the_script);
    EXPECT_FALSE(second_start);
    EXPECT_FALSE(ctx.script.engine->running());
    EXPECT_EQ(w.window->status_text(), str("Send Cancelled"));
    EXPECT_FALSE(ctx.transfer.sending);
    EXPECT_TRUE(send->isEnabled());
    EXPECT_FALSE(ctx.document.read_only());
}

} // namespace
