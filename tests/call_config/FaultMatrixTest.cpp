// HoxConfig's road of a recording under each fault of the simulator's data service: the user
// records a new prompt and saves it, which uploads it. Every fault ends in one message, the
// error is in the log, the recorder stays open with the recording, and once the server behaves
// Save uploads it.

#include "tests/call_config/RecorderFixture.h"

#include "call_config/frmConfig.h"
#include "call_config/frmRecord.h"
#include "call_config/modMain.h"
#include "platform/db/Connection.h"
#include "platform/media/WaveData.h"
#include "platform/media/WaveDevice.h"
#include "platform/net/FtpControl.h"
#include "tests/support/ShortTimeouts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <functional>

namespace {

using hoxcfg::frmRecord;

// A new prompt recorded and saved, under each fault.
using ConfigFaults = cfgtest::RecorderFixture;

TEST_F(ConfigFaults, ANewPromptUnderEachFaultIsToldAndSavedAgainOnceTheServerBehaves) {
  const struct {
    const char *name;
    std::function<void(sim::ServerSim &)> fault;
  } cases[] = {
      {"refused log-on", [](sim::ServerSim &s) { s.setRefuseLogin(true); }},
      {"error reply",
       [](sim::ServerSim &s) {
         s.setErrorReply(QStringLiteral("STOR"), QStringLiteral("552 Disk full"));
       }},
      {"connection dropped mid-transfer",
       [](sim::ServerSim &s) { s.setDataDropAfterBytes(1000, QStringLiteral("STOR")); }},
      {"silent server", [](sim::ServerSim &s) { s.setSilentFrom(QStringLiteral("STOR")); }},
      {"garbage message",
       [](sim::ServerSim &s) {
         s.setMalformedReply(QStringLiteral("STOR"), sim::ServerSim::MalformedReply::NotAReply);
       }},
  };
  // The data service's reply time-out, 60 s as shipped, is 2 s here.
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QStringLiteral("fault%1").arg(++n);
    plat::ui::MsgBoxRecorder::clear();
    c.fault(server);
    frmRecord form;
    form.findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"))->setTimeSource(clock);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.txtPrompt->setFocus();
    QTest::keyClicks(form.txtPrompt, name);
    record(form, 2000);
    form.cmdSave->click();

    EXPECT_EQ(boxes(), QStringList{QStringLiteral("Error Saving Prompt, the Recording is Kept: "
                                                  "Press Save to Try Again.\r\nSee Log File for "
                                                  "Details.")});
    EXPECT_TRUE(logText().contains(QStringLiteral(" ERRO ")));
    EXPECT_TRUE(form.isVisible()) << "the recorder stays open with the recording";
    EXPECT_TRUE(form.cmdSave->isEnabled());
    EXPECT_FALSE(QFile::exists(serverPrompt(name + QStringLiteral(".vox"))))
        << "a cut upload never lands on the server";
    EXPECT_FALSE(QFile::exists(prompt(name + QStringLiteral(".wav"))))
        << "the Prompts folder lists only what the server holds";

    // Once the server behaves, the user presses Save again and the recording goes up.
    server.clearFaults();
    plat::ui::MsgBoxRecorder::clear();
    form.cmdSave->click();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(QFile::exists(serverPrompt(name + QStringLiteral(".vox")))) << errors();
    plat::media::WaveData kept;
    ASSERT_EQ(plat::media::readWaveFile(prompt(name + QStringLiteral(".wav")), kept),
              plat::media::WaveReadStatus::Ok);
    EXPECT_EQ(kept.frames(), 16000);
  }
}

// Every command of the configuration window that can meet an error after the start, with the
// error injected at its step: the working copy refusing the write (a trigger), the server
// refusing a deletion, a row the grid cannot show. Each is told once, the program still runs,
// and Done then stores what the session applied before it.
TEST_F(ConfigFaults, EveryCommandUnderAnErrorKeepsTheProgramAndTheAppliedWork) {
  execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) VALUES "
                         "('Mobile', 'Transfer to Phone Number', '5551234', 0, 1)"));
  execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
                         "('Ann Lee', '555-0142', 0, 'None', 'Send to My Voicemail')"));
  using hoxcfg::frmConfig;
  const auto refuse = [](const char *op, const char *table) {
    plat::db::Connection cn;
    cn.open(hoxcfg::g_strConfigCopyDB);
    cn.execute(QStringLiteral("CREATE TRIGGER fault BEFORE %1 ON %2 BEGIN "
                              "SELECT RAISE(ABORT, 'refused by the test'); END")
                   .arg(QLatin1String(op), QLatin1String(table)));
  };
  const auto pickRow = [](frmConfig *f, QTableView *grid, int row) {
    f->SetGridRow(grid, row);
    grid->clicked(grid->model()->index(row - 1, 1));
  };
  const struct {
    const char *name;
    std::function<void(frmConfig *)> arrange; // the fault, before the command
    std::function<void(frmConfig *)> command;
  } cases[] = {
      {"Apply", [&](frmConfig *) { refuse("UPDATE", "Options"); },
       [](frmConfig *f) {
         f->chkAutoMin->click();
         f->cmdApply->click();
       }},
      {"Done", [&](frmConfig *) { refuse("UPDATE", "Options"); },
       [](frmConfig *f) {
         f->chkAutoMin->click();
         f->cmdOk->click();
       }},
      {"new action saved", [&](frmConfig *) { refuse("INSERT", "Actions"); },
       [](frmConfig *f) {
         f->SSTab1->setCurrentIndex(frmConfig::TabActions);
         f->cmdNewAction->click();
         f->txtActionName->setText(QStringLiteral("Desk"));
         f->cboActionFunction->setCurrentIndex(1);
         f->txtActionNumber->setText(QStringLiteral("5550000"));
         f->cmdSaveAction->click();
       }},
      {"action deleted", [&](frmConfig *) { refuse("DELETE", "Actions"); },
       [&](frmConfig *f) {
         f->SSTab1->setCurrentIndex(frmConfig::TabActions);
         pickRow(f, f->gridActions, 2);
         f->cmdDeleteAction->click();
       }},
      {"contact saved", [&](frmConfig *) { refuse("UPDATE", "Contacts"); },
       [&](frmConfig *f) {
         f->SSTab1->setCurrentIndex(frmConfig::TabContacts);
         pickRow(f, f->gridContacts, 2);
         f->txtContactName->setText(QStringLiteral("Ann Lee-Ray"));
         f->cmdSaveContact->click();
       }},
      {"contact deleted", [&](frmConfig *) { refuse("DELETE", "Contacts"); },
       [&](frmConfig *f) {
         f->SSTab1->setCurrentIndex(frmConfig::TabContacts);
         pickRow(f, f->gridContacts, 2);
         f->cmdDeleteContact->click();
       }},
      {"button saved", [&](frmConfig *) { refuse("UPDATE", "Buttons"); },
       [&](frmConfig *f) {
         f->SSTab1->setCurrentIndex(frmConfig::TabButtons);
         pickRow(f, f->gridButtons, 2);
         f->txtButtonLabel->setPlainText(QStringLiteral("Desk"));
         f->cboButtonAction->setCurrentIndex(
             f->cboButtonAction->findText(QStringLiteral("Mobile")));
         f->cmdSaveButton->click();
       }},
      {"button cleared", [&](frmConfig *) { refuse("UPDATE", "Buttons"); },
       [&](frmConfig *f) {
         f->SSTab1->setCurrentIndex(frmConfig::TabButtons);
         pickRow(f, f->gridButtons, 1);
         f->cmdDeleteButton->click();
       }},
      {"prompt deleted",
       [this](frmConfig *) {
         server.setErrorReply(QStringLiteral("DELE"), QStringLiteral("550 Permission denied"));
       },
       [](frmConfig *f) {
         f->SSTab1->setCurrentIndex(frmConfig::TabPrompts);
         plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
         f->cmdDeletePrompt->click();
       }},
      {"actions row the grid cannot show",
       [](frmConfig *f) {
         f->m_rsActions.setAbsolutePosition(2);
         f->m_rsActions.setField(QStringLiteral("FIndex"), 9);
         f->m_rsActions.update();
       },
       [&](frmConfig *f) {
         f->SSTab1->setCurrentIndex(frmConfig::TabActions);
         pickRow(f, f->gridActions, 2);
       }},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    ended = false;
    exitCode = -1;
    frmConfig *form = openConfig();
    ASSERT_FALSE(hoxcfg::KillAppPending()) << errors();
    // The session's applied work: a time-out, applied before the fault.
    form->txtHold->setText(QString::number(100 + n));
    form->cmdApply->click();
    plat::ui::MsgBoxRecorder::clear();
    c.arrange(form);
    c.command(form);
    server.clearFaults();
    // Each failure is told once; a row the grid cannot show may instead show the value of a
    // new configuration, with no error at all.
    const QStringList told = boxes().filter(QStringLiteral("This was not done"));
    if (QLatin1String(c.name).startsWith(QLatin1String("actions row")))
      EXPECT_LE(told.size(), 1) << boxes().join('|').toStdString();
    else
      EXPECT_EQ(told.size(), 1) << boxes().join('|').toStdString();
    EXPECT_FALSE(ended) << boxes().join('|').toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->SaveFlag());

    // With the fault gone, Done stores what was applied.
    {
      plat::db::Connection cn;
      cn.open(hoxcfg::g_strConfigCopyDB);
      cn.execute(QStringLiteral("DROP TRIGGER IF EXISTS fault"));
    }
    if (QLatin1String(c.name).startsWith(QLatin1String("actions row"))) {
      // A row whose FIndex names no function is not stored: Done names it and stays.
      plat::ui::MsgBoxRecorder::clear();
      form->cmdOk->click();
      EXPECT_FALSE(ended);
      EXPECT_TRUE(boxes().join('|').contains(QStringLiteral("Mobile")))
          << boxes().join('|').toStdString();
      form->m_rsActions.setAbsolutePosition(2);
      form->m_rsActions.setField(QStringLiteral("FIndex"), 1);
      form->m_rsActions.update();
    }
    plat::ui::MsgBoxRecorder::clear();
    form->cmdOk->click();
    EXPECT_TRUE(ended) << boxes().join('|').toStdString();
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT HoldTimeOut FROM Options")).toInt(), 100 + n);
    config.reset();
  }
}

} // namespace
