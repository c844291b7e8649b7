/*
 * Holds the HOX message table and the text form of its messages. Ids map to names and directions
 * by a linear search of one table that is built on first use. BuildMessage joins an id and its
 * fields with MessageSeparator; ReadMessageId, then ReadFields or SplitFields, take a received
 * text apart again from a work copy that each call shortens. Every number field passes the same
 * digit check in toNumber before the 32-bit or 16-bit range test, so all readers accept the same
 * forms. MaskedForLog splits a message the same way and hides the password text of 4000, 4010,
 * 4030 and 4040.
 */
#include "call_client/link/HoxMessages.h"

#include "call_client/link/modMisc.h"
#include "platform/net/NetErrors.h"
#include "platform/runtime/Error.h"

namespace hox {

namespace {

// Stands for the hidden password in MaskedForLog: always four asterisks, so the log line does not
// show the password's length.
const QString kMask = QStringLiteral("****");

// One digit check for every number field: an optional sign, then 1 to 11 ASCII digits, with blanks
// allowed around them. Anything else gives std::nullopt, including inner blanks, a lone sign and
// the empty text.
std::optional<qint64> toNumber(const QString &text) {
  const QString t = text.trimmed();
  if (t.isEmpty())
    return std::nullopt;
  qsizetype i = (t.front() == QLatin1Char('+') || t.front() == QLatin1Char('-')) ? 1 : 0;
  // Eleven digits at most keep the value far inside qint64, so toLongLong cannot overflow and the
  // range test sees the true value: "+2147483648" passes here and is refused only by FieldToInt32.
  if (i == t.size() || t.size() - i > 11)
    return std::nullopt;
  // Each character is tested, so "4 2", "1e3" and "0x1F" are refused before any conversion.
  for (qsizetype j = i; j < t.size(); ++j) {
    if (t.at(j) < QLatin1Char('0') || t.at(j) > QLatin1Char('9'))
      return std::nullopt;
  }
  bool ok = false;
  // Example: " -42 " is trimmed to "-42" and gives -42.
  const qint64 value = t.toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

const QList<HoxMessageInfo> &HoxMessageTable() {
  using D = HoxDirection;
  // Built once, on the first call, and shared by every lookup below. Entries are in ascending id
  // order, and each lookup is a linear search over all of them.
  static const QList<HoxMessageInfo> table = {
      {msgACIncomingCall, "msgACIncomingCall", D::AudioToClient},
      {msgACCallerName, "msgACCallerName", D::AudioToClient},
      {msgACCallerId, "msgACCallerId", D::AudioToClient},
      {msgACCallDropped, "msgACCallDropped", D::AudioToClient},
      {msgACInstructionError, "msgACInstructionError", D::AudioToClient},
      {msgACCallProcessed, "msgACCallProcessed", D::AudioToClient},
      {msgSCStatusUpdate, "msgSCStatusUpdate", D::SwitchboardToClient},
      {msgSCInvalidPassword, "msgSCInvalidPassword", D::SwitchboardToClient},
      {msgSCUnAuthorized, "msgSCUnAuthorized", D::SwitchboardToClient},
      {msgSCExtensionRegistered, "msgSCExtensionRegistered", D::SwitchboardToClient},
      {msgSCRegistrationUsurped, "msgSCRegistrationUsurped", D::SwitchboardToClient},
      {msgSCUserAuthorized, "msgSCUserAuthorized", D::SwitchboardToClient},
      {msgCSRegisterExtension, "msgCSRegisterExtension", D::ClientToSwitchboard},
      {msgCSRegistrationOverride, "msgCSRegistrationOverride", D::ClientToSwitchboard},
      {msgCSRequestUpdate, "msgCSRequestUpdate", D::ClientToSwitchboard},
      {msgCSValidateUser, "msgCSValidateUser", D::ClientToSwitchboard},
      {msgCSUpdateRoutingMode, "msgCSUpdateRoutingMode", D::ClientToSwitchboard},
      {msgCAAcceptCall, "msgCAAcceptCall", D::ClientToAudio},
      {msgCAHoldCall, "msgCAHoldCall", D::ClientToAudio},
      {msgCASendCallVmail, "msgCASendCallVmail", D::ClientToAudio},
      {msgCASendCallToNumber, "msgCASendCallToNumber", D::ClientToAudio},
      {msgCASendCallToExtension, "msgCASendCallToExtension", D::ClientToAudio},
      {msgCASendCallToMenu, "msgCASendCallToMenu", D::ClientToAudio},
      {msgCASendCallToTimeControl, "msgCASendCallToTimeControl", D::ClientToAudio},
      {msgCASendCallToCommandFile, "msgCASendCallToCommandFile", D::ClientToAudio},
      {msgCAGetCallerName, "msgCAGetCallerName", D::ClientToAudio},
      {msgCAGetCallerId, "msgCAGetCallerId", D::ClientToAudio},
  };
  return table;
}

// The name of the first entry with this id, or the empty text when no entry has it.
QString MessageName(int id) {
  for (const HoxMessageInfo &info : HoxMessageTable()) {
    if (info.id == id)
      return QLatin1String(info.name);
  }
  return {};
}

std::optional<HoxDirection> MessageDirection(int id) {
  for (const HoxMessageInfo &info : HoxMessageTable()) {
    if (info.id == id)
      return info.direction;
  }
  return std::nullopt;
}

// The comparison is exact and case-sensitive: "msgcaacceptcall" gives std::nullopt.
std::optional<int> MessageIdOf(const QString &name) {
  for (const HoxMessageInfo &info : HoxMessageTable()) {
    if (name == QLatin1String(info.name))
      return info.id;
  }
  return std::nullopt;
}

// Example: id 4530 with fields {"5551234", "None"} gives "4530", separator, "5551234", separator,
// "None". An empty list gives just "4530".
QString BuildMessage(int id, const QStringList &fields) {
  if (id < 0)
    throw plat::Error(plat::net::ErrInvalidArgument,
                      QStringLiteral("The message id %1 is not valid.").arg(id),
                      QStringLiteral("BuildMessage"));
  QString text = QString::number(id);
  for (qsizetype i = 0; i < fields.size(); ++i) {
    // Each field is checked before it is appended, so a refused field throws and no partial
    // message leaves this function. The field number in the error text counts from 1.
    if (fields.at(i).contains(MessageSeparator))
      throw plat::Error(
          plat::net::ErrInvalidArgument,
          QStringLiteral("Field %1 of message %2 holds the field separator.").arg(i + 1).arg(id),
          QStringLiteral("BuildMessage"));
    text += MessageSeparator;
    text += fields.at(i);
  }
  return text;
}

// Built from the same MessageSeparator that BuildMessage refuses inside a field.
plat::ui::TextRule MessageFieldRule() {
  return {true, QString(MessageSeparator)};
}

std::optional<int> ReadMessageId(QString &workCopy) {
  // Kept so that the fallback below reads the text as received, whatever NextField left in
  // workCopy.
  const QString whole = workCopy;
  QString idText = NextField(workCopy);
  if (idText.isEmpty()) {
    // No separator (or an empty first field): the whole received text is the id.
    idText = whole;
    workCopy.clear();
  }
  // Example: "2030" without fields gives 2030 and leaves workCopy empty; "abc" gives std::nullopt.
  return FieldToInt32(idText);
}

QStringList ReadFields(QString &workCopy, int count) {
  QStringList fields;
  // count - 1 fields are taken one by one, and the last keeps whatever remains, separators
  // included. Example: count 2 on a, b, c joined by separators gives "a", then "b" + separator +
  // "c".
  for (int i = 0; i + 1 < count; ++i)
    fields << NextField(workCopy);
  // A count of 0 or less gives an empty list and leaves workCopy as it was.
  if (count > 0) {
    fields << workCopy;
    workCopy.clear();
  }
  return fields;
}

QStringList SplitFields(const QString &afterId) {
  // QString::split keeps empty parts: an empty text gives one empty field, and two adjacent
  // separators give an empty field between them.
  return afterId.split(MessageSeparator);
}

std::optional<int> FieldToInt32(const QString &field) {
  const auto n = toNumber(field);
  // The range test comes after the digit check: "2147483648" is a number to toNumber but gives
  // std::nullopt here.
  if (!n || *n < INT32_MIN || *n > INT32_MAX)
    return std::nullopt;
  return int(*n);
}

std::optional<qint16> FieldToInt16(const QString &field) {
  const auto n = toNumber(field);
  // The same steps with the 16-bit range: "32768" gives std::nullopt, and "-32768" gives -32768.
  if (!n || *n < -32768 || *n > 32767)
    return std::nullopt;
  return qint16(*n);
}

QString MaskedForLog(const QString &message) {
  // The text is split at every separator, so a password that holds the separator spans several
  // parts. The cases below join the text around those parts instead of keeping any of them.
  const QStringList parts = message.split(MessageSeparator);
  // With fewer than two parts, or a first part that is no number, there is nothing to recognise,
  // and the text is logged as given.
  if (parts.size() < 2)
    return message;
  const auto id = FieldToInt32(parts.first());
  if (!id)
    return message;
  switch (*id) {
  case msgCSValidateUser:
    // Extension, then the password: everything after the extension is the password.
    if (parts.size() < 3)
      return message;
    // Example: parts 4030, 1234, se, cret (a password holding the separator) give 4030, 1234,
    // ****, so every part after the extension is dropped.
    return parts.at(0) + MessageSeparator + parts.at(1) + MessageSeparator + kMask;
  case msgCSRegisterExtension:
  case msgCSRegistrationOverride:
  case msgCSUpdateRoutingMode:
    // Extension, password, mode code: a password that held the separator stays covered.
    if (parts.size() < 3)
      return message;
    // With exactly three parts there is no mode code to keep. With more parts, the last one is
    // taken as the mode code and all the parts between the extension and it are masked: 4000,
    // 1234, pa, ss, 2 gives 4000, 1234, ****, 2.
    if (parts.size() == 3)
      return parts.at(0) + MessageSeparator + parts.at(1) + MessageSeparator + kMask;
    return parts.at(0) + MessageSeparator + parts.at(1) + MessageSeparator + kMask +
           MessageSeparator + parts.last();
  default:
    return message;
  }
}

} // namespace hox
