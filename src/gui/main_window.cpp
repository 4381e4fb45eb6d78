#include "gui/main_window.h"

#include "app/app_context.h"
#include "base/error_report.h"
#include "base/event_pump.h"
#include "gui/program_view.h"
#include "base/message_box.h"
#include "app/startup.h"
#include "transfer/serial_port.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

MainWindow::MainWindow(std::unique_ptr<SerialPort> port, const QString& executable_folder,
                       const QString& documents_folder)
    : ctx_(std::make_unique<AppContext>(*this, std::move(port)))
{
    build_layout();
    connect_actions();
    run_guarded(*this, [&] { form_create(*ctx_, executable_folder, documents_folder); });
    machine_dropdown_->clear();
    machine_dropdown_->addItem(ctx_->machine_dropdown);
}

MainWindow::~MainWindow() = default;

void MainWindow::build_layout()
{
    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);

    // The file column; the browser itself fills it in a later step.
    files_ = new QListWidget(central);
    files_->setObjectName(QStringLiteral("FilesListView"));
    files_->setFixedWidth(249);
    outer->addWidget(files_);

    auto* work = new QVBoxLayout();
    outer->addLayout(work, 1);

    auto* top = new QWidget(central);
    top->setFixedHeight(115);
    auto* top_layout = new QVBoxLayout(top);
    auto* first_row = new QHBoxLayout();
    machine_dropdown_ = new QComboBox(top);
    machine_dropdown_->setObjectName(QStringLiteral("MachineDropdown"));
    machine_dropdown_->setMinimumWidth(225);
    machine_dropdown_->setMaxVisibleItems(12);
    first_row->addWidget(machine_dropdown_);
    first_row->addStretch(1);
    top_layout->addLayout(first_row);

    status_ = new QLabel(top);
    status_->setObjectName(QStringLiteral("StatusLabel"));
    QFont status_font = status_->font();
    status_font.setPointSize(20);
    status_->setFont(status_font);
    status_->setWordWrap(false);
    top_layout->addWidget(status_);

    auto* file_row = new QHBoxLayout();
    led_ = new QLabel(top);
    led_->setObjectName(QStringLiteral("XONLED"));
    led_->setFixedSize(27, 26);
    file_row->addWidget(led_);
    file_row->addWidget(new QLabel(QStringLiteral("File:"), top));
    file_name_ = new QLabel(top);
    file_name_->setObjectName(QStringLiteral("ShortFilenameDisplay"));
    file_row->addWidget(file_name_, 1);
    top_layout->addLayout(file_row);
    work->addWidget(top);

    editor_ = new ProgramView(ctx_->document, central);
    editor_->setObjectName(QStringLiteral("editor"));
    work->addWidget(editor_, 1);

    // Buttons flow right to left: Reset is rightmost, Clear leftmost.
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(10, 10, 0, 0);
    bar->setSpacing(10);
    bar->addStretch(1);
    auto make_button = [&](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, central);
        b->setObjectName(name);
        b->setFixedSize(80, 40);
        b->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(b);
        return b;
    };
    clear_ = make_button(QStringLiteral("Clear"), QStringLiteral("ClearButton"));
    save_ = make_button(QStringLiteral("Save"), QStringLiteral("SaveButton"));
    receive_ = make_button(QStringLiteral("Receive"), QStringLiteral("ReceiveButton"));
    send_ = make_button(QStringLiteral("Send"), QStringLiteral("SendButton"));
    reset_ = make_button(QStringLiteral("Reset"), QStringLiteral("ResetButton"));
    work->addLayout(bar);

    setCentralWidget(central);
    resize(768, 480);
    set_flow_indicator(false);
    // The About and Help commands join the window's menu here when they arrive.
}

void MainWindow::connect_actions()
{
    AppContext& ctx = *ctx_;
    connect(send_, &QPushButton::clicked, this, [&ctx] { ctx.controller().start_send(); });
    connect(receive_, &QPushButton::clicked, this, [&ctx] { ctx.controller().start_receive(); });
    connect(reset_, &QPushButton::clicked, this, [&ctx] { ctx.controller().reset(); });
    connect(clear_, &QPushButton::clicked, this, [&ctx] { ctx.controller().clear(); });
    connect(save_, &QPushButton::clicked, this, [&ctx] { ctx.files.open_save_panel_for_editor(); });
    connect(editor_, &ProgramView::key_released, this, [&ctx] {
        if (!ctx.form.editor_locked())
            ctx.form.set_text_modified(true);
    });
    connect(editor_, &ProgramView::clicked, this, [&ctx] {
        if (ctx.form.editor_locked())
            return;
        ctx.transfer.current_line = ctx.document.caret_line();
    });

    // The file column shows the browser's list and hands clicks back to it.
    ctx.browser.list_changed = [this] { refresh_file_list(); };
    connect(files_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ctx_->browser.item_click(files_->row(item)); });
    connect(files_, &QListWidget::itemDoubleClicked, this, [this] { ctx_->browser.double_click(); });

    // Until the save panel has its own widgets, its file name is asked in a dialog.
    ctx.files.panels_changed = [this] { QTimer::singleShot(0, this, [this] { run_save_panel(); }); };
}

void MainWindow::refresh_file_list()
{
    files_->clear();
    for (const ListItem& item : ctx_->browser.items()) {
        const QString text = item.detail.isEmpty() ? item.text : item.text + QStringLiteral("  ") + item.detail;
        auto* row = new QListWidgetItem(text, files_);
        if (item.kind != ListItemKind::File)
            row->setForeground(palette().link());
    }
}

void MainWindow::run_save_panel()
{
    SavePanel& panel = ctx_->files.save_panel;
    if (!panel.visible || save_dialog_open_)
        return;
    save_dialog_open_ = true;
    const std::optional<QString> path = ask_save_file(ctx_->current_folder, panel.file_name);
    save_dialog_open_ = false;
    run_guarded(*this, [&] {
        if (!path) {
            ctx_->files.cancel_save_panel();
            return;
        }
        const QFileInfo info(*path);
        ctx_->browser.set_current_folder(info.absolutePath());
        panel.file_name = info.fileName();
        ctx_->files.confirm_save_panel();
    });
}

void MainWindow::raise_from_other_instance()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    run_guarded(*this, [&] { form_show(*ctx_); });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    const int answer = ctx_->form.ask_save_text();
    if (answer != AnswerNo) {
        event->ignore();
        return;
    }
    run_guarded(*this, [&] { form_close(*ctx_); });
    event->accept();
}

void MainWindow::show_status(const QString& text, StatusColour colour)
{
    status_->setText(text);
    status_->setStyleSheet(colour == StatusColour::Mazatrol ? QStringLiteral("color: #FFA500;")
                                                            : QStringLiteral("color: #FFFF00; background: #404040;"));
}

QString MainWindow::status_text() const
{
    return status_->text();
}

void MainWindow::set_flow_indicator(bool on)
{
    flow_on_ = on;
    led_->setStyleSheet(on ? QStringLiteral("background: #00E000; border-radius: 13px;")
                           : QStringLiteral("background: #404040; border-radius: 13px;"));
}

void MainWindow::set_editor_editable(bool editable)
{
    editor_->viewport()->update();
    editor_->setEnabled(true);
    editor_->setProperty("locked", !editable);
}

void MainWindow::enable_buttons()
{
    for (QPushButton* b : {send_, receive_, save_, clear_})
        b->setEnabled(true);
}

void MainWindow::disable_buttons()
{
    for (QPushButton* b : {send_, receive_, save_, clear_})
        b->setEnabled(false);
}

int MainWindow::message_box(const QString& message, const MessageBoxSpec& box_spec)
{
    QMessageBox box(this);
    box.setIcon(box_spec.type == DialogType::Warning        ? QMessageBox::Warning
                : box_spec.type == DialogType::Confirmation ? QMessageBox::Question
                                                        : QMessageBox::Critical);
    box.setText(message);
    QMessageBox::StandardButtons buttons;
    if (box_spec.ok)
        buttons |= QMessageBox::Ok;
    if (box_spec.yes)
        buttons |= QMessageBox::Yes;
    if (box_spec.no)
        buttons |= QMessageBox::No;
    if (box_spec.cancel)
        buttons |= QMessageBox::Cancel;
    if (box_spec.abort)
        buttons |= QMessageBox::Abort;
    if (box_spec.ignore)
        buttons |= QMessageBox::Ignore;
    box.setStandardButtons(buttons);
    switch (box.exec()) {
    case QMessageBox::Abort: return AnswerAbort;
    case QMessageBox::Ignore: return AnswerIgnore;
    case QMessageBox::Ok: return AnswerOk;
    case QMessageBox::Yes: return AnswerYes;
    case QMessageBox::No: return AnswerNo;
    default: return AnswerCancel;
    }
}

void MainWindow::notice(const QString& text)
{
    QMessageBox::information(this, QApplication::applicationName(), text);
}

void MainWindow::process_messages()
{
    pump_events_once();
}

void MainWindow::wait_for_events(int timeout_ms)
{
    pump_events_wait(timeout_ms);
}

void MainWindow::set_clipboard_text(const QString& text)
{
    QApplication::clipboard()->setText(text);
}

std::optional<QString> MainWindow::ask_save_file(const QString& folder, const QString& suggested)
{
    // The program asks about overwriting itself, once.
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save"), folder + suggested, QString(),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void MainWindow::set_caption(const QString& caption)
{
    setWindowTitle(caption);
}

void MainWindow::set_file_name(const QString& path)
{
    file_name_->setText(QFileInfo(path).fileName());
}
