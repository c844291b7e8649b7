#include "platform/media/TimeSource.h"

namespace plat::media {

TimeSource::~TimeSource() = default;

SteadyTimeSource::SteadyTimeSource() {
  m_timer.start();
}

void ManualTimeSource::advance(qint64 ms) {
  m_now += ms;
  emit advanced();
}

std::shared_ptr<TimeSource> defaultTimeSource() {
  static const std::shared_ptr<TimeSource> clock = std::make_shared<SteadyTimeSource>();
  return clock;
}

} // namespace plat::media
