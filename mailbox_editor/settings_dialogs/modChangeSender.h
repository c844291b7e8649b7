#pragma once

// One Done's changes to the server, each sent under its entry of the server changes and ending
// known: stored (the server's own answer), not stored (its refusal, or nothing left), or, when
// no answer of its own came, read back from the server first: a row by its key, its columns
// compared with what the change set. A change that could not be read back is told as one that
// may have been stored and joins the session's record of unknown outcomes (UnknownChanges);
// every later Done of any window that sends the row reads it first and sends only the difference
// between what the user now wants and what the server holds, as an INSERT or an UPDATE. A lost
// connection is opened again for the next change, so one lost answer does not stop the rest of
// the Done; a server that cannot even be read back stops it, and so does a close of the window:
// a held close waits only for the change under way, at most one reply time-out and one
// read-back, and no further change begins.

#include "mailbox_editor/core/modReadBack.h"
#include "platform/net/ChangeOutcome.h"
#include "platform/ui/WaitGuard.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tlx {

class clsDataServer;
class StoreFailures;

// The terms of wanted that a window's Done may write to a row it loaded: those its user changed
// in the window (compared with loaded, what the window loaded and showed, or last stored), and
// those of the window's own change of the row whose outcome is not known yet (strWindow's entry
// of strMark in the session's record), which the window shows and completes. A column the user
// left alone is never written, so what another writer stored there meanwhile stays.
SqlTerms OwnTerms(const SqlTerms &wanted, const SqlTerms &loaded, const QString &strMark,
                  const QString &strWindow);

class ChangeSender {
public:
  // ds: the Done's connection, logged on; window: the dialog whose Done sends.
  ChangeSender(QWidget *window, std::unique_ptr<clsDataServer> &ds, StoreFailures &failures);

  enum class Result {
    Stored,    // the server holds it
    NotStored, // refused, or not on the server when read back: sending it again is safe
    Unknown,   // may have been stored: read back before it is sent again
    RowExists, // an INSERT of a row the server already has: it is to be updated instead
  };

  // One row as the user wants it (row). A row the server had when the window loaded
  // (bInDatabase) gets the UPDATE of the columns whose values differ from loaded (nothing goes
  // when none does); a new one its INSERT. While the session's record holds an earlier change
  // of the row whose outcome is unknown, the server's row is read first and only what it lacks
  // of the window's own columns (OwnTerms) is sent. strFailure: the change as the user knows it,
  // for the one message. undo: puts the change back as not yet stored, for when a Stored change
  // turns out unsettled at the log-off (see Finish).
  Result Store(const char *insertEntry, const char *updateEntry, const RowStore &row,
               const SqlTerms &loaded, bool bInDatabase, const QString &strFailure,
               std::function<void()> undo = {});

  // True while the session's record holds a change of the row whose outcome is unknown: the
  // window stores it at Done even when its edits are back to what it loaded.
  static bool Unsettled(const RowStore &row);

  // Logs the Done's connection off. A line out of step at the log-off is a late answer of a
  // change counted stored: each is read back (a new row by its key) or, where it cannot be, put
  // back for the next Done (its statement sets the same values again) and told as may have been
  // stored.
  // True when the log-off found a line out of step.
  bool Finish();

private:
  struct Sent {
    const char *Entry;
    RowChange Change;
    QString Failure;
    std::function<void()> Undo;
  };
  bool Connected();
  Result Send(const char *entry, const RowStore &row, const RowChange &change,
              const QString &strFailure, std::function<void()> undo);
  std::optional<bool> HeldOnServer(const RowChange &change);
  // The changes counted stored since the last check, read back after a line out of step.
  void Recheck();
  // Stops the Done: nothing more is sent (the window is closing, or the server could not even
  // be read back).
  bool Stopped() const;

  QWidget *m_window;
  std::unique_ptr<clsDataServer> &m_ds;
  StoreFailures &m_failures;
  // From the first change on, a close of the window waits for the Done's outcome, across the
  // connections it takes.
  plat::ui::WaitGuard m_hold;
  std::vector<Sent> m_stored;
  static constexpr int kMaxReconnects = 2;
  int m_intReconnects = 0;
  // A change whose answer did not come has been read back (or tried to be).
  bool m_bReadBack = false;
  bool m_bUnreachable = false;
};

} // namespace tlx
