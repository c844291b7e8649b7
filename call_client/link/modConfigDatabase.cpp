#include "call_client/link/modConfigDatabase.h"

#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"

#include <QFile>
#include <QStringList>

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
    // An empty Extension makes HoxClient open its first-run wizard.
    "INSERT INTO Options VALUES ('', ' ', 207, 1, 0, ' ', 30, 120, 0, 0, 0, 0, 0, -1, 0, 0, "
    "'Inbound.wav', 'Missed.wav', 'DNDReminder.wav', 'Message.wav', 0, 0, 0, '30')",
    "INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) VALUES "
    "('Send to My Voicemail', 'Send To Voice Mail', ' ', 0, 6)",
    "INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
    "('Unknown Caller', ' ', 0, 'None', 'Send to My Voicemail')",
    "INSERT INTO Positions VALUES (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)",
};

} // namespace

void CreateConfigDatabase(const QString &path) {
  plat::db::Connection cn;
  cn.open(path, plat::db::Connection::OpenMode::CreateIfMissing);
  cn.beginTrans();
  try {
    for (const char *statement : kSchema)
      cn.execute(QString::fromLatin1(statement));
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
