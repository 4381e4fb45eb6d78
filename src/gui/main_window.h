#pragma once
#include "base/host.h"

#include <QMainWindow>
#include <memory>

class AppContext;
class ProgramView;
class SerialPort;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// The main window: the file column, the status line with the flow LED, the program
// editor and the transfer buttons. It draws what the core asks for through Host.
class MainWindow : public QMainWindow, public Host {
    Q_OBJECT
public:
    MainWindow(std::unique_ptr<SerialPort> port, const QString& executable_folder, const QString& documents_folder);
    ~MainWindow() override;

    AppContext& context() { return *ctx_; }
    // Restore when minimised, then bring to the front (a second copy asked for us).
    void raise_from_other_instance();

    // Host
    void show_status(const QString& text, StatusColour colour) override;
    void set_flow_indicator(bool on) override;
    void set_editor_editable(bool editable) override;
    void enable_buttons() override;
    void disable_buttons() override;
    int message_box(const QString& message, const MessageBoxSpec& box_spec) override;
    void notice(const QString& text) override;
    void process_messages() override;
    void wait_for_events(int timeout_ms) override;
    void set_clipboard_text(const QString& text) override;
    std::optional<QString> ask_save_file(const QString& folder, const QString& suggested) override;
    void set_caption(const QString& caption) override;
    void set_file_name(const QString& path) override;

    QString status_text() const override;
    bool flow_indicator_on() const { return flow_on_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build_layout();
    void connect_actions();
    void refresh_file_list();
    void run_save_panel();

    std::unique_ptr<AppContext> ctx_;
    ProgramView* editor_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* led_ = nullptr;
    QLabel* file_name_ = nullptr;
    QComboBox* machine_dropdown_ = nullptr;
    QListWidget* files_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* receive_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* clear_ = nullptr;
    bool flow_on_ = false;
    bool save_dialog_open_ = false;
};
