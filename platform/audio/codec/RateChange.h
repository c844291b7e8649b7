#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace plat::audio::detail {

// Changes the sample rate between 8000 and 6000 samples a second, either way, with a fixed 4:3
// polyphase filter (a Kaiser-windowed sinc cut off at 3000 Hz, 48 input samples a tap set).
//
// Delay-free: output sample n stands at the instant of input sample n * fromRate / toRate, and a
// stream of N input samples gives N * toRate / fromRate output samples, rounded to the nearest
// (halves up); before and after the stream the sound is taken as silence. The filter sums in
// integers and saturates, so no sample wraps round, and the output is the same however the input
// is split into calls and over the cores. From 6000 to 8000 every fourth output sample is the
// input sample of its instant, unchanged.
class RateChange {
public:
  // fromRate and toRate: 6000 and 8000, or 8000 and 6000.
  RateChange(int fromRate, int toRate);

  // Takes count input samples and appends to out the output samples they complete.
  void run(const int16_t *in, qsizetype count, std::vector<int16_t> &out);
  // Ends the stream: appends the output samples still owed.
  void finish(std::vector<int16_t> &out);

  // Output samples a stream of inputs input samples gives.
  qint64 outputLength(qint64 inputs) const;

private:
  void make(qint64 upTo, std::vector<int16_t> &out);

  const int16_t *m_taps;
  int m_up;   // the filter works at m_up times the input rate
  int m_down; // and keeps one sample in m_down
  // Input samples from m_first (negative: the silence before the stream) on.
  std::vector<int16_t> m_history;
  qint64 m_first;
  qint64 m_fed = 0;
  qint64 m_made = 0;
};

} // namespace plat::audio::detail
