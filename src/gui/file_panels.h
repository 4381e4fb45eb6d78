#pragma once
#include <QObject>

class AppContext;
class DeletePanelView;
class MainWindow;
class SavePanelView;

// The save and delete panels in the frame's overlay slots, kept in step with the
// program-files code: whenever its panels change, the views show their state and the
// slots open or close. The save panel's name field types on the on-screen keyboard;
// while the keyboard is up the panel moves up so that its field and buttons stay
// above it. Neither panel is modal: the file column keeps working beside them.
class FilePanels : public QObject {
    Q_OBJECT
public:
    explicit FilePanels(MainWindow& window);

    SavePanelView* save_view() const { return save_; }
    DeletePanelView* delete_view() const { return delete_; }

    // Shows the panels' state now.
    void sync();

signals:
    // The save panel closed, after a save or a cancel.
    void save_panel_closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place_save_panel();
    void save_clicked();

    MainWindow& window_;
    AppContext& ctx_;
    SavePanelView* save_ = nullptr;
    QObject* save_slot_ = nullptr;
    DeletePanelView* delete_ = nullptr;
    bool placing_ = false;
};
