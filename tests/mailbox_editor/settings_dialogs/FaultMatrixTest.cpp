// TLX's road of a change under each fault of the simulator's data service: the user records a
// new standard greeting and presses Done. Every fault ends in one message that names what was not
// stored, the dialog stays open with the recording, the recording's file is still on disk, and
// the next Done, once the server behaves, stores it.

#include "DialogDriver.h"
#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modAdminLoaders.h"
#include "mailbox_editor/core/modEmailLoader.h"
#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modLocatorLoader.h"
#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modNotifyLoader.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modServerChanges.h"
#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "mailbox_editor/email_admin/dlgEditSubscribers.h"
#include "mailbox_editor/email_admin/dlgMasterEmails.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "mailbox_editor/settings_dialogs/dlgEditGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgEditName.h"
#include "mailbox_editor/settings_dialogs/dlgLocatorNumbers.h"
#include "mailbox_editor/settings_dialogs/dlgNotify.h"
#include "mailbox_editor/settings_dialogs/dlgPlayRecord.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "tests/support/AnswerFaults.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace tlx;
using plat::ui::MsgBoxRecorder;

using dialogs_test::contents;

class TlxFaults : public dialogs_test::DialogTest {
protected:
  // The session logs on with the password it holds, whatever its changes' outcomes.
  void expectTheSessionLogsOn() {
    clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
    EXPECT_TRUE(ds.Logon(server.ftpAddress(), gstrMailbox, gstrPassword))
        << "the session logs on with the password it holds";
    ds.Logoff();
  }
  void SetUp() override {
    DialogTest::SetUp();
    gbSoundDevice = true;
  }
  void TearDown() override {
    gbSoundDevice = false;
    DialogTest::TearDown();
  }

public:
  QString serverFile(const QString &name) const {
    return server.filesRoot() + QStringLiteral("/messages/1/0/") + name;
  }
  void logInAs101() {
    logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
          QStringLiteral("SMITH"));
  }
  void sql(const char *statement) const { serverSql(QLatin1String(statement)); }
  QList<QVariantMap> rows(const QString &select) const { return serverRows(select); }
  void loadGreetings() {
    logInAs101();
    ASSERT_TRUE(DSGetGreetings(LoaderView{&status, &progress})) << boxes().join('\n').toStdString();
  }

  // The standard greeting chosen in the greetings window and a new one recorded and kept there:
  // the recording's bytes.
  static QByteArray recordStandardGreeting(dlgEditGreetings &dlg) {
    dlg.optSigOrStandard[1]->click();
    dialogs_test::onModal(QStringLiteral("dlgPlayRecord"), [](QWidget *w) {
      dialogs_test::recordAndKeep(qobject_cast<dlgPlayRecord *>(w));
    });
    dlg.btnRecord->click();
    return contents(gstrAppPath + gRecFiles[10].FileName);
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
    {
      // The server's greeting is one no recording matches, not the last case's (recordings of
      // silence of the same length are the same bytes, which the server would then hold).
      QFile earlier(serverFile(QStringLiteral("101.GRS")));
      ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
      earlier.write(QByteArray("an earlier greeting, before ") + c.name);
    }
    ASSERT_TRUE(DSGetGreetings(LoaderView{&status, &progress})) << boxes().join('\n').toStdString();
    const QByteArray serverBefore = contents(serverFile(QStringLiteral("101.GRS")));
    MsgBoxRecorder::clear();
    dlgEditGreetings dlg;
    dlg.show();
    const QByteArray recorded = recordStandardGreeting(dlg);
    ASSERT_TRUE(gRecFiles[10].Changed);
    const QString local = gstrAppPath + gRecFiles[10].FileName;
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

// A greeting whose upload is given up after its last byte left: the data service's system takes
// the whole recording and its end, and its program hangs past the upload's pace. Done says the
// greeting may have been stored, never that it was not (a size read while the server still writes
// tells nothing); the server stores it a moment later, and the next Done reads the server first
// and sends nothing again.
TEST_F(TlxFaults, AGreetingGivenUpAfterItsLastByteMayHaveBeenStored) {
  {
    QFile earlier(serverFile(QStringLiteral("101.GRS")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier greeting");
  }
  ASSERT_TRUE(DSGetGreetings(LoaderView{&status, &progress})) << boxes().join('\n').toStdString();
  MsgBoxRecorder::clear();
  dlgEditGreetings dlg;
  dlg.show();
  const QByteArray recorded = recordStandardGreeting(dlg);
  ASSERT_FALSE(recorded.isEmpty());
  server.faults().setHangingUploads(true);
  {
    // The short time-out is the Done's alone.
    const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
    dlg.btnDone->click();
  }
  server.clearFaults();
  ASSERT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
  EXPECT_TRUE(boxes().first().contains(QLatin1String("may have been stored")))
      << boxes().first().toStdString();
  EXPECT_FALSE(boxes().first().contains(QLatin1String("could not be stored")))
      << boxes().first().toStdString();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_NE(contents(serverFile(QStringLiteral("101.GRS"))), recorded);

  // The hung server goes on, and stores the whole recording.
  {
    QFile late(serverFile(QStringLiteral("101.GRS")));
    ASSERT_TRUE(late.open(QIODevice::WriteOnly | QIODevice::Truncate));
    late.write(recorded);
  }
  server.clearTranscript();
  MsgBoxRecorder::clear();
  dlg.btnDone->click();
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))), recorded);
  EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR")), 0)
      << "the next Done reads the server first and sends nothing again";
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

// Record over a stored greeting fetches it first: a fetch refused, unanswered or dropped, or a
// log-on whose answers come out of step (a stale line after PASS), says so once, opens no
// recorder and leaves the slot as it was; once the server behaves, the same button records.
TEST_F(TlxFaults, ARecordWhoseDownloadFailsSaysSoAndChangesNothing) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  std::vector<StepFault> faults(std::begin(kStepFaults), std::end(kStepFaults));
  faults.push_back({"stale line at the log-on", [](sim::ServerSim &s, const QString &) {
                      s.faults().setLateUnaskedLine(QStringLiteral("PASS"));
                    }});
  for (const StepFault &c : faults) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DSGetGreetings(LoaderView{&status, &progress})) << boxes().join('\n').toStdString();
    MsgBoxRecorder::clear();
    dlgEditGreetings dlg;
    dlg.show();
    dlg.optSigOrStandard[1]->click();
    const QString shown = dlg.lblSigOrStandardInfo[1]->text();
    int recordersOpened = 0;
    c.fault(server, QStringLiteral("RETR"));
    suite::test::onModal(QStringLiteral("dlgPlayRecord"), [&recordersOpened](QWidget *w) {
      ++recordersOpened;
      w->close();
    });
    dlg.btnRecord->click();
    server.clearFaults();
    suite::test::cancelModalWaits();
    ASSERT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
    EXPECT_TRUE(boxes().first().startsWith(QLatin1String("Unable to get current file from server")))
        << boxes().first().toStdString();
    EXPECT_EQ(recordersOpened, 0);
    EXPECT_FALSE(gRecFiles[10].Changed);
    EXPECT_EQ(dlg.lblSigOrStandardInfo[1]->text(), shown);

    MsgBoxRecorder::clear();
    dialogs_test::onModal(QStringLiteral("dlgPlayRecord"), [](QWidget *w) {
      dialogs_test::recordAndKeep(qobject_cast<dlgPlayRecord *>(w));
    });
    dlg.btnRecord->click();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    EXPECT_TRUE(gRecFiles[10].NewRecording);
    dlg.btnCancel->click();
  }
}

// The fault matrix of every command by which these windows change the server (the inventory of
// server changes), crossed with the ways its answer goes astray. In every cell: what the window
// says matches what the server holds, the next Done neither sends it twice nor is refused, and
// the session still logs on with the password the program holds.
struct ChangeDriver {
  // Puts the server and the program where the change is still to be made, and loads.
  std::function<void(TlxFaults &)> prepare;
  std::function<std::unique_ptr<QDialog>()> open;
  const char *dialog;
  const char *done;
  const char *cancel;
  // The user's edit in the open dialog, up to Done.
  std::function<void(QWidget *)> edit;
  // True when the server holds the change (once: a new row is there exactly once).
  std::function<bool(TlxFaults &)> held;

  // What the user does next, after a Done whose outcome the server did not tell.
  struct Next {
    // The main window's load before the dialog opens again (none: the dialog reads the program).
    std::function<void(TlxFaults &)> load;
    // The same row edited back to what the dialog loaded, and the server holding that.
    std::function<void(QWidget *)> back;
    std::function<bool(TlxFaults &)> heldBack;
    // The same row edited to yet another value (none for a row of two values, a flag), and the
    // server holding it.
    std::function<void(QWidget *)> other;
    std::function<bool(TlxFaults &)> heldOther;
  };
  Next next = {};
};

struct AnswerFault {
  const char *name;
  std::function<void(sim::ServerSim &, const QString &)> apply;
  bool closeMeanwhile = false;
  bool changeRefused = false; // the command is not carried out
};

// The common answer faults as this matrix sets them on the data service, then the one of TLX's
// own: the outcome stays unknown to the Done, and the next Done reads the server first.
std::vector<AnswerFault> answerFaults() {
  using Fault = suite::test::AnswerFault;
  std::vector<AnswerFault> faults;
  for (const Fault fault : suite::test::kAnswerFaults) {
    AnswerFault f{suite::test::answerFaultName(fault), {}};
    switch (fault) {
    case Fault::Lost:
      f.apply = [](sim::ServerSim &s, const QString &command) {
        s.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::Lost);
      };
      break;
    case Fault::Late:
      f.apply = [](sim::ServerSim &s, const QString &command) {
        s.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::Late, 2500);
      };
      break;
    case Fault::ClosedDuringWait:
      f.apply = [](sim::ServerSim &s, const QString &command) {
        s.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::Late, 500);
      };
      f.closeMeanwhile = true;
      break;
    case Fault::Quit421:
      f.apply = [](sim::ServerSim &s, const QString &) {
        s.setErrorReply(QStringLiteral("QUIT"), QStringLiteral("421 Service closing"));
      };
      break;
    case Fault::AckWithClose:
      f.apply = [](sim::ServerSim &s, const QString &command) {
        s.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::WithClose);
      };
      break;
    case Fault::StaleThen421:
      f.apply = [](sim::ServerSim &s, const QString &command) {
        // A stale "200 OK" just ahead of the command's own answer, which refuses it and closes.
        s.faults().setStaleAnswerBefore(command);
        s.setErrorReply(command, QStringLiteral("421 Service closing"));
      };
      f.changeRefused = true;
      break;
    }
    faults.push_back(std::move(f));
  }
  faults.push_back(
      {"answer lost and the server not to be read back",
       [](sim::ServerSim &s, const QString &command) {
         s.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::Lost);
         s.setErrorReply(QStringLiteral("DCMD XMLS"), QStringLiteral("500 Server Error: busy"));
         s.setErrorReply(QStringLiteral("LIST"), QStringLiteral("450 Listing unavailable"));
       }});
  return faults;
}

int rowsOf(const TlxFaults &t, const char *sql);

std::map<QString, ChangeDriver> changeDrivers() {
  std::map<QString, ChangeDriver> d;
  const auto editName = [](const char *box, const char *text) {
    return
        [box, text](QWidget *w) { dialogs_test::type(w, QLatin1String(box), QLatin1String(text)); };
  };
  const auto nameReset = [](TlxFaults &t) {
    t.logInAs101();
    t.sql("UPDATE MBXEXT SET PASSWORD = '1234', LASTNAME = 'SMITH' WHERE MAILBOX = '101'");
    t.sql("UPDATE EmailDirectory SET LastName = 'SMITH' WHERE Mailbox = '101' AND DirType = 'M'");
  };
  const auto nameDialog = [] { return std::unique_ptr<QDialog>(new dlgEditName); };
  d["dlgEditName.MailboxRow"] = {
      nameReset,
      nameDialog,
      "dlgEditName",
      "OKButton",
      "CancelButton",
      editName("txtPassword", "4321"),
      [](TlxFaults &t) {
        return rowsOf(t, "SELECT 1 FROM MBXEXT WHERE MAILBOX = '101' AND PASSWORD = '4321'") == 1;
      }};
  d["dlgEditName.DirectoryRow"] = {
      nameReset,
      nameDialog,
      "dlgEditName",
      "OKButton",
      "CancelButton",
      editName("txtLastName", "Lee"),
      [](TlxFaults &t) {
        return rowsOf(t, "SELECT 1 FROM EmailDirectory WHERE Mailbox = '101' AND DirType = 'M' "
                         "AND LastName = 'LEE'") == 1;
      }};

  const auto locatorDialog = [] { return std::unique_ptr<QDialog>(new dlgLocatorNumbers); };
  const auto locatorLoad = [](TlxFaults &t, bool advancedRow) {
    t.logInAs101();
    t.sql("DELETE FROM LocatorNumbers WHERE Mailbox = '101' AND LocatorNumber = 3");
    t.sql("UPDATE LocatorNumbers SET PhoneNumber = '5551111' WHERE Mailbox = '101' AND "
          "LocatorNumber = 1");
    t.sql("DELETE FROM UserAdvancedSettings WHERE Mailbox = '101'");
    if (advancedRow)
      t.sql("INSERT INTO UserAdvancedSettings (Mailbox, GreetingsAdvanced, NotifyAdvanced, "
            "LocatorAdvanced) VALUES ('101', 0, 0, 0)");
    ASSERT_TRUE(DSGetLocatorSettings(LoaderView{}));
  };
  d["dlgLocatorNumbers.EntryInsert"] = {
      [=](TlxFaults &t) { locatorLoad(t, true); },
      locatorDialog,
      "dlgLocatorNumbers",
      "btnDone",
      "btnCancel",
      [](QWidget *w) {
        dialogs_test::onModal(QStringLiteral("dlgEditLocatorNumber"), [](QWidget *e) {
          dialogs_test::type(e, QStringLiteral("txtPhoneNumber"), QStringLiteral("5550303"));
          dialogs_test::click(e, QStringLiteral("btnDone"));
        });
        dialogs_test::doubleClickNode(w->findChild<QTreeWidget *>(QStringLiteral("TreeView1")),
                                      QStringLiteral("N3"));
      },
      [](TlxFaults &t) {
        return rowsOf(t, "SELECT 1 FROM LocatorNumbers WHERE Mailbox = '101' AND LocatorNumber = 3 "
                         "AND PhoneNumber = '5550303'") == 1 &&
               rowsOf(t,
                      "SELECT 1 FROM LocatorNumbers WHERE Mailbox = '101' AND LocatorNumber = 3") ==
                   1;
      }};
  d["dlgLocatorNumbers.EntryUpdate"] = {
      [=](TlxFaults &t) { locatorLoad(t, true); },
      locatorDialog,
      "dlgLocatorNumbers",
      "btnDone",
      "btnCancel",
      [](QWidget *w) {
        dialogs_test::selectNode(w->findChild<QTreeWidget *>(QStringLiteral("TreeView1")),
                                 QStringLiteral("N1"));
        dialogs_test::click(w, QStringLiteral("btnClear"));
      },
      [](TlxFaults &t) {
        return rowsOf(t, "SELECT 1 FROM LocatorNumbers WHERE Mailbox = '101' AND LocatorNumber = 1 "
                         "AND (PhoneNumber = '' OR PhoneNumber IS NULL)") == 1;
      }};
  const auto useRules = [](QWidget *w) { dialogs_test::click(w, QStringLiteral("ckbUseRules")); };
  const auto rulesOn = [](TlxFaults &t) {
    return rowsOf(t, "SELECT 1 FROM UserAdvancedSettings WHERE Mailbox = '101' AND "
                     "LocatorAdvanced <> 0") == 1;
  };
  d["dlgLocatorNumbers.AdvancedUpdate"] = {[=](TlxFaults &t) { locatorLoad(t, true); },
                                           locatorDialog,
                                           "dlgLocatorNumbers",
                                           "btnDone",
                                           "btnCancel",
                                           useRules,
                                           rulesOn};
  d["dlgLocatorNumbers.AdvancedInsert"] = {[=](TlxFaults &t) { locatorLoad(t, false); },
                                           locatorDialog,
                                           "dlgLocatorNumbers",
                                           "btnDone",
                                           "btnCancel",
                                           useRules,
                                           rulesOn};

  const auto notifyDialog = [] { return std::unique_ptr<QDialog>(new dlgNotify); };
  // advanced: -1 no advanced-settings row, else the row with the notification flag so.
  const auto notifyLoad = [](TlxFaults &t, int advanced) {
    t.logInAs101();
    t.sql("DELETE FROM NotifyRules WHERE Mailbox = '101' AND RuleNumber = 3");
    t.sql("UPDATE NotifyRules SET Active = 0 WHERE Mailbox = '101' AND RuleNumber = 2");
    t.sql("UPDATE MBXEXT SET NTYNUMBER = '' WHERE MAILBOX = '101'");
    t.sql("DELETE FROM UserAdvancedSettings WHERE Mailbox = '101'");
    if (advanced >= 0)
      t.sql(advanced != 0 ? "INSERT INTO UserAdvancedSettings (Mailbox, GreetingsAdvanced, "
                            "NotifyAdvanced, LocatorAdvanced) VALUES ('101', 0, 1, 0)"
                          : "INSERT INTO UserAdvancedSettings (Mailbox, GreetingsAdvanced, "
                            "NotifyAdvanced, LocatorAdvanced) VALUES ('101', 0, 0, 0)");
    ASSERT_TRUE(DSGetUserNotifySettings(LoaderView{}));
  };
  const auto inRules = [](const char *node) {
    return [node](QWidget *w) {
      dialogs_test::onModal(QStringLiteral("dlgAdvNotify"), [node](QWidget *adv) {
        dialogs_test::doubleClickNode(adv->findChild<QTreeWidget *>(QStringLiteral("TreeView1")),
                                      QLatin1String(node));
        dialogs_test::click(adv, QStringLiteral("btnDone"));
      });
      dialogs_test::click(w, QStringLiteral("btnAdvanced"));
    };
  };
  d["dlgNotify.RuleUpdate"] = {
      [=](TlxFaults &t) { notifyLoad(t, 1); },
      notifyDialog,
      "dlgNotify",
      "btnDone",
      "btnCancel",
      inRules("N2C1"),
      [](TlxFaults &t) {
        return rowsOf(t, "SELECT 1 FROM NotifyRules WHERE Mailbox = '101' AND RuleNumber = 2 AND "
                         "Active <> 0") == 1;
      }};
  d["dlgNotify.RuleInsert"] = {
      [=](TlxFaults &t) { notifyLoad(t, 1); },
      notifyDialog,
      "dlgNotify",
      "btnDone",
      "btnCancel",
      inRules("N3C1"),
      [](TlxFaults &t) {
        return rowsOf(t, "SELECT 1 FROM NotifyRules WHERE Mailbox = '101' AND RuleNumber = 3") == 1;
      }};
  d["dlgNotify.MailboxRow"] = {
      [=](TlxFaults &t) { notifyLoad(t, 0); },
      notifyDialog,
      "dlgNotify",
      "btnDone",
      "btnCancel",
      [](QWidget *w) {
        dialogs_test::type(w, QStringLiteral("txtNtyNumber"), QStringLiteral("5559876"));
      },
      [](TlxFaults &t) {
        return rowsOf(t, "SELECT 1 FROM MBXEXT WHERE MAILBOX = '101' AND NTYNUMBER = '5559876'") ==
               1;
      }};
  const auto advancedOff = [](QWidget *w) {
    dialogs_test::click(w, QStringLiteral("ckbAdvanced"));
  };
  d["dlgNotify.AdvancedUpdate"] = {
      [=](TlxFaults &t) { notifyLoad(t, 1); },
      notifyDialog,
      "dlgNotify",
      "btnDone",
      "btnCancel",
      advancedOff,
      [](TlxFaults &t) {
        return rowsOf(t, "SELECT 1 FROM UserAdvancedSettings WHERE Mailbox = '101' AND "
                         "NotifyAdvanced = 0") == 1;
      }};
  d["dlgNotify.AdvancedInsert"] = {
      [=](TlxFaults &t) { notifyLoad(t, -1); },
      notifyDialog,
      "dlgNotify",
      "btnDone",
      "btnCancel",
      [](QWidget *w) { dialogs_test::click(w, QStringLiteral("ckbAdvanced")); },
      [](TlxFaults &t) {
        return rowsOf(t, "SELECT 1 FROM UserAdvancedSettings WHERE Mailbox = '101' AND "
                         "NotifyAdvanced <> 0") == 1;
      }};

  const auto greetingsDialog = [] { return std::unique_ptr<QDialog>(new dlgEditGreetings); };
  d["dlgEditGreetings.RecordingUpload"] = {
      [](TlxFaults &t) {
        // A greeting on the server that no recording matches (an earlier cell's is one).
        QFile earlier(t.serverFile(QStringLiteral("101.GRS")));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier greeting");
        earlier.close();
        t.loadGreetings();
        QFile::remove(gstrAppPath + gRecFiles[10].FileName); // recorded anew by the cell
      },
      greetingsDialog,
      "dlgEditGreetings",
      "btnDone",
      "btnCancel",
      [](QWidget *w) {
        auto *g = qobject_cast<dlgEditGreetings *>(w);
        g->optSigOrStandard[1]->click();
        dialogs_test::onModal(QStringLiteral("dlgPlayRecord"), [](QWidget *r) {
          dialogs_test::recordAndKeep(qobject_cast<dlgPlayRecord *>(r));
        });
        g->btnRecord->click();
      },
      [](TlxFaults &t) {
        return contents(t.serverFile(QStringLiteral("101.GRS"))) ==
               contents(gstrAppPath + gRecFiles[10].FileName);
      }};
  d["dlgEditGreetings.RecordingDelete"] = {
      [](TlxFaults &t) { t.loadGreetings(); },
      greetingsDialog,
      "dlgEditGreetings",
      "btnDone",
      "btnCancel",
      [](QWidget *w) {
        auto *g = qobject_cast<dlgEditGreetings *>(w);
        g->optSigOrStandard[0]->click();
        MsgBoxRecorder::answerNext(plat::ui::Yes);
        g->btnErase->click();
        MsgBoxRecorder::clear();
      },
      [](TlxFaults &t) { return !QFile::exists(t.serverFile(QStringLiteral("101.SIG"))); }};

  // The schedules and the Use Rules flag are set in the advanced greetings window, opened from
  // the greetings window, whose Done stores them.
  // advanced: -1 no advanced-settings row, else the row with the greetings flag so.
  const auto rulesLoad = [](TlxFaults &t, int advanced) {
    t.logInAs101();
    t.sql("DELETE FROM GreetingRules WHERE Mailbox = '101' AND GreetingNumber = 3");
    t.sql("UPDATE GreetingRules SET Active = 0 WHERE Mailbox = '101' AND GreetingNumber = 1");
    t.sql("DELETE FROM UserAdvancedSettings WHERE Mailbox = '101'");
    if (advanced >= 0)
      t.sql(advanced != 0 ? "INSERT INTO UserAdvancedSettings (Mailbox, GreetingsAdvanced, "
                            "NotifyAdvanced, LocatorAdvanced) VALUES ('101', 1, 0, 0)"
                          : "INSERT INTO UserAdvancedSettings (Mailbox, GreetingsAdvanced, "
                            "NotifyAdvanced, LocatorAdvanced) VALUES ('101', 0, 0, 0)");
    t.loadGreetings();
  };
  const auto inAdvanced = [](std::function<void(QWidget *, QTreeWidget *)> script) {
    return [script](QWidget *w) {
      dialogs_test::onModal(QStringLiteral("dlgAdvGreetings"), [script](QWidget *adv) {
        script(adv, adv->findChild<QTreeWidget *>(QStringLiteral("TreeView1")));
        dialogs_test::click(adv, QStringLiteral("btnDone"));
      });
      dialogs_test::click(w, QStringLiteral("btnAdvanced"));
    };
  };
  // The rule of greeting n enabled in its editor, opened from its rule line.
  const auto enableRule = [=](int n) {
    return inAdvanced([n](QWidget *, QTreeWidget *tree) {
      dialogs_test::onModal(QStringLiteral("dlgEditRule"), [](QWidget *e) {
        dialogs_test::click(e, QStringLiteral("ckbRuleEnabled"));
        dialogs_test::click(e, QStringLiteral("btnDone"));
      });
      dialogs_test::doubleClickNode(tree, QStringLiteral("N%1C4").arg(n));
    });
  };
  d["dlgEditGreetings.RuleUpdate"] = {
      [=](TlxFaults &t) { rulesLoad(t, 1); },
      greetingsDialog,
      "dlgEditGreetings",
      "btnDone",
      "btnCancel",
      enableRule(1),
      [](TlxFaults &t) {
        return rowsOf(t, "SELECT 1 FROM GreetingRules WHERE Mailbox = '101' AND GreetingNumber = "
                         "1 AND Active <> 0") == 1;
      }};
  d["dlgEditGreetings.RuleInsert"] = {
      [=](TlxFaults &t) { rulesLoad(t, 1); },
      greetingsDialog,
      "dlgEditGreetings",
      "btnDone",
      "btnCancel",
      enableRule(3),
      [](TlxFaults &t) {
        return rowsOf(t, "SELECT 1 FROM GreetingRules WHERE Mailbox = '101' AND GreetingNumber = "
                         "3 AND Active <> 0") == 1 &&
               rowsOf(t, "SELECT 1 FROM GreetingRules WHERE Mailbox = '101' AND GreetingNumber = "
                         "3") == 1;
      }};
  const auto greetingRulesOn = [](TlxFaults &t) {
    return rowsOf(t, "SELECT 1 FROM UserAdvancedSettings WHERE Mailbox = '101' AND "
                     "GreetingsAdvanced <> 0") == 1;
  };
  const auto useGreetingRules = inAdvanced(
      [](QWidget *adv, QTreeWidget *) { dialogs_test::click(adv, QStringLiteral("ckbUseRules")); });
  d["dlgEditGreetings.AdvancedUpdate"] = {[=](TlxFaults &t) { rulesLoad(t, 0); },
                                          greetingsDialog,
                                          "dlgEditGreetings",
                                          "btnDone",
                                          "btnCancel",
                                          useGreetingRules,
                                          greetingRulesOn};
  d["dlgEditGreetings.AdvancedInsert"] = {[=](TlxFaults &t) { rulesLoad(t, -1); },
                                          greetingsDialog,
                                          "dlgEditGreetings",
                                          "btnDone",
                                          "btnCancel",
                                          useGreetingRules,
                                          greetingRulesOn};
  // What the user does next.
  const auto held = [](const char *sql, int rows) {
    return [sql, rows](TlxFaults &t) { return rowsOf(t, sql) == rows; };
  };
  const auto lastName = [](const char *name) {
    return [name](TlxFaults &t) {
      return rowsOf(t, (QStringLiteral("SELECT 1 FROM EmailDirectory WHERE Mailbox = '101' AND "
                                       "DirType = 'M' AND LastName = '") +
                        QLatin1String(name) + QLatin1Char('\''))
                           .toUtf8()
                           .constData()) == 1;
    };
  };
  {
    ChangeDriver::Next &n = d["dlgEditName.MailboxRow"].next;
    n.back = editName("txtPassword", "1234");
    n.heldBack = held("SELECT 1 FROM MBXEXT WHERE MAILBOX = '101' AND PASSWORD = '1234'", 1);
    n.other = editName("txtPassword", "5678");
    n.heldOther = held("SELECT 1 FROM MBXEXT WHERE MAILBOX = '101' AND PASSWORD = '5678'", 1);
  }
  {
    ChangeDriver::Next &n = d["dlgEditName.DirectoryRow"].next;
    n.back = editName("txtLastName", "Smith");
    n.heldBack = lastName("SMITH");
    n.other = editName("txtLastName", "Ray");
    n.heldOther = lastName("RAY");
  }
  const auto locatorReload = [](TlxFaults &) { ASSERT_TRUE(DSGetLocatorSettings(LoaderView{})); };
  const auto locatorNumber = [](const char *node, const char *phone) {
    return [node, phone](QWidget *w) {
      dialogs_test::onModal(QStringLiteral("dlgEditLocatorNumber"), [phone](QWidget *e) {
        dialogs_test::type(e, QStringLiteral("txtPhoneNumber"), QLatin1String(phone));
        dialogs_test::click(e, QStringLiteral("btnDone"));
      });
      dialogs_test::doubleClickNode(w->findChild<QTreeWidget *>(QStringLiteral("TreeView1")),
                                    QLatin1String(node));
    };
  };
  {
    ChangeDriver::Next &n = d["dlgLocatorNumbers.EntryInsert"].next;
    n.load = locatorReload;
    n.back = [](QWidget *w) {
      dialogs_test::selectNode(w->findChild<QTreeWidget *>(QStringLiteral("TreeView1")),
                               QStringLiteral("N3"));
      dialogs_test::click(w, QStringLiteral("btnClear"));
    };
    n.heldBack = held("SELECT 1 FROM LocatorNumbers WHERE Mailbox = '101' AND LocatorNumber = 3 "
                      "AND PhoneNumber = '5550303'",
                      0);
    n.other = locatorNumber("N3", "5550404");
    n.heldOther = held("SELECT 1 FROM LocatorNumbers WHERE Mailbox = '101' AND LocatorNumber = 3 "
                       "AND PhoneNumber = '5550404'",
                       1);
  }
  {
    ChangeDriver::Next &n = d["dlgLocatorNumbers.EntryUpdate"].next;
    n.load = locatorReload;
    n.back = locatorNumber("N1", "5551111");
    n.heldBack = held("SELECT 1 FROM LocatorNumbers WHERE Mailbox = '101' AND LocatorNumber = 1 "
                      "AND PhoneNumber = '5551111'",
                      1);
    n.other = locatorNumber("N1", "5559999");
    n.heldOther = held("SELECT 1 FROM LocatorNumbers WHERE Mailbox = '101' AND LocatorNumber = 1 "
                       "AND PhoneNumber = '5559999'",
                       1);
  }
  // A row edited back to what was loaded, which the server holds when heldNone finds no row.
  const auto backTo = [&d](const QString &key, std::function<void(TlxFaults &)> load,
                           std::function<void(QWidget *)> back, const char *heldNone) {
    ChangeDriver::Next &n = d[key].next;
    n.load = std::move(load);
    n.back = std::move(back);
    n.heldBack = [heldNone](TlxFaults &t) { return rowsOf(t, heldNone) == 0; };
  };
  // A Use Rules flag switched back: the server holds it off (what both prepares load).
  const auto flagBack = [&backTo](const char *window, std::function<void(TlxFaults &)> load,
                                  std::function<void(QWidget *)> back, const char *heldOn) {
    for (const char *what : {".AdvancedUpdate", ".AdvancedInsert"})
      backTo(QLatin1String(window) + QLatin1String(what), load, back, heldOn);
  };
  flagBack("dlgLocatorNumbers", locatorReload, useRules,
           "SELECT 1 FROM UserAdvancedSettings WHERE Mailbox = '101' AND LocatorAdvanced <> 0");
  const auto notifyReload = [](TlxFaults &) { ASSERT_TRUE(DSGetUserNotifySettings(LoaderView{})); };
  backTo(QStringLiteral("dlgNotify.RuleUpdate"), notifyReload, inRules("N2C1"),
         "SELECT 1 FROM NotifyRules WHERE Mailbox = '101' AND RuleNumber = 2 AND "
         "Active <> 0");
  backTo(QStringLiteral("dlgNotify.RuleInsert"), notifyReload, inRules("N3C1"),
         "SELECT 1 FROM NotifyRules WHERE Mailbox = '101' AND RuleNumber = 3 AND "
         "Active <> 0");
  {
    ChangeDriver::Next &n = d["dlgNotify.MailboxRow"].next;
    n.load = notifyReload;
    n.back = [](QWidget *w) { dialogs_test::type(w, QStringLiteral("txtNtyNumber"), QString()); };
    n.heldBack = held("SELECT 1 FROM MBXEXT WHERE MAILBOX = '101' AND (NTYNUMBER = '' OR "
                      "NTYNUMBER IS NULL)",
                      1);
    n.other = [](QWidget *w) {
      dialogs_test::type(w, QStringLiteral("txtNtyNumber"), QStringLiteral("5554444"));
    };
    n.heldOther = held("SELECT 1 FROM MBXEXT WHERE MAILBOX = '101' AND NTYNUMBER = '5554444'", 1);
  }
  {
    ChangeDriver::Next &n = d["dlgNotify.AdvancedUpdate"].next;
    n.load = notifyReload;
    n.back = advancedOff;
    n.heldBack = held("SELECT 1 FROM UserAdvancedSettings WHERE Mailbox = '101' AND "
                      "NotifyAdvanced <> 0",
                      1);
  }
  {
    ChangeDriver::Next &n = d["dlgNotify.AdvancedInsert"].next;
    n.load = notifyReload;
    n.back = advancedOff;
    n.heldBack = held("SELECT 1 FROM UserAdvancedSettings WHERE Mailbox = '101' AND "
                      "NotifyAdvanced <> 0",
                      0);
  }
  const auto greetingsReload = [](TlxFaults &) { ASSERT_TRUE(DSGetGreetings(LoaderView{})); };
  for (const char *key : {"dlgEditGreetings.RecordingUpload", "dlgEditGreetings.RecordingDelete"})
    d[QLatin1String(key)].next.load = greetingsReload;
  backTo(QStringLiteral("dlgEditGreetings.RuleUpdate"), greetingsReload, enableRule(1),
         "SELECT 1 FROM GreetingRules WHERE Mailbox = '101' AND GreetingNumber = 1 "
         "AND Active <> 0");
  backTo(QStringLiteral("dlgEditGreetings.RuleInsert"), greetingsReload, enableRule(3),
         "SELECT 1 FROM GreetingRules WHERE Mailbox = '101' AND GreetingNumber = 3 "
         "AND Active <> 0");
  flagBack("dlgEditGreetings", greetingsReload, useGreetingRules,
           "SELECT 1 FROM UserAdvancedSettings WHERE Mailbox = '101' AND GreetingsAdvanced <> 0");
  return d;
}

// The windows whose changes the matrix walks.
const char *const kMatrixWindows[] = {"dlgEditName", "dlgLocatorNumbers", "dlgNotify",
                                      "dlgEditGreetings"};

// ---- the lists' drivers, for the rows they write with these windows ----

// In the open list: the row whose fields hold the values of row, edited in the list's editor
// (each box typed) and taken by its Done.
using Fields = std::vector<std::pair<const char *, const char *>>;
std::function<void(QWidget *)> editListRow(const char *editor, Fields row, Fields boxes) {
  return [=](QWidget *w) {
    auto *grid = w->findChild<CacheGrid *>(QStringLiteral("DataGrid1"));
    ASSERT_NE(grid, nullptr);
    int found = -1;
    for (int i = 0; i < grid->RecordCount(); ++i)
      if (std::all_of(row.begin(), row.end(), [grid, i](const auto &field) {
            return grid->ValueAt(i, QLatin1String(field.first)).toString() ==
                   QLatin1String(field.second);
          }))
        found = i;
    ASSERT_GE(found, 0) << "no row with " << row.front().first << " " << row.front().second;
    grid->SetCurrentRow(found);
    dialogs_test::onModal(QLatin1String(editor), [boxes](QWidget *e) {
      for (const auto &[box, value] : boxes)
        dialogs_test::type(e, QLatin1String(box), QLatin1String(value));
      dialogs_test::click(e, QStringLiteral("btnDone"));
      if (e->isVisible()) {
        ADD_FAILURE() << "the editor refused its Done: "
                      << MsgBoxRecorder::texts().join(QLatin1Char('\n')).toStdString();
        dialogs_test::click(e, QStringLiteral("btnCancel"));
      }
    });
    dialogs_test::click(w, QStringLiteral("btnEdit"));
  };
}

QString writtenTable(const ServerChange &change);
bool oneRowAMailbox(const QString &table);

// The walk's drivers, by "<entry>@<row>" (SharedRow): these dialogs' changes of a table of one
// row a mailbox write the session mailbox's row, Name and Password's directory row its own entry;
// the lists' changes name their rows. The session's mailbox (101) administers the server, as the
// Administrator menu's user does.
std::map<QString, ChangeDriver> pairDrivers() {
  std::map<QString, ChangeDriver> d;
  const auto settings = changeDrivers();
  for (const char *window : kMatrixWindows)
    for (const ServerChange &change : ServerChangesOf(QLatin1String(window))) {
      const QString table = writtenTable(change);
      if (!table.isEmpty() && oneRowAMailbox(table))
        d[QLatin1String(change.Key) + QStringLiteral("@") + table + QStringLiteral(" 101")] =
            settings.at(QLatin1String(change.Key));
    }
  d[QStringLiteral("dlgEditName.DirectoryRow@EmailDirectory 101 M")] =
      settings.at(QStringLiteral("dlgEditName.DirectoryRow"));

  // The names and keys of mailboxes 101 and 102 on their rows and entries as the demo data has
  // them, the entries' phones one no edit types, and an entry for every mailbox (so that the
  // master list adds none on opening).
  const auto reset = [](TlxFaults &t) {
    t.logInAs101();
    gbAdministrator = true;
    for (const auto &[mailbox, first, last] :
         {std::tuple{"101", "JOHN", "SMITH"}, std::tuple{"102", "MARY", "JONES"}}) {
      const QString key = MakeDirKey(QLatin1String(last));
      t.sql(QStringLiteral("UPDATE MBXEXT SET FIRSTNAME = '%1', LASTNAME = '%2', DIRKEY = '%3' "
                           "WHERE MAILBOX = '%4'")
                .arg(QLatin1String(first), QLatin1String(last), key, QLatin1String(mailbox))
                .toUtf8()
                .constData());
      t.sql(QStringLiteral("UPDATE EmailDirectory SET FirstName = '%1', LastName = '%2', DirKey = "
                           "'%3', PhoneNumber = '5550100' WHERE Mailbox = '%4' AND DirType = 'M'")
                .arg(QLatin1String(first), QLatin1String(last), key, QLatin1String(mailbox))
                .toUtf8()
                .constData());
    }
    t.sql("UPDATE EmailDirectory SET FirstName = 'ALICE', PhoneNumber = '5553333' WHERE "
          "Mailbox = '101' AND DirType = 'P' AND LastName = 'BROWN'");
    t.sql("INSERT INTO EmailDirectory (Mailbox, DirType, LastName, FirstName, DirKey, "
          "PriorityNum, EmailAddress, PhoneNumber, EmailPushEnabled) SELECT MAILBOX, 'M', "
          "LASTNAME, FIRSTNAME, DIRKEY, 1, '', '5550100', 0 FROM MBXEXT WHERE MAILBOX NOT IN "
          "(SELECT Mailbox FROM EmailDirectory WHERE DirType = 'M')");
  };
  const auto list = [&reset](std::function<std::unique_ptr<QDialog>()> open, const char *dialog,
                             std::function<bool()> load, std::function<void(QWidget *)> edit,
                             const char *held) {
    ChangeDriver driver{[reset, load](TlxFaults &t) {
                          reset(t);
                          ASSERT_TRUE(load());
                        },
                        std::move(open),
                        dialog,
                        "btnDone",
                        "btnCancel",
                        std::move(edit),
                        [held](TlxFaults &t) { return rowsOf(t, held) == 1; }};
    driver.next.load = [load](TlxFaults &) { ASSERT_TRUE(load()); };
    return driver;
  };
  const auto subscribers = [&list](const char *mailbox, const char *first, const char *held) {
    return list([] { return std::unique_ptr<QDialog>(new dlgEditSubscribers); },
                "dlgEditSubscribers", [] { return DSGetSubscribers(LoaderView{}); },
                editListRow("dlgEditSubscriber", {{"MAILBOX", mailbox}}, {{"txtFirstname", first}}),
                held);
  };
  // A mailbox's own entry, or a personal one by its last name.
  const auto masterList = [&list](Fields entry, const char *box, const char *value,
                                  const char *held) {
    return list([] { return std::unique_ptr<QDialog>(new dlgMasterEmails); }, "dlgMasterEmails",
                [] { return DSGetEMailMasterList(LoaderView{}); },
                editListRow("dlgMasterEmail", std::move(entry), {{box, value}}), held);
  };
  const auto own = [](const char *mailbox) {
    return Fields{{"MailBox", mailbox}, {"DirType", "M"}};
  };
  // The subscriber list writes a mailbox's names to its row and its entry; the master list writes
  // an entry, and a mailbox entry's names its user changed to the mailbox's row too. Each edits a
  // column the other windows' drivers of the same row leave alone.
  d[QStringLiteral("dlgEditSubscribers.OwnMailboxRow@MBXEXT 101")] = subscribers(
      "101", "Jane", "SELECT 1 FROM MBXEXT WHERE MAILBOX = '101' AND FIRSTNAME = 'JANE'");
  d[QStringLiteral("dlgEditSubscribers.DirectoryNames@EmailDirectory 101 M")] =
      subscribers("101", "Jane",
                  "SELECT 1 FROM EmailDirectory WHERE Mailbox = '101' AND DirType = 'M' AND "
                  "FirstName = 'JANE'");
  d[QStringLiteral("dlgEditSubscribers.MailboxRow@MBXEXT 102")] = subscribers(
      "102", "Maria", "SELECT 1 FROM MBXEXT WHERE MAILBOX = '102' AND FIRSTNAME = 'MARIA'");
  d[QStringLiteral("dlgEditSubscribers.DirectoryNames@EmailDirectory 102 M")] =
      subscribers("102", "Maria",
                  "SELECT 1 FROM EmailDirectory WHERE Mailbox = '102' AND DirType = 'M' AND "
                  "FirstName = 'MARIA'");
  d[QStringLiteral("dlgMasterEmails.MailboxNames@MBXEXT 101")] =
      masterList(own("101"), "txtLastname", "Lane",
                 "SELECT 1 FROM MBXEXT WHERE MAILBOX = '101' AND LASTNAME = 'LANE'");
  d[QStringLiteral("dlgMasterEmails.MailboxNames@MBXEXT 102")] =
      masterList(own("102"), "txtLastname", "Jonas",
                 "SELECT 1 FROM MBXEXT WHERE MAILBOX = '102' AND LASTNAME = 'JONAS'");
  d[QStringLiteral("dlgMasterEmails.EntryUpdate@EmailDirectory 101 M")] =
      masterList(own("101"), "txtPhoneNumber", "5550199",
                 "SELECT 1 FROM EmailDirectory WHERE Mailbox = '101' AND DirType = 'M' AND "
                 "PhoneNumber = '5550199'");
  d[QStringLiteral("dlgMasterEmails.EntryUpdate@EmailDirectory 102 M")] =
      masterList(own("102"), "txtPhoneNumber", "5550199",
                 "SELECT 1 FROM EmailDirectory WHERE Mailbox = '102' AND DirType = 'M' AND "
                 "PhoneNumber = '5550199'");
  d[QStringLiteral("dlgMasterEmails.EntryUpdate@EmailDirectory 101 P BROWN")] =
      masterList({{"LastName", "BROWN"}}, "txtPhoneNumber", "5550199",
                 "SELECT 1 FROM EmailDirectory WHERE Mailbox = '101' AND DirType = 'P' AND "
                 "LastName = 'BROWN' AND PhoneNumber = '5550199'");
  d[QStringLiteral("dlgEMailContacts.ContactUpdate@EmailDirectory 101 P BROWN")] =
      list([] { return std::unique_ptr<QDialog>(new dlgEMailContacts); }, "dlgEMailContacts",
           [] { return DSGetEMailSettings(LoaderView{}); },
           editListRow("dlgEmailContact", {{"LastName", "BROWN"}}, {{"txtFirstname", "Ally"}}),
           "SELECT 1 FROM EmailDirectory WHERE Mailbox = '101' AND DirType = 'P' AND LastName = "
           "'BROWN' AND FirstName = 'ALLY'");
  return d;
}

// Every entry of the inventory of these windows has its driver, so a new command of theirs is
// walked by the matrix (which fails on an entry without one) from the day it is added.
TEST_F(TlxFaults, EveryChangeOfTheseWindowsHasADriver) {
  const auto drivers = changeDrivers();
  int entries = 0;
  for (const char *window : kMatrixWindows) {
    for (const ServerChange &change : ServerChangesOf(QLatin1String(window))) {
      ++entries;
      EXPECT_EQ(drivers.count(QLatin1String(change.Key)), 1u)
          << "no driver for the change " << change.Key;
    }
  }
  EXPECT_EQ(entries, int(drivers.size())) << "a driver for no entry of the inventory";
}

TEST_F(TlxFaults, EveryChangeOfTheseWindowsEndsAsTheServerHoldsItUnderEveryFault) {
  const auto drivers = changeDrivers();
  const std::vector<AnswerFault> faults = answerFaults();
  const QByteArray signature = contents(serverFile(QStringLiteral("101.SIG")));
  for (const char *window : kMatrixWindows) {
    for (const ServerChange &change : ServerChangesOf(QLatin1String(window))) {
      const QString key = QLatin1String(change.Key);
      const auto found = drivers.find(key);
      ASSERT_NE(found, drivers.end()) << "no driver for the change " << key.toStdString();
      const ChangeDriver &d = found->second;
      const QString command = QLatin1String(change.Command);
      for (const AnswerFault &fault : faults) {
        SCOPED_TRACE(key.toStdString() + ", " + fault.name);
        {
          QFile again(serverFile(QStringLiteral("101.SIG")));
          ASSERT_TRUE(again.open(QIODevice::WriteOnly));
          again.write(signature);
        }
        d.prepare(*this);
        ASSERT_FALSE(d.held(*this)) << "the change is still to be made";
        // The reply time-out, 60 s as shipped, is 1 s for the window's commands; the loads and
        // checks around them keep the shipped one, which a busy machine never runs out of.
        std::optional<suite::test::ShortTimeouts<plat::net::FtpControl>> shortTimeouts;
        shortTimeouts.emplace(1);
        MsgBoxRecorder::clear();
        server.clearTranscript();
        std::unique_ptr<QDialog> dlg = d.open();
        std::shared_ptr<suite::test::WaitActionState> acted;
        QStringList saidFirst;
        bool openAfterFirst = false;
        bool heldAfterFirst = false;
        bool refusedForever = false;
        int sentFirst = 0; // the change's command lines the first Done sent
        int sentAgain = 0; // the change's command lines the next Done sent
        const bool modal = QLatin1String(d.dialog) != QLatin1String("dlgEditGreetings");
        const auto script = [&](QWidget *w) {
          d.edit(w);
          MsgBoxRecorder::clear();
          // The fault is of the change's answer: the edit before it (a recording's download
          // before it is recorded over) goes as the server behaves.
          fault.apply(server, command);
          if (fault.closeMeanwhile)
            acted = suite::test::actWhenSeen(server, QStringLiteral("ftp"), command,
                                             suite::test::WaitAction::Close, w, [] {});
          dialogs_test::click(w, QLatin1String(d.done));
          saidFirst = boxes();
          plat::ui::waitFor([&] { return !fault.closeMeanwhile || !w->isVisible(); }, 5000);
          openAfterFirst = w->isVisible();
          heldAfterFirst = d.held(*this);
          sentFirst = int(
              server.receivedLines()
                  .filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(command),
                                             QRegularExpression::CaseInsensitiveOption))
                  .size());
          server.clearFaults();
          server.clearTranscript();
          if (w->isVisible()) {
            MsgBoxRecorder::clear();
            dialogs_test::click(w, QLatin1String(d.done));
          }
          sentAgain = int(
              server.receivedLines()
                  .filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(command),
                                             QRegularExpression::CaseInsensitiveOption))
                  .size());
          if (w->isVisible()) {
            refusedForever = true;
            dialogs_test::click(w, QLatin1String(d.cancel));
          }
        };
        if (modal) {
          dialogs_test::onModal(QLatin1String(d.dialog), script);
          dlg->exec();
        } else {
          dlg->show();
          script(dlg.get());
        }
        shortTimeouts.reset();
        server.clearFaults();
        const QString said = saidFirst.join('\n');
        EXPECT_GE(sentFirst, 1) << "the fault reaches the change's command";
        if (!openAfterFirst && saidFirst.isEmpty() && !fault.closeMeanwhile) {
          EXPECT_TRUE(heldAfterFirst) << "the window closed as stored";
        }
        if (said.contains(QLatin1String("could not be stored")) &&
            !said.contains(QLatin1String("may have been stored"))) {
          EXPECT_FALSE(heldAfterFirst) << "told as not stored: " << said.toStdString();
        }
        if (fault.changeRefused) {
          EXPECT_FALSE(heldAfterFirst && !openAfterFirst && saidFirst.isEmpty())
              << "a refused change never reads as done";
        }
        if (fault.closeMeanwhile) {
          ASSERT_TRUE(acted && acted->fired);
          EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the change's outcome";
        } else {
          EXPECT_FALSE(refusedForever)
              << "the next Done goes through: " << boxes().join('\n').toStdString();
          EXPECT_TRUE(d.held(*this)) << "the server holds the change in the end";
          if (heldAfterFirst) {
            EXPECT_EQ(sentAgain, 0) << "the next Done sends only what the server lacks";
          }
        }
        EXPECT_FALSE(said.contains(QLatin1String("UNIQUE"))) << said.toStdString();
        expectTheSessionLogsOn();
        suite::test::cancelModalWaits();
      }
    }
  }
}

// A stop signal while a change of each of these windows waits for an answer that never comes
// (the server took it; from then on it answers no log-on, as a relay dropping replies would): the
// window's close waits for that change's reply time-out only. Nothing more goes to the server, no
// read-back and no new connection among it, the program ends, and ERROR.LOG names the change
// whose outcome is not known.
TEST_F(TlxFaults, AStopSignalDuringAChangeSendsNothingMoreAndEndsAfterItsReplyTimeOut) {
  const auto drivers = changeDrivers();
  const QByteArray signature = contents(serverFile(QStringLiteral("101.SIG")));
  for (const char *window : kMatrixWindows) {
    for (const ServerChange &change : ServerChangesOf(QLatin1String(window))) {
      const QString key = QLatin1String(change.Key);
      SCOPED_TRACE(key.toStdString());
      const auto found = drivers.find(key);
      ASSERT_NE(found, drivers.end()) << "no driver for the change";
      const ChangeDriver &d = found->second;
      const QString command = QLatin1String(change.Command);
      {
        QFile again(serverFile(QStringLiteral("101.SIG")));
        ASSERT_TRUE(again.open(QIODevice::WriteOnly));
        again.write(signature);
      }
      d.prepare(*this);
      ASSERT_FALSE(d.held(*this)) << "the change is still to be made";
      ResetProgramEnding();
      bool ended = false;
      SetEndProgramHandler([&ended] { ended = true; });
      EndOnStopSignals();
      QFile::remove(ErrorLogPath());
      std::optional<suite::test::ShortTimeouts<plat::net::FtpControl>> shortTimeouts;
      shortTimeouts.emplace(1);
      MsgBoxRecorder::clear();
      std::unique_ptr<QDialog> dlg = d.open();
      std::optional<dialogs_test::StopDuringChange> stop;
      dialogs_test::onModal(QLatin1String(d.dialog), [&](QWidget *w) {
        d.edit(w);
        stop.emplace(server, command);
        dialogs_test::click(w, QLatin1String(d.done));
      });
      dlg->exec();
      EXPECT_TRUE(plat::ui::waitFor([&ended] { return ended; }, 20000)) << "the program ends";
      shortTimeouts.reset();
      ASSERT_TRUE(stop.has_value());
      const QStringList breaches = stop->breaches(key);
      server.clearFaults();
      EXPECT_TRUE(breaches.isEmpty()) << breaches.join(QLatin1Char('\n')).toStdString();
      EXPECT_FALSE(dlg->isVisible()) << "the end closed the window";
      dlg.reset();
      SetEndProgramHandler({});
      ResetProgramEnding();
      UnknownChanges().clear();
      suite::test::cancelModalWaits();
    }
  }
}

int rowsOf(const TlxFaults &t, const char *sql) {
  return int(t.rows(QLatin1String(sql)).size());
}

} // namespace

// ---- the session's one record of unknown changes, case by case ----

namespace {

QString unknownNameMessage() {
  return QStringLiteral("The server did not answer: the changes may have been stored.\n"
                        "They are kept; press Done to check the server and try again.");
}

// Name and Password: a new password whose answer is lost, and the server not to be reached by
// the read-back's log-on; the user leaves the dialog (Cancel, the close box, Escape). The change
// is the session's, not the dialog's: the session's next log-on, whichever window makes it,
// logs on with the password the server holds, and the dialog opened again shows what was sent
// and settles it at its Done. (Before, every later log-on of the session failed.)
TEST_F(TlxFaults, ANewPasswordWhoseOutcomeIsUnknownOutlivesItsDialog) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  enum class Leave { Cancel, CloseBox, Escape };
  for (const Leave leave : {Leave::Cancel, Leave::CloseBox, Leave::Escape}) {
    SCOPED_TRACE(int(leave));
    logInAs101();
    sql("UPDATE MBXEXT SET PASSWORD = '1234' WHERE MAILBOX = '101'");
    QStringList told;
    {
      dlgEditName dlg;
      dialogs_test::onModal(QStringLiteral("dlgEditName"), [&](QWidget *w) {
        dialogs_test::type(w, QStringLiteral("txtPassword"), QStringLiteral("4321"));
        server.faults().setAnswerFate(QStringLiteral("DCMD SQL UPDATE MBXEXT"),
                                      sim::SimFaults::AnswerFate::Lost);
        // The read-back's log-on with the new password gets no answer it can read.
        server.faults().setMalformedReply(QStringLiteral("PASS 4321"),
                                          sim::SimFaults::MalformedReply::NotAReply);
        MsgBoxRecorder::clear();
        dialogs_test::click(w, QStringLiteral("OKButton"));
        told = boxes();
        server.clearFaults();
        if (leave == Leave::Cancel)
          dialogs_test::click(w, QStringLiteral("CancelButton"));
        else if (leave == Leave::CloseBox)
          w->close();
        else
          QTest::keyClick(w, Qt::Key_Escape);
      });
      dlg.exec();
    }
    EXPECT_EQ(told, QStringList{unknownNameMessage()});
    EXPECT_EQ(rowsOf(*this, "SELECT 1 FROM MBXEXT WHERE MAILBOX = '101' AND PASSWORD = '4321'"), 1);
    MsgBoxRecorder::clear();
    if (leave == Leave::Escape) {
      dlgEditName again;
      bool closed = false;
      dialogs_test::onModal(QStringLiteral("dlgEditName"), [&](QWidget *w) {
        EXPECT_EQ(dialogs_test::control<QLineEdit>(w, QStringLiteral("txtPassword"))->text(),
                  QStringLiteral("4321"));
        dialogs_test::click(w, QStringLiteral("OKButton"));
        closed = !w->isVisible();
        if (!closed)
          dialogs_test::click(w, QStringLiteral("CancelButton"));
      });
      again.exec();
      EXPECT_TRUE(closed) << boxes().join('\n').toStdString();
    } else {
      expectTheSessionLogsOn();
    }
    EXPECT_EQ(gstrPassword, QStringLiteral("4321"));
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  }
}

// A row whose change ended unknown (its answer lost after the server took it, or the change cut
// by a drop before the server did; either way the server not to be read back), then edited
// again: to a new value, or back to what the window loaded. The next Done compares what the user
// now wants with what the server holds and sends the difference, so the server ends as the user
// wants (before, an unknown INSERT read back by its key counted stored whatever its values, and a
// value set back to the loaded one was never sent).
TEST_F(TlxFaults, ARowEditedAgainAfterAnUnknownDoneEndsAsTheUserWants) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  struct Edit {
    const char *name;
    std::function<void(TlxFaults &)> prepare;
    std::function<std::unique_ptr<QDialog>()> open;
    const char *dialog;
    const char *command;
    std::function<void(QWidget *)> first;
    std::function<void(QWidget *)> again;
    std::function<bool(TlxFaults &)> held; // the server holds what the user last wanted
  };
  const auto locatorLoad = [](TlxFaults &t) {
    t.logInAs101();
    t.sql("DELETE FROM LocatorNumbers WHERE Mailbox = '101' AND LocatorNumber = 3");
    t.sql("UPDATE UserAdvancedSettings SET LocatorAdvanced = 0 WHERE Mailbox = '101'");
    ASSERT_TRUE(DSGetLocatorSettings(LoaderView{}));
  };
  const auto locator = [] { return std::unique_ptr<QDialog>(new dlgLocatorNumbers); };
  const auto number = [](const char *phone) {
    return [phone](QWidget *w) {
      dialogs_test::onModal(QStringLiteral("dlgEditLocatorNumber"), [phone](QWidget *e) {
        dialogs_test::type(e, QStringLiteral("txtPhoneNumber"), QLatin1String(phone));
        dialogs_test::click(e, QStringLiteral("btnDone"));
      });
      dialogs_test::doubleClickNode(w->findChild<QTreeWidget *>(QStringLiteral("TreeView1")),
                                    QStringLiteral("N3"));
    };
  };
  const auto clearEntry3 = [](QWidget *w) {
    dialogs_test::selectNode(w->findChild<QTreeWidget *>(QStringLiteral("TreeView1")),
                             QStringLiteral("N3"));
    dialogs_test::click(w, QStringLiteral("btnClear"));
  };
  const auto useRules = [](QWidget *w) { dialogs_test::click(w, QStringLiteral("ckbUseRules")); };
  const auto notifyLoad = [](TlxFaults &t) {
    t.logInAs101();
    t.sql("UPDATE NotifyRules SET Active = 0 WHERE Mailbox = '101' AND RuleNumber = 2");
    t.sql("UPDATE UserAdvancedSettings SET NotifyAdvanced = -1 WHERE Mailbox = '101'");
    ASSERT_TRUE(DSGetUserNotifySettings(LoaderView{}));
  };
  const auto rule2Active = [](QWidget *w) {
    dialogs_test::onModal(QStringLiteral("dlgAdvNotify"), [](QWidget *adv) {
      dialogs_test::doubleClickNode(adv->findChild<QTreeWidget *>(QStringLiteral("TreeView1")),
                                    QStringLiteral("N2C1"));
      dialogs_test::click(adv, QStringLiteral("btnDone"));
    });
    dialogs_test::click(w, QStringLiteral("btnAdvanced"));
  };
  const Edit edits[] = {
      {"entry 3 to a new number", locatorLoad, locator, "dlgLocatorNumbers",
       "DCMD SQL INSERT INTO LocatorNumbers", number("5550303"), number("5550404"),
       [](TlxFaults &t) {
         return rowsOf(t, "SELECT 1 FROM LocatorNumbers WHERE Mailbox = '101' AND LocatorNumber = "
                          "3 AND PhoneNumber = '5550404'") == 1;
       }},
      {"entry 3 cleared again", locatorLoad, locator, "dlgLocatorNumbers",
       "DCMD SQL INSERT INTO LocatorNumbers", number("5550303"), clearEntry3,
       [](TlxFaults &t) {
         return rowsOf(t, "SELECT 1 FROM LocatorNumbers WHERE Mailbox = '101' AND LocatorNumber = "
                          "3 AND PhoneNumber = '5550303'") == 0;
       }},
      {"Use Rules on, then off", locatorLoad, locator, "dlgLocatorNumbers",
       "DCMD SQL UPDATE UserAdvancedSettings", useRules, useRules,
       [](TlxFaults &t) {
         return rowsOf(t, "SELECT 1 FROM UserAdvancedSettings WHERE Mailbox = '101' AND "
                          "LocatorAdvanced = 0") == 1;
       }},
      {"notification rule 2 made inactive again", notifyLoad,
       [] { return std::unique_ptr<QDialog>(new dlgNotify); }, "dlgNotify",
       "DCMD SQL UPDATE NotifyRules", rule2Active, rule2Active,
       [](TlxFaults &t) {
         return rowsOf(t, "SELECT 1 FROM NotifyRules WHERE Mailbox = '101' AND RuleNumber = 2 AND "
                          "Active = 0") == 1;
       }},
  };
  const struct {
    const char *name;
    bool applied;
  } outages[] = {{"answer lost after the server took it", true},
                 {"dropped before the server took it", false}};
  for (const Edit &e : edits) {
    for (const auto &outage : outages) {
      SCOPED_TRACE(std::string(e.name) + ", " + outage.name);
      e.prepare(*this);
      std::unique_ptr<QDialog> dlg = e.open();
      QStringList told;
      QStringList toldAgain;
      bool closed = false;
      dialogs_test::onModal(QLatin1String(e.dialog), [&](QWidget *w) {
        e.first(w);
        if (outage.applied)
          server.faults().setAnswerFate(QLatin1String(e.command), sim::SimFaults::AnswerFate::Lost);
        else
          server.faults().setDropFrom(QLatin1String(e.command));
        server.setErrorReply(QStringLiteral("DCMD XMLS"), QStringLiteral("500 Server Error: busy"));
        MsgBoxRecorder::clear();
        dialogs_test::click(w, QStringLiteral("btnDone"));
        told = boxes();
        server.clearFaults();
        e.again(w);
        MsgBoxRecorder::clear();
        dialogs_test::click(w, QStringLiteral("btnDone"));
        toldAgain = boxes();
        closed = !w->isVisible();
        if (!closed)
          dialogs_test::click(w, QStringLiteral("btnCancel"));
      });
      dlg->exec();
      EXPECT_TRUE(told.join('\n').contains(QLatin1String("may have been stored")))
          << told.join('\n').toStdString();
      EXPECT_TRUE(toldAgain.isEmpty()) << toldAgain.join('\n').toStdString();
      EXPECT_TRUE(closed);
      EXPECT_TRUE(e.held(*this)) << "the server holds what the user last wanted";
    }
  }
}

// A close held by a Done: only once a change has left, and for at most one reply time-out and
// one read-back. Locator Numbers with three changes against a server that hangs after the first
// (its own session silent, and new connections unanswered): the close waits for the second
// change's time-out and one read-back's log-on, then the window goes; the third change is not
// sent, and the message says what was not sent and what may have been stored. (Before, two
// reconnects and read-backs followed, each a full time-out.)
TEST_F(TlxFaults, AClosedWindowWaitsOneTimeOutAndOneReadBackAtMost) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  logInAs101();
  ASSERT_TRUE(DSGetLocatorSettings(LoaderView{}));
  dlgLocatorNumbers dlg;
  std::shared_ptr<bool> fired = std::make_shared<bool>(false);
  dialogs_test::onModal(QStringLiteral("dlgLocatorNumbers"), [&](QWidget *w) {
    auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    dialogs_test::click(w, QStringLiteral("ckbUseRules"));
    for (const char *node : {"N1", "N2"}) {
      dialogs_test::selectNode(tree, QLatin1String(node));
      dialogs_test::click(w, QStringLiteral("btnClear"));
    }
    server.clearTranscript();
    server.setSilentFrom(QStringLiteral("DCMD SQL UPDATE LocatorNumbers"));
    const QPointer<QWidget> window = w;
    suite::test::whenSeen(
        server, QStringLiteral("ftp"), QStringLiteral("DCMD SQL UPDATE LocatorNumbers"),
        [this, window] {
          server.faults().setSilent(true);
          if (window)
            window->close();
        },
        fired);
    MsgBoxRecorder::clear();
    dialogs_test::click(w, QStringLiteral("btnDone"));
  });
  dlg.exec();
  server.clearFaults();
  EXPECT_TRUE(*fired);
  const QStringList lines = server.receivedLines();
  EXPECT_EQ(lines.filter(QStringLiteral("DCMD SQL UPDATE LocatorNumbers")).size(), 1)
      << lines.join('\n').toStdString();
  // The Done's log-on and one read-back's (to the server that no longer answers).
  int logOns = int(lines.filter(QRegularExpression(QStringLiteral("^USER "))).size());
  for (const sim::TranscriptLine &line : server.transcript())
    if (line.text == QLatin1String("<accepted, never answered>"))
      ++logOns;
  EXPECT_EQ(logOns, 2) << lines.join('\n').toStdString();
  const QString told = boxes().join('\n');
  EXPECT_TRUE(told.contains(QLatin1String("LocatorNumbers #2 for 101 (not sent)")))
      << told.toStdString();
  EXPECT_TRUE(told.contains(QLatin1String("may have been stored"))) << told.toStdString();
}

// A close held by a Done whose changes are answered: the window waits for the change under way
// and no further one begins. Locator Numbers with three changes, closed while the server holds
// back the first change's answer: that answer comes, the window goes, and neither other change is
// sent, the message naming them "not sent". (Before, the close waited for every change.)
TEST_F(TlxFaults, AClosedWindowWaitsForTheChangeUnderWayOnly) {
  logInAs101();
  ASSERT_TRUE(DSGetLocatorSettings(LoaderView{}));
  dlgLocatorNumbers dlg;
  std::shared_ptr<suite::test::WaitActionState> acted;
  dialogs_test::onModal(QStringLiteral("dlgLocatorNumbers"), [&](QWidget *w) {
    auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    dialogs_test::click(w, QStringLiteral("ckbUseRules"));
    for (const char *node : {"N1", "N2"}) {
      dialogs_test::selectNode(tree, QLatin1String(node));
      dialogs_test::click(w, QStringLiteral("btnClear"));
    }
    server.clearTranscript();
    server.faults().setAnswerFate(QStringLiteral("DCMD SQL UPDATE"),
                                  sim::SimFaults::AnswerFate::Late, 1000);
    acted =
        suite::test::actWhenSeen(server, QStringLiteral("ftp"), QStringLiteral("DCMD SQL UPDATE"),
                                 suite::test::WaitAction::Close, w, [] {});
    MsgBoxRecorder::clear();
    dialogs_test::click(w, QStringLiteral("btnDone"));
  });
  dlg.exec();
  server.clearFaults();
  ASSERT_TRUE(acted && acted->fired);
  EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the change under way";
  const QStringList lines = server.receivedLines();
  EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^DCMD SQL (UPDATE|INSERT)"))).size(), 1)
      << lines.join('\n').toStdString();
  const QString told = boxes().join('\n');
  EXPECT_EQ(told.count(QLatin1String("(not sent)")), 2) << told.toStdString();
  EXPECT_FALSE(told.contains(QLatin1String("may have been stored"))) << told.toStdString();
}

// The inventory of these windows crossed with what the user does after a Done whose outcome the
// server did not tell (the answer lost after the server took it, and the server not to be read
// back): leaves the dialog and opens it again, then Done; edits the same row back to what the
// dialog loaded, then Done; edits it to yet another value (where the row has one), then Done. In
// every cell the dialog closes and the server holds what the user last wanted, and the session
// still logs on. A row whose earlier change is unknown is compared with what the server holds,
// never with what was loaded.
TEST_F(TlxFaults, EveryChangeEndsAsTheUserWantsWhateverTheyDoNext) {
  const auto drivers = changeDrivers();
  const QByteArray signature = contents(serverFile(QStringLiteral("101.SIG")));
  enum class Next { Reopen, Back, Other };
  for (const char *window : kMatrixWindows) {
    for (const ServerChange &change : ServerChangesOf(QLatin1String(window))) {
      const QString key = QLatin1String(change.Key);
      const auto found = drivers.find(key);
      ASSERT_NE(found, drivers.end()) << "no driver for the change " << key.toStdString();
      const ChangeDriver &d = found->second;
      const bool rows = change.Check != ReadBack::FileInListing;
      if (rows) {
        EXPECT_TRUE(d.next.back && d.next.heldBack) << "no edit back for " << key.toStdString();
      }
      for (const Next next : {Next::Reopen, Next::Back, Next::Other}) {
        if ((next == Next::Back && !d.next.back) || (next == Next::Other && !d.next.other))
          continue;
        SCOPED_TRACE(key.toStdString() + (next == Next::Reopen ? ", opened again"
                                          : next == Next::Back ? ", edited back"
                                                               : ", edited to another value"));
        {
          QFile again(serverFile(QStringLiteral("101.SIG")));
          ASSERT_TRUE(again.open(QIODevice::WriteOnly));
          again.write(signature);
        }
        d.prepare(*this);
        ASSERT_FALSE(d.held(*this));
        std::optional<suite::test::ShortTimeouts<plat::net::FtpControl>> shortTimeouts;
        shortTimeouts.emplace(1);
        MsgBoxRecorder::clear();
        const bool modal = QLatin1String(d.dialog) != QLatin1String("dlgEditGreetings");
        QStringList toldFirst;
        QStringList toldNext;
        bool closed = false;
        bool heldAfterFirst = false;
        QByteArray greetingAfterFirst;
        const auto run = [&](std::unique_ptr<QDialog> dlg,
                             const std::function<void(QWidget *)> &script) {
          if (modal) {
            dialogs_test::onModal(QLatin1String(d.dialog), script);
            dlg->exec();
          } else {
            dlg->show();
            script(dlg.get());
          }
        };
        bool nextDone = false;
        const auto doneNow = [&](QWidget *w) {
          nextDone = true;
          MsgBoxRecorder::clear();
          dialogs_test::click(w, QLatin1String(d.done));
          toldNext = boxes();
          closed = !w->isVisible();
          if (!closed)
            dialogs_test::click(w, QLatin1String(d.cancel));
        };
        run(d.open(), [&](QWidget *w) {
          d.edit(w);
          MsgBoxRecorder::clear();
          server.faults().setAnswerFate(QLatin1String(change.Command),
                                        sim::SimFaults::AnswerFate::Lost);
          server.setErrorReply(QStringLiteral("DCMD XMLS"),
                               QStringLiteral("500 Server Error: busy"));
          server.setErrorReply(QStringLiteral("LIST"), QStringLiteral("450 Listing unavailable"));
          dialogs_test::click(w, QLatin1String(d.done));
          toldFirst = boxes();
          server.clearFaults();
          heldAfterFirst = d.held(*this);
          greetingAfterFirst = contents(serverFile(QStringLiteral("101.GRS")));
          // A Done that read the outcome back closed the window: the next step is taken in the
          // window opened again.
          if (next == Next::Reopen || !w->isVisible()) {
            if (w->isVisible())
              dialogs_test::click(w, QLatin1String(d.cancel));
            return;
          }
          (next == Next::Back ? d.next.back : d.next.other)(w);
          doneNow(w);
        });
        if (!nextDone) {
          if (d.next.load)
            d.next.load(*this);
          run(d.open(), [&](QWidget *w) {
            if (next != Next::Reopen)
              (next == Next::Back ? d.next.back : d.next.other)(w);
            doneNow(w);
          });
        }
        shortTimeouts.reset();
        EXPECT_TRUE(closed) << toldNext.join('\n').toStdString();
        EXPECT_TRUE(toldNext.isEmpty()) << toldNext.join('\n').toStdString();
        EXPECT_FALSE(toldFirst.join('\n').contains(QLatin1String("UNIQUE")));
        EXPECT_FALSE(toldNext.join('\n').contains(QLatin1String("UNIQUE")));
        if (next == Next::Reopen && key == QLatin1String("dlgEditGreetings.RecordingUpload")) {
          // Cancel dropped the recording here; the server keeps what it took.
          EXPECT_TRUE(heldAfterFirst);
          EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))), greetingAfterFirst);
        } else if (next == Next::Reopen) {
          EXPECT_TRUE(d.held(*this)) << "the server holds the change, once";
        } else if (next == Next::Back) {
          EXPECT_TRUE(d.next.heldBack(*this)) << "the server holds what was loaded";
        } else {
          EXPECT_TRUE(d.next.heldOther(*this)) << "the server holds the other value";
        }
        expectTheSessionLogsOn();
        suite::test::cancelModalWaits();
      }
    }
  }
}

// Each of these windows with a change made, its Done waiting for a log-on the server never
// answers, closed meanwhile: the close cuts the log-on short, and the user is told once, as the
// window closes, that its changes were not sent; ERROR.LOG keeps it. The server holds nothing of
// the change, then or later.
TEST_F(TlxFaults, AWindowClosedWhileItsDoneLogsOnSaysItsChangesWereNotSent) {
  const auto drivers = changeDrivers();
  for (const char *window : kMatrixWindows) {
    const std::vector<ServerChange> changes = ServerChangesOf(QLatin1String(window));
    ASSERT_FALSE(changes.empty()) << window;
    // The log-on comes before any change of the window: one change of it is enough.
    const QString key = QLatin1String(changes.front().Key);
    SCOPED_TRACE(key.toStdString());
    const auto found = drivers.find(key);
    ASSERT_NE(found, drivers.end()) << "no driver for the change";
    const ChangeDriver &d = found->second;
    d.prepare(*this);
    ASSERT_FALSE(d.held(*this)) << "the change is still to be made";
    QFile::remove(ErrorLogPath());
    const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
    std::unique_ptr<QDialog> dlg = d.open();
    std::shared_ptr<suite::test::WaitActionState> acted;
    QStringList sent;
    const auto script = [&](QWidget *w) {
      d.edit(w);
      MsgBoxRecorder::clear();
      server.clearTranscript();
      server.setSilentFrom(QStringLiteral("USER"));
      acted = suite::test::actWhenSeen(server, QStringLiteral("ftp"), QStringLiteral("USER"),
                                       suite::test::WaitAction::Close, w, [] {});
      dialogs_test::click(w, QLatin1String(d.done));
    };
    if (QLatin1String(d.dialog) != QLatin1String("dlgEditGreetings")) {
      dialogs_test::onModal(QLatin1String(d.dialog), script);
      dlg->exec();
    } else {
      dlg->show();
      script(dlg.get());
    }
    ASSERT_TRUE(acted && acted->fired) << "the Done logged on";
    EXPECT_TRUE(plat::ui::waitFor([&] { return !dlg->isVisible(); }, 5000));
    EXPECT_TRUE(plat::ui::waitFor([] { return !boxes().isEmpty(); }, 5000));
    EXPECT_EQ(boxes(), QStringList{StoreRun::NotSentLine()});
    server.clearFaults();
    // Nothing of the Done goes after the close.
    plat::ui::pause(300);
    for (const QString &line : server.receivedLines())
      EXPECT_FALSE(ChangesServer(line)) << "sent: " << line.toStdString();
    EXPECT_FALSE(d.held(*this)) << "the server holds none of the change";
    QFile log(ErrorLogPath());
    EXPECT_TRUE(log.open(QIODevice::ReadOnly) &&
                QString::fromUtf8(log.readAll()).contains(StoreRun::NotSentLine()));
    dlg.reset();
    UnknownChanges().clear();
    suite::test::cancelModalWaits();
  }
}

// ---- a row several windows write: a kept change is settled only by its own values ----

// The table a change of the inventory writes, from its command ("DCMD SQL UPDATE MBXEXT SET").
QString writtenTable(const ServerChange &change) {
  static const QRegularExpression table(QStringLiteral("^DCMD SQL (?:UPDATE|INSERT INTO) (\\w+)"));
  return table.match(QLatin1String(change.Command)).captured(1);
}

// The windows whose changes of one server row may meet: these dialogs and the lists (the
// contacts of the session's mailbox, and the master list and the subscribers, which the session
// administers).
const char *const kPairWindows[] = {"dlgEditName",       "dlgLocatorNumbers", "dlgNotify",
                                    "dlgEditGreetings",  "dlgEMailContacts",  "dlgMasterEmails",
                                    "dlgEditSubscribers"};

// Whether a table has one row a mailbox (its key the mailbox alone, as the schema has it).
bool oneRowAMailbox(const QString &table) {
  const SchemaTable &schema = SchemaTableOf(table);
  const QString order = QLatin1String(schema.order);
  return schema.owner != nullptr && (order.isEmpty() || order == QLatin1String(schema.owner));
}

// A row of the server by its whole identity, as the walk names it: "<table> <mailbox>" for a
// table of one row a mailbox; "EmailDirectory <mailbox> M" for a mailbox's own entry;
// "EmailDirectory <mailbox> P <last name>" for a personal one.
struct SharedRow {
  QString table;
  QString mailbox;
  QString dirType;
  QString lastName;
  explicit SharedRow(const QString &name) {
    const QStringList parts = name.split(QLatin1Char(' '));
    table = parts.value(0);
    mailbox = parts.value(1);
    dirType = parts.value(2);
    lastName = parts.value(3);
  }
  // Whether an UPDATE line addresses the row, by whichever key its window names it with.
  bool addressedBy(const TlxFaults &t, const QString &line) const {
    const QString where = line.section(QStringLiteral(" WHERE "), 1);
    const auto names = [&where](const QString &column, const QString &value) {
      return where.contains(QRegularExpression(
          QStringLiteral("\\b%1\\)?\\s*=\\s*['\"]?%2['\"]?\\)")
              .arg(QRegularExpression::escape(column), QRegularExpression::escape(value)),
          QRegularExpression::CaseInsensitiveOption));
    };
    if (dirType.isEmpty())
      return names(QStringLiteral("MAILBOX"), mailbox);
    if (dirType == QLatin1String("M") && names(QStringLiteral("Mailbox"), mailbox) &&
        names(QStringLiteral("DirType"), dirType))
      return true;
    QString select = QStringLiteral("SELECT UniqueID FROM EmailDirectory WHERE Mailbox = '%1' AND "
                                    "DirType = '%2'")
                         .arg(mailbox, dirType);
    if (!lastName.isEmpty())
      select += QStringLiteral(" AND LastName = '%1'").arg(lastName);
    for (const QVariantMap &row : t.rows(select))
      if (names(QStringLiteral("UniqueID"), row.value(QStringLiteral("UniqueID")).toString()))
        return true;
    return false;
  }
};

// The entries of these windows that change a row (an UPDATE or an INSERT) of a table another of
// them writes too, but no row another window writes in the walk, and why.
const std::map<QString, const char *> &notPaired() {
  static const std::map<QString, const char *> entries = {
      {QStringLiteral("dlgEditSubscribers.RemovalMark"),
       "a removal's first step: the row leaves (walked with the removals)"},
      {QStringLiteral("dlgEditSubscribers.RemovalReferences"),
       "a removal's clearing of the rules that watch the removed mailbox (walked with the "
       "removals)"},
      {QStringLiteral("dlgEditSubscribers.MailboxInsert"),
       "a new mailbox: its INSERT keeps every column of the row, so another window's change of "
       "it is a later change of a kept column, the user's last"},
      {QStringLiteral("dlgEMailContacts.ContactInsert"),
       "a new entry the server numbers: kept by the values it sent, under no key another window "
       "names"},
      {QStringLiteral("dlgMasterEmails.EntryInsert"),
       "a new entry the server numbers: kept by the values it sent, under no key another window "
       "names"},
      {QStringLiteral("dlgMasterEmails.CancelNames"),
       "Cancel's alignment of the mailbox entries' names with their mailboxes': no user's change"},
      {QStringLiteral("dlgNotify.RuleUpdate"),
       "the session's own rules: another window writes one only as a removal clears it"},
      {QStringLiteral("dlgNotify.RuleInsert"),
       "the session's own rules: another window writes one only as a removal clears it"},
  };
  return entries;
}

// An entry of these windows that changes a row of a table another of them changes too.
bool changesASharedTable(const ServerChange &change) {
  const QString table = writtenTable(change);
  if (table.isEmpty())
    return false;
  for (const char *window : kPairWindows)
    if (QLatin1String(window) != QLatin1String(change.Window))
      for (const ServerChange &other : ServerChangesOf(QLatin1String(window)))
        if (writtenTable(other) == table)
          return true;
  return false;
}

// A change of the inventory, the row it writes in the walk, and its driver's key
// ("<entry>@<row>").
struct RowWriter {
  ServerChange change;
  QString row;
  QString driver;
};

std::map<QString, ChangeDriver> pairDrivers();

// The changes of two of these windows that write the same server row, generated from their
// inventory and the rows their drivers name. Ordered: the first's change is the one kept.
std::vector<std::pair<RowWriter, RowWriter>> sameRowPairs() {
  std::vector<RowWriter> writers;
  for (const auto &[key, driver] : pairDrivers()) {
    // A driver of no entry is named by the inventory's test.
    const ServerChange *change = FindServerChange(key.section(QLatin1Char('@'), 0, 0));
    if (change == nullptr)
      continue;
    writers.push_back({*change, key.section(QLatin1Char('@'), 1), key});
  }
  std::vector<std::pair<RowWriter, RowWriter>> pairs;
  for (const RowWriter &a : writers)
    for (const RowWriter &b : writers)
      if (a.row == b.row && QLatin1String(a.change.Window) != QLatin1String(b.change.Window))
        pairs.emplace_back(a, b);
  return pairs;
}

// The columns an UPDATE line sets in table ("... SET MBXEXT.NTYNUMBER = '5', ... WHERE ...").
QStringList columnsSet(const QString &line, const QString &table) {
  const QString sets = line.section(QStringLiteral(" WHERE "), 0, 0);
  const QRegularExpression column(
      QStringLiteral("\\b%1\\.\\[?(\\w+)\\]?\\s*=").arg(QRegularExpression::escape(table)),
      QRegularExpression::CaseInsensitiveOption);
  QStringList columns;
  for (auto it = column.globalMatch(sets); it.hasNext();)
    columns << it.next().captured(1).toUpper();
  return columns;
}

// The columns of the record's entries of window (its kept values).
QStringList keptColumns(const QString &window) {
  QStringList columns;
  for (const UnknownChange &entry : UnknownChanges().Entries())
    if (entry.Window() == window)
      for (const SqlTerm &term : entry.Change.Values)
        columns << BareColumn(term.Column).toUpper();
  return columns;
}

// Every pair of these windows that write the same server row: a change of the first whose answer
// is lost after the server took it, the server not to be read back, so the window keeps it ("may
// have been stored"); the user leaves that window. Then the second window's Done, with its own
// change and without any; then the first window opened again, and Done. The second window's Done
// writes only its own columns and leaves the first's kept change in the session's record (only a
// read-back of the values it sent settles it: a log-on with a password it sent is one); the first
// window's Done then completes it, and the server holds it. (Before, the second Done settled the
// kept change by the row's table and key alone, and the lists wrote back every column of a row.)
// One case a row, so that each stays under its time-out.
class KeptChanges : public TlxFaults, public testing::WithParamInterface<QString> {};

TEST_P(KeptChanges, AKeptChangeIsSettledOnlyByItsOwnValuesWhicheverWindowWritesTheRowNext) {
  const auto drivers = pairDrivers();
  std::vector<std::pair<RowWriter, RowWriter>> pairs;
  for (const auto &pair : sameRowPairs())
    if (pair.first.row == GetParam())
      pairs.push_back(pair);
  EXPECT_FALSE(pairs.empty());
  for (const auto &[kept, other] : pairs) {
    const ChangeDriver &a = drivers.at(kept.driver);
    const ChangeDriver &b = drivers.at(other.driver);
    const QString table = writtenTable(kept.change);
    const SharedRow row(kept.row);
    for (const bool bEdit : {false, true}) {
      SCOPED_TRACE(kept.driver.toStdString() + " kept, then " + other.driver.toStdString() +
                   (bEdit ? " with its change" : " without a change"));
      UnknownChanges().clear();
      // The password an earlier cell's kept change left on the server goes back first.
      sql("UPDATE MBXEXT SET PASSWORD = '1234' WHERE MAILBOX = '101'");
      b.prepare(*this);
      a.prepare(*this);
      ASSERT_FALSE(a.held(*this));
      std::optional<suite::test::ShortTimeouts<plat::net::FtpControl>> shortTimeouts;
      shortTimeouts.emplace(1);
      const auto run = [](const ChangeDriver &d, const std::function<void(QWidget *)> &script) {
        std::unique_ptr<QDialog> dlg = d.open();
        if (QLatin1String(d.dialog) != QLatin1String("dlgEditGreetings")) {
          dialogs_test::onModal(QLatin1String(d.dialog), script);
          dlg->exec();
        } else {
          dlg->show();
          script(dlg.get());
        }
      };
      const auto doneOrCancel = [](const ChangeDriver &d, QWidget *w) {
        MsgBoxRecorder::clear();
        dialogs_test::click(w, QLatin1String(d.done));
        const bool bClosed = !w->isVisible();
        if (!bClosed)
          dialogs_test::click(w, QLatin1String(d.cancel));
        return bClosed;
      };
      const QString command = QLatin1String(kept.change.Command);
      QStringList toldFirst;
      run(a, [&](QWidget *w) {
        a.edit(w);
        MsgBoxRecorder::clear();
        server.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::Lost);
        server.setErrorReply(QStringLiteral("DCMD XMLS"), QStringLiteral("500 Server Error: busy"));
        server.setErrorReply(QStringLiteral("LIST"), QStringLiteral("450 Listing unavailable"));
        // A password is read back by a log-on with it, which gets no answer it can take.
        server.faults().setErrorReplyFrom(command, QStringLiteral("PASS"),
                                          QStringLiteral("421 Service not available"));
        dialogs_test::click(w, QLatin1String(a.done));
        toldFirst = boxes();
        server.clearFaults();
        if (w->isVisible())
          dialogs_test::click(w, QLatin1String(a.cancel));
      });
      ASSERT_TRUE(a.held(*this)) << "the server took the change";
      ASSERT_TRUE(HasUnknownChanges(a.dialog))
          << "kept as may have been stored: " << toldFirst.join('\n').toStdString();
      const QStringList columns = keptColumns(QLatin1String(a.dialog));
      const UnknownChange *entry = nullptr;
      for (const UnknownChange &e : UnknownChanges().Entries())
        if (e.Window() == QLatin1String(a.dialog))
          entry = &e;
      const std::optional<QString> password =
          entry != nullptr && SetsSessionPassword(entry->Change)
              ? entry->Change.ValueOf(QStringLiteral("PASSWORD"))
              : std::nullopt;

      // The other window, opened as the main window opens it.
      if (b.next.load)
        b.next.load(*this);
      server.clearTranscript();
      bool otherClosed = false;
      QStringList toldOther;
      run(b, [&](QWidget *w) {
        if (bEdit)
          b.edit(w);
        otherClosed = doneOrCancel(b, w);
        toldOther = boxes();
      });
      EXPECT_TRUE(otherClosed) << toldOther.join('\n').toStdString();
      for (const QString &line : server.receivedLines())
        if (line.startsWith(QStringLiteral("DCMD SQL UPDATE ") + table + QLatin1Char(' '),
                            Qt::CaseInsensitive) &&
            row.addressedBy(*this, line)) {
          for (const QString &column : columnsSet(line, table)) {
            EXPECT_FALSE(columns.contains(column))
                << "the other window wrote the kept column " << column.toStdString() << ": "
                << line.toStdString();
          }
        }
      if (password) {
        // The session's log-on read it back by the password it sent, and took it.
        EXPECT_EQ(gstrPassword, *password);
      } else {
        EXPECT_TRUE(HasUnknownChanges(a.dialog)) << "the kept change is still kept";
        EXPECT_EQ(keptColumns(QLatin1String(a.dialog)), columns);
      }

      // The first window again: its Done completes what it kept.
      if (a.next.load)
        a.next.load(*this);
      bool keptClosed = false;
      QStringList toldKept;
      run(a, [&](QWidget *w) {
        keptClosed = doneOrCancel(a, w);
        toldKept = boxes();
      });
      shortTimeouts.reset();
      EXPECT_TRUE(keptClosed) << toldKept.join('\n').toStdString();
      EXPECT_TRUE(a.held(*this)) << "the server holds the kept change";
      EXPECT_FALSE(HasUnknownChanges(a.dialog)) << "settled by its own window's Done";
      expectTheSessionLogsOn();
      suite::test::cancelModalWaits();
    }
  }
  gbAdministrator = false;
}

// The rows several of these windows write, each a case.
std::vector<QString> sharedRows() {
  std::vector<QString> rows;
  for (const auto &[kept, other] : sameRowPairs())
    if (std::find(rows.begin(), rows.end(), kept.row) == rows.end())
      rows.push_back(kept.row);
  return rows;
}

std::string sharedRowName(const testing::TestParamInfo<QString> &info) {
  return QString(info.param).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(EverySharedRow, KeptChanges, testing::ValuesIn(sharedRows()),
                         sharedRowName);

// Every entry of these windows that changes a row of a table another of them changes too is
// walked by the pairs above, or said why not; every driver of the walk is an entry's.
TEST_F(TlxFaults, EveryChangeOfARowSeveralWindowsWriteIsPairedOrSaidWhyNot) {
  const auto drivers = pairDrivers();
  for (const char *window : kPairWindows)
    for (const ServerChange &change : ServerChangesOf(QLatin1String(window))) {
      const QString key = QLatin1String(change.Key);
      const bool bDriven = std::any_of(drivers.begin(), drivers.end(), [&key](const auto &d) {
        return d.first.section(QLatin1Char('@'), 0, 0) == key;
      });
      const bool bSaid = notPaired().count(key) == 1;
      if (changesASharedTable(change))
        EXPECT_TRUE(bDriven != bSaid)
            << key.toStdString()
            << (bSaid ? " has a driver and a reason" : " has no driver nor reason");
      else
        EXPECT_FALSE(bDriven || bSaid) << key.toStdString() << ": no other window writes its table";
    }
  for (const auto &[key, why] : notPaired())
    EXPECT_NE(FindServerChange(key), nullptr) << key.toStdString() << " (" << why << ")";
  for (const auto &[key, driver] : drivers)
    EXPECT_NE(FindServerChange(key.section(QLatin1Char('@'), 0, 0)), nullptr) << key.toStdString();
  // The shared rows, each way round: the session mailbox's own row (Name and Password,
  // Notification, the subscriber list, the master list's names of its entry), its advanced
  // settings (Locator Numbers, Notification, Greetings, two changes each), its own directory
  // entry (Name and Password, the subscriber list, the master list) and a personal one (the
  // contacts, the master list); another mailbox's row and its entry (the subscriber list, the
  // master list).
  QStringList walked;
  for (const auto &[kept, other] : sameRowPairs())
    walked << kept.driver + QStringLiteral(" / ") + other.driver;
  EXPECT_EQ(walked.size(), 4 * 3 + 2 * 3 * 4 + 3 * 2 + 2 + 2 + 2)
      << walked.join('\n').toStdString();
}

// A modal dialog opened, edit made and Done pressed: whether Done closed it (else Cancel does).
template <typename Dialog>
bool doneCloses(const char *done, const char *cancel, const std::function<void(QWidget *)> &edit) {
  Dialog dlg;
  bool closed = false;
  dialogs_test::onModal(dlg.objectName(), [&](QWidget *w) {
    edit(w);
    MsgBoxRecorder::clear();
    dialogs_test::click(w, QLatin1String(done));
    closed = !w->isVisible();
    if (!closed)
      dialogs_test::click(w, QLatin1String(cancel));
  });
  dlg.exec();
  return closed;
}

// Name and Password: first name JOHN to JANE, Done; the answer is lost after the server applied
// it and the server cannot be read back: "may have been stored ... They are kept". OK, Cancel.
// Then Notification Settings' Done, which writes the same MBXEXT row, with a change and without.
// Name and Password opened again shows JANE, and its Done completes the change: the mailbox row
// and its directory entry hold JANE, and so does the session. (Before, the Notification Done
// settled the kept change by the row's table and key: the window reopened showed JOHN, its Done
// sent nothing, the directory row and the session kept JOHN while the mailbox row held JANE.)
TEST_F(TlxFaults, ANameKeptByNameAndPasswordOutlivesANotificationDone) {
  for (const bool bNotifyChange : {false, true}) {
    SCOPED_TRACE(bNotifyChange ? "Notification Done with a change" : "Notification Done alone");
    UnknownChanges().clear();
    logInAs101();
    sql("UPDATE MBXEXT SET FIRSTNAME = 'JOHN', NTYNUMBER = '' WHERE MAILBOX = '101'");
    sql("UPDATE EmailDirectory SET FirstName = 'JOHN' WHERE Mailbox = '101' AND DirType = 'M'");
    std::optional<suite::test::ShortTimeouts<plat::net::FtpControl>> shortTimeouts;
    shortTimeouts.emplace(1);
    QStringList told;
    {
      dlgEditName dlg;
      dialogs_test::onModal(QStringLiteral("dlgEditName"), [&](QWidget *w) {
        dialogs_test::type(w, QStringLiteral("txtFirstName"), QStringLiteral("Jane"));
        server.faults().setAnswerFate(QStringLiteral("DCMD SQL UPDATE MBXEXT"),
                                      sim::SimFaults::AnswerFate::Lost);
        server.setErrorReply(QStringLiteral("DCMD XMLS"), QStringLiteral("500 Server Error: busy"));
        MsgBoxRecorder::clear();
        dialogs_test::click(w, QStringLiteral("OKButton"));
        told = boxes();
        server.clearFaults();
        dialogs_test::click(w, QStringLiteral("CancelButton"));
      });
      dlg.exec();
    }
    EXPECT_EQ(told, QStringList{unknownNameMessage()});
    EXPECT_EQ(gstrFirstName, QStringLiteral("JOHN"));

    ASSERT_TRUE(DSGetUserNotifySettings(LoaderView{}));
    EXPECT_TRUE(doneCloses<dlgNotify>("btnDone", "btnCancel", [&](QWidget *w) {
      if (bNotifyChange)
        dialogs_test::type(w, QStringLiteral("txtNtyNumber"), QStringLiteral("5559876"));
    })) << boxes().join('\n').toStdString();
    EXPECT_EQ(rowsOf(*this, "SELECT 1 FROM MBXEXT WHERE MAILBOX = '101' AND NTYNUMBER = '5559876'"),
              bNotifyChange ? 1 : 0);

    EXPECT_TRUE(doneCloses<dlgEditName>("OKButton", "CancelButton", [](QWidget *w) {
      EXPECT_EQ(dialogs_test::control<QLineEdit>(w, QStringLiteral("txtFirstName"))->text(),
                QStringLiteral("JANE"))
          << "the window shows what it kept";
    })) << boxes().join('\n').toStdString();
    shortTimeouts.reset();
    EXPECT_EQ(rowsOf(*this, "SELECT 1 FROM MBXEXT WHERE MAILBOX = '101' AND FIRSTNAME = 'JANE'"),
              1);
    EXPECT_EQ(rowsOf(*this, "SELECT 1 FROM EmailDirectory WHERE Mailbox = '101' AND DirType = 'M' "
                            "AND FirstName = 'JANE'"),
              1);
    EXPECT_EQ(gstrFirstName, QStringLiteral("JANE"));
    EXPECT_TRUE(gstrMailboxCaption.contains(QLatin1String("JANE")))
        << gstrMailboxCaption.toStdString();
    EXPECT_FALSE(HasUnknownChanges("dlgEditName"));
    expectTheSessionLogsOn();
  }
}

// ---- a column the window's user left alone: another writer's value stays ----

// A row a window's Done writes: its table and the terms of its key, as its UPDATE names them.
struct WrittenRow {
  QString table;
  std::vector<std::pair<QString, QString>> key; // column, literal as SQLite reads it
  QString where() const {
    QStringList terms;
    for (const auto &[column, literal] : key)
      terms << column + QStringLiteral(" = ") + literal;
    return terms.join(QStringLiteral(" AND "));
  }
  bool operator==(const WrittenRow &) const = default;
};

// The row an UPDATE line writes ("DCMD SQL UPDATE MBXEXT SET ... WHERE (((MBXEXT.MAILBOX) =
// \"101\"))"), whichever window's form wrote it.
std::optional<WrittenRow> rowOfUpdate(const QString &line) {
  static const QRegularExpression update(QStringLiteral("^DCMD SQL UPDATE (\\w+) SET "));
  static const QRegularExpression where(QStringLiteral("\\sWHERE\\s"));
  static const QRegularExpression term(
      QStringLiteral("(\\w+)\\]?\\)*\\s*=\\s*('(?:[^']|'')*'|\"[^\"]*\"|-?\\d+)"));
  const QRegularExpressionMatch table = update.match(line);
  const qsizetype at = line.lastIndexOf(where);
  if (!table.hasMatch() || at < 0)
    return std::nullopt;
  WrittenRow row{table.captured(1), {}};
  for (auto it = term.globalMatch(line.mid(at)); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    QString literal = m.captured(2);
    if (literal.startsWith(u'"'))
      literal =
          u'\'' + literal.mid(1, literal.size() - 2).replace(u'\'', QStringLiteral("''")) + u'\'';
    row.key.emplace_back(m.captured(1), literal);
  }
  if (row.key.empty())
    return std::nullopt;
  return row;
}

// A stored value as an SQL literal, to put it back.
QString sqlLiteral(const QVariant &value) {
  if (value.isNull())
    return QStringLiteral("NULL");
  if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int ||
      value.typeId() == QMetaType::Double)
    return value.toString();
  return u'\'' + value.toString().replace(u'\'', QStringLiteral("''")) + u'\'';
}

// A stored value as a failure names it.
QString shown(const QVariant &value) {
  return value.isNull() ? QStringLiteral("Null") : u'\'' + value.toString() + u'\'';
}

// A value another writer gives a column, of the column's kind and other than what it holds.
QString otherWritersValue(const SchemaColumn &column, const QVariant &now, int n) {
  switch (column.kind) {
  case ColumnKind::Text:
    return QStringLiteral("'W%1'").arg(n);
  case ColumnKind::Flag:
    return now.toInt() != 0 ||
                   now.toString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("0")
               : QStringLiteral("-1");
  case ColumnKind::Number: {
    const std::int32_t low = column.low;
    const std::int32_t value = now.toInt() == low + 6 ? low + 7 : low + 6;
    return QString::number(std::min(value, column.high));
  }
  case ColumnKind::Date:
    return QStringLiteral("'02/03/2025'");
  case ColumnKind::Time:
    return QStringLiteral("'07:15 AM'");
  }
  return {};
}

// The row's columns another writer may change while the window is open: those the window may
// write (edited or worked out by it), that name no row (its key's) and have no rule of their own
// (a password, an extension: the log-ons depend on them).
std::vector<const SchemaColumn *> otherWritersColumns(const WrittenRow &row) {
  std::vector<const SchemaColumn *> columns;
  for (const SchemaColumn &column : SchemaTableOf(row.table).columns) {
    if (column.role != ColumnRole::Edited && column.role != ColumnRole::Derived)
      continue;
    if (column.rule.what != nullptr || column.bUnique)
      continue;
    if (std::any_of(row.key.begin(), row.key.end(), [&column](const auto &term) {
          return term.first.compare(QLatin1String(column.name), Qt::CaseInsensitive) == 0;
        }))
      continue;
    columns.push_back(&column);
  }
  return columns;
}

// Every change of these windows (the inventory's drivers), each window's Done run while another
// writer (an administrator's TLX, another session) changed the rows that window writes: every
// column of them the user's edit does not change, after the window loaded and before its user's
// edit. The Done stores the user's change, and every column the user left alone keeps the other
// writer's value, in every row the window writes: the mailbox row and its directory entry, the
// rules, the advanced settings. Each cell runs twice: the Done alone, and the Done again after a
// first one whose answer was lost with the server not to be read back (the change kept as "may
// have been stored"), the other writer coming in between. (Before, Name and Password's Done wrote
// the directory entry's first and last name whichever one its user changed, and a Done after a
// kept change compared every column its window writes with the server: both put back what
// another writer had stored.) The rows a window writes, and the columns its user's edit changes,
// are learnt from an undisturbed run of the same driver.
TEST_F(TlxFaults, AColumnTheUserLeftAloneKeepsAnotherWritersValue) {
  const auto drivers = changeDrivers();
  const auto run = [](const ChangeDriver &d, const std::function<void(QWidget *)> &script) {
    std::unique_ptr<QDialog> dlg = d.open();
    if (QLatin1String(d.dialog) != QLatin1String("dlgEditGreetings")) {
      dialogs_test::onModal(QLatin1String(d.dialog), script);
      dlg->exec();
    } else {
      dlg->show();
      script(dlg.get());
    }
  };
  const auto doneCloses = [](const ChangeDriver &d, QWidget *w) {
    MsgBoxRecorder::clear();
    dialogs_test::click(w, QLatin1String(d.done));
    const bool bClosed = !w->isVisible();
    if (!bClosed)
      dialogs_test::click(w, QLatin1String(d.cancel));
    return bClosed;
  };
  const auto rowNow = [this](const WrittenRow &row) {
    const QList<QVariantMap> rows = serverRows(QStringLiteral("SELECT * FROM ") + row.table +
                                               QStringLiteral(" WHERE ") + row.where());
    return rows.size() == 1 ? std::optional<QVariantMap>(rows.first()) : std::nullopt;
  };
  const QByteArray signature = contents(serverFile(QStringLiteral("101.SIG")));
  const auto restoreSignature = [&] {
    QFile again(serverFile(QStringLiteral("101.SIG")));
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.write(signature);
  };

  // What the server's tables hold, whole.
  const auto tablesNow = [this] {
    std::map<QString, QList<QVariantMap>> tables;
    for (const SchemaTable &table : TLXSchema())
      tables[QLatin1String(table.name)] =
          serverRows(QStringLiteral("SELECT * FROM ") + QLatin1String(table.name));
    return tables;
  };
  // The row of a snapshot that row's key names.
  const auto rowIn = [](const std::map<QString, QList<QVariantMap>> &tables,
                        const WrittenRow &row) -> std::optional<QVariantMap> {
    for (const QVariantMap &candidate : tables.at(row.table)) {
      bool same = true;
      for (const auto &[column, literal] : row.key) {
        const QString text = literal.startsWith(u'\'')
                                 ? literal.mid(1, literal.size() - 2)
                                       .replace(QStringLiteral("''"), QStringLiteral("'"))
                                 : literal;
        bool found = false;
        for (auto it = candidate.begin(); it != candidate.end(); ++it)
          if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            found = it.value().toString() == text;
        same = same && found;
      }
      if (same)
        return candidate;
    }
    return std::nullopt;
  };

  // An undisturbed run of each driver: the rows its window's Done writes (every driver of the
  // window taken together), and the columns of them the user's edit changes.
  std::map<QString, std::vector<WrittenRow>> windowRows;
  std::map<QString,
           std::pair<std::map<QString, QList<QVariantMap>>, std::map<QString, QList<QVariantMap>>>>
      undisturbed; // the driver's key: the tables before and after its Done
  for (const char *window : kMatrixWindows) {
    for (const ServerChange &change : ServerChangesOf(QLatin1String(window))) {
      const ChangeDriver &d = drivers.at(QLatin1String(change.Key));
      SCOPED_TRACE(std::string("undisturbed ") + change.Key);
      restoreSignature();
      d.prepare(*this);
      auto &[before, after] = undisturbed[QLatin1String(change.Key)];
      before = tablesNow();
      server.clearTranscript();
      bool closed = false;
      run(d, [&](QWidget *w) {
        d.edit(w);
        closed = doneCloses(d, w);
      });
      ASSERT_TRUE(closed) << boxes().join('\n').toStdString();
      after = tablesNow();
      std::vector<WrittenRow> &rows = windowRows[QLatin1String(window)];
      for (const QString &line : server.receivedLines())
        if (const std::optional<WrittenRow> row = rowOfUpdate(line))
          if (std::find(rows.begin(), rows.end(), *row) == rows.end())
            rows.push_back(*row);
      suite::test::cancelModalWaits();
    }
  }
  // The driver's key, the row (table and key): the columns the user's edit changes.
  std::map<QString, std::map<QString, QStringList>> changedBy;
  for (const char *window : kMatrixWindows) {
    for (const ServerChange &change : ServerChangesOf(QLatin1String(window))) {
      const auto &[before, after] = undisturbed.at(QLatin1String(change.Key));
      for (const WrittenRow &row : windowRows[QLatin1String(window)]) {
        const std::optional<QVariantMap> was = rowIn(before, row);
        const std::optional<QVariantMap> is = rowIn(after, row);
        if (!was || !is)
          continue;
        QStringList &changed = changedBy[QLatin1String(change.Key)][row.table + row.where()];
        for (auto it = is->begin(); it != is->end(); ++it)
          if (was->value(it.key()) != it.value())
            changed << it.key().toUpper();
      }
    }
  }

  int n = 0;
  int kept = 0;
  for (const bool bKeptFirst : {false, true})
    for (const char *window : kMatrixWindows) {
      const std::vector<WrittenRow> &rows = windowRows[QLatin1String(window)];
      for (const ServerChange &change : ServerChangesOf(QLatin1String(window))) {
        const QString key = QLatin1String(change.Key);
        const ChangeDriver &d = drivers.at(key);
        SCOPED_TRACE(key.toStdString() + (bKeptFirst ? ", Done again after a kept change" : ""));
        UnknownChanges().clear();
        sql("UPDATE MBXEXT SET PASSWORD = '1234' WHERE MAILBOX = '101'");
        restoreSignature();
        d.prepare(*this);
        ASSERT_FALSE(d.held(*this)) << "the change is still to be made";
        // What the rows hold before the other writer comes, to put back after the cell.
        std::vector<std::optional<QVariantMap>> before;
        for (const WrittenRow &row : rows)
          before.push_back(rowNow(row));
        // column -> the other writer's value, per row
        std::vector<std::map<QString, QVariant>> written(rows.size());
        bool closed = false;
        std::optional<suite::test::ShortTimeouts<plat::net::FtpControl>> shortTimeouts;
        if (bKeptFirst)
          shortTimeouts.emplace(1);
        run(d, [&](QWidget *w) {
          if (bKeptFirst) {
            // The user's Done first, its answer lost after the server took it and the server not
            // to be read back: the window keeps the change ("may have been stored") and stays.
            d.edit(w);
            const QString command = QLatin1String(change.Command);
            server.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::Lost);
            server.setErrorReply(QStringLiteral("DCMD XMLS"),
                                 QStringLiteral("500 Server Error: busy"));
            server.setErrorReply(QStringLiteral("LIST"), QStringLiteral("450 Listing unavailable"));
            server.faults().setErrorReplyFrom(command, QStringLiteral("PASS"),
                                              QStringLiteral("421 Service not available"));
            MsgBoxRecorder::clear();
            dialogs_test::click(w, QLatin1String(d.done));
            server.clearFaults();
            EXPECT_TRUE(HasUnknownChanges(d.dialog)) << boxes().join('\n').toStdString();
            if (!w->isVisible()) {
              ADD_FAILURE() << "the window stays open with what it kept";
              return;
            }
          }
          // The other writer, while the window is open with what it loaded.
          for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!before[i])
              continue;
            const QStringList changed = changedBy[key][rows[i].table + rows[i].where()];
            QStringList sets;
            for (const SchemaColumn *column : otherWritersColumns(rows[i])) {
              const QString name = QLatin1String(column->name);
              if (changed.contains(name.toUpper()))
                continue;
              QVariant now;
              for (auto it = before[i]->begin(); it != before[i]->end(); ++it)
                if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                  now = it.value();
              sets << QLatin1Char('"') + name + QStringLiteral("\" = ") +
                          otherWritersValue(*column, now, ++n);
            }
            if (sets.isEmpty())
              continue;
            sql((QStringLiteral("UPDATE ") + rows[i].table + QStringLiteral(" SET ") +
                 sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + rows[i].where())
                    .toUtf8()
                    .constData());
            const std::optional<QVariantMap> now = rowNow(rows[i]);
            for (const QString &set : sets) {
              const QString name = set.section(QLatin1Char('"'), 1, 1);
              for (auto it = now->begin(); it != now->end(); ++it)
                if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                  written[i][it.key()] = it.value();
            }
          }
          if (!bKeptFirst)
            d.edit(w);
          closed = doneCloses(d, w);
        });
        shortTimeouts.reset();
        EXPECT_TRUE(closed) << boxes().join('\n').toStdString();
        EXPECT_TRUE(d.held(*this)) << "the user's change is stored";
        EXPECT_FALSE(HasUnknownChanges(d.dialog)) << "nothing is left kept";
        for (std::size_t i = 0; i < rows.size(); ++i) {
          const std::optional<QVariantMap> after = rowNow(rows[i]);
          if (!after)
            continue;
          for (const auto &[column, value] : written[i]) {
            ++kept;
            EXPECT_EQ(shown(after->value(column)), shown(value))
                << rows[i].table.toStdString() << "." << column.toStdString()
                << " lost the other writer's value";
          }
          // The row as it was before the other writer, for the next cell.
          QStringList sets;
          for (const auto &[column, value] : written[i])
            sets << QLatin1Char('"') + column + QStringLiteral("\" = ") +
                        sqlLiteral(before[i]->value(column));
          if (!sets.isEmpty())
            sql((QStringLiteral("UPDATE ") + rows[i].table + QStringLiteral(" SET ") +
                 sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + rows[i].where())
                    .toUtf8()
                    .constData());
        }
        suite::test::cancelModalWaits();
      }
    }
  // The rows of the four windows: the mailbox row and its directory entry, a notification rule, a
  // locator number, a greeting rule and the advanced settings, each with columns left alone.
  std::set<QString> tables;
  for (const auto &[window, rows] : windowRows)
    for (const WrittenRow &row : rows)
      tables.insert(row.table);
  EXPECT_EQ(tables, (std::set<QString>{
                        QStringLiteral("MBXEXT"), QStringLiteral("EmailDirectory"),
                        QStringLiteral("NotifyRules"), QStringLiteral("LocatorNumbers"),
                        QStringLiteral("GreetingRules"), QStringLiteral("UserAdvancedSettings")}));
  EXPECT_GT(kept, 200);
}

} // namespace
