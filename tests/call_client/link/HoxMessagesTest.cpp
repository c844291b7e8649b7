/*
 * Checks the message text the client reads and builds: an id, then fields joined by a separator
 * character. A receiver takes the id off with ReadMessageId and the fields with ReadFields or
 * NextField; BuildMessage does the reverse and refuses a field that holds the separator. Also
 * checks the table of ids, names and directions, the masking of passwords for the log, the range
 * checks on numeric fields, and the byte codec the text travels in.
 */
#include "call_client/link/HoxMessages.h"
#include "call_client/link/modMisc.h"
#include "platform/net/AnsiText.h"
#include "platform/net/NetErrors.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace hox;

namespace {

const QString S = QString(MessageSeparator);

// Joins the parts with the separator; an empty part gives an empty field.
QString msg(std::initializer_list<const char *> parts) {
  QStringList list;
  for (const char *p : parts)
    list << QString::fromLatin1(p);
  return list.join(S);
}

// One row per message as a receiver reads it: the id, then `count` fields taken the receivers'
// way (NextField for all but the last, the remainder as the last).
struct ReadCase {
  const char *what;
  QString text;
  // Empty when the text does not begin with a number; then no fields are read.
  std::optional<int> id;
  // How many fields the receiver reads; the last of them takes the rest of the text, separators
  // included.
  int count;
  QStringList fields;
};

// Traced: an id is read even when the table has no such message (2040), and blanks around it are
// dropped, while a leading separator, empty text or a non-number give no id. With 4530 and three
// fields but a count of 2, the second field reads as 12, the separator and None.
TEST(HoxMessages, ReadingTableOverTheFourDirections) {
  const QList<ReadCase> cases = {
      {"incoming call with detail lines",
       msg({"2000", "101", "Caller ID=5551234", "Time On Hold=1"}),
       2000,
       2,
       {QStringLiteral("101"), QStringLiteral("Caller ID=5551234") + S + "Time On Hold=1"}},
      {"audio module, no fields", QStringLiteral("2060"), 2060, 0, {}},
      {"status update", msg({"3000", "4", "12"}), 3000, 2, {"4", "12"}},
      {"switchboard, no fields", QStringLiteral("3050"), 3050, 0, {}},
      {"request update", msg({"4020", "201"}), 4020, 1, {"201"}},
      {"registration", msg({"4000", "101", "1234", "11"}), 4000, 3, {"101", "1234", "11"}},
      {"empty first field", msg({"4520", "", "x"}), 4520, 2, {"", "x"}},
      {"empty fields all round", msg({"4530", "", ""}), 4530, 2, {"", ""}},
      {"unknown id still reads", msg({"2040", "a"}), 2040, 1, {"a"}},
      {"begins with the separator", S + "3000", std::nullopt, 0, {}},
      {"empty text", QString(), std::nullopt, 0, {}},
      {"id that is no number", msg({"30x0", "1"}), std::nullopt, 0, {}},
      {"id with blanks around", QStringLiteral(" 3040 "), 3040, 0, {}},
      {"a field that held the separator reads as two",
       msg({"4530", "555", "12", "None"}),
       4530,
       2,
       {"555", QStringLiteral("12") + S + "None"}},
  };
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(c.what);
    QString work = c.text;
    // ReadMessageId removes the id from work, so ReadFields starts at the first field.
    const auto id = ReadMessageId(work);
    ASSERT_EQ(id, c.id);
    if (!id)
      continue;
    EXPECT_EQ(ReadFields(work, c.count), c.fields);
  }
}

// NextField returns the text before the first separator and removes both from the text. With no
// separator left it returns an empty string and leaves the text, so the last field has to be taken
// as the remainder.
TEST(HoxMessages, NextFieldFollowsTheParserRules) {
  QString text = msg({"3000", "4", "12"});
  EXPECT_EQ(NextField(text), QStringLiteral("3000"));
  EXPECT_EQ(text, msg({"4", "12"}));
  EXPECT_EQ(NextField(text), QStringLiteral("4"));
  EXPECT_EQ(text, QStringLiteral("12"));
  EXPECT_EQ(NextField(text), QString()); // no separator left: text unchanged
  EXPECT_EQ(text, QStringLiteral("12"));
}

// The id has four digits and one separator, so the first field starts at index 5. A trailing empty
// field is kept as a final separator, and in bytes the separator travels as 0xB6.
TEST(HoxMessages, BuildingPutsTheFirstFieldAtTheSixthCharacterAndTravelsAsB6) {
  const QString built = BuildMessage(msgCASendCallToNumber, {"5551234", "None"});
  EXPECT_EQ(built, msg({"4530", "5551234", "None"}));
  EXPECT_EQ(built.mid(5, 7), QStringLiteral("5551234"));
  EXPECT_EQ(BuildMessage(msgCAAcceptCall), QStringLiteral("4500"));
  EXPECT_EQ(BuildMessage(msgCASendCallVmail, {"101", ""}), msg({"4520", "101", ""}));
  EXPECT_EQ(plat::net::toAnsi(built), QByteArray("4530\xB6"
                                                 "5551234\xB6None"));
  // A field holding the separator would be read as two fields: refused.
  EXPECT_EQ(suite::test::errorOf([] {
              BuildMessage(msgCASendCallToMenu, {"A" + S + "B", "x"});
            }),
            plat::net::ErrInvalidArgument);
}

// Each row is checked both ways, name from id and id from name, plus its direction: 2xxx audio to
// client, 3xxx switchboard to client, 40xx client to switchboard, 45xx client to audio.
TEST(HoxMessages, TheIdsAndNamesAreTheSystemsOwn) {
  // The system's message ids as the server's peers use them, with the names the log lines write.
  using D = HoxDirection;
  struct Row {
    int id;
    const char *name;
    D direction;
  };
  const Row system[] = {
      {2000, "msgACIncomingCall", D::AudioToClient},
      {2010, "msgACCallerName", D::AudioToClient},
      {2020, "msgACCallerId", D::AudioToClient},
      {2030, "msgACCallDropped", D::AudioToClient},
      {2050, "msgACInstructionError", D::AudioToClient},
      {2060, "msgACCallProcessed", D::AudioToClient},
      {3000, "msgSCStatusUpdate", D::SwitchboardToClient},
      {3010, "msgSCInvalidPassword", D::SwitchboardToClient},
      {3020, "msgSCUnAuthorized", D::SwitchboardToClient},
      {3040, "msgSCExtensionRegistered", D::SwitchboardToClient},
      {3050, "msgSCRegistrationUsurped", D::SwitchboardToClient},
      {3060, "msgSCUserAuthorized", D::SwitchboardToClient},
      {4000, "msgCSRegisterExtension", D::ClientToSwitchboard},
      {4010, "msgCSRegistrationOverride", D::ClientToSwitchboard},
      {4020, "msgCSRequestUpdate", D::ClientToSwitchboard},
      {4030, "msgCSValidateUser", D::ClientToSwitchboard},
      {4040, "msgCSUpdateRoutingMode", D::ClientToSwitchboard},
      {4500, "msgCAAcceptCall", D::ClientToAudio},
      {4510, "msgCAHoldCall", D::ClientToAudio},
      {4520, "msgCASendCallVmail", D::ClientToAudio},
      {4530, "msgCASendCallToNumber", D::ClientToAudio},
      {4535, "msgCASendCallToExtension", D::ClientToAudio},
      {4540, "msgCASendCallToMenu", D::ClientToAudio},
      {4550, "msgCASendCallToTimeControl", D::ClientToAudio},
      {4560, "msgCASendCallToCommandFile", D::ClientToAudio},
      {4570, "msgCAGetCallerName", D::ClientToAudio},
      {4580, "msgCAGetCallerId", D::ClientToAudio},
  };
  for (const Row &row : system) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MessageName(row.id), QLatin1String(row.name));
    EXPECT_EQ(MessageIdOf(QLatin1String(row.name)), row.id);
    EXPECT_EQ(MessageDirection(row.id), row.direction);
  }
  // Nothing beyond them, and no message uses 2040 or 3030.
  EXPECT_EQ(HoxMessageTable().size(), qsizetype(std::size(system)));
  for (int unused : {2040, 3030, 4050, 4590})
    EXPECT_EQ(MessageName(unused), QString()) << unused;
}

// For 4000, 4010 and 4040 the password is the second field and the last field is kept, even when
// the password holds a separator: 101, ab, cd, 3 masks to 101, ****, 3. For 4030 everything after
// the extension is masked. Blanks around the extension are kept, and other ids pass unchanged.
TEST(HoxMessages, PasswordsAreMaskedForTheLogOnly) {
  EXPECT_EQ(MaskedForLog(msg({"4000", "101", "1234", "11"})), msg({"4000", "101", "****", "11"}));
  EXPECT_EQ(MaskedForLog(msg({"4010", "101", "1234", "0"})), msg({"4010", "101", "****", "0"}));
  EXPECT_EQ(MaskedForLog(msg({"4040", "101", "1234", "33"})), msg({"4040", "101", "****", "33"}));
  EXPECT_EQ(MaskedForLog(msg({"4030", " 101", "12 34"})), msg({"4030", " 101", "****"}));
  // A password holding the separator stays covered whole.
  EXPECT_EQ(MaskedForLog(msg({"4030", "101", "ab", "cd"})), msg({"4030", "101", "****"}));
  EXPECT_EQ(MaskedForLog(msg({"4000", "101", "ab", "cd", "3"})), msg({"4000", "101", "****", "3"}));
  EXPECT_EQ(MaskedForLog(msg({"4020", "101"})), msg({"4020", "101"}));
  EXPECT_EQ(MaskedForLog(msg({"3000", "1", "2"})), msg({"3000", "1", "2"}));
}

// 32768 and 2147483648 are one past the largest 16- and 32-bit values and are refused, as is an
// empty field; -1 reads.
TEST(HoxMessages, CountsReadAsSixteenBitNumbers) {
  EXPECT_EQ(FieldToInt16(QStringLiteral("12")), qint16(12));
  EXPECT_EQ(FieldToInt16(QStringLiteral("32768")), std::nullopt);
  EXPECT_EQ(FieldToInt16(QString()), std::nullopt);
  EXPECT_EQ(FieldToInt32(QStringLiteral("2147483648")), std::nullopt);
  EXPECT_EQ(FieldToInt32(QStringLiteral("-1")), -1);
}

// All 256 bytes survive a round trip; 0x80 reads as the euro sign and 0xB6 as the pilcrow, the
// separator. A character with no byte makes toAnsi give nothing, while toAnsiLossy writes a
// question mark for it.
TEST(AnsiText, EveryByteReadsAndConvertsBack) {
  QByteArray all;
  for (int b = 0; b < 256; ++b)
    all.append(char(b));
  EXPECT_EQ(plat::net::toAnsi(plat::net::fromAnsi(all)), all);
  EXPECT_EQ(plat::net::fromAnsi(QByteArray("\x80\xB6")), QStringLiteral("\u20ac\u00b6"));
  EXPECT_EQ(plat::net::toAnsi(QStringLiteral("\u0100")), std::nullopt);
  EXPECT_EQ(plat::net::toAnsiLossy(QStringLiteral("a\u0100b")), QByteArray("a?b"));
}

} // namespace
