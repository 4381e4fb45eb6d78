#pragma once
#include <QString>

class Host;

// Answers of a message box, compared as numbers by the callers.
enum MessageAnswer : int {
    AnswerOk = 1,
    AnswerCancel = 2,
    AnswerAbort = 3,
    AnswerIgnore = 5,
    AnswerYes = 6,
    AnswerNo = 7,
};

// Kinds of message box: which dialog type and which buttons.
enum MessageKind : int {
    KindWarningOk = 0,
    KindConfirmYesNo = 1,
    KindConfirmYesNoCancel = 2,
    KindErrorYesNoCancel = 3,
    KindErrorYesNoCancelSpare = 4,
    KindConfirmYesNoCancelSpare = 5,
};

enum class DialogType { Warning, Confirmation, Error };

struct MessageBoxLook {
    DialogType type;
    bool ok = false;
    bool yes = false;
    bool no = false;
    bool cancel = false;
    // The script function Stop asks Abort or Ignore.
    bool abort = false;
    bool ignore = false;
};

// What a kind shows. Kinds outside 0..5 fall back to a warning with OK.
MessageBoxLook message_box_look(int kind);

// The message shown: text, CR LF, detail (the line break is there even for an empty detail).
QString compose_message(const QString& text, const QString& detail);

int show_message(Host& host, const QString& text, const QString& detail, int kind);
void show_error(Host& host, const QString& text);
// The plain notice: text and an OK button, no kind.
void show_notice(Host& host, const QString& text);
