#pragma once

// The editor's working copy of HoxConfig.mdb and its way back.

#include "call_client/link/HoxConfigRules.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace hoxcfg {

// A stamp of a file's content (a digest of its bytes); empty when it cannot be read.
QByteArray ConfigStamp(const QString &path);

// What the editor loaded: the configuration database's stamp as the working copy was made, a
// file holding the working copy's rows as the load left them (before any edit of the user), and
// the prompt files there were then.
struct LoadedConfig {
  QByteArray stamp;
  QString base;
  QStringList prompts;
  bool known() const { return !stamp.isEmpty() && !base.isEmpty(); }
};

// How a save keeps the rules of HoxConfig.mdb's values (HoxConfigRules.h).
struct SaveRules {
  // The rules' context as the save runs: the dial restriction, the prompt files there are now.
  hox::config::RuleContext context;
  // Puts a conflict between the user's changes and another program's to the user: true keeps the
  // user's change (Yes), false the other program's. Unset: the user's change is kept.
  std::function<bool(const QString &question)> ask;
  // The answers given, by question: a conflict met again (the file changed while its question
  // was open, the save tried again) is not put twice. Shared by the copies of the rules.
  std::shared_ptr<QHash<QString, bool>> answers = std::make_shared<QHash<QString, bool>>();
};

// What a save stored otherwise than the working copy held, each named for the user.
struct SaveOutcome {
  // Changes of the user not stored: the database had changed them too, or the user chose to keep
  // the other program's ("Options.HoldTimeOut", "Actions: Desk").
  QStringList notWritten;
  // Changed rows the rules refuse, not stored (the row keeps its stored values), each with the
  // refusal ("Action: Out: Invalid Phone Number Specified! ...").
  QStringList refused;
  // Rows the save changed so that every reference names a row or prompt that exists and no
  // unique name repeats ("Button# 4 was cleared: the action Desk no longer exists").
  QStringList madeWhole;
  // Rows the save would have made name a prompt whose change the session's record holds
  // unconfirmed (the server could not be read for it), not stored: the row keeps its stored
  // values ("Button# 2 (the prompt afterhours.wav)").
  QStringList unconfirmed;
};

// The buttons and contacts of the configuration database (not the working copy) that name the
// prompt file wave, letter case aside: "Button# 4", "Contact: Ann", in table order. A prompt a
// stored row names is not deleted, or a Cancel would leave the database naming a prompt that is
// gone. Raises plat::Error when the database cannot be read.
QStringList StoredPromptUsers(const QString &master, const QString &wave);

// Copies the configuration database over the working copy (private to the user). Raises
// plat::Error when it cannot.
void MakeConfigCopy(const QString &master, const QString &copy);

// Puts the working copy in the configuration database's place. The columns HoxClient writes
// (LoggingDetail, its windows' positions, the login's Extension, SBIPAddress, SBPort, SavePass
// and Password) are first taken from the current database, so a save never puts back older
// values; when SavePass was on as the copy was made (savePassWasOn) and the copy turned it off,
// the copy's SavePass 0 and Password " " stay. The
// new file is written beside the old, flushed and renamed over it: a failure leaves the old
// file whole and no journal behind, and raises plat::Error.
//
// When the configuration database changed since the load (loaded.stamp; another program's import,
// say), the working copy is not put in its place: only what the user changed (the working copy
// against loaded.base) is written onto the database as it now stands, the same new file rule
// applying. A change is written only where the database still holds what the editor loaded
// there: a row of Actions, Buttons or Contacts as a whole, a column of Options and Positions;
// the changes that find something else there are not written and are returned, named
// ("Options.HoldTimeOut", "Actions: Desk"), for the user to be told.
//
// Either way nothing is stored that the rules refuse and the write made refused (a value a row
// held as stored stays): a changed row a rule refuses goes back as it was; a reference to an
// action the user deleted or renamed, or another program deleted, and a name both stored, are
// put to the user through rules.ask where either side can be kept whole (the user's change, or
// the other program's), and otherwise mended by the editor's own rule (a button whose action is
// gone is cleared, a contact's action becomes "Send to My Voicemail", a prompt that is gone
// becomes "None"; an action the user renamed is followed), each named in madeWhole. No lock is
// held while rules.ask waits for the user: the file is read again before the write, and an
// answer given holds when the same conflict is met again. A row the
// save would make name a prompt whose change is still unknown in the session's record
// (UnknownChanges()) is not stored, named in unconfirmed: the caller reads the server for such
// prompts first (SettlePromptsNamed).
SaveOutcome SaveConfigCopy(const QString &copy, const QString &master, bool savePassWasOn,
                           const LoadedConfig &loaded = {}, const SaveRules &rules = {});

// A close that stores nothing (Cancel): the prompt deletions of the session cannot be undone, so
// a button or contact of the configuration database that names a prompt there was at the load
// and is gone now (another program stored it meanwhile) is given "None", as a save would give it.
// The database is written only when such a row is found; outcome.madeWhole names each. Raises
// plat::Error when it cannot be read or written.
SaveOutcome KeepReferencesWhole(const QString &copy, const QString &master,
                                const LoadedConfig &loaded, const SaveRules &rules);

} // namespace hoxcfg
