#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <memory>

namespace plat::media {

// The clock the null back end keeps time by. The steady clock follows real time; a manual clock
// only moves when told to, so a test can play a minute of audio without waiting for it.
class TimeSource : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  ~TimeSource() override;

  virtual qint64 nowMs() const = 0;
  // True when the clock runs by itself; a device then polls on a timer of its own.
  virtual bool isRealTime() const = 0;

signals:
  // A manual clock moved; devices poll at once, as their timer would have.
  void advanced();
};

class SteadyTimeSource : public TimeSource {
  Q_OBJECT
public:
  SteadyTimeSource();
  qint64 nowMs() const override { return m_timer.elapsed(); }
  bool isRealTime() const override { return true; }

private:
  QElapsedTimer m_timer;
};

class ManualTimeSource : public TimeSource {
  Q_OBJECT
public:
  using TimeSource::TimeSource;
  qint64 nowMs() const override { return m_now; }
  bool isRealTime() const override { return false; }
  void advance(qint64 ms);

private:
  qint64 m_now = 0;
};

// The clock devices start with: one steady clock shared by the process.
std::shared_ptr<TimeSource> defaultTimeSource();

} // namespace plat::media
