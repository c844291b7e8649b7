#pragma once

// What the player's tests share: a fresh settings store per test, the simulator with the
// test-mode switch pointing the mail controls at it, and pictures of the windows.

#include "tests/support/ModalDriver.h"
#include "tools/server_sim/ServerSim.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace zrktest {

// The settings file as it lies on disk.
QString settingsFile();
QString settingsText();
// Saves the window, drawn offscreen, as <name>.png beside the build.
void picture(QWidget *window, const QString &name);
// A .ZRK voice message written by the converter.
QString writeMessage(const QString &path, const QString &to, const QString &from,
                     const QString &date, int flags, const QString &subject);

// The message files of a mailbox on the simulator (names in its messages/<d>/<d>/ folder).
QStringList serverMessages(const sim::ServerSim &server, const QString &mailbox);

class PlayerFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the simulator and points the settings and the mail ports at it.
  void startServer();
  // Logs the player on as the simulator's mailbox 101 (password 1234) and points the data
  // service port at the simulator.
  void useMailbox101();
  QString dir;
  sim::ServerSim server;
};

} // namespace zrktest
