#include "platform/ui/HeldKeys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

namespace plat::ui {

namespace {

// The instant of each key's last release, as the window system stamped it: a press of that same
// instant is the desktop's repeat.
QHash<int, quint64> &lastReleases() {
  static QHash<int, quint64> releases;
  return releases;
}

// Watches every window's key presses before its widgets get them: which window each held key
// went down in.
class HeldKeys : public QObject {
public:
  static void install() {
    static QPointer<HeldKeys> watch;
    if (watch == nullptr && QCoreApplication::instance() != nullptr) {
      watch = new HeldKeys;
      watch->setParent(QCoreApplication::instance());
      QCoreApplication::instance()->installEventFilter(watch);
    }
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyRelease) {
      const auto *key = static_cast<const QKeyEvent *>(event);
      if (key->timestamp() != 0)
        lastReleases().insert(key->key(), key->timestamp());
      return false;
    }
    // The window's own stage comes once per event, before its widgets.
    if (type != QEvent::KeyPress || !watched->isWindowType())
      return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    auto *window = static_cast<QWindow *>(watched);
    if (!isKeyRepeat(key)) {
      m_downIn.insert(key->key(), window);
      return false;
    }
    // A repeat of a press this program never saw went down elsewhere: it reaches no window.
    const auto down = m_downIn.constFind(key->key());
    return down == m_downIn.cend() || *down != window;
  }

private:
  HeldKeys() = default;

  QHash<int, QPointer<QWindow>> m_downIn;
};

} // namespace

bool isKeyRepeat(const QKeyEvent *event) {
  if (event->isAutoRepeat())
    return true;
  if (event->type() != QEvent::KeyPress || event->timestamp() == 0)
    return false;
  const auto release = lastReleases().constFind(event->key());
  return release != lastReleases().cend() && *release == event->timestamp();
}

void installHeldKeys() {
  HeldKeys::install();
}

} // namespace plat::ui
