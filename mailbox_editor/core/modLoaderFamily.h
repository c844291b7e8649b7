#pragma once

// What every settings loader of the main window does alike: log on to the data service, have the
// server make the extract tables, download the server's scratch database as the local cache, log
// off, open the cache, and report a failed step in the family's words. The loaders themselves
// are the main window's procedures (frmMain calls them); their bodies live beside this file.

#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

#include <memory>

class QProgressBar;
class QStatusBar;
class QWidget;

class QObject;

namespace plat::ui {
class WaitGuard;
}

namespace tlx {

class clsDataServer;

// The main window's status text and progress bar, which a loader writes while it runs. Either
// may be missing. Window: the window whose command runs the load; its close waits for the load's
// connection. Without it the window is the one holding the status bar (or the progress bar); a
// view of none of them is a load of no window.
struct LoaderView {
  QStatusBar *StatusBar1 = nullptr;
  QProgressBar *ProgressBar1 = nullptr;
  QWidget *Window = nullptr;

  QWidget *OwnerWindow() const;

  void SetStatus(const QString &strText) const;
  void SetProgress(int intValue) const;
  void ShowProgress(bool bVisible) const;
};

inline constexpr const char *kConnectingText = "Connecting to server...";
inline constexpr const char *kLogonFailedText = "Error connecting to Selvane Dataserver.";
inline constexpr const char *kReadFailedText = "Unable to read info from server.";

// One load: its data-service connection and its cache connection. Whatever ends the load, the
// destructor releases both (releasing the data-service connection logs it off). From start to end
// the load is a wait of its window (or of no window): a wait in it the user cut short (Escape, the
// close, the program's end) keeps the load cut, whichever step failed.
class SettingsLoad {
public:
  explicit SettingsLoad(const LoaderView &view);
  ~SettingsLoad();
  SettingsLoad(const SettingsLoad &) = delete;
  SettingsLoad &operator=(const SettingsLoad &) = delete;

  void Progress(int intValue) const { m_view.SetProgress(intValue); }
  // The window the load is for: its boxes are that window's.
  QWidget *OwnerWindow() const { return m_view.OwnerWindow(); }

  // Hourglass, "Connecting to server...", progress bar shown at 0.
  void Begin() const;
  // A new data-service connection logged on as the logged-in mailbox. On failure the family's
  // message "Error connecting to Selvane Dataserver." has been shown.
  bool Logon();
  // Sends one extract statement; on failure "Unable to read info from server." has been shown.
  bool Extract(const QString &strStatement);
  // Sends each statement in turn and moves the progress bar to its value after it; stops at the
  // first failure, whose message Extract has shown.
  struct ExtractStep {
    QString strStatement;
    int intProgress;
  };
  bool ExtractAll(std::initializer_list<ExtractStep> steps);
  // "$p\selvane.mdb" over the local cache; on failure the same message.
  bool DownloadCache();
  // Logs off and releases the data-service connection.
  void Logoff();
  // The open connection of this load (no connection before Logon, after Logoff or a failure).
  clsDataServer *Server() const { return m_ds.get(); }

  // Opens the cache just downloaded; raises plat::Error when it cannot.
  plat::db::Connection &OpenCache();
  plat::db::Connection &Cache() { return m_cn; }
  void CloseCache();

  // A failed step: normal pointer and empty status, the message, then the progress bar hidden.
  // A load whose user cut its waits short (the window's close, Escape, the program's end) ends
  // with no message.
  void Fail(const QString &strMessage, int intFlags) const;
  // "Unable to read info from server." as a failed step; a server that did not answer within the
  // reply time-out is named so on a line of its own.
  void FailRead() const;
  // The end of a load without a message: normal pointer, empty status, progress bar hidden.
  void End() const;

private:
  LoaderView m_view;
  std::unique_ptr<plat::ui::WaitGuard> m_wait;
  std::unique_ptr<clsDataServer> m_ds;
  QString m_strReply;
  plat::db::Connection m_cn;
};

// "The server did not answer within <n> seconds.": what a read that timed out tells, in words.
QString NoAnswerText(int intSeconds);

// The collection of names, keyed by themselves without regard to case, refuses a second entry
// with plat::Error 457.
void AddKeyed(QStringList &list, const QString &strName);
// "Error <number> <description> loading <strWhat>!" (exclamation icon, OK).
void ShowLoadError(const QObject *owner, const plat::Error &err, const QString &strWhat);
// Adds Yes/No columns to a cache table: never Null, False in every row until set.
void AddFlagColumns(plat::db::Connection &cn, const QString &strTable,
                    std::initializer_list<const char *> columns);

// A load from Begin on: body runs the steps and returns the result, showing its own failures.
// A load that succeeds, and one that an unexpected error (a cache that cannot be opened, say)
// ends, close without a message.
bool RunLoad(const LoaderView &view, const std::function<bool(SettingsLoad &load)> &body);

} // namespace tlx
