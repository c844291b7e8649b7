// The tests' hand in a program they start as a process of its own: a Qt plugin the process loads
// (QT_QPA_GENERIC_PLUGINS=suitetesthand, from QT_PLUGIN_PATH), so the program itself holds no
// code for it. It does what SUITE_TEST_STEPS says, one step at a time, as a user would through
// the windows' named controls, and tells on standard error what it sees and does:
//   hand: up <window> "<title>" "<text>"   a window came up (a box's text, a status bar's)
//   hand: step <n>: <step>                 it did step n
// A step is "<match> => <action>", steps one a line. <match> names the window the action is for
// by object name, alternatives separated by commas, optionally with "|<text>": the start of a
// box's text or of the window's status bar. The window must be the one taking input (the
// active modal window, or any window while none is modal). Actions:
//   click:<button>          a button by object name, or in a box by its text ("OK", "No")
//   type:<field>=<text>     the text of a line edit
//   key:Escape              the Escape key, pressed and released
//   close                   the window's close as the window system delivers it (Alt+F4)
//   signal:<NAME>[,<NAME>]  stop signals to the process (TERM, HUP, INT, QUIT)
//   hold:<lock file>        another process takes the lock (flock) of the file, "$NAME/..." read
//                           from the environment, and holds it until this process ends
//   note                    nothing: the state was seen

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString statusOf(const QWidget *window) {
  if (const auto *box = qobject_cast<const QMessageBox *>(window))
    return box->text();
  const auto *bar = window->findChild<QStatusBar *>();
  if (bar == nullptr)
    return {};
  if (!bar->currentMessage().isEmpty())
    return bar->currentMessage();
  // A status line that wraps is a label of the bar's own.
  if (const auto *label = bar->findChild<QLabel *>())
    return label->text();
  return {};
}

void tell(const QString &line) {
  std::fprintf(stderr, "hand: %s\n", line.toLocal8Bit().constData());
  std::fflush(stderr);
}

// Another program holding a lock file: a child process that takes the flock and keeps it while
// this process lives (its end closes the pipe the child reads, and the child goes). Only calls
// that are safe after a fork run in the child. True once the child holds the lock.
bool holdElsewhere(QString path) {
  if (path.startsWith(u'$')) {
    const qsizetype slash = path.indexOf(u'/');
    path = qEnvironmentVariable(path.mid(1, slash - 1).toLocal8Bit().constData()) + path.mid(slash);
  }
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QByteArray file = QFile::encodeName(path);
  int ready[2];
  int release[2];
  if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
    return false;
  const pid_t child = ::fork();
  if (child < 0)
    return false;
  if (child == 0) {
    // The program's output is the test's to read to its end; the holder writes none.
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    ::close(release[1]);
    ::close(ready[0]);
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    char byte = 1;
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], &byte, 1) != 1)
      ::_exit(1);
    while (::read(release[0], &byte, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char byte = 0;
  const bool holding = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  // release[1] stays open, unseen by any program this one starts, until this process ends.
  return holding;
}

class Hand : public QObject {
public:
  explicit Hand(QStringList steps) : m_steps(std::move(steps)) {
    connect(&m_timer, &QTimer::timeout, this, &Hand::tick);
    m_timer.start(20);
  }

private:
  // The window taking input that the match names, or none.
  static QWidget *find(const QString &match) {
    const int bar = match.indexOf(u'|');
    const QStringList names = match.left(bar < 0 ? match.size() : bar).split(u',');
    const QString text = bar < 0 ? QString() : match.mid(bar + 1);
    QWidget *modal = QApplication::activeModalWidget();
    for (QWidget *window : QApplication::topLevelWidgets()) {
      if (!window->isVisible() || !names.contains(window->objectName()))
        continue;
      if (modal != nullptr && window != modal)
        continue;
      if (!text.isEmpty() && !statusOf(window).startsWith(text))
        continue;
      return window;
    }
    return nullptr;
  }

  static bool act(QWidget *window, const QString &action) {
    if (action.startsWith(QLatin1String("click:"))) {
      const QString name = action.mid(6);
      for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->objectName() == name || QString(button->text()).remove(u'&') == name) {
          button->click();
          return true;
        }
      }
      tell(QStringLiteral("no button ") + name);
      return false;
    }
    if (action.startsWith(QLatin1String("type:"))) {
      const QString rest = action.mid(5);
      const int equals = rest.indexOf(u'=');
      auto *field = window->findChild<QLineEdit *>(rest.left(equals));
      if (field == nullptr) {
        tell(QStringLiteral("no field ") + rest.left(equals));
        return false;
      }
      field->setText(rest.mid(equals + 1));
      return true;
    }
    if (action == QLatin1String("key:Escape")) {
      QWidget *target = window->focusWidget() != nullptr ? window->focusWidget() : window;
      QTest::keyClick(target, Qt::Key_Escape);
      return true;
    }
    if (action == QLatin1String("close")) {
      // As the window system asks: a spontaneous close of the window, which it may refuse
      // (QWindow::close would be the program's own).
      if (QWindow *handle = window->windowHandle()) {
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        QCoreApplication::instance()->notify(handle, &close);
      }
      return true;
    }
    if (action.startsWith(QLatin1String("signal:"))) {
      for (const QString &name : action.mid(7).split(u',')) {
        const int number = name == QLatin1String("HUP")    ? SIGHUP
                           : name == QLatin1String("INT")  ? SIGINT
                           : name == QLatin1String("QUIT") ? SIGQUIT
                                                           : SIGTERM;
        ::raise(number);
      }
      return true;
    }
    if (action.startsWith(QLatin1String("hold:"))) {
      const bool holding = holdElsewhere(action.mid(5));
      tell((holding ? QStringLiteral("holding ") : QStringLiteral("could not hold ")) +
           action.mid(5));
      return holding;
    }
    return action == QLatin1String("note");
  }

  void tick() {
    // What is up now, told once as it comes.
    QSet<QString> shown;
    for (QWidget *window : QApplication::topLevelWidgets()) {
      if (!window->isVisible() || window->windowType() == Qt::Popup ||
          window->windowType() == Qt::ToolTip)
        continue;
      const QString line = QStringLiteral("up %1 \"%2\" \"%3\"")
                               .arg(window->objectName(), window->windowTitle(),
                                    statusOf(window).replace(u'\r', u' ').replace(u'\n', u' '));
      shown.insert(line);
      if (!m_shown.contains(line))
        tell(line);
    }
    m_shown = shown;
    if (m_next >= m_steps.size())
      return;
    const QString step = m_steps.at(m_next);
    const int arrow = step.indexOf(QLatin1String(" => "));
    QWidget *window = find(step.left(arrow).trimmed());
    if (window == nullptr)
      return;
    ++m_next;
    tell(QStringLiteral("step %1: %2").arg(m_next).arg(step));
    // A step runs from the event loop, as a user's input does, not from inside this timer's.
    const QPointer<QWidget> target = window;
    const QString action = step.mid(arrow + 4).trimmed();
    QTimer::singleShot(0, this, [target, action] {
      if (target != nullptr)
        act(target, action);
    });
  }

  QStringList m_steps;
  int m_next = 0;
  QSet<QString> m_shown;
  QTimer m_timer;
};

class HandPlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "hand.json")
public:
  QObject *create(const QString &key, const QString &) override {
    if (key.compare(QLatin1String("suitetesthand"), Qt::CaseInsensitive) != 0)
      return nullptr;
    const QStringList steps =
        qEnvironmentVariable("SUITE_TEST_STEPS").split(u'\n', Qt::SkipEmptyParts);
    return new Hand(steps);
  }
};

} // namespace

#include "TestHand.moc"
