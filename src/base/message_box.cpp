#include "base/message_box.h"
#include "base/host.h"

MessageBoxLook message_box_look(int kind)
{
    switch (kind) {
    case KindConfirmYesNo: return {DialogType::Confirmation, false, true, true, false};
    case KindConfirmYesNoCancel:
    case KindConfirmYesNoCancelSpare: return {DialogType::Confirmation, false, true, true, true};
    case KindErrorYesNoCancel:
    case KindErrorYesNoCancelSpare: return {DialogType::Error, false, true, true, true};
    case KindWarningOk:
    default: return {DialogType::Warning, true, false, false, false};
    }
}

QString compose_message(const QString& text, const QString& detail)
{
    return text + QStringLiteral("\r\n") + detail;
}

int show_message(Host& host, const QString& text, const QString& detail, int kind)
{
    return host.message_box(compose_message(text, detail), message_box_look(kind));
}

void show_error(Host& host, const QString& text)
{
    show_message(host, text, QString(), KindWarningOk);
}

void show_notice(Host& host, const QString& text)
{
    host.notice(text);
}
