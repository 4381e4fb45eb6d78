/*
 * Helpers for GUI tests that start the main window on a chosen settings file and drive it by touch
 * and mouse. SettingsWindow writes the given ini bytes into a temporary folder, builds the window
 * over that folder with one end of a virtual link, shows it and lets events settle; ini() reads
 * the same file back afterwards. FolderChooserDriver polls for a visible modal folder chooser and
 * runs its step on it once. slid_in and slid_out wait for the settings panel's slide to end.
 */
#pragma once
#include "app/keyboard_model.h"
#include "gui/box_answerer.h"
#include "gui/folder_chooser_dialog.h"
#include "gui/keyboard_dock.h"
#include "gui/keyboard_view.h"
#include "gui/settings_panel.h"
#include "gui/window_test_support.h"

#include <QAbstractButton>
#include <QFile>
#include <QListWidget>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

// The window shown on a settings file written before it starts.
struct SettingsWindow {
    SettingsWindow(const QByteArray& ini, QSize size)
    {
        QFile f(folder.filePath(QStringLiteral("dnc.ini")));
        // The file is written before the window is constructed; if it cannot be opened, the window
        // starts with no settings file.
        if (f.open(QIODevice::WriteOnly))
            f.write(ini);
        f.close();
        link = std::make_unique<VirtualLink>(0);
        window = std::make_unique<MainWindow>(link->take_a(), folder.path(), QString());
        window->resize(size);
        window->show();
        settle_for(60);
    }
    ~SettingsWindow() { window.reset(); }

    AppContext& ctx() { return window->context(); }
    // Returns what is on disk now, such as what the window saved; a missing or unreadable file
    // gives an empty array.
    QByteArray ini() const
    {
        QFile f(folder.filePath(QStringLiteral("dnc.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    std::unique_ptr<VirtualLink> link;
    std::unique_ptr<MainWindow> window;
};

// Runs `step` on the next modal folder chooser once it is up.
class FolderChooserDriver {
public:
    // The driver must exist before the click that opens the dialog, because that click blocks in
    // the dialog's own event loop, and the timer fires from inside it.
    explicit FolderChooserDriver(std::function<void(FolderChooserDialog&)> step) : step_(std::move(step))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<FolderChooserDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Stopping first makes the step run once, even though the dialog stays up while the
            // step clicks inside it.
            timer_.stop();
            seen = true;
            step_(*dialog);
        });
        timer_.start();
    }
    bool seen = false;

private:
    std::function<void(FolderChooserDialog&)> step_;
    QTimer timer_;
};

// Taps a widget with a finger: a touch press and release at its centre.
inline void tap(QPointingDevice* device, QWidget* w)
{
    const QPoint centre = w->rect().center();
    QWidget* top = w->window();
    // Touch points are given in the top-level window's coordinates, so the widget's centre is
    // mapped there.
    const QPoint at = w->mapTo(top, centre);
    QTest::touchEvent(top, device).press(0, at, top);
    QTest::touchEvent(top, device).release(0, at, top);
    // A drag-scrolled panel hands the press on once it knows no drag began.
    settle_for(30);
}

// A mouse click, given the same time.
inline void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton);
    settle_for(30);
}

inline void press_keys(KeyboardDock& keyboard, const std::vector<const char*>& names)
{
    for (const char* name : names) {
        QAbstractButton* key = keyboard.view()->key(QString::fromUtf8(name));
        // A failed ASSERT returns only from this helper, so the caller goes on after a missing
        // key.
        ASSERT_NE(key, nullptr) << name;
        QTest::mouseClick(key, Qt::LeftButton);
    }
}

inline bool slid_in(MainWindow& window)
{
    // True only if the slide ends within 3000 ms and the panel then sits a full width plus the
    // edge gap in.
    return settle_until([&] { return !window.settings_panel()->sliding(); }, 3000)
           && window.overlays().settings_offset() == SettingsPanel::kWidth + SettingsPanel::kEdgeGap;
}

inline bool slid_out(MainWindow& window)
{
    return settle_until([&] { return !window.overlays().panel_visible(PanelSlot::Settings); }, 3000);
}
