#pragma once

// One Done's changes to the server, each sent under its entry of the server changes and ending
// known: stored (the server's own answer), not stored (its refusal, or nothing left), or, when
// no answer of its own came, read back from the server first. A new row whose INSERT went
// unanswered is looked for by its key: found, it was stored and is never inserted again. A row
// whose UPDATE went unanswered is read by its key and its columns compared with what the
// statement sets. A change that could not be read back is told as one that may have been
// stored, and is read back before it is sent again: it is sent only when the server lacks it. A
// lost connection is opened again for the next change, so one lost answer does not stop the rest of
// the Done.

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

  // strKeySelect: for an INSERT, "SELECT ... FROM ... WHERE <the row's key>"; empty for an
  // UPDATE ("SQL UPDATE t SET t.c = v, ... WHERE <the row's key>"), which is read back by the
  // columns it sets. strFailure: the change as the user
  // knows it, for the one message.
  // undo: puts the change back as not yet stored, for when a Stored change turns out unsettled
  // at the log-off (see Finish).
  Result Send(const char *entry, const QString &strStatement, const QString &strKeySelect,
              const QString &strFailure, std::function<void()> undo = {});

  // Logs the Done's connection off. A line out of step at the log-off is a late answer of a
  // change counted stored: each is read back (a new row by its key) or, where it cannot be, put
  // back for the next Done (its statement sets the same values again) and told as may have been
  // stored.
  // True when the log-off found a line out of step.
  bool Finish();

private:
  struct Sent {
    QString KeySelect;     // a new row's
    UpdateReadBack Update; // a changed row's
    QString Failure;
    std::function<void()> Undo;
  };
  bool Connected();
  std::optional<bool> RowOnServer(const QString &strKeySelect);
  std::optional<bool> UpdateOnServer(const UpdateReadBack &update);
  std::optional<bool> HeldOnServer(const Sent &sent);
  // The changes counted stored since the last check, read back after a line out of step.
  void Recheck();

  QWidget *m_window;
  std::unique_ptr<clsDataServer> &m_ds;
  StoreFailures &m_failures;
  // From the first change on, a close of the window waits for the Done's outcome, across the
  // connections it takes.
  plat::ui::WaitGuard m_hold;
  std::vector<Sent> m_stored;
  static constexpr int kMaxReconnects = 2;
  int m_intReconnects = 0;
};

} // namespace tlx
