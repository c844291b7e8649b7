#include "platform/ui/WaitGuard.h"

#include "platform/runtime/WaitNotice.h"
#include "platform/ui/MsgBox.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <QtDebug>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace plat::ui {

namespace {

// The guards alive, oldest first.
std::vector<WaitGuard *> &guards() {
  static std::vector<WaitGuard *> list;
  return list;
}

// Windows whose close arrived during a wait.
std::vector<QPointer<QWidget>> &heldCloses() {
  static std::vector<QPointer<QWidget>> list;
  return list;
}

// Those among them whose close came from the window manager: it is carried out the same way,
// so that a window asking the user before it closes still asks.
std::vector<QPointer<QWidget>> &spontaneousCloses() {
  static std::vector<QPointer<QWidget>> list;
  return list;
}

bool contains(const std::vector<QPointer<QWidget>> &list, const QWidget *window) {
  return std::any_of(list.begin(), list.end(),
                     [window](const QPointer<QWidget> &w) { return w == window; });
}

void drop(std::vector<QPointer<QWidget>> &list, const QWidget *window) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [window](const QPointer<QWidget> &w) { return w == window || !w; }),
             list.end());
}

QWidget *topLevelOf(QWidget *window) {
  return window != nullptr ? window->window() : nullptr;
}

bool isHeld(const QWidget *window) {
  return contains(heldCloses(), window);
}

// Dialogs whose close was held while they were shown: one hidden by the time the close is
// carried out has ended already (done() hides it), and is not closed again.
std::vector<QPointer<QWidget>> &dialogsHeldShown() {
  static std::vector<QPointer<QWidget>> list;
  return list;
}

// Windows whose held close interrupted a wait: the boxes that report it are not shown.
std::vector<QPointer<QWidget>> &interruptedCloses() {
  static std::vector<QPointer<QWidget>> list;
  return list;
}

// Windows whose waits the user left with Escape while only reads were under way: the waits they
// start until their last guard ends are cut short too, no change leaves, and the boxes of the
// window that would report the interruption are not shown. The window stays.
std::vector<QPointer<QWidget>> &escapedWindows() {
  static std::vector<QPointer<QWidget>> list;
  return list;
}

// True when the user cut the window's waits short (its close or Escape) and they have not ended.
bool cutByUser(const QWidget *window) {
  return contains(interruptedCloses(), window) || contains(escapedWindows(), window);
}

// The longest a wait may last that neither can be cut short nor has a cancel, for a window with
// only reads under way: the user sees it end at once.
constexpr qint64 kAtOnceMs = 500;

// Windows greyed by a held close that nothing could cut short.
std::vector<QPointer<QWidget>> &greyedCloses() {
  static std::vector<QPointer<QWidget>> list;
  return list;
}

// The waits that run events now, with the window each belongs to.
struct RunningWait {
  plat::WaitNotice *notice;
  QPointer<QWidget> window;
};

std::vector<RunningWait> &runningWaits() {
  static std::vector<RunningWait> list;
  return list;
}

// The network waits that only read, as they ran (WaitGuard::readOnlyWaitsSeen).
std::vector<WaitGuard::SeenWait> &waitsSeen() {
  static std::vector<WaitGuard::SeenWait> list;
  return list;
}

// The waits on a peer across the network: the protocol controls' replies and the sends.
bool isNetworkWait(const plat::WaitNotice &notice) {
  const QLatin1String what(notice.what());
  return what == QLatin1String("FTP reply") || what == QLatin1String("mail reply") ||
         what == QLatin1String("TCP send");
}

WaitGuard::UnguardedWaitHandler &unguardedHandler() {
  static WaitGuard::UnguardedWaitHandler handler;
  return handler;
}

void reportUnguarded(const QString &report) {
  if (unguardedHandler()) {
    unguardedHandler()(report);
    return;
  }
  // Once per primitive and window, so that a long wait does not flood the log.
  static std::set<QString> told;
  if (told.insert(report).second)
    qWarning().noquote() << report;
}

const char *const kWaitWindow = "plat_ui_waitWindow";

// The window an object belongs to: the window named for it or one of its parents
// (WaitGuard::belongsTo), else the first widget among it and its parents.
QWidget *windowOf(const QObject *object) {
  for (const QObject *o = object; o != nullptr; o = o->parent()) {
    const QVariant named = o->property(kWaitWindow);
    if (named.isValid())
      if (auto *window = qobject_cast<QWidget *>(named.value<QObject *>()))
        return window->window();
    if (o->isWidgetType())
      return const_cast<QWidget *>(static_cast<const QWidget *>(o))->window();
  }
  return nullptr;
}

// True when window's parents lead to the window below.
bool isOver(const QWidget *window, const QWidget *below) {
  for (const QWidget *p = window->parentWidget(); p != nullptr; p = p->parentWidget())
    if (p->window() == below)
      return true;
  return false;
}

bool anyWindowShown() {
  const QWidgetList windows = QApplication::topLevelWidgets();
  return std::any_of(windows.begin(), windows.end(),
                     [](const QWidget *w) { return w->isVisible(); });
}

QString nameOf(const QWidget *window) {
  if (window == nullptr)
    return QStringLiteral("(no window)");
  const QString name = window->objectName();
  return name.isEmpty() ? QString::fromLatin1(window->metaObject()->className()) : name;
}

const char *const kIndependent = "plat_ui_waitIndependent";

// The widget an object that takes input belongs to: itself, or the nearest widget among its
// parents (a shortcut's or an action's owner).
QWidget *widgetOf(QObject *object) {
  for (QObject *o = object; o != nullptr; o = o->parent())
    if (o->isWidgetType())
      return static_cast<QWidget *>(o);
  return nullptr;
}

// The user's input, which a waiting window refuses; a close is not among it.
bool isUserInput(QEvent::Type type) {
  switch (type) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::Wheel:
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::ShortcutOverride:
  case QEvent::Shortcut:
  case QEvent::ContextMenu:
  case QEvent::DragEnter:
  case QEvent::DragMove:
  case QEvent::Drop:
  case QEvent::InputMethod:
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TabletPress:
  case QEvent::TabletMove:
  case QEvent::TabletRelease:
  case QEvent::NativeGesture:
    return true;
  default:
    return false;
  }
}

// The widgets a user types into, clicks or turns.
bool takesInput(const QWidget *widget) {
  if (const auto *line = qobject_cast<const QLineEdit *>(widget))
    return !line->isReadOnly();
  if (const auto *text = qobject_cast<const QTextEdit *>(widget))
    return !text->isReadOnly();
  if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
    return !plain->isReadOnly();
  return qobject_cast<const QAbstractButton *>(widget) != nullptr ||
         qobject_cast<const QAbstractSlider *>(widget) != nullptr ||
         qobject_cast<const QAbstractSpinBox *>(widget) != nullptr ||
         qobject_cast<const QComboBox *>(widget) != nullptr ||
         qobject_cast<const QAbstractItemView *>(widget) != nullptr ||
         qobject_cast<const QTabBar *>(widget) != nullptr ||
         qobject_cast<const QMenuBar *>(widget) != nullptr;
}

// Each waiting window's cursor as it was before its first guard.
struct SavedCursor {
  QPointer<QWidget> window;
  bool own = false;
  QCursor cursor;
};

std::vector<SavedCursor> &savedCursors() {
  static std::vector<SavedCursor> list;
  return list;
}

void showBusy(QWidget *window) {
  savedCursors().push_back({window, window->testAttribute(Qt::WA_SetCursor), window->cursor()});
  window->setCursor(Qt::BusyCursor);
}

void showIdle(QWidget *window) {
  auto &list = savedCursors();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->window != window)
      continue;
    if (it->own)
      window->setCursor(it->cursor);
    else
      window->unsetCursor();
    list.erase(it);
    break;
  }
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const SavedCursor &c) { return c.window == nullptr; }),
             list.end());
}

// An open cell editor of an item view that holds widget (the focus), with its view.
std::pair<QAbstractItemView *, QWidget *> cellEditorOf(QWidget *widget) {
  for (QWidget *w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
    QWidget *viewport = w->parentWidget();
    auto *view =
        viewport != nullptr ? qobject_cast<QAbstractItemView *>(viewport->parentWidget()) : nullptr;
    // The view commits a widget only if it is one of its editors.
    if (view != nullptr && view->viewport() == viewport)
      return {view, w};
  }
  return {nullptr, nullptr};
}

// A keyboard command ends an open editor first, as a click on the command would: the typed
// cell goes to its model, and a command that takes focus on a click takes it (so a box editor
// finishes its text as it does when the focus leaves it). False when the window refused that
// focus change with a box (the text left is not valid): the command then does not act, as its
// click would not.
bool commitEditorFor(QObject *receiver, QEvent *event) {
  QWidget *focus = QApplication::focusWidget();
  if (focus == nullptr)
    return true;
  const auto [view, editor] = cellEditorOf(focus);
  if (event->type() == QEvent::KeyPress) {
    // Enter or Return on the editor itself, which the dialog's default button may take next.
    if (view != nullptr && receiver == focus)
      QMetaObject::invokeMethod(view, "commitData", Qt::DirectConnection, Q_ARG(QWidget *, editor));
    return true;
  }
  if (view != nullptr)
    QMetaObject::invokeMethod(view, "commitData", Qt::DirectConnection, Q_ARG(QWidget *, editor));
  QWidget *command = receiver->isWidgetType() ? static_cast<QWidget *>(receiver) : nullptr;
  if (command != nullptr && command != focus && command->isEnabled() &&
      (command->focusPolicy() & Qt::ClickFocus) != 0 && command->window() == focus->window()) {
    const int boxes = boxesRaised();
    command->setFocus(Qt::ShortcutFocusReason);
    if (boxesRaised() != boxes && QApplication::focusWidget() != command)
      return false;
  }
  return true;
}

// How many boxes had been raised when the last click's focus change began.
int &boxesAtFocusChange() {
  static int count = -1;
  return count;
}

// The press a refused focus change ended: its release is dropped too.
QPointer<QWidget> &refusedPress() {
  static QPointer<QWidget> widget;
  return widget;
}

// False for a press whose focus change the window refused with a box (the box being left is not
// valid), and for its release: the click does not act, whatever the command.
bool clickGoesOn(QObject *receiver, QEvent *event) {
  if (!receiver->isWidgetType() || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
    return true;
  auto *widget = static_cast<QWidget *>(receiver);
  if (event->type() == QEvent::MouseButtonRelease) {
    if (refusedPress() != widget)
      return true;
    refusedPress() = nullptr;
    return false;
  }
  refusedPress() = nullptr;
  QWidget *focus = QApplication::focusWidget();
  const bool refused = (widget->focusPolicy() & Qt::ClickFocus) != 0 && widget->isEnabled() &&
                       focus != nullptr && focus != widget && !widget->isAncestorOf(focus) &&
                       focus->window() == widget->window() && boxesAtFocusChange() >= 0 &&
                       boxesRaised() != boxesAtFocusChange();
  if (!refused)
    return true;
  boxesAtFocusChange() = -1;
  refusedPress() = widget;
  return false;
}

// Closes the window as asked, once no modal window is open over it: a modal window's caller may
// still use what the window frees on closing (and the window manager's close would be refused).
// A hidden window (in the tray, say) is closed too; a window already gone is skipped.
void carryOutClose(QWidget *window, bool spontaneous, int delayMs) {
  constexpr int kModalRetryMs = 50;
  QTimer::singleShot(delayMs, window, [window, spontaneous] {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != window) {
      carryOutClose(window, spontaneous, kModalRetryMs);
      return;
    }
    drop(interruptedCloses(), window);
    const bool ended = contains(dialogsHeldShown(), window) && !window->isVisible();
    drop(dialogsHeldShown(), window);
    if (contains(greyedCloses(), window)) {
      drop(greyedCloses(), window);
      window->setEnabled(true); // a close the window refuses (it asks first) leaves it usable
    }
    if (ended)
      return;
    if (spontaneous && window->isVisible() && window->windowHandle() != nullptr)
      window->windowHandle()->close();
    else
      window->close();
  });
}

} // namespace

// Judges each wait that runs events against the guards, and remembers it for a close to cut short.
class WaitWatcher : public plat::WaitNotice::Watcher {
public:
  static void install() {
    static WaitWatcher watcher;
    plat::WaitNotice::setWatcher(&watcher);
  }

  void waitStarted(plat::WaitNotice &notice) override {
    QWidget *window = windowOf(notice.owner());
    bool guarded = false;
    if (window != nullptr) {
      // A window opened over the owner's (the To window over the player) that waits with the
      // owner's objects: the wait is that window's.
      QWidget *innermost = innermostShownGuardWindow();
      if (innermost != nullptr && innermost != window && isOver(innermost, window))
        window = innermost;
      guarded = WaitGuard::busy(window);
      if (!guarded)
        reportUnguarded(QStringLiteral("A wait (%1) ran with no wait guard of its window %2.")
                            .arg(QString::fromLatin1(notice.what()), nameOf(window)));
    } else {
      // An object outside every window waits for the window it was named to belong to
      // (belongsTo), else for no window: another window's guard says nothing about it.
      guarded = noWindowGuardLives() || !anyWindowShown();
      if (!guarded)
        reportUnguarded(
            QStringLiteral("A wait (%1) of %2, which belongs to no window, ran with no NoWindow "
                           "guard (name its window with belongsTo).")
                .arg(QString::fromLatin1(notice.what()),
                     notice.owner() != nullptr
                         ? QString::fromLatin1(notice.owner()->metaObject()->className())
                         : QStringLiteral("nothing")));
    }
    if (guarded && !leavable(notice, window))
      reportUnguarded(
          QStringLiteral("A wait that cannot be left: %1 of %2 has no bound and no live Cancel.")
              .arg(QString::fromLatin1(notice.what()), nameOf(window)));
    else if (guarded && window != nullptr && !leftAtOnce(notice, window))
      reportUnguarded(
          QStringLiteral("A wait that only reads cannot be left at once: %1 of %2 may last %3 ms, "
                         "and neither can be cut short nor has a live Cancel.")
              .arg(QString::fromLatin1(notice.what()), nameOf(window))
              .arg(notice.bound()));
    if (guarded && window != nullptr)
      checkInputRefused(notice, window);
    if (isNetworkWait(notice) && (window == nullptr || !changeUnderWay(window)))
      noteSeen(notice, window);
    runningWaits().push_back({&notice, window});
    // A wait that starts after the user cut its window's waits short (a close, Escape) ends at
    // once.
    if (window != nullptr && cutByUser(window))
      notice.interrupt();
  }

  // A change leaving owner's control: the waits of its window hold their close for the change's
  // outcome from now on, unless that close already cut them short (the change stays unsent).
  bool changeLeaving(const QObject *owner) override {
    QWidget *window = windowOf(owner);
    if (window == nullptr)
      return true;
    QWidget *innermost = innermostShownGuardWindow();
    if (innermost != nullptr && innermost != window && isOver(innermost, window))
      window = innermost;
    if (cutByUser(window))
      return false;
    for (WaitGuard *guard : guards())
      if (guard->m_window == window)
        guard->holdForChange();
    return true;
  }

  static void noteSeen(const plat::WaitNotice &notice, const QWidget *window) {
    const auto &list = guards();
    WaitGuard::SeenWait seen{window != nullptr ? window->objectName() : QString(),
                             QString::fromLatin1(notice.what()),
                             std::any_of(list.begin(), list.end(), [window](const WaitGuard *g) {
                               return g->m_window == window && !g->m_command.isEmpty();
                             })};
    auto &all = waitsSeen();
    if (std::find(all.begin(), all.end(), seen) == all.end())
      all.push_back(std::move(seen));
  }

  // The window of the innermost guard that names a shown window.
  static QWidget *innermostShownGuardWindow() {
    for (auto it = guards().rbegin(); it != guards().rend(); ++it) {
      QWidget *w = (*it)->m_window.data();
      if (w != nullptr && w->isVisible())
        return w;
    }
    return nullptr;
  }

  static bool noWindowGuardLives() {
    const auto &list = guards();
    return std::any_of(list.begin(), list.end(),
                       [](const WaitGuard *guard) { return guard->m_noWindow; });
  }

  // A wait the user can leave: it ends within its bound, or a guard of its window has a cancel
  // that its Cancel, Escape and close run (none while a change under way holds the close). A
  // wait of no window has no window to leave it from: only its bound ends it.
  static bool leavable(const plat::WaitNotice &notice, const QWidget *window) {
    if (notice.bounded())
      return true;
    return window != nullptr && liveCancel(window) != nullptr;
  }

  // A wait of a window with no change under way ends at once when its user leaves it: a close or
  // Escape cuts it short, a live cancel ends it, or it is over within a moment. Only a change
  // that has left holds its window, for its outcome.
  static bool leftAtOnce(const plat::WaitNotice &notice, const QWidget *window) {
    if (changeUnderWay(window) || notice.interruptible() || liveCancel(window) != nullptr)
      return true;
    return notice.bounded() && notice.bound() <= kAtOnceMs;
  }

  static bool changeUnderWay(const QWidget *window) {
    const auto &list = guards();
    return std::any_of(list.begin(), list.end(), [window](const WaitGuard *guard) {
      return guard->m_window == window && guard->m_change;
    });
  }

  // The cancel a close, Escape or the Cancel of the waiting window runs now, if any.
  static std::function<void()> liveCancel(const QWidget *window) {
    const auto &list = guards();
    if (changeUnderWay(window))
      return {};
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if ((*it)->m_window == window && (*it)->m_cancel)
        return (*it)->m_cancel;
    return {};
  }

  // Every input widget a user could reach during the wait, in the waiting window, the windows
  // over it and the windows it is over, either refuses input or was named as taking it (the
  // wait's Cancel, a command independent of the wait). Windows under a modal window take none;
  // the modal windows shown during the wait are its own questions.
  static void checkInputRefused(const plat::WaitNotice &notice, QWidget *window) {
    std::vector<QWidget *> windows{window};
    for (QWidget *p = window->parentWidget(); p != nullptr; p = p->parentWidget())
      if (p->isWindow())
        windows.push_back(p);
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops)
      if (top != window && top->isVisible() && isOver(top, window))
        windows.push_back(top);
    // A modal waiting window covers the others even before it is registered as modal (its
    // load runs while it is being shown).
    QWidget *modal = window->isModal() ? window : QApplication::activeModalWidget();
    QStringList live;
    for (QWidget *top : windows) {
      if (!top->isVisible() || (modal != nullptr && top != modal && !isOver(top, modal)))
        continue;
      if (top->isModal() && !WaitGuard::refusesInput(top))
        continue; // a question or dialog of the wait
      const QList<QWidget *> widgets = top->findChildren<QWidget *>();
      for (QWidget *widget : widgets) {
        if (widget->window() != top || !takesInput(widget) || !widget->isVisible() ||
            !widget->isEnabled() || WaitGuard::refusesInput(widget) || isNamedLive(widget))
          continue;
        const QString name = widget->objectName();
        live << nameOf(top) + QLatin1Char('.') +
                    (name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                    : name);
      }
    }
    if (!live.isEmpty())
      reportUnguarded(QStringLiteral("A wait (%1) of window %2 left input to %3 live.")
                          .arg(QString::fromLatin1(notice.what()), nameOf(window),
                               live.join(QStringLiteral(", "))));
  }

  // A widget named to take input during its window's waits: the wait's Cancel or an
  // independent command (or a widget inside one).
  static bool isNamedLive(const QWidget *widget) {
    for (const QWidget *w = widget; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget()) {
      if (w->property(kIndependent).toBool())
        return true;
      for (const WaitGuard *guard : guards())
        if (guard->m_cancelWidget == w)
          return true;
    }
    return false;
  }

  void waitEnded(plat::WaitNotice &notice) override {
    auto &list = runningWaits();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const RunningWait &w) { return w.notice == &notice; }),
               list.end());
  }
};

// Installed with the first guard at the latest; this makes it so from the start.
const bool watcherInstalled = (WaitWatcher::install(), true);

// Holds the closes of the windows that wait; one object serves them all.
class WaitCloseFilter : public QObject {
public:
  static WaitCloseFilter *instance() {
    static auto *filter = new WaitCloseFilter;
    return filter;
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Close || !watched->isWidgetType())
      return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!WaitGuard::busy(window))
      return false;
    event->ignore();
    if (!isHeld(window)) {
      heldCloses().emplace_back(window);
      if (qobject_cast<QDialog *>(window) != nullptr && window->isVisible())
        dialogsHeldShown().emplace_back(window);
    }
    if (event->spontaneous() && !contains(spontaneousCloses(), window))
      spontaneousCloses().emplace_back(window);
    // A change to the server under way is not cut: the close waits for its outcome.
    if (changeUnderWay(window)) {
      if (window->isEnabled() && !contains(greyedCloses(), window)) {
        greyedCloses().emplace_back(window);
        window->setEnabled(false);
      }
      return true;
    }
    // The innermost wait with a cancel of its own turns the close into that cancel.
    if (const std::function<void()> cancel = innermostCancel(window)) {
      cancel();
      return true;
    }
    // Else the waits of the window that can be cut short are (and those it starts before the
    // close is carried out), and the window goes at once; where none can, the window shows that
    // it closes when the wait ends.
    if (!contains(interruptedCloses(), window))
      interruptedCloses().emplace_back(window);
    if (!WaitGuard::interruptWaits(window) && window->isEnabled() &&
        !contains(greyedCloses(), window)) {
      greyedCloses().emplace_back(window);
      window->setEnabled(false);
    }
    return true;
  }

  static bool changeUnderWay(const QWidget *window) { return WaitWatcher::changeUnderWay(window); }

  static std::function<void()> innermostCancel(const QWidget *window) {
    auto &list = guards();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if ((*it)->m_window == window && (*it)->m_cancel)
        return (*it)->m_cancel;
    return {};
  }
};

// Refuses the user's input to the waiting windows (see WaitGuard), and has a keyboard command
// end an open editor first; one object on the application serves every window.
class WaitInputFilter : public QObject {
public:
  static void install() {
    static QPointer<QCoreApplication> installedOn;
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr || installedOn == app)
      return;
    installedOn = app;
    static auto *filter = new WaitInputFilter;
    app->installEventFilter(filter);
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    // A click's focus change (a refusal puts the focus back for another reason).
    if (type == QEvent::FocusAboutToChange &&
        static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason)
      boxesAtFocusChange() = boxesRaised();
    if (!isUserInput(type))
      return false;
    if (!guards().empty() && escapeOfWaitingWindow(watched, event))
      return true;
    if (!guards().empty() && refuse(watched, event))
      return true;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)
      return !clickGoesOn(watched, event);
    if (type == QEvent::Shortcut ||
        (type == QEvent::KeyPress && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return ||
                                      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter)))
      return !commitEditorFor(watched, event);
    return false;
  }

private:
  // Escape on a waiting window (its Cancel with the focus included) is the wait's cancel where it
  // has one; else, while only reads are under way, it cuts the window's waits short, and while a
  // change that has left is under way (or on a command named independent of the waits) it is
  // dropped. It never rejects a waiting dialog behind the wait's back: the window stays.
  static bool escapeOfWaitingWindow(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride &&
         type != QEvent::KeyRelease) ||
        static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
      return false;
    QWidget *widget = widgetOf(watched);
    if (widget == nullptr || !WaitGuard::busy(widget->window()))
      return false;
    if (type == QEvent::KeyPress) {
      QWidget *window = widget->window();
      if (const std::function<void()> cancel = WaitWatcher::liveCancel(window)) {
        cancel();
      } else if (!WaitWatcher::changeUnderWay(window) && !withinIndependent(widget) &&
                 WaitGuard::interruptWaits(window)) {
        // The command was left: the waits it starts until it ends are cut too.
        if (!contains(escapedWindows(), window))
          escapedWindows().emplace_back(window);
      }
    }
    event->accept();
    return true;
  }

  // A widget named independent of its window's waits, or one inside it: a key there is meant for
  // it, never a leave of the wait.
  static bool withinIndependent(const QWidget *widget) {
    for (const QWidget *w = widget; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget())
      if (WaitGuard::isIndependent(w))
        return true;
    return false;
  }

  static bool refuse(QObject *watched, QEvent *event) {
    QWidget *widget = widgetOf(watched);
    if (widget == nullptr || !WaitGuard::refusesInput(widget))
      return false;
    if (event->type() == QEvent::ShortcutOverride) {
      // Taken here, so that no shortcut of the window fires; the key press that follows is
      // refused in turn.
      event->accept();
      return true;
    }
    // Taken, so that it does not go on to the widgets around; a drag is refused.
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)
      event->ignore();
    else
      event->accept();
    return true;
  }
};

// Installed with the application, so that keyboard commands end open editors from the start.
void installInputFilter() {
  WaitInputFilter::install();
}
Q_COREAPP_STARTUP_FUNCTION(installInputFilter)

WaitGuard::WaitGuard(NoWindow, const QString &command, std::function<void()> cancel)
    : WaitGuard(static_cast<QWidget *>(nullptr), command, std::move(cancel), true) {}

WaitGuard::WaitGuard(QWidget *window, const QString &command, std::function<void()> cancel)
    : WaitGuard(window, command, std::move(cancel), false) {}

WaitGuard::WaitGuard(QWidget *window, const QString &command, std::function<void()> cancel,
                     bool noWindow)
    : m_window(topLevelOf(window)), m_command(command), m_cancel(std::move(cancel)),
      m_noWindow(noWindow) {
  WaitWatcher::install();
  WaitInputFilter::install();
  // A guard meant for a window that names none guards nothing the user sees.
  if (!noWindow && m_window == nullptr && anyWindowShown())
    reportUnguarded(QStringLiteral("A wait guard (%1) named no window.")
                        .arg(command.isEmpty() ? QStringLiteral("a step") : command));
  if (!command.isEmpty() && busy(m_window, command))
    return;
  m_started = true;
  if (m_window != nullptr && !busy(m_window)) {
    m_window->installEventFilter(WaitCloseFilter::instance());
    showBusy(m_window);
  }
  if (m_window != nullptr) {
    // The windows over this one shown now feed it; those shown later are the wait's own.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *top : windows)
      if (top != m_window && top->isVisible() && isOver(top, m_window))
        m_feeding.emplace_back(top);
  }
  guards().push_back(this);
}

WaitGuard::~WaitGuard() {
  end();
}

void WaitGuard::end() {
  if (!m_started)
    return;
  m_started = false;
  for (const QPointer<QWidget> &widget : m_disabled)
    if (widget)
      widget->setEnabled(true);
  m_disabled.clear();
  auto &list = guards();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  drop(heldCloses(), nullptr);
  if (m_window == nullptr || busy(m_window))
    return;
  drop(escapedWindows(), m_window);
  m_window->removeEventFilter(WaitCloseFilter::instance());
  showIdle(m_window);
  if (!isHeld(m_window))
    return;
  const bool spontaneous = contains(spontaneousCloses(), m_window);
  drop(heldCloses(), m_window);
  drop(spontaneousCloses(), m_window);
  // Carried out once the code that waited has returned to the event loop.
  carryOutClose(m_window, spontaneous, 0);
}

void WaitGuard::disable(std::initializer_list<QWidget *> widgets) {
  if (!m_started)
    return;
  for (QWidget *widget : widgets) {
    // A widget disabled in its own right stays so afterwards.
    if (widget == nullptr || widget->testAttribute(Qt::WA_ForceDisabled))
      continue;
    widget->setEnabled(false);
    m_disabled.emplace_back(widget);
  }
}

void WaitGuard::holdForChange() {
  if (m_started)
    m_change = true;
}

void WaitGuard::cancelWidget(QWidget *cancel) {
  if (m_started)
    m_cancelWidget = cancel;
}

void WaitGuard::belongsTo(QObject *object, QWidget *window) {
  if (object != nullptr)
    object->setProperty(kWaitWindow,
                        window != nullptr ? QVariant::fromValue<QObject *>(window) : QVariant());
}

void WaitGuard::independent(QWidget *widget) {
  if (widget != nullptr)
    widget->setProperty(kIndependent, true);
}

bool WaitGuard::isIndependent(const QWidget *widget) {
  return widget != nullptr && widget->property(kIndependent).toBool();
}

bool WaitGuard::refusesInput(const QWidget *widget) {
  if (widget == nullptr)
    return false;
  QWidget *top = widget->window();
  // A menu or other popup belongs to the window it opened from.
  while (top->windowType() == Qt::Popup && top->parentWidget() != nullptr)
    top = top->parentWidget()->window();
  const auto &list = guards();
  const bool fed = std::any_of(list.begin(), list.end(), [top](const WaitGuard *guard) {
    return guard->m_window != nullptr &&
           (guard->m_window == top || contains(guard->m_feeding, top));
  });
  return fed && !WaitWatcher::isNamedLive(widget);
}

bool WaitGuard::interruptWaits(const QWidget *window) {
  std::vector<plat::WaitNotice *> cut;
  for (const RunningWait &w : runningWaits())
    if (w.window == window && w.notice->interruptible())
      cut.push_back(w.notice);
  for (plat::WaitNotice *notice : cut)
    notice->interrupt();
  return !cut.empty();
}

std::vector<WaitGuard::SeenWait> WaitGuard::readOnlyWaitsSeen() {
  return waitsSeen();
}

void WaitGuard::forgetWaitsSeen() {
  waitsSeen().clear();
}

void WaitGuard::leaveReadOnlyWaits() {
  std::vector<QPointer<QWidget>> windows;
  for (const WaitGuard *guard : guards())
    if (guard->m_window != nullptr && !contains(windows, guard->m_window))
      windows.emplace_back(guard->m_window);
  for (const QPointer<QWidget> &window : windows) {
    // A wait with a cancel of its own (a question, a transfer's Cancel) is a window the end
    // answers or closes itself, as the user would.
    if (window == nullptr || WaitWatcher::changeUnderWay(window) ||
        WaitWatcher::liveCancel(window) != nullptr)
      continue;
    if (!contains(escapedWindows(), window))
      escapedWindows().emplace_back(window);
    interruptWaits(window);
  }
}

bool WaitGuard::closePending(const QWidget *window) {
  return window != nullptr && isHeld(window);
}

bool WaitGuard::quietForClose() {
  drop(interruptedCloses(), nullptr);
  return !interruptedCloses().empty();
}

bool WaitGuard::cutShort(const QWidget *window) {
  return window != nullptr && cutByUser(window->window());
}

void WaitGuard::reportBreach(const QString &report) {
  reportUnguarded(report);
}

WaitGuard::UnguardedWaitHandler WaitGuard::setUnguardedWaitHandler(UnguardedWaitHandler handler) {
  WaitWatcher::install();
  return std::exchange(unguardedHandler(), std::move(handler));
}

bool WaitGuard::closeHeld() const {
  return m_window != nullptr && isHeld(m_window);
}

QWidget *WaitGuard::windowOf(const QObject *object) {
  return plat::ui::windowOf(object);
}

bool WaitGuard::busy(const QWidget *window, const QString &command) {
  const auto &list = guards();
  return std::any_of(list.begin(), list.end(), [&](const WaitGuard *guard) {
    return guard->m_window == window && (command.isEmpty() || guard->m_command == command);
  });
}

} // namespace plat::ui
