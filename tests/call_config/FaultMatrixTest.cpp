// HoxConfig's road of a recording under each fault of the simulator's data service: the user
// records a new prompt and saves it, which uploads it. Every fault ends in one message, the
// error is in the log, the recording stays on disk, and once the server behaves it uploads.

#include "tests/call_config/RecorderFixture.h"

#include "call_config/clsFTP.h"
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

TEST_F(ConfigFaults, ANewPromptUnderEachFaultIsToldAndKeptOnDisk) {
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
    {
      frmRecord form;
      form.findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"))->setTimeSource(clock);
      form.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
      form.txtPrompt->setFocus();
      QTest::keyClicks(form.txtPrompt, name);
      record(form, 2000);
      form.cmdSave->click();
      EXPECT_FALSE(form.isVisible());
    }
    server.clearFaults();

    EXPECT_EQ(boxes(), QStringList{QStringLiteral("Error Saving Prompt, Terminating Prompt "
                                                  "Recording Process.\r\nSee Log File for "
                                                  "Details.")});
    EXPECT_TRUE(logText().contains(QStringLiteral(" ERRO ")));
    plat::media::WaveData kept;
    ASSERT_EQ(plat::media::readWaveFile(prompt(name + QStringLiteral(".wav")), kept),
              plat::media::WaveReadStatus::Ok)
        << "the recording is still on disk";
    EXPECT_EQ(kept.frames(), 16000);
    EXPECT_FALSE(QFile::exists(serverPrompt(name + QStringLiteral(".vox"))))
        << "a cut upload never lands on the server";

    // The kept recording uploads once the server behaves.
    hoxcfg::clsFTP ftp;
    ftp.Logon();
    ftp.SavePrompt(name);
    ftp.Logoff();
    EXPECT_TRUE(QFile::exists(serverPrompt(name + QStringLiteral(".vox")))) << errors();
  }
}

} // namespace
