#pragma once
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// Answers the next modal message box by pressing one of its buttons, after noting
// what the box showed. Lives for one box.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton press)
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, press] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            timer_.stop();
            seen = true;
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            if (QAbstractButton* b = box->button(press))
                b->click();
            else
                box->done(QMessageBox::Cancel); // the button asked for is not there: do not hang
        });
        timer_.start();
    }

    bool seen = false;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;

private:
    QTimer timer_;
};
