#pragma once
#include "support/test_context.h"
#include "sim/mazak_control.h"

#include "transfer/receive_engine.h"
#include "transfer/send_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace mazp {

constexpr char STX = '\x02';
constexpr char EOT = '\x04';

// A block as a Mazatrol file stores it: STX, a four-character code, hexadecimal data
// (different for every seed), EOT; `size` bytes in all.
inline QByteArray program_block(const QByteArray& code, int seed, int size = 133)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray b;
    b.append(STX).append(code);
    for (int i = 0; b.size() < size - 1; ++i)
        b.append(hex[(seed * 7 + i) % 16]);
    b.append(EOT);
    return b;
}

// The block a PC stores after the last one of a T1 receive.
inline QByteArray t1_closing_block(const QByteArray& last_without_prefix)
{
    return QByteArray("p8A10") + STX + '\0' + last_without_prefix.mid(2);
}

// Bytes made readable, one to one: STX "[", EOT "|", NUL "~", any other byte outside
// printable ASCII (and those four signs themselves) as "<hex>".
inline QString shown(const QByteArray& bytes)
{
    QString out;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == STX)
            out += u'[';
        else if (c == EOT)
            out += u'|';
        else if (c == '\0')
            out += u'~';
        else if (u < 32 || u >= 127 || c == '[' || c == '|' || c == '~' || c == '<')
            out += QStringLiteral("<%1>").arg(u, 2, 16, QChar(u'0'));
        else
            out += QChar::fromLatin1(c);
    }
    return out;
}

// The same as text that a failing check prints readably.
inline std::string text_of(const QByteArray& bytes)
{
    return shown(bytes).toStdString();
}

// Simulated time for the control's pauses and for the program's answer pauses, so
// nothing sleeps and each answer's pause shows in the transcript.
struct VirtualClock {
    qint64 now = 0;
    std::multimap<qint64, std::function<void()>> due;

    MazakControl::Scheduler scheduler()
    {
        return [this](int ms, std::function<void()> action) { due.emplace(now + ms, std::move(action)); };
    }
    static void settle_events()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    bool run_next()
    {
        if (due.empty())
            return false;
        auto it = due.begin();
        now = std::max(now, it->first);
        std::function<void()> action = std::move(it->second);
        due.erase(it);
        action();
        settle_events();
        return true;
    }
    // Time moves on by ms; what falls due meanwhile happens in order.
    void advance(int ms)
    {
        const qint64 target = now + ms;
        settle_events();
        while (!due.empty() && due.begin()->first <= target)
            run_next();
        now = target;
        settle_events();
    }
};

// The program on end A of a virtual null-modem, a MazakControl on end B.
class ProtocolTest : public ::testing::Test {
protected:
    void start(int file_type, MazakControl::Options options = {})
    {
        control.reset(); // it hangs on the old line's far end
        app = std::make_unique<TestApp>();
        transcript.clear();
        written_mark_ = 0;
        on_wait = nullptr;
        AppContext& c = ctx();
        c.copy.file_type = file_type;
        c.panel.file_type = file_type;
        c.copy.handshake = Handshake::Software;
        c.panel.wait_for_signal = false;
        c.browser.window_shown = true; // so the browser lists folders
        c.browser.list_folder(app->ctx->data_folder);
        app->machine.open();
        options.t1 = file_type == 2;
        control = std::make_unique<MazakControl>(app->machine, options, clock.scheduler());
        // Each pause before an answer runs on the virtual clock, and shows in the
        // transcript where it starts.
        c.mazatrol_exchange.pause_clock = [this](int ms) {
            note_written();
            transcript += QStringLiteral("<%1>").arg(ms);
            if (on_wait)
                on_wait(ms);
            clock.due.emplace(clock.now + ms, [this] { mazatrol_pause_over(ctx()); });
        };
        ASSERT_TRUE(c.link.open_port_and_start_request());
    }

    AppContext& ctx() { return *app->ctx; }
    TransferState& transfer() { return app->ctx->transfer; }
    MazatrolExchange& exchange() { return app->ctx->mazatrol_exchange; }
    const QString& status() const { return app->host.status; }
    // The program's side of the line: each pause as "<ms>", then what it wrote after it.
    std::string said() const { return transcript.toStdString(); }

    QString write_file(const QString& name, const QByteArray& bytes)
    {
        const QString path = app->data_path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QByteArray read_file(const QString& name) const
    {
        QFile f(app->data_path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool file_exists(const QString& name) const { return QFile::exists(app->data_path(name)); }

    // The operator picks the file in the browser, as Send expects.
    void select_file(const QString& name)
    {
        ctx().browser.list_folder(app->ctx->data_folder);
        const auto& items = ctx().browser.items();
        for (int i = 0; i < static_cast<int>(items.size()); ++i)
            if (items[static_cast<size_t>(i)].text == name) {
                ctx().browser.item_click(i);
                return;
            }
        ADD_FAILURE() << "no list item " << name.toStdString();
    }

    // Send with the file chosen; the control takes the program in.
    void start_send(const QString& file_name, const MazakControl::TakeInPlan& plan = {})
    {
        select_file(file_name);
        begin_send(ctx());
        ASSERT_TRUE(transfer().sending);
        ASSERT_TRUE(control->take_in(plan));
    }

    // Receive into `name`; the control punches `memory` unless told not to start.
    void start_receive(const QString& name, const QByteArray& memory, bool punch = true)
    {
        begin_receive(ctx());
        ctx().files.answer_save_panel(app->data_path(name));
        control->set_memory(memory);
        if (punch)
            ASSERT_TRUE(control->punch());
    }

    // The program's writes since the last pause, into the transcript.
    void note_written()
    {
        const QByteArray& log = app->port->wire_log();
        transcript += shown(log.mid(written_mark_));
        written_mark_ = log.size();
    }

    // Runs the line, the program's hand-over timer and the clock of the control and of
    // the program's pauses until `done` holds or nothing is left to happen.
    bool run_until(const std::function<bool()>& done)
    {
        for (int i = 0; i < 20000; ++i) {
            VirtualClock::settle_events();
            if (done())
                break;
            if (ctx().link.mazatrol_handover_timer.isActive()) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                continue;
            }
            if (!clock.run_next())
                break;
        }
        note_written();
        return done();
    }
    // Until the control has finished (or failed) and the program is idle.
    bool run_to_end()
    {
        return run_until([this] { return !control->busy() && !ctx().link.mazatrol_handover_timer.isActive(); });
    }

    VirtualClock clock;
    std::unique_ptr<TestApp> app;
    std::unique_ptr<MazakControl> control;
    QString transcript;
    std::function<void(int ms)> on_wait;

private:
    qsizetype written_mark_ = 0;
};

} // namespace mazp
