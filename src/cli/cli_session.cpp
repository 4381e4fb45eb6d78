/*
 * Runs the application's context without a window for the command-line tools, and turns Ctrl-C
 * into a Reset of the transfer controller. The SIGINT handler only sets a flag and writes a byte
 * to a pipe. A QSocketNotifier on the pipe's read end, and a 50 ms timer in every wait, call
 * take_interrupt, which consumes the flag. The constructor builds the context, settings and format
 * before any command runs. wait_for_outcome returns the transfer result that the finished signal
 * stored.
 */
#include "cli/cli_session.h"

#include "app/startup.h"
#include "config/settings_store.h"
#include "base/path_style.h"
#include "transfer/port_by_name.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <stdexcept>

namespace {
// What a signal handler may touch: a flag, and the pipe's end it writes a byte to.
volatile std::sig_atomic_t interrupt_signal = 0;
// Held as sig_atomic_t so the handler can read it. -1 means no pipe exists yet, or it has been
// taken down, and the handler then only sets the flag.
volatile std::sig_atomic_t interrupt_write_fd = -1;
void on_interrupt(int)
{
    interrupt_signal = 1;
    if (interrupt_write_fd >= 0) {
        // write may change errno, and the code the signal interrupted may be about to read errno.
        const int saved = errno;
        const char byte = 1;
        // The byte only wakes the event loop, so its result is ignored. The pipe is non-blocking,
        // so a full pipe cannot stall the handler.
        [[maybe_unused]] const ssize_t n = ::write(interrupt_write_fd, &byte, 1);
        errno = saved;
    }
}
} // namespace

std::optional<QString> take_option(QStringList& args, const QString& flag)
{
    // Only the first occurrence is taken. The value after it is taken as it stands, even when it
    // starts with "--".
    const qsizetype i = args.indexOf(flag);
    if (i < 0)
        return std::nullopt;
    if (i + 1 >= args.size())
        throw std::runtime_error(("missing value after " + flag).toStdString());
    const QString value = args.at(i + 1);
    args.remove(i, 2);
    return value;
}

bool take_flag(QStringList& args, const QString& flag)
{
    // Every occurrence of the flag is removed, so a repeated flag leaves nothing behind to be
    // reported as unknown.
    return args.removeAll(flag) > 0;
}

void run_event_loop_until(int check_ms, const std::function<bool()>& finished)
{
    QTimer check;
    // finished() is first asked one check_ms after the loop starts, and exit(0) ends the exec()
    // below.
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (finished())
            QCoreApplication::exit(0);
    });
    check.start(check_ms);
    QCoreApplication::exec();
}

void run_event_loop_for(int ms)
{
    // qApp is the context object, so the lambda is not run once the application object is gone.
    QTimer::singleShot(ms, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

SessionOptions take_session_options(QStringList& args)
{
    SessionOptions o;
    o.data_folder = take_option(args, QStringLiteral("--data-folder")).value_or(QString());
    o.format = take_option(args, QStringLiteral("--format")).value_or(QString());
    return o;
}

CliSession::CliSession(const SessionOptions& options)
{
    host_.echo = [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    ctx_ = std::make_unique<AppContext>(host_, std::make_unique<PortByName>());
    host_.watch(*ctx_);
    const FolderChoice folders =
        locate_folders(QCoreApplication::applicationDirPath(),
                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    ctx_->install_folder = folders.install_folder;
    // A folder given on the command line gets a trailing delimiter, like the located one, before
    // it is used as a prefix.
    ctx_->data_folder = options.data_folder.isEmpty() ? folders.data_folder : with_trailing_delimiter(options.data_folder);
    load_global_settings(*ctx_);
    // The format is overridden after the global settings load, so --format wins over the saved
    // machine.
    if (!options.format.isEmpty())
        ctx_->machine_dropdown = options.format;
    if (options.port_when_used)
        ctx_->link.defer_open();
    // The outcome is stored as soon as it is signalled, so wait_for_outcome can return a result
    // that arrived before it was called.
    QObject::connect(&ctx_->controller(), &TransferController::finished,
                     [this](const TransferOutcome& outcome) { outcome_ = outcome; });
    ctx_->controller().apply_format(current_machine_name(*ctx_));
    // A network port tells later whether it opened; the commands ask at once.
    run_until([this] { return !ctx_->link.port_opening(); });
}

CliSession::~CliSession()
{
    // The write end is cleared before the descriptors close, so a late signal does not write to a
    // closed or reused descriptor. The notifier goes before its descriptor.
    if (interrupt_pipe_[0] >= 0) {
        std::signal(SIGINT, SIG_DFL);
        interrupt_write_fd = -1;
        interrupt_notifier_.reset();
        ::close(interrupt_pipe_[0]);
        ::close(interrupt_pipe_[1]);
    }
}

void CliSession::take_interrupt()
{
    // Called both from the notifier and from each tick. Whichever comes first consumes the flag,
    // and the other then returns here.
    if (!interrupt_signal)
        return;
    interrupt_signal = 0;
    interrupted_ = true;
    ctx_->controller().reset();
}

void CliSession::reset_on_interrupt()
{
    interrupt_signal = 0;
    interrupted_ = false;
    // The pipe is created once per session. If pipe2 fails, Ctrl-C is still noticed through the
    // flag at the next 50 ms tick.
    if (interrupt_pipe_[0] < 0 && ::pipe2(interrupt_pipe_, O_CLOEXEC | O_NONBLOCK) == 0) {
        interrupt_write_fd = interrupt_pipe_[1];
        interrupt_notifier_ = std::make_unique<QSocketNotifier>(interrupt_pipe_[0], QSocketNotifier::Read);
        QObject::connect(interrupt_notifier_.get(), &QSocketNotifier::activated, [this] {
            char bytes[16];
            // Several presses may have queued bytes. The non-blocking read returns -1 once the
            // pipe is empty, which ends the loop.
            while (::read(interrupt_pipe_[0], bytes, sizeof bytes) > 0) {
            }
            take_interrupt();
        });
    }
    std::signal(SIGINT, on_interrupt);
}

void CliSession::tick()
{
    take_interrupt();
    if (on_tick)
        on_tick();
}

TransferOutcome CliSession::wait_for_outcome()
{
    if (!outcome_) {
        // The outcome's signal ends the wait; Ctrl-C is looked for now and then.
        QTimer interrupt_check;
        QObject::connect(&interrupt_check, &QTimer::timeout, [this] { tick(); });
        interrupt_check.start(50);
        // Queued, so exit runs from the loop started below. The direct connection made in the
        // constructor has already stored outcome_ by then.
        const QMetaObject::Connection quit = QObject::connect(
            &ctx_->controller(), &TransferController::finished, qApp, [] { QCoreApplication::exit(0); },
            Qt::QueuedConnection);
        QCoreApplication::exec();
        // Disconnected, so a later finished signal does not end some other event loop.
        QObject::disconnect(quit);
    }
    const TransferOutcome outcome = *outcome_;
    // Cleared, so the next wait waits for a new transfer's outcome.
    outcome_.reset();
    return outcome;
}

void CliSession::run_until(const std::function<bool()>& done)
{
    // Checked first so no event loop is entered when the condition already holds.
    if (done())
        return;
    // Ctrl-C is looked for at each check.
    run_event_loop_until(50, [&] {
        tick();
        return done();
    });
}
