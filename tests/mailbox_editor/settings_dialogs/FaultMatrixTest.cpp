// TLX's road of a change under each fault of the simulator's data service: the user records a
// new standard greeting and presses Done. Every fault ends in one message that names what was not
// stored, the dialog stays open with the recording, the recording's file is still on disk, and
// the next Done, once the server behaves, stores it.

#include "DialogDriver.h"
#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/settings_dialogs/dlgEditGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgPlayRecord.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/ShortTimeouts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <functional>

namespace {

using namespace tlx;
using plat::ui::MsgBoxRecorder;

using dialogs_test::contents;

class TlxFaults : public dialogs_test::DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    gbSoundDevice = true;
  }
  void TearDown() override {
    gbSoundDevice = false;
    DialogTest::TearDown();
  }
  QString serverFile(const QString &name) const {
    return server.filesRoot() + QStringLiteral("/messages/1/0/") + name;
  }

  QStatusBar status;
  QProgressBar progress;
};

TEST_F(TlxFaults, DoneUnderEachFaultSaysSoAndKeepsTheRecording) {
  const struct {
    const char *name;
    std::function<void(sim::ServerSim &)> fault;
    const char *told;  // a line of the one message
    bool lost = false; // the message says first that the connection was lost
  } cases[] = {
      {"refused log-on", [](sim::ServerSim &s) { s.setRefuseLogin(true); },
       "Unable to store changes back to server."},
      {"error reply",
       [](sim::ServerSim &s) {
         s.setErrorReply(QStringLiteral("STOR"), QStringLiteral("452 Insufficient storage"));
       },
       "Unable to upload prompt 101.GRS"},
      {"connection dropped mid-transfer", [](sim::ServerSim &s) { s.setDropAfterBytes(100); },
       "Unable to upload prompt 101.GRS", true},
      {"silent server", [](sim::ServerSim &s) { s.setSilentFrom(QStringLiteral("STOR")); },
       "Unable to upload prompt 101.GRS", true},
      {"garbage message",
       [](sim::ServerSim &s) {
         s.setMalformedReply(QStringLiteral("STOR"), sim::ServerSim::MalformedReply::NotAReply);
       },
       // A connection whose replies cannot be read is dropped.
       "Unable to upload prompt 101.GRS", true},
  };
  // The data service's reply time-out, 60 s as shipped, is 2 s here.
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DSGetGreetings(LoaderView{&status, &progress})) << boxes().join('\n').toStdString();
    const QByteArray serverBefore = contents(serverFile(QStringLiteral("101.GRS")));
    MsgBoxRecorder::clear();
    dlgEditGreetings dlg;
    dlg.show();
    dlg.optSigOrStandard[1]->click();
    dialogs_test::onModal(QStringLiteral("dlgPlayRecord"), [](QWidget *w) {
      dialogs_test::recordAndKeep(qobject_cast<dlgPlayRecord *>(w));
    });
    dlg.btnRecord->click();
    ASSERT_TRUE(gRecFiles[10].Changed);
    const QString local = gstrAppPath + gRecFiles[10].FileName;
    const QByteArray recorded = contents(local);
    ASSERT_FALSE(recorded.isEmpty());

    c.fault(server);
    dlg.btnDone->click();
    server.clearFaults();

    ASSERT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
    EXPECT_EQ(boxes().first().split('\n').filter(QLatin1String(c.told)).size(), 1)
        << boxes().first().toStdString();
    EXPECT_EQ(boxes().first().startsWith(StoreRun::LossLine()), c.lost)
        << boxes().first().toStdString();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.btnDone->isEnabled());
    EXPECT_TRUE(gRecFiles[10].Changed);
    EXPECT_EQ(contents(local), recorded) << "the recording is still on disk";
    EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))), serverBefore)
        << "a cut upload never replaces the server's file";

    MsgBoxRecorder::clear();
    dlg.btnDone->click();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))), recorded);
  }
}

// The faults of one step of the data service: refusal, silence, and a drop of the line.
struct StepFault {
  const char *name;
  std::function<void(sim::ServerSim &, const QString &)> fault;
};
const StepFault kStepFaults[] = {
    {"refusal",
     [](sim::ServerSim &s, const QString &line) {
       s.setErrorReply(line, QStringLiteral("550 Permission denied"));
     }},
    {"silence", [](sim::ServerSim &s, const QString &line) { s.setSilentFrom(line); }},
    {"drop", [](sim::ServerSim &s, const QString &line) { s.faults().setDropFrom(line); }},
};

// An erased signature whose DELE is refused or never answered is not counted deleted, even when
// the command before it was answered "File not found": the dialog says so and stays, the
// signature stays on the server, and the next Done sends the DELE again.
TEST_F(TlxFaults, AnEraseWhoseDeleteFailsIsToldAndSentAgainAtTheNextDone) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  const QString deleteGreeting = QStringLiteral("DELE messages\\1\\0\\101.GRS");
  const QString deleteSignature = QStringLiteral("DELE messages\\1\\0\\101.SIG");
  const QByteArray signature = contents(serverFile(QStringLiteral("101.SIG")));
  ASSERT_FALSE(signature.isEmpty());
  for (const StepFault &c : kStepFaults) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DSGetGreetings(LoaderView{&status, &progress})) << boxes().join('\n').toStdString();
    MsgBoxRecorder::clear();
    dlgEditGreetings dlg;
    dlg.show();
    for (int choice : {1, 0}) {
      dlg.optSigOrStandard[std::size_t(choice)]->click();
      MsgBoxRecorder::answerNext(plat::ui::Yes);
      dlg.btnErase->click();
    }
    // The standard greeting's DELE is answered "File not found", which counts as deleted.
    server.setErrorReply(deleteGreeting, QStringLiteral("500 Server Error: File not found"));
    c.fault(server, deleteSignature);
    MsgBoxRecorder::clear();
    dlg.btnDone->click();
    server.clearFaults();

    ASSERT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
    EXPECT_TRUE(boxes().first().contains(QLatin1String("101.SIG")))
        << boxes().first().toStdString();
    EXPECT_FALSE(boxes().first().contains(QLatin1String("101.GRS")))
        << boxes().first().toStdString();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(gRecFiles[14].Changed) << "the deletion is kept for the next Done";
    EXPECT_FALSE(gRecFiles[10].Changed);
    EXPECT_TRUE(QFile::exists(serverFile(QStringLiteral("101.SIG"))));

    server.clearTranscript();
    MsgBoxRecorder::clear();
    dlg.btnDone->click();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(server.receivedLines().filter(QStringLiteral("DELE")), QStringList{deleteSignature});
    EXPECT_FALSE(QFile::exists(serverFile(QStringLiteral("101.SIG"))));
    // The next case starts from the demo greetings again.
    QFile again(serverFile(QStringLiteral("101.SIG")));
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.write(signature);
  }
}

// A listing of the greetings refused or cut midway fails the load with its message, instead of
// showing recorded greetings as "Not Recorded".
TEST_F(TlxFaults, AGreetingListingThatFailsFailsTheLoad) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  const struct {
    const char *name;
    std::function<void(sim::ServerSim &)> fault;
  } cases[] = {
      {"425",
       [](sim::ServerSim &s) {
         s.setErrorReply(QStringLiteral("LIST"), QStringLiteral("425 Can't open data connection"));
       }},
      {"cut midway",
       [](sim::ServerSim &s) { s.setDataDropAfterBytes(20, QStringLiteral("LIST")); }},
      {"silence", [](sim::ServerSim &s) { s.setSilentFrom(QStringLiteral("LIST")); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MsgBoxRecorder::clear();
    c.fault(server);
    EXPECT_FALSE(DSGetGreetings(LoaderView{&status, &progress}));
    server.clearFaults();
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("Unable to get greeting data from server.")});
  }
  MsgBoxRecorder::clear();
  ASSERT_TRUE(DSGetGreetings(LoaderView{&status, &progress})) << boxes().join('\n').toStdString();
  EXPECT_TRUE(gRecFiles[14].OnServer);
  EXPECT_NE(gRecFiles[14].InfoText, QStringLiteral("Not Recorded"));
}

// A Play whose download is refused, unanswered or dropped says so, once, and opens no player;
// the same button plays once the server behaves.
TEST_F(TlxFaults, APlayWhoseDownloadFailsSaysSo) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  ASSERT_TRUE(DSGetGreetings(LoaderView{&status, &progress})) << boxes().join('\n').toStdString();
  int playersOpened = 0;
  for (const StepFault &c : kStepFaults) {
    SCOPED_TRACE(c.name);
    QFile::remove(gstrAppPath + gRecFiles[10].FileName); // Play has to download it
    MsgBoxRecorder::clear();
    dlgEditGreetings dlg;
    dlg.show();
    dlg.optSigOrStandard[1]->click();
    ASSERT_TRUE(dlg.btnPlay->isEnabled());
    dlg.activateWindow();
    c.fault(server, QStringLiteral("RETR"));
    suite::test::onModal(QStringLiteral("dlgPlayRecord"), [&playersOpened](QWidget *w) {
      ++playersOpened;
      w->close();
    });
    dlg.btnPlay->click();
    server.clearFaults();
    ASSERT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
    EXPECT_TRUE(boxes().first().startsWith(QLatin1String("Unable to get current file from server")))
        << boxes().first().toStdString();
    EXPECT_EQ(playersOpened, 0);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.btnPlay->isEnabled());
    suite::test::cancelModalWaits();
    dlg.btnCancel->click();
  }
}

} // namespace
