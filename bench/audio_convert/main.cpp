// Converts a recording of speech (normalised to -0.1 dBFS) VOX -> wave and wave -> VOX with
// clsAudioTools and with sox, on the same files in the same run, first on all the cores the
// process may use and then pinned to one, and prints the times, their ratio (goals: at most 0.5
// on all cores, 0.8 on one) and the signal-to-noise ratio of each tool's round trip
// wave -> VOX -> wave against the original (goal: at least sox's).
//
//   bench_audio_convert [--runs N] [--minutes M] [--one-core]
//
// --one-core measures pinned to one core only (as under taskset -c 0).
#include "audio_media/clsAudioTools.h"
#include "bench/BenchFigure.h"
#include "platform/audio/codec/AudioFile.h"
#include "platform/runtime/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

bool run(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, arguments);
  return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

// Best of several runs, in milliseconds; the target is deleted before each, as callers do.
double bestTime(int runs, const QString &target, const std::function<bool()> &convert) {
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i < runs; ++i) {
    QFile::remove(target);
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    try {
      ok = convert();
    } catch (const plat::Error &e) {
      std::fprintf(stderr, "error %d: %s\n", e.number(), qPrintable(e.description()));
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!ok || !QFile::exists(target) || QFile(target).size() == 0) {
      std::fprintf(stderr, "conversion to %s failed\n", qPrintable(target));
      return -1;
    }
    best = std::min(best, ms);
  }
  return best;
}

std::vector<int16_t> readWave(const QString &path) {
  plat::audio::AudioFile in;
  in.setPcmFormat(8000, 1, 16);
  in.openFile(path);
  std::vector<int16_t> all;
  std::vector<int16_t> block;
  if (in.status() != plat::audio::AudioFile::StatusReading)
    return all;
  while (in.readBlock(65536, block) > 0)
    all.insert(all.end(), block.begin(), block.end());
  return all;
}

// In dB, sample for sample (no shift: both tools must line up with the original).
double snrDb(const std::vector<int16_t> &original, const std::vector<int16_t> &copy) {
  double signal = 0;
  double noise = 0;
  for (std::size_t i = 0; i < original.size(); ++i) {
    const double diff = double(original[i]) - (i < copy.size() ? double(copy[i]) : 0.0);
    signal += double(original[i]) * double(original[i]);
    noise += diff * diff;
  }
  return noise == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(signal / noise);
}

int pinToOneCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return -1;
  int cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &set))
    ++cpu;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

int coresNow() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  int runs = 5;
  int minutes = 10;
  bool oneCoreOnly = false;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--one-core"))
      oneCoreOnly = true;
    else if (args[i] == QStringLiteral("--runs") && i + 1 < args.size())
      runs = std::max(1, args[++i].toInt());
    else if (args[i] == QStringLiteral("--minutes") && i + 1 < args.size())
      minutes = std::max(1, args[++i].toInt());
  }

  const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
  const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
  if (sox.isEmpty() || espeak.isEmpty()) {
    std::fprintf(stderr, "bench_audio_convert needs sox and espeak-ng\n");
    return 2;
  }
  QTemporaryDir work;
  if (!work.isValid())
    return 2;
  const auto at = [&work](const char *name) { return work.filePath(QString::fromLatin1(name)); };
  QDir(work.path()).mkpath(QStringLiteral("convert"));

  // The recording: speech at -0.1 dBFS, repeated to the length asked for, then its VOX form
  // made by sox.
  const QString seconds = QString::number(minutes * 60);
  if (!run(espeak, {QStringLiteral("-w"), at("speech22k.wav"),
                    QStringLiteral("Thank you for calling. Please leave your name, your number "
                                   "and a short message after the tone, and we will call you "
                                   "back as soon as we can.")}) ||
      !run(sox, {"-V1", "-R", at("speech22k.wav"), "-r", "8000", "-c", "1", "-b", "16",
                 at("speech.wav"), "gain", "-n", "-0.1"}) ||
      !run(sox,
           {"-R", at("speech.wav"), at("recording.wav"), "repeat", "-", "trim", "0", seconds}) ||
      !run(sox,
           {"-V1", "-R", at("recording.wav"), "-t", "vox", "-r", "6000", at("recording.vox")})) {
    std::fprintf(stderr, "could not make the recording\n");
    return 2;
  }

  clsAudioTools tools;
  tools.sTempDirectory = at("convert") + QLatin1Char('/');

  struct Times {
    int cores;
    double oursVoxToWave, soxVoxToWave, oursWaveToVox, soxWaveToVox;
  };
  const auto measure = [&]() -> Times {
    Times t{coresNow(), 0, 0, 0, 0};
    t.oursVoxToWave = bestTime(runs, at("ours.wav"), [&] {
      tools.ConvertVoxToWave(at("recording.vox"), at("ours.wav"), nullptr);
      return true;
    });
    t.soxVoxToWave = bestTime(runs, at("sox.wav"), [&] {
      return run(sox, {"-V1", "-t", "vox", "-r", "6000", at("recording.vox"), "-r", "8000", "-b",
                       "16", at("sox.wav")});
    });
    t.oursWaveToVox = bestTime(runs, at("ours.vox"), [&] {
      tools.ConvertWaveToVox(at("recording.wav"), at("ours.vox"), nullptr);
      return true;
    });
    t.soxWaveToVox = bestTime(runs, at("sox.vox"), [&] {
      return run(sox, {"-V1", at("recording.wav"), "-t", "vox", "-r", "6000", at("sox.vox")});
    });
    return t;
  };
  std::vector<Times> measured;
  if (!oneCoreOnly)
    measured.push_back(measure());
  if (pinToOneCore() < 0) {
    std::fprintf(stderr, "could not pin the process to one core\n");
    return 2;
  }
  measured.push_back(measure());
  for (const Times &t : measured) {
    if (t.oursVoxToWave < 0 || t.soxVoxToWave < 0 || t.oursWaveToVox < 0 || t.soxWaveToVox < 0)
      return 1;
  }

  // Round trips: each tool's VOX file of the recording, back to a wave.
  QFile::remove(at("ours-back.wav"));
  tools.ConvertVoxToWave(at("ours.vox"), at("ours-back.wav"), nullptr);
  if (!run(sox, {"-V1", "-t", "vox", "-r", "6000", at("sox.vox"), "-r", "8000", "-b", "16",
                 at("sox-back.wav")}))
    return 1;
  const std::vector<int16_t> original = readWave(at("recording.wav"));
  const double oursSnr = snrDb(original, readWave(at("ours-back.wav")));
  const double soxSnr = snrDb(original, readWave(at("sox-back.wav")));

  std::printf("audio_convert: %d-minute recording of speech at -0.1 dBFS, best of %d runs\n",
              minutes, runs);
  std::printf("%-12s %6s %10s %10s %7s %6s\n", "conversion", "cores", "ours ms", "sox ms", "ratio",
              "goal");
  for (std::size_t i = 0; i < measured.size(); ++i) {
    const Times &t = measured[i];
    const double goal = t.cores == 1 ? 0.8 : 0.5;
    // Named by the pass, not by the cores it found: a run under taskset keeps its names.
    const std::string pass = oneCoreOnly || i == 1 ? "_one_core" : "_all_cores";
    const auto line = [&](const char *name, const char *figure, double ours, double theirs) {
      const double ratio = ours / theirs;
      std::printf("%-12s %6d %10.1f %10.1f %7.2f %6s\n", name, t.cores, ours, theirs, ratio,
                  ratio <= goal ? "met" : "missed");
      const std::string prefix = std::string("audio_convert.") + figure + pass;
      bench::figure(prefix + "_ms", ours, "ms");
      bench::figure(prefix + "_sox_ms", theirs, "ms");
      bench::figure(prefix + "_vs_sox", ratio, "x");
    };
    line("VOX to wave", "vox_to_wave", t.oursVoxToWave, t.soxVoxToWave);
    line("wave to VOX", "wave_to_vox", t.oursWaveToVox, t.soxWaveToVox);
  }
  std::printf("round trip wave -> VOX -> wave, SNR against the original: ours %.2f dB, sox %.2f dB "
              "(goal: at least sox's, %s)\n",
              oursSnr, soxSnr, oursSnr >= soxSnr ? "met" : "missed");
  bench::figure("audio_convert.round_trip_snr_db", oursSnr, "dB");
  bench::figure("audio_convert.round_trip_sox_snr_db", soxSnr, "dB");
  return 0;
}
