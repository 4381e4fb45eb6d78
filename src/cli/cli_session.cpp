#include "cli/cli_session.h"

#include "app/startup.h"
#include "config/settings_store.h"
#include "base/path_style.h"
#include "transfer/port_by_name.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace {
volatile std::sig_atomic_t interrupt_signal = 0;
void on_interrupt(int)
{
    interrupt_signal = 1;
}
} // namespace

std::optional<QString> take_option(QStringList& args, const QString& flag)
{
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
    return args.removeAll(flag) > 0;
}

void run_event_loop_until(int check_ms, const std::function<bool()>& finished)
{
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (finished())
            QCoreApplication::exit(0);
    });
    check.start(check_ms);
    QCoreApplication::exec();
}

void run_event_loop_for(int ms)
{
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
    const FolderChoice folders =
        locate_folders(QCoreApplication::applicationDirPath(),
                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    ctx_->install_folder = folders.install_folder;
    ctx_->data_folder = options.data_folder.isEmpty() ? folders.data_folder : with_trailing_delimiter(options.data_folder);
    load_global_settings(*ctx_);
    if (!options.format.isEmpty())
        ctx_->machine_dropdown = options.format;
    if (options.port_when_used)
        ctx_->link.defer_open();
    QObject::connect(&ctx_->controller(), &TransferController::finished,
                     [this](const TransferOutcome& outcome) { outcome_ = outcome; });
    ctx_->controller().apply_format(current_machine_name(*ctx_));
}

CliSession::~CliSession() = default;

void CliSession::reset_on_interrupt()
{
    interrupt_signal = 0;
    interrupted_ = false;
    std::signal(SIGINT, on_interrupt);
    // Running scripts let the host pump now and then, so this also reaches a script
    // that never returns.
    host_.on_pump = [this] {
        if (interrupt_signal) {
            interrupt_signal = 0;
            interrupted_ = true;
            ctx_->controller().reset();
        }
    };
}

TransferOutcome CliSession::wait_for_outcome()
{
    if (!outcome_) {
        // The outcome's signal ends the wait; Ctrl-C is looked for now and then.
        QTimer interrupt_check;
        QObject::connect(&interrupt_check, &QTimer::timeout, [this] {
            if (host_.on_pump)
                host_.on_pump();
        });
        interrupt_check.start(50);
        const QMetaObject::Connection quit = QObject::connect(
            &ctx_->controller(), &TransferController::finished, qApp, [] { QCoreApplication::exit(0); },
            Qt::QueuedConnection);
        QCoreApplication::exec();
        QObject::disconnect(quit);
    }
    const TransferOutcome outcome = *outcome_;
    outcome_.reset();
    return outcome;
}

void CliSession::run_until(const std::function<bool()>& done)
{
    if (done())
        return;
    // Ctrl-C is looked for at each check, as when a script lets events through.
    run_event_loop_until(50, [&] {
        if (host_.on_pump)
            host_.on_pump();
        return done();
    });
}
