/*
 * Checks that an exception escaping a queued timer callback is caught by the SafeApplication's
 * top-level handler, reported to the Host set at that moment, and that the event loop keeps
 * running. ReportTo points the handler at a host for one scope. pump_until spins the event loop in
 * 10 ms slices until a condition holds or its deadline passes. One test reports to a HeadlessHost
 * that records the messages; the other reports to a shown MainWindow, whose warning box a
 * BoxAnswerer answers.
 */
#include "app/app_context.h"
#include "gui/main_window.h"
#include "gui/safe_application.h"
#include "app/headless_host.h"
#include "gui/box_answerer.h"
#include "transfer/virtual_serial_port.h"
#include "support/utf8_text.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

SafeApplication& app()
{
    // The static_cast is unchecked, so this requires the test program's QCoreApplication to be a
    // SafeApplication.
    return *static_cast<SafeApplication*>(QCoreApplication::instance());
}

bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The condition is checked once more after the loop, so a condition that becomes true in the
    // last slice still counts as met.
    return done();
}

// Points the top-level handler at a host for one test, and away again afterwards.
struct ReportTo {
    explicit ReportTo(Host* host) { app().set_host(host); }
    // Resetting to nullptr keeps the handler from reporting to a host that has already been
    // destroyed once this scope ends.
    ~ReportTo() { app().set_host(nullptr); }
};

TEST(TopLevelErrorHandler, EscapedErrorsAreShownAndTheProgramGoesOn)
{
    struct Case {
        const char* what;
        std::function<void()> fail;
        const char* shown;
    };
    const Case cases[] = {
        {"standard error", [] { throw std::runtime_error("Cannot write /nc/dnc.ini: disk full"); },
         "Cannot write /nc/dnc.ini: disk full\r\n"},
        {"anything else", [] { throw 42; }, "Unknown error\r\n"},
    };
    HeadlessHost host;
    ReportTo report(&host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        bool later_timer_ran = false;
        QTimer::singleShot(0, c.fail);
        // This timer fires 20 ms after the throwing 0 ms timer, so its running proves the event
        // loop survived the throw.
        QTimer::singleShot(20, [&] { later_timer_ran = true; });
        EXPECT_TRUE(pump_until([&] { return later_timer_ran; }));
        // Each report ends in "\r\n". Only the standard exception keeps its message; the thrown
        // int is reported as "Unknown error".
        EXPECT_EQ(host.messages, QStringList{str(c.shown)});
    }
}

TEST(TopLevelErrorHandler, TheWindowShowsTheErrorInAWarningBox)
{
    QTemporaryDir folder;
    VirtualLink link;
    MainWindow window(link.take_a(), folder.path(), QString());
    window.show();
    ReportTo report(&window);

    BoxAnswerer answerer(QMessageBox::Ok);
    bool later_timer_ran = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("Script Error"); });
    // Waiting for the 50 ms timer as well as the box shows that the loop kept running while the
    // warning was shown.
    QTimer::singleShot(50, [&] { later_timer_ran = true; });
    EXPECT_TRUE(pump_until([&] { return answerer.seen && later_timer_ran; }));
    EXPECT_EQ(answerer.text, str("Script Error\r\n"));
    EXPECT_EQ(answerer.icon, QMessageBox::Warning);
    EXPECT_EQ(answerer.buttons, QMessageBox::Ok);
    EXPECT_TRUE(window.isVisible()); // still running, window and all
}

} // namespace
