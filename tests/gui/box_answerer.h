#pragma once
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <vector>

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
            for (const QLabel* l : box->findChildren<QLabel*>())
                if (l->isVisible() && !l->text().isEmpty())
                    text_pixels = std::min(text_pixels, QFontInfo(l->font()).pixelSize());
            for (const QAbstractButton* b : box->buttons())
                smallest_button = smallest_button.boundedTo(b->size());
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
    int text_pixels = 1000;           // the smallest text the box showed
    QSize smallest_button{1000, 1000}; // the smallest of its buttons

private:
    QTimer timer_;
};

// Answers the modal boxes that come, one after the other, with these buttons, noting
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
            texts.push_back(box->text());
            const auto press = presses_.empty() ? QMessageBox::Cancel : presses_.front();
            if (!presses_.empty())
                presses_.erase(presses_.begin());
            if (QAbstractButton* b = box->button(press))
                b->click();
            else
                box->done(QMessageBox::Cancel);
        });
        timer_.start();
    }
    std::vector<QString> texts;

private:
    std::vector<QMessageBox::StandardButton> presses_;
    QTimer timer_;
};
