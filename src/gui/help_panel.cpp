/*
 * Builds a panel inside the given frame: a caption row with a close button, over a text browser
 * that follows links inside itself. The panel starts hidden and the close button hides it again.
 * open loads a page, and it shows the panel only when the page loaded some content.
 */
#include "gui/help_panel.h"

#include "gui/touch_pan_input.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

HelpPanel::HelpPanel(QWidget* frame) : QWidget(frame)
{
    setObjectName(QStringLiteral("HelpPanel"));
    setAccessibleName(QStringLiteral("Help"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    auto* top = new QHBoxLayout();
    auto* caption = new QLabel(QStringLiteral("Help"), this);
    caption->setObjectName(QStringLiteral("HelpCaption"));
    QFont bold = caption->font();
    bold.setPointSize(16);
    bold.setBold(true);
    caption->setFont(bold);
    top->addWidget(caption, 1);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName(QStringLiteral("HelpCloseButton"));
    close_->setAccessibleName(QStringLiteral("Close Help"));
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setFixedSize(120, 56); // a gloved finger
    top->addWidget(close_);
    column->addLayout(top);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    browser_->setAccessibleName(QStringLiteral("Help page"));
    // Links are followed inside the browser; links to outside pages are not handed to the system.
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    browser_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A finger drag on the browser's viewport scrolls the page.
    make_drag_scrollable(browser_->viewport());
    column->addWidget(browser_, 1);

    connect(close_, &QPushButton::clicked, this, &QWidget::hide);
    hide();
}

bool HelpPanel::open(const QUrl& page)
{
    browser_->setSource(page);
    // A missing or unreadable page leaves an empty document: the panel stays as it was, and the
    // caller gets false.
    if (browser_->document()->isEmpty())
        return false;
    show();
    // Raised above its siblings in the frame, so it covers the other panels.
    raise();
    return true;
}
