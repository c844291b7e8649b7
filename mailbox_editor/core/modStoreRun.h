#pragma once

// One Done's walk over a logged-on connection, item by item (a removal, a new or changed row). A
// step the server refuses is told by the window itself. The first step that finds the
// connection gone ends the walk: nothing more is sent, no step tells its own failure, and one
// message names what was stored and what was not. What was not stored keeps its marks, so the
// next Done sends it.

#include <QString>
#include <QStringList>

#include <functional>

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
  // One statement of an item; False, with nothing sent, once the connection is gone.
  bool Execute(const QString &strStatement);
  // A step's own failure message, shown while the connection stands.
  void Warn(const QString &strText) const;
  // After the walk: the one message when the connection was lost; True then.
  bool ReportLoss() const;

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
};

} // namespace tlx
