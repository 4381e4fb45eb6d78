#pragma once
#include <QComboBox>
#include <QListWidget>
#include <QObject>

class QComboBox;

// The floating lists that stand in for a drop-down's own list (machine formats,
// directory shortcuts): rows 60 high, text 25 pt, dragged kinetically. A single tap
// selects a row; a double tap chooses it.
class FloatingList : public QListWidget {
    Q_OBJECT
public:
    FloatingList(const QString& name, const QString& accessible_name, QWidget* slot);

    void show_texts(const QStringList& texts);
    // Rows and text at the window's display size.
    void set_scale(double factor);
    // The list's width for its texts by the lists' rule (widest text at 25 pt, times 1.2,
    // within 205.5..402), rounded up; none for an empty list.
    std::optional<int> fitting_width() const;

private:
    double scale_ = 1.0;
};

// The drop-down that opens a floating list: a name too long for it ends in "…" rather
// than being cut through a letter.
class ChooserDropdown : public QComboBox {
public:
    using QComboBox::QComboBox;

    // The name as drawn: whole, or cut at the end with "…" to fit.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Makes a drop-down open a floating list instead of its own: a press on it is reported
// as tapped, a double click as double_tapped, and its own list never opens.
class DropdownTaps : public QObject {
    Q_OBJECT
public:
    explicit DropdownTaps(QComboBox* dropdown);

signals:
    void tapped();
    void double_tapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
