#pragma once
#include "app/app_context.h"
#include "app/transfer_controller.h"
#include "gui/main_window.h"
#include "transfer/virtual_serial_port.h"
#include "support/utf8_text.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// Runs the event loop for a while, or until `done` holds.
inline bool settle_until(const std::function<bool()>& done, int timeout_ms = 5000)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

inline void settle_for(int ms = 50)
{
    settle_until([] { return false; }, ms);
}

// Taps a button that starts a transfer (Send returns at once) and runs the event loop
// until the transfer reports its end.
inline bool tap_and_await_end(AppContext& ctx, QAbstractButton* button, int timeout_ms = 10000)
{
    bool ended = false;
    QObject watch;
    QObject::connect(&ctx.controller(), &TransferController::finished, &watch, [&] { ended = true; });
    QTest::mouseClick(button, Qt::LeftButton);
    return settle_until([&] { return ended; }, timeout_ms);
}

// The window on a virtual port with a fresh data folder (no documents folder), shown.
struct ShownWindow {
    explicit ShownWindow(QSize size = QSize(1280, 800), int baud = 0)
    {
        link = std::make_unique<VirtualLink>(baud);
        port = &link->a();
        window = std::make_unique<MainWindow>(link->take_a(), folder.path(), QString());
        window->resize(size);
        window->show();
        settle_for(60);
    }
    ~ShownWindow() { window.reset(); }

    AppContext& ctx() { return window->context(); }
    QString data_path(const char* name) const { return folder.filePath(str(name)); }

    QTemporaryDir folder;
    std::unique_ptr<VirtualLink> link;
    VirtualSerialPort* port = nullptr;
    std::unique_ptr<MainWindow> window;
};
