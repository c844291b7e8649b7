#include "mailbox_editor/core/modTLXSchema.h"

#include "mailbox_editor/core/modTLXRecords.h"
#include "platform/net/AnsiText.h"
#include "platform/runtime/Error.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace tlx {

namespace {

using K = ColumnKind;
using R = ColumnRole;

SchemaColumn text(const char *name, R role, const char *newValue, const char *nullReads = nullptr) {
  return {name, K::Text, role, newValue, nullReads};
}

SchemaColumn flag(const char *name, R role = R::Edited) {
  return {name, K::Flag, role, "0"};
}

SchemaColumn number(const char *name, R role, const char *newValue, std::int32_t low,
                    std::int32_t high, const char *nullReads = nullptr) {
  return {name, K::Number, role, newValue, nullReads, low, high};
}

// The schedule that greeting, notification and locator rules share (ResetRuleSchedule).
std::vector<SchemaColumn> schedule(const char *slotColumn, const char *description) {
  return {text("Mailbox", R::Key, nullptr),
          number(slotColumn, R::Key, "%n", 1, kRuleSlots),
          flag("Active"),
          {"DateStart", K::Date, R::Edited, "1/1"},
          {"DateStop", K::Date, R::Edited, "12/31"},
          {"TimeStart", K::Time, R::Edited, "00:00"},
          {"TimeStop", K::Time, R::Edited, "23:59"},
          text("DaysOfWeek", R::Edited, kAllDays),
          text("Description", R::Edited, description)};
}

SchemaColumn ruled(SchemaColumn column, ColumnRule rule) {
  column.rule = rule;
  return column;
}

// The log-on refuses a blank mailbox or password, cannot take more than its boxes hold, and
// removes the double quotes typed: a mailbox or password like that could never log on to TLX.
ColumnRule logOnRule(const char *what, const char *blank) {
  return {what, blank, kLogOnLength, true};
}

// The password's readers: TLX's log-on; ZRKPlayer's settings, which trim the password typed;
// HoxClient's log-on line, which reaches the switchboard trimmed. A password with a blank at
// either end logs neither of them on; one with a character either cannot send (the HOX field
// separator among them) or no box can type logs none of them on at all.
ColumnRule passwordRule() {
  ColumnRule rule = logOnRule("password", "Voice Mailbox Password Must be Entered!");
  rule.bNoOuterBlank = true;
  rule.bSendable = true;
  return rule;
}

const char *const kMailboxBlank = "Mailbox and Extension cannot be blank!";

// The mailbox number's readers are every reader of a mailbox number (plat::net lists them: the
// log-ons, the server's mail service and files, ZRKPlayer's addresses, the removal's mark) and,
// for the number a new mailbox is given, HoxClient's and HoxConfig's reading of the desk's own
// mailbox as a whole number and the folders named after its last two digits.
ColumnRule mailboxRule() {
  ColumnRule rule{"mailbox", kMailboxBlank};
  rule.mailboxNumber = plat::net::MailboxUse::New;
  return rule;
}

// A notification rule's sender mailbox names a mailbox whose messages the rule watches, as the
// server's notification and the removal's clearing of rules that watch a number read it; empty,
// or a blank (the Null the rule editor shows), is any mailbox.
ColumnRule fromMailboxRule() {
  ColumnRule rule{"Message Settings mailbox"};
  rule.mailboxNumber = plat::net::MailboxUse::Named;
  return rule;
}

// The extension's readers: HoxClient's log-on, which refuses a blank extension and reads it as
// a whole number, registering, logging on to the data service and naming its prompts' folder by
// that number; the switchboard, which trims it and finds the desk's mailbox by its text;
// HoxConfig, which finds the desk's mailbox by its text too; the data service's log-on, which
// takes it as a user name; and the removal, whose mark it would be taken for. Only the number's
// own text reads as one extension to all of them (plat::net::MailboxUse::Extension).
ColumnRule extensionRule() {
  ColumnRule rule{"extension", kMailboxBlank};
  rule.mailboxNumber = plat::net::MailboxUse::Extension;
  return rule;
}

SchemaColumn unique(SchemaColumn column, const char *group = nullptr,
                    const char *heldAs = nullptr) {
  column.bUnique = true;
  column.uniqueGroup = group;
  column.heldAs = heldAs;
  return column;
}

// The data service's log-on takes a mailbox number or an extension as its user name: a number
// that is another mailbox's extension would log on to either, so the two hold one set of values.
const char *const kLogOnNames = "log-on names";

std::vector<SchemaColumn> joined(std::vector<SchemaColumn> a, const std::vector<SchemaColumn> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<SchemaTable> makeSchema() {
  std::vector<SchemaTable> tables;
  tables.push_back({"COS",
                    "NAME",
                    // A class may leave any of its option texts Null: none of its options.
                    {text("NAME", R::Key, nullptr), text("DESCRIPTION", R::ReadOnly, "", ""),
                     text("GENERAL", R::ReadOnly, "", ""), text("VMAIL1", R::ReadOnly, "", ""),
                     text("VMAIL2", R::ReadOnly, "", ""), text("VMAIL3", R::ReadOnly, "", "")}});
  // The subscriber editor and the notification window show a Null text as a blank; what the user
  // leaves alone goes back as stored, a Null as a Null.
  std::vector<SchemaColumn> mbxext = {
      unique(ruled(text("MAILBOX", R::Key, nullptr), mailboxRule()), kLogOnNames, "number"),
      // Shown, and sent back only when the user mends a stored one its rule refuses.
      unique(ruled(text("EXTENSION", R::Edited, "", " "), extensionRule()), kLogOnNames),
      ruled(text("PASSWORD", R::Edited, "", " "), passwordRule()),
      text("LASTNAME", R::Edited, "", " "), text("FIRSTNAME", R::Edited, "", " "),
      text("COS", R::Edited, "", " "), text("DIRKEY", R::Derived, "")};
  for (const char *column : {"GROUP", "STATISTICS", "MBXTIME", "MBXONLINE", "MBXCASCADE",
                             "MBXOPERATO", "MBXACTION1", "MBXDATA1"})
    mbxext.push_back(text(column, R::ReadOnly, "", " "));
  mbxext.push_back(text("MBXNOTIFY", R::Derived, "", " "));
  mbxext.push_back({"NTYTIME", K::Time, R::Edited, "10:00 AM"});
  mbxext.push_back(text("NTYNUMBER", R::Edited, "", " "));
  for (const char *column :
       {"EXTTIME", "EXTACTION1", "EXTDATA1", "EXTACTION2", "EXTDATA2", "EXTACTION3", "EXTDATA3"})
    mbxext.push_back(text(column, R::ReadOnly, "", " "));
  tables.push_back({"MBXEXT", "MAILBOX", mbxext, "MAILBOX", "mailbox row"});
  // A greeting rule without a description shows, and is stored with, the rule editor's own.
  tables.push_back({"GreetingRules", "GreetingNumber",
                    schedule("GreetingNumber", "Timed Greeting %n Rule"), "Mailbox",
                    "greeting rules"});
  tables.push_back(
      {"NotifyRules", "RuleNumber",
       joined(schedule("RuleNumber", "Notify Rule #%n"),
              {text("PhoneNumber", R::Edited, ""), text("NotifyFile", R::Edited, "Default.cf"),
               text("NotifyType", R::Edited, "Ca"), flag("Pager"),
               text("MessageType", R::Edited, "", " "),
               ruled(text("FromMailbox", R::Edited, "", " "), fromMailboxRule()),
               text("FromCallerID", R::Edited, "", " "),
               text("FromEmailAddress", R::Edited, "", " "), flag("Urgent"),
               number("MaxAttempts", R::Edited, "1", 1, 9, "0")}),
       "Mailbox", "notification rules"});
  tables.push_back({"LocatorNumbers", "LocatorNumber",
                    joined(schedule("LocatorNumber", "Locator Number #%n"),
                           {text("Method", R::Edited, "Ca"), text("PhoneNumber", R::Edited, "")}),
                    "Mailbox", "locator numbers"});
  tables.push_back({"UserAdvancedSettings",
                    "",
                    {text("MAILBOX", R::Key, nullptr), flag("GreetingsAdvanced"),
                     flag("NotifyAdvanced"), flag("LocatorAdvanced")},
                    "MAILBOX",
                    "advanced settings"});
  // The entry editors show a Null text as a blank and a Null priority as 0; the lists send a
  // Null left alone back as a Null.
  tables.push_back({"EmailDirectory",
                    "UniqueID",
                    {number("UniqueID", R::Key, nullptr, 0, 2147483647),
                     text("Mailbox", R::Edited, "", " "),
                     text("DirType", R::Edited, "P", " "),
                     text("LastName", R::Edited, "", " "),
                     text("FirstName", R::Edited, "", " "),
                     text("DirKey", R::Derived, ""),
                     number("PriorityNum", R::Edited, "1", -32768, 32767, "0"),
                     text("EmailAddress", R::Edited, "", " "),
                     text("PhoneNumber", R::Edited, "", " "),
                     flag("EmailPushEnabled"),
                     {"EmailPushLastDate", K::Date, R::ReadOnly, nullptr}},
                    "Mailbox",
                    "e-mail contacts"});
  tables.push_back(
      {"EmailTextReplies",
       "ReplyNumber",
       {text("Mailbox", R::Key, nullptr), number("ReplyNumber", R::Key, "%n", 1, kRuleSlots),
        text("ReplyText", R::Edited, "")},
       "Mailbox",
       "canned replies"});
  tables.push_back({"Accounts",
                    "RecordId",
                    {number("RecordId", R::Key, nullptr, 0, 2147483647),
                     text("Description", R::ReadOnly, ""),
                     text("Mailbox", R::Key, nullptr),
                     text("MailServer", R::Key, ""),
                     text("MailType", R::ReadOnly, ""),
                     number("MailPort", R::ReadOnly, "110", 1, 65535),
                     text("LoginName", R::Key, ""),
                     text("LoginPassword", R::Edited, ""),
                     flag("Enabled", R::ReadOnly),
                     number("PollInterval", R::ReadOnly, "10", 0, 2147483647),
                     number("Priority", R::ReadOnly, "1", 0, 2147483647),
                     {"NextPollTime", K::Date, R::ReadOnly, nullptr},
                     number("MaxMessageCount", R::ReadOnly, "0", 0, 2147483647),
                     number("MaxMessageSize", R::ReadOnly, "0", 0, 2147483647),
                     number("MaxMessageAge", R::ReadOnly, "0", 0, 2147483647),
                     flag("OnlyGetNewMsgs", R::ReadOnly),
                     number("ErrorAttempts", R::ReadOnly, "0", 0, 2147483647),
                     text("Comment", R::ReadOnly, "")},
                    "Mailbox",
                    "mail accounts"});
  return tables;
}

QString bare(const QString &strTable) {
  return strTable.startsWith(QLatin1String("tmp"), Qt::CaseInsensitive) && strTable.size() > 3 &&
                 strTable.at(3).isUpper()
             ? strTable.mid(3)
             : strTable;
}

} // namespace

const std::vector<SchemaTable> &TLXSchema() {
  static const std::vector<SchemaTable> tables = makeSchema();
  return tables;
}

const SchemaTable &SchemaTableOf(const QString &strTable) {
  const QString name = bare(strTable);
  for (const SchemaTable &table : TLXSchema())
    if (name.compare(QLatin1String(table.name), Qt::CaseInsensitive) == 0)
      return table;
  throw std::out_of_range("no table " + strTable.toStdString() + " in TLX's schema");
}

const SchemaColumn &SchemaColumnOf(const QString &strTable, const QString &strColumn) {
  for (const SchemaColumn &column : SchemaTableOf(strTable).columns)
    if (strColumn.compare(QLatin1String(column.name), Qt::CaseInsensitive) == 0)
      return column;
  throw std::out_of_range("no column " + strColumn.toStdString() + " in " + strTable.toStdString());
}

QString SchemaNewValue(const SchemaColumn &column, int intSlot) {
  if (!column.newValue)
    return {};
  QString value = QString::fromLatin1(column.newValue);
  value.replace(QLatin1String("%n"), QString::number(intSlot));
  return value;
}

bool SchemaValueReads(const SchemaColumn &column, const QVariant &vValue) {
  if (IsNullValue(vValue))
    return false;
  try {
    switch (column.kind) {
    case ColumnKind::Text:
      CacheText(vValue);
      break;
    case ColumnKind::Number:
      CacheLong(vValue);
      break;
    case ColumnKind::Flag:
      CacheFlag(vValue);
      break;
    case ColumnKind::Date:
    case ColumnKind::Time:
      CacheDate(vValue);
      break;
    }
    return true;
  } catch (const plat::Error &) {
    return false;
  }
}

bool SchemaNumberInRange(const SchemaColumn &column, const QString &strText) {
  bool bNumber = false;
  const qlonglong number = strText.trimmed().toLongLong(&bNumber);
  return bNumber && number >= column.low && number <= column.high;
}

std::vector<const SchemaTable *> MailboxOwnedTables() {
  std::vector<const SchemaTable *> owned;
  for (const SchemaTable &table : TLXSchema())
    if (table.owner)
      owned.push_back(&table);
  return owned;
}

const std::vector<SchemaReference> &MailboxReferences() {
  // A notification rule that watches only the removed mailbox's messages notifies of none once
  // it is gone; cleared alone it would notify of every mailbox's, so it is turned off as well.
  static const std::vector<SchemaReference> references = {
      {"NotifyRules",
       "FromMailbox",
       {{"FromMailbox", "''"}, {"Active", "False"}},
       "notification rules naming it"},
  };
  return references;
}

std::vector<const SchemaColumn *> SchemaUniqueColumns(const SchemaTable &table) {
  std::vector<const SchemaColumn *> columns;
  for (const SchemaColumn &column : table.columns)
    if (column.bUnique)
      columns.push_back(&column);
  return columns;
}

std::vector<const SchemaColumn *> SchemaUniqueRivals(const SchemaTable &table,
                                                     const SchemaColumn &column) {
  std::vector<const SchemaColumn *> rivals;
  for (const SchemaColumn &other : table.columns)
    if (&other == &column ||
        (other.bUnique && column.uniqueGroup && other.uniqueGroup &&
         std::string_view(column.uniqueGroup) == std::string_view(other.uniqueGroup)))
      rivals.push_back(&other);
  return rivals;
}

const SchemaColumn *SchemaUniqueHolder(const SchemaTable &table, const SchemaColumn &column,
                                       const QString &strValue,
                                       const std::function<QString(const char *column)> &other) {
  if (strValue.trimmed().isEmpty())
    return nullptr;
  // The column's own first: a value held in both is named as what it is here.
  if (SchemaSameValue(other(column.name), strValue))
    return &column;
  for (const SchemaColumn *rival : SchemaUniqueRivals(table, column))
    if (rival != &column && SchemaSameValue(other(rival->name), strValue))
      return rival;
  return nullptr;
}

QString SchemaHeldAs(const SchemaColumn &column) {
  return QLatin1String(column.heldAs ? column.heldAs : column.rule.what);
}

QString SchemaHolderText(const QString &strValue, const SchemaColumn &held,
                         const QString &strMailbox) {
  return strValue.trimmed() + QStringLiteral(" is mailbox <") + strMailbox +
         QStringLiteral(">'s ") + SchemaHeldAs(held) + QLatin1Char('.');
}

bool SchemaSameValue(const QString &a, const QString &b) {
  const QString x = a.trimmed();
  const QString y = b.trimmed();
  if (x.compare(y, Qt::CaseInsensitive) == 0)
    return true;
  // HoxClient and HoxConfig read a mailbox as a whole number, as HoxClient once read an
  // extension: a stored "0101" or "+101" is 101 to them however the server compares it.
  bool bX = false;
  bool bY = false;
  const qlonglong intX = x.toLongLong(&bX);
  const qlonglong intY = y.toLongLong(&bY);
  return bX && bY && intX == intY;
}

std::vector<const SchemaColumn *> SchemaRuledColumns(const SchemaTable &table) {
  std::vector<const SchemaColumn *> ruled;
  for (const SchemaColumn &column : table.columns)
    if (column.rule.what)
      ruled.push_back(&column);
  return ruled;
}

bool SchemaSendable(const QString &strText) {
  return std::none_of(strText.begin(), strText.end(), [](QChar c) {
    return c == QChar(kHoxFieldSeparator) || c.category() == QChar::Other_Control ||
           plat::net::ansiByte(c) < 0;
  });
}

QString SchemaRefusal(const SchemaColumn &column, const QString &strValue) {
  const ColumnRule &rule = column.rule;
  if (!rule.what)
    return {};
  const QString what = QLatin1String(rule.what);
  if (rule.mailboxNumber) {
    const plat::net::MailboxCheck check =
        plat::net::checkMailboxNumber(strValue, *rule.mailboxNumber);
    if (check.fault == plat::net::MailboxFault::Blank)
      return rule.blank ? QLatin1String(rule.blank) : QString();
    return plat::net::mailboxNumberRefusal(check, what);
  }
  if (rule.blank && strValue.trimmed().isEmpty())
    return QLatin1String(rule.blank);
  if (rule.maxLength > 0 && strValue.size() > rule.maxLength)
    return QStringLiteral("The %1 can have at most %2 characters.").arg(what).arg(rule.maxLength);
  if (rule.bNoDoubleQuote && strValue.contains(QLatin1Char('"')))
    return QStringLiteral("The %1 cannot hold a double quote.").arg(what);
  // A line break or a tab pasted at an end is named as what it is, not as a blank.
  if (rule.bSendable && !SchemaSendable(strValue))
    return QStringLiteral("The %1 holds a character that cannot be sent.").arg(what);
  if (rule.bNoOuterBlank && strValue != strValue.trimmed())
    return QStringLiteral("The %1 cannot begin or end with a blank.").arg(what);
  if (rule.refusedCharacters)
    for (const char *c = rule.refusedCharacters; *c != 0; ++c)
      if (strValue.contains(QLatin1Char(*c)))
        return QStringLiteral("The %1 cannot hold \"%2\".").arg(what, QString(QLatin1Char(*c)));
  if (rule.marker && strValue.trimmed() == QLatin1String(rule.marker))
    return QStringLiteral("The %1 cannot be \"%2\": it marks a mailbox being removed.")
        .arg(what, QLatin1String(rule.marker));
  return {};
}

QString SchemaRowRefusal(const SchemaTable &table,
                         const std::function<QVariant(const char *column)> &value,
                         const QVariantMap *asRead) {
  const auto text = [](const QVariant &v) { return IsNullValue(v) ? QString() : v.toString(); };
  for (const SchemaColumn *column : SchemaRuledColumns(table)) {
    const QVariant now = value(column->name);
    if (asRead) {
      const QVariant was = asRead->value(QLatin1String(column->name));
      if (IsNullValue(now) ? IsNullValue(was) : !IsNullValue(was) && text(now) == text(was))
        continue;
    }
    const QString strRefusal = SchemaRefusal(*column, text(now));
    if (!strRefusal.isEmpty())
      return strRefusal;
  }
  return {};
}

} // namespace tlx
