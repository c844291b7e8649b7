#include "tools/server_sim/HoxControl.h"

#include "tools/server_sim/HoxAudioModule.h"
#include "tools/server_sim/HoxCallScript.h"
#include "tools/server_sim/HoxPeers.h"
#include "tools/server_sim/HoxSwitchboard.h"

#include <QMetaObject>
#include <QThread>

namespace sim {

template <typename F> void HoxControl::run(F &&f) const {
  if (!m_peers)
    return;
  if (QThread::currentThread() == m_peers->thread())
    f();
  else
    QMetaObject::invokeMethod(m_peers, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

quint16 HoxControl::switchboardPort() const {
  quint16 port = 0;
  run([&] { port = m_peers->switchboard()->port(); });
  return port;
}

std::optional<HoxRegistration> HoxControl::registration(const QString &extension) const {
  std::optional<HoxRegistration> out;
  run([&] { out = m_peers->switchboard()->registration(extension); });
  return out;
}

QStringList HoxControl::registeredExtensions() const {
  QStringList out;
  run([&] { out = m_peers->switchboard()->registeredExtensions(); });
  return out;
}

void HoxControl::setAuthorized(const QString &mailbox, bool authorized) const {
  run([&] { m_peers->switchboard()->setAuthorized(mailbox, authorized); });
}

void HoxControl::setMessageCounts(const QString &mailbox, int newCount, int savedCount) const {
  run([&] { m_peers->switchboard()->setMessageCounts(mailbox, newCount, savedCount); });
}

void HoxControl::setSwitchboardFault(HoxFault fault) const {
  run([&] { m_peers->switchboard()->setFault(fault); });
}

void HoxControl::dropSwitchboardConnections() const {
  run([&] { m_peers->switchboard()->dropConnections(); });
}

void HoxControl::setAudioFault(HoxFault fault) const {
  run([&] { m_peers->audioModule()->setFault(fault); });
}

void HoxControl::setAudioPort(quint16 port) const {
  run([&] { m_peers->audioModule()->setTargetPort(port); });
}

void HoxControl::setFloodLimit(qint64 bytes) const {
  run([&] { m_peers->switchboard()->setFloodLimit(bytes); });
}

HoxFlood HoxControl::switchboardFlood() const {
  HoxFlood out;
  run([&] { out = m_peers->switchboard()->flood(); });
  return out;
}

bool HoxControl::floodListener(const QString &extension, int count,
                               const QString &fromAddress) const {
  bool out = false;
  run([&] { out = m_peers->audioModule()->floodListener(extension, count, fromAddress); });
  return out;
}

HoxFlood HoxControl::listenerFlood() const {
  HoxFlood out;
  run([&] { out = m_peers->audioModule()->floodState(); });
  return out;
}

int HoxControl::placeCall(const HoxCall &call) const {
  int number = 0;
  run([&] { number = m_peers->audioModule()->placeCall(call); });
  return number;
}

QList<int> HoxControl::loadScript(const QString &text, QString *error) const {
  const auto calls = HoxCallScript::parse(text, error);
  QList<int> numbers;
  if (!calls)
    return numbers;
  for (const HoxCall &call : *calls)
    numbers << placeCall(call);
  return numbers;
}

HoxCallState HoxControl::call(int number) const {
  HoxCallState out;
  run([&] { out = m_peers->audioModule()->call(number); });
  return out;
}

QList<HoxCallState> HoxControl::calls() const {
  QList<HoxCallState> out;
  run([&] { out = m_peers->audioModule()->calls(); });
  return out;
}

void HoxControl::hangUp(int number) const {
  run([&] { m_peers->audioModule()->hangUp(number); });
}

void HoxControl::send(int number, const QString &message) const {
  run([&] { m_peers->audioModule()->send(number, message); });
}

} // namespace sim
