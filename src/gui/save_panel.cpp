/*
 * Builds the save panel's widgets into the given slot and fills them from a SavePanel state. The
 * constructor stacks the caption, the folder label, the name field and a right-aligned Cancel/Save
 * row. show_state stores the unwrapped folder in folder_path_, which feeds the accessible name,
 * the tool tip and folder_text. The label itself gets a copy with break marks added by
 * breakable_path.
 */
#include "gui/save_panel.h"

#include "base/path_style.h"
#include "files/program_files.h"
#include "gui/panel_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString breakable_path(const QString& path)
{
    QString shown;
    // Reserves a quarter more for the inserted marks; paths with more delimiters just grow. For
    // example, "a/b/c/d" (7 chars, 3 slashes) reserves 8 and ends at 10.
    shown.reserve(path.size() + path.size() / 4);
    for (const QChar c : path) {
        shown += c;
        if (c == u'/' || c == u'\\')
            shown += QChar(0x200B); // zero-width space: a line may break here
    }
    return shown;
}

SavePanelView::SavePanelView(QWidget* slot) : QObject(slot), slot_(slot)
{
    // Cornflower blue, as the design has it; black text reads well on it.
    paint_panel(slot, QColor(0x64, 0x95, 0xED), Qt::black);

    auto* column = new QVBoxLayout(slot);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);

    caption_ = panel_caption(QStringLiteral("Save As:"), QStringLiteral("SaveCaption"), 15, slot);
    column->addWidget(caption_);

    folder_ = new QLabel(QStringLiteral("Folder:"), slot);
    folder_->setObjectName(QStringLiteral("FolderLabel"));
    folder_->setWordWrap(true);
    // The height stays 40 px however many lines the wrapped path needs.
    folder_->setFixedHeight(40);
    folder_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont small = folder_->font();
    small.setPointSize(11);
    folder_->setFont(small);
    column->addWidget(folder_);

    name_ = new QLineEdit(slot);
    name_->setObjectName(QStringLiteral("SaveFilenameEdit"));
    name_->setAccessibleName(QStringLiteral("File Name"));
    name_->setFixedHeight(44);
    QFont field = name_->font();
    field.setPointSize(14);
    name_->setFont(field);
    column->addWidget(name_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    cancel_ = panel_button(QStringLiteral("SaveCancelButton"), QStringLiteral("Cancel"), slot);
    save_ = panel_button(QStringLiteral("SaveFileButton"), QStringLiteral("Save"), slot);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);
}

void SavePanelView::show_state(const SavePanel& panel)
{
    // An empty caption from the state falls back to "Save As:".
    caption_->setText(panel.caption.isEmpty() ? QStringLiteral("Save As:") : panel.caption);
    // The state's folder label goes through unwrap_path first, so the stored path and the tool tip
    // carry no wrapping marks.
    folder_path_ = unwrap_path(panel.folder_label, host_path_style);
    folder_->setText(breakable_path(folder_path_));
    folder_->setAccessibleName(QStringLiteral("Folder ") + folder_path_);
    folder_->setToolTip(folder_path_);
    // Only a changed name is put back, so the caret stays where the operator left it.
    if (name_->text() != panel.file_name)
        name_->setText(panel.file_name);
}
