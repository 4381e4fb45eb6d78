/*
 * Starts the program. Fatal signals get a short note on stderr, and the application gets its name
 * and icon. Only the first running copy builds the main window and runs the event loop; a later
 * copy returns at once.
 */
#include "gui/main_window.h"
#include "gui/safe_application.h"
#include "app/single_instance.h"
#include "transfer/port_by_name.h"

#include <QIcon>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
void on_fatal_signal(int sig)
{
    // write is used because it is async-signal-safe, where stdio is not. The terminating null is
    // left out of the length.
    const char msg[] = "velmora: fatal signal, the program ends\n";
    (void)!::write(2, msg, sizeof msg - 1);
    // The default action is restored and the signal raised again, so the process still ends by
    // that signal.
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
    // The desktop entry's name lets Wayland compositors match the window to its icon.
    app.setDesktopFileName(QStringLiteral("velmora"));
    QIcon icon;
    for (int size : {48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/velmora-%1.png").arg(size), QSize(size, size));
    app.setWindowIcon(icon);

    SingleInstance instance;
    // A second copy ends here with status 0, before any window is built.
    if (!instance.acquire())
        return 0; // the running copy raises its window

    MainWindow window(std::make_unique<PortByName>(), QCoreApplication::applicationDirPath(),
                      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // The application is given the window as its host until the event loop ends.
    app.set_host(&window);
    QObject::connect(&instance, &SingleInstance::raise_requested, &window, &MainWindow::raise_from_other_instance);
    window.show_on_screen();
    const int rc = app.exec();
    // The host is cleared before the window on the stack is destroyed at the end of main.
    app.set_host(nullptr);
    return rc;
}
