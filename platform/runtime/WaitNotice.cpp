#include "platform/runtime/WaitNotice.h"

namespace plat {

namespace {

WaitNotice::Watcher *&watcher() {
  static WaitNotice::Watcher *current = nullptr;
  return current;
}

} // namespace

WaitNotice::WaitNotice(const QObject *owner, const char *what, qint64 boundMs,
                       std::function<void()> interrupt)
    : m_owner(owner), m_what(what), m_bound(boundMs < 0 ? kUnbounded : boundMs),
      m_interrupt(std::move(interrupt)) {
  if (watcher() != nullptr)
    watcher()->waitStarted(*this);
}

WaitNotice::~WaitNotice() {
  if (watcher() != nullptr)
    watcher()->waitEnded(*this);
}

bool WaitNotice::changeLeaves(const QObject *owner) {
  return watcher() == nullptr || watcher()->changeLeaving(owner);
}

void WaitNotice::setWatcher(Watcher *current) {
  watcher() = current;
}

} // namespace plat
