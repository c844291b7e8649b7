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

} // namespace
