// Composing, checking and sending: replies and forwards, the destination checks, the voice
// message mail as the simulator receives it (read by Python's email package as an outside
// peer), Cancel, and the mailbox list window.
#include "audio_media/MediaControl.h"
#include "audio_media/MediaPanelControls.h"
#include "audio_media/clsAudioTools.h"
#include "message_player/Email.h"
#include "message_player/General.h"
#include "message_player/MailboxList.h"
#include "message_player/SettingsSchema.h"
#include "message_player/frmMailboxList.h"
#include "message_player/frmMain.h"
#include "message_player/frmProgress.h"
#include "platform/mail/Mime.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "tests/message_player/PlayerTestSupport.h"
#include "tests/support/SimRows.h"
#include "tools/server_sim/MailStore.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>
#include <tuple>

#include <sys/socket.h>

namespace {

using plat::ui::MsgBoxRecorder;
using zrk::frmMain;

// Used only to turn the text part's CR LF line ends into "\n", so that the decoded preamble can be
// compared with a string built with plain "\n".
const QString kCrLf = QStringLiteral("\r\n");

// Gives an empty array when the file cannot be opened. A missing last message therefore reads as
// empty content, which the callers catch with isEmpty() checks or failed parses rather than an
// error.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compares two files by their hex SHA-1 digests. A mismatch then prints two 40-character strings
// rather than whole wave files.
QByteArray sha1(const QByteArray &bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

// Python's email package reads the message: its header names and values in order, and each
// leaf part's type, disposition, file name, charset and transfer encoding; the decoded content
// of part n is written to outDir/part<n>.bin. std::nullopt when there is no python3.
std::optional<QJsonObject> readWithPython(const QString &message, const QString &outDir) {
  // findExecutable searches PATH. An empty result makes the caller skip every Python check,
  // because the optional comes back empty.
  const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (python.isEmpty()) {
    std::cout << "[  NOTE    ] python3 is not installed: the message is not read by Python's "
                 "email package\n";
    return std::nullopt;
  }
  // The compat32 policy keeps header values as the raw strings that were sent. walk() also visits
  // the multipart containers: their defects are merged into the top list and they are skipped, so
  // part numbers count leaves only. A multipart/mixed holding a text part and two wave files
  // therefore yields part0.bin, part1.bin and part2.bin. get_payload(decode=True) undoes base64 or
  // quoted-printable, and an absent payload becomes b''.
  static const char *script = R"PY(
import email, json, os, sys
from email import policy
with open(sys.argv[1], 'rb') as f:
    msg = email.message_from_binary_file(f, policy=policy.compat32)
out = {'headers': [[k, str(v)] for k, v in msg.items()],
       'type': msg.get_content_type(), 'defects': [str(d) for d in msg.defects], 'parts': []}
n = 0
for part in msg.walk():
    if part.is_multipart():
        out['defects'] += [str(d) for d in part.defects]
        continue
    payload = part.get_payload(decode=True) or b''
    with open(os.path.join(sys.argv[2], 'part%d.bin' % n), 'wb') as f:
        f.write(payload)
    out['parts'].append({'type': part.get_content_type(),
                         'disposition': part.get_content_disposition() or '',
                         'filename': part.get_filename() or '',
                         'charset': part.get_content_charset() or '',
                         'cte': (part.get('Content-Transfer-Encoding') or '').lower(),
                         'defects': [str(d) for d in part.defects]})
    n += 1
print(json.dumps(out))
)PY";
  // The directory must exist before Python opens part files in 'wb' mode inside it.
  QDir().mkpath(outDir);
  QProcess process;
  // With -c, Python's sys.argv[0] is "-c", so the message path arrives as argv[1] and outDir as
  // argv[2], as the script reads them.
  process.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), message, outDir});
  // Allows 60 s. A timeout or non-zero exit is recorded as a failure, and the empty object
  // returned still counts as has_value(), so the caller's later checks fail on its missing fields.
  if (!process.waitForFinished(60000) || process.exitCode() != 0) {
    ADD_FAILURE() << "python3 failed: " << process.readAllStandardError().toStdString();
    return QJsonObject();
  }
  // Output that is not valid JSON gives a null document, whose object() is empty.
  return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// Uses window, server, dir, result, start() and demoMessage() from PlayerWindowFixture. The
// members added here press toolbar keys by name and read what the simulator logged or kept.
class Compose : public zrktest::PlayerWindowFixture {
protected:
  // The player window is destroyed before the kept message is removed and before the base teardown
  // runs. The guard skips the removal when the server has no data directory.
  void TearDown() override {
    window.reset();
    // A Date header written in UTC ends in "+0000", which the run's scan for passwords left in
    // clear would take for a test password.
    if (!server.dataDir().isEmpty())
      QFile::remove(lastMessage());
    PlayerWindowFixture::TearDown();
  }
  // The simulator, logged on as mailbox 101, keeping the last message it takes.
  void serve() {
    // The server must be running before mailbox 101 is chosen and before keepLastMessage is asked
    // of its data directory. A failed ASSERT here returns from serve() only, not from the calling
    // test.
    startServer();
    useMailbox101();
    ASSERT_TRUE(sim::MailStore::keepLastMessage(server.dataDir()));
  }
  // Returns null when the bar has no action of that name. press() asserts on that case; callers
  // that use key() directly dereference the result.
  QAction *key(QToolBar *bar, const char *name) const {
    return window->Key(bar, QString::fromLatin1(name));
  }
  // trigger() fires the action without going through its button, unlike pressMedia(), which clicks
  // the widget.
  void press(QToolBar *bar, const char *name) {
    QAction *action = key(bar, name);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  }
  void pressMedia(const char *name) {
    // Clicks the toolbar button widget for the action, so the press goes through the button as a
    // user's click would. The found action is not checked for null.
    QAction *action = media_panel::findKey(window->tlbMediaControl, QString::fromLatin1(name));
    QTest::mouseClick(window->tlbMediaControl->widgetForAction(action), Qt::LeftButton);
  }
  // A recording as the user makes it: Record, a moment, Stop.
  void record() {
    pressMedia("RECORD");
    // Long enough that a busy machine still records something.
    plat::ui::pause(1200);
    pressMedia("STOP");
    // A wave length above zero shows that Record and Stop produced a recording.
    ASSERT_GT(window->objMC->WaveLength(), 0);
  }
  // A recording of so many seconds, put in place of what the panel recorded.
  void recordTone(double seconds) { zrktest::recordTone(*window, seconds); }
  // The lines the simulator logged for its SMTP side. The tests search these for envelope
  // commands, "QUIT" and the final ".".
  QStringList smtpLines() const { return server.receivedLines(QStringLiteral("smtp")); }
  QString lastMessage() const { return sim::MailStore::lastMessagePath(server.dataDir()); }
  // The name is appended to RunTempPath() with no separator added between them.
  static bool tempFileExists(const char *name) {
    return QFile::exists(zrk::RunTempPath() + QString::fromLatin1(name));
  }
};

TEST_F(Compose, AddressAndSubjectHelpers) {
  // Each case gives the input text, the expected result of CheckEmailAddresses, and what the text
  // must hold afterwards, because the call rewrites its argument in place.
  struct EmailCase {
    const char *text;
    bool ok;
    const char *result;
  };
  const EmailCase emails[] = {
      {"a@b.org;c@d.org ,  e@f.org", true, "a@b.org, c@d.org, e@f.org"},
      {"a@b.org, ; c@d.org", true, "a@b.org, c@d.org"},
      {"@b.org", false, "<@b.org> missing name before '@'."},
      {"a@b.org x@", false, "<x@> missing domain name after '@'."},
      {"a@b.org; ann.example.org", false, "<ann.example.org> missing '@' sign."},
      {" ; , ", false, "No e-mail addresses found."},
      {"a@b.org; j\xf6rg@b.org", false, "<j\xf6rg@b.org> holds a character that cannot be sent."},
  };
  for (const EmailCase &c : emails) {
    QString text = QString::fromLatin1(c.text);
    EXPECT_EQ(frmMain::CheckEmailAddresses(text), c.ok) << c.text;
    EXPECT_EQ(text, QString::fromLatin1(c.result)) << c.text;
  }
  // With 101 addresses the check still passes, but only u1 to u100 remain. The list is cut at 100
  // with no error.
  QStringList many;
  for (int i = 1; i <= 101; ++i)
    many << QStringLiteral("u%1@x.org").arg(i);
  QString text = many.join(u';');
  EXPECT_TRUE(frmMain::CheckEmailAddresses(text));
  EXPECT_EQ(text, many.mid(0, 100).join(QStringLiteral(", ")));

  // Fixes the prefix stripping exactly as listed. "RE: FW: Budget" loses both prefixes, "re:re: x"
  // loses only one, and a bare "RE" with no colon is left alone.
  const std::pair<const char *, const char *> subjects[] = {{"RE: FW: Budget", "Budget"},
                                                            {"Fwd: Lunch", "Lunch"},
                                                            {"re:re: x", "re: x"},
                                                            {"FW:Fwd: y", "y"},
                                                            {"RE", "RE"},
                                                            {"Report", "Report"}};
  for (const auto &[in, out] : subjects)
    EXPECT_EQ(frmMain::StripSubjectPrefix(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;

  // Only the number in parentheses decides: two different names with (101) match, while "Ab" and
  // "ab" do not. Two empty strings are not the same mailbox, so an empty number never matches.
  EXPECT_TRUE(
      frmMain::IsSameMailbox(QStringLiteral("JOHN SMITH (101)"), QStringLiteral("Caller (101)")));
  EXPECT_FALSE(frmMain::IsSameMailbox(QStringLiteral("JOHN SMITH (101)"),
                                      QStringLiteral("MARY JONES (102)")));
  EXPECT_FALSE(frmMain::IsSameMailbox(QStringLiteral("x (Ab)"), QStringLiteral("y (ab)")));
  EXPECT_FALSE(frmMain::IsSameMailbox(QString(), QString()));
}

TEST_F(Compose, ReplyAndForwardPrepareTheMessage) {
  // Saved before start() so that the window reads it when the reply begins. The AutoCloseFlag
  // checks below show what each kind of message stored.
  zrk::SaveSettingValue(QStringLiteral("AutoCloseReply"), QStringLiteral("False"));
  // The arguments are path, the To display, the From (here an outside address), the date, the
  // flags and the subject, as the later call that passes a date also shows.
  const QString fromOutside = zrktest::writeMessage(
      dir + QStringLiteral("/a.ZRK"), QStringLiteral("JOHN SMITH (101)"),
      QStringLiteral("ann@example.org"), {}, 0, QStringLiteral("RE: FW: Budget"));
  frmMain &w = start(fromOutside);
  press(w.tlbPlayer, "REPLY");
  // Mode 0 is where a reply ends up. When the user declines the reply below, the window stays in
  // Mode 1, the player.
  EXPECT_EQ(w.Mode(), 0);
  // A sender that is an outside address goes to the e-mail box, and the mailbox box stays empty.
  EXPECT_EQ(w.txtToEmail->text(), QStringLiteral("ann@example.org"));
  EXPECT_EQ(w.txtOriginatorTo->text(), QString());
  // "RE: FW: Budget" is stripped to "Budget" and a single "RE: " is put in front of it.
  EXPECT_EQ(w.txtOriginatorSubject->text(), QStringLiteral("RE: Budget"));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("RE: Budget"));
  // A reply carries no message file, only a fresh VoiceMsg.wav to record into. The forward below
  // keeps the received file as sMessageFile so that it can be attached.
  EXPECT_TRUE(w.sMessageFile.isEmpty());
  EXPECT_TRUE(w.sNewRecording.endsWith(QStringLiteral("/VoiceMsg.wav")));
  EXPECT_FALSE(key(w.tlbOriginate, "URGENT")->isChecked());
  EXPECT_EQ(zrk::StoredSetting(QStringLiteral("AutoCloseFlag")), QStringLiteral("False"));
  window.reset();

  const QString flagged = zrktest::writeMessage(
      dir + QStringLiteral("/b.ZRK"), QStringLiteral("JOHN SMITH (101)"),
      QStringLiteral("MARY JONES (102)"), {}, 11, QStringLiteral("Fwd: Lunch"));
  frmMain &f = start(flagged);
  press(f.tlbPlayer, "FORWARD");
  EXPECT_EQ(f.txtOriginatorSubject->text(), QStringLiteral("FW: Lunch"));
  // The message was written with flags 11, and its forward opens with both Urgent and Private
  // checked.
  EXPECT_TRUE(key(f.tlbOriginate, "URGENT")->isChecked());
  EXPECT_TRUE(key(f.tlbOriginate, "PRIVATE")->isChecked());
  EXPECT_EQ(f.sMessageFile, flagged);
  EXPECT_EQ(zrk::StoredSetting(QStringLiteral("AutoCloseFlag")), QStringLiteral("True"));
  window.reset();

  // A message a caller left without an address: the reply would go back to this mailbox.
  const QString anonymous =
      zrktest::writeMessage(dir + QStringLiteral("/c.ZRK"), QStringLiteral("JOHN SMITH (101)"),
                            QStringLiteral("Unknown caller (101)"), {}, 2, QStringLiteral("Hi"));
  frmMain &a = start(anonymous);
  // The answer is queued before the press, because the question box comes up inside the press and
  // is answered by the recorder.
  MsgBoxRecorder::answerNext(plat::ui::No);
  press(a.tlbPlayer, "REPLY");
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Reply to MailBox 101 ?"));
  EXPECT_TRUE(MsgBoxRecorder::texts()[0].startsWith(
      QStringLiteral("You are replying to a message left in your voice mailbox \r\n")));
  // After No, the window stays in the player with the received message, and AutoCloseFlag is
  // stored as False.
  EXPECT_EQ(a.Mode(), 1);
  EXPECT_EQ(a.sMessageFile, anonymous);
  EXPECT_EQ(zrk::StoredSetting(QStringLiteral("AutoCloseFlag")), QStringLiteral("False"));
}

// The server appends each message's own tag to its subject: a reply or a forward carries none
// of the received tags, and the marking takes a subject's last tag, so that replies stored with
// the tags of the messages they answered mark themselves.
TEST_F(Compose, ReplyAndForwardLeaveTheReceivedTagsBehind) {
  // Only trailing "; [V<digits>]" groups are removed, all of them. "[V12a]" is not all digits and
  // "Holiday [V3]" lacks the "; ", so both stay. "; [V3]" becomes empty.
  const std::pair<const char *, const char *> stripped[] = {
      {"Budget; [V3]", "Budget"},       {"RE: Budget; [V3]; [V7]", "RE: Budget"},
      {"A; B; [V12]", "A; B"},          {"Budget; [V12a]", "Budget; [V12a]"},
      {"Holiday [V3]", "Holiday [V3]"}, {"; [V3]", ""},
  };
  for (const auto &[in, out] : stripped)
    EXPECT_EQ(frmMain::StripMessageTags(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
  // GetMessageTag returns the last tag without its brackets, for example "V7" out of "RE: Budget;
  // [V3]; [V7]". It returns the given fallback when the subject has no tag.
  const std::pair<const char *, const char *> tags[] = {
      {"Budget; [V3]", "V3"},
      {"RE: Budget; [V3]; [V7]", "V7"},
      {"Budget", "Not Found"},
  };
  for (const auto &[subject, id] : tags)
    EXPECT_EQ(frmMain::GetMessageTag(QString::fromLatin1(subject), QStringLiteral("Not Found")),
              QString::fromLatin1(id))
        << subject;

  serve();
  const QString received = demoMessage();
  frmMain &w = start(received);
  const QString subject = w.lblPlayerSubject->text();
  // With an empty fallback, an untagged subject gives an empty id, and the ASSERT ends the test
  // there.
  const QString receivedId = frmMain::GetMessageTag(subject, {});
  ASSERT_FALSE(receivedId.isEmpty()) << subject.toStdString();
  press(w.tlbPlayer, "FORWARD");
  EXPECT_EQ(w.txtOriginatorSubject->text(),
            QStringLiteral("FW: ") + frmMain::StripMessageTags(subject));
  // No "[V" may remain anywhere in the forward's subject.
  EXPECT_FALSE(w.txtOriginatorSubject->text().contains(QLatin1String("[V")));
  window.reset();

  // The reply goes back to mailbox 100; VM Delete on it there marks the reply, not the message
  // it answered.
  const QStringList before = zrktest::serverMessages(server, QStringLiteral("100"));
  frmMain &r = start(received);
  press(r.tlbPlayer, "REPLY");
  EXPECT_FALSE(r.txtOriginatorSubject->text().contains(QLatin1String("[V")));
  recordTone(0.5);
  press(r.tlbOriginate, "SEND");
  ASSERT_TRUE(MsgBoxRecorder::texts().isEmpty())
      << MsgBoxRecorder::texts().join('\n').toStdString();
  window.reset();
  QStringList added = zrktest::serverMessages(server, QStringLiteral("100"));
  for (const QString &name : before)
    added.removeAll(name);
  ASSERT_EQ(added.size(), 1);
  const QString replyFile = dir + QStringLiteral("/Reply.ZRK");
  QString storedPath;
  // Tries ids 1 to 19, mapping each to its stored file and comparing file names with the added
  // one. A reply stored under a higher id would leave storedPath empty, and the ASSERT below would
  // stop the test.
  for (int id = 1; id < 20 && storedPath.isEmpty(); ++id) {
    const QString relative = sim::MailStore::messageFileOf(server.dataDir(), id);
    if (QFileInfo(relative).fileName() == added[0])
      storedPath = server.filesRoot() + u'/' + relative;
  }
  ASSERT_FALSE(storedPath.isEmpty());
  // The player opens a local copy in the test directory, not the simulator's file.
  ASSERT_TRUE(QFile::copy(storedPath, replyFile));

  // Mailbox 100's player opens it: only a message of the player's own mailbox is marked.
  zrk::SaveSettingValue(QStringLiteral("Mailbox"), QStringLiteral("100"));
  frmMain &d = start(replyFile);
  // Exactly one tag is expected: the reply's own, added by the server. None is carried over from
  // the message it answered.
  EXPECT_EQ(d.lblPlayerSubject->text().count(QLatin1String("[V")), 1)
      << d.lblPlayerSubject->text().toStdString();
  EXPECT_TRUE(d.lblPlayerSubject->text().startsWith(QStringLiteral("RE: ")));
  const QString replyId = frmMain::GetMessageTag(d.lblPlayerSubject->text(), {});
  ASSERT_NE(replyId, receivedId);
  MsgBoxRecorder::answerNext(plat::ui::Yes);
  press(d.tlbPlayer, "DELETE");
  // Exactly one state command is expected, naming the reply's id with ".ZRK DELETE".
  EXPECT_EQ(server.receivedLines(QStringLiteral("pop")).filter(QStringLiteral("XMSGSTATE")),
            QStringList{QStringLiteral("XMSGSTATE ") + replyId + QStringLiteral(".ZRK DELETE")});
  // replyId has the form "V<n>", so mid(1) drops the 'V' to give n. The second character of each
  // stored file name is expected to read 'D' for the reply and 'N' for the received message.
  EXPECT_EQ(QFileInfo(sim::MailStore::messageFileOf(server.dataDir(), replyId.mid(1).toInt()))
                .fileName()
                .mid(1, 1),
            QStringLiteral("D"));
  EXPECT_EQ(QFileInfo(sim::MailStore::messageFileOf(server.dataDir(), receivedId.mid(1).toInt()))
                .fileName()
                .mid(1, 1),
            QStringLiteral("N"));
}

// Reply, Forward and a new message start from empty addresses and released toggles, whatever the
// message sent before them held; a forward then takes the received message's toggles.
TEST_F(Compose, EveryNewMessageStartsWithoutTheLastOnesAddressesAndToggles) {
  serve();
  zrk::SaveSettingValue(QStringLiteral("ReturnAddress"), QStringLiteral("me@example.org"));
  zrk::SaveSettingValue(QStringLiteral("AutoCloseFwd"), QStringLiteral("False"));
  zrk::SaveSettingValue(QStringLiteral("AutoCloseReply"), QStringLiteral("False"));
  // Forwarding this message starts with Urgent checked, and pressing PRIVATE below turns Private
  // on for this forward only.
  frmMain &w = start(demoMessage()); // urgent, from mailbox 100
  press(w.tlbPlayer, "FORWARD");
  ASSERT_TRUE(key(w.tlbOriginate, "URGENT")->isChecked());
  press(w.tlbOriginate, "PRIVATE");
  w.txtToEmail->setText(QStringLiteral("ann@example.org"));
  recordTone(0.5);
  // onModal answers the attach-text window that Send opens for a message with an outside address.
  // cmdBtn_0 goes on with the send, and allModalsSeen confirms the window actually came up.
  suite::test::onModal(QStringLiteral("frmAttachText"), [](QWidget *attach) {
    attach->findChild<QPushButton *>(QStringLiteral("cmdBtn_0"))->click();
  });
  press(w.tlbOriginate, "SEND");
  ASSERT_TRUE(suite::test::allModalsSeen());
  ASSERT_TRUE(MsgBoxRecorder::texts().isEmpty())
      << MsgBoxRecorder::texts().join('\n').toStdString();
  // AutoCloseFwd is False, so the window stays open after the send and goes back to the player.
  ASSERT_EQ(w.Mode(), 1);
  // The player shows the received message again, under its own subject.
  EXPECT_EQ(w.windowTitle(), w.lblPlayerSubject->text());
  EXPECT_EQ(zrk::ProgramTitle(), w.lblPlayerSubject->text());

  press(w.tlbPlayer, "REPLY");
  // The reply is addressed from the player's From label. The outside address and the toggles used
  // by the forward sent before it are gone.
  EXPECT_EQ(w.txtOriginatorTo->text(), w.lblPlayerFrom->text());
  EXPECT_EQ(w.txtToEmail->text(), QString());
  EXPECT_FALSE(key(w.tlbOriginate, "URGENT")->isChecked());
  EXPECT_FALSE(key(w.tlbOriginate, "PRIVATE")->isChecked());
  recordTone(0.5);
  press(w.tlbOriginate, "SEND");
  ASSERT_TRUE(MsgBoxRecorder::texts().isEmpty())
      << MsgBoxRecorder::texts().join('\n').toStdString();
  // The reply as the simulator received it must hold neither the forward's outside address line
  // nor the header lines that the toggles would add.
  const QByteArray reply = readAll(lastMessage());
  EXPECT_FALSE(reply.contains("X-ZRKToEmail: ann")) << reply.left(800).toStdString();
  EXPECT_FALSE(reply.contains("Importance:")) << reply.left(800).toStdString();
  EXPECT_FALSE(reply.contains("Sensitivity:")) << reply.left(800).toStdString();

  // A forward: its own toggles from the received message (urgent, not private), no address.
  ASSERT_EQ(w.Mode(), 1);
  // A second forward takes Urgent from the received message again. Private, which was pressed for
  // the first forward, is not kept.
  press(w.tlbPlayer, "FORWARD");
  EXPECT_EQ(w.txtOriginatorTo->text(), QString());
  EXPECT_EQ(w.txtToEmail->text(), QString());
  EXPECT_TRUE(key(w.tlbOriginate, "URGENT")->isChecked());
  EXPECT_FALSE(key(w.tlbOriginate, "PRIVATE")->isChecked());
  window.reset();

  // start() with no file opens a new message directly, with both boxes empty and both toggles
  // released.
  frmMain &n = start(QString());
  EXPECT_EQ(n.txtOriginatorTo->text(), QString());
  EXPECT_EQ(n.txtToEmail->text(), QString());
  EXPECT_FALSE(key(n.tlbOriginate, "URGENT")->isChecked());
  EXPECT_FALSE(key(n.tlbOriginate, "PRIVATE")->isChecked());
}

TEST_F(Compose, DestinationChecks) {
  serve();
  frmMain &w = start(QString());
  struct Case {
    const char *to;
    const char *email;
    const char *toAfter;
    const char *emailAfter;
    QStringList boxes;
  };
  // The cases run in this order. Case 1 resolves nothing and shows no box. "999" is kept as typed
  // and reported. "5001" resolves to its VPIM display. The e-mail text is trimmed even when it
  // fails. "jsmith, 102;5002" resolves a name and two numbers and joins them with "; ". In the
  // last case the e-mail box is reported first; the mailbox pass stops at "Nobody", having
  // replaced 101, leaves "102" as typed, and joins them with ";" and no space.
  const Case cases[] = {
      {"", "", "", "", {}},
      {"999", "", "999", "", {QStringLiteral("Cannot resolve mailbox: Mailbox (999)")}},
      {"5001", "", "VPIM-Harbour-Lena Ortiz (5001)", "", {}},
      {"",
       " ann.example.org",
       "",
       "ann.example.org",
       {QStringLiteral("Cannot resolve e-mail address: \r\n<ann.example.org> missing '@' sign.")}},
      {"jsmith, 102;5002",
       "a@b.org; c@d.org x@y.z",
       "JOHN SMITH (101); MARY JONES (102); VPIM-Harbour-Sales Desk (5002)",
       "a@b.org, c@d.org, x@y.z",
       {}},
      {"101; Nobody; 102",
       "@b.org",
       "JOHN SMITH (101);Nobody;102",
       "@b.org",
       {QStringLiteral("Cannot resolve e-mail address: \r\n<@b.org> missing name before '@'."),
        QStringLiteral("Cannot resolve mailbox: Nobody")}},
  };
  for (const Case &c : cases) {
    // Clearing each round means that shown() keeps only the last case's two boxes. That is why the
    // title check below finds exactly two.
    MsgBoxRecorder::clear();
    w.txtOriginatorTo->setText(QString::fromLatin1(c.to));
    w.txtToEmail->setText(QString::fromLatin1(c.email));
    w.mnuCheck->trigger();
    EXPECT_EQ(w.txtOriginatorTo->text(), QString::fromLatin1(c.toAfter)) << c.to;
    EXPECT_EQ(w.txtToEmail->text(), QString::fromLatin1(c.emailAfter)) << c.email;
    EXPECT_EQ(MsgBoxRecorder::texts(), c.boxes) << c.to << " / " << c.email;
  }
  // The titles of the two reports.
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 2);
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Check E-Mail Address"));
  EXPECT_EQ(MsgBoxRecorder::shown()[1].title, QStringLiteral("Check Mailboxes"));

  // Send stops at its own checks and sends nothing.
  struct SendCase {
    const char *to;
    const char *email;
    bool recorded;
    const char *box;
    const char *title;
  };
  // Each case must stop Send with exactly one box: blank fields, a mailbox with no recording, an
  // outside address with no return address in the settings, and a mailbox that does not resolve.
  const SendCase sends[] = {
      {" ", " ", true, "Address List is empty.  Please specify either a mailbox or e-mail address.",
       "New Message"},
      {"101", "", false, "There is nothing to send - Please record your message.", "Empty Message"},
      {"", "ann@example.org", true,
       "Before sending to external e-mail addresses,\r\nyou must specify a reply to address in "
       "File - Configuration.",
       "No return Address"},
      {"Nobody", "", true, "Cannot resolve mailbox: Nobody", "Check Mailboxes"},
  };
  w.txtOriginatorSubject->setText(QStringLiteral("New Message"));
  for (const SendCase &c : sends) {
    MsgBoxRecorder::clear();
    // A recording is made only when an earlier case left the panel empty. Case 2 empties it, so
    // case 3 records again.
    if (c.recorded && w.objMC->WaveLength() == 0)
      recordTone(0.5);
    if (!c.recorded) {
      // Starts a new wave file on the recording path and leaves it empty, as the ASSERT confirms,
      // so that Send finds nothing to send.
      w.objMC->RecordWaveFile(w.sNewRecording);
      ASSERT_EQ(w.objMC->WaveLength(), 0);
    }
    w.txtOriginatorTo->setText(QString::fromLatin1(c.to));
    w.txtToEmail->setText(QString::fromLatin1(c.email));
    press(w.tlbOriginate, "SEND");
    ASSERT_EQ(MsgBoxRecorder::shown().size(), 1) << c.box;
    EXPECT_EQ(MsgBoxRecorder::texts()[0], QString::fromLatin1(c.box));
    EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QString::fromLatin1(c.title));
    EXPECT_TRUE(w.isVisible());
  }
  // No case reached the SMTP service.
  EXPECT_TRUE(smtpLines().isEmpty());
}

TEST_F(Compose, ForwardToMailboxesAndAddresses) {
  serve();
  zrk::SaveSettingValue(QStringLiteral("ReturnAddress"), QStringLiteral(" me@example.org "));
  const QString received = demoMessage();
  const QStringList before101 = zrktest::serverMessages(server, QStringLiteral("101"));
  const QStringList before102 = zrktest::serverMessages(server, QStringLiteral("102"));
  frmMain &w = start(received);
  // Captured before Forward, because the preamble that the attach window prefills quotes this
  // date.
  const QString receivedDate = w.lblPlayerDate->text();
  press(w.tlbPlayer, "FORWARD");
  ASSERT_TRUE(key(w.tlbOriginate, "URGENT")->isChecked()); // the demo message is urgent
  press(w.tlbOriginate, "PRIVATE");
  w.txtOriginatorTo->setText(QStringLiteral("101; 102"));
  w.txtToEmail->setText(QStringLiteral("ann@example.org ;bob@example.org"));
  record();
  zrktest::picture(&w, QStringLiteral("frmMain_compose"));

  QString prefilled;
  // The prefilled text is read before anything is typed. The cursor is then moved to the end so
  // that the typed line follows it.
  suite::test::onModal(QStringLiteral("frmAttachText"), [&prefilled](QWidget *attach) {
    auto *text = attach->findChild<QPlainTextEdit *>(QStringLiteral("txtAttach"));
    prefilled = text->toPlainText();
    text->moveCursor(QTextCursor::End);
    text->insertPlainText(QStringLiteral("Call me back. Ünïcode too."));
    attach->findChild<QPushButton *>(QStringLiteral("cmdBtn_0"))->click();
  });
  press(w.tlbOriginate, "SEND");
  EXPECT_TRUE(suite::test::allModalsSeen());
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
      << MsgBoxRecorder::texts().join('\n').toStdString();
  // The prefill is a single line ending in "\n". The decoded text part below is that line plus
  // what was typed.
  EXPECT_EQ(prefilled,
            QStringLiteral("The original message was received: ") + receivedDate + u'\n');
  EXPECT_FALSE(w.isVisible()); // AutoCloseFwd
  // The To box holds the resolved display texts after the send, joined by "; ".
  EXPECT_EQ(w.txtOriginatorTo->text(), QStringLiteral("JOHN SMITH (101); MARY JONES (102)"));
  for (const char *name : {"NewMsg.Mime", "OriginalMsg.wav", "VoiceMsg.wav"})
    EXPECT_FALSE(tempFileExists(name)) << name;

  // The envelope: the mailboxes only; the outside addresses travel in a header line.
  const QStringList smtp = smtpLines();
  const QStringList envelope = {
      QStringLiteral("MAIL FROM:<101@[127.0.0.1]>"), QStringLiteral("RCPT TO:<101@[127.0.0.1]>"),
      QStringLiteral("RCPT TO:<102@[127.0.0.1]>"), QStringLiteral("DATA")};
  // The envelope may follow other lines in the log, so it is located by its MAIL FROM line and the
  // next four lines are compared.
  const qsizetype mailFrom = smtp.indexOf(envelope[0]);
  ASSERT_GE(mailFrom, 0) << smtp.join('\n').toStdString();
  EXPECT_EQ(smtp.mid(mailFrom, 4), envelope);
  EXPECT_EQ(smtp.filter(QStringLiteral("RCPT")).size(), 2);
  EXPECT_TRUE(smtp.contains(QStringLiteral("QUIT")));

  // Every line of what arrived ends in CR LF.
  const QByteArray raw = readAll(lastMessage());
  ASSERT_FALSE(raw.isEmpty());
  // Every '\n' must be part of a "\r\n", so the message holds no bare LF.
  EXPECT_EQ(raw.count('\n'), raw.count("\r\n"));

  const auto python = readWithPython(lastMessage(), dir + QStringLiteral("/parts"));
  if (python) {
    const QJsonObject msg = *python;
    QStringList names;
    QHash<QString, QString> values;
    // Headers are kept in a list, to check their order, and in a hash, to check their values. A
    // repeated name would keep its last value in the hash.
    for (const QJsonValue &h : msg.value(QStringLiteral("headers")).toArray()) {
      names << h.toArray().at(0).toString();
      values.insert(h.toArray().at(0).toString(), h.toArray().at(1).toString());
    }
    // The exact order in which the header lines were written.
    EXPECT_EQ(names,
              QStringList({"Date", "From", "To", "Subject", "Message-ID", "X-ZRKToEmail",
                           "X-ZRKToMailbox", "X-ZRKFromMailbox", "X-ZRKFromEmail", "Importance",
                           "X-Priority", "Sensitivity", "MIME-Version", "Content-Type"}));
    EXPECT_TRUE(values.value("Message-ID").startsWith(u'<') &&
                values.value("Message-ID").endsWith(u'>'))
        << values.value("Message-ID").toStdString();
    EXPECT_EQ(values.value("From"), QStringLiteral("101@[127.0.0.1]"));
    EXPECT_EQ(values.value("To"), QStringLiteral("101@[127.0.0.1], 102@[127.0.0.1]"));
    EXPECT_EQ(values.value("Subject"), w.txtOriginatorSubject->text());
    EXPECT_EQ(values.value("X-ZRKToEmail"), QStringLiteral("ann@example.org, bob@example.org"));
    EXPECT_EQ(values.value("X-ZRKToMailbox"), QStringLiteral("101 102"));
    EXPECT_EQ(values.value("X-ZRKFromMailbox"), QStringLiteral("101"));
    EXPECT_EQ(values.value("X-ZRKFromEmail"), QStringLiteral("me@example.org"));
    // These three lines come from the Urgent and Private toggles. The reply in an earlier test,
    // sent with both released, had neither Importance nor Sensitivity.
    EXPECT_EQ(values.value("Importance"), QStringLiteral("High"));
    EXPECT_EQ(values.value("X-Priority"), QStringLiteral("1"));
    EXPECT_EQ(values.value("Sensitivity"), QStringLiteral("Private"));
    EXPECT_EQ(values.value("MIME-Version"), QStringLiteral("1.0"));
    EXPECT_EQ(msg.value(QStringLiteral("type")).toString(), QStringLiteral("multipart/mixed"));
    EXPECT_TRUE(msg.value(QStringLiteral("defects")).toArray().isEmpty());

    const QJsonArray parts = msg.value(QStringLiteral("parts")).toArray();
    // Three leaves in order: the text preamble, the new recording and the forwarded message.
    ASSERT_EQ(parts.size(), 3);
    const auto field = [&parts](int i, const char *name) {
      return parts.at(i).toObject().value(QLatin1String(name)).toString();
    };
    EXPECT_EQ(field(0, "type"), QStringLiteral("text/plain"));
    EXPECT_EQ(field(0, "charset"), QStringLiteral("utf-8"));
    EXPECT_EQ(field(0, "cte"), QStringLiteral("quoted-printable"));
    EXPECT_EQ(field(0, "disposition"), QString());
    // The text part is decoded from quoted-printable as UTF-8, and its CR LF line ends are turned
    // into "\n" before comparing.
    const QString text = QString::fromUtf8(readAll(dir + QStringLiteral("/parts/part0.bin")));
    EXPECT_EQ(QString(text).replace(kCrLf, QStringLiteral("\n")),
              QStringLiteral("The original message was received: ") + receivedDate +
                  QStringLiteral("\nCall me back. Ünïcode too."));
    for (int i : {1, 2}) {
      EXPECT_EQ(field(i, "type"), QStringLiteral("audio/x-wav"));
      EXPECT_EQ(field(i, "disposition"), QStringLiteral("attachment"));
      EXPECT_EQ(field(i, "cte"), QStringLiteral("base64"));
      EXPECT_TRUE(parts.at(i).toObject().value(QStringLiteral("defects")).toArray().isEmpty());
    }
    EXPECT_EQ(field(1, "filename"), QStringLiteral("VoiceMsg.wav"));
    EXPECT_EQ(field(2, "filename"), QStringLiteral("OriginalMsg.wav"));
    // The forwarded part decodes to exactly the bytes of the received file.
    EXPECT_EQ(sha1(readAll(dir + QStringLiteral("/parts/part2.bin"))), sha1(readAll(received)));

    // The new recording carries its own message information.
    clsAudioTools tools;
    // Reads the information stored inside the new recording: flags 11, empty To, From and Subject,
    // and a date such as "2024.03.01 10:00:00", which matches the pattern.
    tools.GetWaveFileInfo(dir + QStringLiteral("/parts/part1.bin"));
    EXPECT_EQ(tools.AudioFileInfo.flags(), 11);
    EXPECT_EQ(tools.AudioFileInfo.to(), QString());
    EXPECT_EQ(tools.AudioFileInfo.from(), QString());
    EXPECT_EQ(tools.AudioFileInfo.subject(), QString());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
            .match(tools.AudioFileInfo.date())
            .hasMatch())
        << tools.AudioFileInfo.date().toStdString();
  }

  // Each mailbox got both voice parts as new messages, with the server's information.
  QStringList new101 = zrktest::serverMessages(server, QStringLiteral("101"));
  for (const QString &old : before101)
    new101.removeAll(old);
  QStringList new102 = zrktest::serverMessages(server, QStringLiteral("102"));
  for (const QString &old : before102)
    new102.removeAll(old);
  ASSERT_EQ(new101.size(), 2);
  EXPECT_EQ(new102.size(), 2);
  clsAudioTools stored;
  // The server stores the file under messages/1/0/ and writes its own To, From and Subject into
  // it. The subject is the one sent, followed by "; [V" and the tag.
  stored.GetWaveFileInfo(server.filesRoot() + QStringLiteral("/messages/1/0/") + new101[0]);
  EXPECT_EQ(stored.AudioFileInfo.flags(), 11);
  EXPECT_EQ(stored.AudioFileInfo.to(), QStringLiteral("JOHN SMITH (101)"));
  EXPECT_EQ(stored.AudioFileInfo.from(), QStringLiteral("JOHN SMITH (101)"));
  EXPECT_TRUE(stored.AudioFileInfo.subject().startsWith(w.txtOriginatorSubject->text() +
                                                        QStringLiteral("; [V")));
  // The simulator's outbox holds exactly one line after this send.
  EXPECT_EQ(sim::MailStore::outboxLines(server.dataDir()).size(), 1);
}

TEST_F(Compose, ForwardWithoutPreambleSendsTheReceivedMessageAlone) {
  serve();
  const QString received = demoMessage();
  frmMain &w = start(received);
  press(w.tlbPlayer, "FORWARD");
  w.txtOriginatorTo->setText(QStringLiteral("mjones"));
  // OK answers the question about sending without a preamble, so the send goes ahead with the
  // received message alone.
  MsgBoxRecorder::answerNext(plat::ui::OK);
  press(w.tlbOriginate, "SEND");
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::texts()[0],
            QStringLiteral("Forward message without recording a preamble message?"));
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Forward Message"));
  EXPECT_FALSE(w.isVisible());
  // A single part: the received file under the name OriginalMsg.wav. "mjones" resolves to 102, and
  // with no outside address there is no X-ZRKToEmail line.
  const auto message = plat::mail::parseMessage(readAll(lastMessage()));
  ASSERT_TRUE(message.has_value());
  ASSERT_EQ(message->parts.size(), 1);
  EXPECT_EQ(message->parts[0].fileName, QStringLiteral("OriginalMsg.wav"));
  EXPECT_EQ(message->parts[0].content, readAll(received));
  EXPECT_FALSE(message->hasHeader(QStringLiteral("X-ZRKToEmail")));
  EXPECT_EQ(message->header(QStringLiteral("X-ZRKToMailbox")), QStringLiteral("102"));
  EXPECT_EQ(message->header(QStringLiteral("X-ZRKFromEmail")), QString());
  for (const char *name : {"NewMsg.Mime", "OriginalMsg.wav", "VoiceMsg.wav"})
    EXPECT_FALSE(tempFileExists(name)) << name;
}

TEST_F(Compose, ForwardKeepsItsPreambleAfterAFailedCheck) {
  serve();
  const QString received = demoMessage();
  frmMain &w = start(received);
  press(w.tlbPlayer, "FORWARD");
  w.txtOriginatorTo->setText(QStringLiteral("Nobody"));
  MsgBoxRecorder::answerNext(plat::ui::OK);
  press(w.tlbOriginate, "SEND");
  // The preamble question comes before the destination check, and the failed check then ends the
  // send.
  EXPECT_EQ(MsgBoxRecorder::texts(),
            QStringList({QStringLiteral("Forward message without recording a preamble message?"),
                         QStringLiteral("Cannot resolve mailbox: Nobody")}));
  // The user records a preamble after all, and sends to a mailbox that resolves.
  MsgBoxRecorder::clear();
  // With a recording in place, the second Send does not ask the preamble question again. The test
  // expects no boxes at all.
  record();
  w.txtOriginatorTo->setText(QStringLiteral("101"));
  press(w.tlbOriginate, "SEND");
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
      << MsgBoxRecorder::texts().join('\n').toStdString();
  EXPECT_FALSE(w.isVisible());
  const auto message = plat::mail::parseMessage(readAll(lastMessage()));
  ASSERT_TRUE(message.has_value());
  // The new recording comes first and the forwarded message second.
  ASSERT_EQ(message->parts.size(), 2);
  EXPECT_EQ(message->parts[0].fileName, QStringLiteral("VoiceMsg.wav"));
  EXPECT_EQ(message->parts[1].fileName, QStringLiteral("OriginalMsg.wav"));
  EXPECT_EQ(message->parts[1].content, readAll(received));
  EXPECT_FALSE(tempFileExists("VoiceMsg.wav"));
}

TEST_F(Compose, ForwardAfterASentReplyCarriesTheMessage) {
  serve();
  // The window stays open after the reply, so the player can go on to forward.
  zrk::SaveSettingValue(QStringLiteral("AutoCloseReply"), QStringLiteral("False"));
  const QString received = demoMessage();
  frmMain &w = start(received);
  press(w.tlbPlayer, "REPLY");
  recordTone(0.5);
  press(w.tlbOriginate, "SEND");
  ASSERT_TRUE(MsgBoxRecorder::texts().isEmpty())
      << MsgBoxRecorder::texts().join('\n').toStdString();
  auto reply = plat::mail::parseMessage(readAll(lastMessage()));
  ASSERT_TRUE(reply.has_value());
  ASSERT_EQ(reply->parts.size(), 1);
  EXPECT_EQ(reply->parts[0].fileName, QStringLiteral("VoiceMsg.wav"));
  // Back in the player, with the received message in the panel again.
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.Mode(), 1);
  // After the reply the received message is back in the panel, so the forward below still attaches
  // its file.
  EXPECT_GT(w.objMC->WaveLength(), 0);

  press(w.tlbPlayer, "FORWARD");
  w.txtOriginatorTo->setText(QStringLiteral("102"));
  MsgBoxRecorder::answerNext(plat::ui::OK);
  press(w.tlbOriginate, "SEND");
  // The only box is the preamble question, because no preamble was recorded after the reply.
  EXPECT_EQ(MsgBoxRecorder::texts(),
            QStringList({QStringLiteral("Forward message without recording a preamble message?")}));
  EXPECT_FALSE(w.isVisible()); // AutoCloseFwd
  const auto forward = plat::mail::parseMessage(readAll(lastMessage()));
  ASSERT_TRUE(forward.has_value());
  ASSERT_EQ(forward->parts.size(), 1);
  EXPECT_EQ(forward->parts[0].fileName, QStringLiteral("OriginalMsg.wav"));
  EXPECT_EQ(forward->parts[0].content, readAll(received));
}

TEST_F(Compose, EscapeInTheAttachTextWindowDoesNothing) {
  serve();
  zrk::SaveSettingValue(QStringLiteral("ReturnAddress"), QStringLiteral("me@example.org"));
  frmMain &w = start(QString());
  w.txtToEmail->setText(QStringLiteral("ann@example.org"));
  recordTone(0.5);
  bool openAfterEscape = false;
  // Escape is sent to the text box and then to the window itself. The window is still expected to
  // be open after both, and cmdBtn_2 then ends it without sending.
  suite::test::onModal(QStringLiteral("frmAttachText"), [&openAfterEscape](QWidget *attach) {
    auto *text = attach->findChild<QPlainTextEdit *>(QStringLiteral("txtAttach"));
    QTest::keyClick(text, Qt::Key_Escape);
    QTest::keyClick(attach, Qt::Key_Escape);
    openAfterEscape = attach->isVisible();
    attach->findChild<QPushButton *>(QStringLiteral("cmdBtn_2"))->click();
  });
  press(w.tlbOriginate, "SEND");
  EXPECT_TRUE(suite::test::allModalsSeen());
  EXPECT_TRUE(openAfterEscape);
  // No SMTP line, the window still open and the recording kept show that cmdBtn_2 left everything
  // in place.
  EXPECT_TRUE(smtpLines().isEmpty());
  EXPECT_TRUE(w.isVisible());
  EXPECT_GT(w.objMC->WaveLength(), 0);
}

// Clicks the progress window's Cancel once the message is on its way.
class CancelOnFirstProgress : public QObject {
public:
  // Installed on the application, so it sees the Show event of each object. Only the first
  // frmProgress shown gets the valueChanged hook. Cancel is clicked at the first value above zero
  // while it is visible, and only once. The caption is taken before the click. The connection's
  // context is the progress window, so it goes away with that window. Returning false lets every
  // event through.
  bool eventFilter(QObject *watched, QEvent *event) override {
    auto *progress = qobject_cast<zrk::frmProgress *>(watched);
    if (event->type() == QEvent::Show && progress && !hooked) {
      hooked = true;
      connect(progress->ProgressBar, &QProgressBar::valueChanged, progress,
              [this, progress](int v) {
                if (v <= 0 || clicked || !progress->cmdCancel->isVisible())
                  return;
                clicked = true;
                caption = progress->lblCaption->text();
                zrktest::picture(progress, QStringLiteral("frmProgress_sending"));
                progress->cmdCancel->click();
              });
    }
    return false;
  }
  bool hooked = false;
  bool clicked = false;
  QString caption;
};

TEST_F(Compose, CancelDuringTheSendLeavesNothingBehind) {
  serve();
  frmMain &w = start(QString());
  w.txtOriginatorTo->setText(QStringLiteral("101"));
  w.txtOriginatorSubject->setText(QStringLiteral("Long one"));
  // A 10 s tone gives a message large enough for the progress bar to move above zero before the
  // send ends.
  recordTone(10.0);
  const QStringList before = zrktest::serverMessages(server, QStringLiteral("101"));

  CancelOnFirstProgress cancel;
  // The filter is in place only while press() runs the send. The results are checked as soon as it
  // returns.
  qApp->installEventFilter(&cancel);
  press(w.tlbOriginate, "SEND");
  qApp->removeEventFilter(&cancel);
  ASSERT_TRUE(cancel.clicked);
  EXPECT_EQ(cancel.caption, QStringLiteral("Sending..."));
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
      << MsgBoxRecorder::texts().join('\n').toStdString();
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.isEnabled());
  // Gives the simulator time to see the dropped connection before its messages and files are
  // checked.
  plat::ui::pause(200); // let the server see the connection go
  EXPECT_EQ(zrktest::serverMessages(server, QStringLiteral("101")), before);
  EXPECT_FALSE(QFile::exists(lastMessage()));
  // No line holding only "." means the message data was never ended, so the server had nothing to
  // store.
  EXPECT_FALSE(smtpLines().contains(QStringLiteral(".")));
  EXPECT_FALSE(tempFileExists("NewMsg.Mime"));
  EXPECT_FALSE(tempFileExists("OriginalMsg.wav"));
  // The recording stays, ready to be sent again.
  EXPECT_TRUE(tempFileExists("VoiceMsg.wav"));
  EXPECT_GT(w.objMC->WaveLength(), 0);

  // Sent again: a mailbox alone gets neither the e-mail line nor a text part.
  press(w.tlbOriginate, "SEND");
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
      << MsgBoxRecorder::texts().join('\n').toStdString();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(zrktest::serverMessages(server, QStringLiteral("101")).size(), before.size() + 1);
  const auto message = plat::mail::parseMessage(readAll(lastMessage()));
  ASSERT_TRUE(message.has_value());
  EXPECT_FALSE(message->hasHeader(QStringLiteral("X-ZRKToEmail")));
  EXPECT_FALSE(message->hasHeader(QStringLiteral("Importance")));
  EXPECT_FALSE(message->hasHeader(QStringLiteral("Sensitivity")));
  ASSERT_EQ(message->parts.size(), 1);
  EXPECT_EQ(message->parts[0].fileName, QStringLiteral("VoiceMsg.wav"));
  EXPECT_FALSE(tempFileExists("VoiceMsg.wav"));
}

// Once the server has answered 250 to the message, a Cancel or a close during the goodbye (a
// server that never answers QUIT) only ends the goodbye: the message counts as sent, the window
// leaves compose mode as after any send, and nothing is sent twice.
TEST_F(Compose, CancelOrCloseDuringTheGoodbyeKeepsTheMessageSent) {
  serve();
  const struct {
    const char *what;
    bool close;
  } cases[] = {{"Cancel", false}, {"close", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    MsgBoxRecorder::clear();
    frmMain &w = start(QString());
    // A new message closes the window once sent; here the window stays, to be looked at.
    w.bAutoClose = false;
    w.txtOriginatorTo->setText(QStringLiteral("101"));
    w.txtOriginatorSubject->setText(QStringLiteral("Taken"));
    recordTone(0.5);
    // The mailbox list is fetched now, so that only the mail service's goodbye goes unanswered.
    w.mnuCheck->trigger();
    // From QUIT on, the simulator stops answering, so the send is left waiting for the goodbye.
    server.setSilentFrom(QStringLiteral("QUIT"));
    const qsizetype before = zrktest::serverMessages(server, QStringLiteral("101")).size();
    // The count of earlier QUIT lines lets the timer act only once this send's QUIT has arrived.
    const qsizetype quits = smtpLines().count(QStringLiteral("QUIT"));
    bool acted = false;
    QTimer watch;
    // The timer fires while press() is still running, because the send keeps handling events until
    // it returns. Each tick polls the log, and the action runs once.
    QObject::connect(&watch, &QTimer::timeout, &w, [&] {
      if (acted || smtpLines().count(QStringLiteral("QUIT")) == quits)
        return;
      acted = true;
      if (c.close)
        w.close();
      else if (zrk::frmProgress *progress = w.objEmail->progressWindow())
        progress->cmdCancel->click();
    });
    watch.start(20);
    press(w.tlbOriginate, "SEND");
    watch.stop();
    ASSERT_TRUE(acted);
    EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
        << MsgBoxRecorder::texts().join('\n').toStdString();
    // Exactly one new message: the one the server accepted before the goodbye. sNewRecording is
    // cleared and VoiceMsg.wav is gone, as after a completed send.
    EXPECT_EQ(zrktest::serverMessages(server, QStringLiteral("101")).size(), before + 1);
    EXPECT_TRUE(w.sNewRecording.isEmpty());
    EXPECT_FALSE(tempFileExists("VoiceMsg.wav"));
    if (c.close) {
      // The held close is carried out from the event loop once the send has returned.
      plat::ui::pause(200);
      EXPECT_FALSE(w.isVisible());
    } else {
      EXPECT_EQ(w.Mode(), 1);
      // Send again has nothing to send.
      press(w.tlbOriginate, "SEND");
      EXPECT_EQ(zrktest::serverMessages(server, QStringLiteral("101")).size(), before + 1);
    }
    // The faults are cleared so the next case's server answers QUIT again.
    server.clearFaults();
    window.reset();
  }
}

// Between the player and the simulator's mail service: carries both ways, but holds back what
// the service says after a message's final "." until release(), or drops the connection there.
class HoldingSmtpProxy : public QObject {
public:
  // Listens on a free local port. Each accepted player connection opens its own socket to the
  // service, parented to the player's socket, so it is deleted with it. tail keeps the last five
  // bytes across reads, so a final "\r\n.\r\n" split over two reads (for example "…\r\n." and then
  // "\r\n") is still found. Only the first connection to end a message is held. The player's bytes
  // are always passed on, and other connections pass both ways.
  explicit HoldingSmtpProxy(quint16 upstream) {
    EXPECT_TRUE(m_listener.listen(QHostAddress::LocalHost, 0));
    connect(&m_listener, &QTcpServer::newConnection, this, [this, upstream] {
      QTcpSocket *client = m_listener.nextPendingConnection();
      auto *service = new QTcpSocket(client);
      service->connectToHost(QHostAddress::LocalHost, upstream);
      auto tail = std::make_shared<QByteArray>();
      connect(client, &QTcpSocket::readyRead, client, [this, client, service, tail] {
        const QByteArray bytes = client->readAll();
        *tail = (*tail + bytes).right(5);
        if (tail->endsWith("\r\n.\r\n") && !m_client) {
          m_client = client;
          dotSeen = true;
        }
        service->write(bytes);
      });
      connect(service, &QTcpSocket::readyRead, client, [this, client, service] {
        if (client == m_client && !m_released) {
          m_held += service->readAll();
          return;
        }
        client->write(service->readAll());
      });
      connect(service, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
      connect(client, &QTcpSocket::disconnected, service, &QTcpSocket::disconnectFromHost);
    });
  }
  quint16 port() const { return m_listener.serverPort(); }
  void release() {
    m_released = true;
    // Writes everything held so far in one go and empties the buffer. From then on, the held
    // connection passes answers straight through.
    if (m_client)
      m_client->write(std::exchange(m_held, {}));
  }
  // Aborts the player's side, so the player sees its connection lost before any answer to "."
  // arrives.
  void drop() {
    if (m_client)
      m_client->abort();
  }
  bool dotSeen = false;

private:
  QTcpServer m_listener;
  // QPointer becomes null once that socket is deleted, so release() and drop() then do nothing.
  QPointer<QTcpSocket> m_client; // the connection whose answer to "." is held
  QByteArray m_held;
  bool m_released = false;
};

// Once the whole message is on its way it may be the server's: the progress window hides Cancel
// and says it waits for the server's answer, and Escape or a close meanwhile cuts nothing. The
// answer that comes late makes the message sent; a connection lost before any answer is
// reported as a message that may have been delivered (never as one not sent), and the recording
// stays. (A Cancel before the "." still stops the message: CancelDuringTheSendLeavesNothingBehind.)
TEST_F(Compose, AfterTheWholeMessageTheSendWaitsForTheServersAnswer) {
  serve();
  const struct {
    const char *what;
    bool closeTheWindow;
    bool answer;
  } cases[] = {{"Escape, then the answer", false, true},
               {"close, then the answer", true, true},
               {"Escape, then the connection lost", false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    MsgBoxRecorder::clear();
    HoldingSmtpProxy proxy(server.smtpPort());
    // The player is pointed at the proxy through SUITE_SMTP_PORT. The variable is set back to the
    // simulator's port right after the send.
    qputenv("SUITE_SMTP_PORT", QByteArray::number(proxy.port()));
    frmMain &w = start(QString());
    w.bAutoClose = false;
    w.txtOriginatorTo->setText(QStringLiteral("101"));
    w.txtOriginatorSubject->setText(QStringLiteral("Held answer"));
    recordTone(0.5);
    const qsizetype before = zrktest::serverMessages(server, QStringLiteral("101")).size();
    bool acted = false;
    // Starts true so that EXPECT_FALSE passes only if Cancel was actually seen hidden.
    bool cancelShown = true;
    QTimer watch;
    // Before acting, the timer waits for the proxy to see "." and for the caption that says the
    // window is waiting. It then presses Escape, and closes the window in that case. Afterwards it
    // waits until the server has stored the message, then stops itself and releases or drops 300
    // ms later.
    QObject::connect(&watch, &QTimer::timeout, &w, [&] {
      zrk::frmProgress *progress = w.objEmail->progressWindow();
      if (acted) {
        // The answer (or the connection's end) once the server has stored the message.
        if (zrktest::serverMessages(server, QStringLiteral("101")).size() > before) {
          watch.stop();
          QTimer::singleShot(300, &w, [&] { c.answer ? proxy.release() : proxy.drop(); });
        }
        return;
      }
      if (!proxy.dotSeen || !progress ||
          progress->lblCaption->text() != QStringLiteral("Waiting for the server's answer..."))
        return;
      acted = true;
      cancelShown = progress->cmdCancel->isVisible();
      QTest::keyClick(progress, Qt::Key_Escape);
      if (c.closeTheWindow)
        w.close();
    });
    watch.start(20);
    press(w.tlbOriginate, "SEND");
    watch.stop();
    qputenv("SUITE_SMTP_PORT", QByteArray::number(server.smtpPort()));
    ASSERT_TRUE(acted);
    EXPECT_FALSE(cancelShown);
    EXPECT_EQ(zrktest::serverMessages(server, QStringLiteral("101")).size(), before + 1);
    // Exactly one "." line: the message was not sent a second time.
    EXPECT_EQ(smtpLines().count(QStringLiteral(".")), 1);
    if (c.answer) {
      EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
          << MsgBoxRecorder::texts().join('\n').toStdString();
      EXPECT_TRUE(w.sNewRecording.isEmpty());
      EXPECT_FALSE(tempFileExists("VoiceMsg.wav"));
      plat::ui::pause(200);
      EXPECT_EQ(w.isVisible(), !c.closeTheWindow);
    } else {
      // Losing the connection shows one box that begins "The message may have been delivered". The
      // recording stays and the window stays open.
      ASSERT_EQ(MsgBoxRecorder::texts().size(), 1);
      EXPECT_TRUE(MsgBoxRecorder::texts().first().startsWith(
          QStringLiteral("The message may have been delivered")))
          << MsgBoxRecorder::texts().first().toStdString();
      EXPECT_TRUE(tempFileExists("VoiceMsg.wav"));
      EXPECT_TRUE(w.isVisible());
    }
    // The transcript is cleared so the next case counts "." lines from zero.
    server.clearTranscript();
    window.reset();
  }
}

TEST_F(Compose, SendFailuresAreReportedAndTheRecordingStays) {
  serve();
  frmMain &w = start(QString());
  recordTone(0.5);
  struct Case {
    const char *what;
    std::function<void()> fault;
    QString box;
  };
  // A refused connection (SUITE_SMTP_PORT set to 1) and a 550 answer to RCPT each give a single
  // "Error Sending" box with the text shown.
  const Case cases[] = {
      {"no SMTP service", [] { qputenv("SUITE_SMTP_PORT", "1"); },
       QStringLiteral("Could not connect to server: 127.0.0.1.\r\nConnection refused.")},
      {"mailbox refused",
       [this] {
         server.setErrorReply(QStringLiteral("RCPT"), QStringLiteral("550 No such mailbox 101"));
       },
       QStringLiteral("Could not send message.\r\n550 No such mailbox 101\r\n Error # 20105")},
  };
  for (const Case &c : cases) {
    MsgBoxRecorder::clear();
    // Faults and the port are reset at the top of each round, so the first case's port 1 does not
    // reach the second case.
    server.clearFaults();
    qputenv("SUITE_SMTP_PORT", QByteArray::number(server.smtpPort()));
    c.fault();
    w.txtOriginatorTo->setText(QStringLiteral("101"));
    press(w.tlbOriginate, "SEND");
    EXPECT_EQ(MsgBoxRecorder::texts(), QStringList({c.box})) << c.what;
    ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
    EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Error Sending"));
    // After either failure, the window is shown and enabled, the recording is still in the panel,
    // and the generated MIME file has been removed.
    EXPECT_TRUE(w.isVisible() && w.isEnabled()) << c.what;
    EXPECT_GT(w.objMC->WaveLength(), 0) << c.what;
    EXPECT_FALSE(tempFileExists("NewMsg.Mime")) << c.what;
  }
}

TEST_F(Compose, HeaderValuesWithLineBreaksAreRefusedBeforeAnythingIsSent) {
  serve();
  zrk::SaveSettingValue(QStringLiteral("ReturnAddress"), QStringLiteral("me@example.org"));
  frmMain &w = start(QString());
  recordTone(0.5);
  w.objMC->CloseWaveFile();
  struct Case {
    QStringList mailboxes;
    const char *emails;
    const char *subject;
  };
  // A CR LF in the subject, a CR LF in the e-mail text, an LF inside a mailbox and a tab are each
  // refused. All four give the same error, 20103.
  const Case cases[] = {
      {{QStringLiteral("101")}, "", "Hi\r\nBcc: evil@example.org"},
      {{}, "ann@example.org\r\nBcc: evil@example.org", "Hi"},
      {{QStringLiteral("101\nX: y")}, "", "Hi"},
      {{QStringLiteral("101")}, "", "Tab\tis a control character too"},
  };
  for (const Case &c : cases) {
    MsgBoxRecorder::clear();
    // SendEmail is called directly, bypassing frmMain's own checks. It takes the mailboxes, the
    // e-mail text, the subject, the recording path and further arguments.
    EXPECT_FALSE(w.objEmail->SendEmail(c.mailboxes, QString::fromLatin1(c.emails),
                                       QString::fromLatin1(c.subject), w.sNewRecording, {}, false,
                                       false, {}));
    EXPECT_EQ(MsgBoxRecorder::texts(),
              QStringList({QStringLiteral("Could not send message.\r\nA subject or address holds "
                                          "a line break or another control character, so nothing "
                                          "was sent.\r\n Error # 20103")}))
        << c.subject;
    EXPECT_TRUE(w.isEnabled());
  }
  // A return address from the settings is held to the same rule.
  MsgBoxRecorder::clear();
  // A return address that holds a CR is stored in the settings and must be refused in the same
  // way.
  zrk::SaveSettingValue(QStringLiteral("ReturnAddress"), QStringLiteral("me@example.org\rBcc: x"));
  EXPECT_FALSE(w.objEmail->SendEmail({QStringLiteral("101")}, {}, QStringLiteral("Hi"),
                                     w.sNewRecording, {}, false, false, {}));
  EXPECT_EQ(MsgBoxRecorder::shown().size(), 1);
  // None of these calls reached the SMTP service.
  EXPECT_TRUE(smtpLines().isEmpty());

  // The sender's own checks of an empty destination and of nothing to send.
  MsgBoxRecorder::clear();
  // Blank e-mail text with no mailboxes gives "No Valid Destination Specified.". An empty
  // recording path gives "No Valid Audio File to Send.". Both boxes have the title "Send Message".
  EXPECT_FALSE(w.objEmail->SendEmail({}, QStringLiteral("  "), QStringLiteral("Hi"),
                                     w.sNewRecording, {}, false, false, {}));
  EXPECT_FALSE(w.objEmail->SendEmail({QStringLiteral("101")}, {}, QStringLiteral("Hi"), {}, {},
                                     false, false, {}));
  EXPECT_EQ(MsgBoxRecorder::texts(), QStringList({QStringLiteral("No Valid Destination Specified."),
                                                  QStringLiteral("No Valid Audio File to Send.")}));
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Send Message"));
}

TEST_F(Compose, MailboxListWindow) {
  serve();
  frmMain &w = start(QString());
  // Names, display texts, numbers and text that does not resolve are mixed. The window is expected
  // to tick JOHN SMITH, MARY JONES (for mjones), 5001 and 999, and to drop "Nobody" and "VPIM-x".
  w.txtOriginatorTo->setText(QStringLiteral("JOHN SMITH (101); 5001; 999; Nobody; VPIM-x; mjones"));
  QStringList rows;
  QStringList ticked;
  suite::test::onModal(QStringLiteral("frmMailboxList"), [&](QWidget *dialog) {
    auto *list = qobject_cast<zrk::frmMailboxList *>(dialog);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Mailbox List"));
    QTreeWidget *view = list->List1;
    EXPECT_EQ(view->headerItem()->text(0), QStringLiteral("MBox"));
    // Each row is recorded as "mailbox|first|last". A row counts as ticked only when it is both
    // checked and selected.
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
      const QTreeWidgetItem *row = view->topLevelItem(i);
      rows << row->text(0) + u'|' + row->text(1) + u'|' + row->text(2);
      if (row->checkState(0) == Qt::Checked && row->isSelected())
        ticked << zrk::frmMailboxList::Tag(row);
    }
    zrktest::picture(list, QStringLiteral("frmMailboxList"));
    // Two clicks on "Last": ascending, then descending.
    emit view->header()->sectionClicked(2);
    EXPECT_EQ(view->topLevelItem(0)->text(0), QStringLiteral("999"));
    emit view->header()->sectionClicked(2);
    EXPECT_EQ(view->topLevelItem(0)->text(2), QStringLiteral("SMITH"));
    // Untick John Smith by a double click; the rest stays.
    for (int i = 0; i < view->topLevelItemCount(); ++i)
      if (view->topLevelItem(i)->text(0) == QLatin1String("101"))
        emit view->itemDoubleClicked(view->topLevelItem(i), 0);
    list->cmdOK->click();
  });
  press(w.tlbTo, "TO");
  EXPECT_TRUE(suite::test::allModalsSeen());
  // 999 gets a row of its own ("Mailbox" with no last name) because it was in the To box. 5001
  // gets one as well.
  EXPECT_EQ(rows,
            QStringList({"100|ADA|ADMIN", "101|JOHN|SMITH", "102|MARY|JONES", "103|PAT|O'BRIEN",
                         "110|LEE|CHAN", "5001|VPIM-Harbour|Lena Ortiz", "999|Mailbox|"}));
  EXPECT_EQ(ticked, QStringList({"JOHN SMITH (101)", "MARY JONES (102)",
                                 "VPIM-Harbour-Lena Ortiz (5001)", "Mailbox (999)"}));
  // Descending by last name; what got no row is gone.
  EXPECT_EQ(w.txtOriginatorTo->text(),
            QStringLiteral("VPIM-Harbour-Lena Ortiz (5001); MARY JONES (102); Mailbox (999)"));

  // Cancel leaves the To box as it was; OK with nothing ticked empties it.
  const QString typed = w.txtOriginatorTo->text();
  suite::test::onModal(QStringLiteral("frmMailboxList"), [](QWidget *dialog) {
    qobject_cast<zrk::frmMailboxList *>(dialog)->cmdCancel->click();
  });
  press(w.tlbTo, "TO");
  EXPECT_EQ(w.txtOriginatorTo->text(), typed);
  // OK with every row unticked empties the To box.
  suite::test::onModal(QStringLiteral("frmMailboxList"), [](QWidget *dialog) {
    auto *list = qobject_cast<zrk::frmMailboxList *>(dialog);
    for (int i = 0; i < list->List1->topLevelItemCount(); ++i)
      list->List1->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    list->cmdOK->click();
  });
  press(w.tlbTo, "TO");
  EXPECT_EQ(w.txtOriginatorTo->text(), QString());

  // Refresh with the server gone: the warning, and the rows of the list held before.
  server.stop();
  MsgBoxRecorder::clear();
  int count = 0;
  suite::test::onModal(QStringLiteral("frmMailboxList"), [&count](QWidget *dialog) {
    auto *list = qobject_cast<zrk::frmMailboxList *>(dialog);
    list->cmdResync->click();
    count = list->List1->topLevelItemCount();
    list->cmdCancel->click();
  });
  press(w.tlbTo, "TO");
  EXPECT_EQ(count, 5);
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_TRUE(MsgBoxRecorder::texts()[0].startsWith(
      QStringLiteral("A backup mailbox list will be used because")));
}

} // namespace

// Mailbox names may hold the list's separators and parentheses; the display text the player
// builds from them ("NAME (mailbox)") names that one row through the To window, Check and Send.
TEST_F(Compose, MailboxNamesWithCommasAndParenthesesResolveToTheirOwnRow) {
  serve();
  // Adds three mailboxes whose last names hold ",", parentheses and ";". For 106 the name even
  // holds "(101)".
  suite::test::simSql(server.databasePath(),
                      QStringLiteral("INSERT INTO MBXEXT (MAILBOX, EXTENSION, PASSWORD, LASTNAME, "
                                     "FIRSTNAME, COS) VALUES "
                                     "('104', '104', '1', 'SMITH, JR.', 'JOHN', 'STANDARD'),"
                                     "('105', '105', '1', 'SMITH (SALES)', 'JOHN', 'STANDARD'),"
                                     "('106', '106', '1', 'SMITH; (101)', 'JOHN', 'STANDARD')"));
  struct Case {
    const char *mailbox;
    const char *display;
  };
  // Display texts are "FIRST LAST (mailbox)". "JOHN SMITH; (101) (106)" must mean 106 even though
  // "(101)" appears inside the name.
  const Case cases[] = {{"104", "JOHN SMITH, JR. (104)"},
                        {"105", "JOHN SMITH (SALES) (105)"},
                        {"106", "JOHN SMITH; (101) (106)"}};
  bool first = true;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.display);
    window.reset();
    MsgBoxRecorder::clear();
    frmMain &w = start(QString());
    // A refreshed list the first time, so that the new rows are in it.
    suite::test::onModal(QStringLiteral("frmMailboxList"), [&](QWidget *dialog) {
      auto *list = qobject_cast<zrk::frmMailboxList *>(dialog);
      if (first)
        list->cmdResync->click();
      for (int i = 0; i < list->List1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list->List1->topLevelItem(i);
        // Only the row for the case's mailbox is ticked, so the To box gets that single display
        // text.
        row->setCheckState(0,
                           row->text(0) == QLatin1String(c.mailbox) ? Qt::Checked : Qt::Unchecked);
      }
      list->cmdOK->click();
    });
    press(w.tlbTo, "TO");
    first = false;
    ASSERT_TRUE(suite::test::allModalsSeen());
    EXPECT_EQ(w.txtOriginatorTo->text(), QLatin1String(c.display));
    // Check keeps the text, and the window ticks that row alone again.
    press(w.tlbOriginate, "CHECK");
    EXPECT_EQ(w.txtOriginatorTo->text(), QLatin1String(c.display));
    QStringList ticked;
    suite::test::onModal(QStringLiteral("frmMailboxList"), [&](QWidget *dialog) {
      auto *list = qobject_cast<zrk::frmMailboxList *>(dialog);
      for (int i = 0; i < list->List1->topLevelItemCount(); ++i)
        if (list->List1->topLevelItem(i)->checkState(0) == Qt::Checked)
          ticked << list->List1->topLevelItem(i)->text(0);
      list->cmdOK->click();
    });
    press(w.tlbTo, "TO");
    EXPECT_EQ(ticked, QStringList({QLatin1String(c.mailbox)}));
    EXPECT_EQ(w.txtOriginatorTo->text(), QLatin1String(c.display));
    // Send goes to that mailbox alone.
    recordTone(0.5);
    // The transcript is cleared before Send, so the RCPT filter sees this send's lines only.
    server.clearTranscript();
    press(w.tlbOriginate, "SEND");
    EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
        << MsgBoxRecorder::texts().join('\n').toStdString();
    // Exactly one RCPT line, for the mailbox chosen. For the third case that is 106, not 101.
    EXPECT_EQ(
        smtpLines().filter(QStringLiteral("RCPT")),
        QStringList({QStringLiteral("RCPT TO:<%1@[127.0.0.1]>").arg(QLatin1String(c.mailbox))}));
  }
}

namespace {

// The player's copy of the mailbox list, as a download left it a moment ago: 101 JOHN SMITH,
// then each given mailbox with its first and last name. Without a record of its server, it
// serves the server the settings name.
void writeListCopy(const QList<std::tuple<QString, QString, QString>> &rows) {
  // The rows are written as a rowset file. Mailbox 101 is always first, followed by the given
  // rows. Attribute values sit inside double quotes and the names pass through toHtmlEscaped,
  // which escapes '"' but not the apostrophe. So "\"JR\" O'SMITH" is written as &quot;JR&quot;
  // O'SMITH.
  QString xml =
      QStringLiteral("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                     "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\n"
                     "<s:Schema id='RowsetSchema'/>\n<rs:data>\n"
                     "<z:row MAILBOX='101' FIRSTNAME='JOHN' LASTNAME='SMITH'/>\n");
  for (const auto &[mailbox, first, last] : rows)
    xml += QStringLiteral("<z:row MAILBOX=\"%1\" FIRSTNAME=\"%2\" LASTNAME=\"%3\"/>\n")
               .arg(mailbox, first.toHtmlEscaped(), last.toHtmlEscaped());
  xml += QStringLiteral("</rs:data>\n</xml>\n");
  // The ".server" file next to the list copy is deleted before the new copy is written.
  QFile::remove(zrk::TempPath() + QStringLiteral("ZRKMBLST.xml.server"));
  QFile f(zrk::TempPath() + QStringLiteral("ZRKMBLST.xml"));
  // Truncate drops any longer copy left from an earlier round. A failed ASSERT here returns from
  // writeListCopy only.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(xml.toUtf8());
}

} // namespace

// Every road a recipient takes into the To box (a reply, a forward through the To window, the To
// window, a typed display text, a networked number), with names holding ",", ";", parentheses
// and quotes, and the list renamed between the choice and the send: Check keeps the text as
// shown, and Send goes to the mailbox chosen alone. Named rows: a reply to "JOHN SMITH, JR."
// while the list copy holds the old name went to 101 as well; a networked mailbox named with a
// comma was refused by Send after Check ("Cannot resolve mailbox").
TEST_F(Compose, EveryRecipientRoadKeepsTheMailboxChosen) {
  serve();
  // 104 stands for a networked mailbox: the server takes mail for it, the list never names it.
  suite::test::simSql(server.databasePath(),
                      QStringLiteral("INSERT INTO MBXEXT (MAILBOX, EXTENSION, PASSWORD, LASTNAME, "
                                     "FIRSTNAME, COS) VALUES ('104', '104', '1', 'X', 'X', "
                                     "'STANDARD')"));
  // Each name is tried on every road. Each name holds ",", ";", parentheses, quotes or "(101)",
  // any of which could be taken for a separator or for another mailbox's number.
  const QString names[] = {QStringLiteral("SMITH, JR."), QStringLiteral("SMITH; JR."),
                           QStringLiteral("SMITH (SALES)"), QStringLiteral("\"JR\" O'SMITH"),
                           QStringLiteral("SMITH, (101)")};
  enum class Road { Reply, Forward, ToWindow, Typed, Networked };
  const std::pair<Road, const char *> roads[] = {{Road::Reply, "reply"},
                                                 {Road::Forward, "forward"},
                                                 {Road::ToWindow, "To window"},
                                                 {Road::Typed, "typed"},
                                                 {Road::Networked, "networked"}};
  const QString message = dir + QStringLiteral("/Renamed.ZRK");
  for (const QString &name : names) {
    for (const auto &[road, roadName] : roads) {
      SCOPED_TRACE(name.toStdString() + " by " + roadName);
      window.reset();
      MsgBoxRecorder::clear();
      // Before the choice, 102 is JOHN <name>, so the display for 102 is "JOHN <name> (102)".
      writeListCopy({{QStringLiteral("102"), QStringLiteral("JOHN"), name},
                     {QStringLiteral("103"), QStringLiteral("PAT"), QStringLiteral("O'BRIEN")}});
      const QString display = QStringLiteral("JOHN ") + name + QStringLiteral(" (102)");
      QString expectedText = display;
      QString expectedMailbox = QStringLiteral("102");
      // Reply and Forward need a received message. It is written as coming from the display text,
      // with a tagged subject.
      const bool received = road == Road::Reply || road == Road::Forward;
      if (received)
        zrktest::writeMessage(message, QStringLiteral("JOHN SMITH (101)"), display,
                              QStringLiteral("2024.03.01 10:00:00"), 0, QStringLiteral("Hi; [V7]"));
      frmMain &w = start(received ? message : QString());
      // result is the start state that the fixture recorded for the window just opened.
      ASSERT_EQ(result, frmMain::StartResult::Running);
      // Sets the number check used by the player's mailbox list. Only "104" resolves, to
      // "VPIM-Harbour-ANN <name> (104)"; any other number returns false with an empty address.
      w.objMailboxList->setVpimCheck([&name](const QString &number, QString &address) {
        address.clear();
        if (number != QLatin1String("104"))
          return false;
        address = QStringLiteral("VPIM-Harbour-ANN ") + name + QStringLiteral(" (104)");
        return true;
      });
      // Opens the To window and ticks row 102 alone. A failed ASSERT in here returns only from the
      // lambda.
      const auto tickInToWindow = [&] {
        suite::test::onModal(QStringLiteral("frmMailboxList"), [&](QWidget *dialog) {
          auto *list = qobject_cast<zrk::frmMailboxList *>(dialog);
          for (int i = 0; i < list->List1->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = list->List1->topLevelItem(i);
            row->setCheckState(0,
                               row->text(0) == QLatin1String("102") ? Qt::Checked : Qt::Unchecked);
          }
          list->cmdOK->click();
        });
        press(w.tlbTo, "TO");
        ASSERT_TRUE(suite::test::allModalsSeen());
      };
      // Reply takes the sender's display text. Forward starts with an empty To box, so it goes
      // through the To window. Networked types "104" and expects the VPIM display from the check
      // set above.
      switch (road) {
      case Road::Reply:
        press(w.tlbPlayer, "REPLY");
        break;
      case Road::Forward:
        press(w.tlbPlayer, "FORWARD");
        tickInToWindow();
        break;
      case Road::ToWindow:
        tickInToWindow();
        break;
      case Road::Typed:
        w.txtOriginatorTo->setText(display);
        break;
      case Road::Networked:
        w.txtOriginatorTo->setText(QStringLiteral("104"));
        expectedText = QStringLiteral("VPIM-Harbour-ANN ") + name + QStringLiteral(" (104)");
        expectedMailbox = QStringLiteral("104");
        break;
      }
      press(w.tlbOriginate, "CHECK");
      EXPECT_EQ(w.txtOriginatorTo->text(), expectedText);
      // The list renamed meanwhile: 102 is someone else's name now, and the chosen name belongs
      // to 103.
      writeListCopy({{QStringLiteral("102"), QStringLiteral("MARY"), QStringLiteral("JONES")},
                     {QStringLiteral("103"), QStringLiteral("JOHN"), name}});
      w.objMailboxList->BuildList(false);
      // The second Check must keep the text as shown and report nothing, even though the name now
      // belongs to 103.
      press(w.tlbOriginate, "CHECK");
      EXPECT_EQ(w.txtOriginatorTo->text(), expectedText);
      EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
          << MsgBoxRecorder::texts().join('\n').toStdString();
      recordTone(0.5);
      server.clearTranscript();
      press(w.tlbOriginate, "SEND");
      EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
          << MsgBoxRecorder::texts().join('\n').toStdString();
      // Exactly one RCPT line, for the mailbox chosen before the rename. With "SMITH, (101)" that
      // is 102: neither 101, which appears in the name, nor 103, which now holds the name.
      EXPECT_EQ(smtpLines().filter(QStringLiteral("RCPT")),
                QStringList({QStringLiteral("RCPT TO:<%1@[127.0.0.1]>").arg(expectedMailbox)}));
    }
  }
}

// Named row: X-ZRKToEmail and X-ZRKFromEmail with an address of 78 characters or more went out as
// us-ascii encoded words longer than 75 characters. They arrive folded between addresses, each
// address whole and plain, and read back as sent.
TEST_F(Compose, LongOutsideAddressesAreFoldedBetweenAddresses) {
  serve();
  // 70 + 12 characters make 82 characters, longer than a 78-character line on its own.
  const QString longAddress = QString(70, u'a') + QStringLiteral("@example.org");   // 82
  // 68 + 12 characters make 80 characters, so the return address also exceeds a line.
  const QString returnAddress = QString(68, u'r') + QStringLiteral("@example.org"); // 80
  zrk::SaveSettingValue(QStringLiteral("ReturnAddress"), returnAddress);
  frmMain &w = start(QString());
  w.txtOriginatorTo->setText(QStringLiteral("101"));
  // The same address in upper case stays as a separate entry. The expected header holds both
  // spellings.
  w.txtToEmail->setText(longAddress + QStringLiteral(", ann@example.org, ") +
                        longAddress.toUpper());
  recordTone(0.5);
  suite::test::onModal(QStringLiteral("frmAttachText"), [](QWidget *attach) {
    attach->findChild<QPushButton *>(QStringLiteral("cmdBtn_0"))->click();
  });
  press(w.tlbOriginate, "SEND");
  ASSERT_TRUE(suite::test::allModalsSeen());
  ASSERT_TRUE(MsgBoxRecorder::texts().isEmpty())
      << MsgBoxRecorder::texts().join('\n').toStdString();
  const QByteArray raw = readAll(lastMessage());
  // The head runs up to the first blank line. The +2 keeps the last header line's CR LF, so the
  // split below sees whole lines.
  const QByteArray head = raw.left(raw.indexOf("\r\n\r\n") + 2);
  ASSERT_FALSE(head.isEmpty());
  // No "=?" anywhere in the head means that no header was sent as an encoded word.
  EXPECT_FALSE(head.contains("=?")) << head.toStdString();
  for (const QByteArray &line : head.split('\n')) {
    const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
    // An address longer than a line stands alone on its line.
    if (text.size() > 78) {
      EXPECT_TRUE(text.contains(longAddress.toUpper().toLatin1()) ||
                  text.contains(longAddress.toLatin1()) || text.contains(returnAddress.toLatin1()))
          << text.toStdString();
    }
  }
  const auto message = plat::mail::parseMessage(raw);
  ASSERT_TRUE(message.has_value());
  QString toEmail;
  QString fromEmail;
  // Header names are matched without regard to case.
  for (const auto &[name, value] : message->headers) {
    if (name.compare(QLatin1String("X-ZRKToEmail"), Qt::CaseInsensitive) == 0)
      toEmail = value;
    if (name.compare(QLatin1String("X-ZRKFromEmail"), Qt::CaseInsensitive) == 0)
      fromEmail = value;
  }
  // Turns every run of whitespace, including a fold's CR LF and leading space, into one space,
  // then trims. Folded values can then be compared with the single-line text that was sent.
  const auto unfolded = [](QString text) {
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
  };
  EXPECT_EQ(unfolded(toEmail),
            longAddress + QStringLiteral(", ann@example.org, ") + longAddress.toUpper());
  EXPECT_EQ(unfolded(fromEmail), returnAddress);
}

namespace {

// Between the player and the simulator: passes everything on until it has passed so many bytes
// of the player's, then stops reading them, as a server that stops reading before the message's
// final "." does (its receive buffer kept small, so the player's bytes stay unacknowledged).
class StallingSmtpProxy : public QObject {
public:
  StallingSmtpProxy(quint16 upstream, qint64 stallAfter) {
    EXPECT_TRUE(m_listener.listen(QHostAddress::LocalHost, 0));
    // The small receive buffer is set on the listening socket before any connection is accepted,
    // so that accepted connections start with it.
    const int small = 4096;
    ::setsockopt(int(m_listener.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    connect(&m_listener, &QTcpServer::newConnection, this, [this, upstream, stallAfter] {
      QTcpSocket *client = m_listener.nextPendingConnection();
      auto *service = new QTcpSocket(client);
      service->connectToHost(QHostAddress::LocalHost, upstream);
      // m_passed and stalled belong to the proxy, not to each connection, so every byte the player
      // sends through this proxy counts toward stallAfter. Once stalled, reads stop.
      connect(client, &QTcpSocket::readyRead, client, [this, client, service, stallAfter] {
        if (stalled) {
          // With Qt's read buffer limited to 1 byte, unread data stays in the small socket buffer.
          // That buffer fills, and the player's further writes go unacknowledged.
          client->setReadBufferSize(1);
          return;
        }
        // Reads only as much as is left before stallAfter. With stallAfter 65536 and 65000 bytes
        // already passed, at most 536 bytes are read and passed on.
        const QByteArray bytes = client->read(stallAfter - m_passed);
        m_passed += bytes.size();
        service->write(bytes);
        if (m_passed >= stallAfter) {
          stalled = true;
          client->setReadBufferSize(1);
        }
      });
      connect(service, &QTcpSocket::readyRead, client,
              [client, service] { client->write(service->readAll()); });
      connect(service, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
      connect(client, &QTcpSocket::disconnected, service, &QTcpSocket::disconnectFromHost);
    });
  }
  quint16 port() const { return m_listener.serverPort(); }
  bool stalled = false;

private:
  QTcpServer m_listener;
  qint64 m_passed = 0;
};

} // namespace

// A server that stops reading before the message's final "." never read it: until it has taken
// the whole message, Cancel stays shown and live (the button, Escape, the window's close), the
// window never says it waits for the server's answer, and the Cancel ends the send within a
// second, nothing delivered and the recording kept. Named row: the player showed "Waiting for
// the server's answer..." at once, hid Cancel and held Escape and the close for 300 s.
TEST_F(Compose, CancelStaysLiveUntilTheServerTookTheWholeMessage) {
  serve();
  const struct {
    const char *what;
    int how; // 0: Cancel, 1: Escape, 2: the window's close
  } cases[] = {{"Cancel", 0}, {"Escape", 1}, {"close", 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    MsgBoxRecorder::clear();
    // The stall comes after 64 KiB of the player's bytes. The test asserts that the proxy stalled,
    // which needs the 20 s message to run past that point.
    StallingSmtpProxy proxy(server.smtpPort(), 64 * 1024);
    qputenv("SUITE_SMTP_PORT", QByteArray::number(proxy.port()));
    frmMain &w = start(QString());
    w.bAutoClose = false;
    w.txtOriginatorTo->setText(QStringLiteral("101"));
    recordTone(20.0);
    const qsizetype before = zrktest::serverMessages(server, QStringLiteral("101")).size();
    bool waitingShown = false;
    bool cancelShown = false;
    int still = 0;
    int lastValue = -1;
    QElapsedTimer sinceCancel;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &w, [&] {
      zrk::frmProgress *progress = w.objEmail->progressWindow();
      // Once Cancel has been pressed, the timer only waits for press() to return.
      if (!progress || sinceCancel.isValid())
        return;
      if (progress->lblCaption->text() == QStringLiteral("Waiting for the server's answer..."))
        waitingShown = true;
      if (!proxy.stalled)
        return;
      // The player has handed what it could: its progress stands still.
      const int value = progress->ProgressBar->value();
      // Counts consecutive ticks with the same progress value. For values 40, 40, 40, 40, 40, 40,
      // still goes 0, 1, 2, 3, 4, 5, so the action comes on the sixth equal reading, about 100 ms
      // of standing still.
      still = value == lastValue ? still + 1 : 0;
      lastValue = value;
      if (still < 5)
        return;
      cancelShown = progress->cmdCancel->isVisible();
      sinceCancel.start();
      if (c.how == 0)
        QTest::mouseClick(progress->cmdCancel, Qt::LeftButton);
      else if (c.how == 1)
        QTest::keyClick(progress, Qt::Key_Escape);
      else
        w.close();
    });
    watch.start(20);
    // The question about cancelling the current message is answered No if it comes up. The loop
    // below lets no other box text through.
    MsgBoxRecorder::answerTo(QStringLiteral("Do you want to cancel the current message?"),
                             plat::ui::No);
    press(w.tlbOriginate, "SEND");
    // The time is taken as soon as press() returns. It is -1 when Cancel was never pressed, which
    // fails the EXPECT_GE.
    const qint64 left = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    watch.stop();
    qputenv("SUITE_SMTP_PORT", QByteArray::number(server.smtpPort()));
    ASSERT_TRUE(proxy.stalled);
    EXPECT_FALSE(waitingShown) << "the server never took the whole message";
    EXPECT_TRUE(cancelShown);
    EXPECT_GE(left, 0);
    EXPECT_LT(left, 1000) << "the send ends within a second of " << c.what;
    for (const QString &text : MsgBoxRecorder::texts())
      EXPECT_EQ(text, QStringLiteral("Do you want to cancel the current message?"))
          << text.toStdString();
    plat::ui::pause(200);
    // After the pause, mailbox 101 holds no new message and VoiceMsg.wav is still there.
    EXPECT_EQ(zrktest::serverMessages(server, QStringLiteral("101")).size(), before);
    EXPECT_TRUE(tempFileExists("VoiceMsg.wav")) << "the recording stays";
    window.reset();
  }
}
