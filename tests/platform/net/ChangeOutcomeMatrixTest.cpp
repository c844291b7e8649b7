// Every kind of command that changes the server, through the control that sends it, crossed with
// the ways its answer can go astray, against the simulator: the outcome the caller reads from the
// control (done, refused or unknown, plat::net::changeOutcome) for each, checked against what the
// server holds, and the next session still works.
#include "platform/audio/codec/AudioInformation.h"
#include "platform/mail/MailErrors.h"
#include "platform/mail/Mime.h"
#include "platform/mail/PopControl.h"
#include "platform/mail/SmtpControl.h"
#include "platform/net/ChangeOutcome.h"
#include "platform/net/FtpControl.h"
#include "platform/runtime/Error.h"
#include "tests/support/SimRows.h"
#include "tests/support/TestEnvironment.h"
#include "tools/server_sim/MailStore.h"
#include "tools/server_sim/ServerSim.h"

#include <gtest/gtest.h>

#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <optional>

namespace {

using plat::mail::PopControl;
using plat::mail::SmtpControl;
using plat::net::ChangeOutcome;
using plat::net::FtpControl;
using Fate = sim::SimFaults::AnswerFate;

// The control's reply time-out, and how late a late answer comes.
constexpr int kTimeout = 2;
constexpr int kLateMs = 4500;

enum class Fault {
  None,
  Refused,         // the server refuses the change
  AnswerLost,      // the server carries it out and the connection drops before its answer
  AnswerLate,      // its answer comes after the time-out
  QuitClosing,     // the goodbye is answered with the server closing (421; POP "-ERR") and a close
  AnswerWithClose, // its answer and the close come together
  StaleThenRefusal // a stale answer comes in its place, then its real refusal with the close
};

const Fault kFaults[] = {
    Fault::None,        Fault::Refused,         Fault::AnswerLost,      Fault::AnswerLate,
    Fault::QuitClosing, Fault::AnswerWithClose, Fault::StaleThenRefusal};

const char *faultName(Fault fault) {
  switch (fault) {
  case Fault::None:
    return "no fault";
  case Fault::Refused:
    return "refused";
  case Fault::AnswerLost:
    return "answer lost after the server applied it";
  case Fault::AnswerLate:
    return "answer after the time-out";
  case Fault::QuitClosing:
    return "the goodbye answered by the server closing";
  case Fault::AnswerWithClose:
    return "the answer and the close together";
  case Fault::StaleThenRefusal:
    break;
  }
  return "a stale answer, then the real refusal and the close";
}

class Matrix;

// One command that changes the server, as its control sends it.
struct Change {
  const char *name;
  // The line whose answer a fault hits ("." ends an SMTP message), and the command sent just
  // before it, whose answer gets a stale line behind it.
  const char *prefix;
  const char *stalePrefix;
  // The server refuses the change (closing: with its closing refusal and the close).
  void (*refuse)(Matrix &, bool closing);
  // The goodbye is answered by the server closing.
  void (*quitClosing)(Matrix &);
  // Arranges what the change needs; returns a read-back: true when the server holds the change.
  std::function<bool()> (*arrange)(Matrix &, int cell);
  // Runs the change and then the goodbye, as a caller does; throws what the control raises.
  void (*run)(Matrix &, int cell);
  // A new session of the same control, to show the next one still works.
  void (*again)(Matrix &);
  // The outcomes that differ from the usual ones (see expected()).
  std::optional<ChangeOutcome> quitClosingOutcome = std::nullopt;
  std::optional<ChangeOutcome> withCloseOutcome = std::nullopt;
};

ChangeOutcome expected(const Change &change, Fault fault) {
  switch (fault) {
  case Fault::None:
    return ChangeOutcome::Done;
  case Fault::Refused:
    return ChangeOutcome::Refused;
  case Fault::QuitClosing:
    return change.quitClosingOutcome.value_or(ChangeOutcome::Done);
  case Fault::AnswerWithClose:
    return change.withCloseOutcome.value_or(ChangeOutcome::Done);
  case Fault::AnswerLost:
  case Fault::AnswerLate:
  case Fault::StaleThenRefusal:
    break;
  }
  return ChangeOutcome::Unknown;
}

class Matrix : public ::testing::TestWithParam<Change> {
protected:
  void SetUp() override {
    dir = suite::test::freshDir(QStringLiteral("outcomes-") + QString::fromLatin1(GetParam().name));
    ASSERT_TRUE(server.start(dir)) << server.errorString().toStdString();
    local = suite::test::freshDir(QStringLiteral("outcomes-local-") +
                                  QString::fromLatin1(GetParam().name));
  }
  void TearDown() override { server.stop(); }

public:
  std::unique_ptr<FtpControl> ftp() {
    auto ftp = std::make_unique<FtpControl>();
    ftp->setRemoteHost(QStringLiteral("127.0.0.1"));
    ftp->setRemotePort(server.ftpPort());
    ftp->setUser(QStringLiteral("101"));
    ftp->setPassword(QStringLiteral("1234"));
    ftp->setTimeout(kTimeout);
    return ftp;
  }
  std::unique_ptr<SmtpControl> smtp() {
    auto smtp = std::make_unique<SmtpControl>();
    smtp->setMailServer(QStringLiteral("127.0.0.1"));
    smtp->setMailPort(server.smtpPort());
    smtp->setTimeout(kTimeout);
    return smtp;
  }
  std::unique_ptr<PopControl> pop() {
    auto pop = std::make_unique<PopControl>();
    pop->setMailServer(QStringLiteral("127.0.0.1"));
    pop->setMailPort(server.popPort());
    pop->setUser(QStringLiteral("ZRKPlayer"));
    pop->setPassword(QStringLiteral("Quillmorn"));
    pop->setTimeout(kTimeout);
    return pop;
  }
  QString serverFile(const QString &relative) const { return server.filesRoot() + u'/' + relative; }
  QStringList mailboxFiles() const {
    return QDir(serverFile(QStringLiteral("messages/1/0")))
        .entryList({QStringLiteral("?N*")}, QDir::Files);
  }
  int demoId() const {
    plat::audio::AudioInformation info;
    info.readFromFile(sim::MailStore::demoMessagePath(dir));
    const QString subject = info.subject();
    const qsizetype at = subject.lastIndexOf(QStringLiteral("[V"));
    return subject.mid(at + 2, subject.size() - at - 3).toInt();
  }
  QString demoFile() const { return sim::MailStore::messageFileOf(dir, demoId()); }

  // The message's body: a voice attachment, or (voiceless) text alone, which a mailbox refuses.
  void prepareMessage(SmtpControl &smtp) {
    smtp.setFrom(QStringLiteral("100@127.0.0.1"));
    smtp.setSendTo(QStringLiteral("101@127.0.0.1"));
    smtp.setSubject(QStringLiteral("Outcome"));
    if (voiceless) {
      smtp.setMessageText(QStringLiteral("no voice here"));
      return;
    }
    const QString wave = local + QStringLiteral("/VoiceMsg.wav");
    QFile f(wave);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(sim::waveTone(0.5, 300.0));
    f.close();
    plat::mail::MimeEncoder encoder;
    encoder.addFilePart(wave, QStringLiteral("audio/x-wav"));
    const QString body = local + QStringLiteral("/NewMsg.Mime");
    smtp.setOtherHeaders(QStringLiteral("X-ZRKToMailbox: 101\r\nX-ZRKFromMailbox: 100\r\n") +
                         encoder.encodeToFile(body));
    smtp.setMessageFile(body);
  }

  void applyFault(const Change &change, Fault fault) {
    sim::SimFaults &faults = server.faults();
    const QString prefix = QString::fromLatin1(change.prefix);
    switch (fault) {
    case Fault::None:
      break;
    case Fault::Refused:
      change.refuse(*this, false);
      break;
    case Fault::AnswerLost:
      faults.setAnswerFate(prefix, Fate::Lost);
      break;
    case Fault::AnswerLate:
      faults.setAnswerFate(prefix, Fate::Late, kLateMs);
      break;
    case Fault::QuitClosing:
      change.quitClosing(*this);
      break;
    case Fault::AnswerWithClose:
      faults.setAnswerFate(prefix, Fate::WithClose);
      break;
    case Fault::StaleThenRefusal:
      faults.setLateUnaskedLine(QString::fromLatin1(change.stalePrefix));
      change.refuse(*this, true);
      break;
    }
  }

  QString dir;
  QString local;
  bool voiceless = false;
  sim::ServerSim server;
};

// The outcome a caller reads: done when the change and its goodbye raise nothing, else what the
// raised failure says.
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

TEST_P(Matrix, EachFaultGivesItsOutcome) {
  const Change &change = GetParam();
  int cell = 0;
  for (const Fault fault : kFaults) {
    SCOPED_TRACE(faultName(fault));
    ++cell;
    server.clearFaults();
    voiceless = false;
    const std::function<bool()> applied = change.arrange(*this, cell);
    applyFault(change, fault);
    QString why;
    const ChangeOutcome outcome = outcomeOf([&] { change.run(*this, cell); }, &why);
    EXPECT_EQ(text(outcome), text(expected(change, fault))) << why.toStdString();
    server.clearFaults();
    // Done and refused are what the server holds; unknown is for the caller to read back.
    if (outcome == ChangeOutcome::Done) {
      EXPECT_TRUE(applied()) << "reported done, not held";
    }
    if (outcome == ChangeOutcome::Refused) {
      EXPECT_FALSE(applied()) << "reported refused, but held";
    }
    EXPECT_NO_THROW(change.again(*this));
  }
}

// ---- the changes ------------------------------------------------------------------------------

void ftpRefuse(Matrix &m, const char *prefix, bool closing) {
  m.server.setErrorReply(QString::fromLatin1(prefix),
                         closing ? QStringLiteral("421 Service not available, closing")
                                 : QStringLiteral("550 Not allowed"));
}
void ftpQuitClosing(Matrix &m) {
  m.server.setErrorReply(QStringLiteral("QUIT"), QStringLiteral("421 Service closing"));
}
void ftpAgain(Matrix &m) {
  auto ftp = m.ftp();
  ftp->setAction(FtpControl::ActLogon);
  ftp->setAction(FtpControl::ActLogoff);
}
// Logs on, runs the change and logs off, on one control.
void ftpSession(Matrix &m, const std::function<void(FtpControl &)> &change) {
  auto ftp = m.ftp();
  ftp->setAction(FtpControl::ActLogon);
  change(*ftp);
  ftp->setAction(FtpControl::ActLogoff);
}
QString cellFile(const char *stem, int cell) {
  return QStringLiteral("messages/1/0/%1%2.bin").arg(QLatin1String(stem)).arg(cell);
}
QString remoteName(const QString &relative) {
  return QString(relative).replace(u'/', u'\\');
}
bool putServerFile(Matrix &m, const QString &relative) {
  QFile f(m.serverFile(relative));
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("held\r\n") == 6;
}

void smtpRefuse(Matrix &m, const char *prefix, bool closing) {
  m.server.setErrorReply(QString::fromLatin1(prefix),
                         closing ? QStringLiteral("421 mail.example.org closing")
                                 : QStringLiteral("550 Not allowed"));
}
void smtpQuitClosing(Matrix &m) {
  m.server.setErrorReply(QStringLiteral("QUIT"), QStringLiteral("421 mail.example.org closing"));
}
void smtpAgain(Matrix &m) {
  auto smtp = m.smtp();
  smtp->setAction(SmtpControl::ActConnect);
  smtp->setAction(SmtpControl::ActDisconnect);
}

void popAgain(Matrix &m) {
  auto pop = m.pop();
  pop->setAction(PopControl::ActConnect);
  pop->setAction(PopControl::ActDisconnect);
}

const Change kChanges[] = {
    {"FtpDele", "DELE", "PWD", [](Matrix &m, bool closing) { ftpRefuse(m, "DELE", closing); },
     ftpQuitClosing,
     [](Matrix &m, int cell) -> std::function<bool()> {
       const QString file = cellFile("dele", cell);
       EXPECT_TRUE(putServerFile(m, file));
       return [&m, file] { return !QFileInfo::exists(m.serverFile(file)); };
     },
     [](Matrix &m, int cell) {
       ftpSession(m, [cell](FtpControl &ftp) {
         ftp.setRemoteFile(remoteName(cellFile("dele", cell)));
         ftp.setAction(FtpControl::ActDeleteFile);
       });
     },
     ftpAgain},
    {"FtpStor", "STOR", "EPSV", [](Matrix &m, bool closing) { ftpRefuse(m, "STOR", closing); },
     ftpQuitClosing,
     [](Matrix &m, int cell) -> std::function<bool()> {
       QFile f(m.local + QStringLiteral("/up.bin"));
       EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
       // Small: bytes the server takes earn a transfer's final reply time of their own.
       f.write(QByteArray(1000, 'u'));
       f.close();
       const QString file = cellFile("stor", cell);
       return [&m, file] { return QFileInfo(m.serverFile(file)).size() == 1000; };
     },
     [](Matrix &m, int cell) {
       ftpSession(m, [&m, cell](FtpControl &ftp) {
         ftp.setLocalFile(m.local + QStringLiteral("/up.bin"));
         ftp.setRemoteFile(remoteName(cellFile("stor", cell)));
         ftp.setAction(FtpControl::ActUpload);
       });
     },
     ftpAgain},
    {"FtpRename", "RNTO", "RNFR", [](Matrix &m, bool closing) { ftpRefuse(m, "RNTO", closing); },
     ftpQuitClosing,
     [](Matrix &m, int cell) -> std::function<bool()> {
       EXPECT_TRUE(putServerFile(m, cellFile("from", cell)));
       const QString file = cellFile("to", cell);
       return [&m, file] { return QFileInfo::exists(m.serverFile(file)); };
     },
     [](Matrix &m, int cell) {
       ftpSession(m, [cell](FtpControl &ftp) {
         ftp.setRemoteFile(remoteName(cellFile("from", cell)));
         ftp.setRenameTo(remoteName(cellFile("to", cell)));
         ftp.setAction(FtpControl::ActRenameFile);
       });
     },
     ftpAgain},
    {"FtpDcmd", "DCMD", "PWD", [](Matrix &m, bool closing) { ftpRefuse(m, "DCMD", closing); },
     ftpQuitClosing,
     [](Matrix &m, int cell) -> std::function<bool()> {
       const QString value = QStringLiteral("cell %1").arg(cell);
       return [&m, value] {
         return suite::test::simRow(
                    m.server.databasePath(),
                    QStringLiteral("SELECT Comment FROM Accounts WHERE RecordId = 1"))
                    .value(QStringLiteral("Comment"))
                    .toString() == value;
       };
     },
     [](Matrix &m, int cell) {
       ftpSession(m, [cell](FtpControl &ftp) {
         ftp.setCommand(
             QStringLiteral("DCMD SQL UPDATE Accounts SET Comment = 'cell %1' WHERE RecordId = 1")
                 .arg(cell));
       });
     },
     ftpAgain},
    // The message's own refusal: a mailbox refuses a message without a voice (554).
    {"SmtpMessage", ".", "DATA",
     [](Matrix &m, bool closing) {
       m.voiceless = true;
       if (closing)
         m.server.faults().setAnswerFate(QStringLiteral("."), Fate::WithClose);
     },
     smtpQuitClosing,
     [](Matrix &m, int) -> std::function<bool()> {
       const qsizetype before = m.mailboxFiles().size();
       return [&m, before] { return m.mailboxFiles().size() > before; };
     },
     [](Matrix &m, int) {
       auto smtp = m.smtp();
       m.prepareMessage(*smtp);
       smtp->setAction(SmtpControl::ActSend);
       smtp->setAction(SmtpControl::ActDisconnect);
     },
     smtpAgain},
    {"SmtpRegistration", "XSET", "EHLO",
     [](Matrix &m, bool closing) { smtpRefuse(m, "XSET", closing); }, smtpQuitClosing,
     [](Matrix &m, int) -> std::function<bool()> {
       const qsizetype before = sim::MailStore::registrationLines(m.dir).size();
       return [&m, before] { return sim::MailStore::registrationLines(m.dir).size() > before; };
     },
     [](Matrix &m, int) {
       auto smtp = m.smtp();
       smtp->setCommand(QStringLiteral("XSET REG \"ZRK 101\" \"Yes\""));
       smtp->setAction(SmtpControl::ActDisconnect);
     },
     smtpAgain},
    // The marking is kept by the QUIT after it: a "-ERR" and the close in answer to QUIT refuse
    // it, and a session the server closed before that QUIT leaves it unknown.
    {"PopMarking", "XMSGSTATE", "PASS",
     [](Matrix &m, bool closing) {
       m.server.setErrorReply(QStringLiteral("XMSGSTATE"),
                              QStringLiteral("-ERR Mail store is full"));
       if (closing)
         m.server.faults().setAnswerFate(QStringLiteral("XMSGSTATE"), Fate::WithClose);
     },
     [](Matrix &m) {
       m.server.setErrorReply(QStringLiteral("QUIT"), QStringLiteral("-ERR Closing"));
       m.server.faults().setAnswerFate(QStringLiteral("QUIT"), Fate::WithClose);
     },
     [](Matrix &m, int) -> std::function<bool()> {
       // Each cell marks the message SAVE from DELETE.
       auto pop = m.pop();
       pop->setAction(PopControl::ActConnect);
       pop->setCommand(QStringLiteral("XMSGSTATE V%1.ZRK DELETE").arg(m.demoId()));
       pop->setAction(PopControl::ActDisconnect);
       const QString before = m.demoFile();
       return [&m, before] { return m.demoFile() != before; };
     },
     [](Matrix &m, int) {
       auto pop = m.pop();
       pop->setAction(PopControl::ActConnect);
       pop->setCommand(QStringLiteral("XMSGSTATE V%1.ZRK SAVE").arg(m.demoId()));
       pop->setAction(PopControl::ActDisconnect);
     },
     popAgain, ChangeOutcome::Refused, ChangeOutcome::Unknown},
};

// What a caller reads from each failure the controls raise, and which commands count as changes:
// a command not known to change nothing is one.
TEST(ChangeInventory, FailuresAndCommandsAreJudgedByOneRule) {
  using plat::net::commandChangesServer;
  using plat::net::CommandSet;
  const struct {
    int number;
    ChangeOutcome outcome;
  } failures[] = {
      {plat::net::ErrServerReply, ChangeOutcome::Refused},
      {plat::mail::ErrPopRefused, ChangeOutcome::Refused},
      {plat::net::ErrNotConnected, ChangeOutcome::Refused},
      {plat::net::ErrNotSent, ChangeOutcome::Refused},
      {plat::net::ErrInvalidArgument, ChangeOutcome::Refused},
      {plat::mail::ErrDeliveryUnknown, ChangeOutcome::Unknown},
      {plat::net::ErrStoreUnknown, ChangeOutcome::Unknown},
      {plat::net::ErrOutOfStep, ChangeOutcome::Unknown},
      {plat::net::ErrReplyTimeout, ChangeOutcome::Unknown},
      {plat::net::ErrConnectionReset, ChangeOutcome::Unknown},
      {plat::net::ErrProtocol, ChangeOutcome::Unknown},
      {plat::net::ErrInterrupted, ChangeOutcome::Unknown},
      {plat::net::ErrSocket, ChangeOutcome::Unknown},
      {12345, ChangeOutcome::Unknown},
  };
  for (const auto &f : failures)
    EXPECT_EQ(text(plat::net::changeOutcome(f.number)), text(f.outcome)) << f.number;

  const struct {
    CommandSet set;
    const char *line;
    bool changes;
  } commands[] = {
      {CommandSet::Ftp, "DELE a.wav", true},    {CommandSet::Ftp, "STOR a.wav", true},
      {CommandSet::Ftp, "RNFR a", true},        {CommandSet::Ftp, "RNTO b", true},
      {CommandSet::Ftp, "MKD x", true},         {CommandSet::Ftp, "DCMD SQL UPDATE T", true},
      {CommandSet::Ftp, "SITE CHMOD", true},    {CommandSet::Ftp, "XNEW", true},
      {CommandSet::Ftp, "RETR a.wav", false},   {CommandSet::Ftp, "pwd", false},
      {CommandSet::Ftp, "QUIT", false},         {CommandSet::Smtp, ".", true},
      {CommandSet::Smtp, "XSET REG", true},     {CommandSet::Smtp, "EHLO x", false},
      {CommandSet::Smtp, "RCPT TO:<a>", false}, {CommandSet::Pop, "XMSGSTATE V1.ZRK SAVE", true},
      {CommandSet::Pop, "DELE 1", true},        {CommandSet::Pop, "XVPIMCHECK 5001", false},
      {CommandSet::Pop, "RETR 1", false},
  };
  for (const auto &c : commands)
    EXPECT_EQ(commandChangesServer(c.set, QString::fromLatin1(c.line)), c.changes) << c.line;
  // The data service's commands go by what they do: a SELECT that makes no table, one that makes
  // an extract table in the log-on's scratch database and the download's extract queries only
  // read; a table of another name or database, or a second statement, is a change.
  const std::pair<const char *, bool> dcmds[] = {
      {"DCMD SQL SELECT a FROM T", false},
      {"dcmd xmls List SELECT a", false},
      {"DCMD QRY qryMakeTmpCOS", false},
      {"DCMD SQL SELECT a INTO X FROM T", true},
      {"DCMD SQL DELETE FROM T", true},
      {"DCMD QRY qryPurge", true},
      {"DCMD SQL SELECT MBXEXT.* INTO tmpMBXEXT FROM MBXEXT WHERE (((MBXEXT.MAILBOX)=\"101\"));",
       false},
      {"DCMD SQL SELECT LocatorNumbers.* INTO tmpLocatorNumbers FROM LocatorNumbers WHERE "
       "LocatorNumbers.Mailbox='101'",
       false},
      {"DCMD SQL SELECT a INTO tmpX IN 'c:\\other.mdb' FROM T", true},
      {"DCMD SQL SELECT a INTO tmpX FROM T; DELETE FROM T", true},
      {"DCMD SQL SELECT a INTO tmpX FROM T WHERE b IN (SELECT c INTO Y FROM U)", true},
  };
  for (const auto &[line, changes] : dcmds)
    EXPECT_EQ(commandChangesServer(CommandSet::Ftp, QString::fromLatin1(line)), changes) << line;
}

// A server that takes the whole message and closes at once: its acknowledgement of the "." and
// the close arrive together, and the acknowledgement is read before the close is judged, every
// time.
class CloseBehindTheAnswer : public ::testing::Test {
protected:
  void SetUp() override {
    dir = suite::test::freshDir(QStringLiteral("outcomes-close-behind"));
    ASSERT_TRUE(server.start(dir)) << server.errorString().toStdString();
  }
  void TearDown() override { server.stop(); }
  QString dir;
  sim::ServerSim server;
};

TEST_F(CloseBehindTheAnswer, TheMessageIsDoneInEveryRun) {
  server.faults().setAnswerFate(QStringLiteral("."), Fate::WithClose);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    SmtpControl smtp;
    smtp.setMailServer(QStringLiteral("127.0.0.1"));
    smtp.setMailPort(server.smtpPort());
    smtp.setTimeout(kTimeout);
    smtp.setFrom(QStringLiteral("100@127.0.0.1"));
    smtp.setSendTo(QStringLiteral("NONE@127.0.0.1"));
    smtp.setOtherHeaders(QStringLiteral("X-ZRKToEmail: ann@example.org\r\n"));
    smtp.setSubject(QStringLiteral("Run %1").arg(run));
    smtp.setMessageText(QStringLiteral("text ").repeated(4000));
    QString why;
    const ChangeOutcome outcome = outcomeOf(
        [&] {
          smtp.setAction(SmtpControl::ActSend);
          smtp.setAction(SmtpControl::ActDisconnect);
        },
        &why);
    EXPECT_EQ(text(outcome), "done") << why.toStdString();
    EXPECT_EQ(sim::MailStore::outboxLines(dir).size(), run + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(ChangeOutcomes, Matrix, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
