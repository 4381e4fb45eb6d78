#include "gui/main_window.h"
#include "gui/safe_application.h"
#include "app/single_instance.h"
#include "transfer/qt_serial_port.h"

#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
void on_fatal_signal(int sig)
{
    const char msg[] = "velmora: fatal signal, the program ends\n";
    (void)!::write(2, msg, sizeof msg - 1);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
} // namespace

int main(int argc, char** argv)
{
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS})
        std::signal(sig, on_fatal_signal);

    SafeApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Velmora"));

    SingleInstance instance;
    if (!instance.acquire())
        return 0; // the running copy raises its window

    MainWindow window(std::make_unique<QtSerialPortBackend>(), QCoreApplication::applicationDirPath(),
                      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    app.set_host(&window);
    instance.on_raise_requested = [&window] { window.raise_from_other_instance(); };
    window.show_on_screen();
    const int rc = app.exec();
    app.set_host(nullptr);
    return rc;
}
