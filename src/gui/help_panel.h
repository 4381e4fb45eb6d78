#pragma once
#include <QUrl>
#include <QWidget>

class QPushButton;
class QTextBrowser;

// The operator's guide, shown inside the main window over all of it: a shop PC often
// has no desktop that could open a page in a browser. A finger scrolls the page; the
// close button is sized for a glove.
class HelpPanel : public QWidget {
    Q_OBJECT
public:
    explicit HelpPanel(QWidget* frame);

    // Shows the page (an .htm file and the pictures beside it) and raises the panel.
    bool open(const QUrl& page);
    QTextBrowser* browser() const { return browser_; }
    QPushButton* close_button() const { return close_; }

private:
    QTextBrowser* browser_ = nullptr;
    QPushButton* close_ = nullptr;
};
