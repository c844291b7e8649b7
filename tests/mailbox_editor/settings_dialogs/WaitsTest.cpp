// TLX's Done of the greetings dialog, uploading a new greeting, x what a user does meanwhile
// (the dialog closed as a window manager does it, Done again, a message box from a self-closing
// window), against a data service silent from the upload on: no crash, one upload on the wire,
// the recording still on disk, and Done stores it once the server behaves.

#include "DialogDriver.h"
#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/settings_dialogs/dlgEditGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgPlayRecord.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

namespace {

using namespace tlx;
using plat::ui::MsgBoxRecorder;
using suite::test::WaitAction;

QByteArray contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void pressKey(dlgPlayRecord *dlg, const char *key) {
  QTest::mouseClick(dlg->tlbMediaControl->widgetForAction(dlg->Key(QString::fromLatin1(key))),
                    Qt::LeftButton);
}

class TlxWaits : public dialogs_test::DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    gbSoundDevice = true;
  }
  void TearDown() override {
    suite::test::cancelModalWaits();
    gbSoundDevice = false;
    DialogTest::TearDown();
  }
  QString serverFile(const QString &name) const {
    return server.filesRoot() + QStringLiteral("/messages/1/0/") + name;
  }

  QStatusBar status;
  QProgressBar progress;
};

TEST_F(TlxWaits, DoneSurvivesWhatTheUserDoesMeanwhile) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  for (WaitAction action : {WaitAction::Close, WaitAction::Again, WaitAction::Box}) {
    SCOPED_TRACE(suite::test::waitActionName(action));
    ASSERT_TRUE(DSGetGreetings(LoaderView{&status, &progress})) << boxes().join('\n').toStdString();
    const QByteArray serverBefore = contents(serverFile(QStringLiteral("101.GRS")));
    MsgBoxRecorder::clear();
    dlgEditGreetings dlg;
    dlg.show();
    dlg.optSigOrStandard[1]->click();
    dialogs_test::onModal(QStringLiteral("dlgPlayRecord"), [](QWidget *w) {
      auto *rec = qobject_cast<dlgPlayRecord *>(w);
      pressKey(rec, "RECORD");
      plat::ui::pause(1200); // long enough that a busy machine still records something
      pressKey(rec, "STOP");
      rec->btnDone->click();
    });
    dlg.btnRecord->click();
    ASSERT_TRUE(gRecFiles[10].Changed);
    const QString local = gstrAppPath + gRecFiles[10].FileName;
    const QByteArray recorded = contents(local);
    ASSERT_FALSE(recorded.isEmpty());
    dlg.activateWindow();
    ASSERT_TRUE(plat::ui::waitFor([&] { return QApplication::activeWindow() == &dlg; }, 5000));

    server.clearTranscript();
    server.setSilentFrom(QStringLiteral("STOR"));
    auto fired = std::make_shared<bool>(false);
    auto answered = std::make_shared<bool>(false);
    bool visibleAfterClose = false;
    suite::test::whenSeen(
        server, QStringLiteral("ftp"), QStringLiteral("STOR"),
        [&, answered] {
          switch (action) {
          case WaitAction::Close:
            suite::test::closeAsWindowManager(&dlg);
            visibleAfterClose = dlg.isVisible();
            break;
          case WaitAction::Again:
            dlg.btnDone->click();
            break;
          case WaitAction::Box:
            suite::test::boxFromSelfClosingWindow(&dlg, answered);
            break;
          }
        },
        fired);
    dlg.btnDone->click();
    plat::ui::pause(300);
    server.clearFaults();

    ASSERT_TRUE(*fired);
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR")), 1);
    EXPECT_EQ(contents(local), recorded) << "the recording is still on disk";
    EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))), serverBefore);
    if (action == WaitAction::Close) {
      EXPECT_TRUE(visibleAfterClose) << "the close waits for Done";
      EXPECT_FALSE(dlg.isVisible()) << "and is carried out after it";
      continue;
    }
    if (action == WaitAction::Box) {
      EXPECT_TRUE(*answered);
    }
    ASSERT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.btnDone->isEnabled());
    MsgBoxRecorder::clear();
    dlg.btnDone->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))), recorded);
  }
}

} // namespace
