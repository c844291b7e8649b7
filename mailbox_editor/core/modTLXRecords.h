#pragma once

// The mailbox settings that TLX edits, as program-wide records: each area has a loaded copy that
// its loader fills from the local cache and a working copy that the dialogs change. Also the
// readers shared by the loaders, the extract statements sent to the server, and the local cache.

#include "mailbox_editor/core/modTLXSchema.h"
#include "platform/runtime/OleDate.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

class QObject;

namespace plat::db {
class Connection;
class Recordset;
} // namespace plat::db

namespace tlx {

// Slots numbered from 1, as the server numbers rules, locator entries and replies. A number
// outside 1 to N throws std::out_of_range rather than touching another slot.
template <typename T, int N> class Slots {
public:
  static constexpr int kCount = N;
  T &operator[](int n) { return m_items.at(static_cast<std::size_t>(n - 1)); }
  const T &operator[](int n) const { return m_items.at(static_cast<std::size_t>(n - 1)); }
  auto begin() { return m_items.begin(); }
  auto end() { return m_items.end(); }
  auto begin() const { return m_items.begin(); }
  auto end() const { return m_items.end(); }
  friend bool operator==(const Slots &, const Slots &) = default;

private:
  std::array<T, static_cast<std::size_t>(N)> m_items{};
};

// The schedule that greeting, notification and locator rules share.
struct RuleSchedule {
  bool InDatabase = false; // a row exists on the server: the writer updates it, else inserts
  bool Active = false;
  bool Changed = false; // edited since the load; writers send only marked slots
  plat::OleDate DateStart;
  plat::OleDate DateStop;
  plat::OleDate TimeStart;
  plat::OleDate TimeStop;
  QString DaysOfWeek; // "Su".."Sa" joined in week order
  QString Description;
  friend bool operator==(const RuleSchedule &, const RuleSchedule &) = default;
};

struct GreetingRule : RuleSchedule {};

// One of the fourteen greeting recordings: 1 to 9 timed, 10 main, 11 temporary, 12 busy,
// 13 internal, 14 the signature.
struct RecFileInfo {
  bool OnServer = false;
  bool Deleted = false; // erased in a dialog; the server file goes on Done
  bool Changed = false;
  bool RenamePending = false;
  bool NewRecording = false;
  bool Active = false; // GR.. or SIG rather than GD..
  QString FileName;    // server name: mailbox, a dot, the extension
  plat::OleDate FileDate;
  std::int32_t FileSize = 0; // bytes; 3000 a second
  QString InfoText;
  GreetingRule Rule; // slots 1 to 9 only
  friend bool operator==(const RecFileInfo &, const RecFileInfo &) = default;
};

struct NotifyRule : RuleSchedule {
  QString NotifyType; // "Ca" supervised, "Dt" blind with confirmation, "Bl" blind, "Cf" file
  QString PhoneNumber;
  bool Pager = false;
  QString NotifyFile;  // one of gcolCFFiles when NotifyType is "Cf"
  QString MessageType; // any of "V", "F", "P", "E"
  QString FromMailbox;
  QString FromCallerID;
  QString FromEmailAddress;
  bool Urgent = false;
  std::int16_t MaxAttempts = 0;
  friend bool operator==(const NotifyRule &, const NotifyRule &) = default;
};

struct UserNotifySettings {
  QString MbxNotify; // "Im", "Ti", "Ur" or off; " Pg" added for a pager
  plat::OleDate NtyTime;
  QString NtyNumber;
  QString CosNotifyFile; // prescribed by the class of service; shown, never written
  Slots<NotifyRule, 9> Rules;
  friend bool operator==(const UserNotifySettings &, const UserNotifySettings &) = default;
};

struct LocatorEntry : RuleSchedule {
  QString Method; // "Ca" supervised, "Bl" blind
  QString PhoneNumber;
  friend bool operator==(const LocatorEntry &, const LocatorEntry &) = default;
};

struct EmailReply {
  bool InDatabase = false;
  bool Changed = false;
  QString ReplyText;
  friend bool operator==(const EmailReply &, const EmailReply &) = default;
};

// The mailbox's row of UserAdvancedSettings: each flag as read and as the dialogs set it.
struct AdvancedSettings {
  bool InDatabase = false;
  bool GreetingsAdvancedLoaded = false;
  bool NotifyAdvancedLoaded = false;
  bool LocatorAdvancedLoaded = false;
  bool GreetingsAdvanced = false;
  bool NotifyAdvanced = false;
  bool LocatorAdvanced = false;
  friend bool operator==(const AdvancedSettings &, const AdvancedSettings &) = default;
};

inline constexpr int kRecFileSlots = 14;
inline constexpr int kRuleSlots = 9;

// Program-wide records, empty until the first load. A loader fills the loaded copy and, only
// when the whole load succeeded, copies it over the working copy that the dialogs edit.
extern Slots<RecFileInfo, kRecFileSlots> gRecFilesLoaded;
extern Slots<RecFileInfo, kRecFileSlots> gRecFiles;
extern UserNotifySettings gNotifySettingsLoaded;
extern UserNotifySettings gNotifySettings;
extern Slots<LocatorEntry, kRuleSlots> gLocatorEntriesLoaded;
extern Slots<LocatorEntry, kRuleSlots> gLocatorEntries;
extern Slots<EmailReply, kRuleSlots> gEmailRepliesLoaded;
extern Slots<EmailReply, kRuleSlots> gEmailReplies;
extern bool gbEmailRepliesChanged;
extern AdvancedSettings gAdvSettings;
// gcolCFFiles and gcolCOSNames live with the other globals (modTLXGlobals).

// ---- defaults -------------------------------------------------------------------------------

inline constexpr const char *kAllDays = "SuMoTuWeThFrSa";

// 1 January and 31 December of the current year; 00:00 and 23:59.
plat::OleDate DefaultDateStart();
plat::OleDate DefaultDateStop();
plat::OleDate DefaultTimeStart();
plat::OleDate DefaultTimeStop();

void ResetRuleSchedule(RuleSchedule &rule, const QString &strDescription);
void ResetNotifyRule(NotifyRule &rule, int intRuleNumber);
void ResetLocatorEntry(LocatorEntry &entry, int intEntryNumber);
void ResetEmailReply(EmailReply &reply);
// Every field of the slot to its reset value, the file name to the mailbox's default name.
void ResetRecFileInfo(RecFileInfo &info, int intSlot, const QString &strMailbox);
// mailbox + ".gr1".."gr9", ".GRS", ".GRT", ".GRB", ".GRI", ".SIG".
QString DefaultRecFileName(int intSlot, const QString &strMailbox);
// "Recorded mm/dd/yyyy hh:mm AMPM n.n seconds", or "Not Recorded" for an empty file.
QString RecFileInfoText(const plat::OleDate &dtFileDate, std::int32_t lngFileSize);

// ---- values read from the cache ------------------------------------------------------------
// Conversions as the records need them. A Null raises plat::Error 94 ("Invalid use of Null"),
// a value of the wrong kind 13 ("Type mismatch"), a number too large 6 ("Overflow").

QString CacheText(const QVariant &vValue);
bool CacheFlag(const QVariant &vValue);
// A flag as the lists show it: Null, empty or unreadable is False. Never raises.
bool ShownFlag(const QVariant &vValue);
plat::OleDate CacheDate(const QVariant &vValue);
std::int16_t CacheInt(const QVariant &vValue);
std::int32_t CacheLong(const QVariant &vValue);
bool IsNullValue(const QVariant &vValue);

// ---- the local cache ------------------------------------------------------------------------

// gstrAppPath + "tlxdata.mdb".
QString CacheFilePath();
// Removes the cache (and a fetch of it left part-way) from strFolder (ending in '/'): the
// server's extract of the mailbox, passwords among it, never outlives the program that fetched it.
// False when one of them is there and cannot be removed.
bool RemoveCacheFiles(const QString &strFolder);
// Fetches a new cache through fetch, into the file it is given, and puts it in place of the
// cache only when the fetch completed: a transfer that fails or breaks off midway leaves the
// old cache as it was. False when the cache was not replaced.
bool ReplaceCache(const std::function<bool(const QString &strPartPath)> &fetch);
// Opens the downloaded cache; raises plat::Error when it is missing or no database.
void OpenCache(plat::db::Connection &cn);
// Runs strSQL once for each key in one transaction of the cache: the upload windows clear the
// New and Changed marks of what the server took. When the cache cannot be written the marks
// stay, so a second Done sends those rows again.
void ClearCacheMarks(const QString &strSQL, const QVariantList &keys);

// One row of a cache table, read through TLX's schema (modTLXSchema). Each reader sets its
// target from the column when the value reads as the column's kind. A Null takes what the schema
// says a Null reads as; any other value that does not read takes the value a new entry holds
// (a key, which has none, leaves the target) and is noted, so one such value costs that field
// only. A column the schema lacks raises std::out_of_range.
class CacheRow {
public:
  // strTables: the schema's tables the row's columns come from (a join names both).
  CacheRow(const plat::db::Recordset &rs, QStringList strTables, int intSlot = 0)
      : m_rs(rs), m_tables(std::move(strTables)), m_intSlot(intSlot) {}
  // The slot "%n" stands for in the new values.
  void SetSlot(int intSlot) { m_intSlot = intSlot; }
  QVariant Field(const char *column) const;
  void Text(const char *column, QString &target);
  void Flag(const char *column, bool &target);
  void Date(const char *column, plat::OleDate &target);
  void Number(const char *column, std::int16_t &target);
  void Number(const char *column, std::int32_t &target);
  const QStringList &Unread() const { return m_unread; }

private:
  const SchemaColumn &Column(const char *column) const;
  // The value, converted, when it reads; else the schema's text for it, noted unless it is the
  // documented reading of a Null; none when the schema has no value for it either.
  template <typename T, typename Convert, typename FromText>
  void Take(const char *column, T &target, Convert convert, FromText fromText);

  const plat::db::Recordset &m_rs;
  QStringList m_tables;
  int m_intSlot;
  QStringList m_unread;
};

// The reading of an extract table into slots 1 to 9, shared by the rule, locator and reply
// readers. Each row of another mailbox shows strMailboxMessage + its mailbox, each number outside
// 1 to 9 strNumberMessage + the number (warning boxes), and is skipped; fill then takes the row
// for its slot. A row whose mailbox or number does not read is skipped; a field that does not
// read keeps its reset value. Each is logged, and the rows concerned are named in one box after
// the table (strRowName + the slot, e.g. "Notify Rule #3").
struct SlotReader {
  QString strTable; // the schema's table
  QString strSql;
  QString strNumberColumn;
  bool bNumberIsInt16 = false;
  QString strMailboxMessage;
  QString strNumberMessage;
  QString strRowName;
};
void ReadSlotRows(const QObject *owner, plat::db::Connection &cn, const SlotReader &reader,
                  const std::function<void(CacheRow &row, int intSlot)> &fill);
// The schedule columns of a rule or locator row, as the row's slot takes them: marked as on the
// server and unchanged; an empty day list means every day, an empty description
// strDefaultDescription.
void ReadRuleSchedule(CacheRow &row, RuleSchedule &schedule, const QString &strDefaultDescription);

// Reads the mailbox's UserAdvancedSettings row from the open cache into gAdvSettings. Reports
// nothing; on an error it stops where it is.
void LoadAdvancedSettings(plat::db::Connection &cn);

// ---- extract statements ---------------------------------------------------------------------
// Each goes to the server through ExecuteDCMD, which puts "DCMD " in front.

enum class MailboxForm {
  Quoted,       // single quotes, inner single quotes doubled
  DoubleQuoted, // double quotes
};
QString MailboxInForm(const QString &strMailbox, MailboxForm form);

QString ExtractMBXEXT(const QString &strMailbox, MailboxForm form);
QString ExtractMBXEXTCOS(const QString &strMailbox, MailboxForm form);
QString ExtractGreetingRules(const QString &strMailbox);
QString ExtractUserAdvancedSettings(const QString &strMailbox, MailboxForm form);
QString ExtractNotifyRules(const QString &strMailbox);
QString ExtractLocatorNumbers(const QString &strMailbox);
QString ExtractEmailDirectoryPersonal(const QString &strMailbox);
QString ExtractEmailTextReplies(const QString &strMailbox);
QString ExtractAccounts(const QString &strMailbox);
// Whole tables for the administrator: the master list's and the subscriber list's texts.
QString ExtractAllMBXEXTMaster();
QString ExtractAllEmailDirectoryMaster();
QString ExtractAllMBXEXT();
QString ExtractAllEmailDirectory();
QString ExtractAllCOS();

} // namespace tlx
