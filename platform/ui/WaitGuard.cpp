#include "platform/ui/WaitGuard.h"

#include "platform/runtime/WaitNotice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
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

// The window an object belongs to: the first widget among it and its parents.
QWidget *windowOf(const QObject *object) {
  for (const QObject *o = object; o != nullptr; o = o->parent())
    if (o->isWidgetType())
      return const_cast<QWidget *>(static_cast<const QWidget *>(o))->window();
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
    // The innermost guard that names a shown window, else any window (a data-service session
    // guards the active window, which may not be its own).
    QWidget *innermost = nullptr;
    for (auto it = guards().rbegin(); it != guards().rend(); ++it) {
      QWidget *w = (*it)->m_window.data();
      if (w != nullptr && w->isVisible()) {
        innermost = w;
        break;
      }
      if (innermost == nullptr)
        innermost = w;
    }
    bool guarded = false;
    if (window != nullptr) {
      // A window opened over the owner's (the To window over the player) that waits with the
      // owner's objects: the wait is that window's.
      if (innermost != nullptr && innermost != window && isOver(innermost, window))
        window = innermost;
      guarded = WaitGuard::busy(window);
    } else {
      guarded = !guards().empty() || !anyWindowShown();
      window = innermost;
    }
    if (!guarded)
      reportUnguarded(QStringLiteral("A wait (%1) ran with no wait guard of its window %2.")
                          .arg(QString::fromLatin1(notice.what()), nameOf(window)));
    runningWaits().push_back({&notice, window});
    // A wait that starts after its window's close interrupted the one before ends at once.
    if (window != nullptr && contains(interruptedCloses(), window))
      notice.interrupt();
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
    const bool close = event->type() == QEvent::Close;
    const bool escape = event->type() == QEvent::KeyPress &&
                        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
                        qobject_cast<QDialog *>(watched) != nullptr;
    if ((!close && !escape) || !watched->isWidgetType())
      return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!WaitGuard::busy(window))
      return false;
    event->ignore();
    if (escape) {
      // A dialog's Cancel key is the wait's cancel where it offers one, else dropped.
      if (const std::function<void()> cancel = innermostCancel(window))
        cancel();
      return true;
    }
    if (!isHeld(window)) {
      heldCloses().emplace_back(window);
      if (qobject_cast<QDialog *>(window) != nullptr && window->isVisible())
        dialogsHeldShown().emplace_back(window);
    }
    if (event->spontaneous() && !contains(spontaneousCloses(), window))
      spontaneousCloses().emplace_back(window);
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

private:
  static std::function<void()> innermostCancel(const QWidget *window) {
    auto &list = guards();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if ((*it)->m_window == window && (*it)->m_cancel)
        return (*it)->m_cancel;
    return {};
  }
};

WaitGuard::WaitGuard(QWidget *window, const QString &command, std::function<void()> cancel)
    : m_window(topLevelOf(window)), m_command(command), m_cancel(std::move(cancel)) {
  WaitWatcher::install();
  if (!command.isEmpty() && busy(m_window, command))
    return;
  m_started = true;
  if (m_window != nullptr && !busy(m_window))
    m_window->installEventFilter(WaitCloseFilter::instance());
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
  m_window->removeEventFilter(WaitCloseFilter::instance());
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

bool WaitGuard::interruptWaits(const QWidget *window) {
  std::vector<plat::WaitNotice *> cut;
  for (const RunningWait &w : runningWaits())
    if (w.window == window && w.notice->interruptible())
      cut.push_back(w.notice);
  for (plat::WaitNotice *notice : cut)
    notice->interrupt();
  return !cut.empty();
}

bool WaitGuard::closePending(const QWidget *window) {
  return window != nullptr && isHeld(window);
}

bool WaitGuard::quietForClose() {
  drop(interruptedCloses(), nullptr);
  return !interruptedCloses().empty();
}

WaitGuard::UnguardedWaitHandler WaitGuard::setUnguardedWaitHandler(UnguardedWaitHandler handler) {
  WaitWatcher::install();
  return std::exchange(unguardedHandler(), std::move(handler));
}

bool WaitGuard::closeHeld() const {
  return m_window != nullptr && isHeld(m_window);
}

bool WaitGuard::busy(const QWidget *window, const QString &command) {
  const auto &list = guards();
  return std::any_of(list.begin(), list.end(), [&](const WaitGuard *guard) {
    return guard->m_window == window && (command.isEmpty() || guard->m_command == command);
  });
}

} // namespace plat::ui
