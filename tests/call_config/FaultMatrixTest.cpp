// HoxConfig's road of a recording under each fault of the simulator's data service: the user
// records a new prompt and saves it, which uploads it. Every fault ends in one message, the
// error is in the log, the recorder stays open with the recording, and once the server behaves
// Save uploads it.

#include "tests/call_config/RecorderFixture.h"

#include "call_config/frmRecord.h"
#include "platform/media/WaveData.h"
#include "platform/media/WaveDevice.h"
#include "platform/net/FtpControl.h"
#include "tests/support/ShortTimeouts.h"

#include <QLineEdit>
#include <QPushButton>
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

} // namespace
