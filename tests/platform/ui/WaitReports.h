#pragma once

#include "platform/ui/WaitGuard.h"

#include <QString>
#include <QStringList>

namespace suite::test {

// Records what the wait checks report while it lives, in place of the test's failure.
class WaitReports {
public:
  WaitReports()
      : m_previous(plat::ui::WaitGuard::setUnguardedWaitHandler(
            [this](const QString &report) { texts << report; })) {}
  ~WaitReports() { plat::ui::WaitGuard::setUnguardedWaitHandler(m_previous); }
  WaitReports(const WaitReports &) = delete;
  WaitReports &operator=(const WaitReports &) = delete;
  QStringList texts;

private:
  plat::ui::WaitGuard::UnguardedWaitHandler m_previous;
};

} // namespace suite::test
