/*
 * Fills a slot widget with the delete confirmation: a caption, then the file's path taking the
 * spare height, then Cancel and Delete on the right. The view is a QObject child of that slot, so
 * it goes away with the slot. show_state copies the path from the DeletePanel state each time it
 * is called.
 */
#include "gui/delete_panel.h"

#include "files/program_files.h"
#include "gui/panel_parts.h"
#include "gui/save_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DeletePanelView::DeletePanelView(QWidget* slot) : QObject(slot), slot_(slot)
{
    // Crimson, as the design has it, with white text.
    paint_panel(slot, QColor(0xDC, 0x14, 0x3C), Qt::white);

    auto* column = new QVBoxLayout(slot);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);

    caption_ = panel_caption(QStringLiteral("Delete File?"), QStringLiteral("DeleteCaption"), 19, slot);
    column->addWidget(caption_);

    // The path label shows "---" until show_state first runs.
    file_ = new QLabel(QStringLiteral("---"), slot);
    file_->setObjectName(QStringLiteral("DeleteFilenameLabel"));
    file_->setWordWrap(true);
    file_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont f = file_->font();
    f.setPointSize(11);
    file_->setFont(f);
    // Stretch 1 lets a long, wrapped path use all the height left between the caption and the
    // buttons.
    column->addWidget(file_, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    // The stretch pushes both buttons to the right edge.
    buttons->addStretch(1);
    cancel_ = panel_button(QStringLiteral("CancelDeleteButton"), QStringLiteral("Cancel"), slot);
    delete_ = panel_button(QStringLiteral("DeleteFileButton"), QStringLiteral("Delete"), slot);
    buttons->addWidget(cancel_);
    buttons->addWidget(delete_);
    column->addLayout(buttons);
}

void DeletePanelView::show_state(const DeletePanel& panel)
{
    // The path goes through breakable_path so it can wrap; the tooltip keeps the unchanged path.
    file_->setText(breakable_path(panel.path));
    // With an empty path the label's accessible name reads "No file".
    file_->setAccessibleName(panel.path.isEmpty() ? QStringLiteral("No file") : panel.path);
    file_->setToolTip(panel.path);
}
