/*
 * Carries out the data-service work that the two programs' clients share, using one FtpControl per
 * task. newControl builds each control, ties its DirList signal to m_listing and sets the port and
 * credentials. locate uses a throwaway control. logOn keeps its control in m_uctlFTPPort, which
 * ensurePromptFolder, downloadSysData and listCommandFiles then need until logOff lets it go;
 * requireLogon raises error 91 when it is absent. Each failure is written as one error line
 * through the owner's log call, with the source "<class>.<procedure>", before it is raised again
 * or returned.
 */
#include "call_client/link/DataServiceLink.h"

#include "call_client/link/HoxLogWriter.h"
#include "platform/net/FtpControl.h"
#include "platform/runtime/Error.h"
#include "platform/ui/WaitGuard.h"

namespace hox {

DataServiceLink::DataServiceLink(QString className, LogCall log, Listing form,
                                 LoginSource programLogin)
    : m_className(std::move(className)), m_log(std::move(log)), m_form(form),
      m_programLogin(std::move(programLogin)) {}

DataServiceLink::~DataServiceLink() = default;

// A control that logOn already made is handed to the new window too, so a window named after the
// logon still owns that control's waits; controls made later take the window in newControl.
void DataServiceLink::setWindow(QWidget *window) {
  m_window = window;
  if (m_uctlFTPPort)
    plat::ui::WaitGuard::belongsTo(m_uctlFTPPort.get(), window);
}

QString DataServiceLink::host() const {
  // A login given through setLogin wins for all three values; without one, each call asks the
  // program's login source anew, so a change there shows on the next read.
  return m_login ? m_login->host : m_programLogin().host;
}
QString DataServiceLink::user() const {
  return m_login ? m_login->user : m_programLogin().user;
}
QString DataServiceLink::password() const {
  return m_login ? m_login->password : m_programLogin().password;
}

void DataServiceLink::setLogin(const QString &host, const QString &user, const QString &password) {
  m_login = Login{host, user, password};
}

// Any value that is not a whole number in 1..65535 falls back to 21: an unset variable, "0" or
// "70000" all give 21, while "2121" gives 2121.
int DataServiceLink::DataServicePort() {
  bool ok = false;
  const int port = qEnvironmentVariable("SUITE_FTP_PORT").toInt(&ok);
  return ok && port >= 1 && port <= 65535 ? port : 21;
}

QString DataServiceLink::source(const QString &procedure) const {
  return m_className + QLatin1Char('.') + procedure;
}

void DataServiceLink::logLine(int category, int level, const QString &text,
                              const QString &procedure) const {
  m_log(category, level, text, source(procedure));
}

// For example, what "Error Locating DataServer", number 5 and description "x" give "Error Locating
// DataServer, Error: 5, Description: x".
QString DataServiceLink::formatError(const QString &what, int number, const QString &description) {
  return QStringLiteral("%1, Error: %2, Description: %3").arg(what).arg(number).arg(description);
}

// Every operation that needs a logon calls this first, inside its own try, so a missing control is
// logged and raised there like any other failure.
void DataServiceLink::requireLogon() const {
  if (!m_uctlFTPPort)
    throw plat::Error(91, QStringLiteral("Object variable or With block variable not set"));
}

std::unique_ptr<plat::net::FtpControl> DataServiceLink::newControl(const QString &user,
                                                                   const QString &password) {
  auto control = std::make_unique<plat::net::FtpControl>();
  if (m_window)
    plat::ui::WaitGuard::belongsTo(control.get(), m_window);
  // Each listed entry is appended to m_listing, which is shared by all controls of this link, so
  // callers clear it before a listing. AsListed keeps directories and the server's letter case;
  // FilesLowerCase drops directories and lowers the name. The size is kept as text. The control is
  // the connection's context, so the handler goes with the control.
  QObject::connect(
      control.get(), &plat::net::FtpControl::DirList, control.get(),
      [this](const QString &, const QString &FileName, bool IsDir, qint64 FileSize,
             const QString &FileTime) {
        if (m_form == Listing::AsListed)
          m_listing.push_back({FileName, QString::number(FileSize), FileTime});
        else if (!IsDir)
          m_listing.push_back({FileName.toLower(), QString::number(FileSize), FileTime});
      });
  // The port and credentials are set before any action; the host is left to the caller.
  control->setRemotePort(DataServicePort());
  control->setUser(user);
  control->setPassword(password);
  return control;
}

bool DataServiceLink::locate(const QString &user, const QString &pass, const QString &host) {
  bool located = false;
  // A local control: m_uctlFTPPort is untouched, so a logon already in place survives a locate.
  auto control = newControl(user, pass);
  control->setRemoteHost(host);
  try {
    control->setAction(plat::net::FtpControl::ActLogon);
    located = true;
    logLine(CatConn, LevelDetailed, QStringLiteral("DataServer Located"),
            QStringLiteral("LocateDataServer"));
  } catch (const plat::Error &e) {
    logLine(CatErro, LevelStandard,
            formatError(QStringLiteral("Error Locating DataServer"), e.number(), e.description()),
            QStringLiteral("LocateDataServer"));
  }
  // The logoff runs whether or not the logon succeeded, and what it raises is swallowed, so the
  // result reflects the logon alone.
  try {
    if (control->Connected())
      control->setAction(plat::net::FtpControl::ActLogoff);
  } catch (const plat::Error &) {
  }
  control->setWinsockLoaded(false);
  return located;
}

void DataServiceLink::logOn(const QString &user, const QString &pass, const QString &host) {
  // Replaces any control kept from an earlier logon; the new one stays in place even when the
  // logon below fails.
  m_uctlFTPPort = newControl(user, pass);
  m_uctlFTPPort->setRemoteHost(host);
  try {
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActLogon);
  } catch (const plat::Error &e) {
    logLine(
        CatErro, LevelStandard,
        formatError(QStringLiteral("Error Logging on to DataServer"), e.number(), e.description()),
        QStringLiteral("Logon"));
    // The raised error keeps the control's number but carries the fixed text as its description;
    // the control's own description is only in the log line above.
    throw plat::Error(e.number(), QStringLiteral("Error Logging on to DataServer"),
                      source(QStringLiteral("Logon")));
  }
  logLine(CatConn, LevelDetailed, QStringLiteral("DataServer Logon Successful"),
          QStringLiteral("Logon"));
}

// The folder counts as present when, from the root, the move into HOX/UserPrompts/<user> raises
// nothing. Any raise there, whatever its cause, leads to the make below.
void DataServiceLink::ensurePromptFolder(const QString &user) {
  try {
    m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
    m_uctlFTPPort->setRemotePath(QStringLiteral("HOX/UserPrompts/") + user);
    return;
  } catch (const plat::Error &) {
  }
  // Back to the root, so that the relative path below resolves from the same place as the first
  // try.
  m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
  m_uctlFTPPort->setRemotePath(QStringLiteral("HOX/UserPrompts"));
  m_uctlFTPPort->setRemoteFile(user);
  // The new folder is the remote file name inside HOX/UserPrompts; nothing from here on is caught.
  m_uctlFTPPort->setAction(plat::net::FtpControl::ActMakeDirectory);
  logLine(CatSyst, LevelStandard, QStringLiteral("User Directory Created On DataServer"),
          QStringLiteral("Logon"));
}

// The logoff line is written in every case, also when no control existed, and the control is reset
// even after a failed goodbye.
std::optional<plat::Error> DataServiceLink::logOff() {
  std::optional<plat::Error> failure;
  if (m_uctlFTPPort) {
    try {
      // A goodbye is sent only while the control reports a connection.
      if (m_uctlFTPPort->Connected())
        m_uctlFTPPort->setAction(plat::net::FtpControl::ActLogoff);
    } catch (const plat::Error &e) {
      failure = e;
      logLine(CatErro, LevelStandard,
              formatError(QStringLiteral("Error Logging off from DataServer"), e.number(),
                          e.description()),
              QStringLiteral("Logoff"));
    }
    m_uctlFTPPort.reset();
  }
  logLine(CatDisc, LevelDetailed, QStringLiteral("DataServer Logoff"), QStringLiteral("Logoff"));
  return failure;
}

void DataServiceLink::downloadSysData(const QString &target) {
  const QString procedure = QStringLiteral("GetSLSysData");
  try {
    requireLogon();
    m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
    // The four DCMD QRY commands go out in this order before the download; a failure in any of
    // them skips the rest and the download.
    for (const char *query :
         {"qryMakeTmpCOS", "qryMakeTmpMBXEXT", "qryMakeTmpMENUS", "qryMakeTmpTIMECTRL"})
      m_uctlFTPPort->setCommand(QStringLiteral("DCMD QRY ") + QLatin1String(query));
    m_uctlFTPPort->setRemoteFile(QStringLiteral("$p/selvane.mdb"));
    m_uctlFTPPort->setLocalFile(target);
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActDownload);
  } catch (const plat::Error &e) {
    logLine(CatErro, LevelStandard,
            formatError(QStringLiteral("Error Downloading SysData From DataServer"), e.number(),
                        e.description()),
            procedure);
    // Unlike logOn, the raised error keeps the control's own description.
    throw plat::Error(e.number(), e.description(), source(procedure));
  }
  logLine(CatSyst, LevelDebug, QStringLiteral("SysData Downloaded from DataServer"), procedure);
}

void DataServiceLink::listCommandFiles(plat::db::Recordset &rsCommandFiles) {
  const QString procedure = QStringLiteral("GetCommandFiles");
  try {
    requireLogon();
    // Cleared first because the DirList handler only appends.
    m_listing.clear();
    m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
    m_uctlFTPPort->setRemotePath(QStringLiteral("CFiles"));
    m_uctlFTPPort->setRemoteFile(QStringLiteral("*.cf"));
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActListDirectory);
    // The recordset is replaced only after the listing succeeded; an error before this line leaves
    // the caller's recordset as it was.
    rsCommandFiles = plat::db::Recordset::createDetached({QStringLiteral("Name")});
    for (const DataServiceListingRow &row : m_listing) {
      rsCommandFiles.addNew();
      rsCommandFiles.setField(0, row.name);
      rsCommandFiles.update();
    }
    // An empty listing leaves a recordset with no rows and no move.
    if (rsCommandFiles.recordCount() > 0)
      rsCommandFiles.moveFirst();
  } catch (const plat::Error &e) {
    logLine(CatErro, LevelStandard,
            formatError(QStringLiteral("Error Downloading Command Files From DataServer"),
                        e.number(), e.description()),
            procedure);
    throw plat::Error(e.number(), e.description(), source(procedure));
  }
  logLine(CatSyst, LevelDebug, QStringLiteral("Command File Listing Downloaded from DataServer"),
          procedure);
}

} // namespace hox
