/*
 * Maps a message kind to a dialog look and its buttons, and composes the text to show. The host
 * draws the box and returns the pressed button.
 */
#include "base/message_box.h"
#include "base/host.h"

#include <ostream>

MessageBoxLook message_box_look(int kind)
{
    switch (kind) {
    // The fields are positional: type, ok, yes, no, cancel. Abort and ignore stay false for every
    // kind.
    case KindConfirmYesNo: return {DialogType::Confirmation, false, true, true, false};
    case KindConfirmYesNoCancel:
    // The spare kinds look exactly like their plain twins.
    case KindConfirmYesNoCancelSpare: return {DialogType::Confirmation, false, true, true, true};
    case KindErrorYesNoCancel:
    case KindErrorYesNoCancelSpare: return {DialogType::Error, false, true, true, true};
    case KindWarningOk:
    default: return {DialogType::Warning, true, false, false, false};
    }
}

QList<MessageAnswer> message_box_buttons(const MessageBoxLook& look)
{
    // These steps fix the order, whatever the kind: OK, Yes, No, Cancel, Abort, Ignore.
    QList<MessageAnswer> buttons;
    if (look.ok)
        buttons << MessageAnswer::Ok;
    if (look.yes)
        buttons << MessageAnswer::Yes;
    if (look.no)
        buttons << MessageAnswer::No;
    if (look.cancel)
        buttons << MessageAnswer::Cancel;
    if (look.abort)
        buttons << MessageAnswer::Abort;
    if (look.ignore)
        buttons << MessageAnswer::Ignore;
    return buttons;
}

const char* answer_name(MessageAnswer answer)
{
    switch (answer) {
    case MessageAnswer::Ok: return "OK";
    case MessageAnswer::Cancel: return "Cancel";
    case MessageAnswer::Abort: return "Abort";
    case MessageAnswer::Ignore: return "Ignore";
    case MessageAnswer::Yes: return "Yes";
    case MessageAnswer::No: return "No";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

std::ostream& operator<<(std::ostream& out, MessageAnswer answer)
{
    return out << answer_name(answer);
}

QString compose_message(const QString& text, const QString& detail)
{
    return text + QStringLiteral("\r\n") + detail;
}

MessageAnswer show_message(Host& host, const QString& text, const QString& detail, int kind)
{
    return host.message_box(compose_message(text, detail), message_box_look(kind));
}

void show_error(Host& host, const QString& text)
{
    // A warning with OK; the empty detail still leaves a trailing CR LF.
    show_message(host, text, QString(), KindWarningOk);
}

void show_notice(Host& host, const QString& text)
{
    host.notice(text);
}
