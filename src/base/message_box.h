#pragma once
#include <QList>
#include <QString>
#include <iosfwd>

class Host;

// The button the operator pressed in a message box.
enum class MessageAnswer { Ok, Cancel, Abort, Ignore, Yes, No };

// Short names for the answers, as the callers write them.
inline constexpr MessageAnswer AnswerOk = MessageAnswer::Ok;
inline constexpr MessageAnswer AnswerCancel = MessageAnswer::Cancel;
inline constexpr MessageAnswer AnswerAbort = MessageAnswer::Abort;
inline constexpr MessageAnswer AnswerIgnore = MessageAnswer::Ignore;
inline constexpr MessageAnswer AnswerYes = MessageAnswer::Yes;
inline constexpr MessageAnswer AnswerNo = MessageAnswer::No;

// The button's own caption ("Yes", "Cancel"), for logs and test output.
const char* answer_name(MessageAnswer answer);
std::ostream& operator<<(std::ostream& out, MessageAnswer answer);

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
// The buttons a box of that look offers, in the order it shows them.
QList<MessageAnswer> message_box_buttons(const MessageBoxLook& look);

// The message shown: text, CR LF, detail (the line break is there even for an empty detail).
QString compose_message(const QString& text, const QString& detail);

MessageAnswer show_message(Host& host, const QString& text, const QString& detail, int kind);
void show_error(Host& host, const QString& text);
// The plain notice: text and an OK button, no kind.
void show_notice(Host& host, const QString& text);
