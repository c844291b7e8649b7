#pragma once

// HoxConfig's data-service client: the login's check, the editor's start-up download (system
// extract, command files, prompts) and the prompt uploads and deletions. One object serves one
// task: Logon, the operations, Logoff. Every transfer completes inside the call while the event
// loop runs. Failures are logged and raised again as plat::Error with the failing step's number,
// the source "clsFTP.<procedure>".

#include "call_client/link/DataServiceLink.h"
#include "call_config/modServerChanges.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace hoxcfg {

class clsFTP : public QObject, private hox::DataServiceLink {
  Q_OBJECT
public:
  // Files only, the name in lower case, the time as the listing shows it.
  using ListingRow = hox::DataServiceListingRow;

  explicit clsFTP(QObject *parent = nullptr);
  ~clsFTP() override;

  // True when the data service at Host accepts a logon as User with Pass; leaves no connection.
  bool LocateDataServer(const QString &User, const QString &Pass, const QString &Host);
  // Logs on as the extension with the login password and makes sure HOX/UserPrompts/<extension>
  // exists. Raises "Error Logging on to DataServer".
  void Logon();
  // Logs off; never fails.
  void Logoff();
  // The four extract queries, then the server database into Temp/CfgSysData.mdb.
  void GetSLSysData();
  // CFiles/*.cf into rsCommandFiles (made anew with the one field "Name").
  void GetCommandFiles(plat::db::Recordset &rsCommandFiles);
  // Replaces the Prompts folder's wave files by the server's prompts, each dated with its
  // server time; a local prompt the server no longer lists goes. A listed name that is not a
  // plain "<name>.vox", or a prompt the server refuses to give, is skipped and logged (a local
  // copy of it stays) and named in MissingPrompts; a lost connection still raises.
  void GetPrompts();
  // A prompt the last GetPrompts skipped.
  struct MissingPrompt {
    QString serverName;
    // The listed name is none a prompt can have: no download will ever fetch it. Otherwise its
    // download failed, and the next start tries it again.
    bool badName = false;
    QString why; // what happened, in words
  };
  const std::vector<MissingPrompt> &MissingPromptsWhy() const { return m_missingPrompts; }
  // Their server names, in the listing's order.
  QStringList MissingPrompts() const;
  // Converts Prompts/<strPrompt>.wav and uploads it as <strPrompt>.vox.
  void SavePrompt(const QString &strPrompt);
  // strPrompt is "<name>.wav": deletes <name>.vox on the server, then Temp/<name>.vox and
  // Prompts/<name>.wav. A prompt the server no longer lists counts as deleted on the server.
  void DeletePrompt(const QString &strPrompt);
  // The same for a name as the server's listing gave it ("<name>.vox"), plain or not: the way
  // to remove a prompt the start could not fetch.
  void DeleteServerPrompt(const QString &serverName);
  // Only the server's part of it: the local copies stay (RemoveLocalPrompt, once the server is
  // read back without the file).
  void DeleteOnServer(const QString &serverName);
  // Temp/<name>.vox and Prompts/<name>.wav of a server name "<name>.vox". Raises plat::Error.
  static void RemoveLocalPrompt(const QString &serverName);
  // What the prompt folder holds of serverName: absent, the bytes of sentFile, or another file
  // (any file when sentFile is empty); names compare without regard to case. Raises.
  PromptHeld HeldOnServer(const QString &serverName, const QString &sentFile);
  // Those of serverNames the prompt folder holds, read in one listing. Raises.
  QStringList HeldOnServer(const QStringList &serverNames);

  // The values the class logs on with; by default g_strSBIPAddress, g_strExtension and the
  // login password.
  using DataServiceLink::host;
  using DataServiceLink::password;
  using DataServiceLink::setLogin;
  using DataServiceLink::setWindow;
  using DataServiceLink::user;

  using DataServiceLink::listing;
  // True for "<name>.vox" whose name follows the prompt-name rule (hox::IsValidPromptName).
  static bool IsPlainPromptName(const QString &name);
  // The longest prompt name, in bytes of the local file names, whose files the program can all
  // make and fetch back: the file-name limit of the Temp and Prompts folders less the longest
  // suffix put after the name there (the download's partial "<name>.vox.part-XXXXXX").
  static int PromptNameByteLimit();
  // True when name (without extension) is within PromptNameByteLimit.
  static bool PromptNameFits(const QString &name);

private:
  void changeToPromptFolder();
  // The prompt folder's listing.
  std::vector<ListingRow> PromptFolderRows();
  // True when the listing's row is serverName.
  static bool Lists(const ListingRow &row, const QString &serverName);
  // The prompt folder's names, as stored, that are serverName but for letter case and blanks at
  // either end.
  QStringList ServerNamesFor(const QString &serverName);

  std::vector<MissingPrompt> m_missingPrompts;
};

} // namespace hoxcfg
