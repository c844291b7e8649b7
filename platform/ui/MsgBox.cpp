#include "platform/ui/MsgBox.h"

#include "platform/runtime/TestMode.h"
#include "platform/ui/WaitGuard.h"
#include "platform/ui/WindowPlace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace plat::ui {

namespace {

struct RecorderState {
  QMutex mutex;
  std::deque<int> answers;
  QList<MsgBoxRecorder::Shown> shown;
  QList<QPair<QString, int>> answersTo;
  bool showBoxes = false;
};

const char *const kClosesItself = "plat_ui_closesItself";

// The windows each box now open was raised for, innermost last.
QList<QPointer<QWidget>> &openers() {
  static QList<QPointer<QWidget>> list;
  return list;
}

bool mayCloseItself(const QWidget *window) {
  return window->testAttribute(Qt::WA_DeleteOnClose) || window->property(kClosesItself).toBool();
}

// The box's owner: the named window, or the nearest window above it that neither closes itself
// nor is deleted on closing; deleting the owner would take the open box with it.
QWidget *safeOwner(QWidget *named) {
  QWidget *window = named != nullptr ? named->window() : nullptr;
  while (window != nullptr && mayCloseItself(window)) {
    QWidget *parent = window->parentWidget();
    window = parent != nullptr ? parent->window() : nullptr;
  }
  return window;
}

// Closes a box once a window it was raised for goes (hidden, closed or deleted): a window's
// boxes end with it. Only windows shown when the box opened are watched; a minimised one stays.
class GoesWithWindow : public QObject {
public:
  GoesWithWindow(QMessageBox *box, QWidget *window) : QObject(box), m_box(box) {
    for (QWidget *w = window != nullptr ? window->window() : nullptr;
         w != nullptr && w->isVisible();
         w = w->parentWidget() != nullptr ? w->parentWidget()->window() : nullptr) {
      w->installEventFilter(this);
      connect(w, &QObject::destroyed, this, &GoesWithWindow::check);
      m_windows.emplace_back(w);
    }
  }
  ~GoesWithWindow() override {
    for (const QPointer<QWidget> &w : m_windows)
      if (w != nullptr)
        w->removeEventFilter(this);
  }
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Hide)
      check();
    return false;
  }

private:
  // After the event: a hide that was a minimise leaves the window visible.
  void check() {
    QMetaObject::invokeMethod(
        this,
        [this] {
          const bool gone =
              std::any_of(m_windows.begin(), m_windows.end(), [](const QPointer<QWidget> &w) {
                return w == nullptr || !w->isVisible();
              });
          if (gone && m_box != nullptr && m_box->isVisible() && !answerBoxNoChange(m_box))
            m_box->reject();
        },
        Qt::QueuedConnection);
  }

  QPointer<QMessageBox> m_box;
  std::vector<QPointer<QWidget>> m_windows;
};

RecorderState &recorder() {
  static RecorderState state;
  return state;
}

QList<int> buttonsOf(int flags) {
  switch (flags & 0xF) {
  case OKCancel:
    return {OK, Cancel};
  case AbortRetryIgnore:
    return {Abort, Retry, Ignore};
  case YesNoCancel:
    return {Yes, No, Cancel};
  case YesNo:
    return {Yes, No};
  case RetryCancel:
    return {Retry, Cancel};
  default:
    return {OK};
  }
}

QMessageBox::StandardButton standardButton(int result) {
  switch (result) {
  case Cancel:
    return QMessageBox::Cancel;
  case Abort:
    return QMessageBox::Abort;
  case Retry:
    return QMessageBox::Retry;
  case Ignore:
    return QMessageBox::Ignore;
  case Yes:
    return QMessageBox::Yes;
  case No:
    return QMessageBox::No;
  default:
    return QMessageBox::Ok;
  }
}

QMessageBox::Icon iconOf(int flags) {
  switch (flags & 0x70) {
  case Critical:
    return QMessageBox::Critical;
  case Question:
    return QMessageBox::Question;
  case Exclamation:
    return QMessageBox::Warning;
  case Information:
    return QMessageBox::Information;
  default:
    return QMessageBox::NoIcon;
  }
}

} // namespace

int defaultButton(int flags) {
  const QList<int> buttons = buttonsOf(flags);
  const int index = (flags & 0x300) >> 8;
  return buttons.value(index < buttons.size() ? index : 0);
}

namespace {
int g_boxesRaised = 0;
} // namespace

int boxesRaised() {
  return g_boxesRaised;
}

namespace {

bool anyWindowShown() {
  const QWidgetList windows = QApplication::topLevelWidgets();
  return std::any_of(windows.begin(), windows.end(),
                     [](const QWidget *w) { return w->isVisible(); });
}

int showBox(QWidget *window, const QString &prompt, int flags, const QString &title);

} // namespace

int msgBox(const QObject *owner, const QString &prompt, int flags, const QString &title) {
  QWidget *window = WaitGuard::windowOf(owner);
  // A box meant for a window that names none would belong to whichever window is around.
  if (window == nullptr && qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr &&
      anyWindowShown())
    WaitGuard::reportBreach(
        QStringLiteral("A message box named no window: \"%1\".").arg(prompt.left(60)));
  return showBox(window, prompt, flags, title);
}

int msgBox(NoWindow, const QString &prompt, int flags, const QString &title) {
  return showBox(nullptr, prompt, flags, title);
}

namespace {

int showBox(QWidget *window, const QString &prompt, int flags, const QString &title) {
  ++g_boxesRaised;
  const QString caption = title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;

  // A window closing after its close cut a wait short, or one whose waits its user left with
  // Escape: the box would only report the interruption the user asked for.
  if (WaitGuard::quietForClose() || WaitGuard::cutShort(window))
    return buttonsOf(flags).contains(Cancel) ? int(Cancel) : defaultButton(flags);

  if (isTestMode()) {
    RecorderState &state = recorder();
    QMutexLocker lock(&state.mutex);
    state.shown.append({prompt, caption, flags});
    for (qsizetype i = 0; i < state.answersTo.size(); ++i)
      if (prompt.startsWith(state.answersTo[i].first))
        return state.answersTo.takeAt(i).second;
    // A program the tests start as a process of its own shows its boxes when told to, so that
    // they are answered as a user answers them.
    static const bool shownToTheTest =
        qEnvironmentVariable("SUITE_SHOW_BOXES") == QLatin1String("1");
    if (!state.showBoxes && !shownToTheTest) {
      if (state.answers.empty())
        return defaultButton(flags);
      const int answer = state.answers.front();
      state.answers.pop_front();
      return answer;
    }
  } // a box shown for real is answered by the test as a user would

  QWidget *owner = safeOwner(window);
  const QList<int> buttons = buttonsOf(flags);
  // A question is a wait of its window: the window takes nothing else meanwhile, and the same
  // question asked again while it is open shows nothing and answers as Escape would.
  // The open question is known by its text and buttons alone: the box itself is the active
  // window by the time a second asking comes, so its owner may differ from the first's.
  static QSet<QString> openQuestions;
  const QString question = QStringLiteral("question:%1:").arg(flags) + prompt;
  std::optional<WaitGuard> asking;
  // A close of the window meanwhile answers the question as "no change", then closes it.
  const auto opened = std::make_shared<QPointer<QMessageBox>>();
  if (buttons.size() > 1) {
    if (openQuestions.contains(question))
      return buttons.contains(Cancel) ? int(Cancel) : defaultButton(flags);
    if (owner != nullptr)
      asking.emplace(owner, question, [opened] {
        if (*opened != nullptr && (*opened)->isVisible() && !answerBoxNoChange(*opened))
          (*opened)->reject();
      });
    else
      asking.emplace(WaitGuard::NoWindow{}, question); // a box over no window of the program
    if (!asking->started())
      return buttons.contains(Cancel) ? int(Cancel) : defaultButton(flags);
  }
  const bool asked = buttons.size() > 1;
  if (asked)
    openQuestions.insert(question);
  const auto answered = qScopeGuard([&] {
    if (asked)
      openQuestions.remove(question);
  });
  // On the heap and watched: should its owner go all the same, the box goes with it once.
  QPointer<QMessageBox> box =
      new QMessageBox(iconOf(flags), caption, prompt, QMessageBox::NoButton, owner);
  box->setObjectName(QStringLiteral("MsgBox"));
  *opened = box;
  openers().append(window);
  const auto openerGone = qScopeGuard([] { openers().removeLast(); });
  for (int result : buttons)
    box->addButton(standardButton(result));
  box->setDefaultButton(standardButton(defaultButton(flags)));
  // Escape and the close box answer as the end does: Cancel, else No, never a Yes the user did
  // not give (a Yes/No question's default is often Yes: deleting, taking over, leaving).
  if (buttons.contains(Cancel))
    box->setEscapeButton(standardButton(Cancel));
  else if (buttons.contains(No))
    box->setEscapeButton(standardButton(No));
  else if (buttons.size() == 1)
    box->setEscapeButton(standardButton(buttons.first()));
  else
    box->setEscapeButton(standardButton(defaultButton(flags)));
  // A short text would make the box narrower than its title, which the window manager then cuts
  // to "...": the box is at least as wide as its title, with room for the frame's buttons.
  if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(caption) + 120;
    grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  new GoesWithWindow(box, window);
  // Centred over its window's frame, or on the screen when the window is not shown (yet): a box
  // raised before its window shows (a start's "Missing Sound Device", say) would else stand over
  // the place that window has before it is placed, off-centre.
  centreWindow(box, owner != nullptr && owner->isVisible() ? owner : nullptr);
  box->exec();
  int answer = buttons.contains(Cancel) ? int(Cancel) : defaultButton(flags);
  // Gone with its window: answered as the window's going answers it, changing nothing.
  if (box == nullptr)
    return buttons.contains(Cancel) ? int(Cancel) : buttons.contains(No) ? int(No) : answer;
  QAbstractButton *clicked = box->clickedButton();
  for (int result : buttons) {
    if (clicked != nullptr && clicked == box->button(standardButton(result)))
      answer = result;
  }
  delete box;
  return answer;
}

} // namespace

bool answerBoxNoChange(QMessageBox *box) {
  for (QMessageBox::StandardButton choice : {QMessageBox::Cancel, QMessageBox::No}) {
    if (QAbstractButton *button = box->button(choice)) {
      button->click();
      return true;
    }
  }
  if (QAbstractButton *escape = box->escapeButton()) {
    escape->click();
    return true;
  }
  return false;
}

void markClosesItself(QWidget *window) {
  window->setProperty(kClosesItself, true);
}

bool hasOpenBox(const QWidget *window) {
  for (const QPointer<QWidget> &opener : std::as_const(openers())) {
    for (const QWidget *w = opener; w != nullptr; w = w->parentWidget())
      if (w == window)
        return true;
  }
  return false;
}

void MsgBoxRecorder::answerTo(const QString &textStart, int button) {
  RecorderState &state = recorder();
  QMutexLocker lock(&state.mutex);
  state.answersTo.append({textStart, button});
}

void MsgBoxRecorder::setShowBoxes(bool show) {
  RecorderState &state = recorder();
  QMutexLocker lock(&state.mutex);
  state.showBoxes = show;
}

void MsgBoxRecorder::answerNext(int button) {
  RecorderState &state = recorder();
  QMutexLocker lock(&state.mutex);
  state.answers.push_back(button);
}

QList<MsgBoxRecorder::Shown> MsgBoxRecorder::shown() {
  RecorderState &state = recorder();
  QMutexLocker lock(&state.mutex);
  return state.shown;
}

QStringList MsgBoxRecorder::texts() {
  QStringList result;
  for (const Shown &box : shown())
    result << box.text;
  return result;
}

void MsgBoxRecorder::clear() {
  RecorderState &state = recorder();
  QMutexLocker lock(&state.mutex);
  state.shown.clear();
  state.answers.clear();
  state.answersTo.clear();
  state.showBoxes = false;
}

} // namespace plat::ui
