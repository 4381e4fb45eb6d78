#pragma once
#include "app/app_context.h"
#include "app/headless_host.h"
#include "transfer/virtual_serial_port.h"

#include <QTemporaryDir>
#include <memory>

// A fresh application on a virtual null-modem: the program owns end A, the test
// plays the machine on end B. The data folder is a new temporary folder.
struct TestApp {
    explicit TestApp(int baud = 0);
    ~TestApp();

    QString data_path(const QString& name) const { return ctx->data_folder + name; }
    void write_ini(const QByteArray& content) const;
    QByteArray read_ini() const;
    // Runs the event loop until `done` holds or timeout_ms passes; returns `done()`.
    bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000);

    QTemporaryDir dir;
    VirtualLink link;
    VirtualSerialPort* port = nullptr;    // the program's end
    VirtualSerialPort& machine;            // the far end
    HeadlessHost host;
    std::unique_ptr<AppContext> ctx;
};
