#pragma once

// One Done's walk over a logged-on connection, item by item (a removal, a new or changed row). A
// step the server refuses is told by the window itself. The first step that finds the
// connection gone ends the walk: nothing more is sent, no step tells its own failure, and one
// message names what was stored and what was not. What was not stored keeps its marks, so the
// next Done sends it.
//
// Every change of the walk goes through Execute with its entry of the server changes and is
// carried as what it is (RowChange). One whose answer does not come joins the session's record
// of unknown outcomes (UnknownChanges); one the record holds already is read back by its values
// before anything is sent for its rows. The walk ends with Finish, whose log-off tells whether
// the answers came in step: a change counted stored on an answer out of step is read back.

#include "mailbox_editor/core/modRowChange.h"
#include "platform/net/ChangeOutcome.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;
class QWidget;

namespace tlx {

class clsDataServer;

class StoreRun {
public:
  // While the run lives, a command of ds that fails because the connection is gone shows no box
  // of its own.
  explicit StoreRun(clsDataServer &ds);
  ~StoreRun();
  StoreRun(const StoreRun &) = delete;
  StoreRun &operator=(const StoreRun &) = delete;

  clsDataServer &Server() { return m_ds; }
  // True once the logged-on connection is gone.
  bool Lost() const;
  // One item the user knows by strWhat ("mailbox <105> removed"): send runs unless the
  // connection is gone already, and tells whether the server took all of the item. An item not
  // taken is listed as not stored. Once a close of the run's window is held, no item begins: the
  // close waits only for the change under way, and the user is told, as the window closes, what
  // was stored and what was not sent (ClosedMessage).
  bool Item(const QString &strWhat, const std::function<bool()> &send);
  // Inside an Item's send: one part of the item ("row", "own files") and whether the server
  // took it. An item the server took in part is listed under both, each with its own parts, so
  // the report names exactly what reached the server.
  void Part(const QString &strPart, bool bTaken);
  // One change of an item, sent under its entry (entry); False, with nothing sent, once the
  // connection is gone. Rows whose earlier change the session's record holds are read back
  // first, and the change is sent only when the server lacks it: True, with nothing sent, when
  // the server holds it already. One whose answer does not come joins the record, and its item
  // is read back by ReadBackUnknown.
  bool Execute(const char *entry, const RowChange &change);
  // A change of the server's files, through the run as every change (no side road): strPath
  // deleted (strPath may name several with a wildcard), or renamed to strTo. One whose answer does
  // not come joins the session's record by its path, and one the record holds already is read
  // back by the folder's listing before it is sent again.
  bool DeleteFile(const char *entry, const QString &strPath);
  bool RenameFile(const char *entry, const QString &strPath, const QString &strTo);
  // A row as the user wants it: its INSERT when bInDatabase is false, else the UPDATE of what it
  // wants. While the record holds an
  // earlier change of the row, the row is read back first and only its difference is sent: an
  // INSERT the server took becomes an UPDATE, and a row that holds everything sends nothing.
  bool ExecuteRow(const char *insertEntry, const char *updateEntry, const RowStore &row,
                  bool bInDatabase);
  // Inside an Item's send: what puts the item back as not stored (its cache marks set again), for
  // when Finish finds that a change of it counted done is not on the server after all.
  void OnUnsettled(std::function<void()> undo);
  // A run that carries on the item a lost connection cut after it began (a removal past its
  // first step): that item is the change under way, so a held close of the window does not stop
  // it, and no half-done item is left on the server. A change of it whose answer did not come and
  // that the server is read not to hold is not sent again by it (it would likely meet the same
  // silence, and a closing window waits one reply time-out at most); it stays in the session's
  // record for the next Done.
  void SetCarryingOn(bool bCarryingOn) { m_bCarryingOn = bCarryingOn; }
  // How the last Execute ended: done, refused (the server's own answer, or nothing sent), or
  // unknown (sent, and no answer of its own came).
  plat::net::ChangeOutcome LastOutcome() const { return m_lastOutcome; }
  // A step's own failure message, shown while the connection stands and unless the step's change
  // ended unknown or was not sent for want of a read-back (NotRead).
  void Warn(const QString &strText) const;
  // Items not sent because an earlier change of their row is of unknown outcome and the server
  // could not be read for it: they may be on the server, and a later Done reads them first.
  const QStringList &NotRead() const { return m_notRead; }
  // Logs the connection off, once the walk is over. A line out of step at the log-off (or met by
  // a later change) is a late answer of a change counted done: each of those is read back; one
  // the server does not hold moves its item to not stored, one that cannot be read to unsure.
  // True when the log-off found a line out of step.
  bool Finish();
  // True once Finish (or a change) found the answers out of step and read back what was counted
  // done: the walk tells its outcome in one message (ReportLossReadBack) as after a loss.
  bool OutOfStep() const { return m_bOutOfStep; }

  // A Done's connection for window, logged on; nullptr when the server takes none. Every Done
  // of a window that sends changes logs on here: a close of the window that cuts the connect or
  // the log-on short is not held (nothing has left), and its outcome is told (TellNotSent).
  static std::unique_ptr<clsDataServer> LogOn(QWidget *window);
  // The changes of window's Done did not leave because its close cut the Done short: the user
  // is told so once, as the window closes (its own boxes are quiet then), and ERROR.LOG keeps it.
  static void TellNotSent(QWidget *window);
  static QString NotSentLine();
  // What a Done cut by its window's close stored, and what it did not send.
  static QString ClosedMessage(const QStringList &stored, const QStringList &notSent);

  // After a lost connection, on a log-on of its own (nullptr: none could be had): the items whose
  // one statement got no answer, read back: those the server holds to confirmed, those it could
  // not be read for (and items of several statements, one of them unanswered) to unsure, for the
  // next Done to check first. Items already in confirmed are left alone.
  // First, what was counted done is read back as after answers out of step: a lost connection
  // may have carried a late answer that was taken for another change's. One the server lacks
  // moves to not stored (its cache marks set again), one that cannot be read to unsure.
  void ReadBackUnknown(clsDataServer *again, QStringList &confirmed, QStringList &unsure);
  // True when ReadBackUnknown has something to read: an item whose answer did not come, or
  // changes counted done on a connection that was lost or out of step.
  bool HasUnknown() const;

  const QStringList &Stored() const { return m_stored; }
  const QStringList &NotStored() const { return m_notStored; }
  // Items counted stored whose answers came out of step and that could not be read back: they
  // may have been stored.
  const QStringList &Unsure() const { return m_unsure; }
  // What the one message accounts for: a lost connection, answers out of step, or rows whose
  // earlier change the server could not be read back for (not sent again: they may be there).
  enum class Account { Lost, OutOfStep, NotRead };
  // bClosed: the window was closed meanwhile, so what it did not store goes with it.
  static QString LossMessage(const QStringList &stored, const QStringList &notStored,
                             Account account = Account::Lost, bool bClosed = false);
  // The message's first line, for a walk that names only what it could not store.
  static QString LossLine();
  static QString OutOfStepLine();
  static QString NotReadLine();

private:
  struct Done {
    QString Item;
    QString Entry;
    RowChange Change;
  };
  struct Undo {
    QString Item;
    std::function<void()> Run;
  };
  void RunUndo(const QString &strItem);
  // True once a close of the run's window is held.
  bool Closing();
  static void TellClosed(QWidget *window, const QStringList &stored, const QStringList &notSent);
  // Told once the window's close is carried out (its boxes are not shown until then), to the
  // window under it.
  static void TellAsItCloses(QWidget *window, const QString &strText);
  // The changes counted done, not to be read back: each may have been stored.
  void SettleDoneAsUnsure();
  bool Send(const char *entry, const RowChange &change);
  bool FileCommand(const char *entry, const QString &strPath, const QString &strTo);
  // Before a change whose mark the session's record holds: the server read (held) first, and
  // what it was read to hold settled (settle) unless the change stays unknown. Whether the run is
  // done with the change (True: the server holds it; False: not to be sent now, its outcome still
  // unknown), or nullopt: it is to be sent.
  std::optional<bool> ReadFirst(const QString &strMark,
                                const std::function<std::optional<bool>()> &held,
                                const std::function<void(bool)> &settle);
  // The changes counted done, read back after a line out of step.
  void Recheck(clsDataServer &ds);
  // Changes counted done on a connection that was lost or out of step, still to be read back.
  bool DoneToRecheck() const;

  clsDataServer &m_ds;
  QStringList m_stored;
  QStringList m_notStored;
  QStringList m_unsure;
  QStringList m_partsTaken;
  QStringList m_partsMissed;
  QString m_strItem;
  // The item under way: its statements sent, and the one whose answer did not come.
  int m_intStatements = 0;
  RowChange m_unanswered;
  plat::net::ChangeOutcome m_lastOutcome = plat::net::ChangeOutcome::Done;
  bool m_bOutOfStep = false;
  bool m_bCarryingOn = false;
  bool m_bClosing = false;
  // Items not begun because the window's close was held.
  QStringList m_closedBefore;
  // The item under way left a row unsent for want of a read-back.
  bool m_bNotRead = false;
  QStringList m_notRead;
  // Items not stored whose outcome is unknown: (item as listed, its one change), and items of
  // several statements.
  QList<std::pair<QString, RowChange>> m_unknownOne;
  QStringList m_unknownMany;
  std::vector<Done> m_done;
  std::vector<Undo> m_undo;
};

} // namespace tlx
