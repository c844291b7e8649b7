#include "platform/ui/WaitGuard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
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

// Closes the window as asked, once no modal window is open over it: a modal window's caller may
// still use what the window frees on closing (and the window manager's close would be refused).
void carryOutClose(QWidget *window, bool spontaneous, int delayMs) {
  constexpr int kModalRetryMs = 50;
  QTimer::singleShot(delayMs, window, [window, spontaneous] {
    if (!window->isVisible())
      return;
    QWidget *modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != window) {
      carryOutClose(window, spontaneous, kModalRetryMs);
      return;
    }
    if (spontaneous && window->windowHandle() != nullptr)
      window->windowHandle()->close();
    else
      window->close();
  });
}

} // namespace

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
    if (escape)
      return true; // a dialog's Cancel key waits for nothing: dropped, as a click would be
    if (!isHeld(window))
      heldCloses().emplace_back(window);
    if (event->spontaneous() && !contains(spontaneousCloses(), window))
      spontaneousCloses().emplace_back(window);
    // The innermost wait with a cancel of its own turns the close into that cancel.
    auto &list = guards();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if ((*it)->m_window == window && (*it)->m_cancel) {
        const std::function<void()> cancel = (*it)->m_cancel;
        cancel();
        break;
      }
    }
    return true;
  }
};

WaitGuard::WaitGuard(QWidget *window, const QString &command, std::function<void()> cancel)
    : m_window(topLevelOf(window)), m_command(command), m_cancel(std::move(cancel)) {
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
