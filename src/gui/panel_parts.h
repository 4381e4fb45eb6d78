#pragma once
#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The pieces the sliding panels are made of, so they look and behave alike.

// A panel's 80 x 44 button; it takes no focus, so the keyboard's field keeps it.
QPushButton* panel_button(const QString& name, const QString& caption, QWidget* parent);
// Fills the panel's slot with its colour and sets the colour of its text.
void paint_panel(QWidget* slot, QColor background, QColor text);
// The panel's bold caption at the top.
QLabel* panel_caption(const QString& text, const QString& name, int point_size, QWidget* parent);
