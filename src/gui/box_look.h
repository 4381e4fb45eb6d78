#pragma once
#include <QString>

class QMessageBox;
struct MessageBoxLook;

// Icon, text and buttons of a box as its look asks, sized for a gloved finger.
void fill_box(QMessageBox& box, const QString& message, const MessageBoxLook& look);
