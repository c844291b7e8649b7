/*
 * Builds and runs the shared parts of the rule editor windows. Day boxes and date and time pickers
 * carry a RuleSchedule's values: ShowSchedule fills them, and TakeSchedule reads them back once
 * every picker holds a full value. RuleRow, ScheduleColumns and AdvancedFlagRow describe the rows
 * a rule or an advanced flag is saved through, and ScheduleSummary gives a one-line reading of a
 * schedule. The rule tree is a one-column QTreeWidget whose nodes hold string keys. Lookup,
 * adding, renaming, removing and selecting nodes all find a node by that key, so keys must be
 * unique, which AddTreeNode enforces. SchedulePane and RuleTreePane only hold the controls their
 * Build methods make, and those pointers stay null until Build has run.
 */
#include "mailbox_editor/settings_dialogs/modRuleDialogs.h"

#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/Format.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tlx {

namespace {

// The key lives in column 0 under this role, apart from the shown text, so changing a node's text
// never changes how it is found.
constexpr int kKeyRole = Qt::UserRole;

// Depth-first, parent before children; the first node whose key matches wins.
QTreeWidgetItem *findIn(QTreeWidgetItem *item, const QString &strKey) {
  if (NodeKey(item) == strKey)
    return item;
  for (int i = 0; i < item->childCount(); ++i) {
    if (QTreeWidgetItem *found = findIn(item->child(i), strKey))
      return found;
  }
  return nullptr;
}

// Sets the node and all of its descendants, at any depth, to the same state.
void expandIn(QTreeWidgetItem *item, bool bExpand) {
  item->setExpanded(bExpand);
  for (int i = 0; i < item->childCount(); ++i)
    expandIn(item->child(i), bExpand);
}

} // namespace

DayBoxes NewDayBoxes(QWidget *parent) {
  DayBoxes boxes{};
  // Index k ties caption, day code and object name together: k = 0 is "Sun", code "Su", name
  // ckbDays(0).
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    boxes[k] = new QCheckBox(QString::fromLatin1(kDayCaptions[k]), parent);
    boxes[k]->setObjectName(QStringLiteral("ckbDays(%1)").arg(k));
  }
  return boxes;
}

// Only containment counts, so order and unknown text are ignored: "MoSuXy" ticks Sun and Mon; "su"
// ticks nothing.
void TickDayBoxes(const DayBoxes &boxes, const QString &strDays) {
  for (std::size_t k = 0; k < boxes.size(); ++k)
    boxes[k]->setChecked(strDays.contains(QLatin1String(kDayCodes[k]), Qt::CaseSensitive));
}

// Codes come out in week order whatever order the boxes were ticked in: Mon and Sun ticked give
// "SuMo".
QString DaysChecked(const DayBoxes &boxes) {
  QString days;
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    if (boxes[k]->isChecked())
      days += QLatin1String(kDayCodes[k]);
  }
  return days;
}

// Drops whatever is not a day code and puts the rest in week order, for example "MoSuXy" gives
// "SuMo". This is what the boxes show after TickDayBoxes, and StoredOrShown compares it with what
// they show now.
QString DaysShown(const QString &strDays) {
  QString days;
  for (const char *code : kDayCodes)
    if (strDays.contains(QLatin1String(code), Qt::CaseSensitive))
      days += QLatin1String(code);
  return days;
}

// Each value is already a SQL literal. The two text columns go through QuoteSQL, and the flag,
// dates and times go through their own Sql helpers.
SqlTerms ScheduleColumns(const RuleSchedule &rule) {
  return {{QStringLiteral("Active"), SqlFlag(rule.Active)},
          {QStringLiteral("Description"), QuoteSQL(rule.Description)},
          {QStringLiteral("DateStart"), SqlDate(rule.DateStart)},
          {QStringLiteral("DateStop"), SqlDate(rule.DateStop)},
          {QStringLiteral("TimeStart"), SqlTime(rule.TimeStart)},
          {QStringLiteral("TimeStop"), SqlTime(rule.TimeStop)},
          {QStringLiteral("DaysOfWeek"), QuoteSQL(rule.DaysOfWeek)}};
}

RowStore RuleRow(const QString &strTable, const QString &strNumberColumn, int n,
                 const QString &strLead, const SqlTerms &wanted, const QString &strMailbox,
                 const RowForm &insertLayout) {
  RowStore row;
  row.Form = insertLayout;
  row.Form.Table = strTable;
  // The key always uses the quoted gstrMailbox, while the insert below uses strMailbox as the
  // caller passes it.
  row.Form.Key = {{QStringLiteral("Mailbox"), QuoteSQL(gstrMailbox)},
                  {strNumberColumn, QString::number(n)}};
  // For table T, column C and n = 3 this gives strLead + " (((T.Mailbox)=<quoted mailbox>) AND
  // ((T.C)=3))", with five opening and five closing brackets.
  row.Form.Where = strLead + QStringLiteral(" (((") + strTable + QStringLiteral(".Mailbox)=") +
                   QuoteSQL(gstrMailbox) + QStringLiteral(") AND ((") + strTable +
                   QLatin1Char('.') + strNumberColumn + QStringLiteral(")=") + QString::number(n) +
                   QStringLiteral("))");
  row.Wanted = wanted;
  // The inserted columns run mailbox, number and then the wanted terms in the order given.
  SqlTerms insert{{QStringLiteral("Mailbox"), strMailbox}, {strNumberColumn, QString::number(n)}};
  insert.insert(insert.end(), wanted.begin(), wanted.end());
  row.Insert = InsertRow(row.Form, insert);
  return row;
}

QString StoredOrShown(const QString &strStored, const QString &strStoredShows,
                      const QString &strShown) {
  // Example: stored "MoSuXy" shows as "SuMo". If the boxes still give "SuMo", "MoSuXy" is written
  // back unchanged. If the user adds Tue, they give "SuMoTu", and that is written.
  return strShown == strStoredShows ? strStored : strShown;
}

QDateEdit *NewDatePicker(QWidget *parent, const QString &strName, const QString &strFormat) {
  auto *picker = new QDateEdit(parent);
  picker->setObjectName(strName);
  // The C locale keeps the AM/PM markers and digits the same in every user language.
  picker->setLocale(QLocale::c());
  picker->setDisplayFormat(strFormat);
  picker->setCalendarPopup(true);
  return picker;
}

QTimeEdit *NewTimePicker(QWidget *parent, const QString &strName) {
  auto *picker = new QTimeEdit(parent);
  picker->setObjectName(strName);
  picker->setLocale(QLocale::c());
  picker->setDisplayFormat(QStringLiteral("hh:mm AP"));
  return picker;
}

void LayOutSchedule(QWidget *frame, const DayBoxes &days, const std::array<QWidget *, 5> &dateRow,
                    const std::array<QWidget *, 5> &timeRow) {
  auto *grid = new QGridLayout(frame);
  auto *dayRow = new QHBoxLayout;
  for (QCheckBox *box : days)
    dayRow->addWidget(box);
  grid->addLayout(dayRow, 0, 0, 1, 5);
  for (int column = 0; column < 5; ++column) {
    grid->addWidget(dateRow[column], 1, column);
    grid->addWidget(timeRow[column], 2, column);
  }
}

void SetPickerDate(QDateEdit *picker, const plat::OleDate &dtValue) {
  picker->setDate(dtValue.date());
}

void SetPickerTime(QTimeEdit *picker, const plat::OleDate &dtValue) {
  picker->setTime(dtValue.time());
}

plat::OleDate PickerDate(const QDateEdit *picker) {
  return plat::OleDate::fromDate(picker->date());
}

plat::OleDate PickerTime(const QTimeEdit *picker) {
  return plat::OleDate::fromTime(picker->time());
}

void SetAllDates(QDateEdit *start, QDateEdit *stop) {
  SetPickerDate(start, DefaultDateStart());
  SetPickerDate(stop, DefaultDateStop());
}

void ShowSchedule(const RuleSchedule &rule, const DayBoxes &days, QDateEdit *dateStart,
                  QDateEdit *dateStop, QTimeEdit *timeStart, QTimeEdit *timeStop) {
  SetPickerDate(dateStart, rule.DateStart);
  SetPickerDate(dateStop, rule.DateStop);
  SetPickerTime(timeStart, rule.TimeStart);
  SetPickerTime(timeStop, rule.TimeStop);
  TickDayBoxes(days, rule.DaysOfWeek);
}

void TakeSchedule(RuleSchedule &rule, const DayBoxes &days, const QDateEdit *dateStart,
                  const QDateEdit *dateStop, const QTimeEdit *timeStart,
                  const QTimeEdit *timeStop) {
  // A picker left with a section cleared or half typed would otherwise give its last good value,
  // which the user no longer sees.
  for (const QAbstractSpinBox *picker :
       std::initializer_list<const QAbstractSpinBox *>{dateStart, dateStop, timeStart, timeStop}) {
    // All four pickers are checked before any field is assigned, so on this error the rule is left
    // exactly as it was.
    if (!picker->hasAcceptableInput())
      throw plat::Error(13, QStringLiteral("Type mismatch"));
  }
  // Unchanged boxes keep a stored day text that they cannot show in full.
  rule.DaysOfWeek = StoredOrShown(rule.DaysOfWeek, DaysShown(rule.DaysOfWeek), DaysChecked(days));
  rule.DateStart = PickerDate(dateStart);
  rule.DateStop = PickerDate(dateStop);
  rule.TimeStart = PickerTime(timeStart);
  rule.TimeStop = PickerTime(timeStop);
}

void WatchSchedule(const QObject *context, const DayBoxes &days, QDateEdit *dateStart,
                   QDateEdit *dateStop, QTimeEdit *timeStart, QTimeEdit *timeStop,
                   const std::function<void()> &changed) {
  // context is the receiver, so each connection ends when context is destroyed. Setting a value
  // from code that differs from the current one also emits these signals.
  for (QCheckBox *box : days)
    QObject::connect(box, &QCheckBox::toggled, context, changed);
  for (QDateEdit *picker : {dateStart, dateStop})
    QObject::connect(picker, &QDateEdit::dateChanged, context, changed);
  for (QTimeEdit *picker : {timeStart, timeStop})
    QObject::connect(picker, &QTimeEdit::timeChanged, context, changed);
}

void SetAllTimes(QTimeEdit *start, QTimeEdit *stop) {
  // Start and stop cover the whole day: midnight to one minute before the next midnight.
  SetPickerTime(start, *plat::parseDateTime(QStringLiteral("12:00 AM")));
  SetPickerTime(stop, *plat::parseDateTime(QStringLiteral("11:59 PM")));
}

void SchedulePane::BuildSchedulePane(QWidget *parent, const std::function<void()> &changed) {
  // The frame is made first because every control below is created as its child.
  fraWhen = new QGroupBox(QStringLiteral(" When To Execute "), parent);
  fraWhen->setObjectName(QStringLiteral("fraWhen"));
  ckbDays = NewDayBoxes(fraWhen);
  lblDate = new QLabel(QStringLiteral("Date:"), fraWhen);
  lblDateTo = new QLabel(QStringLiteral("to"), fraWhen);
  dtpDateStart = NewDatePicker(fraWhen, QStringLiteral("dtpDateStart"), QStringLiteral("MM/dd"));
  dtpDateStop = NewDatePicker(fraWhen, QStringLiteral("dtpDateStop"), QStringLiteral("MM/dd/yyyy"));
  btnAllDates = new QPushButton(QStringLiteral("All D&ates"), fraWhen);
  btnAllDates->setObjectName(QStringLiteral("btnAllDates"));
  lblTime = new QLabel(QStringLiteral("Time:"), fraWhen);
  lblTimeTo = new QLabel(QStringLiteral("to"), fraWhen);
  dtpTimeStart = NewTimePicker(fraWhen, QStringLiteral("dtpTimeStart"));
  dtpTimeStop = NewTimePicker(fraWhen, QStringLiteral("dtpTimeStop"));
  btnAllTimes = new QPushButton(QStringLiteral("All T&imes"), fraWhen);
  btnAllTimes->setObjectName(QStringLiteral("btnAllTimes"));
  // Without this, Enter pressed in the frame could trigger a fill-in button instead of the
  // dialog's default button.
  for (QPushButton *button : {btnAllDates, btnAllTimes})
    button->setAutoDefault(false);
  // Both rows follow the same five-column order (caption, start, "to", stop, button), so the dates
  // and times line up in the grid.
  LayOutSchedule(fraWhen, ckbDays, {lblDate, dtpDateStart, lblDateTo, dtpDateStop, btnAllDates},
                 {lblTime, dtpTimeStart, lblTimeTo, dtpTimeStop, btnAllTimes});

  // The lambda captures this but is tied to parent, so the SchedulePane must live at least as long
  // as parent.
  QObject::connect(btnAllDates, &QPushButton::clicked, parent, [this, changed] {
    SetAllDates(dtpDateStart, dtpDateStop);
    changed();
  });
  QObject::connect(btnAllTimes, &QPushButton::clicked, parent, [this, changed] {
    SetAllTimes(dtpTimeStart, dtpTimeStop);
    changed();
  });
  WatchSchedule(parent, ckbDays, dtpDateStart, dtpDateStop, dtpTimeStart, dtpTimeStop, changed);
}

void SchedulePane::ShowSchedulePane(const RuleSchedule &rule) {
  ShowSchedule(rule, ckbDays, dtpDateStart, dtpDateStop, dtpTimeStart, dtpTimeStop);
}

void SchedulePane::TakeSchedulePane(RuleSchedule &rule) const {
  TakeSchedule(rule, ckbDays, dtpDateStart, dtpDateStop, dtpTimeStart, dtpTimeStop);
}

void SchedulePane::EnableSchedulePane(bool bEnabled) {
  for (QWidget *control : std::initializer_list<QWidget *>{
           fraWhen, lblDate, lblDateTo, lblTime, lblTimeTo, dtpDateStart, dtpDateStop, dtpTimeStart,
           dtpTimeStop, btnAllDates, btnAllTimes})
    control->setEnabled(bEnabled);
  for (QCheckBox *box : ckbDays)
    box->setEnabled(bEnabled);
}

QString SchedulePane::strDaysChecked() const {
  return DaysChecked(ckbDays);
}

void NewDoneCancel(QWidget *parent, QPushButton *&btnDone, QPushButton *&btnCancel) {
  btnDone = new QPushButton(QStringLiteral("&Done"), parent);
  btnDone->setObjectName(QStringLiteral("btnDone"));
  btnDone->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("&Cancel"), parent);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAutoDefault(false);
}

QHBoxLayout *DoneCancelRow(QPushButton *btnDone, QPushButton *btnCancel) {
  auto *row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(btnDone);
  row->addWidget(btnCancel);
  return row;
}

// Example: 1/1 to 12/31, DaysOfWeek "MoWe", 9:00 AM to 5:00 PM gives "All Dates; MoWe; 09:00
// AM-05:00 PM".
QString ScheduleSummary(const RuleSchedule &rule) {
  QString text;
  const QString dateStart = plat::formatDate(rule.DateStart, QStringLiteral("mm/dd"));
  const QString dateStop = plat::formatDate(rule.DateStop, QStringLiteral("mm/dd"));
  // Only month and day are compared, so 1/1 to 12/31 of any year reads as All Dates.
  if (dateStart == QLatin1String("01/01") && dateStop == QLatin1String("12/31"))
    text += QStringLiteral("All Dates; ");
  else
    text += dateStart + QLatin1Char('-') + dateStop + QStringLiteral("; ");

  // An empty day list and the full list both read as All Days.
  if (rule.DaysOfWeek == QLatin1String(kAllDays) || rule.DaysOfWeek.isEmpty())
    text += QStringLiteral("All Days; ");
  else
    text += rule.DaysOfWeek + QStringLiteral("; ");

  const QString timeStart = plat::formatDate(rule.TimeStart, QStringLiteral("hh:mm AMPM"));
  const QString timeStop = plat::formatDate(rule.TimeStop, QStringLiteral("hh:mm AMPM"));
  if (timeStart == QLatin1String("12:00 AM") && timeStop == QLatin1String("11:59 PM"))
    text += QStringLiteral("All Times");
  else
    text += timeStart + QLatin1Char('-') + timeStop;
  return text;
}

// strMailbox is used as given in the key, the WHERE and the insert.
RowStore AdvancedFlagRow(const QString &strColumn, bool bValue, const QString &strMailbox) {
  RowStore row;
  row.Form.Table = QStringLiteral("UserAdvancedSettings");
  row.Form.Key = {{QStringLiteral("Mailbox"), strMailbox}};
  row.Form.Where =
      QStringLiteral("WHERE (((UserAdvancedSettings.Mailbox)=") + strMailbox + QStringLiteral("))");
  const QString flag = SqlFlag(bValue);
  row.Wanted = {{strColumn, flag}};
  SqlTerms insert{{QStringLiteral("Mailbox"), strMailbox}};
  QStringList defaults;
  // Example: "NotifyAdvanced" with true inserts GreetingsAdvanced False, NotifyAdvanced as the
  // flag and LocatorAdvanced False. GreetingsAdvanced and LocatorAdvanced are also passed to
  // InsertRow in defaults.
  for (const char *column : {"GreetingsAdvanced", "NotifyAdvanced", "LocatorAdvanced"}) {
    const bool bThis = strColumn == QLatin1String(column);
    insert.push_back({QLatin1String(column), bThis ? flag : QStringLiteral("False")});
    if (!bThis)
      defaults << QLatin1String(column);
  }
  row.Insert = InsertRow(row.Form, insert, defaults);
  return row;
}

QString RuleNodeKey(int n) {
  return QStringLiteral("N%1").arg(n);
}

QString RuleLineKey(int n, int intLine) {
  return QStringLiteral("N%1C%2").arg(n).arg(intLine);
}

// Bounds are inclusive, so 0 and anything above kRuleSlots are rejected.
bool IsRuleSlot(int n) {
  return n >= 1 && n <= kRuleSlots;
}

QVBoxLayout *RuleTreePane::BuildRuleTreePane(QWidget *parent, const QString &strClearCaption) {
  TreeView1 = new QTreeWidget(parent);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  NewDoneCancel(parent, btnDone, btnCancel);
  btnEdit = new QPushButton(QStringLiteral("&Edit Entry"), parent);
  btnEdit->setObjectName(QStringLiteral("btnEdit"));
  btnClear = new QPushButton(strClearCaption, parent);
  btnClear->setObjectName(QStringLiteral("btnClear"));
  btnExpandAll = new QPushButton(QStringLiteral("E&xpand All"), parent);
  btnExpandAll->setObjectName(QStringLiteral("btnExpandAll"));
  // Only Done, made the default by NewDoneCancel, answers Enter.
  for (QPushButton *button : {btnEdit, btnClear, btnExpandAll})
    button->setAutoDefault(false);

  // The layout has no parent yet, so the caller must add it to a layout of its own or it is never
  // shown.
  auto *buttons = new QVBoxLayout;
  buttons->addWidget(btnDone);
  buttons->addWidget(btnCancel);
  buttons->addSpacing(12);
  buttons->addWidget(btnEdit);
  buttons->addWidget(btnClear);
  buttons->addWidget(btnExpandAll);
  return buttons;
}

void StyleRuleTree(QTreeWidget *tree) {
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  tree->setRootIsDecorated(true);
  tree->setItemsExpandable(true);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
}

QTreeWidgetItem *FindNode(const QTreeWidget *tree, const QString &strKey) {
  // Top-level nodes are searched in order, each with all of its descendants, so a lookup may visit
  // every node.
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    if (QTreeWidgetItem *found = findIn(tree->topLevelItem(i), strKey))
      return found;
  }
  return nullptr;
}

QTreeWidgetItem *AddTreeNode(QTreeWidget *tree, const QString &strParentKey, const QString &strKey,
                             const QString &strText) {
  // Duplicates are checked across the whole tree, not only among siblings, so two nodes never
  // share a key.
  if (FindNode(tree, strKey))
    return nullptr;
  QTreeWidgetItem *item = nullptr;
  // An empty parent key means a top-level node.
  if (strParentKey.isEmpty()) {
    item = new QTreeWidgetItem(tree);
  } else {
    QTreeWidgetItem *parent = FindNode(tree, strParentKey);
    if (!parent)
      return nullptr;
    item = new QTreeWidgetItem(parent);
  }
  item->setData(0, kKeyRole, strKey);
  item->setText(0, strText);
  return item;
}

bool SetNodeText(const QTreeWidget *tree, const QString &strKey, const QString &strText) {
  QTreeWidgetItem *item = FindNode(tree, strKey);
  if (!item)
    return false;
  item->setText(0, strText);
  return true;
}

bool RemoveNode(const QTreeWidget *tree, const QString &strKey) {
  QTreeWidgetItem *item = FindNode(tree, strKey);
  if (!item)
    return false;
  // Deleting a QTreeWidgetItem takes it out of the tree and deletes its children as well.
  delete item;
  return true;
}

QString NodeKey(const QTreeWidgetItem *item) {
  // A null item, or a node without a key, gives an empty string.
  return item ? item->data(0, kKeyRole).toString() : QString();
}

int DecideRuleIndex(const QTreeWidget *tree, int &intField) {
  intField = 0;
  const QString key = NodeKey(tree->currentItem());
  if (key.isEmpty())
    return 1;
  const QString rest = key.mid(1);
  // The 'C' is matched in either case, so "n3c2" reads the same way.
  const qsizetype c = rest.indexOf(QLatin1Char('C'), 0, Qt::CaseInsensitive);
  bool ok = false;
  int rule = 0;
  int field = 0;
  if (c >= 0) {
    rule = rest.left(c).toInt(&ok);
    bool okField = false;
    field = rest.mid(c + 1).toInt(&okField);
    ok = ok && okField;
  } else {
    rule = rest.toInt(&ok);
  }
  // A key whose numbers do not parse, such as "N" or "NxC2", falls back to entry 1.
  if (!ok)
    return 1;
  intField = field;
  return rule;
}

void SelectRuleNode(QTreeWidget *tree, int intRuleIndex) {
  QTreeWidgetItem *item = FindNode(tree, RuleNodeKey(intRuleIndex));
  // If the node is not there, the current selection stays as it is.
  if (!item)
    return;
  tree->setCurrentItem(item);
  tree->scrollToItem(item);
}

void ToggleExpandAll(QTreeWidget *tree, QPushButton *button, bool &bExpand) {
  // Example: with bExpand true every node opens, the button then offers "&Collapse All", and
  // bExpand becomes false, so the next call closes them all.
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    expandIn(tree->topLevelItem(i), bExpand);
  button->setText(bExpand ? QStringLiteral("&Collapse All") : QStringLiteral("&Expand All"));
  bExpand = !bExpand;
}

} // namespace tlx
