// selvane-sim: the server simulator on its own, for running the programs by hand.
#include "tools/server_sim/HoxControl.h"
#include "tools/server_sim/ServerSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  // Only async-signal-safe work here: the event loop picks the byte up.
  [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("selvane-sim"));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Simulates the Selvane server's data service and switchboard discovery."));
  parser.addHelpOption();
  const QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Data folder."),
                                   QStringLiteral("DIR"));
  const QCommandLineOption demoOpt(QStringLiteral("demo"),
                                   QStringLiteral("Seed the data folder with the demo data when "
                                                  "it is empty."));
  const QCommandLineOption hostOpt(QStringLiteral("host"),
                                   QStringLiteral("Address to serve on (default 127.0.0.1)."),
                                   QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption ftpOpt(QStringLiteral("ftp-port"),
                                  QStringLiteral("Data service TCP port (0: any free port)."),
                                  QStringLiteral("PORT"), QStringLiteral("0"));
  const QCommandLineOption udpOpt(QStringLiteral("udp-port"),
                                  QStringLiteral("Switchboard discovery UDP port (0: any)."),
                                  QStringLiteral("PORT"), QStringLiteral("0"));
  const QCommandLineOption smtpOpt(QStringLiteral("smtp-port"),
                                   QStringLiteral("Mail service SMTP port (0: any free port)."),
                                   QStringLiteral("PORT"), QStringLiteral("0"));
  const QCommandLineOption popOpt(QStringLiteral("pop-port"),
                                  QStringLiteral("Mail service POP port (0: any free port)."),
                                  QStringLiteral("PORT"), QStringLiteral("0"));
  const QCommandLineOption keepOpt(QStringLiteral("keep-scratch"),
                                   QStringLiteral("Keep each log-on's scratch folder."));
  const QCommandLineOption verboseOpt(QStringLiteral("verbose"),
                                      QStringLiteral("Print every protocol line."));
  parser.addOptions(
      {dataOpt, demoOpt, hostOpt, ftpOpt, udpOpt, smtpOpt, popOpt, keepOpt, verboseOpt});
  const QCommandLineOption callsOpt(
      QStringLiteral("calls"), QStringLiteral("Audio-module call script (see HoxCallScript.h)."),
      QStringLiteral("FILE"));
  const QCommandLineOption callOpt(
      QStringLiteral("call"),
      QStringLiteral("One scripted call: the extension, then script lines, separated by ';' "
                     "(repeatable)."),
      QStringLiteral("CALL"));
  parser.addOption(callsOpt);
  parser.addOption(callOpt);
  const QCommandLineOption limitOpt(
      QStringLiteral("statement-limit"),
      QStringLiteral("Stop a DCMD line after this many milliseconds (default 5000, 0: never)."),
      QStringLiteral("MS"), QStringLiteral("5000"));
  parser.addOption(limitOpt);
  parser.process(app);

  if (!parser.isSet(dataOpt)) {
    std::fprintf(stderr, "selvane-sim: --data DIR is required\n");
    return 2;
  }
  bool ftpOk = false;
  bool udpOk = false;
  const uint ftpPort = parser.value(ftpOpt).toUInt(&ftpOk);
  const uint udpPort = parser.value(udpOpt).toUInt(&udpOk);
  if (!ftpOk || !udpOk || ftpPort > 65535 || udpPort > 65535) {
    std::fprintf(stderr, "selvane-sim: ports must be numbers from 0 to 65535\n");
    return 2;
  }

  sim::ServerSimOptions options;
  options.host = parser.value(hostOpt);
  options.ftpPort = quint16(ftpPort);
  options.udpPort = quint16(udpPort);
  bool mailOk = false;
  const uint smtpPort = parser.value(smtpOpt).toUInt(&mailOk);
  const uint popPort = mailOk ? parser.value(popOpt).toUInt(&mailOk) : 0;
  if (!mailOk || smtpPort > 65535 || popPort > 65535) {
    std::fprintf(stderr, "selvane-sim: ports must be numbers from 0 to 65535\n");
    return 2;
  }
  options.smtpPort = quint16(smtpPort);
  options.popPort = quint16(popPort);
  options.seedDemo = parser.isSet(demoOpt);
  options.keepScratch = parser.isSet(keepOpt);
  options.echo = parser.isSet(verboseOpt);
  bool limitOk = false;
  options.statementTimeLimitMs = parser.value(limitOpt).toInt(&limitOk);
  if (!limitOk || options.statementTimeLimitMs < 0) {
    std::fprintf(stderr, "selvane-sim: --statement-limit takes a number of milliseconds\n");
    return 2;
  }

  sim::ServerSim server;
  if (!server.start(parser.value(dataOpt), options)) {
    std::fprintf(stderr, "selvane-sim: %s\n", qPrintable(server.errorString()));
    return 1;
  }
  QString script;
  if (parser.isSet(callsOpt)) {
    QFile file(parser.value(callsOpt));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "selvane-sim: cannot read %s\n", qPrintable(file.fileName()));
      return 2;
    }
    script = QString::fromUtf8(file.readAll());
  }
  for (const QString &oneCall : parser.values(callOpt))
    script +=
        QStringLiteral("\ncall ") + QString(oneCall).replace(QLatin1Char(';'), QLatin1Char('\n'));
  if (!script.isEmpty()) {
    QString error;
    server.hox().loadScript(script, &error);
    if (!error.isEmpty()) {
      std::fprintf(stderr, "selvane-sim: call script %s\n", qPrintable(error));
      return 2;
    }
  }
  std::printf("selvane-sim: switchboard on %s:%u (tcp); the audio module calls registered "
              "clients on port %u\n",
              qPrintable(server.host().toString()), server.udpPort(), server.udpPort() + 1u);
  std::printf("selvane-sim: data service on %s:%u, switchboard discovery on %s:%u (udp)\n"
              "selvane-sim: data folder %s\n",
              qPrintable(server.host().toString()), server.ftpPort(),
              qPrintable(server.host().toString()), server.udpPort(), qPrintable(server.dataDir()));
  std::printf("selvane-sim: mail service on %s, SMTP %u, POP %u\n",
              qPrintable(server.host().toString()), server.smtpPort(), server.popPort());
  std::fflush(stdout);

  if (::pipe(g_signalPipe) != 0) {
    std::perror("selvane-sim: pipe");
    return 1;
  }
  QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
    char byte = 0;
    [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
    app.quit();
  });
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  const int rc = QCoreApplication::exec();
  server.stop();
  std::printf("selvane-sim: stopped\n");
  return rc;
}
