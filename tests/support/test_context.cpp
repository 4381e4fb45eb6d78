#include "support/test_context.h"

#include "support/event_pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <algorithm>

TestApp::TestApp(int baud) : link(baud), machine(link.b())
{
    auto a = link.take_a();
    port = a.get();
    ctx = std::make_unique<AppContext>(host, std::move(a));
    host.watch(*ctx);
    ctx->data_folder = dir.path() + QStringLiteral("/");
    ctx->install_folder = ctx->data_folder;
}

TestApp::~TestApp()
{
    ctx.reset();
}

void TestApp::write_ini(const QByteArray& content) const
{
    QFile f(ctx->ini_path());
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

QByteArray TestApp::read_ini() const
{
    QFile f(ctx->ini_path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TestApp::pump_until(const std::function<bool()>& done, int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    // Waits for events rather than spinning, so a test can tell the processor's load of
    // a transfer that waits for its machine.
    while (!done() && !deadline.hasExpired())
        pump_events_wait(static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, 10)));
    return done();
}
