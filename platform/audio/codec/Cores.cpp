#include "platform/audio/codec/Cores.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace plat::audio::detail {

namespace {

// Threads that wait for pieces of work, started when first needed and kept for the life of the
// process: starting and ending threads for every stretch of a recording costs more than the
// stretch's work on some machines.
class Workers {
public:
  static Workers &instance() {
    static Workers workers;
    return workers;
  }

  void run(int pieces, const std::function<void(int)> &work) {
    Batch batch{&work, pieces};
    {
      const std::lock_guard lock(m_mutex);
      while (int(m_threads.size()) < pieces - 1) {
        try {
          m_threads.emplace_back([this] { serve(); });
        } catch (const std::system_error &) {
          // Fewer threads: the caller takes what none of them takes.
          break;
        }
      }
      m_batches.push_back(&batch);
    }
    m_wake.notify_all();
    work(0);
    std::unique_lock lock(m_mutex);
    while (batch.next < batch.pieces) {
      const int k = batch.next++;
      lock.unlock();
      work(k);
      lock.lock();
      ++batch.finished;
    }
    std::erase(m_batches, &batch);
    m_progress.wait(lock, [&batch] { return batch.finished == batch.pieces - 1; });
  }

private:
  struct Batch {
    const std::function<void(int)> *work;
    int pieces;
    int next = 1;     // the next piece nobody has taken
    int finished = 0; // pieces after the first that are done
  };

  Workers() = default;
  ~Workers() {
    {
      const std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
      thread.join();
  }

  void serve() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] {
        return m_stopping || std::any_of(m_batches.begin(), m_batches.end(),
                                         [](const Batch *b) { return b->next < b->pieces; });
      });
      if (m_stopping)
        return;
      Batch *batch = *std::find_if(m_batches.begin(), m_batches.end(),
                                   [](const Batch *b) { return b->next < b->pieces; });
      const int k = batch->next++;
      lock.unlock();
      (*batch->work)(k);
      lock.lock();
      if (++batch->finished == batch->pieces - 1)
        m_progress.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_progress;
  std::deque<Batch *> m_batches;
  std::vector<std::thread> m_threads;
  bool m_stopping = false;
};

} // namespace

int usableCores() {
  // hardware_concurrency counts every core of the machine, also those the process is kept off.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return std::max(1, CPU_COUNT(&set));
  return int(std::max(1U, std::thread::hardware_concurrency()));
}

void runPieces(int pieces, const std::function<void(int)> &work) {
  if (pieces <= 1) {
    if (pieces == 1)
      work(0);
    return;
  }
  Workers::instance().run(pieces, work);
}

} // namespace plat::audio::detail
