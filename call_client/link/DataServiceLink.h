#pragma once

// What HoxClient's and HoxConfig's data-service clients share: the control made per task, the
// locate, the logon with the user's prompt folder, the logoff, the extract download and the
// command-file listing. The owner gives its class name (the "<class>.<procedure>" of its log
// lines and raised errors), its log call and where its program keeps the login; every line
// written here is a data-service event.

#include "platform/db/Recordset.h"
#include "platform/runtime/Error.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plat::net {
class FtpControl;
}

namespace hox {

struct DataServiceListingRow {
  QString name;
  QString size;
  QString time;
};

class DataServiceLink {
public:
  // category, level, text, "<class>.<procedure>"
  using LogCall = std::function<void(int, int, const QString &, const QString &)>;
  // HoxConfig lists files only, their names in lower case; HoxClient keeps what the server sends.
  enum class Listing { AsListed, FilesLowerCase };
  struct Login {
    QString host;
    QString user;
    QString password;
  };
  // The program's login as it stands when a logon is made.
  using LoginSource = std::function<Login()>;

  DataServiceLink(QString className, LogCall log, Listing form, LoginSource programLogin);
  ~DataServiceLink();

  // The values a logon uses: those given to setLogin, else the program's login.
  QString host() const;
  QString user() const;
  QString password() const;
  void setLogin(const QString &host, const QString &user, const QString &password);
  // The window whose command uses the link, named by the caller: the waits of its controls (and
  // of the conversions it runs) are that window's. A link no window names waits for no window.
  void setWindow(QWidget *window);
  QWidget *window() const { return m_window.data(); }

  const std::vector<DataServiceListingRow> &listing() const { return m_listing; }
  // The data service's port: SUITE_FTP_PORT when it holds a port number, else 21.
  static int DataServicePort();
  // "<what>, Error: <number>, Description: <description>"
  static QString formatError(const QString &what, int number, const QString &description);

protected:
  // True when the data service at host accepts a logon as user with pass; leaves no connection.
  bool locate(const QString &user, const QString &pass, const QString &host);
  // A new control logged on; a failure is logged and raised as "Error Logging on to DataServer"
  // with the control left in place.
  void logOn(const QString &user, const QString &pass, const QString &host);
  // Makes HOX/UserPrompts/<user> when it is missing; a failure to make it is raised as it came.
  void ensurePromptFolder(const QString &user);
  // Logs off and lets the control go; never raises. What the goodbye raised is returned (after
  // it is logged): an answer out of step there means the last exchange's answer may not have
  // been its own, so the caller must not count that exchange as done.
  std::optional<plat::Error> logOff();
  // The four extract queries, then the server database into target.
  void downloadSysData(const QString &target);
  // CFiles/*.cf into rsCommandFiles (made anew with the one field "Name").
  void listCommandFiles(plat::db::Recordset &rsCommandFiles);
  void requireLogon() const;
  void logLine(int category, int level, const QString &text, const QString &procedure) const;
  QString source(const QString &procedure) const;

  std::unique_ptr<plat::net::FtpControl> m_uctlFTPPort;
  std::vector<DataServiceListingRow> m_listing;

private:
  std::unique_ptr<plat::net::FtpControl> newControl(const QString &user, const QString &password);

  QString m_className;
  LogCall m_log;
  Listing m_form;
  LoginSource m_programLogin;
  std::optional<Login> m_login;
  QPointer<QWidget> m_window;
};

} // namespace hox
