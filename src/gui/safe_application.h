#pragma once
#include <QApplication>

class Host;

// An application object that catches what escapes any event handler, shows it in a
// message box and keeps running.
class SafeApplication : public QApplication {
public:
    SafeApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    void set_host(Host* host) { host_ = host; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    Host* host_ = nullptr;
};
