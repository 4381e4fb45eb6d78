#pragma once
#include "support/test_context.h"
#include "sim/machine_simulator.h"
#include "transfer/line_session.h"

#include <QDeadlineTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// A program on end A, the simulated control on end B, the port open with the
// chosen handshake.
struct EngineFixture : ::testing::Test {
    void start(int handshake, bool wait_for_signal, int baud = 0, MachineConfig machine_config = {})
    {
        machine.reset(); // it hangs on the old line's far end
        app = std::make_unique<TestApp>(baud);
        app->ctx->copy.handshake = static_cast<Handshake>(handshake);
        app->ctx->panel.handshake_cts = handshake == 4;
        app->ctx->panel.wait_for_signal = wait_for_signal;
        app->ctx->copy.baud = 115200;
        app->ctx->copy.data_bits = 8;
        app->ctx->copy.parity = u'N';
        app->ctx->copy.stop_bits = 1;
        app->machine.open();
        machine_config.baud = baud;
        machine_config.hardware = handshake == 4;
        machine = std::make_unique<MachineSimulator>(app->machine, machine_config);
        outcome.reset();
        QObject::connect(&app->ctx->link.session(), &LineSession::finished, &app->ctx->link.session(),
                         [this](const TransferOutcome& o) { outcome = o; });
        ASSERT_TRUE(app->ctx->link.open_port_and_start_request());
    }

    // Writes a script into the data folder; returns its path.
    QString script(const QString& name, const QByteArray& source)
    {
        const QString path = app->data_path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(source) == source.size()) << path.toStdString();
        return path;
    }

    // Runs the event loop until the transfer on the line reports its end.
    bool pump_until_finished(int timeout_ms = 5000)
    {
        return pump_until([&] { return outcome.has_value(); }, timeout_ms);
    }

    void set_program(const QStringList& lines)
    {
        app->ctx->document.clear();
        for (const QString& l : lines)
            app->ctx->document.append_line(l);
    }

    // What the wire should carry for these lines: each followed by CR LF.
    static QByteArray wire_of(const QStringList& lines)
    {
        QByteArray out;
        for (const QString& l : lines)
            out += l.toLatin1() + "\r\n";
        return out;
    }

    bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000)
    {
        return app->pump_until(done, timeout_ms);
    }

    // Bytes from the machine, arriving as one read.
    void machine_says(const QByteArray& bytes) { app->machine.write(bytes.constData(), bytes.size()); }

    const QString& status() const { return app->host.status; }
    TransferState& transfer() { return app->ctx->transfer; }
    AppContext& ctx() { return *app->ctx; }

    std::unique_ptr<TestApp> app;
    std::unique_ptr<MachineSimulator> machine;
    std::optional<TransferOutcome> outcome; // the line's last reported end
};
