#pragma once

// What one Done of a settings dialog could not store on the server. Every failed upload,
// deletion or statement is noted as it happens and keeps its mark, so the dialog stays open with
// the user's edits and a second Done sends only what failed; Report names them all in one
// message, which says first when the connection was lost (nothing goes out after that: the
// connection's commands refuse at once).

#include <QString>
#include <QStringList>

class QObject;

namespace tlx {

class clsDataServer;

class StoreFailures {
public:
  // strWhat: what was not stored, as the user knows it ("Unable to upload prompt 101.GRS").
  void Add(const QString &strWhat, const QString &strReason = {});
  // As Add, with the connection's last error as the reason; with the connection gone, the
  // message tells the loss once instead.
  void Add(const QString &strWhat, const clsDataServer &ds);
  // strWhat went out and no answer of its own came, and the server could not be read back: it
  // may have been stored. The next Done reads the server before sending it again.
  void AddUnknown(const QString &strWhat);
  // The Done's connection was lost on the way (a later one read the server back): the message
  // says so first.
  void NoteLost() { m_bLost = true; }
  bool IsEmpty() const { return m_items.isEmpty() && m_unknown.isEmpty(); }
  const QStringList &Unknown() const { return m_unknown; }
  const QStringList &Items() const { return m_items; }
  // Shows the one message when anything failed; True when everything was stored.
  bool Report(const QObject *owner) const;

  static QString Message(const QStringList &items, bool bLost = false,
                         const QStringList &unknown = {});

private:
  QStringList m_items;
  QStringList m_unknown;
  bool m_bLost = false;
};

} // namespace tlx
