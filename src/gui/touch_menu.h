#pragma once
#include <QFrame>
#include <functional>

class QAbstractButton;
class QVBoxLayout;

// A pop-up menu whose entries are buttons big enough for a gloved finger. An entry's
// caption may carry a key hint after a tab ("Help\tF1"), shown at its right edge.
class TouchMenu : public QFrame {
    Q_OBJECT
public:
    static constexpr int kEntryHeight = 56;
    static constexpr int kEntryWidth = 260;

    explicit TouchMenu(QWidget* parent);

    QAbstractButton* add(const QString& caption, std::function<void()> action);
    // The entry with this caption (the part before any tab), or none.
    QAbstractButton* entry(const QString& caption) const;
    void set_enabled(const QString& caption, bool enabled);
    // Opens at a point on the screen, kept on the screen.
    void popup_at(QPoint global);

private:
    QVBoxLayout* layout_;
};
