// Every end of every program from every state of its start-up, on the real programs: each
// program's list of its states (its own code's) crossed with the ends that leave each state (its
// close, Cancel, Escape, the OK of its own terminating error) and a stop signal, each cell a
// process of its own driven by the tests' hand (tests/support/hand) through the windows' named
// controls, against the simulator. The process must end within the bound after the end, as the end
// says (its exit status, or the signal), and a second start in the same folders must come up (not
// "Already Running"). Every window and box a cell meets must be a state the program lists, and
// every state of the start-up must have its driver here. The cases users met are rows of their own
// name.

#include "call_client/console/modProgramStates.h"
#include "call_client/link/modFirstStart.h"
#include "call_config/modProgramStates.h"
#include "mailbox_editor/core/modProgramStates.h"
#include "message_player/ProgramStates.h"
#include "platform/db/Connection.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/ProgramStates.h"
#include "tests/support/PortPeer.h"
#include "tests/support/SimStart.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLockFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include <unistd.h>

namespace {

using plat::ui::ProgramState;

// From the end (the hand's last step) to the process's end: no change is under way in a
// start-up, so the longest is a switchboard search the close waits for (10 s), on a loaded
// machine under the sanitizers.
constexpr int kEndBoundMs = 30000;
// To reach a state: the splash, a search of 10 s, a log-on, each start under the sanitizers.
constexpr int kReachMs = 120000;

enum class End { Close, Cancel, Escape, OK, No, Signal };

const char *endName(End end) {
  switch (end) {
  case End::Close:
    return "the user's close";
  case End::Cancel:
    return "Cancel";
  case End::Escape:
    return "Escape";
  case End::OK:
    return "OK";
  case End::No:
    return "No";
  case End::Signal:
    return "SIGTERM";
  }
  return "";
}

QString endAction(End end) {
  switch (end) {
  case End::Close:
    return QStringLiteral("close");
  case End::Cancel:
    return QStringLiteral("click:cmdCancel");
  case End::Escape:
    return QStringLiteral("key:Escape");
  case End::OK:
    return QStringLiteral("click:OK");
  case End::No:
    return QStringLiteral("click:No");
  case End::Signal:
    return QStringLiteral("signal:TERM");
  }
  return {};
}

// The window a state shows, as the hand names it.
QString matchOf(const ProgramState &state) {
  QString match = QLatin1String(state.window);
  if (*state.text != '\0')
    match += u'|' + QLatin1String(state.text);
  return match;
}

// How the test brings a program to one of its states.
struct Reach {
  // The hand's steps up to the state (the state's own window then takes the end).
  QStringList steps;
  // The program's arguments; %ROOT% stands for the cell's folder.
  QStringList arguments;
  // Set in the program's environment.
  std::map<QString, QString> environment;
  // The program's lock is held by another copy.
  bool lockHeld = false;
  // Runs where the broadcast cannot be sent: a network of its own with no link up.
  bool unreachableNetwork = false;
  // Runs while no other such cell runs: it logs the one extension in to the one switchboard.
  bool alone = false;
  // A port another program listens on during the first start (0: none).
  quint16 heldPort = 0;
  // Not to be made on this machine, and why.
  QString skip;
  // Prepares the program's folders (below root) before its first start.
  std::function<void(const QString &root)> prepare;
  // Checks what the program told (the hand's lines and its own errors) once it ended.
  std::function<void(const QString &output, const QString &root)> check;
};

// A program and what the test knows of it.
struct Program {
  const char *name;
  QString binary;
  std::span<const ProgramState> states;
  // The single-copy lock's name.
  const char *lockName;
  // The windows a start comes up with.
  QString firstWindows;
  // How to reach each start-up state, by its id.
  std::map<QString, Reach> reaches;
};

Reach reachBy(QStringList steps) {
  Reach reach;
  reach.steps = std::move(steps);
  return reach;
}

// The program's single-copy lock held by another copy.
Reach lockHeld() {
  Reach reach;
  reach.lockHeld = true;
  return reach;
}

// A state the test does not make on this machine, and why.
Reach skipped(const QString &why) {
  Reach reach;
  reach.skip = why;
  return reach;
}

// The steps that type into a login window's user field (the mailbox, the extension), its password
// and server field, and press Login.
QStringList loginSteps(const char *userField, const QString &user, const QString &password,
                       const QString &server) {
  return {QStringLiteral("frmLogin => type:%1=").arg(QLatin1String(userField)) + user,
          QStringLiteral("frmLogin => type:txtPassword=") + password,
          QStringLiteral("frmLogin => type:txtIPAddress=") + server,
          QStringLiteral("frmLogin => click:cmdLogin")};
}

// True where a network of the test's own can be made (root, and a machine that allows it).
bool canMakeOwnNetwork() {
  static const bool can = [] {
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
      return false;
    return QProcess::execute(QStringLiteral("unshare"),
                             {QStringLiteral("-n"), QStringLiteral("true")}) == 0;
  }();
  return can;
}

// The switchboard search whose datagram cannot be sent: in a network of its own with no link up
// ("Network is unreachable"), or where none can be made, toward an address the tests may not send
// to. Its box says the program terminates.
Reach unreachableSearch(const QStringList &steps) {
  Reach reach = reachBy(steps);
  reach.unreachableNetwork = true;
  if (!canMakeOwnNetwork())
    reach.environment[QStringLiteral("SUITE_DISCOVERY_ADDRESS")] = QStringLiteral("192.0.2.1");
  reach.check = [](const QString &output, const QString &) {
    if (canMakeOwnNetwork()) {
      EXPECT_TRUE(output.contains(QLatin1String("Network is unreachable"))) << output.toStdString();
    }
    EXPECT_TRUE(output.contains(QLatin1String("Program Terminating!"))) << output.toStdString();
  };
  return reach;
}

// The HOX programs' shared folder cannot be made: a file stands where it goes.
Reach hoxFolderBlocked() {
  Reach reach;
  reach.prepare = [](const QString &root) {
    QDir().mkpath(root + QStringLiteral("/data/selvane"));
    QFile blocker(root + QStringLiteral("/data/selvane/HOX"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  };
  return reach;
}

// The rows the users' cases are, named so.
const std::map<QString, QString> &namedRows() {
  static const std::map<QString, QString> rows = {
      {QStringLiteral("TLX/LoginBlankWizard/Cancel"),
       QStringLiteral("case 1: Login with the mailbox blank, then the wizard's Cancel")},
      {QStringLiteral("TLX/LoginBlankWizard/Escape"),
       QStringLiteral("case 1: Login with the mailbox blank, then the wizard's Escape")},
      {QStringLiteral("TLX/LoginBlankWizard/SIGTERM"),
       QStringLiteral("case 1: Login with the mailbox blank, the wizard open, one stop signal")},
      {QStringLiteral("TLX/NotFoundWizard/Cancel"),
       QStringLiteral("case 2: \"Could Not be Found\", then the wizard's Cancel")},
      {QStringLiteral("TLX/LocatingError/OK"),
       QStringLiteral("case 2: \"Network is unreachable\", \"Program Terminating!\", then OK")},
      {QStringLiteral("TLX/UnableToLoginWizard/Cancel"),
       QStringLiteral("case 2: a wrong password, then the wizard's Cancel")},
      {QStringLiteral("HoxClient/CallWindow/SIGTERM"),
       QStringLiteral("case 3: a stop signal unloads the call window")},
      {QStringLiteral("HoxClient/ExitHoxline/SIGTERM"),
       QStringLiteral("case 3: a stop signal with \"Exit Hoxline?\" open")},
  };
  return rows;
}

// One process of a cell, with what it told.
struct Attempt {
  QString output;
  bool finished = false;
  QProcess::ExitStatus status = QProcess::NormalExit;
  int code = 0;
  qint64 endAt = -1;  // when the hand did its last step, on the test's clock
  qint64 doneAt = -1; // when the process ended
};

// A process's own folders, as the tests' main gives the test's.
void privateFolders(const QString &root, QProcessEnvironment &environment) {
  const char *subdirs[][2] = {
      {"XDG_CONFIG_HOME", "/config"},  {"XDG_DATA_HOME", "/data"}, {"XDG_CACHE_HOME", "/cache"},
      {"XDG_RUNTIME_DIR", "/runtime"}, {"HOME", "/home"},          {"TMPDIR", "/tmp"}};
  for (const auto &entry : subdirs) {
    const QString path = root + QLatin1String(entry[1]);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QLatin1String(entry[0]), path);
  }
}

class Cell {
public:
  Cell(const Program &program, const ProgramState &state, End end, const Reach &reach,
       const QString &root)
      : m_program(program), m_state(state), m_end(end), m_reach(reach), m_root(root) {}

  QString key() const {
    return QStringLiteral("%1/%2/%3")
        .arg(QLatin1String(m_program.name), QLatin1String(m_state.id),
             QLatin1String(endName(m_end)));
  }
  QString name() const {
    const auto named = namedRows().find(key());
    return named != namedRows().end() ? named->second + QStringLiteral(" [") + key() + u']' : key();
  }
  const Program &program() const { return m_program; }
  const ProgramState &state() const { return m_state; }
  End end() const { return m_end; }
  const Reach &reach() const { return m_reach; }
  const QString &root() const { return m_root; }

  // The first start: up to the state, then the end.
  QStringList steps() const {
    QStringList steps = m_reach.steps;
    steps << matchOf(m_state) + QStringLiteral(" => ") + endAction(m_end);
    return steps;
  }

  Attempt first;
  Attempt second;
  std::unique_ptr<QLockFile> lock;
  std::unique_ptr<QTcpServer> portHolder;

private:
  const Program &m_program;
  const ProgramState &m_state;
  End m_end;
  Reach m_reach;
  QString m_root;
};

// Runs the cells, six processes at a time, each cell's two starts one after the other.
class Runner {
public:
  explicit Runner(std::vector<std::unique_ptr<Cell>> &cells) : m_cells(cells) { m_clock.start(); }

  void runAll() {
    for (auto &cell : m_cells)
      m_queue.push_back(cell.get());
    QEventLoop loop;
    m_done = [&loop] { loop.quit(); };
    next();
    if (!m_queue.empty() || m_running > 0)
      loop.exec();
  }

private:
  // Starts cells while a place is free: the cells mostly wait (a splash, a search's timer),
  // whatever the machine's cores; one that runs alone waits for the others that do.
  void next() {
    constexpr int kParallel = 6;
    while (m_running < kParallel) {
      const auto runnable = std::find_if(m_queue.begin(), m_queue.end(), [this](const Cell *c) {
        return !c->reach().alone || !m_aloneRunning;
      });
      if (runnable == m_queue.end())
        break;
      Cell *cell = *runnable;
      m_queue.erase(runnable);
      ++m_running;
      m_aloneRunning = m_aloneRunning || cell->reach().alone;
      start(cell, false);
    }
    if (m_queue.empty() && m_running == 0)
      m_done();
  }

  QProcessEnvironment environmentOf(const Cell &cell) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    privateFolders(cell.root(), environment);
    environment.insert(QStringLiteral("SUITE_TEST_MODE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("SUITE_SHOW_BOXES"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(SUITE_TEST_PLUGINS));
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("suitetesthand"));
    if (!environment.contains(QStringLiteral("SUITE_NULL_AUDIO")))
      environment.insert(QStringLiteral("SUITE_NULL_AUDIO"), QStringLiteral("1"));
    for (const auto &[name, value] : cell.reach().environment) {
      if (value.isEmpty())
        environment.remove(name);
      else
        environment.insert(name, value);
    }
    return environment;
  }

  void start(Cell *cell, bool second) {
    Attempt &run = second ? cell->second : cell->first;
    auto *process = new QProcess;
    QProcessEnvironment environment = environmentOf(*cell);
    const QStringList steps =
        second
            ? QStringList{cell->program().firstWindows + QStringLiteral(",MsgBox => signal:TERM")}
            : cell->steps();
    environment.insert(QStringLiteral("SUITE_TEST_STEPS"), steps.join(u'\n'));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    if (!second && cell->reach().prepare)
      cell->reach().prepare(cell->root());
    if (!second && cell->reach().lockHeld) {
      QDir().mkpath(cell->root() + QStringLiteral("/runtime"));
      cell->lock = std::make_unique<QLockFile>(cell->root() + QStringLiteral("/runtime/selvane-") +
                                               QLatin1String(cell->program().lockName) +
                                               QStringLiteral(".lock"));
      cell->lock->tryLock(0);
    }
    if (!second && cell->reach().heldPort != 0) {
      cell->portHolder = std::make_unique<QTcpServer>();
      EXPECT_TRUE(cell->portHolder->listen(QHostAddress::LocalHost, cell->reach().heldPort));
    }
    if (second) {
      cell->lock.reset();
      cell->portHolder.reset();
    }
    if (!second && cell->reach().unreachableNetwork && canMakeOwnNetwork()) {
      process->setProgram(QStringLiteral("unshare"));
      process->setArguments(QStringList{QStringLiteral("-n"), cell->program().binary} +
                            cell->reach().arguments);
    } else {
      process->setProgram(cell->program().binary);
      QStringList arguments = cell->reach().arguments;
      arguments.replaceInStrings(QStringLiteral("%ROOT%"), cell->root());
      process->setArguments(arguments);
    }
    const int lastStep = int(steps.size());
    QObject::connect(process, &QProcess::readyRead, process, [this, process, &run, lastStep] {
      const QString text = QString::fromLocal8Bit(process->readAll());
      run.output += text;
      if (run.endAt < 0 && text.contains(QStringLiteral("hand: step %1:").arg(lastStep)))
        run.endAt = m_clock.elapsed();
    });
    // Whatever happens, the process goes: past the bound after its end, or when the state was
    // never reached.
    auto *watchdog = new QTimer(process);
    QObject::connect(watchdog, &QTimer::timeout, process, [this, process, &run] {
      const bool endOverdue = run.endAt >= 0 && m_clock.elapsed() - run.endAt > kEndBoundMs + 5000;
      if (endOverdue || m_clock.elapsed() - m_started.value(process) > kReachMs)
        process->kill();
    });
    watchdog->start(500);
    QObject::connect(process, &QProcess::finished, process,
                     [this, process, cell, second, &run](int code, QProcess::ExitStatus status) {
                       run.output += QString::fromLocal8Bit(process->readAll());
                       run.finished = true;
                       run.code = code;
                       run.status = status;
                       run.doneAt = m_clock.elapsed();
                       process->deleteLater();
                       if (!second) {
                         start(cell, true);
                         return;
                       }
                       --m_running;
                       if (cell->reach().alone)
                         m_aloneRunning = false;
                       next();
                     });
    m_started.insert(process, m_clock.elapsed());
    process->start();
  }

  std::vector<std::unique_ptr<Cell>> &m_cells;
  std::vector<Cell *> m_queue;
  int m_running = 0;
  bool m_aloneRunning = false;
  std::function<void()> m_done;
  QElapsedTimer m_clock;
  QHash<QProcess *, qint64> m_started;
};

// The hand's "up" lines: the windows and boxes the process showed.
struct Shown {
  QString window;
  QString title;
  QString text;
};

QList<Shown> shownIn(const QString &output) {
  static const QRegularExpression up(QStringLiteral("^hand: up (\\S*) \"(.*)\" \"(.*)\"$"),
                                     QRegularExpression::MultilineOption);
  QList<Shown> shown;
  for (auto it = up.globalMatch(output); it.hasNext();) {
    const auto match = it.next();
    shown.append({match.captured(1), match.captured(2), match.captured(3)});
  }
  return shown;
}

// True when the program's list names the window or box.
bool listed(std::span<const ProgramState> states, const Shown &shown) {
  for (const ProgramState &state : states) {
    if (shown.window != QLatin1String(state.window))
      continue;
    // A box is named by its text or its title; any other window by its name (its status
    // changes).
    if (shown.window != QLatin1String("MsgBox") || shown.title == QLatin1String(state.text) ||
        shown.text.startsWith(
            QString::fromLatin1(state.text).replace(QLatin1String("\r\n"), QLatin1String("  "))))
      return true;
  }
  return false;
}

// Runs the program once with the hand's steps, in its own folders below root, to its end; watch,
// when given, looks in while it runs.
Attempt runOnce(const QString &binary, const QStringList &steps, const QString &root,
                const std::function<void(QProcess &)> &watch = {},
                const std::map<QString, QString> &extra = {}) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  privateFolders(root, environment);
  for (const auto &[name, value] : extra)
    environment.insert(name, value);
  for (const auto &[name, value] : std::initializer_list<std::pair<const char *, QString>>{
           {"SUITE_TEST_MODE", QStringLiteral("1")},
           {"SUITE_SHOW_BOXES", QStringLiteral("1")},
           {"QT_QPA_PLATFORM", QStringLiteral("offscreen")},
           {"QT_PLUGIN_PATH", QStringLiteral(SUITE_TEST_PLUGINS)},
           {"QT_QPA_GENERIC_PLUGINS", QStringLiteral("suitetesthand")},
           {"SUITE_NULL_AUDIO", QStringLiteral("1")},
           {"SUITE_TEST_STEPS", steps.join(u'\n')}})
    environment.insert(QLatin1String(name), value);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(binary, {});
  Attempt attempt;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    attempt.finished = process.waitForFinished(watch ? 50 : kReachMs);
    if (attempt.finished || !watch || process.state() == QProcess::NotRunning ||
        clock.elapsed() >= kReachMs)
      break;
    watch(process);
  }
  if (!attempt.finished)
    process.kill();
  attempt.output = QString::fromLocal8Bit(process.readAll());
  attempt.status = process.exitStatus();
  attempt.code = process.exitCode();
  return attempt;
}

class ProgramEndsProcess : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(suite::test::startSimulator(server)); }
  void TearDown() override {
    server.stop();
    refusingServer.stop();
  }

  // A data service that takes the connection and never answers.
  quint16 silentPort() {
    if (!silent.isListening()) {
      silent.listen(QHostAddress::LocalHost, 0);
      QObject::connect(&silent, &QTcpServer::newConnection, &silent, [this] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
          socket->setParent(&silent);
      });
    }
    return silent.serverPort();
  }

  // A data service that refuses the mailbox's record.
  quint16 refusingPort() {
    if (!refusingServer.isRunning()) {
      EXPECT_TRUE(suite::test::startSimulator(refusingServer, QStringLiteral("refusing-")));
      refusingServer.setErrorReply(QStringLiteral("DCMD"),
                                   QStringLiteral("550 The record cannot be read."));
    }
    return refusingServer.ftpPort();
  }

  // Runs the matrix of a program's start-up states.
  void runMatrix(Program &program) {
    std::vector<std::unique_ptr<Cell>> cells;
    int index = 0;
    for (const ProgramState &state : program.states) {
      const auto found = program.reaches.find(QLatin1String(state.id));
      // The running program's states are the in-process matrices'; a few are driven here too.
      if (!state.startUp && found == program.reaches.end())
        continue;
      if (found == program.reaches.end()) {
        ADD_FAILURE() << program.name << ": the state " << state.id << " has no driver";
        continue;
      }
      if (!found->second.skip.isEmpty()) {
        std::printf("[ SKIPPED  ] %s/%s: %s\n", program.name, state.id,
                    qPrintable(found->second.skip));
        continue;
      }
      std::vector<End> ends = {End::Signal};
      for (const auto &[way, end] :
           {std::pair{plat::ui::EndClose, End::Close}, std::pair{plat::ui::EndCancel, End::Cancel},
            std::pair{plat::ui::EndEscape, End::Escape}, std::pair{plat::ui::EndOK, End::OK},
            std::pair{plat::ui::EndNo, End::No}})
        if ((state.ends & way) != 0)
          ends.push_back(end);
      for (End end : ends)
        cells.push_back(std::make_unique<Cell>(
            program, state, end, found->second,
            suite::test::freshDir(QStringLiteral("cell-%1-%2").arg(program.name).arg(++index))));
    }
    for (const auto &driven : program.reaches) {
      const QString &id = driven.first;
      const bool known = std::any_of(program.states.begin(), program.states.end(),
                                     [&id](const ProgramState &s) { return id == s.id; });
      EXPECT_TRUE(known) << program.name << ": a driver for " << qPrintable(id)
                         << ", a state the program does not list";
    }
    // One cell or a few, by a part of their name: SUITE_PROGRAM_ENDS_CELLS=HoxClient/Login.
    const QString only = qEnvironmentVariable("SUITE_PROGRAM_ENDS_CELLS");
    if (!only.isEmpty())
      std::erase_if(cells, [&only](const auto &cell) { return !cell->key().contains(only); });
    Runner(cells).runAll();
    for (const auto &cell : cells)
      judge(*cell);
  }

  void judge(const Cell &cell) {
    SCOPED_TRACE(cell.name().toStdString());
    const Attempt &run = cell.first;
    std::printf("%-90s %s %d, %.1f s after the end\n", qPrintable(cell.name()),
                run.status == QProcess::CrashExit ? "signal" : "exit", run.code,
                run.endAt >= 0 ? double(run.doneAt - run.endAt) / 1000 : -1.0);
    // What a cell that passes did, for a look: SUITE_PROGRAM_ENDS_VERBOSE=1.
    if (qEnvironmentVariable("SUITE_PROGRAM_ENDS_VERBOSE") == QLatin1String("1"))
      std::printf("%s\n", qPrintable(run.output));
    const std::string output = run.output.toStdString();
    ASSERT_GE(run.endAt, 0) << "the state was not reached: " << output;
    ASSERT_TRUE(run.finished);
    EXPECT_LE(run.doneAt - run.endAt, kEndBoundMs) << "the end overran its bound: " << output;
    if (cell.end() == End::Signal) {
      EXPECT_EQ(run.status, QProcess::CrashExit) << "ends by the signal: " << output;
      EXPECT_EQ(run.code, SIGTERM) << output;
    } else {
      EXPECT_EQ(run.status, QProcess::NormalExit) << output;
      EXPECT_EQ(run.code, cell.state().exitCode) << output;
    }
    EXPECT_FALSE(run.output.contains(QLatin1String("breach")) ||
                 run.output.contains(QLatin1String("did not finish within")) ||
                 run.output.contains(QLatin1String("refused the program's end")))
        << output;
    for (const Shown &shown : shownIn(run.output))
      EXPECT_TRUE(listed(cell.program().states, shown))
          << "a window or box no state names: " << shown.window.toStdString() << " \""
          << shown.text.toStdString() << "\"";
    if (cell.reach().check)
      cell.reach().check(run.output, cell.root());
    // The next start comes up.
    const Attempt &next = cell.second;
    EXPECT_GE(next.endAt, 0) << "the second start came up: " << next.output.toStdString();
    EXPECT_FALSE(next.output.contains(QLatin1String("Already Running")))
        << next.output.toStdString();
    EXPECT_EQ(next.status, QProcess::CrashExit) << next.output.toStdString();
  }

  sim::ServerSim server;
  sim::ServerSim refusingServer;
  QTcpServer silent;
  // A port that refuses every connection.
  suite::test::RefusingPort nobodyListens;
};

TEST_F(ProgramEndsProcess, TlxEndsFromEveryStateOfItsStartUp) {
  const QString next = QStringLiteral("frmWizard => click:cmdNext");
  const QString ok = QStringLiteral("MsgBox => click:OK");
  const QString sim = QStringLiteral("127.0.0.1:%1").arg(server.ftpPort());
  const QStringList toLogin = {next};
  const QStringList blankSearch =
      toLogin + loginSteps("txtMailbox", QStringLiteral("101"), QStringLiteral("1234"), QString());
  Program tlx{"TLX", QStringLiteral(SUITE_BIN_DIR "/tlx"), tlx::kProgramStates,
              "TLX", QStringLiteral("frmWizard,frmLogin"), {}};
  auto &reaches = tlx.reaches;
  reaches[QStringLiteral("AlreadyRunning")] = lockHeld();
  reaches[QStringLiteral("Splash")] = Reach();
  // Counted on the machine's own sound devices, it would come only where the machine has none.
  reaches[QStringLiteral("MissingSoundDevice")] =
      skipped(QStringLiteral("driven only where the machine has no sound device"));
  reaches[QStringLiteral("FirstStartWizard")] = Reach();
  reaches[QStringLiteral("Login")] = reachBy(toLogin);
  reaches[QStringLiteral("LoginBlankWizard")] =
      reachBy(toLogin + QStringList{QStringLiteral("frmLogin => click:cmdLogin")});
  reaches[QStringLiteral("SwitchboardSearch")] = reachBy(blankSearch);
  reaches[QStringLiteral("NotFound")] = reachBy(blankSearch);
  reaches[QStringLiteral("NotFoundWizard")] = reachBy(blankSearch + QStringList{ok});
  reaches[QStringLiteral("LocatingError")] = unreachableSearch(blankSearch);
  reaches[QStringLiteral("BadPort")] =
      reachBy(toLogin + loginSteps("txtMailbox", QStringLiteral("101"), QStringLiteral("1234"),
                                   QStringLiteral("127.0.0.1:port")));
  reaches[QStringLiteral("LogOnCheck")] =
      reachBy(toLogin + loginSteps("txtMailbox", QStringLiteral("101"), QStringLiteral("1234"),
                                   QStringLiteral("127.0.0.1:%1").arg(silentPort())));
  const QStringList refused =
      toLogin + loginSteps("txtMailbox", QStringLiteral("101"), QStringLiteral("1234"),
                           QStringLiteral("127.0.0.1:%1").arg(refusingPort()));
  reaches[QStringLiteral("CommandError")] = reachBy(refused);
  reaches[QStringLiteral("MailboxError")] =
      reachBy(refused + QStringList{QStringLiteral("MsgBox|ExecuteDCMD => click:OK")});
  const QStringList wrongPassword =
      toLogin + loginSteps("txtMailbox", QStringLiteral("101"), QStringLiteral("9999"), sim);
  reaches[QStringLiteral("UnableToLogin")] = reachBy(wrongPassword);
  reaches[QStringLiteral("UnableToLoginWizard")] = reachBy(wrongPassword + QStringList{ok});
  {
    // The main window after a login: its close and a stop signal unload it, the cache of the
    // mailbox's data going with it.
    Reach main = reachBy(
        toLogin + loginSteps("txtMailbox", QStringLiteral("101"), QStringLiteral("1234"), sim));
    main.check = [](const QString &, const QString &root) {
      EXPECT_FALSE(QFile::exists(root + QStringLiteral("/data/selvane/TLX/tlxdata.mdb")))
          << "the cache went with the main window";
    };
    reaches[QStringLiteral("Main")] = main;
  }
  runMatrix(tlx);
}

// The HOX programs' shared folder below a process's own folders.
QString hoxFolderIn(const QString &root) {
  return root + QStringLiteral("/data/selvane/HOX");
}

// Every log line HoxClient wrote below root.
QString hoxLogs(const QString &root) {
  QString text;
  for (QDirIterator it(hoxFolderIn(root) + QStringLiteral("/Logs"), QDir::Files); it.hasNext();) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly))
      text += QString::fromLatin1(file.readAll());
  }
  return text;
}

// The start-up rows HoxClient and HoxConfig share: their lock, log and HOX folder, and the splash
// under the login.
void reachHoxStartUp(std::map<QString, Reach> &reaches) {
  reaches[QStringLiteral("AlreadyRunning")] = lockHeld();
  reaches[QStringLiteral("LoggingError")] = hoxFolderBlocked();
  reaches[QStringLiteral("StartUpError")] = hoxFolderBlocked();
  reaches[QStringLiteral("StartUpError")].steps = {
      QStringLiteral("MsgBox|Critical Error with the Logging System => click:OK")};
  reaches[QStringLiteral("Splash")] =
      skipped(QStringLiteral("the splash has no time of its own: it lies under the login"));
}

TEST_F(ProgramEndsProcess, HoxClientEndsFromEveryStateOfItsStartUp) {
  const QString next = QStringLiteral("frmWizard => click:cmdNext");
  const QString switchboard = QStringLiteral("127.0.0.1:%1").arg(server.udpPort());
  const QStringList toLogin = {next};
  const QStringList blankSearch = toLogin + loginSteps("txtExtension", QStringLiteral("101"),
                                                       QStringLiteral("1234"), QString());
  Program hox{"HoxClient", QStringLiteral(SUITE_BIN_DIR "/hoxclient"), hox::kClientStates,
              "hoxclient", QStringLiteral("frmWizard,frmLogin"),       {}};
  auto &reaches = hox.reaches;
  const auto withDataService = [](Reach reach, quint16 port) {
    reach.environment[QStringLiteral("SUITE_FTP_PORT")] = QString::number(port);
    return reach;
  };
  reachHoxStartUp(reaches);
  {
    // A configuration whose logging level is Null: the login names it and takes a new one's.
    Reach values;
    values.prepare = [](const QString &root) {
      ASSERT_TRUE(hox::PrepareHoxFolder(hoxFolderIn(root)));
      plat::db::Connection cn;
      cn.open(hoxFolderIn(root) + QStringLiteral("/HoxConfig.mdb"));
      cn.execute(QStringLiteral("UPDATE Options SET LoggingDetail = NULL"));
    };
    reaches[QStringLiteral("ConfigurationValues")] = values;
  }
  reaches[QStringLiteral("FirstStartWizard")] = Reach();
  reaches[QStringLiteral("Login")] = reachBy(toLogin);
  reaches[QStringLiteral("MissingLoginData")] =
      reachBy(toLogin + QStringList{QStringLiteral("frmLogin => click:cmdLogin")});
  reaches[QStringLiteral("SwitchboardSearch")] = reachBy(blankSearch);
  reaches[QStringLiteral("NotResponding")] = reachBy(blankSearch);
  reaches[QStringLiteral("LocatingError")] = unreachableSearch(blankSearch);
  reaches[QStringLiteral("BadPort")] =
      reachBy(toLogin + loginSteps("txtExtension", QStringLiteral("101"), QStringLiteral("1234"),
                                   QStringLiteral("127.0.0.1:port")));
  reaches[QStringLiteral("SwitchboardCheck")] =
      reachBy(toLogin + loginSteps("txtExtension", QStringLiteral("101"), QStringLiteral("1234"),
                                   QStringLiteral("127.0.0.1:%1").arg(silentPort())));
  reaches[QStringLiteral("InvalidPassword")] =
      reachBy(toLogin + loginSteps("txtExtension", QStringLiteral("101"), QStringLiteral("9999"),
                                   switchboard));
  reaches[QStringLiteral("FailedToConnect")] =
      reachBy(toLogin + loginSteps("txtExtension", QStringLiteral("101"), QStringLiteral("1234"),
                                   QStringLiteral("127.0.0.1:%1").arg(nobodyListens.port())));
  reaches[QStringLiteral("DataServerNotResponding")] =
      withDataService(reachBy(toLogin + loginSteps("txtExtension", QStringLiteral("101"),
                                                   QStringLiteral("1234"), switchboard)),
                      nobodyListens.port());
  reaches[QStringLiteral("DataServerCheck")] =
      withDataService(reachBy(toLogin + loginSteps("txtExtension", QStringLiteral("101"),
                                                   QStringLiteral("1234"), switchboard)),
                      silentPort());
  {
    // A full login refused at its end: the port the desk listens on is another program's, or
    // HoxConfig.mdb is held by another program past the wait (the hand's child holds it while
    // the first start lives). The login stays; each runs alone, as the desk's port is the one
    // the running call window takes.
    Reach login =
        withDataService(reachBy(toLogin + loginSteps("txtExtension", QStringLiteral("101"),
                                                     QStringLiteral("1234"), switchboard)),
                        server.ftpPort());
    login.alone = true;
    Reach portTaken = login;
    portTaken.heldPort = quint16(server.udpPort() + 1);
    reaches[QStringLiteral("PortInUse")] = portTaken;
    Reach configurationHeld = login;
    configurationHeld.steps.insert(
        configurationHeld.steps.size() - 1,
        QStringLiteral("frmLogin => hold:$XDG_DATA_HOME/selvane/HOX/.HoxConfig.mdb.lock"));
    reaches[QStringLiteral("LoginConfigurationInUse")] = configurationHeld;
  }
  {
    // The running call window, ended by a stop signal: it unloads as its close does, its log
    // says so and its place is kept.
    Reach running =
        withDataService(reachBy(toLogin + loginSteps("txtExtension", QStringLiteral("101"),
                                                     QStringLiteral("1234"), switchboard)),
                        server.ftpPort());
    running.alone = true;
    running.prepare = [](const QString &root) {
      ASSERT_TRUE(hox::PrepareHoxFolder(hoxFolderIn(root)));
      plat::db::Connection cn;
      cn.open(hoxFolderIn(root) + QStringLiteral("/HoxConfig.mdb"));
      cn.execute(QStringLiteral("UPDATE Positions SET frmMainLeft = -1, frmMainTop = -1"));
    };
    running.check = [](const QString &, const QString &root) {
      const QString log = hoxLogs(root);
      EXPECT_TRUE(log.contains(QLatin1String("Shutdown Initiated.")) &&
                  log.contains(QLatin1String("HOX Client is Shutdown.")))
          << log.toStdString();
      plat::db::Connection cn;
      cn.open(hoxFolderIn(root) + QStringLiteral("/HoxConfig.mdb"));
      plat::db::Recordset place =
          cn.openRecordset(QStringLiteral("SELECT frmMainLeft, frmMainTop FROM Positions"));
      ASSERT_FALSE(place.eof());
      EXPECT_GE(place.field(QStringLiteral("frmMainLeft")).toDouble(), 0) << "the place is kept";
      EXPECT_GE(place.field(QStringLiteral("frmMainTop")).toDouble(), 0);
    };
    reaches[QStringLiteral("CallWindow")] = running;
    // The user's exit: the call window's close, and No to minimising instead.
    Reach exiting = running;
    exiting.steps << QStringLiteral("frmMain => close");
    reaches[QStringLiteral("ExitHoxline")] = exiting;
  }
  runMatrix(hox);
}

TEST_F(ProgramEndsProcess, HoxConfigEndsFromEveryStateOfItsStartUp) {
  Program config{"HoxConfig", QStringLiteral(SUITE_BIN_DIR "/hoxconfig"), hoxcfg::kProgramStates,
                 "hoxconfig", QStringLiteral("frmWizard,frmLogin"),       {}};
  auto &reaches = config.reaches;
  reachHoxStartUp(reaches);
  reaches[QStringLiteral("FirstStartWizard")] = Reach();
  reaches[QStringLiteral("Login")] = reachBy({QStringLiteral("frmWizard => click:cmdNext")});
  {
    // The configuration window after a login: its close and a stop signal unload it.
    Reach window = reachBy(QStringList{QStringLiteral("frmWizard => click:cmdNext")} +
                           loginSteps("txtExtension", QStringLiteral("101"), QStringLiteral("1234"),
                                      QStringLiteral("127.0.0.1:%1").arg(server.udpPort())));
    window.environment[QStringLiteral("SUITE_FTP_PORT")] = QString::number(server.ftpPort());
    reaches[QStringLiteral("Config")] = window;
  }
  runMatrix(config);
}

TEST_F(ProgramEndsProcess, ZrkPlayerEndsFromEveryStateOfItsStartUp) {
  Program player{"ZRKPlayer", QStringLiteral(SUITE_BIN_DIR "/zrkplayer"), zrk::kProgramStates,
                 "zrkplayer", QStringLiteral("frmMain,frmConfig"),        {}};
  auto &reaches = player.reaches;
  Reach alone;
  alone.arguments = {QStringLiteral("/C")};
  reaches[QStringLiteral("ConfigurationAlone")] = alone;
  Reach unloading = alone;
  unloading.steps = {QStringLiteral("frmConfig => click:cmdCancel")};
  reaches[QStringLiteral("Unloading")] = unloading;
  // A message file that is no recording.
  Reach broken;
  broken.prepare = [](const QString &root) {
    QFile file(root + QStringLiteral("/home/broken.ZRK"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a message");
  };
  reaches[QStringLiteral("CannotLoadMessage")] = broken;
  Reach cannotLoad = broken;
  cannotLoad.steps = {QStringLiteral("MsgBox|Cannot Load Message => click:OK")};
  reaches[QStringLiteral("CannotLoadFile")] = cannotLoad;
  reaches[QStringLiteral("NewMessage")] = Reach();
  // Counted on the machine's own sound devices, it would come only where the machine has none.
  reaches[QStringLiteral("MissingSoundDevice")] =
      skipped(QStringLiteral("driven only where the machine has no sound device"));
  // The file named on the command line, below the cell's own folders.
  for (const char *id : {"CannotLoadMessage", "CannotLoadFile"})
    reaches[QLatin1String(id)].arguments = {QStringLiteral("%ROOT%/home/broken.ZRK")};
  runMatrix(player);
}

// The cache holds the mailbox's data, passwords among it: it never outlives TLX, however TLX ends.
// A stop signal while a change's answer is awaited, from a server that from then on answers
// nothing (a relay dropping its replies), ends TLX once that change's reply time-out has passed,
// within the bound and with nothing more sent (no read-back's log-on); a second stop signal ends
// it at once. Either way the cache is gone and the next start comes up.
TEST_F(ProgramEndsProcess, TlxLeavesNoCacheHoweverItEnds) {
  const QString binary = QStringLiteral(SUITE_BIN_DIR "/tlx");
  const QString change = QStringLiteral("DCMD SQL UPDATE MBXEXT");
  const QStringList toMain = QStringList{QStringLiteral("frmWizard => click:cmdNext")} +
                             loginSteps("txtMailbox", QStringLiteral("101"), QStringLiteral("1234"),
                                        QStringLiteral("127.0.0.1:%1").arg(server.ftpPort()));
  const struct {
    const char *name;
    QStringList steps;
    bool changeUnderWay;
  } rows[] = {
      {"two stop signals in the main window",
       toMain + QStringList{QStringLiteral("frmMain => signal:TERM,TERM")}, false},
      {"a stop signal while Name & Password's Done awaits its answer",
       toMain + QStringList{QStringLiteral("frmMain => click:Command2(0)"),
                            QStringLiteral("dlgEditName => type:txtFirstName=JOAN"),
                            QStringLiteral("dlgEditName => click:OKButton")},
       true},
  };
  int index = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    const QString root = suite::test::freshDir(QStringLiteral("cache-%1").arg(++index));
    server.clearFaults();
    server.clearTranscript();
    // Taken by the server, its answer due long after the reply time-out.
    server.faults().setAnswerFate(change, sim::SimFaults::AnswerFate::Late, 300000);
    QElapsedTimer clock;
    clock.start();
    qint64 signalledAt = -1;
    qsizetype seenBefore = 0;
    const Attempt run = runOnce(binary, row.steps, root, [&](QProcess &process) {
      if (!row.changeUnderWay || signalledAt >= 0 ||
          server.receivedLines().filter(change).isEmpty())
        return;
      seenBefore = server.receivedLines().size();
      server.faults().setSilentFrom(QStringLiteral("USER"));
      process.terminate();
      signalledAt = clock.elapsed();
    });
    const qint64 endedAt = clock.elapsed();
    const std::string output = run.output.toStdString();
    ASSERT_TRUE(run.finished) << output;
    EXPECT_EQ(run.status, QProcess::CrashExit) << "ends by the signal: " << output;
    EXPECT_EQ(run.code, SIGTERM) << output;
    EXPECT_FALSE(run.output.contains(QLatin1String("did not finish within"))) << output;
    if (row.changeUnderWay) {
      ASSERT_GE(signalledAt, 0) << "the change left: " << output;
      EXPECT_LT(endedAt - signalledAt, plat::ui::ProgramEnd::kBoundMs) << output;
      const QStringList after = server.receivedLines().mid(seenBefore);
      for (const QString &line : after)
        EXPECT_TRUE(line.startsWith(QLatin1String("QUIT")))
            << "sent during the end: " << line.toStdString();
    }
    server.clearFaults();
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/data/selvane/TLX/tlxdata.mdb")))
        << "the cache is gone";
    const Attempt next =
        runOnce(binary, {QStringLiteral("frmWizard,frmLogin,MsgBox => signal:TERM")}, root);
    EXPECT_TRUE(next.output.contains(QLatin1String("hand: step 1:")))
        << "the next start came up: " << next.output.toStdString();
    EXPECT_FALSE(next.output.contains(QLatin1String("Already Running")))
        << next.output.toStdString();
  }
}

// The logins' switchboard search changes nothing: Escape ends it at once, with no "Could Not be
// Found" or "Not Responding" box, and the login window is back, waiting for Login; its Cancel then
// ends the program.
TEST_F(ProgramEndsProcess, EscapeEndsALoginsSwitchboardSearchAndTheLoginIsBack) {
  const struct {
    const char *binary;
    const char *field;
    const char *box;
  } logins[] = {
      {SUITE_BIN_DIR "/tlx", "txtMailbox", "Could Not be Found"},
      {SUITE_BIN_DIR "/hoxclient", "txtExtension", "Not Responding"},
  };
  for (const auto &login : logins) {
    SCOPED_TRACE(login.binary);
    const QStringList steps =
        QStringList{QStringLiteral("frmWizard => click:cmdNext")} +
        loginSteps(login.field, QStringLiteral("101"), QStringLiteral("1234"), QString()) +
        QStringList{QStringLiteral("frmLogin|Auto-Detecting => key:Escape"),
                    QStringLiteral("frmLogin|Waiting for Login Command => click:cmdCancel")};
    const Attempt attempt = runOnce(
        QLatin1String(login.binary), steps,
        suite::test::freshDir(QStringLiteral("search-") + QFileInfo(login.binary).fileName()));
    const std::string output = attempt.output.toStdString();
    ASSERT_TRUE(attempt.finished) << output;
    EXPECT_EQ(attempt.status, QProcess::NormalExit) << output;
    EXPECT_EQ(attempt.code, 0) << output;
    EXPECT_TRUE(attempt.output.contains(QStringLiteral("hand: step %1:").arg(steps.size())))
        << output;
    EXPECT_FALSE(attempt.output.contains(QLatin1String(login.box))) << output;
  }
}

// Every end road that stores into a file another program holds locked (TLX's and ZRKPlayer's
// window places in the settings, HoxClient's places and logging level in HoxConfig.mdb): the
// store waits for the lock once in all, however many values the road writes, so the program ends
// well within its bound; it says in its log that another program holds the file and what was not
// kept; and the next start, the lock gone with its holder, comes up.
TEST_F(ProgramEndsProcess, AnEndStoringIntoAFileAnotherProgramHoldsEndsInTimeAndSaysSo) {
  const QString next = QStringLiteral("frmWizard => click:cmdNext");
  const QString settingsLock = QStringLiteral("$XDG_CONFIG_HOME/selvane/settings.lock");
  const QString configLock = QStringLiteral("$XDG_DATA_HOME/selvane/HOX/.HoxConfig.mdb.lock");
  const QString sim = QStringLiteral("127.0.0.1:%1").arg(server.ftpPort());
  const QString switchboard = QStringLiteral("127.0.0.1:%1").arg(server.udpPort());
  // Every file the program wrote below root whose name ends so.
  const auto filesEnding = [](const QString &root, const QString &ending) {
    QString text;
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
      const QString path = it.next();
      QFile file(path);
      if (path.endsWith(ending) && file.open(QIODevice::ReadOnly))
        text += QString::fromLatin1(file.readAll());
    }
    return text;
  };
  const struct {
    const char *name;
    QString binary;
    QStringList toMain; // the hand's steps up to the main window
    QString main;
    QString lock;
    QStringList end; // the user's end of the main window
    std::map<QString, QString> environment;
    // Where the program says what it could not store: its log, or its output.
    std::function<QString(const Attempt &, const QString &root)> said;
  } rows[] = {
      {"TLX's main window closed",
       QStringLiteral(SUITE_BIN_DIR "/tlx"),
       QStringList{next} +
           loginSteps("txtMailbox", QStringLiteral("101"), QStringLiteral("1234"), sim),
       QStringLiteral("frmMain"),
       settingsLock,
       {QStringLiteral("frmMain => close")},
       {},
       [&](const Attempt &, const QString &root) { return filesEnding(root, "ERROR.LOG"); }},
      {"ZRKPlayer's main window closed",
       QStringLiteral(SUITE_BIN_DIR "/zrkplayer"),
       {},
       QStringLiteral("frmMain"),
       settingsLock,
       {QStringLiteral("frmMain => close")},
       {},
       [](const Attempt &run, const QString &) { return run.output; }},
      {"HoxClient's exit",
       QStringLiteral(SUITE_BIN_DIR "/hoxclient"),
       QStringList{next} +
           loginSteps("txtExtension", QStringLiteral("101"), QStringLiteral("1234"), switchboard),
       QStringLiteral("frmMain"),
       configLock,
       {QStringLiteral("frmMain => close"), QStringLiteral("MsgBox => click:No"),
        QStringLiteral("MsgBox|Another program holds => click:OK")},
       {{QStringLiteral("SUITE_FTP_PORT"), QString::number(server.ftpPort())}},
       [&](const Attempt &, const QString &root) { return filesEnding(root, ".log"); }},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    const QString root =
        suite::test::freshDir(QStringLiteral("held-") + QFileInfo(row.binary).fileName());
    const QStringList steps =
        row.toMain + QStringList{row.main + QStringLiteral(" => hold:") + row.lock} + row.end;
    // The end's clock starts at the hand's last step.
    QElapsedTimer clock;
    clock.start();
    qint64 endAt = -1;
    const QString last = QStringLiteral("hand: step %1:").arg(steps.size());
    const Attempt run = runOnce(
        row.binary, steps, root,
        [&](QProcess &process) {
          if (endAt < 0 &&
              QString::fromLocal8Bit(process.peek(process.bytesAvailable())).contains(last))
            endAt = clock.elapsed();
        },
        row.environment);
    const qint64 doneAt = clock.elapsed();
    const std::string output = run.output.toStdString();
    ASSERT_TRUE(run.output.contains(QStringLiteral("hand: holding ")) && endAt >= 0) << output;
    ASSERT_TRUE(run.finished) << output;
    EXPECT_EQ(run.status, QProcess::NormalExit) << output;
    EXPECT_EQ(run.code, 0) << output;
    EXPECT_LE(doneAt - endAt, kEndBoundMs) << "one wait for the lock, not one a value: " << output;
    const QString said = row.said(run, root);
    EXPECT_TRUE(said.contains(QStringLiteral("Another program holds")) &&
                said.contains(QFileInfo(row.lock).fileName()))
        << "says another program holds the file, and names it: " << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("not stored")) ||
                said.contains(QStringLiteral("not kept")))
        << said.toStdString();
    // The next start comes up (its first window, not "Already Running"), the lock gone with its
    // holder.
    const Attempt again = runOnce(
        row.binary, {QStringLiteral("frmWizard,frmLogin,frmMain,frmConfig,MsgBox => signal:TERM")},
        root, {}, row.environment);
    EXPECT_TRUE(again.output.contains(QStringLiteral("hand: step 1:")))
        << again.output.toStdString();
    EXPECT_FALSE(again.output.contains(QStringLiteral("Already Running")))
        << again.output.toStdString();
  }
}

} // namespace
