#include "base/program_document.h"
#include "gui/about_box.h"
#include "gui/find_bar.h"
#include "gui/keyboard_dock.h"
#include "gui/program_view.h"
#include "gui/progress_strip.h"
#include "gui/top_bar.h"
#include "gui/touch_menu.h"
#include "gui/window_test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

// The pictures of the operator's guide (data/help). Not a test: scripts/help_screenshots.sh
// runs it under Xvfb with VELMORA_SCREENSHOT_DIR pointing at data/help, and the test
// command runs that script, so the pictures always show the window as it is.
namespace {

const char* const kProgram =
    "%\nO1000 (FLANGE 80X40)\nN10 G90 G54 G00 X0. Y0.\nN20 T5 M06\nN30 S1200 M03\nN40 G43 H05 Z50.\n"
    "N50 G01 Z-2. F200.\nN60 X80. Y40.\nN70 G02 X60. Y60. R20.\nN80 G01 X0.\nN90 G00 Z50.\nN100 T7 M06\n"
    "N110 S2400 M03\nN120 G43 H07 Z50.\nN130 G81 X20. Y20. Z-12. R2. F150.\nN140 X60.\nN150 G80\nN160 M30\n%";

QString folder()
{
    return qEnvironmentVariable("VELMORA_SCREENSHOT_DIR", QCoreApplication::applicationDirPath());
}

void save(QWidget* window, const char* name, QWidget* popup = nullptr)
{
    QImage image = window->grab().toImage();
    if (popup && popup->isVisible()) {
        // A pop-up is a window of its own; paint it where it stands over the window.
        QPainter p(&image);
        p.drawPixmap(window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
    }
    ASSERT_TRUE(image.save(folder() + QStringLiteral("/") + QString::fromLatin1(name)));
}

TEST(HelpScreenshots, DISABLED_TakeThePictures)
{
    ShownWindow shown(QSize(1024, 640));
    MainWindow& w = *shown.window;
    // A folder of programs such as an operator has.
    const QString programs = shown.folder.filePath(str("Programs"));
    QDir().mkpath(programs + str("/Fixtures"));
    for (const char* name : {"O1000.nc", "O1001.nc", "O1020.nc", "O2000.nc", "O2010.nc", "O3500.nc"}) {
        QFile f(programs + str("/") + str(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(kProgram);
    }
    shown.ctx().browser.list_folder(programs + str("/"));
    shown.ctx().document.set_text(str(kProgram));
    shown.ctx().document.set_file_path(programs + str("/O1000.nc"));
    // The status line shows what the window itself shows for the machine's port.
    settle_for(100);
    save(&w, "window.png");

    w.editor()->editor().select({{4, 4}, {4, 6}});
    w.open_find(false);
    w.find_bar()->find_field()->setText(str("T5"));
    settle_for(50);
    save(&w, "find.png");
    w.find_bar()->hide();

    w.editor()->editor().set_caret({4, 0});
    w.top_bar()->edit_button()->click();
    settle_for(50);
    save(&w, "keyboard.png");
    w.keyboard_dock().hide_keyboard();

    w.editor()->editor().select({{6, 4}, {6, 8}});
    w.editor()->touch_menu()->popup_at(w.editor()->viewport()->mapToGlobal(w.editor()->character_rect({6, 6}).center()));
    settle_for(50);
    save(&w, "touch_menu.png", w.editor()->touch_menu());
    w.editor()->touch_menu()->hide();

    w.top_bar()->menu_button()->click();
    settle_for(50);
    save(&w, "window_menu.png", w.window_menu());
    w.window_menu()->hide();

    shown.ctx().window_state.set_buttons_enabled(false);
    shown.ctx().window_state.show_status(str("Sending Data"));
    w.top_bar()->set_status_kind(StatusKind::Transferring);
    shown.ctx().window_state.set_flow_light(true);
    w.progress_strip()->send_progress(1, 19, shown.ctx().document, shown.ctx().copy);
    w.progress_strip()->send_progress(7, 19, shown.ctx().document, shown.ctx().copy);
    settle_for(250);
    save(&w, "sending.png");
    w.progress_strip()->finished();
    w.top_bar()->set_status_kind(StatusKind::Idle);
    shown.ctx().window_state.set_buttons_enabled(true);

    QTimer::singleShot(2300, [&] {
        if (auto* about = w.findChild<AboutBox*>()) {
            EXPECT_TRUE(about->grab().save(folder() + QStringLiteral("/about.png")));
            about->accept();
        }
    });
    w.run_command(1025);
}

} // namespace
