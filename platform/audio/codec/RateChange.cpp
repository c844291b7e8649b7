#include "platform/audio/codec/RateChange.h"

#include "platform/audio/codec/Cores.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace plat::audio::detail {

namespace {

constexpr int kTaps = 48;
// Taps are fixed point with 14 fraction bits; each tap set sums to exactly 1, so a steady level
// comes out unchanged, and its absolute values stay below 4, so no sum overflows 32 bits.
constexpr int kShift = 14;
// Below this many output samples a thread costs more than it saves.
constexpr qint64 kMinPiece = 16384;

double besselI0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// One tap set per phase p (output instants fall p / up of an input sample after one), each
// for the input samples from 23 before that one to 24 after it.
std::vector<int16_t> designTaps(int up, int down) {
  static constexpr double kBeta = 7.0;
  // 3000 Hz in cycles per input sample.
  const double cutoff = 0.5 * std::min(1.0, double(up) / down);
  std::vector<int16_t> taps;
  taps.reserve(std::size_t(up * kTaps));
  for (int p = 0; p < up; ++p) {
    std::array<double, kTaps> ideal{};
    double sum = 0;
    for (int j = 0; j < kTaps; ++j) {
      const double x = double(p) / up - double(j - kTaps / 2 + 1);
      const double sinc =
          x == 0 ? 2 * cutoff
                 : std::sin(2 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
      const double r = x / (kTaps / 2);
      const double window = std::abs(r) >= 1 ? 0 : besselI0(kBeta * std::sqrt(1 - r * r));
      ideal[std::size_t(j)] = sinc * window;
      sum += ideal[std::size_t(j)];
    }
    std::array<int, kTaps> fixed{};
    int total = 0;
    int largest = 0;
    for (int j = 0; j < kTaps; ++j) {
      fixed[std::size_t(j)] = int(std::lround(ideal[std::size_t(j)] / sum * (1 << kShift)));
      total += fixed[std::size_t(j)];
      if (std::abs(fixed[std::size_t(j)]) > std::abs(fixed[std::size_t(largest)]))
        largest = j;
    }
    // The rounding's remainder goes to the centre tap, so the set sums to exactly 1.
    fixed[std::size_t(largest)] += (1 << kShift) - total;
    int magnitude = 0;
    for (int tap : fixed) {
      magnitude += std::abs(tap);
      taps.push_back(int16_t(tap));
    }
    if (magnitude >= 4 << kShift)
      throw std::logic_error("rate change taps too large");
  }
  return taps;
}

const int16_t *tapsFor(int up, int down) {
  static const std::vector<int16_t> upTaps = designTaps(4, 3);
  static const std::vector<int16_t> downTaps = designTaps(3, 4);
  return up > down ? upTaps.data() : downTaps.data();
}

// Output samples from one at phase / up of an input sample after in[taps / 2 - 1] on. Built
// also for AVX2, taken at run time where the processor has it: twice the sums an instruction.
__attribute__((target_clones("avx2", "default"))) void filterRun(const int16_t *in,
                                                                 const int16_t *taps, int up,
                                                                 int down, int phase, int16_t *out,
                                                                 qint64 count) {
  for (qint64 n = 0; n < count; ++n) {
    const int16_t *set = taps + phase * kTaps;
    int32_t sum = 1 << (kShift - 1);
    for (int j = 0; j < kTaps; ++j)
      sum += int32_t(in[j]) * int32_t(set[j]);
    out[n] = int16_t(std::clamp(sum >> kShift, -32768, 32767));
    phase += down;
    while (phase >= up) {
      phase -= up;
      ++in;
    }
  }
}

} // namespace

RateChange::RateChange(int fromRate, int toRate) {
  if (fromRate == 6000 && toRate == 8000) {
    m_up = 4;
    m_down = 3;
  } else if (fromRate == 8000 && toRate == 6000) {
    m_up = 3;
    m_down = 4;
  } else {
    throw std::invalid_argument("rate change between 6000 and 8000 only");
  }
  m_taps = tapsFor(m_up, m_down);
  m_history.assign(kTaps, 0);
  m_first = -kTaps;
}

qint64 RateChange::outputLength(qint64 inputs) const {
  return (inputs * m_up + m_down / 2) / m_down;
}

void RateChange::run(const int16_t *in, qsizetype count, std::vector<int16_t> &out) {
  if (count <= 0)
    return;
  m_history.insert(m_history.end(), in, in + count);
  m_fed += count;
  // Output n needs the input up to floor(n * down / up) + kTaps / 2.
  const qint64 last = m_fed - 1 - kTaps / 2;
  if (last < 0)
    return;
  make(std::min(((last + 1) * m_up + m_down - 1) / m_down, outputLength(m_fed)), out);
}

void RateChange::finish(std::vector<int16_t> &out) {
  m_history.insert(m_history.end(), kTaps, 0);
  make(outputLength(m_fed), out);
}

void RateChange::make(qint64 upTo, std::vector<int16_t> &out) {
  const qint64 count = upTo - m_made;
  if (count <= 0)
    return;
  const std::size_t at = out.size();
  out.resize(at + std::size_t(count));
  int16_t *const target = out.data() + at;
  const auto makeRange = [&](qint64 from, qint64 to) {
    // Output n stands (n * down % up) / up of an input sample after input n * down / up.
    const qint64 first = from * m_down / m_up - kTaps / 2 + 1;
    filterRun(m_history.data() + (first - m_first), m_taps, m_up, m_down, int(from * m_down % m_up),
              target + (from - m_made), to - from);
  };
  const int pieces = int(std::min<qint64>(usableCores(), count / kMinPiece));
  if (pieces >= 2) {
    runPieces(pieces, [&](int k) {
      makeRange(m_made + count * k / pieces, m_made + count * (k + 1) / pieces);
    });
  } else {
    makeRange(m_made, upTo);
  }
  m_made = upTo;
  // Keep what the next output sample needs.
  const qint64 keepFrom = m_made * m_down / m_up - kTaps / 2 + 1;
  const qint64 drop = std::clamp<qint64>(keepFrom - m_first, 0, qint64(m_history.size()));
  m_history.erase(m_history.begin(), m_history.begin() + std::ptrdiff_t(drop));
  m_first += drop;
}

} // namespace plat::audio::detail
