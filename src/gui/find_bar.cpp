/*
 * Builds a single row of large fields and buttons that serves both for finding text and for going
 * to a line. open() picks the mode by showing one field and its buttons and hiding the others. It
 * then clears the result and focuses the field. Button presses and Return become the find,
 * go_to_line and closed signals; the bar itself searches nothing. The caller shows the outcome
 * with set_result.
 */
#include "gui/find_bar.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

FindBar::FindBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FindBar"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);
    QFont big = font();
    big.setPointSize(16);

    find_edit_ = new QLineEdit(this);
    find_edit_->setObjectName(QStringLiteral("FindEdit"));
    find_edit_->setAccessibleName(QStringLiteral("Find"));
    find_edit_->setPlaceholderText(QStringLiteral("Find, for example T5 or N1200"));
    find_edit_->setFont(big);
    find_edit_->setMinimumHeight(44);
    row->addWidget(find_edit_, 1);

    line_edit_ = new QLineEdit(this);
    line_edit_->setObjectName(QStringLiteral("GoToLineEdit"));
    line_edit_->setAccessibleName(QStringLiteral("Line"));
    line_edit_->setPlaceholderText(QStringLiteral("Line number"));
    // Only whole numbers from 1 upward can be typed; an empty field is still allowed while
    // editing.
    line_edit_->setValidator(new QIntValidator(1, INT_MAX, line_edit_));
    line_edit_->setFont(big);
    line_edit_->setMinimumHeight(44);
    row->addWidget(line_edit_, 1);

    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("FindResult"));
    result_->setAccessibleName(QStringLiteral("Find result"));
    row->addWidget(result_);

    previous_ = add_button(QStringLiteral("Previous"), QStringLiteral("FindPreviousButton"));
    next_ = add_button(QStringLiteral("Next"), QStringLiteral("FindNextButton"));
    go_ = add_button(QStringLiteral("Go"), QStringLiteral("GoToLineButton"));
    close_ = add_button(QStringLiteral("Close"), QStringLiteral("FindCloseButton"));
    // The result label sits between the fields and the buttons, so its text appears next to what
    // was searched.
    for (QPushButton* b : {previous_, next_, go_, close_})
        row->addWidget(b);

    // forward is false for Previous and true for Next and for Return, which steps forward like
    // Next.
    connect(previous_, &QPushButton::clicked, this, [this] { emit find(find_edit_->text(), false); });
    connect(next_, &QPushButton::clicked, this, [this] { emit find(find_edit_->text(), true); });
    connect(find_edit_, &QLineEdit::returnPressed, this, [this] { emit find(find_edit_->text(), true); });
    // NC words are upper case; a search typed in lower case finds them all the same.
    connect(find_edit_, &QLineEdit::textEdited, this, [this] { set_result(QString()); });
    auto go = [this] {
        bool ok = false;
        // An empty field makes toInt fail, so Go with no number sends nothing.
        const int line = line_edit_->text().toInt(&ok);
        if (ok)
            emit go_to_line(line);
    };
    connect(go_, &QPushButton::clicked, this, go);
    connect(line_edit_, &QLineEdit::returnPressed, this, go);
    connect(close_, &QPushButton::clicked, this, [this] {
        // The bar hides before closed is emitted, so handlers of closed already see it hidden.
        hide();
        emit closed();
    });
    // The bar starts hidden until open() is called.
    hide();
}

QPushButton* FindBar::add_button(const QString& caption, const QString& name)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setAccessibleName(caption);
    // With no focus of their own, the buttons leave keyboard focus in the field when tapped.
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumSize(80, 44);
    return b;
}

void FindBar::open(Mode mode)
{
    mode_ = mode;
    const bool find_mode = mode == Mode::Find;
    find_edit_->setVisible(find_mode);
    previous_->setVisible(find_mode);
    next_->setVisible(find_mode);
    line_edit_->setVisible(!find_mode);
    go_->setVisible(!find_mode);
    // The result of an earlier search is cleared whenever the bar opens, in either mode.
    set_result(QString());
    show();
    QLineEdit* field = find_mode ? find_edit_ : line_edit_;
    field->setFocus();
    // Selecting the old text lets the first key typed replace it.
    field->selectAll();
}

void FindBar::set_result(const QString& text)
{
    result_->setText(text);
    // An empty result hides the label, so it takes no room in the row.
    result_->setVisible(!text.isEmpty());
}

QString FindBar::result() const
{
    return result_->text();
}
