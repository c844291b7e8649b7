#pragma once

#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

namespace sim {

// Misbehaviour that tests switch on while the simulator runs, to see how clients cope.
// Set from any thread; read by the server thread at each decision.
class SimFaults {
public:
  // Every log-in is answered with 530.
  void setRefuseLogin(bool refuse);
  bool refuseLogin() const;

  // A received line that starts with prefix (case ignored) is answered with reply alone and
  // not carried out. Later rules with the same prefix replace earlier ones.
  void setErrorReply(const QString &prefix, const QString &reply);
  void clearErrorReplies();
  std::optional<QString> errorReplyFor(const QString &line) const;

  // A data transfer (either direction) drops the data and control connections after this many
  // bytes have gone through; negative switches it off.
  void setDropAfterBytes(qint64 bytes);
  qint64 dropAfterBytes() const;

  // New connections are accepted and then never answered.
  void setSilent(bool silent);
  bool silent() const;

  void clear();

private:
  mutable QMutex m_mutex;
  bool m_refuseLogin = false;
  QList<QPair<QString, QString>> m_errorReplies;
  qint64 m_dropAfterBytes = -1;
  bool m_silent = false;
};

} // namespace sim
