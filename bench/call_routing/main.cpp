// Routes calls through HoxClient's audio-module listener: a driver thread plays the audio module
// with N concurrent connections, each presenting one call after another (msgACIncomingCall with
// a caller id that matches an ACH contact whose action is the user's voice mail), and the call
// window's listener opens the record in the tree, routes the call and sends msgCASendCallVmail;
// the driver answers msgACCallProcessed and the listener closes the connection. Reported: calls
// per second and the 50th and 99th percentiles from the incoming call's send to the
// instruction's arrival, at the Standard logging level (each log line is handed to the system
// when the writer returns; nothing is flushed to disc per line).
//
// Two runs: calls offered at a steady rate (1000 a second), each staying in the tree until its
// connection's next call, so that the tree always holds about N calls; then each connection's
// next call as soon as the last one ended, for the most the listener takes.
//
//   bench_call_routing [connections=50] [calls=20000] [contacts=200] [rate=1000]

#include "bench/BenchFigure.h"
#include "call_client/console/frmMain.h"
#include "call_client/link/HoxLogWriter.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/modConfigDatabase.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modMain.h"
#include "platform/db/Connection.h"
#include "platform/net/AnsiText.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The audio module's side: `connections` sockets, each running calls one after another until the
// total is reached.
class Driver : public QObject {
public:
  // rate 0: each connection presents its next call as soon as the last one ended. Above 0: the
  // calls are spread over the connections at that many a second, and each call stays in the
  // tree (its connection open) until its connection's next call is due.
  Driver(quint16 port, int connections, int calls, int rate)
      : m_port(port), m_calls(calls), m_rate(rate) {
    m_slots.resize(size_t(connections));
  }

  void start() {
    m_clock.start();
    for (size_t i = 0; i < m_slots.size(); ++i) {
      if (m_rate > 0) {
        m_slots[i].due = double(i) * 1000.0 / m_rate;
        QTimer::singleShot(int(m_slots[i].due), this, [this, i] { open(i); });
      } else {
        open(i);
      }
    }
  }

  std::vector<double> latenciesUs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_latencies;
  }
  int finished() const { return m_finished.load(); }
  int failures() const { return m_failures.load(); }
  bool done() const { return m_finished.load() + m_failures.load() >= m_calls; }

private:
  struct Slot {
    QTcpSocket *socket = nullptr;
    Clock::time_point sent;
    QByteArray buffer;
    bool answered = false;
    double due = 0; // ms after the start when the connection's next call is due
  };

  void open(size_t i) {
    if (m_started >= m_calls)
      return;
    ++m_started;
    Slot &slot = m_slots[i];
    slot.buffer.clear();
    slot.answered = false;
    auto *socket = new QTcpSocket(this);
    slot.socket = socket;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::connected, this, [this, i, socket] {
      const QString message = hox::BuildMessage(
          hox::msgACIncomingCall,
          {QStringLiteral("101"), QStringLiteral("Caller ID=6135550%1").arg(142 + int(i % 50)),
           QStringLiteral("Caller ID Name=Bench Caller"), QStringLiteral("Time On Hold=0")});
      m_slots[i].sent = Clock::now();
      socket->write(*plat::net::toAnsi(message));
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, i, socket] {
      Slot &s = m_slots[i];
      s.buffer += socket->readAll();
      if (s.answered || !s.buffer.startsWith("4520"))
        return;
      s.answered = true;
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - s.sent).count();
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_latencies.push_back(us);
      }
      if (m_rate <= 0) {
        socket->write("2060");
        return;
      }
      // The call stays until this connection's next one is due.
      s.due += double(m_slots.size()) * 1000.0 / m_rate;
      const qint64 wait = qMax<qint64>(0, qint64(s.due) - m_clock.elapsed());
      QPointer<QTcpSocket> alive(socket);
      QTimer::singleShot(int(wait), this, [alive] {
        if (alive)
          alive->write("2060");
      });
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, i, socket] {
      if (m_slots[i].answered)
        ++m_finished;
      else
        ++m_failures;
      socket->deleteLater();
      open(i);
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, i, socket](auto error) {
      if (error == QAbstractSocket::RemoteHostClosedError)
        return;
      if (socket->state() == QAbstractSocket::UnconnectedState) {
        ++m_failures;
        socket->deleteLater();
        open(i);
      }
    });
    socket->connectToHost(QHostAddress::LocalHost, m_port);
  }

  quint16 m_port;
  int m_calls;
  int m_rate;
  QElapsedTimer m_clock;
  int m_started = 0;
  std::vector<Slot> m_slots;
  std::mutex m_mutex;
  std::vector<double> m_latencies;
  std::atomic<int> m_finished{0};
  std::atomic<int> m_failures{0};
};

double percentile(std::vector<double> values, double p) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, size_t(p / 100.0 * double(values.size())));
  return values[at];
}

quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Null sound devices, and the listener on loopback only.
  qputenv("SUITE_NULL_AUDIO", "1");
  qputenv("SUITE_TEST_MODE", "1");
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  const int connections = args.size() > 1 ? args.at(1).toInt() : 50;
  const int calls = args.size() > 2 ? args.at(2).toInt() : 20000;
  const int contacts = args.size() > 3 ? args.at(3).toInt() : 200;
  const int rate = args.size() > 4 ? args.at(4).toInt() : 1000;
  if (connections < 1 || calls < 1 || contacts < 1 || rate < 1) {
    std::fprintf(stderr, "usage: bench_call_routing [connections] [calls] [contacts] [rate]\n");
    return 2;
  }

  QTemporaryDir folder;
  hox::SetProgramPaths(folder.path());
  QDir().mkpath(hox::g_strLogPath);
  hox::CreateConfigDatabase(hox::g_strConfigDB);
  {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    cn.beginTrans();
    // The callers are the last 50 contacts, so each lookup walks most of the list.
    for (int i = 0; i < contacts; ++i)
      cn.execute(
          QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) "
                         "VALUES (?, ?, 0, 'None', 'Send to My Voicemail')"),
          {QStringLiteral("Contact %1").arg(i),
           QStringLiteral("(613) 550-%1").arg(9000 - contacts + i, 4, 10, QLatin1Char('0'))});
    for (int i = 0; i < 50; ++i)
      cn.execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) "
                                "VALUES (?, ?, 0, 'None', 'Send to My Voicemail')"),
                 {QStringLiteral("Caller %1").arg(i), QStringLiteral("613-555-0%1").arg(142 + i)});
    cn.commitTrans();
    hox::g_rsContacts = cn.openRecordset(QStringLiteral("Contacts"));
    hox::g_rsActions =
        cn.openRecordset(QStringLiteral("Actions"), {}, plat::db::LockType::Optimistic);
    hox::g_rsContacts.disconnect();
    hox::g_rsActions.disconnect();
  }
  hox::g_rsActions.moveFirst();
  hox::g_rsActions.setField(QStringLiteral("Data"), QStringLiteral("101"));
  hox::g_rsActions.update();
  hox::g_lngExtension = 101;
  hox::g_strSBIPAddress = QStringLiteral("127.0.0.1");
  hox::g_lngDaemonPort = freePort();
  hox::g_bSoundDevice = true;
  hox::SetLoggingDetail(hox::LevelStandard);

  hox::frmMain window;
  window.cboRouting->addItems({QStringLiteral("NORM"), QStringLiteral("ACH"), QStringLiteral("PRI"),
                               QStringLiteral("DND")});
  window.cboRouting->setCurrentIndex(1);
  hox::clsDaemon daemon(&window);
  if (!daemon.Class_Initialize()) {
    std::fprintf(stderr, "the listener did not start on port %d\n", hox::g_lngDaemonPort);
    return 1;
  }

  struct Run {
    int finished = 0, failures = 0, left = 0;
    double seconds = 0, p50 = 0, p99 = 0, max = 0;
  };
  auto run = [&](int rate) {
    QThread driverThread;
    Driver driver(quint16(hox::g_lngDaemonPort), connections, calls, rate);
    driver.moveToThread(&driverThread);
    driverThread.start();
    QElapsedTimer elapsed;
    elapsed.start();
    QMetaObject::invokeMethod(&driver, [&driver] { driver.start(); });
    while (!driver.done() && elapsed.elapsed() < 600000)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    Run r;
    r.seconds = double(elapsed.nsecsElapsed()) / 1e9;
    // Let the last connections close.
    for (int i = 0; i < 200 && window.tviewCalls->topLevelItemCount() > 0; ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    QMetaObject::invokeMethod(&driver, [&driver, &driverThread] {
      qDeleteAll(driver.findChildren<QTcpSocket *>());
      driverThread.quit();
    });
    driverThread.wait();
    for (int i = 0; i < 200 && window.tviewCalls->topLevelItemCount() > 0; ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    const std::vector<double> latencies = driver.latenciesUs();
    r.finished = driver.finished();
    r.failures = driver.failures();
    r.left = window.tviewCalls->topLevelItemCount();
    r.p50 = percentile(latencies, 50) / 1000.0;
    r.p99 = percentile(latencies, 99) / 1000.0;
    r.max = percentile(latencies, 100) / 1000.0;
    return r;
  };
  std::printf("bench_call_routing: %d connections, %d calls a run, %d contacts before the "
              "callers, ACH to voice mail, Standard logging\n",
              connections, calls, contacts);
  auto report = [](const char *what, const char *figure, const Run &r) {
    std::printf("  %s: %.0f calls/s, incoming call to instruction p50 %.3f ms, p99 %.3f ms, "
                "max %.3f ms (routed %d, failed %d, left %d)\n",
                what, double(r.finished) / r.seconds, r.p50, r.p99, r.max, r.finished, r.failures,
                r.left);
    const std::string prefix = std::string("call_routing.") + figure;
    bench::figure(prefix + "_calls_per_s", double(r.finished) / r.seconds, "calls/s");
    bench::figure(prefix + "_p50_ms", r.p50, "ms");
    bench::figure(prefix + "_p99_ms", r.p99, "ms");
  };
  const Run paced = run(rate);
  char what[96];
  std::snprintf(what, sizeof what, "%d calls/s offered, %d calls in the tree", rate, connections);
  report(what, "paced", paced);
  const Run flat = run(0);
  report("as fast as it goes (each connection's next call at once)", "flat_out", flat);
  hox::g_rsContacts = {};
  hox::g_rsActions = {};
  return paced.failures == 0 && flat.failures == 0 ? 0 : 1;
}
