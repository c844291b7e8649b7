// Sends a 5-minute voice message to the server simulator: the SMTP layer's send action (from the
// action to the server's acceptance) against curl submitting the same encoded message to the
// same simulator, and the whole Send of ZRKPlayer's main window, encoding included.
//
//   bench_send_message [rounds=5] [minutes=5]
#include "audio_media/MediaControl.h"
#include "bench/BenchFigure.h"
#include "message_player/General.h"
#include "message_player/frmMain.h"
#include "platform/mail/Mime.h"
#include "platform/mail/SmtpControl.h"
#include "platform/runtime/Error.h"
#include "tools/server_sim/MailStore.h"
#include "tools/server_sim/ServerSim.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace {

// The simulator listens on the loopback address, and mailbox 101 is both sender and recipient, so
// one account serves every send.
const QString kServer = QStringLiteral("127.0.0.1");
const QString kFrom = QStringLiteral("101@127.0.0.1");
const QString kTo = QStringLiteral("101@127.0.0.1");

// The list is taken by copy, so sorting leaves the caller's order intact. For an even count it
// takes the upper middle: sorted [3,5,7,9] gives index 2, which is 7. An empty list gives -1, the
// same mark the senders use for failure.
double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values.isEmpty() ? -1 : values[values.size() / 2];
}

bool writeFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  // The result is true only when the file opened and every byte was written; a short write counts
  // as failure.
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The extra header lines of a voice message to mailbox 101, as the player writes them.
QString voiceHeaders() {
  return QStringLiteral("X-ZRKToMailbox: 101\r\nX-ZRKFromMailbox: 101\r\nX-ZRKFromEmail: "
                        "\r\n");
}

// One send action through the SMTP layer; milliseconds to the server's acceptance, or -1.
double viaControl(const sim::ServerSim &server, const QString &body, const QString &headers) {
  // Any plat::Error from setup, send or disconnect becomes -1, with the error number and text on
  // stderr.
  try {
    plat::mail::SmtpControl smtp;
    smtp.setMailServer(kServer);
    smtp.setMailPort(server.smtpPort());
    smtp.setSendTo(kTo);
    smtp.setFrom(kFrom);
    smtp.setSubject(QStringLiteral("Benchmark"));
    smtp.setOtherHeaders(headers);
    smtp.setMessageFile(body);
    // Only the ActSend call is timed; the disconnect after it is outside the measurement.
    QElapsedTimer timer;
    timer.start();
    smtp.setAction(plat::mail::SmtpControl::ActSend);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    smtp.setAction(plat::mail::SmtpControl::ActDisconnect);
    return ms;
  } catch (const plat::Error &e) {
    std::fprintf(stderr, "SmtpControl: error %d: %s\n", e.number(), e.what());
    return -1;
  }
}

// Both fields stay -1 unless curl ran and exited with code 0.
struct CurlTime {
  double wall = -1;  // the process, start to end
  double total = -1; // curl's own time_total
};

// The wall timer starts before the process is launched, so the wall figure includes process start
// and exit. time_total covers only curl's own transfer.
CurlTime viaCurl(const QString &curl, const sim::ServerSim &server, const QString &message) {
  CurlTime t;
  QElapsedTimer timer;
  timer.start();
  QProcess process;
  process.start(curl, {QStringLiteral("--silent"), QStringLiteral("--show-error"),
                       QStringLiteral("--url"),
                       QStringLiteral("smtp://%1:%2").arg(kServer).arg(server.smtpPort()),
                       QStringLiteral("--mail-from"), kFrom, QStringLiteral("--mail-rcpt"), kTo,
                       QStringLiteral("--upload-file"), message, QStringLiteral("--write-out"),
                       QStringLiteral("%{time_total}")});
  // waitForFinished(-1) waits with no timeout. A crash or a non-zero exit prints curl's stderr and
  // returns both fields as -1.
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    std::fprintf(stderr, "curl: %s\n", process.readAllStandardError().constData());
    return t;
  }
  t.wall = double(timer.nsecsElapsed()) / 1e6;
  // --write-out prints time_total in seconds, so an output of "0.245" becomes 245 ms.
  t.total = process.readAllStandardOutput().trimmed().toDouble() * 1000.0;
  return t;
}

// The whole Send of a new message from the main window: the button to the window closing.
double viaWindow(const QString &wave) {
  // Each call builds a fresh main window, so every round pays its startup. A startup that does not
  // reach Running counts as failure.
  zrk::frmMain window;
  if (window.Startup(QString()) != zrk::frmMain::StartResult::Running)
    return -1;
  // The window's recording is closed before being replaced. QFile::copy does not overwrite an
  // existing file, hence the remove first.
  window.objMC->CloseWaveFile();
  QFile::remove(window.sNewRecording);
  if (!QFile::copy(wave, window.sNewRecording) ||
      !window.objMC->LoadWaveFile(window.sNewRecording, false))
    return -1;
  window.txtOriginatorTo->setText(QStringLiteral("101"));
  window.txtOriginatorSubject->setText(QStringLiteral("Benchmark"));
  QAction *send = window.Key(window.tlbOriginate, QStringLiteral("SEND"));
  QElapsedTimer timer;
  timer.start();
  // trigger() runs the connected send in this thread before returning, so the elapsed time covers
  // the whole Send.
  send->trigger();
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  // A send that worked closes the window.
  return window.isVisible() ? -1 : ms;
}

// Private XDG folders, so that the player's settings and temporary files stay in the run.
void privateFolders(const QString &root) {
  for (const char *name :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    // Each variable gets a lower-cased subfolder of root: XDG_CONFIG_HOME becomes
    // root/xdg_config_home.
    const QString path = root + u'/' + QString::fromLatin1(name).toLower();
    // The folders are made owner-only; Qt checks the runtime directory's permissions and warns
    // about a folder others can read.
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    qputenv(name, QFile::encodeName(path));
  }
}

} // namespace

int main(int argc, char **argv) {
  // The temporary folder holds the settings, the simulator's data, the wave and both message
  // files. It is removed when main returns.
  QTemporaryDir work;
  if (!work.isValid())
    return 2;
  // The environment is set before QApplication exists, because the platform plugin is chosen when
  // it is constructed.
  privateFolders(work.path());
  // A platform set by the caller is kept; otherwise the offscreen one lets the benchmark run
  // without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("SUITE_NULL_AUDIO", "1");
  qputenv("SUITE_TEST_MODE", "1"); // message boxes are recorded, never waited for
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  // Rounds are at least 1 and minutes at least 0.1. For example, "0" or "abc" as rounds gives 1,
  // and "abc" as minutes reads as 0.0 and becomes 0.1.
  const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : 5;
  const double minutes = args.size() > 2 ? std::max(0.1, args[2].toDouble()) : 5.0;
  const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
  if (curl.isEmpty()) {
    std::fprintf(stderr, "curl is not installed (scripts/install-deps installs it)\n");
    return 2;
  }

  sim::ServerSim server;
  if (!server.start(work.filePath(QStringLiteral("sim")))) {
    std::fprintf(stderr, "cannot start the simulator: %s\n", qPrintable(server.errorString()));
    return 2;
  }
  // The simulator's ports and the server, mailbox and password settings are in place before the
  // first viaWindow builds a window.
  qputenv("SUITE_SMTP_PORT", QByteArray::number(server.smtpPort()));
  qputenv("SUITE_POP_PORT", QByteArray::number(server.popPort()));
  qputenv("SUITE_FTP_PORT", QByteArray::number(server.ftpPort()));
  zrk::SaveSettingValue(QStringLiteral("Server"), kServer);
  zrk::SaveSettingValue(QStringLiteral("Mailbox"), QStringLiteral("101"));
  zrk::SaveSettingValue(QStringLiteral("Password"), QStringLiteral("1234"));

  // The recording, and the message both senders submit: the body the encoder writes, and for
  // curl the same body after the header lines.
  const QString wave = work.filePath(QStringLiteral("VoiceMsg.wav"));
  // The default 5 minutes gives a 300-second tone at 440 Hz.
  if (!writeFile(wave, sim::waveTone(minutes * 60.0, 440.0)))
    return 2;
  const QString body = work.filePath(QStringLiteral("NewMsg.Mime"));
  QString headers;
  try {
    plat::mail::MimeEncoder mime;
    mime.addFilePart(wave, QStringLiteral("audio/x-wav"));
    // The text encodeToFile returns is appended to the voice headers. The combination goes to
    // SmtpControl as its other headers, and into curl's message head.
    headers = voiceHeaders() + mime.encodeToFile(body);
  } catch (const plat::Error &e) {
    std::fprintf(stderr, "encoding: %s\n", e.what());
    return 2;
  }
  QFile bodyFile(body);
  if (!bodyFile.open(QIODevice::ReadOnly))
    return 2;
  const QByteArray encoded = bodyFile.readAll();
  const QString message = work.filePath(QStringLiteral("message.eml"));
  // curl uploads a whole message, so a Date, From, To and Subject block plus the same headers goes
  // in front of the encoded body. The final CRLF leaves the empty line that separates head from
  // body.
  const QString head =
      QStringLiteral("Date: ") + QDateTime::currentDateTime().toString(Qt::RFC2822Date) +
      QStringLiteral("\r\nFrom: ") + kFrom + QStringLiteral("\r\nTo: ") + kTo +
      QStringLiteral("\r\nSubject: Benchmark\r\n") + headers + QStringLiteral("\r\n");
  if (!writeFile(message, head.toUtf8() + encoded))
    return 2;

  // One round of each first, untimed: connections, caches and the mailbox list.
  if (viaControl(server, body, headers) < 0 || viaCurl(curl, server, message).wall < 0 ||
      viaWindow(wave) < 0) {
    std::fprintf(stderr, "the warm-up round failed\n");
    return 1;
  }

  // Each list gets one value per round in round order; median sorts its own copy.
  QList<double> control;
  QList<double> curlWall;
  QList<double> curlTotal;
  QList<double> whole;
  for (int round = 0; round < rounds; ++round) {
    double c = -1;
    CurlTime k;
    // They take turns at going first.
    for (int turn = 0; turn < 2; ++turn) {
      // SmtpControl goes first in even rounds and curl in odd ones. In round 0, turn 0 gives true
      // == true, so SmtpControl; in round 1, turn 0 gives true == false, so curl.
      if ((turn == 0) == (round % 2 == 0))
        c = viaControl(server, body, headers);
      else
        k = viaCurl(curl, server, message);
    }
    // The window send always runs last in a round, after both plain sends.
    const double w = viaWindow(wave);
    // Any failed send in a timed round ends the run with exit code 1 and no summary.
    if (c < 0 || k.wall < 0 || w < 0)
      return 1;
    std::printf("round %d: SmtpControl %.1f ms, curl %.1f ms (its time_total %.1f ms); whole "
                "Send %.1f ms\n",
                round + 1, c, k.wall, k.total, w);
    control << c;
    curlWall << k.wall;
    curlTotal << k.total;
    whole << w;
  }
  std::printf("message: %.1f minutes of voice, wave %lld bytes, encoded body %lld bytes\n", minutes,
              static_cast<long long>(QFile(wave).size()), static_cast<long long>(encoded.size()));
  std::printf("send action to acceptance, median of %d: SmtpControl %.1f ms, curl %.1f ms "
              "(time_total %.1f ms)\n",
              rounds, median(control), median(curlWall), median(curlTotal));
  // The ratio is reported against both curl figures: the wall time, which includes process start,
  // and curl's own time_total.
  std::printf("  ratio SmtpControl/curl: %.2f (against time_total %.2f; goal at most 1.2)\n",
              median(control) / median(curlWall), median(control) / median(curlTotal));
  std::printf("whole Send from the button, encoding included, median of %d: %.1f ms\n", rounds,
              median(whole));
  // The four figures repeat the medians printed above under fixed names; median(curlTotal) is
  // printed but not recorded as a figure.
  bench::figure("send_message.smtp_ms", median(control), "ms");
  bench::figure("send_message.smtp_curl_ms", median(curlWall), "ms");
  bench::figure("send_message.smtp_vs_curl", median(control) / median(curlWall), "x");
  bench::figure("send_message.whole_send_ms", median(whole), "ms");
  // The simulator is stopped only after a full run; every early return leaves that to the server's
  // destruction.
  server.stop();
  return 0;
}
