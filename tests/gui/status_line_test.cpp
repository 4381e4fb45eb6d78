// The status line and the flow light as the machinist sees them from across the shop,
// and the questions and refusals that must never hold a running send.
#include "app/window_actions.h"
#include "gui/box_answerer.h"
#include "gui/button_bar.h"
#include "gui/top_bar.h"
#include "gui/window_test_support.h"
#include "sim/machine_simulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct StatusLine : ::testing::Test {
    void open(QSize size = QSize(1280, 800), int baud = 0)
    {
        shown = std::make_unique<ShownWindow>(size, baud);
        shown->link->b().open();
        machine = std::make_unique<MachineSimulator>(shown->link->b(), MachineConfig{});
    }
    void TearDown() override
    {
        machine.reset(); // before the line it hangs on
        shown.reset();
    }
    MainWindow& window() { return *shown->window; }
    AppContext& ctx() { return shown->ctx(); }
    QLabel* label() { return window().top_bar()->status_label(); }

    // How many of the status line's drawn pixels have exactly this colour: the text's
    // solid strokes do, the background and the smoothed edges do not.
    int pixels_of(QColor colour)
    {
        const QImage image = label()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += QColor(image.pixel(x, y)) == colour ? 1 : 0;
        return count;
    }
    // The status line is drawn in this kind's colour and no other kind's.
    void expect_drawn_as(StatusKind kind)
    {
        const StatusKind all[] = {StatusKind::Idle, StatusKind::Transferring, StatusKind::Held, StatusKind::Finished,
                                  StatusKind::Failed};
        for (StatusKind k : all) {
            const int n = pixels_of(TopBar::status_colour(k, false));
            if (k == kind)
                EXPECT_GT(n, 10) << "status " << window().status_text().toStdString();
            else
                EXPECT_EQ(n, 0) << "status " << window().status_text().toStdString() << " kind " << int(k);
        }
    }

    std::unique_ptr<ShownWindow> shown;
    std::unique_ptr<MachineSimulator> machine;
};

TEST_F(StatusLine, IsColouredByWhatItMeans)
{
    open();
    expect_drawn_as(StatusKind::Idle);

    ctx().document.set_text(str("%\nO1\n%"));
    ctx().panel.wait_for_signal = true;
    QTest::mouseClick(window().button_bar()->send(), Qt::LeftButton);
    ASSERT_EQ(ctx().controller().phase(), TransferPhase::Armed);
    expect_drawn_as(StatusKind::Held);

    QTest::mouseClick(window().button_bar()->reset(), Qt::LeftButton);
    EXPECT_EQ(window().status_text(), str("Send Cancelled"));
    expect_drawn_as(StatusKind::Failed);

    ctx().document.set_modified(false);
    QTest::mouseClick(window().button_bar()->receive(), Qt::LeftButton);
    ASSERT_EQ(ctx().controller().phase(), TransferPhase::Receiving);
    expect_drawn_as(StatusKind::Transferring);

    machine->punch_bytes(QByteArray("%\r\nO1\r\n%"));
    ASSERT_TRUE(settle_until([&] { return ctx().controller().phase() == TransferPhase::Idle; }));
    EXPECT_EQ(window().status_text(), str("Finished Receiving"));
    expect_drawn_as(StatusKind::Finished);
}

TEST_F(StatusLine, ALongTextFitsInsteadOfBeingCut)
{
    open(QSize(800, 480));
    const QString texts[] = {
        str("COM1 Ready"),
        str("Cannot Initialize: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZ3F9-if00-port0"),
        str("The machine's line closed: the device server at 192.168.100.200 port 4001 closed the connection "
            "(Connection reset by peer)"),
    };
    TopBar* bar = window().top_bar();
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        ctx().window_state.show_status(text);
        settle_for(10);
        EXPECT_EQ(window().status_text(), text) << "the text itself is never shortened";
        EXPECT_TRUE(bar->rect().contains(label()->geometry())) << "inside the bar";
        if (label()->wordWrap())
            EXPECT_LE(label()->heightForWidth(label()->width()), label()->height());
        else
            EXPECT_LE(label()->sizeHint().width(), label()->width());
        EXPECT_GE(label()->font().pointSize(), 8);
        EXPECT_LE(label()->geometry().bottom(), bar->findChild<QLabel*>(str("XONLED"))->y())
            << "above the flow light's row";
    }
    ctx().window_state.show_status(texts[0]);
    EXPECT_EQ(label()->font().pointSize(), 20) << "a short text keeps its designed size";
}

// Closing the window during a send asks whether to stop it; the send goes on while
// the question is up, and No lets it finish.
TEST_F(StatusLine, TheCloseQuestionDoesNotHoldASend)
{
    open(QSize(1280, 800), 9600);
    QString program = str("%\n");
    for (int n = 1; n <= 30; ++n)
        program += QStringLiteral("N%1 G01 X%2.5 Y1.\n").arg(n * 10).arg(n);
    program += str("%");
    ctx().document.set_text(program);
    ctx().document.set_modified(false);
    ctx().panel.wait_for_signal = false;

    int line = 0;
    int asked_at = 0;
    int answered_at = 0;
    QObject::connect(&ctx().controller(), &TransferController::progress, &window(), [&](int l, int) {
        line = l;
        if (l == 3 && asked_at == 0) {
            asked_at = l;
            QTimer::singleShot(0, &window(), &QWidget::close);
        }
    });
    // Looks for the question and answers No once the send has moved on three lines,
    // or after three seconds without that.
    QElapsedTimer waited;
    QTimer answerer;
    answerer.setInterval(10);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                box = b;
        if (!box)
            return;
        if (!waited.isValid()) {
            EXPECT_EQ(box->text(), stop_transfer_question() + str("\r\n"));
            waited.start();
        }
        if (line < asked_at + 3 && waited.elapsed() < 3000)
            return;
        answered_at = line;
        answerer.stop();
        box->button(QMessageBox::No)->click();
    });
    answerer.start();
    ASSERT_TRUE(tap_and_await_end(ctx(), window().button_bar()->send()));
    settle_until([&] { return answered_at > 0; }, 1000);

    EXPECT_EQ(asked_at, 3);
    EXPECT_GE(answered_at, asked_at + 3) << "the line counter stood still under the question";
    EXPECT_TRUE(window().isVisible()) << "No keeps the window";
    EXPECT_EQ(window().status_text(), str("Finished Sending"));
    EXPECT_EQ(ctx().controller().phase(), TransferPhase::Idle);
}

} // namespace

// Bytes the machine sends during a send, other than XON and XOFF, stay out of the
// program; the window says so once, under the status, when the send ends.
TEST_F(StatusLine, TheMachinesOtherBytesDuringASendAreReportedOnce)
{
    open(QSize(800, 480), 9600);
    const QString program = str("%\nN10 G01 X1.\nN20 X2.\nN30 X3.\n%");
    ctx().document.set_text(program);
    ctx().document.set_modified(false);
    ctx().panel.wait_for_signal = false;
    QTimer::singleShot(0, &window(), [&] { machine->punch_bytes(QByteArray("abc\x14")); });
    QTest::mouseClick(window().button_bar()->send(), Qt::LeftButton);
    ASSERT_TRUE(settle_until([&] { return ctx().controller().phase() == TransferPhase::Idle; }));

    EXPECT_EQ(window().status_text(), str("Finished Sending"));
    EXPECT_EQ(ctx().document.text(), QString(program).replace(str("\n"), str("\r\n"))) << "nothing joined the program";
    QLabel* note = window().top_bar()->note();
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), str("The machine also sent 4 bytes during the send; they were not stored"));

    // The next transfer starts from nothing to report.
    note->hide();
    QTest::mouseClick(window().button_bar()->send(), Qt::LeftButton);
    ASSERT_TRUE(settle_until([&] { return ctx().controller().phase() == TransferPhase::Idle; }));
    EXPECT_FALSE(note->isVisible());
}
