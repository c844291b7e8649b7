#include "tools/server_sim/DemoSeed.h"

#include "tools/server_sim/ServerDatabase.h"
#include "tools/server_sim/SimDataFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace sim {

namespace {

// Date and time columns hold "yyyy-MM-dd HH:mm:ss" texts; a time of day alone lies on
// 1899-12-30. Whatever a statement assigns to them goes through jet_datetime, which reads the
// forms clients send ("mm/dd/yyyy", "hh:mm AM") and refuses what is no date, as Jet would.
const char *const kSchema = R"SQL(
CREATE TABLE COS (
  NAME TEXT NOT NULL PRIMARY KEY,
  DESCRIPTION TEXT,
  GENERAL TEXT,
  VMAIL1 TEXT,
  VMAIL2 TEXT,
  VMAIL3 TEXT
);
CREATE TABLE MBXEXT (
  MAILBOX TEXT,
  EXTENSION TEXT,
  PASSWORD TEXT,
  LASTNAME TEXT,
  FIRSTNAME TEXT,
  COS TEXT,
  DIRKEY TEXT,
  "GROUP" TEXT,
  STATISTICS TEXT,
  MBXTIME TEXT,
  MBXONLINE TEXT,
  MBXCASCADE TEXT,
  MBXOPERATO TEXT,
  MBXACTION1 TEXT,
  MBXDATA1 TEXT,
  MBXNOTIFY TEXT,
  NTYTIME TEXT,
  NTYNUMBER TEXT,
  EXTTIME TEXT,
  EXTACTION1 TEXT,
  EXTDATA1 TEXT,
  EXTACTION2 TEXT,
  EXTDATA2 TEXT,
  EXTACTION3 TEXT,
  EXTDATA3 TEXT
);
CREATE UNIQUE INDEX idxMBXEXTMailbox ON MBXEXT (MAILBOX);
CREATE INDEX idxMBXEXTExtension ON MBXEXT (EXTENSION);
CREATE TABLE GreetingRules (
  Mailbox TEXT NOT NULL,
  GreetingNumber INTEGER NOT NULL,
  Active BIT DEFAULT 0,
  DateStart DATETIME,
  DateStop DATETIME,
  TimeStart DATETIME,
  TimeStop DATETIME,
  DaysOfWeek TEXT,
  Description TEXT,
  PRIMARY KEY (Mailbox, GreetingNumber)
);
CREATE TABLE NotifyRules (
  Mailbox TEXT NOT NULL,
  RuleNumber INTEGER NOT NULL,
  Active BIT DEFAULT 0,
  DateStart DATETIME,
  DateStop DATETIME,
  TimeStart DATETIME,
  TimeStop DATETIME,
  DaysOfWeek TEXT,
  Description TEXT,
  PhoneNumber TEXT,
  NotifyFile TEXT,
  NotifyType TEXT,
  Pager BIT DEFAULT 0,
  MessageType TEXT,
  FromMailbox TEXT,
  FromCallerID TEXT,
  FromEmailAddress TEXT,
  Urgent BIT DEFAULT 0,
  MaxAttempts INTEGER DEFAULT 1,
  PRIMARY KEY (Mailbox, RuleNumber)
);
CREATE TABLE LocatorNumbers (
  Mailbox TEXT NOT NULL,
  LocatorNumber INTEGER NOT NULL,
  Active BIT DEFAULT 0,
  DateStart DATETIME,
  DateStop DATETIME,
  TimeStart DATETIME,
  TimeStop DATETIME,
  DaysOfWeek TEXT,
  Description TEXT,
  Method TEXT,
  PhoneNumber TEXT,
  PRIMARY KEY (Mailbox, LocatorNumber)
);
CREATE TABLE UserAdvancedSettings (
  MAILBOX TEXT NOT NULL PRIMARY KEY,
  GreetingsAdvanced BIT DEFAULT 0,
  NotifyAdvanced BIT DEFAULT 0,
  LocatorAdvanced BIT DEFAULT 0
);
CREATE TABLE EmailDirectory (
  UniqueID INTEGER PRIMARY KEY AUTOINCREMENT,
  Mailbox TEXT,
  DirType TEXT,
  LastName TEXT,
  FirstName TEXT,
  DirKey TEXT,
  PriorityNum INTEGER DEFAULT 0,
  EmailAddress TEXT,
  PhoneNumber TEXT,
  EmailPushEnabled BIT DEFAULT 0,
  EmailPushLastDate DATETIME
);
CREATE TABLE EmailTextReplies (
  Mailbox TEXT NOT NULL,
  ReplyNumber INTEGER NOT NULL,
  ReplyText TEXT,
  PRIMARY KEY (Mailbox, ReplyNumber)
);
CREATE TABLE Accounts (
  RecordId INTEGER PRIMARY KEY AUTOINCREMENT,
  Description TEXT,
  Mailbox TEXT,
  MailServer TEXT,
  MailType TEXT,
  MailPort INTEGER,
  LoginName TEXT,
  LoginPassword TEXT,
  Enabled BIT DEFAULT 0,
  PollInterval INTEGER,
  Priority INTEGER,
  NextPollTime DATETIME,
  MaxMessageCount INTEGER,
  MaxMessageSize INTEGER,
  MaxMessageAge INTEGER,
  OnlyGetNewMsgs BIT DEFAULT 0,
  ErrorAttempts INTEGER,
  Comment TEXT
);
CREATE UNIQUE INDEX idxAccountsLogin ON Accounts (Mailbox, MailServer, LoginName);
CREATE TABLE MENUS (
  Name TEXT NOT NULL PRIMARY KEY,
  "Desc" TEXT
);
CREATE TABLE TIMECTRL (
  Name TEXT NOT NULL PRIMARY KEY,
  "Desc" TEXT
);
)SQL";

struct DateColumn {
  const char *table;
  std::array<const char *, 5> columns;
};

// Tables with date columns; each gets triggers that normalise what is written there.
const DateColumn kDateColumns[] = {
    {"GreetingRules", {"DateStart", "DateStop", "TimeStart", "TimeStop", nullptr}},
    {"NotifyRules", {"DateStart", "DateStop", "TimeStart", "TimeStop", nullptr}},
    {"LocatorNumbers", {"DateStart", "DateStop", "TimeStart", "TimeStop", nullptr}},
    {"Accounts", {"NextPollTime", nullptr, nullptr, nullptr, nullptr}},
    {"EmailDirectory", {"EmailPushLastDate", nullptr, nullptr, nullptr, nullptr}},
};

QString dateTriggers() {
  QString sql;
  for (const DateColumn &t : kDateColumns) {
    QStringList sets;
    QStringList names;
    for (const char *column : t.columns) {
      if (!column)
        break;
      sets.append(QStringLiteral("%1 = jet_datetime(NEW.%1)").arg(QLatin1String(column)));
      names.append(QLatin1String(column));
    }
    const QString table = QLatin1String(t.table);
    sql += QStringLiteral("CREATE TRIGGER trg%1DatesInsert AFTER INSERT ON %1 BEGIN "
                          "UPDATE %1 SET %2 WHERE rowid = NEW.rowid; END;\n")
               .arg(table, sets.join(QStringLiteral(", ")));
    sql += QStringLiteral("CREATE TRIGGER trg%1DatesUpdate AFTER UPDATE OF %3 ON %1 BEGIN "
                          "UPDATE %1 SET %2 WHERE rowid = NEW.rowid; END;\n")
               .arg(table, sets.join(QStringLiteral(", ")), names.join(QStringLiteral(", ")));
  }
  return sql;
}

const char *const kDemoData = R"SQL(
INSERT INTO COS (NAME, DESCRIPTION, GENERAL, VMAIL1, VMAIL2, VMAIL3) VALUES
  ('ADMIN', 'Administrators', 'Kp47 Ro99 Ds', ' MtEmFx Sv', NULL, 'Vw Cfdefault.cf'),
  ('STANDARD', 'Staff', 'Ro12 Ds', ' MtEm', NULL, 'Cfnight.cf'),
  ('BASIC', 'Lobby and guests', 'Ro 7', NULL, NULL, NULL);

INSERT INTO MBXEXT (MAILBOX, EXTENSION, PASSWORD, LASTNAME, FIRSTNAME, COS, DIRKEY, "GROUP",
  STATISTICS, MBXTIME, MBXONLINE, MBXCASCADE, MBXOPERATO, MBXACTION1, MBXDATA1, MBXNOTIFY,
  NTYTIME, NTYNUMBER, EXTTIME, EXTACTION1, EXTDATA1, EXTACTION2, EXTDATA2, EXTACTION3, EXTDATA3)
VALUES
  ('100', '100', '9999', 'ADMIN', 'ADA', 'ADMIN', '23646', '1', 'Y', '60', 'Y', 'N', '0',
   'Vm', '', 'Of', '08:00', '', '20', 'Vm', '', '', '', '', ''),
  ('101', '101', '1234', 'SMITH', 'JOHN', 'STANDARD', '76484', '1', 'Y', '60', 'Y', 'N', '0',
   'Vm', '', 'Ti Pg', '19:30', '5551234', '20', 'Vm', '', '', '', '', ''),
  ('102', '102', '2222', 'JONES', 'MARY', 'STANDARD', '56637', '1', 'Y', '60', 'Y', 'N', '0',
   'Vm', '', 'Im', '09:00', '5559876', '20', 'Vm', '', '', '', '', ''),
  ('103', '103', '3333', 'O''BRIEN', 'PAT', 'BASIC', '627436', '2', 'N', '30', 'Y', 'N', '0',
   'Vm', '', 'Of', '00:00', '', '20', 'Vm', '', '', '', '', ''),
  ('110', '210', '4444', 'CHAN', 'LEE', 'STANDARD', '2426', '1', 'Y', '60', 'Y', 'N', '0',
   'Vm', '', 'Of', '00:00', '', '20', 'Vm', '', '', '', '', '');

INSERT INTO GreetingRules VALUES
  ('101', 1, -1, '01/01/2024', '12/31/2030', '08:00 AM', '05:00 PM', 'MoTuWeThFr',
   'Office hours');

INSERT INTO NotifyRules VALUES
  ('101', 1, -1, '01/01/2024', '12/31/2030', '12:00 AM', '11:59 PM', 'SuMoTuWeThFrSa',
   'Urgent to mobile', '5551234', 'Default.cf', 'Ca', 0, 'VE', '', '', '', -1, 3),
  ('101', 2, 0, '01/01/2024', '12/31/2030', '06:00 PM', '11:59 PM', 'SuSa',
   'Weekend pager', '5550000', 'night.cf', 'Cf', -1, 'V', '102', '', '', 0, 1);

INSERT INTO LocatorNumbers VALUES
  ('101', 1, -1, '01/01/2024', '12/31/2030', '09:00 AM', '05:00 PM', 'MoTuWeThFr',
   'Desk phone', 'Ca', '5551111'),
  ('101', 2, 0, '01/01/2024', '12/31/2030', '12:00 AM', '11:59 PM', '', '', 'Bl', '5552222');

INSERT INTO UserAdvancedSettings VALUES ('101', -1, 0, -1), ('100', 0, 0, 0);

INSERT INTO EmailDirectory (Mailbox, DirType, LastName, FirstName, DirKey, PriorityNum,
  EmailAddress, PhoneNumber, EmailPushEnabled) VALUES
  ('100', 'M', 'ADMIN', 'ADA', '23646', 1, 'ada@example.com', '100', 0),
  ('101', 'M', 'SMITH', 'JOHN', '76484', 1, 'john.smith@example.com', '101', -1),
  ('102', 'M', 'JONES', 'MARY', '56637', 1, 'mary.jones@example.com', '102', 0),
  ('101', 'P', 'BROWN', 'ALICE', '27696', 2, 'alice@example.org', '5553333', 0),
  ('101', 'P', 'GREEN', 'BOB', '47336', 3, 'bob@example.net', '5554444', 0),
  ('102', 'P', 'WHITE', 'CAROL', '94483', 1, 'carol@example.org', '', 0);

INSERT INTO EmailTextReplies VALUES
  ('101', 1, 'I will call you back shortly.'),
  ('101', 2, 'I am out of the office today.');

INSERT INTO Accounts (Description, Mailbox, MailServer, MailType, MailPort, LoginName,
  LoginPassword, Enabled, PollInterval, Priority, NextPollTime, MaxMessageCount,
  MaxMessageSize, MaxMessageAge, OnlyGetNewMsgs, ErrorAttempts, Comment) VALUES
  ('Work mail', '101', 'mail.example.com', 'POP3', 110, 'jsmith', 'secret', -1, 10, 1,
   '01/01/2024 08:00 AM', 50, 1048576, 30, -1, 0, ''),
  ('Home mail', '101', 'pop.example.net', 'POP3', 110, 'john', 'secret2', 0, 30, 2,
   NULL, 20, 524288, 7, -1, 0, '');

INSERT INTO MENUS VALUES ('MAIN', 'Main menu'), ('SALES', 'Sales menu'), ('SUPPORT', 'Support menu');
INSERT INTO TIMECTRL VALUES ('DAYNIGHT', 'Day and night service'), ('HOLIDAY', 'Holiday closure');
)SQL";

bool writeFile(const QString &path, const QByteArray &bytes, const QDateTime &when) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  const bool ok = f.write(bytes) == bytes.size() && f.flush();
  return f.setFileTime(when, QFileDevice::FileModificationTime) && ok;
}

} // namespace

QString DemoSeed::schemaSql() {
  // Jet compares texts without regard to case; so does the server database.
  QString schema = QString::fromUtf8(kSchema);
  static const QRegularExpression text(QStringLiteral(R"(\bTEXT\b(?! COLLATE))"));
  schema.replace(text, QStringLiteral("TEXT COLLATE NOCASE"));
  return schema + dateTriggers();
}

QString DemoSeed::demoDataSql() {
  return QString::fromUtf8(kDemoData);
}

QString DemoSeed::dirKey(const QString &lastName) {
  static const char *const keys[] = {"2", "2", "2", "3", "3", "3", "4", "4", "4",
                                     "5", "5", "5", "6", "6", "6", "7", "7", "7",
                                     "7", "8", "8", "8", "9", "9", "9", "9"};
  QString out;
  for (const QChar c : lastName.toUpper()) {
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
      out += QLatin1String(keys[c.unicode() - 'A']);
    if (out.size() == 10)
      break;
  }
  return out.isEmpty() ? QStringLiteral(" ") : out;
}

QByteArray DemoSeed::voxTone(double seconds, double frequency) {
  static const int steps[49] = {16,  17,  19,  21,  23,  25,   28,   31,   34,   37,  41,  45,  50,
                                55,  60,  66,  73,  80,  88,   97,   107,  118,  130, 143, 157, 173,
                                190, 209, 230, 253, 279, 307,  337,  371,  408,  449, 494, 544, 598,
                                658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
  static const int adjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  const int rate = 6000;
  const int samples = int(std::lround(seconds * rate)) & ~1;
  int predicted = 0;
  int index = 0;
  QByteArray out;
  out.reserve(samples / 2);
  unsigned char pending = 0;
  for (int n = 0; n < samples; ++n) {
    // 12-bit samples at about a quarter of full scale, faded in and out to avoid clicks.
    const double t = double(n) / rate;
    const double fade = std::min({1.0, t / 0.05, (seconds - t) / 0.05});
    const int sample =
        int(std::lround(500.0 * fade * std::sin(2.0 * std::numbers::pi * frequency * t)));
    int diff = sample - predicted;
    int code = 0;
    if (diff < 0) {
      code = 8;
      diff = -diff;
    }
    const int step = steps[index];
    if (diff >= step) {
      code |= 4;
      diff -= step;
    }
    if (diff >= step / 2) {
      code |= 2;
      diff -= step / 2;
    }
    if (diff >= step / 4)
      code |= 1;
    int delta = step / 8;
    if (code & 4)
      delta += step;
    if (code & 2)
      delta += step / 2;
    if (code & 1)
      delta += step / 4;
    predicted += (code & 8) ? -delta : delta;
    predicted = std::clamp(predicted, -2048, 2047);
    index = std::clamp(index + adjust[code & 7], 0, 48);
    if (n % 2 == 0) {
      pending = static_cast<unsigned char>(code << 4);
    } else {
      out.append(static_cast<char>(pending | code));
    }
  }
  return out;
}

bool DemoSeed::create(const SimDataFolder &folder, QString *error) {
  if (!QDir().mkpath(folder.dir()) || !QDir().mkpath(folder.filesRoot())) {
    *error = QStringLiteral("cannot create %1").arg(folder.dir());
    return false;
  }
  const QString dbPath = folder.databasePath();
  const QString building = dbPath + QStringLiteral(".new");
  QFile::remove(building);
  {
    QFile touch(building);
    if (!touch.open(QIODevice::WriteOnly)) {
      *error = QStringLiteral("cannot create %1").arg(building);
      return false;
    }
  }
  {
    ServerDatabase db;
    if (!db.open(building, error))
      return false;
    const QString all =
        QStringLiteral("BEGIN;\n") + schemaSql() + demoDataSql() + QStringLiteral("COMMIT;\n");
    for (const QString &sql : {all}) {
      const auto r = db.exec(sql);
      if (!r.ok) {
        *error = QStringLiteral("demo database: ") + r.error;
        return false;
      }
    }
  }

  // Fixed times, so listings and downloads compare the same on every run.
  const QDateTime older(QDate(2024, 3, 1), QTime(9, 15, 0));
  const QDateTime newer(QDate(2024, 3, 5), QTime(14, 7, 9));
  struct DemoFile {
    const char *path;
    double seconds;
    double frequency;
    const QDateTime *when;
  };
  const DemoFile voxFiles[] = {
      {"messages/1/0/101.GRS", 2.0, 440.0, &newer},
      {"messages/1/0/101.GR1", 1.0, 523.0, &older},
      {"messages/1/0/101.GDT", 1.0, 330.0, &older},
      {"messages/1/0/101.SIG", 0.5, 660.0, &newer},
      {"messages/1/0/AU101.001", 1.5, 392.0, &older},
      {"messages/1/0/BN101.002", 1.0, 349.0, &newer},
      {"messages/0/0/100.GRS", 1.0, 587.0, &newer},
      {"messages/2/0/102.GRB", 1.0, 494.0, &older},
      {"HOX/UserPrompts/101/Greeting.vox", 1.0, 440.0, &newer},
      {"HOX/UserPrompts/101/afterhours.vox", 1.5, 392.0, &older},
      {"Names/Call17.vox", 1.0, 700.0, &newer},
  };
  const QDir root(folder.filesRoot());
  for (const DemoFile &f : voxFiles) {
    if (!writeFile(root.filePath(QLatin1String(f.path)), voxTone(f.seconds, f.frequency),
                   *f.when)) {
      *error = QStringLiteral("cannot write %1").arg(QLatin1String(f.path));
      return false;
    }
  }
  const struct {
    const char *path;
    const char *text;
  } textFiles[] = {
      {"cfiles/Default.cf", "; default notification call\r\nDIAL %NUMBER%\r\nPLAY msgwait\r\n"},
      {"cfiles/night.cf", "; after-hours notification\r\nDIAL %NUMBER%\r\nPLAY night\r\n"},
      {"cfiles/special.cf", "; special handling\r\nDIAL %NUMBER%\r\n"},
      {"cfiles/readme.txt", "Command files for notification and call routing.\r\n"},
  };
  for (const auto &f : textFiles) {
    if (!writeFile(root.filePath(QLatin1String(f.path)), QByteArray(f.text), older)) {
      *error = QStringLiteral("cannot write %1").arg(QLatin1String(f.path));
      return false;
    }
  }
  QDir().mkpath(root.filePath(QStringLiteral("HOX/UserPrompts/102")));

  QFile::remove(dbPath);
  if (!QFile::rename(building, dbPath)) {
    *error = QStringLiteral("cannot create %1").arg(dbPath);
    return false;
  }
  return true;
}

} // namespace sim
