// The window's side of the core's Host: boxes and questions, the clipboard and the
// caption.
#include "gui/main_window.h"

#include "app/touch_scale.h"
#include "base/error_report.h"
#include "base/message_box.h"
#include "base/question.h"
#include "gui/box_look.h"
#include "gui/button_bar.h"
#include "gui/program_view.h"
#include "gui/top_bar.h"
#include "gui/touch_scaling.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

void fill_box(QMessageBox& box, const QString& message, const MessageBoxLook& look)
{
    box.setIcon(look.type == DialogType::Warning        ? QMessageBox::Warning
                : look.type == DialogType::Confirmation ? QMessageBox::Question
                                                            : QMessageBox::Critical);
    box.setText(message);
    QMessageBox::StandardButtons buttons;
    if (look.ok)
        buttons |= QMessageBox::Ok;
    if (look.yes)
        buttons |= QMessageBox::Yes;
    if (look.no)
        buttons |= QMessageBox::No;
    if (look.cancel)
        buttons |= QMessageBox::Cancel;
    if (look.abort)
        buttons |= QMessageBox::Abort;
    if (look.ignore)
        buttons |= QMessageBox::Ignore;
    box.setStandardButtons(buttons);
    // Text to read at arm's length and buttons a gloved finger can hit.
    const double factor = box.parentWidget() ? touch_scale_of(box.parentWidget()->window()) : 1.0;
    QFont text = box.font();
    text.setPixelSize(scaled(18, factor));
    box.setFont(text);
    for (QAbstractButton* b : box.buttons())
        b->setMinimumSize(scaled(QSize(96, 48), factor));
}

namespace {

MessageAnswer answer_of(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Abort: return AnswerAbort;
    case QMessageBox::Ignore: return AnswerIgnore;
    case QMessageBox::Ok: return AnswerOk;
    case QMessageBox::Yes: return AnswerYes;
    case QMessageBox::No: return AnswerNo;
    default: return AnswerCancel;
    }
}

} // namespace

QString MainWindow::status_text() const
{
    return top_->status();
}

bool MainWindow::flow_indicator_on() const
{
    return top_->flow_led();
}

MessageAnswer MainWindow::message_box(const QString& message, const MessageBoxLook& look)
{
    QMessageBox box(this);
    fill_box(box, message, look);
    return answer_of(static_cast<QMessageBox::StandardButton>(box.exec()));
}

void MainWindow::ask(Question& question)
{
    // Opened, not run with exec(): a transfer that lets the event loop run keeps going
    // while the box is up, and the press answers the question from the event loop.
    auto* box = new QMessageBox(this);
    fill_box(*box, question.message(), question.look());
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<Question> asked(&question);
    connect(box, &QMessageBox::finished, this, [this, box, asked] {
        QAbstractButton* pressed = box->clickedButton();
        const MessageAnswer answer = answer_of(pressed ? box->standardButton(pressed) : QMessageBox::Cancel);
        if (asked)
            run_guarded(*this, [&] { asked->give(answer); });
    });
    // Answered elsewhere (a panel, the program ending the wait): the box goes.
    connect(&question, &Question::answered, box, &QWidget::close);
    box->open();
}

void MainWindow::notice(const QString& text)
{
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text, QMessageBox::Ok, this);
    const double factor = touch_scale_of(this);
    QFont font = box.font();
    font.setPixelSize(scaled(18, factor));
    box.setFont(font);
    for (QAbstractButton* b : box.buttons())
        b->setMinimumSize(scaled(QSize(96, 48), factor));
    box.exec();
}

void MainWindow::set_clipboard_text(const QString& text)
{
    QApplication::clipboard()->setText(text);
}

void MainWindow::set_caption(const QString& caption)
{
    setWindowTitle(caption);
}
