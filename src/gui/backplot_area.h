#pragma once
#include "app/restart_action.h"

#include <QWidget>

class AppContext;
class BackplotModel;
class BackplotPanel;
class QBoxLayout;
class QLabel;
class QPushButton;
class ProgramView;

// The editor and, when the Plot button asks for it, the backplot: beside the editor
// on a wide screen, below it on a narrow one. The plot follows the editor's caret and
// the running send, and a tap on the path puts the editor on that block.
class BackplotArea : public QWidget {
    Q_OBJECT
public:
    // Beside the editor from this width of the working area on (design pixels).
    static constexpr int kBesideWidth = 860;

    BackplotArea(AppContext& ctx, ProgramView* editor, QWidget* parent);
    ~BackplotArea() override;

    void show_plot(bool shown);
    bool plot_shown() const;
    // The on-screen keyboard is up for the editor: below the editor there is no room
    // left for the plot, which steps aside until the keyboard goes.
    void set_keyboard_up(bool up);
    bool beside() const { return beside_; }

    // Restart Here at the caret's line (the editor's touch menu): the editor takes the
    // restart program with its start part selected, once unsaved text has been asked about.
    void restart_here();

    // Made when the plot is first shown (or Restart Here needs the interpreter).
    BackplotModel* model() const { return model_; }
    BackplotPanel* panel() const { return panel_; }
    // With "Select Start", over the editor while the caret is past line 1: where the
    // next send starts, and Restart Here for that line.
    QWidget* start_bar() const { return start_bar_; }
    QPushButton* start_bar_restart() const { return start_restart_; }

signals:
    // A short word for the operator, shown under the status line.
    void note(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void make_plot();
    void arrange();
    void take_tap(int line);
    void refresh_start_bar();

    AppContext& ctx_;
    ProgramView* editor_;
    QBoxLayout* layout_ = nullptr;
    QWidget* column_ = nullptr; // the start bar over the editor
    QWidget* start_bar_ = nullptr;
    QLabel* start_text_ = nullptr;
    QPushButton* start_restart_ = nullptr;
    BackplotModel* model_ = nullptr;
    BackplotPanel* panel_ = nullptr;
    bool wanted_ = false;
    bool keyboard_up_ = false;
    bool beside_ = false;
};
