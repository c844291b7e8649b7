#include "call_client/link/modConfigDatabase.h"

#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"

#include <QFile>
#include <QStringList>
#include <QVariant>

namespace hox {

namespace {

const char *const kSchema[] = {
    "CREATE TABLE Options (Extension TEXT, SBIPAddress TEXT, SBPort INTEGER, "
    "LoggingDetail INTEGER, SavePass INTEGER, Password TEXT, NoAnswerTimeOut INTEGER, "
    "HoldTimeOut INTEGER, CIDAlways INTEGER, RecordAlways INTEGER, CallRoutingMode INTEGER, "
    "AutoMin INTEGER, ExpandDetails INTEGER, InboundAlertPop INTEGER, InboundAlert INTEGER, "
    "InboundPop INTEGER, InboundAlertWav TEXT, MissedAlertWav TEXT, DNDAlertWav TEXT, "
    "MessageAlertWav TEXT, MissedAlert INTEGER, DNDAlert INTEGER, MessageAlert INTEGER, "
    "DNDAlertTimer TEXT)",
    // The leading key keeps the rows in the order of adding.
    "CREATE TABLE Actions (ActionID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, "
    "Function TEXT, Data VARCHAR(100), Interactive INTEGER, FIndex INTEGER)",
    "CREATE TABLE Buttons (Number INTEGER, Label VARCHAR(30), Prompt TEXT, Action TEXT)",
    "CREATE TABLE Contacts (ContactID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(39), "
    "Phone VARCHAR(30), Priority INTEGER, Prompt TEXT, Action TEXT)",
    "CREATE TABLE Positions (frmConfigLeft REAL, frmConfigTop REAL, frmRecordLeft REAL, "
    "frmRecordTop REAL, frmMainLeft REAL, frmMainTop REAL, frmInteractiveLeft REAL, "
    "frmInteractiveTop REAL, frmAboutLeft REAL, frmAboutTop REAL, frmConsoleLeft REAL, "
    "frmConsoleTop REAL, frmConsoleHeight REAL, frmConsoleWidth REAL)",
    "INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) VALUES "
    "('Send to My Voicemail', 'Send To Voice Mail', ' ', 0, 6)",
    "INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
    "('Unknown Caller', ' ', 0, 'None', 'Send to My Voicemail')",
    "INSERT INTO Positions VALUES (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)",
};

struct ShippedOption {
  const char *column;
  QVariant value;
  bool standsForNull; // a Null read later may take this value
};

// The shipped Options row. An empty Extension makes HoxClient open its first-run wizard; the
// extension and the switchboard's address and port are the user's own, so no shipped value
// stands for a Null there.
const ShippedOption kShippedOptions[] = {
    {"Extension", QStringLiteral(""), false},
    {"SBIPAddress", QStringLiteral(" "), false},
    {"SBPort", 207, false},
    {"LoggingDetail", 1, true},
    {"SavePass", 0, true},
    {"Password", QStringLiteral(" "), true},
    {"NoAnswerTimeOut", 30, true},
    {"HoldTimeOut", 120, true},
    {"CIDAlways", 0, true},
    {"RecordAlways", 0, true},
    {"CallRoutingMode", 0, true},
    {"AutoMin", 0, true},
    {"ExpandDetails", 0, true},
    {"InboundAlertPop", -1, true},
    {"InboundAlert", 0, true},
    {"InboundPop", 0, true},
    {"InboundAlertWav", QStringLiteral("Inbound.wav"), true},
    {"MissedAlertWav", QStringLiteral("Missed.wav"), true},
    {"DNDAlertWav", QStringLiteral("DNDReminder.wav"), true},
    {"MessageAlertWav", QStringLiteral("Message.wav"), true},
    {"MissedAlert", 0, true},
    {"DNDAlert", 0, true},
    {"MessageAlert", 0, true},
    {"DNDAlertTimer", QStringLiteral("30"), true},
};

void InsertShippedOptions(plat::db::Connection &cn) {
  QStringList columns;
  QStringList marks;
  QVariantList values;
  for (const ShippedOption &option : kShippedOptions) {
    columns << QLatin1String(option.column);
    marks << QStringLiteral("?");
    values << option.value;
  }
  cn.execute(QStringLiteral("INSERT INTO Options (") + columns.join(QStringLiteral(", ")) +
                 QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
             values);
}

} // namespace

QVariant NewConfigurationOption(const QString &column) {
  for (const ShippedOption &option : kShippedOptions) {
    if (column.compare(QLatin1String(option.column), Qt::CaseInsensitive) == 0)
      return option.standsForNull ? option.value : QVariant();
  }
  return {};
}

void CreateConfigDatabase(const QString &path) {
  plat::db::Connection cn;
  cn.open(path, plat::db::Connection::OpenMode::CreateIfMissing);
  cn.beginTrans();
  try {
    for (const char *statement : kSchema)
      cn.execute(QString::fromLatin1(statement));
    InsertShippedOptions(cn);
    for (int number = 1; number <= 15; ++number)
      cn.execute(QStringLiteral("INSERT INTO Buttons VALUES (?, ' ', ' ', ' ')"), {number});
    cn.commitTrans();
  } catch (...) {
    cn.rollbackTrans();
    cn.close();
    QFile::remove(path);
    throw;
  }
  cn.close();
}

void EnsureConfigDatabase(const QString &path) {
  if (QFile::exists(path))
    return;
  CreateConfigDatabase(path);
}

} // namespace hox
