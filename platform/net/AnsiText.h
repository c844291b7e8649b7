#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace plat::net {

// Text as the server's peers exchange it: one byte per character in the Windows-1252 code
// page. Every byte reads as a character (the five bytes the code page leaves undefined read as
// the control characters of the same number), so a received text converts back to its bytes.

// The bytes of text, or std::nullopt when a character has no byte in the code page.
std::optional<QByteArray> toAnsi(const QString &text);
// As toAnsi, with '?' for each character that has no byte (for logs, which never refuse).
QByteArray toAnsiLossy(const QString &text);
QString fromAnsi(const QByteArray &bytes);
// The byte of one character, or -1 when it has none.
int ansiByte(QChar c);

} // namespace plat::net
