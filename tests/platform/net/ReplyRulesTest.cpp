// Every reply of every command the FTP, SMTP and POP controls send, judged by its command's rule
// (ReplyRules): a test generated over each protocol's table x every reply class (1xx to 5xx, for
// POP "+OK", "-ERR" and numbered lines) and a line that is no reply, at every step of the
// command, against a scripted peer on port 0, through the road a program takes to send it. A
// reply in the command's success class completes the road; any other reply of the protocol is a
// refusal, never a success; a line that is no reply leaves the outcome unknown.
#include "platform/net/ReplyRules.h"
#include "platform/mail/MailErrors.h"
#include "platform/mail/PopControl.h"
#include "platform/mail/SmtpControl.h"
#include "platform/net/ChangeOutcome.h"
#include "platform/net/FtpControl.h"
#include "platform/runtime/Error.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

using plat::mail::PopControl;
using plat::mail::SmtpControl;
using plat::net::ChangeOutcome;
using plat::net::CommandSet;
using plat::net::FtpControl;
using plat::net::ReplyRule;

// A server of one protocol played from a script: each command's first word picks the lines sent
// back ("" the greeting), the protocol's usual good answer where the script names none. An FTP
// transfer whose first line is a 1xx is then carried out (its data sent and the data connection
// closed, or an upload read to its end) before its further lines; after an SMTP DATA answered
// with a 3xx the message's lines are taken in silence up to its ".", which gets the script's "."
// lines. A QUIT answered with its usual goodbye is followed by the close.
class ScriptedPeer : public QObject {
public:
  explicit ScriptedPeer(CommandSet protocol) : m_protocol(protocol) {
    m_listener.listen(QHostAddress::LocalHost, 0);
    connect(&m_listener, &QTcpServer::newConnection, this, [this] {
      m_client = m_listener.nextPendingConnection();
      connect(m_client, &QTcpSocket::readyRead, this, &ScriptedPeer::onReadyRead);
      send(answerTo(QByteArray()));
    });
    connect(&m_data, &QTcpServer::newConnection, this, [this] {
      m_dataSocket = m_data.nextPendingConnection();
      if (m_onData)
        std::exchange(m_onData, {})();
    });
  }
  quint16 port() const { return m_listener.serverPort(); }
  void on(const QByteArray &verb, const QList<QByteArray> &lines) { m_script[verb] = lines; }

private:
  QList<QByteArray> answerTo(const QByteArray &verb) {
    if (const auto it = m_script.constFind(verb); it != m_script.constEnd())
      return *it;
    switch (m_protocol) {
    case CommandSet::Ftp:
      return ftpAnswer(verb);
    case CommandSet::Smtp:
      return smtpAnswer(verb);
    case CommandSet::Pop:
      break;
    }
    return popAnswer(verb);
  }
  QList<QByteArray> ftpAnswer(const QByteArray &verb) {
    if (verb.isEmpty())
      return {"220 Scripted FTP ready"};
    if (verb == "USER")
      return {"331 Password required"};
    if (verb == "PASS")
      return {"230 Logged on"};
    if (verb == "PWD")
      return {"257 \"/\" is the current folder"};
    if (verb == "CWD")
      return {"250 Folder changed"};
    if (verb == "EPSV" || verb == "PASV") {
      if (!m_data.isListening())
        m_data.listen(QHostAddress::LocalHost, 0);
      const quint16 p = m_data.serverPort();
      if (verb == "EPSV")
        return {"229 Entering Extended Passive Mode (|||" + QByteArray::number(p) + "|)"};
      return {"227 Entering Passive Mode (127,0,0,1," + QByteArray::number(p / 256) + ',' +
              QByteArray::number(p % 256) + ")"};
    }
    if (verb == "RETR" || verb == "LIST" || verb == "NLST" || verb == "STOR")
      return {"150 Opening data connection", "226 Transfer complete"};
    if (verb == "DELE")
      return {"250 Deleted"};
    if (verb == "RNFR")
      return {"350 Ready for the new name"};
    if (verb == "RNTO")
      return {"250 Renamed"};
    if (verb == "MKD")
      return {"257 \"/new\" created"};
    if (verb == "QUIT")
      return {"221 Goodbye"};
    return {"200 OK"};
  }
  static QList<QByteArray> smtpAnswer(const QByteArray &verb) {
    if (verb.isEmpty())
      return {"220 Scripted SMTP ready"};
    if (verb == "EHLO")
      return {"250-scripted.example.org", "250 8BITMIME"};
    if (verb == "DATA")
      return {"354 Go ahead"};
    if (verb == ".")
      return {"250 Message accepted"};
    if (verb == "QUIT")
      return {"221 Bye"};
    return {"250 OK"};
  }
  static QList<QByteArray> popAnswer(const QByteArray &verb) {
    if (verb.isEmpty())
      return {"+OK Scripted POP ready"};
    if (verb == "LIST")
      return {"+OK 2 messages", "1 120", "2 200", "."};
    if (verb == "UIDL")
      return {"+OK unique ids", "1 abc", "2 def", "."};
    if (verb == "RETR" || verb == "TOP")
      return {"+OK message follows", "Subject: a", "", "..hidden dot", "."};
    if (verb == "CAPA")
      return {"+OK capabilities", "USER", "TOP", "UIDL", "."};
    if (verb == "QUIT")
      return {"+OK Bye"};
    return {"+OK"};
  }

  void send(const QList<QByteArray> &lines) {
    if (!m_client || m_client->state() != QAbstractSocket::ConnectedState)
      return;
    for (const QByteArray &line : lines)
      m_client->write(line + "\r\n");
  }

  void onReadyRead() {
    while (m_client && m_client->canReadLine()) {
      QByteArray line = m_client->readLine();
      while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
      if (m_inData) {
        if (line == ".") {
          m_inData = false;
          send(answerTo("."));
        }
        continue;
      }
      const QByteArray verb = line.split(' ').value(0).toUpper();
      const QList<QByteArray> lines = answerTo(verb);
      const bool opens = !lines.isEmpty() && lines.first().startsWith('1');
      if (m_protocol == CommandSet::Ftp && opens &&
          (verb == "RETR" || verb == "LIST" || verb == "NLST" || verb == "STOR")) {
        transfer(verb == "STOR", lines);
        continue;
      }
      send(lines);
      if (m_protocol == CommandSet::Smtp && verb == "DATA")
        m_inData = !lines.isEmpty() && lines.last().startsWith('3');
      // A goodbye closes the connection behind it.
      if (verb == "QUIT" && !lines.isEmpty() &&
          (lines.first().startsWith("221") || lines.first().startsWith("+OK")))
        m_client->disconnectFromHost();
    }
  }

  // The transfer between a 1xx and the lines after it.
  void transfer(bool upload, const QList<QByteArray> &lines) {
    send(lines.mid(0, 1));
    const QList<QByteArray> rest = lines.mid(1);
    const auto run = [this, upload, rest] {
      QTcpSocket *data = m_dataSocket;
      m_dataSocket = nullptr;
      if (upload) {
        connect(data, &QTcpSocket::readyRead, data, [data] { data->readAll(); });
        connect(data, &QTcpSocket::disconnected, this, [this, data, rest] {
          data->deleteLater();
          send(rest);
        });
        return;
      }
      data->write(QByteArray(3000, 'x').replace(2999, 1, "\n"));
      data->disconnectFromHost();
      connect(data, &QTcpSocket::disconnected, data, &QObject::deleteLater);
      send(rest);
    };
    if (m_dataSocket)
      run();
    else
      m_onData = run;
  }

  CommandSet m_protocol;
  QTcpServer m_listener;
  QTcpServer m_data;
  QPointer<QTcpSocket> m_client;
  QPointer<QTcpSocket> m_dataSocket;
  std::function<void()> m_onData;
  QMap<QByteArray, QList<QByteArray>> m_script;
  bool m_inData = false;
};

// The outcome a caller reads: done when the road raises nothing, else what its failure says.
ChangeOutcome outcomeOf(const std::function<void()> &call, QString *why) {
  try {
    call();
  } catch (const plat::Error &e) {
    *why = QStringLiteral("%1 %2").arg(e.number()).arg(e.description());
    return plat::net::changeOutcome(e);
  }
  return ChangeOutcome::Done;
}

std::string text(ChangeOutcome outcome) {
  return plat::net::changeOutcomeName(outcome).toStdString();
}

// The road a program takes to send one command of a table.
struct Road {
  const char *command; // the table's name for it
  QByteArray verb;     // the word the peer answers it by ("" the greeting)
  // Runs the road against the peer's port, local files in the folder given.
  std::function<void(quint16, const QString &)> run;
  // Answers of other steps the road needs (EPSV refused for good, so that PASV is asked).
  QMap<QByteArray, QList<QByteArray>> before = {};
  // The good answer of a class the peer does not give by itself (USER's 230, a greeting after its
  // 120); the peer's usual one otherwise.
  QMap<int, QList<QByteArray>> good = {};
  // The command's preliminary reply and the final one that completes it after that.
  QByteArray preliminary = {};
  QByteArray final = {};
  bool refusalPassedOver = false; // PWD: the folder is reckoned from the CWD sent instead
  bool goodbye = false;           // QUIT: any other answer leaves the exchange out of step
};

constexpr int kTimeout = 1;

std::unique_ptr<FtpControl> ftpAt(quint16 port) {
  auto ftp = std::make_unique<FtpControl>();
  ftp->setRemoteHost(QStringLiteral("127.0.0.1"));
  ftp->setRemotePort(port);
  ftp->setUser(QStringLiteral("101"));
  ftp->setPassword(QStringLiteral("1234"));
  ftp->setTimeout(kTimeout);
  return ftp;
}

// Logs on, then runs the action with the names given.
std::function<void(quint16, const QString &)> ftpAction(int action) {
  return [action](quint16 port, const QString &dir) {
    auto ftp = ftpAt(port);
    ftp->setAction(FtpControl::ActLogon);
    QFile up(dir + QStringLiteral("/up.bin"));
    if (up.open(QIODevice::WriteOnly | QIODevice::Truncate))
      up.write(QByteArray(5000, 'u'));
    up.close();
    ftp->setLocalFile(dir + (action == FtpControl::ActUpload ? QStringLiteral("/up.bin")
                                                             : QStringLiteral("/down.bin")));
    ftp->setRemoteFile(QStringLiteral("file.bin"));
    ftp->setRenameTo(QStringLiteral("renamed.bin"));
    ftp->setAction(action);
  };
}

QList<Road> ftpRoads() {
  const auto logon = [](quint16 port, const QString &) {
    ftpAt(port)->setAction(FtpControl::ActLogon);
  };
  const auto download = ftpAction(FtpControl::ActDownload);
  const QList<QByteArray> transfer = {"150 Opening data connection", "226 Transfer complete"};
  Road greeting{"", "", logon};
  greeting.good[1] = {"120 Ready in a while", "220 Scripted FTP ready"};
  greeting.preliminary = "120 Ready in a while";
  greeting.final = "220 Scripted FTP ready";
  Road user{"USER", "USER", logon};
  user.good[2] = {"230 Logged on"};
  Road pwd{"PWD", "PWD", logon};
  pwd.refusalPassedOver = true;
  Road pasv{"PASV", "PASV", download};
  pasv.before["EPSV"] = {"500 EPSV not understood"};
  Road quit{"QUIT", "QUIT", [](quint16 port, const QString &) {
              auto ftp = ftpAt(port);
              ftp->setAction(FtpControl::ActLogon);
              ftp->setAction(FtpControl::ActLogoff);
            }};
  quit.goodbye = true;
  QList<Road> roads{greeting,
                    user,
                    {"PASS", "PASS", logon},
                    {"TYPE", "TYPE", logon},
                    {"CWD", "CWD",
                     [](quint16 port, const QString &) {
                       auto ftp = ftpAt(port);
                       ftp->setAction(FtpControl::ActLogon);
                       ftp->setRemotePath(QStringLiteral("/sub"));
                     }},
                    pwd,
                    {"EPSV", "EPSV", download},
                    pasv,
                    {"DELE", "DELE", ftpAction(FtpControl::ActDeleteFile)},
                    {"RNFR", "RNFR", ftpAction(FtpControl::ActRenameFile)},
                    {"RNTO", "RNTO", ftpAction(FtpControl::ActRenameFile)},
                    {"MKD", "MKD", ftpAction(FtpControl::ActMakeDirectory)},
                    quit,
                    {"*", "DCMD", [](quint16 port, const QString &) {
                       auto ftp = ftpAt(port);
                       ftp->setAction(FtpControl::ActLogon);
                       ftp->setCommand(QStringLiteral("DCMD SQL UPDATE T SET a = 1"));
                     }}};
  const std::pair<const char *, int> transfers[] = {{"RETR", FtpControl::ActDownload},
                                                    {"STOR", FtpControl::ActUpload},
                                                    {"LIST", FtpControl::ActListDirectoryLong},
                                                    {"NLST", FtpControl::ActListDirectory}};
  for (const auto &[verb, action] : transfers) {
    Road road{verb, verb, ftpAction(action)};
    road.preliminary = transfer[0];
    road.final = transfer[1];
    roads << road;
  }
  return roads;
}

std::function<void(quint16, const QString &)>
smtpRoad(const std::function<void(SmtpControl &)> &act) {
  return [act](quint16 port, const QString &) {
    SmtpControl smtp;
    smtp.setMailServer(QStringLiteral("127.0.0.1"));
    smtp.setMailPort(port);
    smtp.setTimeout(kTimeout);
    smtp.setFrom(QStringLiteral("101@voice.example.org"));
    smtp.setSendTo(QStringLiteral("102@voice.example.org"));
    smtp.setSubject(QStringLiteral("Reply rules"));
    smtp.setMessageText(QStringLiteral("A message.\n"));
    act(smtp);
  };
}

QList<Road> smtpRoads() {
  const auto connect = smtpRoad([](SmtpControl &smtp) { smtp.setAction(SmtpControl::ActConnect); });
  const auto send = smtpRoad([](SmtpControl &smtp) { smtp.setAction(SmtpControl::ActSend); });
  Road helo{"HELO", "HELO", connect};
  helo.before["EHLO"] = {"500 Command not recognised"};
  Road quit{"QUIT", "QUIT", smtpRoad([](SmtpControl &smtp) {
              smtp.setAction(SmtpControl::ActConnect);
              smtp.setAction(SmtpControl::ActDisconnect);
            })};
  quit.goodbye = true;
  return {{"", "", connect},
          {"EHLO", "EHLO", connect},
          helo,
          {"MAIL", "MAIL", send},
          {"RCPT", "RCPT", send},
          {"DATA", "DATA", send},
          {".", ".", send},
          quit,
          {"*", "XSET", smtpRoad([](SmtpControl &smtp) {
             smtp.setCommand(QStringLiteral("XSET REG \"ZRK 101\" \"Yes\""));
           })}};
}

std::function<void(quint16, const QString &)>
popRoad(const std::function<void(PopControl &)> &act) {
  return [act](quint16 port, const QString &) {
    PopControl pop;
    pop.setMailServer(QStringLiteral("127.0.0.1"));
    pop.setMailPort(port);
    pop.setUser(QStringLiteral("ZRKPlayer"));
    pop.setPassword(QStringLiteral("secret"));
    pop.setTimeout(kTimeout);
    pop.setAction(PopControl::ActConnect);
    act(pop);
  };
}

QList<Road> popRoads() {
  const auto connect = popRoad([](PopControl &) {});
  Road quit{"QUIT", "QUIT",
            popRoad([](PopControl &pop) { pop.setAction(PopControl::ActDisconnect); })};
  quit.goodbye = true;
  QList<Road> roads{{"", "", connect}, {"USER", "USER", connect}, {"PASS", "PASS", connect}, quit};
  const std::pair<const char *, const char *> commands[] = {{"STAT", "STAT"},
                                                            {"LIST", "LIST"},
                                                            {"UIDL", "UIDL"},
                                                            {"RETR", "RETR 1"},
                                                            {"TOP", "TOP 1 0"},
                                                            {"CAPA", "CAPA"},
                                                            {"NOOP", "NOOP"},
                                                            {"DELE", "DELE 1"},
                                                            {"XMSGSTATE", "XMSGSTATE V12.ZRK SAVE"},
                                                            {"XVPIMCHECK", "XVPIMCHECK 5001"},
                                                            {"*", "XTEST"}};
  for (const auto &[command, line] : commands) {
    const QString sent = QString::fromLatin1(line);
    roads << Road{command, QByteArray(line).split(' ').value(0),
                  popRoad([sent](PopControl &pop) { pop.setCommand(sent); })};
  }
  return roads;
}

// One reply of each class a protocol has, and a line that is no reply: its class as the
// protocol reads it (0: no reply of the protocol).
struct Variant {
  const char *name;
  int replyClass;
  QByteArray line;
};

QList<Variant> variantsOf(CommandSet protocol) {
  QList<Variant> variants;
  if (protocol == CommandSet::Pop)
    variants << Variant{"+OK", 2, "+OK fine"} << Variant{"-ERR", 5, "-ERR A refusal"}
             << Variant{"\"+\" without OK", 0, "+ go ahead"};
  for (int c = 1; c <= 5; ++c) {
    // SMTP names no 1yz reply; POP's replies are no numbers.
    const int cls = protocol == CommandSet::Pop || (protocol == CommandSet::Smtp && c == 1) ? 0 : c;
    variants << Variant{"numbered", cls,
                        QByteArray::number(c) + "50 A reply of class " + QByteArray::number(c)};
  }
  variants << Variant{"no reply", 0, "this is no reply"};
  return variants;
}

// What the caller reads for a reply of class cls at the command's final step (after its
// preliminary reply or without one): a success completes the road; so does the preliminary
// reply, its final one following, and a refusal the control meets by another command; any other
// reply of the protocol is a refusal (at a goodbye, an answer out of step); a line that is no
// reply leaves the outcome unknown, but on POP, where a dropped session keeps nothing.
ChangeOutcome expected(CommandSet protocol, const ReplyRule &rule, const Road &road, int cls,
                       bool afterPreliminary) {
  using plat::net::classBit;
  const unsigned bit = cls > 0 ? classBit(cls) : 0;
  if ((rule.success & bit) != 0 && (afterPreliminary || !rule.needsPreliminary))
    return ChangeOutcome::Done;
  if ((rule.preliminary & bit) != 0 && !afterPreliminary)
    return ChangeOutcome::Done;
  if ((rule.otherRoad & bit) != 0)
    return ChangeOutcome::Done;
  if (road.goodbye)
    return ChangeOutcome::Unknown;
  if (cls == 0 && protocol != CommandSet::Pop)
    return ChangeOutcome::Unknown;
  if (road.refusalPassedOver && cls >= 4)
    return ChangeOutcome::Done;
  return ChangeOutcome::Refused;
}

// The lines the peer answers the road's command with, for a reply of the variant at the step;
// empty for the peer's usual good answer.
QList<QByteArray> answer(const ReplyRule &rule, const Road &road, const Variant &variant,
                         bool afterPreliminary, bool done) {
  const bool good = done &&
                    ((rule.otherRoad & plat::net::classBit(variant.replyClass)) == 0 ||
                     variant.replyClass == 0) &&
                    !(road.refusalPassedOver && variant.replyClass >= 4);
  if (!afterPreliminary)
    return good ? road.good.value(variant.replyClass) : QList<QByteArray>{variant.line};
  return {road.preliminary, good ? road.final : variant.line};
}

const char *protocolName(CommandSet protocol) {
  switch (protocol) {
  case CommandSet::Ftp:
    return "FTP";
  case CommandSet::Smtp:
    return "SMTP";
  case CommandSet::Pop:
    break;
  }
  return "POP";
}

TEST(ReplyRules, EveryReplyClassAtEveryStepOfEveryCommand) {
  const QString dir = suite::test::freshDir(QStringLiteral("reply-rules"));
  int cases = 0;
  for (const CommandSet protocol : {CommandSet::Ftp, CommandSet::Smtp, CommandSet::Pop}) {
    const QList<Road> roads = protocol == CommandSet::Ftp    ? ftpRoads()
                              : protocol == CommandSet::Smtp ? smtpRoads()
                                                             : popRoads();
    const QList<ReplyRule> &rules = plat::net::replyRules(protocol);
    // The inventory: every command of the table has its road, and no road goes untested.
    for (const Road &road : roads)
      EXPECT_TRUE(std::any_of(
          rules.cbegin(), rules.cend(),
          [&](const ReplyRule &r) { return QByteArray(r.command) == QByteArray(road.command); }))
          << protocolName(protocol) << " road without a rule: " << road.command;
    for (const ReplyRule &rule : rules) {
      const auto road = std::find_if(roads.cbegin(), roads.cend(), [&](const Road &r) {
        return QByteArray(r.command) == QByteArray(rule.command);
      });
      if (road == roads.cend()) {
        ADD_FAILURE() << protocolName(protocol) << " command without a road: " << rule.command;
        continue;
      }
      for (const bool after : {false, true}) {
        if (after && rule.preliminary == 0)
          continue;
        for (const Variant &variant : variantsOf(protocol)) {
          SCOPED_TRACE(std::string(protocolName(protocol)) + " \"" + rule.command + "\" " +
                       (after ? "after its preliminary reply, " : "") + variant.name + ": " +
                       variant.line.toStdString());
          const ChangeOutcome want = expected(protocol, rule, *road, variant.replyClass, after);
          ScriptedPeer peer(protocol);
          for (auto it = road->before.cbegin(); it != road->before.cend(); ++it)
            peer.on(it.key(), it.value());
          const QList<QByteArray> lines =
              answer(rule, *road, variant, after, want == ChangeOutcome::Done);
          if (!lines.isEmpty())
            peer.on(road->verb, lines);
          QString why;
          const ChangeOutcome got = outcomeOf([&] { road->run(peer.port(), dir); }, &why);
          EXPECT_EQ(text(got), text(want)) << why.toStdString();
          ++cases;
        }
      }
    }
  }
  // Each protocol's commands by their replies, and a transfer's or greeting's preliminary step.
  EXPECT_EQ(cases, (18 + 5) * 6 + 9 * 6 + 15 * 9);
}

} // namespace
