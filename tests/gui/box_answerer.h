#pragma once
#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

// Calls `seen` for each message box the window opens without waiting for it
// (QMessageBox::open), as soon as it is on the screen: the press then answers it
// from inside the action that asked, as an operator who answers at once would.
class OpenedBoxWatcher : public QObject {
public:
    explicit OpenedBoxWatcher(std::function<void(QMessageBox*)> seen) : seen_(std::move(seen))
    {
        qApp->installEventFilter(this);
    }
    ~OpenedBoxWatcher() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShowToParent) {
            auto* box = qobject_cast<QMessageBox*>(watched);
            if (box && box->windowModality() == Qt::WindowModal)
                seen_(box);
        }
        return false;
    }

private:
    std::function<void(QMessageBox*)> seen_;
};

// Answers the next message box by pressing one of its buttons, after noting what the
// box showed: a modal box (exec) from the event loop, one opened without waiting at
// once. Lives for one box.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton press) : press_(press)
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->isVisible())
                answer(box);
        });
        timer_.start();
    }

    bool seen = false;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    int text_pixels = 1000;           // the smallest text the box showed
    QSize smallest_button{1000, 1000}; // the smallest of its buttons

private:
    void answer(QMessageBox* box)
    {
        if (seen)
            return;
        timer_.stop();
        seen = true;
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        for (const QLabel* l : box->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty())
                text_pixels = std::min(text_pixels, QFontInfo(l->font()).pixelSize());
        for (const QAbstractButton* b : box->buttons())
            smallest_button = smallest_button.boundedTo(b->size());
        if (QAbstractButton* b = box->button(press_))
            b->click();
        else
            box->done(QMessageBox::Cancel); // the button asked for is not there: do not hang
    }

    QMessageBox::StandardButton press_;
    QTimer timer_;
    OpenedBoxWatcher opened_{[this](QMessageBox* box) { answer(box); }};
};

// Answers the message boxes that come, one after the other, with these buttons, noting
// each box's text. A box whose button is not in the list is cancelled.
class BoxAnswers {
public:
    explicit BoxAnswers(std::vector<QMessageBox::StandardButton> presses) : presses_(std::move(presses))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return; // an answered box is hidden at once; the next one is new
            answer(box);
        });
        timer_.start();
    }
    std::vector<QString> texts;

private:
    void answer(QMessageBox* box)
    {
        texts.push_back(box->text());
        const auto press = presses_.empty() ? QMessageBox::Cancel : presses_.front();
        if (!presses_.empty())
            presses_.erase(presses_.begin());
        if (QAbstractButton* b = box->button(press))
            b->click();
        else
            box->done(QMessageBox::Cancel);
    }

    std::vector<QMessageBox::StandardButton> presses_;
    QTimer timer_;
    OpenedBoxWatcher opened_{[this](QMessageBox* box) { answer(box); }};
};
