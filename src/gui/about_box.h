#pragma once
#include "base/about_text.h"

#include <QDialog>

class QLabel;
class QVariantAnimation;

// The About box: black, a slowly turning picture behind the texts, which slide in from
// below each time it opens. Closed with its Close button.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(const AboutText& text, QWidget* parent);

    QString version_line() const;
    QString description() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* texts_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* version_ = nullptr;
    QVariantAnimation* turn_ = nullptr;
    QVariantAnimation* slide_ = nullptr;
    double angle_ = 0;
};
