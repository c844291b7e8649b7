#pragma once

// What the rule windows share: the day boxes, the date and time pickers, the schedule summary
// and the rule tree whose nodes are found by their keys ("N3" an entry, "N3C2" its second line).

#include "mailbox_editor/core/modRowChange.h"
#include "platform/runtime/OleDate.h"

#include <QString>

#include <array>
#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QObject;
class QPushButton;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;

namespace tlx {

struct RuleSchedule;

// The day codes in week order, and the captions of their boxes.
inline constexpr std::array<const char *, 7> kDayCodes = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
inline constexpr std::array<const char *, 7> kDayCaptions = {"Sun", "Mon", "Tue", "Wed",
                                                             "Thu", "Fri", "Sat"};
using DayBoxes = std::array<QCheckBox *, 7>;

// Seven boxes named ckbDays(0) to ckbDays(6).
DayBoxes NewDayBoxes(QWidget *parent);
// Each box ticked when the text holds its code, letters compared with case.
void TickDayBoxes(const DayBoxes &boxes, const QString &strDays);
// The codes of the ticked boxes in week order; empty when none is ticked.
QString DaysChecked(const DayBoxes &boxes);
// The days a stored day list shows in the boxes, in week order.
QString DaysShown(const QString &strDays);
// A stored code goes back as stored while the controls show what it showed (strStoredShows);
// once they show something else, what they show (strShown). A code the controls cannot show in
// full ("Mixed", "SuMo Xy") so survives an edit of another field.
QString StoredOrShown(const QString &strStored, const QString &strStoredShows,
                      const QString &strShown);

// Active, Description, DateStart, DateStop, TimeStart, TimeStop and DaysOfWeek, each with the
// literal that stores the rule's value in it.
SqlTerms ScheduleColumns(const RuleSchedule &rule);
// A numbered rule row of the mailbox (LocatorNumbers, NotifyRules, GreetingRules) as the user
// wants it: its key (the mailbox and strNumberColumn = n), the WHERE its UPDATE writes (strLead
// before it: " WHERE" or "WHERE"), the values it wants, and its INSERT: the mailbox as
// strMailbox writes it, n, then wanted, in the layout of insertLayout (its column list,
// separators and close).
RowStore RuleRow(const QString &strTable, const QString &strNumberColumn, int n,
                 const QString &strLead, const SqlTerms &wanted, const QString &strMailbox,
                 const RowForm &insertLayout);

// Pickers that show dates and times the way the rules are written ("AM"/"PM" whatever the
// user's language).
QDateEdit *NewDatePicker(QWidget *parent, const QString &strName, const QString &strFormat);
QTimeEdit *NewTimePicker(QWidget *parent, const QString &strName);
void SetPickerDate(QDateEdit *picker, const plat::OleDate &dtValue);
void SetPickerTime(QTimeEdit *picker, const plat::OleDate &dtValue);
// The date at midnight, and the time of day on the zero date.
plat::OleDate PickerDate(const QDateEdit *picker);
plat::OleDate PickerTime(const QTimeEdit *picker);
// The schedule frame of a rule editor: the day boxes across the top, then the date row and the
// time row, each as caption, start, "to", stop and its All button.
void LayOutSchedule(QWidget *frame, const DayBoxes &days, const std::array<QWidget *, 5> &dateRow,
                    const std::array<QWidget *, 5> &timeRow);
// Shows the rule's dates, times and days in the editor's inputs.
void ShowSchedule(const RuleSchedule &rule, const DayBoxes &days, QDateEdit *dateStart,
                  QDateEdit *dateStop, QTimeEdit *timeStart, QTimeEdit *timeStop);
// Takes the dates, times and days from the editor's inputs into the rule. A picker whose text is
// no complete date or time raises plat::Error before anything is written.
void TakeSchedule(RuleSchedule &rule, const DayBoxes &days, const QDateEdit *dateStart,
                  const QDateEdit *dateStop, const QTimeEdit *timeStart, const QTimeEdit *timeStop);
// Calls changed, while context lives, on every edit of the days, dates and times.
void WatchSchedule(const QObject *context, const DayBoxes &days, QDateEdit *dateStart,
                   QDateEdit *dateStop, QTimeEdit *timeStart, QTimeEdit *timeStop,
                   const std::function<void()> &changed);
// "1/1" and "12/31" of the current year; "12:00 AM" and "11:59 PM".
void SetAllDates(QDateEdit *start, QDateEdit *stop);
void SetAllTimes(QTimeEdit *start, QTimeEdit *stop);

// The "When To Execute" frame of the notification and locator rule editors, under the names
// the editors give its controls.
struct SchedulePane {
  QGroupBox *fraWhen = nullptr;
  DayBoxes ckbDays{};
  QLabel *lblDate = nullptr;
  QLabel *lblDateTo = nullptr;
  QDateEdit *dtpDateStart = nullptr;
  QDateEdit *dtpDateStop = nullptr;
  QPushButton *btnAllDates = nullptr;
  QLabel *lblTime = nullptr;
  QLabel *lblTimeTo = nullptr;
  QTimeEdit *dtpTimeStart = nullptr;
  QTimeEdit *dtpTimeStop = nullptr;
  QPushButton *btnAllTimes = nullptr;

  // Makes the frame in parent, the date row before the time row. All Dates and All Times fill
  // in the whole year and the whole day; they and every edit of the days, dates and times call
  // changed.
  void BuildSchedulePane(QWidget *parent, const std::function<void()> &changed);
  void ShowSchedulePane(const RuleSchedule &rule);
  // As TakeSchedule: raises plat::Error before anything is written when a picker is incomplete.
  void TakeSchedulePane(RuleSchedule &rule) const;
  void EnableSchedulePane(bool bEnabled);
  QString strDaysChecked() const;
};

// Done (the default button) and Cancel (which takes no Enter by itself) of a rule window, and
// the row that puts them at the right.
void NewDoneCancel(QWidget *parent, QPushButton *&btnDone, QPushButton *&btnCancel);
QHBoxLayout *DoneCancelRow(QPushButton *btnDone, QPushButton *btnCancel);

// "All Dates; " or "mm/dd-mm/dd; ", then "All Days; " or the days and "; ", then "All Times"
// or "hh:mm AMPM-hh:mm AMPM".
QString ScheduleSummary(const RuleSchedule &rule);

// The mailbox's advanced-settings row as one flag of it is to be (strColumn is
// "GreetingsAdvanced", "NotifyAdvanced" or "LocatorAdvanced"): its UPDATE sets the flag, a new
// row's INSERT writes the other two False. strMailbox goes in as given, already quoted the way
// the caller has always sent it.
RowStore AdvancedFlagRow(const QString &strColumn, bool bValue, const QString &strMailbox);

// ---- the rule tree --------------------------------------------------------------------------

// The keys of an entry's node ("N3") and of its lines ("N3C2"), and whether n is one of the
// nine entries.
QString RuleNodeKey(int n);
QString RuleLineKey(int n, int intLine);
bool IsRuleSlot(int n);

// The tree and the buttons of the windows that list the nine entries (advanced notification,
// locator numbers), under the names they give them.
struct RuleTreePane {
  QTreeWidget *TreeView1 = nullptr;
  QPushButton *btnDone = nullptr;
  QPushButton *btnCancel = nullptr;
  QPushButton *btnEdit = nullptr;
  QPushButton *btnClear = nullptr;
  QPushButton *btnExpandAll = nullptr;

  // Makes them in parent; only Done takes Enter. Returns the button column (Done, Cancel, a
  // gap, Edit, Clear, Expand All) for the window to complete.
  QVBoxLayout *BuildRuleTreePane(QWidget *parent, const QString &strClearCaption);
};

// A tree with lines, plus and minus boxes and text.
void StyleRuleTree(QTreeWidget *tree);
QTreeWidgetItem *FindNode(const QTreeWidget *tree, const QString &strKey);
// Adds a top-level node, or a child of the node parentKey; nullptr when the key exists already
// or the parent is missing.
QTreeWidgetItem *AddTreeNode(QTreeWidget *tree, const QString &strParentKey, const QString &strKey,
                             const QString &strText);
// Sets the text of an existing node; false when there is none.
bool SetNodeText(const QTreeWidget *tree, const QString &strKey, const QString &strText);
bool RemoveNode(const QTreeWidget *tree, const QString &strKey);
QString NodeKey(const QTreeWidgetItem *item);
// The selected node's entry number and, in intField, its line (0 for the entry's own node).
// Entry 1, line 0 when nothing is selected or the key cannot be read.
int DecideRuleIndex(const QTreeWidget *tree, int &intField);
// Selects the entry's node "N" + n and scrolls it into view.
void SelectRuleNode(QTreeWidget *tree, int intRuleIndex);
// Expand All / Collapse All: expands every node or collapses them, as bExpand says, shows the
// other caption on the button and flips bExpand.
void ToggleExpandAll(QTreeWidget *tree, QPushButton *button, bool &bExpand);

} // namespace tlx
