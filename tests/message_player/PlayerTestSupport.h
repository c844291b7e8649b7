#pragma once

// What the player's tests share: a fresh settings store per test, the simulator with the
// test-mode switch pointing the mail controls at it, and pictures of the windows.

#include "message_player/frmMain.h"
#include "tests/support/ModalDriver.h"
#include "tools/server_sim/ServerSim.h"

#include <QAction>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace zrktest {

// The settings file as it lies on disk.
QString settingsFile();
QString settingsText();
// Saves the window, drawn offscreen, as <name>.png beside the build.
void picture(QWidget *window, const QString &name);
// A .ZRK voice message written by the converter.
QString writeMessage(const QString &path, const QString &to, const QString &from,
                     const QString &date, int flags, const QString &subject);

// A tone of so many seconds put in place of what the panel would record, loaded as the window's
// new recording.
void recordTone(zrk::frmMain &w, double seconds = 0.5);

// The message files of a mailbox on the simulator (names in its messages/<d>/<d>/ folder).
QStringList serverMessages(const sim::ServerSim &server, const QString &mailbox);

class PlayerFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the simulator and points the settings (the server, mailbox 101) and the mail ports at
  // it.
  void startServer();
  // Logs the player on as the simulator's mailbox 101 (password 1234) and points the data
  // service port at the simulator.
  void useMailbox101();
  QString dir;
  sim::ServerSim server;
};

// The player's main window, started by the test and gone before the fixture ends.
class PlayerWindowFixture : public PlayerFixture {
protected:
  void TearDown() override;
  // A new window started on the command line; its start's result is kept in result.
  zrk::frmMain &start(const QString &commandLine);
  // The demo message the simulator mailed out, copied where the user saved it.
  QString demoMessage();
  // The letter of the shown message's state in its file name on the simulator.
  QString stateLetter() const;
  // A key of the player's toolbar.
  QAction *key(const char *name) const;

  std::unique_ptr<zrk::frmMain> window;
  zrk::frmMain::StartResult result = zrk::frmMain::StartResult::Running;
};

} // namespace zrktest
