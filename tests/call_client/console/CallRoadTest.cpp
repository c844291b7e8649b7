// The road of a call against the simulator's switchboard and audio module: the listener, the
// call records, the routing, the routing mode with its icons and reminder, and the window with
// calls in its tree.

#include "audio_media/clsAudioTools.h"
#include "call_client/console/modTimer.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/modFileAccess.h"
#include "platform/audio/codec/AudioFile.h"
#include "platform/media/WaveDevice.h"
#include "tests/call_client/console/CallWindowFixture.h"
#include "tests/support/WaitActions.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using hoxtest::CallWindowFixture;
using hoxtest::todaysLog;
using Phase = sim::HoxCallState::Phase;

QString msg(int id, const QStringList &fields = {}) {
  return hox::BuildMessage(id, fields);
}

QByteArray fileBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList children(QTreeWidgetItem *node) {
  QStringList out;
  for (int i = 0; node != nullptr && i < node->childCount(); ++i)
    out << node->child(i)->text(0);
  return out;
}

class CallRoad : public CallWindowFixture {
protected:
  // The user's click on a node of the tree.
  void click(QTreeWidgetItem *item) {
    QTreeWidget *tree = window->tviewCalls;
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  }
  void choose(int mode) {
    window->cboRouting->setCurrentIndex(mode);
    emit window->cboRouting->activated(mode);
  }
};

TEST_F(CallRoad, ACallIsPresentedAcceptedProcessedAndLeavesTheTree) {
  hox::SetLoggingDetail(2);
  ASSERT_NE(openWindow(), nullptr);
  EXPECT_TRUE(window->mnuImport->isEnabled());
  // The alert repeats every 6 s; sooner here.
  window->tmrSignaling->setInterval(50);
  window->hide();
  QString key;
  const int n = presentCall(
      callFrom(QStringLiteral("6135550142"),
               {QStringLiteral("Caller ID Name=  jane roe  "), QStringLiteral("Queue=Sales")}),
      &key);
  ASSERT_FALSE(key.isEmpty());
  QTreeWidgetItem *call = node(key);
  EXPECT_EQ(call->text(0), QStringLiteral("JANE ROE:(613) 555-0142"));
  EXPECT_EQ(children(call),
            (QStringList{QStringLiteral("Caller ID=6135550142"),
                         QStringLiteral("Caller ID Name=  jane roe  "),
                         QStringLiteral("Queue=Sales"), QStringLiteral("Time On Hold=00:00")}));
  EXPECT_EQ(hox::NodeImage(call), QStringLiteral("New"));
  EXPECT_EQ(hox::NodeBits(call) & (hox::CallActionable | hox::CallPresented),
            hox::CallActionable | hox::CallPresented);
  EXPECT_TRUE(window->isVisible()) << "the presented call brings the window forward";
  // The inbound alert plays on the (null) sound device while the call waits.
  EXPECT_TRUE(plat::ui::waitFor(
      [&] {
        return window->mmcSoundFX->FileName() == hox::g_strInboundAlertWav &&
               window->mmcSoundFX->Mode() == int(plat::media::WaveDevice::ModePlay);
      },
      5000));
  EXPECT_TRUE(window->Daemon()->CallPending(*hox::CallIdOfKey(key)));
  EXPECT_FALSE(window->mnuImport->isEnabled());
  EXPECT_FALSE(window->mnuExport->isEnabled());
  EXPECT_EQ(window->panelCalls->text(), QStringLiteral("1 Calls Today"));
  EXPECT_TRUE(window->tmrHoldingCalls->isActive());

  window->tviewCalls->setCurrentItem(call->child(1));
  window->tviewCalls_NodeClick(call->child(1));
  ASSERT_TRUE(window->cmdAccept->isEnabled());
  window->cmdAccept->click();
  ASSERT_TRUE(waitGone(n, key));
  const sim::HoxCallState state = server.hox().call(n);
  EXPECT_EQ(state.received, QStringList{msg(hox::msgCAAcceptCall)});
  EXPECT_TRUE(state.processed);
  EXPECT_EQ(state.endReason, QStringLiteral("client closed"));
  EXPECT_TRUE(window->mnuImport->isEnabled());
  EXPECT_FALSE(window->cmdAccept->isEnabled());
  const QString log = todaysLog();
  EXPECT_TRUE(log.contains(QLatin1String("Received Call from JANE ROE:(613) 555-0142")));
  EXPECT_TRUE(log.contains(QLatin1String("Call sent to User's Phone.")));
  EXPECT_TRUE(log.contains(QLatin1String("Received Message from AV Module, MessageId: "
                                         "msgACCallProcessed")));
  EXPECT_FALSE(log.contains(QLatin1String("Caller Hung Up.")));
}

// One row of the routing: what the client sends first, and what the second answer brings.
struct RouteCase {
  const char *name;
  int mode;             // 0 NORM, 1 ACH, 2 PRI, 3 DND
  const char *callerId; // nullptr: the call has no "Caller ID=" line
  bool cidAlways;
  bool recordAlways;
  const char *answerId;   // the caller id the audio module gives when asked
  QStringList sent;       // what the client sends, in order (empty: presented at once)
  bool presented;         // the call ends up presented
  const char *callerText; // the call node's text once routed (nullptr: not checked)
};

TEST_F(CallRoad, RoutingByModeContactAndCallerId) {
  addAction(QStringLiteral("Reception"), QStringLiteral("Transfer to Extension"),
            QStringLiteral("201"));
  addAction(QStringLiteral("Hold it"), QStringLiteral("Hold"), QStringLiteral("Prompt"));
  addContact(QStringLiteral("Jane Roe"), QStringLiteral("(613) 555-0142"), false,
             QStringLiteral("jane.wav"), QStringLiteral("Reception"));
  addContact(QStringLiteral("Pat Boss"), QStringLiteral("613-555-0187"), true,
             QStringLiteral("None"), QStringLiteral("Send to My Voicemail"));
  addContact(QStringLiteral("Lee Hold"), QStringLiteral("555 0163"), false,
             QStringLiteral("lee.wav"), QStringLiteral("Hold it"));
  addContact(QStringLiteral("Jane Again"), QStringLiteral("6135550142"), true,
             QStringLiteral("None"), QStringLiteral("Reception"));
  ASSERT_NE(openWindow(), nullptr);
  auto vmail = [&](const QString &prompt) { return msg(hox::msgCASendCallVmail, {"101", prompt}); };
  const QString askId = msg(hox::msgCAGetCallerId);
  const QString askName = msg(hox::msgCAGetCallerName);
  const QList<RouteCase> cases = {
      {"NORM contact", 0, "6135550142", false, false, "", {}, true, "JANE ROE:(613) 555-0142"},
      {"NORM stranger", 0, "5550178", false, false, "", {}, true, "<none>:555-0178"},
      {"NORM no id", 0, nullptr, false, false, "", {}, true, "Caller from Selvane"},
      {"NORM no id, CIDAlways",
       0,
       nullptr,
       true,
       false,
       "6135550142",
       {askId},
       true,
       "Jane Roe:(613) 555-0142"},
      {"NORM, RecordAlways", 0, "5550178", false, true, "", {askName}, true, "<none>:555-0178"},
      {"ACH contact action",
       1,
       "6135550142",
       false,
       false,
       "",
       {msg(4535, {"201", "jane.wav"})},
       false,
       "JANE ROE:(613) 555-0142"},
      {"ACH contact on a hold action",
       1,
       "5550163",
       false,
       false,
       "",
       {vmail("lee.wav")},
       false,
       "LEE HOLD:555-0163"},
      {"ACH stranger", 1, "5550178", false, false, "", {vmail("None")}, false, nullptr},
      {"ACH no id, then a stranger",
       1,
       nullptr,
       false,
       false,
       "5550178",
       {askId, vmail("None")},
       false,
       "<none>:555-0178"},
      // An empty caller id matches the system contact, whose phone has no digits.
      {"ACH no id, then an empty id",
       1,
       nullptr,
       false,
       false,
       "",
       {askId, vmail("None")},
       false,
       "Unknown Caller:"},
      {"NORM CIDAlways, then an empty id",
       0,
       nullptr,
       true,
       false,
       "",
       {askId},
       true,
       "Unknown Caller:"},
      {"PRI priority contact",
       2,
       "6135550187",
       false,
       false,
       "",
       {},
       true,
       "PAT BOSS:(613) 555-0187"},
      {"PRI other contact", 2, "6135550142", false, false, "", {vmail("jane.wav")}, false, nullptr},
      {"PRI stranger", 2, "5550178", false, false, "", {vmail("None")}, false, nullptr},
      {"PRI no id",
       2,
       nullptr,
       false,
       false,
       "6135550187",
       {askId},
       true,
       "Pat Boss:(613) 555-0187"},
      {"DND contact", 3, "6135550187", false, false, "", {vmail("None")}, false, nullptr},
      {"DND no id", 3, nullptr, true, true, "", {vmail("None")}, false, nullptr},
  };
  for (const RouteCase &c : cases) {
    SCOPED_TRACE(c.name);
    choose(c.mode);
    hox::g_bCIDAlways = c.cidAlways;
    hox::g_bRecordAlways = c.recordAlways;
    sim::HoxCall call = callFrom(c.callerId ? QString::fromLatin1(c.callerId) : QString());
    call.callerId = QString::fromLatin1(c.answerId);
    QString key;
    const int n = presentCall(call, &key, c.presented);
    if (c.presented) {
      ASSERT_FALSE(key.isEmpty());
      QTreeWidgetItem *routed = node(key);
      EXPECT_NE(hox::NodeBits(routed) & hox::CallActionable, 0);
      if (c.callerText) {
        EXPECT_EQ(routed->text(0), QString::fromUtf8(c.callerText));
      }
      EXPECT_EQ(server.hox().call(n).received, c.sent);
      if (c.recordAlways) {
        EXPECT_TRUE(children(routed).contains(QStringLiteral("Caller's Recorded Name")));
      }
      server.hox().hangUp(n);
      EXPECT_TRUE(waitGone(n, key));
    } else {
      ASSERT_TRUE(
          plat::ui::waitFor([&] { return server.hox().call(n).phase == Phase::Ended; }, 10000));
      EXPECT_EQ(server.hox().call(n).received, c.sent);
      EXPECT_TRUE(server.hox().call(n).processed);
      EXPECT_FALSE(server.hox().call(n).hungUp);
    }
  }
  hox::g_bCIDAlways = hox::g_bRecordAlways = false;
  // The caller text of the routed-away calls, and the calls sent away were never presented.
  const QString log = todaysLog();
  EXPECT_TRUE(log.contains(QLatin1String("Call sent to Extension: 201")));
  EXPECT_TRUE(log.contains(QLatin1String("Call sent to Voicemail: 101")));
}

// Calls that need their recorded names arrive together (as three calls met on one switchboard):
// each download has its own link to the data service, so every call gets its own name, none
// "Unavailable", and every link logs off once.
TEST_F(CallRoad, CallsArrivingTogetherEachGetTheirRecordedName) {
  ASSERT_NE(openWindow(), nullptr);
  const QString names = server.filesRoot() + QStringLiteral("/Names");
  for (const int count : {2, 3, 6}) {
    SCOPED_TRACE(count);
    std::vector<int> calls;
    QStringList keys;
    for (int i = 0; i < count; ++i) {
      const QString file = QStringLiteral("/Together%1x%2.vox").arg(count).arg(i);
      QFile::remove(names + file);
      ASSERT_TRUE(QFile::copy(names + QStringLiteral("/Call17.vox"), names + file));
      QString key;
      calls.push_back(presentCall(callFrom(QStringLiteral("61355501%1").arg(10 + i)), &key));
      ASSERT_FALSE(key.isEmpty());
      keys << key;
    }
    server.clearTranscript();
    for (int i = 0; i < count; ++i)
      server.hox().send(calls[size_t(i)],
                        msg(hox::msgACCallerName,
                            {QStringLiteral("\\Names\\Together%1x%2.vox").arg(count).arg(i)}));
    const auto settled = [&](const QString &key) {
      const QStringList lines = children(node(key));
      return lines.contains(QStringLiteral("Caller's Recorded Name")) ||
             lines.contains(QStringLiteral("Caller's Recorded Name Unavailable"));
    };
    ASSERT_TRUE(
        plat::ui::waitFor([&] { return std::all_of(keys.begin(), keys.end(), settled); }, 30000));
    server.clearFaults();
    QSet<QString> files;
    for (const QString &key : keys) {
      SCOPED_TRACE(key.toStdString());
      EXPECT_TRUE(children(node(key)).contains(QStringLiteral("Caller's Recorded Name")))
          << children(node(key)).join('|').toStdString();
      QTreeWidgetItem *line = node(key)->child(node(key)->childCount() - 1);
      const QString file = hox::NodeTag(line).toString();
      EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
      files << file;
      EXPECT_NE(hox::NodeBits(node(key)) & hox::CallNameKnown, 0);
    }
    EXPECT_EQ(files.size(), count) << "each call its own recording";
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("RETR")), count);
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("QUIT")), count)
        << "each link logged off once, none by another call";
    for (size_t i = 0; i < calls.size(); ++i) {
      server.hox().hangUp(calls[i]);
      ASSERT_TRUE(waitGone(calls[i], keys[qsizetype(i)]));
    }
  }
}

// A caller's recorded name as the audio module leaves it on the server: a VOX file of the given
// length, a tone of its own, so each call's wave file can be told from another's.
void writeNameRecording(const QString &path, int seconds, double hz) {
  plat::audio::AudioFile vox;
  vox.setVoxFormat(6000);
  vox.createFile(path);
  ASSERT_EQ(vox.status(), plat::audio::AudioFile::StatusWriting) << path.toStdString();
  std::vector<int16_t> samples(size_t(seconds) * 8000);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = int16_t(8000.0 * std::sin(2.0 * M_PI * hz * double(i) / 8000.0));
  vox.write(samples);
  ASSERT_EQ(vox.close(), 0);
}

// True once the server has answered the download it was last asked for (its 226).
bool lastDownloadAnswered(const sim::ServerSim &server) {
  const QList<sim::TranscriptLine> lines = server.transcript();
  int connection = -1;
  for (const sim::TranscriptLine &line : lines) {
    if (line.service != QLatin1String("ftp"))
      continue;
    if (line.direction == sim::TranscriptLine::Direction::Received &&
        line.text.startsWith(QLatin1String("RETR")))
      connection = line.connection;
    else if (connection >= 0 && line.connection == connection &&
             line.direction == sim::TranscriptLine::Direction::Sent &&
             line.text.startsWith(QLatin1String("226")))
      return true;
  }
  return false;
}

// Where the second call's name arrives, against the first call's name.
enum class NamePoint { Before, DuringTheDownload, DuringTheConversion, After };

struct NameRaceRow {
  const char *name;
  NamePoint point;
  int seconds; // the length of both names
};

void PrintTo(const NameRaceRow &row, std::ostream *out) {
  *out << row.name;
}

class NamesOfTwoCalls : public CallRoad, public ::testing::WithParamInterface<NameRaceRow> {};

// Two calls presented together, each with a recorded name; the second call's name arrives at
// every point of the first's download and conversion, with short names and with 30-second ones.
// The converter is one object for the whole program and both downloads let events run: each call
// still shows its own name (its wave file is its own recording, converted whole), none is
// "Unavailable", nothing is logged as failed, and every wait names the call window.
TEST_P(NamesOfTwoCalls, EachCallShowsItsOwnName) {
  const NameRaceRow &row = GetParam();
  const QString names = server.filesRoot() + QStringLiteral("/Names");
  const QString tag = QString::fromLatin1(row.name);
  const QStringList files = {tag + QStringLiteral("First.vox"), tag + QStringLiteral("Second.vox")};
  writeNameRecording(names + u'/' + files[0], row.seconds, 440.0);
  writeNameRecording(names + u'/' + files[1], row.seconds, 660.0);
  // What each call's name must be: its own recording converted on its own.
  const QString reference = suite::test::freshDir(QStringLiteral("names-reference"));
  clsAudioTools converter;
  converter.sTempDirectory = reference + u'/';
  QList<QByteArray> expected;
  for (const QString &file : files) {
    const QString wave = reference + u'/' + file + QStringLiteral(".wav");
    converter.ConvertVoxToWave(names + u'/' + file, wave, nullptr);
    expected << fileBytes(wave);
    ASSERT_GT(expected.last().size(), 44);
  }
  ASSERT_NE(openWindow(), nullptr);
  QString keys[2];
  int calls[2];
  for (int i = 0; i < 2; ++i) {
    calls[i] = presentCall(callFrom(QStringLiteral("61355502%1").arg(10 + i)), &keys[i]);
    ASSERT_FALSE(keys[i].isEmpty());
  }
  const auto sendName = [&](int i) {
    server.hox().send(calls[i],
                      msg(hox::msgACCallerName, {QStringLiteral("\\Names\\") + files[i]}));
  };
  const auto settled = [&](int i) {
    const QStringList lines = children(node(keys[i]));
    return lines.contains(QStringLiteral("Caller's Recorded Name")) ||
           lines.contains(QStringLiteral("Caller's Recorded Name Unavailable"));
  };
  // Where the second name's handling ran: inside the first's download or conversion.
  bool hitThePoint = row.point == NamePoint::Before || row.point == NamePoint::After;
  // The second call is handled where it arrives, inside the first's wait, before that goes on.
  const auto secondArrives = [&] {
    sendName(1);
    EXPECT_TRUE(plat::ui::waitFor([&] { return settled(1); }, 60000));
  };
  server.clearTranscript();
  QTimer probe;
  switch (row.point) {
  case NamePoint::Before:
    sendName(1);
    sendName(0);
    break;
  case NamePoint::After:
    sendName(0);
    ASSERT_TRUE(plat::ui::waitFor([&] { return settled(0); }, 60000));
    sendName(1);
    break;
  case NamePoint::DuringTheDownload: {
    // The data comes slowly, so the first download is still under way when its RETR is seen.
    server.faults().setDataDrip(512, 10);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("RETR")) == 0)
        return;
      probe.stop();
      hitThePoint = !lastDownloadAnswered(server) && !settled(0) &&
                    hox::g_objAudioTools->conversionsRunning() == 0;
      server.faults().setDataDrip(0, 0);
      secondArrives();
    });
    probe.start();
    sendName(0);
    break;
  }
  case NamePoint::DuringTheConversion:
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (hox::g_objAudioTools == nullptr || hox::g_objAudioTools->conversionsRunning() == 0)
        return;
      probe.stop();
      hitThePoint = !settled(0);
      secondArrives();
    });
    probe.start();
    sendName(0);
    break;
  }
  ASSERT_TRUE(plat::ui::waitFor([&] { return settled(0) && settled(1); }, 60000));
  probe.stop();
  server.clearFaults();
  EXPECT_TRUE(hitThePoint) << "the second name arrived where the row says";
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "first call" : "second call");
    const QStringList lines = children(node(keys[i]));
    ASSERT_TRUE(lines.contains(QStringLiteral("Caller's Recorded Name")))
        << lines.join('|').toStdString();
    QTreeWidgetItem *line = node(keys[i])->child(node(keys[i])->childCount() - 1);
    const QString file = hox::NodeTag(line).toString();
    EXPECT_TRUE(fileBytes(file) == expected[i])
        << "its own recording, whole: " << file.toStdString();
    EXPECT_NE(hox::NodeBits(node(keys[i])) & hox::CallNameKnown, 0);
  }
  const QString log = todaysLog();
  EXPECT_FALSE(log.contains(QLatin1String("Error Getting Caller Name Recording")));
  EXPECT_FALSE(log.contains(QLatin1String("Failed to Download Caller's Recorded Name")));
  EXPECT_EQ(hox::g_objAudioTools->conversionsRunning(), 0);
  // No download or conversion leaves a file behind but the two names.
  const QStringList left =
      QDir(hox::g_strTempPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  EXPECT_EQ(left.filter(QStringLiteral(".vrec")), QStringList());
  EXPECT_EQ(left.filter(QStringLiteral("conversion-")), QStringList());
  for (int i = 0; i < 2; ++i) {
    server.hox().hangUp(calls[i]);
    ASSERT_TRUE(waitGone(calls[i], keys[i]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NamesOfTwoCalls,
    ::testing::Values(
        NameRaceRow{"ShortNamesBefore", NamePoint::Before, 1},
        NameRaceRow{"ShortNamesDuringTheDownload", NamePoint::DuringTheDownload, 1},
        NameRaceRow{"ShortNamesDuringTheConversion", NamePoint::DuringTheConversion, 1},
        NameRaceRow{"ShortNamesAfter", NamePoint::After, 1},
        NameRaceRow{"LongNamesBefore", NamePoint::Before, 30},
        NameRaceRow{"LongNamesDuringTheDownload", NamePoint::DuringTheDownload, 30},
        // The case as it was met: call 2's name while call 1's 30-second name is converted.
        NameRaceRow{"LongNamesDuringTheConversion", NamePoint::DuringTheConversion, 30},
        NameRaceRow{"LongNamesAfter", NamePoint::After, 30}),
    [](const ::testing::TestParamInfo<NameRaceRow> &info) { return std::string(info.param.name); });

// The data service's goodbye after a caller's name is out of step (a stale line read in place of
// its answer, so the download's own answer may not have been its own): the call window does not
// take that recording for the caller's name.
TEST_F(CallRoad, AGoodbyeOutOfStepAfterTheNameDownloadLeavesTheNameUnavailable) {
  ASSERT_NE(openWindow(), nullptr);
  QString key;
  const int n = presentCall(callFrom(QStringLiteral("6135550142")), &key);
  ASSERT_FALSE(key.isEmpty());
  server.faults().setLateUnaskedLine(QStringLiteral("RETR"));
  server.hox().send(n, msg(hox::msgACCallerName, {QStringLiteral("\\Names\\Call17.vox")}));
  ASSERT_TRUE(plat::ui::waitFor(
      [&] {
        return children(node(key)).contains(QStringLiteral("Caller's Recorded Name Unavailable"));
      },
      15000));
  server.clearFaults();
  EXPECT_FALSE(children(node(key)).contains(QStringLiteral("Caller's Recorded Name")));
  EXPECT_EQ(hox::NodeBits(node(key)) & hox::CallNameKnown, 0);
  EXPECT_FALSE(QFile::exists(hox::g_strTempPath + QStringLiteral("/Call17vox.wrec")));
  const QString log = todaysLog();
  EXPECT_TRUE(log.contains(QLatin1String("Error Logging off from DataServer"))) << "logged";
  EXPECT_TRUE(log.contains(QLatin1String("Failed to Download Caller's Recorded Name")));
  // The next name on a goodbye in step comes through.
  server.hox().send(n, msg(hox::msgACCallerName, {QStringLiteral("\\Names\\Call17.vox")}));
  EXPECT_TRUE(plat::ui::waitFor(
      [&] { return children(node(key)).contains(QStringLiteral("Caller's Recorded Name")); },
      15000));
  server.hox().hangUp(n);
  ASSERT_TRUE(waitGone(n, key));
}

TEST_F(CallRoad, CallerIdAndNameComeLaterOnTheSameConnection) {
  hox::SetLoggingDetail(2);
  addContact(QStringLiteral("Jane Roe"), QStringLiteral("(613) 555-0142"), false,
             QStringLiteral("None"), QStringLiteral("Send to My Voicemail"));
  ASSERT_NE(openWindow(), nullptr);
  QString key;
  const int n = presentCall(callFrom(QString(), {QStringLiteral("Caller ID Name=smith"),
                                                 QStringLiteral("Time On Hold=02:15")}),
                            &key);
  ASSERT_FALSE(key.isEmpty());
  EXPECT_EQ(node(key)->text(0), QStringLiteral("SMITH:<none>"));
  EXPECT_EQ(children(node(key)), (QStringList{QStringLiteral("Caller ID Name=smith"),
                                              QStringLiteral("Time On Hold=00:00")}));
  // The caller id arrives unasked (the call stays presented and keeps its name).
  server.hox().send(n, msg(hox::msgACCallerId, {QStringLiteral("Phone=(613) 555-0142")}));
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return node(key)->text(0) == QLatin1String("SMITH:(613) 555-0142"); }, 10000));
  EXPECT_NE(hox::NodeBits(node(key)) & hox::CallIdKnown, 0);
  EXPECT_TRUE(children(node(key)).contains(QStringLiteral("Caller ID=(613) 555-0142")));
  // Then the recorded name: downloaded into Temp, its line carries the local file.
  server.hox().send(n, msg(hox::msgACCallerName, {QStringLiteral("\\Names\\Call17.vox")}));
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return children(node(key)).contains(QStringLiteral("Caller's Recorded Name")); },
      15000));
  QTreeWidgetItem *line = node(key)->child(node(key)->childCount() - 1);
  EXPECT_TRUE(QFile::exists(hox::NodeTag(line).toString()))
      << hox::NodeTag(line).toString().toStdString();
  EXPECT_TRUE(hox::NodeTag(line).toString().startsWith(hox::g_strTempPath));
  EXPECT_NE(hox::NodeBits(node(key)) & hox::CallNameKnown, 0);
  // A name the data service does not have: the line says so and the call stays presented.
  server.hox().send(n, msg(hox::msgACCallerName, {QStringLiteral("\\Names\\Nobody.vox")}));
  ASSERT_TRUE(plat::ui::waitFor(
      [&] {
        return children(node(key)).contains(QStringLiteral("Caller's Recorded Name Unavailable"));
      },
      15000));
  EXPECT_NE(hox::NodeBits(node(key)) & hox::CallActionable, 0);
  // The caller hangs up while the call waits.
  server.hox().hangUp(n);
  ASSERT_TRUE(waitGone(n, key));
  const QString log = todaysLog();
  const qsizetype hungUp = log.indexOf(QLatin1String("Caller Hung Up."));
  ASSERT_GE(hungUp, 0);
  EXPECT_GT(log.indexOf(QLatin1String("Connection Destroyed"), hungUp), hungUp);
  EXPECT_TRUE(log.contains(QLatin1String("Failed to Download Caller's Recorded Name")));
}

TEST_F(CallRoad, BadMessagesAndForeignPeersCloseTheConnection) {
  hox::SetLoggingDetail(2);
  ASSERT_NE(openWindow(), nullptr);
  // An instruction error ends the call after the accept.
  sim::HoxCall refused = callFrom(QStringLiteral("5550178"));
  refused.answers.insert(hox::msgCAAcceptCall, hox::msgACInstructionError);
  QString key;
  int n = presentCall(refused, &key);
  ASSERT_FALSE(key.isEmpty());
  window->tviewCalls->setCurrentItem(node(key));
  window->cmdAccept->click();
  ASSERT_TRUE(waitGone(n, key));
  EXPECT_FALSE(server.hox().call(n).processed);

  // A message outside the table, and a second incoming call on one connection.
  n = presentCall(callFrom(QStringLiteral("5550001")), &key);
  server.hox().send(n, QStringLiteral("2040"));
  ASSERT_TRUE(waitGone(n, key));
  n = presentCall(callFrom(QStringLiteral("5550002")), &key);
  server.hox().send(n, msg(hox::msgACIncomingCall, {"101", "Caller ID=1"}));
  ASSERT_TRUE(waitGone(n, key));
  // An incoming call for another extension is not counted and makes no record.
  const QString callsBefore = window->panelCalls->text();
  server.hox().setAudioFault(sim::HoxFault::Silent);
  n = server.hox().placeCall(callFrom(QStringLiteral("5550003")));
  ASSERT_TRUE(
      plat::ui::waitFor([&] { return server.hox().call(n).phase == Phase::Connected; }, 10000));
  server.hox().setAudioFault(sim::HoxFault::None);
  server.hox().send(n, msg(hox::msgACIncomingCall, {"102", "Caller ID=2"}));
  ASSERT_TRUE(plat::ui::waitFor([&] { return server.hox().call(n).phase == Phase::Ended; }, 10000));

  // Someone other than the switchboard's host.
  QTcpSocket stranger;
  ASSERT_TRUE(stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
  stranger.connectToHost(QHostAddress::LocalHost, quint16(window->Daemon()->LocalPort()));
  ASSERT_TRUE(
      plat::ui::waitFor([&] { return stranger.state() == QAbstractSocket::ConnectedState; }, 5000));
  stranger.write(msg(hox::msgACIncomingCall, {"101", "Caller ID=666"}).toLatin1());
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return stranger.state() == QAbstractSocket::UnconnectedState; }, 5000));
  plat::ui::pause(100);

  const QString log = todaysLog();
  EXPECT_TRUE(log.contains(QLatin1String("Received Unknown Message from AV Module, MessageId: "
                                         "UnknownMessage")));
  EXPECT_TRUE(log.contains(QLatin1String("Error Processing AvHox Message, Error: 35602")));
  EXPECT_TRUE(log.contains(QLatin1String("Received Message from AV Module in Error, MessageId: "
                                         "msgACIncomingCall")));
  EXPECT_TRUE(log.contains(QLatin1String("Connection Refused, IP Address: 127.0.0.2")));
  EXPECT_FALSE(log.contains(QLatin1String("Caller ID=666")));
  EXPECT_EQ(window->panelCalls->text(), callsBefore);
  EXPECT_EQ(window->tviewCalls->topLevelItemCount(), 0);
}

TEST_F(CallRoad, TheRoutingModeGoesToTheSwitchboardAndTheIcons) {
  setOption(QStringLiteral("DNDAlert"), -1);
  setOption(QStringLiteral("DNDAlertTimer"), QStringLiteral("1"));
  setOption(QStringLiteral("CallRoutingMode"), 3);
  hox::SetLoggingDetail(2);
  hox::SetReminderMinuteMs(200);
  ASSERT_NE(openWindow(), nullptr);
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return server.hox().registration(QStringLiteral("101")).has_value(); }, 10000));
  // Stored DND: the icons show it, the registration carries it, no reminder until chosen.
  EXPECT_EQ(window->TrayIconName(), QStringLiteral("DND-PHONE"));
  EXPECT_EQ(server.hox().registration(QStringLiteral("101"))->modeCode, 3);
  EXPECT_FALSE(hox::ReminderArmed());
  choose(0);
  EXPECT_EQ(window->TrayIconName(), QStringLiteral("PHONE"));
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return server.hox().registration(QStringLiteral("101"))->modeCode == 0; }, 10000));
  choose(3);
  EXPECT_EQ(window->TrayIconName(), QStringLiteral("DND-PHONE"));
  EXPECT_EQ(window->uctlTray->icon().cacheKey(), window->windowIcon().cacheKey());
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return server.hox().registration(QStringLiteral("101"))->modeCode == 3; }, 10000));
  EXPECT_TRUE(hox::ReminderArmed());
  EXPECT_EQ(hox::ReminderMinutes(), 1);
  // The reminder plays the DND sound on each interval.
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return window->mmcSoundFX->FileName() == hox::g_strDNDAlertWav; }, 5000));
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return todaysLog().count(QLatin1String("Connection Timer Initialized")) >= 3; }, 5000));
  choose(2);
  EXPECT_EQ(window->TrayIconName(), QStringLiteral("PHONE"));
  EXPECT_FALSE(hox::ReminderArmed());
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return server.hox().registration(QStringLiteral("101"))->modeCode == 2; }, 10000));
  EXPECT_TRUE(todaysLog().contains(QLatin1String("Connection Timer Destroyed")));
  hox::SetReminderMinuteMs(0);
  // The tray icon's click brings the hidden window back.
  window->hide();
  emit window->uctlTray->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(CallRoad, ADndPeriodBelowAMinuteRemindsOnceAMinute) {
  setOption(QStringLiteral("DNDAlert"), -1);
  ASSERT_NE(openWindow(), nullptr);
  // Hand-edited periods HoxConfig would not keep.
  for (const char *period : {"0", "-5"}) {
    SCOPED_TRACE(period);
    hox::g_lngDNDAlertTimer = QByteArray(period).toInt();
    choose(3);
    EXPECT_TRUE(hox::ReminderArmed());
    EXPECT_EQ(hox::ReminderMinutes(), 1);
    choose(0);
    EXPECT_FALSE(hox::ReminderArmed());
  }
}

TEST_F(CallRoad, TheWindowWithTwoCalls) {
  setButton(1, QStringLiteral("Voice Mail"), QStringLiteral("None"),
            QStringLiteral("Send to My Voicemail"));
  setButton(2, QStringLiteral("Request Caller Number/Name"), QStringLiteral("None"),
            QStringLiteral("Send to My Voicemail"));
  setButton(6, QStringLiteral("Reception Desk Transfer"), QStringLiteral("None"),
            QStringLiteral("Send to My Voicemail"));
  setOption(QStringLiteral("ExpandDetails"), -1);
  ASSERT_NE(openWindow(), nullptr);
  QString first, second;
  const int a = presentCall(
      callFrom(QStringLiteral("6135550142"), {QStringLiteral("Caller ID Name=Jane Roe")}), &first);
  const int b = presentCall(callFrom(QStringLiteral("5550178")), &second);
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  // Both calls in arrival order, each with its caller and expanded details.
  QTreeWidget *tree = window->tviewCalls;
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0), node(first));
  EXPECT_EQ(node(first)->text(0), QStringLiteral("JANE ROE:(613) 555-0142"));
  EXPECT_EQ(node(second)->text(0), QStringLiteral("<none>:555-0178"));
  EXPECT_TRUE(node(first)->isExpanded());
  EXPECT_TRUE(node(second)->isExpanded());
  const QStringList lines = children(node(second));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("Caller ID=5550178"));
  EXPECT_TRUE(lines[1].startsWith(QLatin1String("Time On Hold=00:")));
  // The first call accepted (the audio module keeps it); the buttons then follow each call
  // the user clicks.
  server.hox().setAudioFault(sim::HoxFault::Silent);
  click(node(first));
  ASSERT_TRUE(window->cmdAccept->isEnabled());
  window->cmdAccept->click();
  ASSERT_TRUE(waitReceived(a, 1));
  EXPECT_EQ(hox::NodeImage(node(first)), QStringLiteral("Active"));
  EXPECT_FALSE(window->cmdAccept->isEnabled());
  click(node(second));
  EXPECT_TRUE(window->cmdAccept->isEnabled());
  EXPECT_TRUE(window->cmdAction[6]->isEnabled());
  EXPECT_EQ(window->cmdAction[6]->text(), QStringLiteral("Reception Desk Transfer"));
  click(node(first)->child(0));
  EXPECT_FALSE(window->cmdAccept->isEnabled());
  EXPECT_FALSE(window->cmdAction[1]->isEnabled());
  QDir().mkpath(QStringLiteral(HOX_TEST_PICTURES));
  window->grab().save(QStringLiteral(HOX_TEST_PICTURES "/frmMain-two-calls.png"));
  server.hox().setAudioFault(sim::HoxFault::None);
  server.hox().hangUp(a);
  server.hox().hangUp(b);
  EXPECT_TRUE(waitGone(a, first));
  EXPECT_TRUE(waitGone(b, second));
}

} // namespace
