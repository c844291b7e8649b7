#include "platform/ui/WindowPlace.h"

#include "platform/ui/HeldKeys.h"
#include "platform/ui/WindowButtons.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace plat::ui {

namespace {

QMargins g_frameMargins;

// The margins of a window the window manager has framed; none when it has not (yet).
QMargins framedMargins(const QWidget *window) {
  const QWindow *handle = window->windowHandle();
  if (handle == nullptr || !window->isVisible())
    return {};
  return handle->frameMargins();
}

// The frame's margins the window has or will have: its own once framed (some window systems
// know them as soon as the window exists), else those last seen on a framed window. The
// window is created first, as showing it would.
QMargins expectedMargins(QWidget *window) {
  if (!window->testAttribute(Qt::WA_WState_Created))
    window->winId();
  if (const QWindow *handle = window->windowHandle(); handle && !handle->frameMargins().isNull()) {
    g_frameMargins = handle->frameMargins();
    return g_frameMargins;
  }
  return g_frameMargins;
}

QRect workArea(QPoint at) {
  QScreen *screen = QGuiApplication::screenAt(at);
  if (screen == nullptr)
    screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The size the window shows with: a window never sized gets its layout's size as it shows, so
// that is the size it is placed by (it is not resized here: the form may still add to it).
QSize laidOutSize(QWidget *window) {
  if (window->isVisible() || window->testAttribute(Qt::WA_Resized))
    return window->size();
  window->ensurePolished();
  QSize hint = window->sizeHint();
  if (!hint.isValid())
    return window->size();
  return hint.expandedTo(window->minimumSizeHint())
      .expandedTo(window->minimumSize())
      .boundedTo(window->maximumSize());
}

// Moves a window again, once the window manager has framed it, when the frame did not land on
// its place: before framing the frame's size can only be guessed. Goes with the window.
class FramePlacer : public QObject {
public:
  FramePlacer(QWidget *window, QPoint target, bool centred, const QWidget *owner)
      : QObject(window), m_window(window), m_centred(centred), m_owner(owner) {
    setObjectName(QStringLiteral("plat_ui_FramePlacer"));
    m_target = target;
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &FramePlacer::check);
    window->installEventFilter(this);
    if (window->isVisible())
      m_timer.start();
  }
  void retarget(QPoint target, bool centred, const QWidget *owner) {
    m_target = target;
    m_centred = centred;
    m_owner = owner;
    m_tries = 0;
    m_steady = 0;
    if (m_window->isVisible())
      m_timer.start();
  }
  QPoint target() const { return m_target; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == m_window && event->type() == QEvent::Show) {
      m_tries = 0;
      m_steady = 0;
      m_timer.start();
    }
    return false;
  }

private:
  void check() {
    // No window manager frames the window (none running): it stands as placed.
    constexpr int kTries = 150;
    // The window manager may still be applying the first place when the frame is known: the
    // place counts once it has held for a few checks.
    constexpr int kSteady = 5;
    const QMargins margins = framedMargins(m_window);
    const bool lastTry = ++m_tries >= kTries;
    if (margins.isNull()) {
      if (lastTry)
        finish();
      return;
    }
    g_frameMargins = margins;
    // Centred on a guess of the frame's size: centred again on the real one.
    if (m_centred)
      m_target = centredFramePosition(m_window, m_owner);
    const QRect frame =
        keptOnScreen(QRect(m_target, m_window->size().grownBy(margins)), workArea(m_target));
    m_target = frame.topLeft();
    if (m_window->pos() != frame.topLeft()) {
      m_window->move(frame.topLeft());
      m_steady = 0;
    } else if (++m_steady >= kSteady) {
      finish();
      return;
    }
    if (lastTry)
      finish();
  }
  void finish() {
    setObjectName(QString()); // a later placing starts afresh
    m_timer.stop();
    m_window->removeEventFilter(this);
    deleteLater();
  }

  QWidget *m_window;
  QPoint m_target;
  bool m_centred;
  QPointer<const QWidget> m_owner;
  QTimer m_timer;
  int m_tries = 0;
  int m_steady = 0;
};

// Every window of every program, as it shows (laid out, not mapped yet), is settled with the
// window manager by one watch on the application, which starts with it:
// - a window its flags declare fixed (MSWindowsFixedSizeDialogHint, which only Windows honours by
//   itself) is fixed at the size it shows with, so that the window manager offers it no resize
//   and no maximise;
// - its title bar offers the minimise and maximise buttons its flags give (WindowButtons.h).
class ShownWindows : public QObject {
public:
  static void install() {
    static QPointer<ShownWindows> watch;
    if (watch == nullptr && QCoreApplication::instance() != nullptr) {
      watch = new ShownWindows;
      watch->setParent(QCoreApplication::instance());
      QCoreApplication::instance()->installEventFilter(watch);
    }
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType())
      return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!window->isWindow())
      return false;
    if (window->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint)) {
      const QSize size = window->size();
      if (window->minimumSize() != size || window->maximumSize() != size)
        window->setFixedSize(size);
    }
    applyTitleButtons(window);
    return false;
  }
};

// The watches every window of every program starts with (held keys: HeldKeys.h).
void installWindowWatches() {
  ShownWindows::install();
  installHeldKeys();
}

FramePlacer *placerOf(const QWidget *window) {
  return window->findChild<FramePlacer *>(QStringLiteral("plat_ui_FramePlacer"),
                                          Qt::FindDirectChildrenOnly);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installWindowWatches)

QMargins knownFrameMargins() {
  return g_frameMargins;
}

QRect keptOnScreen(const QRect &frame, const QRect &area) {
  QRect kept = frame;
  if (kept.right() > area.right())
    kept.moveRight(area.right());
  if (kept.bottom() > area.bottom())
    kept.moveBottom(area.bottom());
  if (kept.left() < area.left())
    kept.moveLeft(area.left());
  if (kept.top() < area.top())
    kept.moveTop(area.top());
  return kept;
}

QPoint framePosition(const QWidget *window) {
  if (!window->isWindow())
    return window->pos();
  // Placed but not framed yet: the place it is going to.
  if (const FramePlacer *placer = placerOf(window))
    return placer->target();
  return window->frameGeometry().topLeft();
}

namespace {

void place(QWidget *window, QPoint frame, bool centred, const QWidget *owner) {
  if (!window->isWindow()) {
    window->move(frame);
    return;
  }
  const QMargins margins = expectedMargins(window);
  const QSize size = laidOutSize(window);
  const QRect kept = keptOnScreen(QRect(frame, size.grownBy(margins)), workArea(frame));
  if (window->isVisible() && !framedMargins(window).isNull()) {
    // Framed: Qt moves a shown window by its frame.
    window->move(kept.topLeft());
  } else {
    // Qt adds the frame offset it knows for a created window to its move (a window system that
    // frames a window only once it shows knows none yet); the inner area is placed.
    const QPoint inner = kept.topLeft() + QPoint(margins.left(), margins.top());
    const QPoint offset = window->geometry().topLeft() - window->pos();
    window->move(inner - offset);
  }
  // The tests' offscreen platform has no window manager: a window stands where it was put.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
    return;
  if (FramePlacer *placer = placerOf(window))
    placer->retarget(kept.topLeft(), centred, owner);
  else
    new FramePlacer(window, kept.topLeft(), centred, owner);
}

} // namespace

void placeFrame(QWidget *window, QPoint frame) {
  place(window, frame, false, nullptr);
}

QPoint centredFramePosition(QWidget *window, const QWidget *owner) {
  const QMargins margins = window->isWindow() ? expectedMargins(window) : QMargins();
  const QSize frameSize = laidOutSize(window).grownBy(margins);
  QRect over;
  if (owner != nullptr && owner->isVisible())
    over = owner->window()->frameGeometry();
  else if (QScreen *screen = QGuiApplication::primaryScreen())
    over = screen->availableGeometry();
  else
    over = QRect(0, 0, 1024, 768);
  const QPoint topLeft(over.x() + (over.width() - frameSize.width()) / 2,
                       over.y() + (over.height() - frameSize.height()) / 2);
  return keptOnScreen(QRect(topLeft, frameSize), workArea(over.center())).topLeft();
}

void centreWindow(QWidget *window, const QWidget *owner) {
  place(window, centredFramePosition(window, owner), true, owner);
}

} // namespace plat::ui
