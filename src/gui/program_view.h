#pragma once
#include <QAbstractScrollArea>

class ProgramDocument;

// The editor's view of the program document. It paints only the lines in sight,
// so a program of millions of lines scrolls as quickly as a short one.
class ProgramView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ProgramView(ProgramDocument& document, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

signals:
    void clicked();
    void key_released();

private:
    void update_scroll_range();
    int line_height() const;
    int visible_lines() const;
    void ensure_caret_visible();

    ProgramDocument& document_;
};
