#pragma once

// The prompt recorder's ground: HoxConfig logged on as 101 with a sound device, the prompts
// folder made, and a hand-turned clock for the null wave device, so a recording's length is
// what the test says.

#include "tests/call_config/ConfigTestSupport.h"

#include "audio_media/MediaPanelControls.h"
#include "call_config/frmRecord.h"
#include "call_config/modMain.h"
#include "platform/media/TimeSource.h"

#include <QAction>
#include <QDir>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <memory>

namespace cfgtest {

class RecorderFixture : public ConfigFixture {
protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    if (HasFatalFailure())
      return;
    hoxcfg::g_strExtension = QStringLiteral("101");
    hoxcfg::g_strSBIPAddress = QStringLiteral("127.0.0.1");
    hoxcfg::g_bSoundDevice = true;
    QDir().mkpath(hox::g_strPromptPath);
  }

  void click(hoxcfg::frmRecord &form, const char *keyText) {
    auto *toolbar = form.findChild<QToolBar *>(QStringLiteral("tlbMediaControl"));
    QAction *key = media_panel::findKey(toolbar, QString::fromLatin1(keyText));
    QTest::mouseClick(toolbar->widgetForAction(key), Qt::LeftButton);
  }
  // Records ms of the null device's sound.
  void record(hoxcfg::frmRecord &form, int ms) {
    click(form, "RECORD");
    clock->advance(ms);
    click(form, "STOP");
  }

  // A new start of the program: nothing of the last run's memory left (its end, its record of
  // unknown changes), its stop signals handled, logged in, the editor loaded on the Prompts tab.
  hoxcfg::frmConfig *newStart() {
    suite::test::cancelModalWaits();
    config.reset();
    hoxcfg::ResetProgramState();
    hoxcfg::SetProgramPaths(appFolder);
    hoxcfg::ConfigLog().setActive(true);
    hoxcfg::EndOnStopSignals();
    hox::g_strPassword = QStringLiteral("1234");
    hox::g_bLoggedIn = true;
    ended = false;
    plat::ui::MsgBoxRecorder::clear();
    hoxcfg::frmConfig *form = openConfig();
    EXPECT_FALSE(hoxcfg::KillAppPending()) << errors();
    form->SSTab1->setCurrentIndex(hoxcfg::frmConfig::TabPrompts);
    return form;
  }

  QString prompt(const QString &file) const {
    return hox::g_strPromptPath + QLatin1Char('/') + file;
  }
  QString serverPrompt(const QString &file) const {
    return server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101/") + file;
  }

  std::shared_ptr<plat::media::ManualTimeSource> clock =
      std::make_shared<plat::media::ManualTimeSource>();
};

} // namespace cfgtest
