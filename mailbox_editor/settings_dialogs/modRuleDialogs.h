#pragma once

// What the rule windows share: the day boxes, the date and time pickers, the schedule summary
// and the rule tree whose nodes are found by their keys ("N3" an entry, "N3C2" its second line).

#include "platform/runtime/OleDate.h"

#include <QString>

#include <array>
#include <functional>

class QCheckBox;
class QObject;
class QPushButton;
class QDateEdit;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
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

// "All Dates; " or "mm/dd-mm/dd; ", then "All Days; " or the days and "; ", then "All Times"
// or "hh:mm AMPM-hh:mm AMPM".
QString ScheduleSummary(const RuleSchedule &rule);

// ---- the rule tree --------------------------------------------------------------------------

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
