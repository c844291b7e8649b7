#pragma once

// Calls are not objects: a call is a top-level node of the call window's tree, keyed "k" + its
// connection id, with its detail lines as children and its flag bits in the node's tag. These
// helpers are the one place that knows how a key, a tag and an image sit on a QTreeWidgetItem,
// so that the listener, the routing and the console's handlers read them alike.
//
//   call node:  data(0, NodeKeyRole) "k<id>", data(0, NodeTagRole) int bits (0 when created),
//               data(0, NodeImageRole) "New" / "Active" / "Holding" (the icon follows it)
//   detail line: no key, no image; NodeTagRole empty, a qint64 on the "Time On Hold=" line (the
//               hold clock's reading when the call arrived), the local wave path on "Caller's
//               Recorded Name"
//
// Nodes are never kept across a point where the event loop runs: find them again by key.

#include <QString>
#include <QTime>
#include <QVariant>

#include <functional>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace hox {

inline constexpr int NodeKeyRole = 0x0100;       // Qt::UserRole
inline constexpr int NodeTagRole = 0x0100 + 1;   // bits of a call node, tag of a detail line
inline constexpr int NodeImageRole = 0x0100 + 2; // image key of a call node

// The flag bits of a call node's tag.
enum CallBits : int {
  CallActionable = 1, // Accept and the action buttons are enabled for the call
  CallNameKnown = 2,  // recorded name fetched, or no sound device: Request Caller Name off
  CallIdKnown = 4,    // caller id entered: Request Caller ID off
  CallPresented = 8,  // the user has been alerted to the call
  CallAttended = 16,  // the user has acted on the call
  CallKeepMask = 30,  // clears CallActionable, keeps the others
};

inline const QString kCallerFromSelvane = QStringLiteral("Caller from Selvane");
inline const QString kHoldTimeLine = QStringLiteral("Time On Hold=");
inline const QString kRecordedNameLine = QStringLiteral("Caller's Recorded Name");
inline const QString kNoRecordedNameLine = QStringLiteral("Caller's Recorded Name Unavailable");

// "k" + id.
QString CallKey(int id);
// The id a key names ("k17" -> 17); std::nullopt when the rest is no 16-bit number.
std::optional<int> CallIdOfKey(const QString &key);

// The top-level node with the key; nullptr when there is none.
QTreeWidgetItem *FindCallNode(QTreeWidget *tree, const QString &key);
QTreeWidgetItem *FindCallNode(QTreeWidget *tree, int id);
// The call a node belongs to: the node itself when it has no parent, else its parent.
QTreeWidgetItem *CallNodeOf(QTreeWidgetItem *node);
QString NodeKey(const QTreeWidgetItem *node);
// The id of the call a node (call node or detail line) belongs to.
std::optional<int> CallIdOf(QTreeWidgetItem *node);

// The call node's bits (0 when never set) and their change.
int NodeBits(const QTreeWidgetItem *callNode);
void SetNodeBits(QTreeWidgetItem *callNode, int bits);

// The image key of a call node and its change ("New", "Active", "Holding"; the icon is the
// program's PHONE, CALL or HOLD).
QString NodeImage(const QTreeWidgetItem *callNode);
void SetNodeImage(QTreeWidgetItem *callNode, const QString &imageKey);

// A detail line's tag: a hold-clock reading on the hold-time line, a path on the recorded-name
// line.
QVariant NodeTag(const QTreeWidgetItem *line);
void SetNodeTag(QTreeWidgetItem *line, const QVariant &tag);

// Appends a call node ("Caller from Selvane", image "New", bits 0) after the others. Raises
// plat::Error 35602 when the key is taken.
QTreeWidgetItem *AddCallNode(QTreeWidget *tree, int id);
// Appends a detail line as the last child of a call node.
QTreeWidgetItem *AddDetailLine(QTreeWidgetItem *callNode, const QString &text,
                               const QVariant &tag = {});
// The call's hold-time line: the child whose tag is a hold-clock reading; nullptr when none.
QTreeWidgetItem *HoldTimeLine(QTreeWidgetItem *callNode);
// Removes the call node with its lines; false when there was none.
bool RemoveCallNode(QTreeWidget *tree, int id);

// The clock of the hold and no-answer supervision, in milliseconds: a monotonic clock, so that
// neither a daylight-saving change nor a clock set by hand moves a hold time (tests set their
// own; empty restores the steady clock).
void SetHoldClock(std::function<qint64()> clock);
qint64 HoldClockNow();
// Whole seconds since the arrival the hold-time line's tag holds; -1 for a line without one.
int HoldSeconds(const QTreeWidgetItem *line);

} // namespace hox
