#pragma once
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// A bar over the editor, sized for a finger, in one of two modes: Find, with the text to
// look for and Previous and Next; or Go to Line, with a line number and Go. Its fields
// take keys from the on-screen keyboard like every other field.
class FindBar : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Find, GoToLine };
    static constexpr int kHeight = 56;

    explicit FindBar(QWidget* parent);

    void open(Mode mode);
    Mode mode() const { return mode_; }
    QLineEdit* find_field() const { return find_edit_; }
    QLineEdit* line_field() const { return line_edit_; }
    // "Not found", or empty.
    void set_result(const QString& text);
    QString result() const;

signals:
    void find(const QString& text, bool forward);
    void go_to_line(int line);
    void closed();

private:
    QPushButton* add_button(const QString& caption, const QString& name);

    Mode mode_ = Mode::Find;
    QLineEdit* find_edit_ = nullptr;
    QLineEdit* line_edit_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* go_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* result_ = nullptr;
};
