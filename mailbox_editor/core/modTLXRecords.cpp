/*
 * Holds the session's recording, notify, locator and reply slots with their defaults, and reads
 * the local cache into them. Raw cache values go through converters that throw plat::Error on Null
 * or a wrong type. CacheRow::Take catches those errors and falls back to the schema's Null reading
 * or its new-entry value, noting the column as unread. ReadSlotRows walks a cache table, keeps
 * only this mailbox's rows with a valid slot, and hands each one to a fill callback. The cache
 * file is replaced through a .part file and a rename, and the Extract functions build the
 * statements that copy server rows into the tmp tables read here.
 */
#include "mailbox_editor/core/modTLXRecords.h"

#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/Format.h"
#include "platform/runtime/Rounding.h"
#include "platform/ui/MsgBox.h"

#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace tlx {

// Settings are kept in pairs, the Loaded copy and the working one; LoadAdvancedSettings below
// reads into the Loaded flags and then copies them to the working flags.
Slots<RecFileInfo, kRecFileSlots> gRecFilesLoaded;
Slots<RecFileInfo, kRecFileSlots> gRecFiles;
UserNotifySettings gNotifySettingsLoaded;
UserNotifySettings gNotifySettings;
Slots<LocatorEntry, kRuleSlots> gLocatorEntriesLoaded;
Slots<LocatorEntry, kRuleSlots> gLocatorEntries;
Slots<EmailReply, kRuleSlots> gEmailRepliesLoaded;
Slots<EmailReply, kRuleSlots> gEmailReplies;
bool gbEmailRepliesChanged = false;
AdvancedSettings gAdvSettings;

namespace {

plat::OleDate dateOf(const char *text) {
  // The texts always convert; the current year comes from the clock.
  return plat::parseDateTime(QLatin1String(text)).value_or(plat::OleDate());
}

// Both throw plat::Error, the type that CacheRow::Take, ShownFlag, LoadAdvancedSettings and
// ClearCacheMarks catch.
[[noreturn]] void invalidNull() {
  throw plat::Error(94, QStringLiteral("Invalid use of Null"));
}

[[noreturn]] void typeMismatch() {
  throw plat::Error(13, QStringLiteral("Type mismatch"));
}

// A Bool, where one reaches here, counts as -1 when true and 0 when false.
double numberOf(const QVariant &v) {
  if (v.typeId() == QMetaType::Bool)
    return v.toBool() ? -1.0 : 0.0;
  return v.toDouble();
}

// Null throws. A numeric value is rounded to Int by plat::roundToInteger, and only a string is
// parsed, by TextToInt16 or TextToInt32 as Int's width picks. Every other type is a type mismatch.
template <typename Int> Int wholeNumber(const QVariant &vValue) {
  if (IsNullValue(vValue))
    invalidNull();
  if (plat::db::isNumericValue(vValue))
    return plat::roundToInteger<Int>(numberOf(vValue));
  if (vValue.typeId() != QMetaType::QString)
    typeMismatch();
  if constexpr (sizeof(Int) == 2)
    return TextToInt16(vValue.toString());
  else
    return TextToInt32(vValue.toString());
}

// The length shown for a recording is worked out in single precision; formatting the float's own
// shortest decimal keeps halves such as 0.35 rounding up as they read.
double secondsOf(std::int32_t lngFileSize) {
  const float seconds = static_cast<float>(lngFileSize) / 3000.0F;
  char text[32];
  // The last byte is kept free for the NUL written at r.ptr. Example: 1050 gives the float 0.35,
  // then the text "0.35" and the double 0.35, whereas widening the float directly would give a
  // value just below 0.35.
  const auto r = std::to_chars(text, text + sizeof(text) - 1, seconds);
  *r.ptr = '\0';
  return std::strtod(text, nullptr);
}

} // namespace

// ---- defaults -------------------------------------------------------------------------------

plat::OleDate DefaultDateStart() {
  return dateOf("1/1");
}

plat::OleDate DefaultDateStop() {
  return dateOf("12/31");
}

plat::OleDate DefaultTimeStart() {
  return dateOf("00:00");
}

plat::OleDate DefaultTimeStop() {
  return dateOf("23:59");
}

// Puts a schedule back to an inactive, unchanged entry marked as not in the database, covering the
// whole year, the whole day and every day in kAllDays; the resets below start from it.
void ResetRuleSchedule(RuleSchedule &rule, const QString &strDescription) {
  rule.InDatabase = false;
  rule.Active = false;
  rule.Changed = false;
  rule.DateStart = DefaultDateStart();
  rule.DateStop = DefaultDateStop();
  rule.TimeStart = DefaultTimeStart();
  rule.TimeStop = DefaultTimeStop();
  rule.DaysOfWeek = QLatin1String(kAllDays);
  rule.Description = strDescription;
}

void ResetNotifyRule(NotifyRule &rule, int intRuleNumber) {
  // Example: rule 3 is described as "Notify Rule #3"; every other field takes a fixed default,
  // with one attempt and the file Default.cf.
  ResetRuleSchedule(rule, QStringLiteral("Notify Rule #") + QString::number(intRuleNumber));
  rule.NotifyType = QStringLiteral("Ca");
  rule.PhoneNumber.clear();
  rule.Pager = false;
  rule.NotifyFile = QStringLiteral("Default.cf");
  rule.MessageType.clear();
  rule.FromMailbox.clear();
  rule.FromCallerID.clear();
  rule.FromEmailAddress.clear();
  rule.Urgent = false;
  rule.MaxAttempts = 1;
}

void ResetLocatorEntry(LocatorEntry &entry, int intEntryNumber) {
  ResetRuleSchedule(entry, QStringLiteral("Locator Number #") + QString::number(intEntryNumber));
  entry.Method = QStringLiteral("Ca");
  entry.PhoneNumber.clear();
}

void ResetEmailReply(EmailReply &reply) {
  // An email reply takes no number and no schedule, so it simply goes back to the struct's own
  // defaults.
  reply = EmailReply{};
}

QString DefaultRecFileName(int intSlot, const QString &strMailbox) {
  // Slots 1 to 9 are the mailbox plus ".gr" and the digit, and slots from 10 take kNamed[intSlot -
  // 10]. Example: mailbox 105 gives "105.gr3" for slot 3 and "105.GRS" for slot 10. The five names
  // cover only slots 10 to 14, and any other slot gets an empty name.
  static const char *const kNamed[] = {".GRS", ".GRT", ".GRB", ".GRI", ".SIG"};
  if (intSlot >= 1 && intSlot <= 9)
    return strMailbox + QStringLiteral(".gr") + QString::number(intSlot);
  if (intSlot >= 10 && intSlot <= kRecFileSlots)
    return strMailbox + QLatin1String(kNamed[intSlot - 10]);
  return {};
}

void ResetRecFileInfo(RecFileInfo &info, int intSlot, const QString &strMailbox) {
  // The struct is cleared first so no field of the slot's earlier recording survives; the schedule
  // is given no description.
  info = RecFileInfo{};
  info.FileName = DefaultRecFileName(intSlot, strMailbox);
  info.InfoText = QStringLiteral("Not Recorded");
  ResetRuleSchedule(info.Rule, QString());
}

QString RecFileInfoText(const plat::OleDate &dtFileDate, std::int32_t lngFileSize) {
  // A size of zero or less reads as not recorded, just as ResetRecFileInfo sets it. Otherwise the
  // date is followed by the length: 1050 bytes give 0.35 seconds, which is then shown through
  // "#0.0".
  if (lngFileSize <= 0)
    return QStringLiteral("Not Recorded");
  return QStringLiteral("Recorded ") +
         plat::formatDate(dtFileDate, QStringLiteral("mm/dd/yyyy hh:mm AMPM ")) +
         plat::formatNumber(secondsOf(lngFileSize), QStringLiteral("#0.0")) +
         QStringLiteral(" seconds");
}

// ---- values read from the cache ------------------------------------------------------------

bool IsNullValue(const QVariant &vValue) {
  return !vValue.isValid() || vValue.isNull();
}

QString CacheText(const QVariant &vValue) {
  if (IsNullValue(vValue))
    invalidNull();
  if (vValue.typeId() == QMetaType::Bool)
    return vValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  if (!vValue.canConvert<QString>())
    typeMismatch();
  return vValue.toString();
}

bool CacheFlag(const QVariant &vValue) {
  if (IsNullValue(vValue))
    invalidNull();
  if (plat::db::isNumericValue(vValue))
    return numberOf(vValue) != 0.0;
  if (vValue.typeId() != QMetaType::QString)
    typeMismatch();
  // Numbers were handled above. Text is trimmed and then read as "True" or "False" in any case, or
  // else as a number: " -1 " gives true, "0.0" gives false, and "yes" is a type mismatch.
  const QString text = vValue.toString().trimmed();
  if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
    return true;
  if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
    return false;
  bool ok = false;
  const double number = text.toDouble(&ok);
  if (!ok)
    typeMismatch();
  return number != 0.0;
}

bool ShownFlag(const QVariant &vValue) {
  // Never throws: Null, blank text and any value CacheFlag cannot read all come back as false.
  if (IsNullValue(vValue) || vValue.toString().trimmed().isEmpty())
    return false;
  try {
    return CacheFlag(vValue);
  } catch (const plat::Error &) {
    return false;
  }
}

plat::OleDate CacheDate(const QVariant &vValue) {
  if (IsNullValue(vValue))
    invalidNull();
  // Date, time and date-time types convert directly, and a number is taken as the OleDate's own
  // numeric value. Only a string is parsed, after trimming, and a string that does not parse is a
  // type mismatch.
  if (vValue.typeId() == QMetaType::QDateTime)
    return plat::OleDate::fromDateTime(vValue.toDateTime());
  if (vValue.typeId() == QMetaType::QDate)
    return plat::OleDate::fromDate(vValue.toDate());
  if (vValue.typeId() == QMetaType::QTime)
    return plat::OleDate::fromTime(vValue.toTime());
  if (plat::db::isNumericValue(vValue))
    return plat::OleDate(numberOf(vValue));
  if (vValue.typeId() != QMetaType::QString)
    typeMismatch();
  const auto date = plat::parseDateTime(vValue.toString().trimmed());
  if (!date)
    typeMismatch();
  return *date;
}

std::int16_t CacheInt(const QVariant &vValue) {
  return wholeNumber<std::int16_t>(vValue);
}

std::int32_t CacheLong(const QVariant &vValue) {
  return wholeNumber<std::int32_t>(vValue);
}

// ---- the local cache ------------------------------------------------------------------------

namespace {

const QString &cacheName() {
  static const QString name = QStringLiteral("tlxdata.mdb");
  return name;
}

const QString &partSuffix() {
  static const QString suffix = QStringLiteral(".part");
  return suffix;
}

} // namespace

QString CacheFilePath() {
  return gstrAppPath + cacheName();
}

bool RemoveCacheFiles(const QString &strFolder) {
  // An empty folder means none is known yet: nothing is touched and the call counts as done.
  if (strFolder.isEmpty())
    return true;
  bool bRemoved = true;
  for (const QString &strFile : {strFolder + cacheName(), strFolder + cacheName() + partSuffix()})
    bRemoved = (!QFile::exists(strFile) || QFile::remove(strFile)) && bRemoved;
  return bRemoved;
}

bool ReplaceCache(const std::function<bool(const QString &strPartPath)> &fetch) {
  const QString strCache = CacheFilePath();
  const QString strPart = strCache + partSuffix();
  // A leftover .part file from an earlier attempt goes first, so the size check below sees only
  // what this fetch wrote.
  QFile::remove(strPart);
  bool bFetched = false;
  try {
    // The fetch succeeds only if it returns true and leaves a non-empty file; on an exception the
    // part is removed and the exception is thrown on.
    bFetched = fetch(strPart) && QFileInfo(strPart).size() > 0;
  } catch (...) {
    QFile::remove(strPart);
    throw;
  }
  // rename(2) replaces the old cache in one step.
  if (bFetched && std::rename(QFile::encodeName(strPart).constData(),
                              QFile::encodeName(strCache).constData()) == 0)
    return true;
  // On any failure the old cache is left as it was, and only the part file is removed.
  QFile::remove(strPart);
  return false;
}

void OpenCache(plat::db::Connection &cn) {
  cn.open(CacheFilePath(), plat::db::Connection::OpenMode::Existing);
}

void ClearCacheMarks(const QString &strSQL, const QVariantList &keys) {
  if (keys.isEmpty())
    return;
  try {
    plat::db::Connection cn;
    OpenCache(cn);
    // All marks are cleared in one transaction; an error before commitTrans leaves that
    // transaction uncommitted.
    cn.beginTrans();
    for (const QVariant &key : keys)
      cn.execute(strSQL, {key});
    cn.commitTrans();
  } catch (const plat::Error &) {
    // The marks stay.
  }
}

QVariant CacheRow::Field(const char *column) const {
  return m_rs.field(QLatin1String(column));
}

const SchemaColumn &CacheRow::Column(const char *column) const {
  // Tables are searched in m_tables order, and the first column that matches case-insensitively
  // wins. An unknown column throws std::out_of_range, which Take does not catch, unlike the
  // plat::Error raised by a bad value.
  for (const QString &table : m_tables) {
    const SchemaTable &schema = SchemaTableOf(table);
    for (const SchemaColumn &c : schema.columns)
      if (QLatin1String(column).compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
        return c;
  }
  throw std::out_of_range(std::string("no column ") + column + " in TLX's schema of " +
                          m_tables.join(QLatin1Char('+')).toStdString());
}

template <typename T, typename Convert, typename FromText>
void CacheRow::Take(const char *column, T &target, Convert convert, FromText fromText) {
  // Column comes first, so a column missing from the schema throws before anything is read. After
  // that the order is: a value that converts; a Null that the schema reads as nullReads, which is
  // not counted as unread; otherwise the column joins m_unread and takes the schema's new-entry
  // value for m_intSlot, or target stays as it was when the schema has no new-entry value.
  const SchemaColumn &c = Column(column);
  const QVariant value = Field(column);
  if (!IsNullValue(value)) {
    try {
      target = convert(value);
      return;
    } catch (const plat::Error &) {
      // Taken below as a new entry's value.
    }
  }
  if (IsNullValue(value) && c.nullReads) {
    target = fromText(QString::fromLatin1(c.nullReads));
    return;
  }
  m_unread << QLatin1String(column);
  if (c.newValue)
    target = fromText(SchemaNewValue(c, m_intSlot));
}

void CacheRow::Text(const char *column, QString &target) {
  Take(column, target, CacheText, [](const QString &s) { return s; });
}

void CacheRow::Flag(const char *column, bool &target) {
  // The text becomes a number first: "1" gives true, while "True" gives false, since toInt fails
  // on it and yields 0.
  Take(column, target, CacheFlag, [](const QString &s) { return s.toInt() != 0; });
}

void CacheRow::Date(const char *column, plat::OleDate &target) {
  Take(column, target, CacheDate,
       [](const QString &s) { return dateOf(s.toLatin1().constData()); });
}

void CacheRow::Number(const char *column, std::int16_t &target) {
  Take(column, target, CacheInt,
       [](const QString &s) { return static_cast<std::int16_t>(s.toShort()); });
}

void CacheRow::Number(const char *column, std::int32_t &target) {
  Take(column, target, CacheLong, [](const QString &s) { return s.toInt(); });
}

// Each row's Mailbox and number column are read before fill. If either cannot be read, the row is
// noted and skipped. A row of another mailbox, or with a number outside 1 to kRuleSlots, gets its
// own box and is skipped. Columns that fill leaves unread are noted, but the row stays loaded.
// Each note goes to LogError, and all of them appear together in one box after the walk.
void ReadSlotRows(const QObject *owner, plat::db::Connection &cn, const SlotReader &reader,
                  const std::function<void(CacheRow &row, int intSlot)> &fill) {
  QStringList named;
  const auto note = [&named](const QString &strRow, const QStringList &columns) {
    const QString strColumns = columns.join(QStringLiteral(", "));
    LogError(QStringLiteral("Warning: ") + strRow + QStringLiteral(": ") + strColumns +
             QStringLiteral(" Null or unreadable, shown as for a new entry"));
    named << strRow + QStringLiteral(" (") + strColumns + QLatin1Char(')');
  };
  plat::db::Recordset rs = cn.openRecordset(reader.strSql);
  for (; !rs.eof(); rs.moveNext()) {
    CacheRow row(rs, {reader.strTable});
    QString strRowMailbox;
    row.Text("Mailbox", strRowMailbox);
    std::optional<int> number;
    // Kept in a named array so its constData stays valid while Number reads it.
    const QByteArray numberColumn = reader.strNumberColumn.toLatin1();
    if (reader.bNumberIsInt16) {
      std::int16_t n = 0;
      row.Number(numberColumn.constData(), n);
      number = n;
    } else {
      std::int32_t n = 0;
      row.Number(numberColumn.constData(), n);
      number = n;
    }
    if (!row.Unread().isEmpty()) {
      // A row that names no mailbox or no slot belongs to none; the others still load.
      note(reader.strRowName + (number ? QString::number(*number) : QStringLiteral("?")),
           row.Unread());
      continue;
    }
    if (strRowMailbox != gstrMailbox) {
      plat::ui::msgBox(owner, reader.strMailboxMessage + strRowMailbox,
                       plat::ui::Exclamation | plat::ui::OKOnly);
      continue;
    }
    const int n = *number;
    if (n < 1 || n > kRuleSlots) {
      plat::ui::msgBox(owner, reader.strNumberMessage + QString::number(n),
                       plat::ui::Exclamation | plat::ui::OKOnly);
      continue;
    }
    // SetSlot comes before fill so the columns fill reads take this slot's new-entry values
    // through Take.
    row.SetSlot(n);
    fill(row, n);
    if (!row.Unread().isEmpty())
      note(reader.strRowName + QString::number(n), row.Unread());
  }
  rs.close();
  if (!named.isEmpty())
    plat::ui::msgBox(owner,
                     QStringLiteral("Some stored values could not be read; they show as for a new "
                                    "entry, which a Done sends only for an entry you change:\r\n") +
                         named.join(QStringLiteral("\r\n")),
                     plat::ui::Exclamation | plat::ui::OKOnly);
}

// The schedule is marked as read from the database and unchanged before its columns are read. An
// empty DaysOfWeek becomes every day, and an empty Description becomes the given default.
void ReadRuleSchedule(CacheRow &row, RuleSchedule &schedule, const QString &strDefaultDescription) {
  schedule.Changed = false;
  schedule.InDatabase = true;
  row.Flag("Active", schedule.Active);
  row.Date("DateStart", schedule.DateStart);
  row.Date("DateStop", schedule.DateStop);
  row.Date("TimeStart", schedule.TimeStart);
  row.Date("TimeStop", schedule.TimeStop);
  row.Text("DaysOfWeek", schedule.DaysOfWeek);
  if (schedule.DaysOfWeek.isEmpty())
    schedule.DaysOfWeek = QLatin1String(kAllDays);
  row.Text("Description", schedule.Description);
  if (schedule.Description.isEmpty())
    schedule.Description = strDefaultDescription;
}

void LoadAdvancedSettings(plat::db::Connection &cn) {
  // The Loaded flags start False, so an empty table or a flag that does not read leaves them
  // False.
  gAdvSettings.GreetingsAdvancedLoaded = false;
  gAdvSettings.NotifyAdvancedLoaded = false;
  gAdvSettings.LocatorAdvancedLoaded = false;
  try {
    plat::db::Recordset rs = cn.openRecordset(
        QStringLiteral("SELECT tmpUserAdvancedSettings.* FROM tmpUserAdvancedSettings"));
    if (rs.eof()) {
      gAdvSettings.InDatabase = false;
    } else {
      // A flag that does not read stays False, as the check box shows it.
      CacheRow row(rs, {QStringLiteral("UserAdvancedSettings")});
      row.Flag("GreetingsAdvanced", gAdvSettings.GreetingsAdvancedLoaded);
      row.Flag("NotifyAdvanced", gAdvSettings.NotifyAdvancedLoaded);
      row.Flag("LocatorAdvanced", gAdvSettings.LocatorAdvancedLoaded);
      if (!row.Unread().isEmpty())
        LogError(QStringLiteral("Warning: UserAdvancedSettings: ") +
                 row.Unread().join(QStringLiteral(", ")) +
                 QStringLiteral(" Null or unreadable, shown as False"));
      gAdvSettings.InDatabase = true;
    }
    rs.close();
    // The working flags copy the Loaded ones only after the whole read; on a plat::Error they are
    // not copied and keep their earlier values.
    gAdvSettings.GreetingsAdvanced = gAdvSettings.GreetingsAdvancedLoaded;
    gAdvSettings.NotifyAdvanced = gAdvSettings.NotifyAdvancedLoaded;
    gAdvSettings.LocatorAdvanced = gAdvSettings.LocatorAdvancedLoaded;
  } catch (const plat::Error &) {
    // Reported by nobody: the flags stay as far as they were read.
  }
}

// ---- extract statements ---------------------------------------------------------------------

QString MailboxInForm(const QString &strMailbox, MailboxForm form) {
  // Quoted goes through QuoteSQL, and the other form wraps the text in double quotes. Example:
  // ab"c becomes "ab""c".
  if (form == MailboxForm::Quoted)
    return QuoteSQL(strMailbox);
  // A double quote inside would end the literal early; doubled it stays part of the text.
  QString inner = strMailbox;
  inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}

// Every statement starts with "SQL" and copies server rows into a tmp table. Here the caller
// chooses the mailbox's form, while ExtractGreetingRules always uses double quotes and the other
// per-mailbox extracts below always use QuoteSQL.
QString ExtractMBXEXT(const QString &strMailbox, MailboxForm form) {
  return QStringLiteral("SQL SELECT MBXEXT.* INTO tmpMBXEXT ") +
         QStringLiteral("FROM MBXEXT WHERE (((MBXEXT.MAILBOX)=") + MailboxInForm(strMailbox, form) +
         QStringLiteral("));");
}

QString ExtractMBXEXTCOS(const QString &strMailbox, MailboxForm form) {
  return QStringLiteral("SQL SELECT MBXEXT.*, COS.* INTO tmpMBXEXTCOS ") +
         QStringLiteral("FROM MBXEXT LEFT JOIN COS ON MBXEXT.COS = COS.NAME ") +
         QStringLiteral("WHERE (((MBXEXT.MAILBOX)=") + MailboxInForm(strMailbox, form) +
         QStringLiteral("));");
}

QString ExtractGreetingRules(const QString &strMailbox) {
  return QStringLiteral("SQL SELECT GreetingRules.* INTO tmpGreetingRules FROM GreetingRules "
                        "WHERE (((GreetingRules.MAILBOX)=") +
         MailboxInForm(strMailbox, MailboxForm::DoubleQuoted) + QStringLiteral("));");
}

QString ExtractUserAdvancedSettings(const QString &strMailbox, MailboxForm form) {
  return QStringLiteral("SQL SELECT UserAdvancedSettings.* INTO tmpUserAdvancedSettings FROM "
                        "UserAdvancedSettings WHERE (((UserAdvancedSettings.MAILBOX)=") +
         MailboxInForm(strMailbox, form) + QStringLiteral("));");
}

QString ExtractNotifyRules(const QString &strMailbox) {
  return QStringLiteral("SQL SELECT NotifyRules.* INTO tmpNotifyRules ") +
         QStringLiteral("FROM NotifyRules WHERE NotifyRules.Mailbox=") +
         MailboxInForm(strMailbox, MailboxForm::Quoted);
}

QString ExtractLocatorNumbers(const QString &strMailbox) {
  return QStringLiteral("SQL SELECT LocatorNumbers.* INTO tmpLocatorNumbers ") +
         QStringLiteral("FROM LocatorNumbers WHERE LocatorNumbers.Mailbox=") +
         MailboxInForm(strMailbox, MailboxForm::Quoted);
}

QString ExtractEmailDirectoryPersonal(const QString &strMailbox) {
  return QStringLiteral("SQL SELECT EmailDirectory.* INTO tmpEmailDirectory ") +
         QStringLiteral("FROM EmailDirectory WHERE ") + QStringLiteral("(EmailDirectory.Mailbox=") +
         MailboxInForm(strMailbox, MailboxForm::Quoted) + QStringLiteral(") AND ") +
         QStringLiteral("(EmailDirectory.DirType = 'P')");
}

QString ExtractEmailTextReplies(const QString &strMailbox) {
  return QStringLiteral("SQL SELECT EmailTextReplies.* INTO tmpEmailTextReplies ") +
         QStringLiteral("FROM EmailTextReplies WHERE ") +
         QStringLiteral("(EmailTextReplies.Mailbox=") +
         MailboxInForm(strMailbox, MailboxForm::Quoted) + QStringLiteral(")");
}

QString ExtractAccounts(const QString &strMailbox) {
  return QStringLiteral("SQL SELECT Accounts.* INTO tmpAccounts ") +
         QStringLiteral("FROM Accounts WHERE ") + QStringLiteral("(Accounts.Mailbox=") +
         MailboxInForm(strMailbox, MailboxForm::Quoted) + QStringLiteral(")");
}

QString ExtractAllMBXEXTMaster() {
  return QStringLiteral("SQL SELECT MBXEXT.* INTO tmpMBXEXT  ") + QStringLiteral("FROM MBXEXT");
}

QString ExtractAllEmailDirectoryMaster() {
  return QStringLiteral("SQL SELECT EmailDirectory.* INTO tmpEmailDirectory ") +
         QStringLiteral("FROM EmailDirectory ");
}

QString ExtractAllMBXEXT() {
  return QStringLiteral("SQL SELECT MBXEXT.* INTO tmpMBXEXT FROM MBXEXT");
}

QString ExtractAllEmailDirectory() {
  return QStringLiteral("SQL SELECT EmailDirectory.* INTO tmpEmailDirectory FROM EmailDirectory");
}

QString ExtractAllCOS() {
  return QStringLiteral("SQL SELECT COS.* INTO tmpCOS FROM COS");
}

} // namespace tlx
