#pragma once
#include <QByteArray>
#include <QString>
#include <string_view>

// The 8-bit code page of program files, the wire and dnc.ini: Windows-1252.
// Kept as a small table of our own so the result never depends on the locale.
namespace code_page {

QChar to_unicode(unsigned char byte);
// The byte for a character; '?' when Windows-1252 has none.
unsigned char from_unicode(QChar ch);
// Whether Windows-1252 has a byte for the character.
bool can_encode(QChar ch);

QString decode(std::string_view bytes);
QString decode(const QByteArray& bytes);
QByteArray encode(const QString& text);

} // namespace code_page
