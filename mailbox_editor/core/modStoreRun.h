#pragma once

// One Done's walk over a logged-on connection, item by item (a removal, a new or changed row). A
// step the server refuses is told by the window itself. The first step that finds the
// connection gone ends the walk: nothing more is sent, no step tells its own failure, and one
// message names what was stored and what was not. What was not stored keeps its marks, so the
// next Done sends it.

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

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
  // taken is listed as not stored.
  bool Item(const QString &strWhat, const std::function<bool()> &send);
  // Inside an Item's send: one part of the item ("row", "own files") and whether the server
  // took it. An item the server took in part is listed under both, each with its own parts, so
  // the report names exactly what reached the server.
  void Part(const QString &strPart, bool bTaken);
  // One statement of an item; False, with nothing sent, once the connection is gone. An UPDATE
  // or a DELETE whose earlier answer never came (UnknownChanges) is read back first and sent
  // only when the server lacks it: True, with nothing sent, when it holds it already. One whose
  // answer does not come now joins UnknownChanges, and its item is read back by ReadBackUnknown.
  bool Execute(const QString &strStatement);
  // A step's own failure message, shown while the connection stands.
  void Warn(const QString &strText) const;
  // After the walk: the one message when the connection was lost; True then.
  bool ReportLoss() const;

  // After a lost connection, on a log-on of its own (nullptr: none could be had): the items whose
  // one statement got no answer, read back: those the server holds to confirmed, those it could
  // not be read for (and items of several statements, one of them unanswered) to unsure, for the
  // next Done to check first. Items already in confirmed are left alone.
  void ReadBackUnknown(clsDataServer *again, QStringList &confirmed, QStringList &unsure) const;
  // True when ReadBackUnknown has an item to read.
  bool HasUnknown() const { return !m_unknownOne.isEmpty(); }

  const QStringList &Stored() const { return m_stored; }
  const QStringList &NotStored() const { return m_notStored; }
  static QString LossMessage(const QStringList &stored, const QStringList &notStored);
  // The message's first line, for a walk that names only what it could not store.
  static QString LossLine();

private:
  clsDataServer &m_ds;
  QStringList m_stored;
  QStringList m_notStored;
  QStringList m_partsTaken;
  QStringList m_partsMissed;
  // The item under way: its statements sent, and the one whose answer did not come.
  int m_intStatements = 0;
  QString m_strUnanswered;
  // Items not stored whose outcome is unknown: (item as listed, its one statement), and items of
  // several statements.
  QList<std::pair<QString, QString>> m_unknownOne;
  QStringList m_unknownMany;
};

} // namespace tlx
