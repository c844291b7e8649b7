#pragma once

#include <QChar>
#include <QString>

namespace hox {

// The one field separator of every HOX message: the character 182 of the Windows-1252 code
// page, sent as the single byte 0xB6.
inline constexpr QChar MessageSeparator = QChar(char16_t(0xB6));

// Returns the text before the first MessageSeparator and shortens text to what follows it.
// Without a separator it returns the empty text and leaves text unchanged, so an empty result
// means either that no separator is left or that the first field is empty.
QString NextField(QString &text);

} // namespace hox
