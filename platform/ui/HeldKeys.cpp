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

const char *const kShownAt = "plat_ui_shownAt";

// Watches every window's key events before its widgets get them: where each held key went down,
// and when each window showed.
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
    if (!watched->isWindowType())
      return false;
    if (type == QEvent::Show) {
      watched->setProperty(kShownAt, ++m_order);
      return false;
    }
    if (type != QEvent::KeyPress)
      return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (!isKeyRepeat(key)) {
      m_downAt.insert(key->key(), ++m_order);
      return false;
    }
    // A repeat of a press this program never saw went down elsewhere, before any of its windows.
    const qint64 down = m_downAt.value(key->key(), -1);
    const QVariant shown = watched->property(kShownAt);
    return shown.isValid() && down < shown.toLongLong();
  }

private:
  HeldKeys() = default;

  // Presses and shows in the order they came (a clock may give two of them one instant).
  qint64 m_order = 0;
  QHash<int, qint64> m_downAt;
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
