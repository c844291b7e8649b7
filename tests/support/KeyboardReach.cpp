#include "tests/support/KeyboardReach.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

#include <algorithm>
#include <iostream>

namespace suite::test {

namespace {

// Rows taken in one view: enough to cross a view's first and last, few enough to stay quick.
constexpr int kMaxRows = 30;

bool ownControl(QWidget *window, QWidget *w) {
  return w->window() == window && w->isVisible() && w->isEnabled();
}

// The object name, else the class and the place among the window's controls of that class.
QString nameOf(QWidget *window, QWidget *w) {
  if (!w->objectName().isEmpty())
    return w->objectName();
  const char *cls = w->metaObject()->className();
  int place = 0;
  for (QWidget *other : window->findChildren<QWidget *>())
    if (other == w)
      break;
    else if (qstrcmp(other->metaObject()->className(), cls) == 0)
      ++place;
  return QStringLiteral("%1#%2").arg(QLatin1String(cls)).arg(place);
}

void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

void clickAt(QWidget *on, const QPoint &at) {
  QTest::mouseClick(on, Qt::LeftButton, {}, at);
  settle();
}

bool inside(QWidget *w, QWidget *ancestor) {
  return w != nullptr && (w == ancestor || ancestor->isAncestorOf(w));
}

// The rows of a view in the order its Down key visits them, in the column a click would take.
QModelIndexList keyRows(QAbstractItemView *view) {
  QModelIndexList rows;
  QAbstractItemModel *model = view->model();
  if (model == nullptr)
    return rows;
  const QModelIndex root = view->rootIndex();
  int column = 0;
  if (auto *table = qobject_cast<QTableView *>(view))
    while (column < model->columnCount(root) - 1 && table->isColumnHidden(column))
      ++column;
  if (auto *tree = qobject_cast<QTreeView *>(view)) {
    while (column < model->columnCount(root) - 1 && tree->isColumnHidden(column))
      ++column;
    for (QModelIndex at = model->index(0, column, root); at.isValid() && rows.size() < kMaxRows;
         at = tree->indexBelow(at))
      if (at.flags() & Qt::ItemIsEnabled)
        rows << at;
    return rows;
  }
  for (int row = 0; row < model->rowCount(root) && rows.size() < kMaxRows; ++row) {
    if (auto *table = qobject_cast<QTableView *>(view); table != nullptr && table->isRowHidden(row))
      continue;
    if (auto *list = qobject_cast<QListView *>(view); list != nullptr && list->isRowHidden(row))
      continue;
    const QModelIndex at = model->index(row, column, root);
    if (at.flags() & Qt::ItemIsEnabled)
      rows << at;
  }
  return rows;
}

void clickRow(QAbstractItemView *view, const QModelIndex &index) {
  view->scrollTo(index);
  clickAt(view->viewport(), view->visualRect(index).center());
  if (QApplication::focusWidget() != view && view->focusPolicy() != Qt::NoFocus)
    view->setFocus(Qt::MouseFocusReason);
}

bool atRow(QAbstractItemView *view, const QModelIndex &row) {
  const QModelIndex current = view->currentIndex();
  return current.isValid() && current.siblingAtColumn(row.column()) == row;
}

void clickTab(QTabBar *bar, int tab) {
  clickAt(bar, bar->tabRect(tab).center());
}

QStringList compare(const QString &where, const QStringList &byMouse,
                    const QStringList &byKeyboard) {
  QStringList out;
  if (byMouse == byKeyboard)
    return out;
  for (qsizetype i = 0; i < std::max(byMouse.size(), byKeyboard.size()); ++i) {
    const QString m = i < byMouse.size() ? byMouse.at(i) : QString();
    const QString k = i < byKeyboard.size() ? byKeyboard.at(i) : QString();
    if (m != k)
      out << QStringLiteral("%1: by mouse %2, by keyboard %3").arg(where, m, k);
  }
  return out;
}

QStringList walkView(QWidget *window, QAbstractItemView *view) {
  QStringList out;
  const QModelIndexList rows = keyRows(view);
  if (rows.size() < 2)
    return out;
  for (int i = 0; i < rows.size(); ++i) {
    const int from = i > 0 ? i - 1 : 1;
    const int key = i > 0 ? Qt::Key_Down : Qt::Key_Up;
    clickRow(view, rows.at(from));
    clickRow(view, rows.at(i));
    const QStringList byMouse = windowState(window);
    clickRow(view, rows.at(from));
    // A click may put the current row elsewhere (a tree that selects a node's head): the keys
    // go on until they reach the row, as the user's would.
    for (int press = 0; press < 2 * kMaxRows && !atRow(view, rows.at(i)); ++press) {
      pressKey(key);
      settle();
    }
    const QStringList byKeyboard = windowState(window);
    out << compare(QStringLiteral("%1 row %2").arg(nameOf(window, view)).arg(i), byMouse,
                   byKeyboard);
  }
  return out;
}

// Ctrl+Tab and Ctrl+Shift+Tab as the tab widget takes them, from the control that has the focus
// (a page's control, or the page itself when the focus is elsewhere).
void keyToTab(QTabWidget *tabs, bool forward) {
  if (!inside(QApplication::focusWidget(), tabs))
    tabs->currentWidget()->setFocus();
  if (forward)
    pressKey(Qt::Key_Tab, Qt::ControlModifier);
  else
    pressKey(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  settle();
}

QStringList walkTabs(QWidget *window, QTabWidget *tabs) {
  QStringList out;
  QTabBar *bar = tabs->tabBar();
  for (int i = 0; i < bar->count(); ++i) {
    const int from = i > 0 ? i - 1 : 1;
    clickTab(bar, from);
    clickTab(bar, i);
    const QStringList byMouse = windowState(window);
    clickTab(bar, from);
    keyToTab(tabs, i > 0);
    const QStringList byKeyboard = windowState(window);
    QStringList differences =
        compare(QStringLiteral("%1 tab %2").arg(nameOf(window, tabs)).arg(i), byMouse, byKeyboard);
    if (tabs->currentIndex() != i)
      differences << QStringLiteral("%1: Ctrl+Tab from tab %2 reached tab %3, not %4")
                         .arg(nameOf(window, tabs))
                         .arg(from)
                         .arg(tabs->currentIndex())
                         .arg(i);
    out << differences;
  }
  return out;
}

QList<QTabWidget *> tabWidgetsOf(QWidget *window) {
  QList<QTabWidget *> found;
  for (QTabWidget *tabs : window->findChildren<QTabWidget *>())
    if (ownControl(window, tabs) && tabs->count() > 1)
      found << tabs;
  return found;
}

// Runs visit once with the window as it is, then once on each tab of each tab widget, chosen
// by a click on the tab.
template <typename Visit> void eachArrangement(QWidget *window, Visit visit) {
  if (QApplication::activeWindow() != window) {
    QApplication::setActiveWindow(window);
    settle();
  }
  const QList<QTabWidget *> tabWidgets = tabWidgetsOf(window);
  visit();
  for (QTabWidget *tabs : tabWidgets) {
    const int was = tabs->currentIndex();
    for (int tab = 0; tab < tabs->count(); ++tab) {
      if (tab == was)
        continue;
      clickTab(tabs->tabBar(), tab);
      visit();
    }
    clickTab(tabs->tabBar(), was);
  }
}

QList<QWidget *> tabStops(QWidget *window) {
  QList<QWidget *> stops;
  for (QWidget *w : window->findChildren<QWidget *>()) {
    // A button the mouse can press counts, whatever its focus policy says: one the keyboard
    // cannot reach is what this walk is for.
    // (A grid's corner button belongs to the grid, whose keys select all.)
    const bool takesTab = (w->focusPolicy() & Qt::TabFocus) ||
                          (qobject_cast<QAbstractButton *>(w) != nullptr &&
                           qobject_cast<QAbstractItemView *>(w->parentWidget()) == nullptr);
    if (!ownControl(window, w) || !takesTab || w->focusProxy() != nullptr)
      continue;
    // A tab widget's bar is reached by Ctrl+Tab from any control of its pages, the road
    // mouseKeyboardDifferences takes; the window's tab order may pass it by.
    if (qobject_cast<QTabBar *>(w) != nullptr && qobject_cast<QTabWidget *>(w->parentWidget()))
      continue;
    stops << w;
  }
  return stops;
}

// One option button of a group stands for all: Tab enters a group at its checked button.
bool sameGroup(QWidget *a, QWidget *b) {
  auto *ra = qobject_cast<QRadioButton *>(a);
  auto *rb = qobject_cast<QRadioButton *>(b);
  if (ra == nullptr || rb == nullptr)
    return false;
  if (ra->group() != nullptr || rb->group() != nullptr)
    return ra->group() == rb->group();
  return ra->autoExclusive() && rb->autoExclusive() && ra->parentWidget() == rb->parentWidget();
}

// The widget a key goes to. While a modal window is up, the keys are its own: its focus child
// counts even when the platform has not (yet) made it the active window, which a window opened
// from another modal one may wait for.
QWidget *keyFocus() {
  QWidget *target = QApplication::focusWidget();
  if (QWidget *modal = QApplication::activeModalWidget();
      modal != nullptr && (target == nullptr || target->window() != modal))
    target = modal->focusWidget() != nullptr ? modal->focusWidget() : modal;
  if (target == nullptr)
    target = QApplication::activeWindow();
  return target;
}

} // namespace

void pressKey(int key, Qt::KeyboardModifiers modifiers) {
  if (QWidget *target = keyFocus(); target != nullptr)
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

QStringList windowState(QWidget *window) {
  QStringList state;
  for (QWidget *w : window->findChildren<QWidget *>()) {
    if (w->window() != window)
      continue;
    const QString on = w->isEnabled() ? QStringLiteral("on") : QStringLiteral("off");
    QString text;
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
      text = button->text();
      if (button->isCheckable())
        text += button->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
    } else if (auto *line = qobject_cast<QLineEdit *>(w)) {
      text = line->text();
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
      text = combo->currentText();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
      text = plain->toPlainText();
    } else if (auto *rich = qobject_cast<QTextEdit *>(w)) {
      text = rich->toPlainText();
    } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
      text = spin->text();
    } else {
      continue;
    }
    state << QStringLiteral("%1 (%2) \"%3\"").arg(nameOf(window, w), on, text);
  }
  return state;
}

QStringList mouseKeyboardDifferences(QWidget *window, int *walked) {
  QStringList out;
  int count = 0;
  QSet<QAbstractItemView *> done;
  eachArrangement(window, [&] {
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
      if (done.contains(view) || !ownControl(window, view) || qobject_cast<QHeaderView *>(view))
        continue;
      done.insert(view);
      ++count;
      out << walkView(window, view);
    }
  });
  for (QTabWidget *tabs : tabWidgetsOf(window)) {
    ++count;
    out << walkTabs(window, tabs);
  }
  if (walked != nullptr)
    *walked = count;
  return out;
}

QStringList controlsTabMisses(QWidget *window, int *reached) {
  QStringList missed;
  int count = 0;
  eachArrangement(window, [&] {
    const QList<QWidget *> stops = tabStops(window);
    if (stops.isEmpty())
      return;
    QList<QWidget *> seen;
    if (!inside(keyFocus(), window))
      stops.first()->setFocus(Qt::TabFocusReason);
    const auto allSeen = [&] {
      return std::all_of(stops.begin(), stops.end(), [&](QWidget *stop) {
        return std::any_of(seen.begin(), seen.end(),
                           [&](QWidget *s) { return s == stop || sameGroup(s, stop); });
      });
    };
    for (qsizetype press = 0; press < 2 * stops.size() + 8 && !allSeen(); ++press) {
      if (QWidget *focus = keyFocus(); focus != nullptr && !seen.contains(focus))
        seen << focus;
      pressKey(Qt::Key_Tab);
      settle();
    }
    if (QWidget *focus = keyFocus(); focus != nullptr && !seen.contains(focus))
      seen << focus;
    for (QWidget *stop : stops) {
      const bool hit = std::any_of(seen.begin(), seen.end(),
                                   [&](QWidget *s) { return s == stop || sameGroup(s, stop); });
      const QString name = nameOf(window, stop);
      if (hit)
        ++count;
      else if (!missed.contains(name))
        missed << name;
    }
  });
  if (reached != nullptr)
    *reached = count;
  return missed;
}

void expectKeyboardReach(QWidget *window) {
  SCOPED_TRACE(window->objectName().toStdString());
  QApplication::setActiveWindow(window);
  EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  int walked = 0;
  const QStringList differences = mouseKeyboardDifferences(window, &walked);
  EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();
  int reached = 0;
  const QStringList missed = controlsTabMisses(window, &reached);
  EXPECT_TRUE(missed.isEmpty()) << "not reached by Tab: "
                                << missed.join(QLatin1Char('\n')).toStdString();
  std::cout << window->objectName().toStdString() << ": " << walked
            << " lists, trees, grids and tab bars, " << reached << " controls reached by Tab\n";
}

} // namespace suite::test
