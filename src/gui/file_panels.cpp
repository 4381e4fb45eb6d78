/*
 * Links the save and delete panel views to the program-files state and keeps their overlay slots
 * open or closed to match. The program files signal panels_changed, and sync copies each panel's
 * state into its view and shows or hides its slot. Button presses go back to the program files
 * through run_guarded. The save panel's slot is re-placed above the on-screen keyboard whenever
 * the keyboard changes, the keyboard reports on the name field, or the slot moves or shows. A
 * placing_ flag keeps that re-placing from feeding back into itself.
 */
#include "gui/file_panels.h"

#include "app/app_context.h"
#include "app/keyboard_model.h"
#include "base/error_report.h"
#include "gui/delete_panel.h"
#include "gui/keyboard_dock.h"
#include "gui/keyboard_view.h"
#include "gui/main_window.h"
#include "gui/save_panel.h"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

FilePanels::FilePanels(MainWindow& window) : QObject(&window), window_(window), ctx_(window.context())
{
    OverlayLayer& overlays = window.overlays();
    save_ = new SavePanelView(window.panel_slot(PanelSlot::Save));
    delete_ = new DeletePanelView(window.panel_slot(PanelSlot::Delete));
    overlays.set_size(PanelSlot::Save, SavePanelView::kSize);
    overlays.set_size(PanelSlot::Delete, DeletePanelView::kSize);

    // The keyboard's callback re-places the panel each time it reports on the name field, so the
    // panel stays clear of the keyboard.
    window.keyboard().attach_field(save_->name_field(), KeyboardFieldOptions{keyboard_target::save_file_name, false,
                                                                          [this](int) { place_save_panel(); }});
    connect(&window.keyboard_dock(), &KeyboardDock::changed, this, &FilePanels::place_save_panel);
    // The frame puts the slot back in its place on every resize; it is lifted again.
    save_slot_ = save_->slot();
    // The event filter catches Move and Show on the slot, so re-placing follows any move made by
    // the frame.
    save_slot_->installEventFilter(this);

    ProgramFiles& files = ctx_.files;
    Host& host = ctx_.host;
    connect(&files, &ProgramFiles::panels_changed, this, &FilePanels::sync);
    connect(save_->name_field(), &QLineEdit::textChanged, this,
            [&files](const QString& text) { files.save_panel.file_name = text; });
    connect(save_->name_field(), &QLineEdit::returnPressed, this, &FilePanels::save_clicked);
    connect(save_->save_button(), &QPushButton::clicked, this, &FilePanels::save_clicked);
    connect(save_->cancel_button(), &QPushButton::clicked, this,
            [&files, &host] { run_guarded(host, [&] { files.cancel_save_panel(); }); });
    connect(delete_->delete_button(), &QPushButton::clicked, this,
            [&files, &host] { run_guarded(host, [&] { files.delete_from_panel(); }); });
    connect(delete_->cancel_button(), &QPushButton::clicked, this,
            [&files, &host] { run_guarded(host, [&] { files.cancel_delete_panel(); }); });
}

void FilePanels::save_clicked()
{
    ProgramFiles& files = ctx_.files;
    run_guarded(ctx_.host, [&] {
        // The field's text is copied again right before confirming, so the save uses what the
        // field shows at that moment.
        files.save_panel.file_name = save_->name_field()->text();
        files.confirm_save_panel();
    });
}

void FilePanels::sync()
{
    OverlayLayer& overlays = window_.overlays();
    const ProgramFiles& files = ctx_.files;

    save_->show_state(files.save_panel);
    // This is read before show_panel changes visibility, so the code below can tell a panel that
    // has just opened from one already open.
    const bool save_was_open = overlays.panel_visible(PanelSlot::Save);
    overlays.show_panel(PanelSlot::Save, files.save_panel.visible);
    if (files.save_panel.visible && !save_was_open) {
        // This comes after show_panel, since place_save_panel does nothing while the slot is
        // hidden.
        place_save_panel();
        // Ready for typing: the keyboard comes up for the name, the caret after it.
        QLineEdit* name = save_->name_field();
        window_.keyboard().focus_field(name);
        name->deselect();
        name->end(false);
    }

    delete_->show_state(files.delete_panel);
    overlays.show_panel(PanelSlot::Delete, files.delete_panel.visible);

    // This fires only on the change from open to closed, not on every sync while the panel is
    // closed.
    if (save_was_open && !files.save_panel.visible)
        emit save_panel_closed();
}

void FilePanels::place_save_panel()
{
    QWidget* slot = save_->slot();
    // placing_ is set while setGeometry runs below; the Move event that call raises comes back
    // through eventFilter and stops here.
    if (placing_ || !slot->isVisible())
        return;
    QRect at = window_.overlays().slot_rect(PanelSlot::Save);
    const QWidget* keyboard = window_.keyboard_dock().view();
    if (keyboard->isVisible()) {
        // Lift the panel so its field and buttons stand above the keyboard.
        const int room_bottom = keyboard->geometry().top() - 4;
        if (at.bottom() > room_bottom)
            at.moveTop(std::max(0, room_bottom - at.height()));
    }
    // An unchanged rectangle is not set again, so no extra Move event starts another pass.
    if (slot->geometry() == at)
        return;
    placing_ = true;
    slot->setGeometry(at);
    placing_ = false;
}

bool FilePanels::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the pointer kept at the start: on closing, the panel is gone before its slot.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Show) && watched == save_slot_)
        place_save_panel();
    return QObject::eventFilter(watched, event);
}
