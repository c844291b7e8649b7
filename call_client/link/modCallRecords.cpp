/*
 * Implements the tree-item helpers. A call node is found by a linear scan of top-level items
 * comparing NodeKeyRole, and its id is parsed back from that key. Bits, image and line tags all
 * live in item data roles, with NodeTagRole shared between a call's bits and its lines' tags. Hold
 * times are readings of a clock that is either a function set by SetHoldClock or a process-wide
 * monotonic timer; HoldSeconds subtracts a line's stored reading from the current one.
 */
#include "call_client/link/modCallRecords.h"

#include "call_client/link/HoxIcons.h"
#include "platform/runtime/Error.h"

#include <QElapsedTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <climits>

namespace hox {

namespace {

// A function-local static, so the settable clock exists on first use whatever the order of static
// initialisation; an empty function means the steady clock.
std::function<qint64()> &holdClock() {
  static std::function<qint64()> clock;
  return clock;
}

qint64 steadyMs() {
  // The timer starts on the first call, so readings are milliseconds since then and only compare
  // with other readings in the same process.
  static const QElapsedTimer started = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return started.elapsed();
}

// Any key other than Holding or Active, including "New", maps to the PHONE icon.
QString iconOfImage(const QString &imageKey) {
  if (imageKey == QLatin1String("Holding"))
    return QStringLiteral("HOLD");
  if (imageKey == QLatin1String("Active"))
    return QStringLiteral("CALL");
  return QStringLiteral("PHONE");
}

} // namespace

QString CallKey(int id) {
  return QStringLiteral("k") + QString::number(id);
}

std::optional<int> CallIdOfKey(const QString &key) {
  bool ok = false;
  // The first character is dropped without being checked. For example, "k17" gives 17, while
  // "k40000" fails the range test below.
  const int id = key.mid(1).toInt(&ok);
  // A key shorter than two characters, a non-number or an id outside the signed 16-bit range
  // yields nullopt.
  if (key.size() < 2 || !ok || id < -32768 || id > 32767)
    return std::nullopt;
  return id;
}

QTreeWidgetItem *FindCallNode(QTreeWidget *tree, const QString &key) {
  if (tree == nullptr)
    return nullptr;
  // Only top-level items are scanned; detail lines carry no key and could never match anyway.
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem *node = tree->topLevelItem(i);
    if (node->data(0, NodeKeyRole).toString() == key)
      return node;
  }
  return nullptr;
}

QTreeWidgetItem *FindCallNode(QTreeWidget *tree, int id) {
  return FindCallNode(tree, CallKey(id));
}

QTreeWidgetItem *CallNodeOf(QTreeWidgetItem *node) {
  if (node == nullptr)
    return nullptr;
  // Calls are one level deep, so a detail line's parent is always its call node.
  return node->parent() != nullptr ? node->parent() : node;
}

QString NodeKey(const QTreeWidgetItem *node) {
  return node != nullptr ? node->data(0, NodeKeyRole).toString() : QString();
}

std::optional<int> CallIdOf(QTreeWidgetItem *node) {
  QTreeWidgetItem *call = CallNodeOf(node);
  if (call == nullptr)
    return std::nullopt;
  return CallIdOfKey(NodeKey(call));
}

int NodeBits(const QTreeWidgetItem *callNode) {
  return callNode != nullptr ? callNode->data(0, NodeTagRole).toInt() : 0;
}

void SetNodeBits(QTreeWidgetItem *callNode, int bits) {
  // The bits are stored as qint16, so bits above 16 do not survive; NodeBits reads them back with
  // toInt.
  if (callNode != nullptr)
    callNode->setData(0, NodeTagRole, qint16(bits));
}

QString NodeImage(const QTreeWidgetItem *callNode) {
  return callNode != nullptr ? callNode->data(0, NodeImageRole).toString() : QString();
}

void SetNodeImage(QTreeWidgetItem *callNode, const QString &imageKey) {
  if (callNode == nullptr)
    return;
  callNode->setData(0, NodeImageRole, imageKey);
  // The icon is reset on every image change, so the icon and NodeImageRole always agree.
  callNode->setIcon(0, HoxIcon(iconOfImage(imageKey)));
}

QVariant NodeTag(const QTreeWidgetItem *line) {
  return line != nullptr ? line->data(0, NodeTagRole) : QVariant();
}

void SetNodeTag(QTreeWidgetItem *line, const QVariant &tag) {
  if (line != nullptr)
    line->setData(0, NodeTagRole, tag);
}

QTreeWidgetItem *AddCallNode(QTreeWidget *tree, int id) {
  // A taken id throws before any item is made, leaving the tree unchanged.
  if (FindCallNode(tree, id) != nullptr)
    throw plat::Error(35602, QStringLiteral("Key is not unique in collection"));
  auto *node = new QTreeWidgetItem(QStringList{kCallerFromSelvane});
  node->setData(0, NodeKeyRole, CallKey(id));
  // The bits are set explicitly so NodeTagRole holds 0 from the start rather than being empty.
  SetNodeBits(node, 0);
  SetNodeImage(node, QStringLiteral("New"));
  tree->addTopLevelItem(node);
  node->setExpanded(false);
  return node;
}

QTreeWidgetItem *AddDetailLine(QTreeWidgetItem *callNode, const QString &text,
                               const QVariant &tag) {
  auto *line = new QTreeWidgetItem(QStringList{text});
  // An invalid tag leaves NodeTagRole empty, so a line becomes the hold-time line only when given
  // a qint64.
  if (tag.isValid())
    line->setData(0, NodeTagRole, tag);
  callNode->addChild(line);
  return line;
}

QTreeWidgetItem *HoldTimeLine(QTreeWidgetItem *callNode) {
  if (callNode == nullptr)
    return nullptr;
  for (int i = 0; i < callNode->childCount(); ++i) {
    QTreeWidgetItem *line = callNode->child(i);
    // The hold line is recognised by its tag's type (qint64 gives LongLong), not by its text; the
    // first such child wins.
    if (line->data(0, NodeTagRole).typeId() == QMetaType::LongLong)
      return line;
  }
  return nullptr;
}

bool RemoveCallNode(QTreeWidget *tree, int id) {
  QTreeWidgetItem *node = FindCallNode(tree, id);
  if (node == nullptr)
    return false;
  // Deleting the item removes it from the tree along with its detail lines.
  delete node;
  return true;
}

void SetHoldClock(std::function<qint64()> clock) {
  holdClock() = std::move(clock);
}

qint64 HoldClockNow() {
  return holdClock() ? holdClock()() : steadyMs();
}

int HoldSeconds(const QTreeWidgetItem *line) {
  const QVariant tag = line != nullptr ? line->data(0, NodeTagRole) : QVariant();
  if (tag.typeId() != QMetaType::LongLong)
    return -1;
  const qint64 ms = HoldClockNow() - tag.toLongLong();
  // A reading ahead of the clock gives 0, and huge spans cap at INT_MAX. For example, stored 5000
  // and now 12750 gives 7750 ms, which is 7 seconds after truncation.
  return ms < 0 ? 0 : static_cast<int>(std::min<qint64>(ms / 1000, INT_MAX));
}

} // namespace hox
