#pragma once

#include "platform/ui/StoredValues.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace hox {

// The HOX message ids of the system. A message is the id's decimal text followed by its fields,
// each preceded by MessageSeparator (modMisc.h); no terminator, no length, no escape.
enum HoxMessageId : int {
  msgACIncomingCall = 2000,
  msgACCallerName = 2010,
  msgACCallerId = 2020,
  msgACCallDropped = 2030,
  msgACInstructionError = 2050,
  msgACCallProcessed = 2060,
  msgSCStatusUpdate = 3000,
  msgSCInvalidPassword = 3010,
  msgSCUnAuthorized = 3020,
  msgSCExtensionRegistered = 3040,
  msgSCRegistrationUsurped = 3050,
  msgSCUserAuthorized = 3060,
  msgCSRegisterExtension = 4000,
  msgCSRegistrationOverride = 4010,
  msgCSRequestUpdate = 4020,
  msgCSValidateUser = 4030,
  msgCSUpdateRoutingMode = 4040,
  msgCAAcceptCall = 4500,
  msgCAHoldCall = 4510,
  msgCASendCallVmail = 4520,
  msgCASendCallToNumber = 4530,
  msgCASendCallToExtension = 4535,
  msgCASendCallToMenu = 4540,
  msgCASendCallToTimeControl = 4550,
  msgCASendCallToCommandFile = 4560,
  msgCAGetCallerName = 4570,
  msgCAGetCallerId = 4580,
};

enum class HoxDirection {
  AudioToClient,       // 2000-2060, on a call connection
  SwitchboardToClient, // 3000-3060
  ClientToSwitchboard, // 4000-4040
  ClientToAudio,       // 4500-4580, on a call connection
};

struct HoxMessageInfo {
  int id;
  const char *name; // as the log lines write it: "msgCSRegisterExtension"
  HoxDirection direction;
};

// Every id of the table above, in id order.
const QList<HoxMessageInfo> &HoxMessageTable();
// The name of an id ("msgACIncomingCall"), or the empty text for an id outside the table.
QString MessageName(int id);
std::optional<HoxDirection> MessageDirection(int id);
// The id of a name of the table.
std::optional<int> MessageIdOf(const QString &name);

// The text of a message: the id and each field preceded by the separator. A field that holds
// the separator would be read as two fields, so it is refused with plat::Error
// (plat::net::ErrInvalidArgument), as is a negative id.
QString BuildMessage(int id, const QStringList &fields = {});
// What a field of a message can carry: Windows-1252 text without the separator. The rule that
// checks a typed or stored value before it becomes a field.
plat::ui::TextRule MessageFieldRule();

// Reading a received message the way every receiver does. The id: NextField, or the whole
// text when there is no separator; converted to a 32-bit number (blanks around it allowed);
// std::nullopt when it is no number (the receiver's error path). workCopy is left holding the
// fields that follow the id (the empty text for a message without fields).
std::optional<int> ReadMessageId(QString &workCopy);
// Takes count fields from workCopy: each but the last with NextField, the last being whatever
// remains. Fewer than count fields give empty texts for the missing ones.
QStringList ReadFields(QString &workCopy, int count);
// Every field of the text after the id, split at each separator.
QStringList SplitFields(const QString &afterId);

// A number field read as the receivers read it: decimal text with blanks around it allowed;
// std::nullopt for anything else or a value outside the range.
std::optional<int> FieldToInt32(const QString &field);
std::optional<qint16> FieldToInt16(const QString &field);

// The message as it may be shown in a log: for 4000, 4010 and 4040 the text between the
// extension and the mode code, for 4030 the text after the extension, is replaced by "****";
// other messages come back unchanged. The wire text is never changed by this.
QString MaskedForLog(const QString &message);

} // namespace hox
