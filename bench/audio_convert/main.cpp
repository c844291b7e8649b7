// Converts a 10-minute recording VOX -> wave and wave -> VOX with clsAudioTools and with sox,
// on the same files in the same run, and prints the times and their ratio (goal: at most 0.5).
//
//   bench_audio_convert [--runs N] [--minutes M]
#include "audio_media/clsAudioTools.h"
#include "platform/runtime/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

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

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  int runs = 5;
  int minutes = 10;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QStringLiteral("--runs"))
      runs = std::max(1, args[i + 1].toInt());
    else if (args[i] == QStringLiteral("--minutes"))
      minutes = std::max(1, args[i + 1].toInt());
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

  // The recording: speech, repeated to the length asked for, then its VOX form made by sox.
  const QString seconds = QString::number(minutes * 60);
  if (!run(espeak, {QStringLiteral("-w"), at("speech22k.wav"),
                    QStringLiteral("Thank you for calling. Please leave your name, your number "
                                   "and a short message after the tone, and we will call you "
                                   "back as soon as we can.")}) ||
      !run(sox, {at("speech22k.wav"), "-r", "8000", "-c", "1", "-b", "16", at("speech.wav")}) ||
      !run(sox, {at("speech.wav"), at("recording.wav"), "repeat", "-", "trim", "0", seconds}) ||
      !run(sox, {at("recording.wav"), "-t", "vox", "-r", "6000", at("recording.vox")})) {
    std::fprintf(stderr, "could not make the recording\n");
    return 2;
  }

  clsAudioTools tools;
  tools.sTempDirectory = at("convert") + QLatin1Char('/');

  const double oursVoxToWave = bestTime(runs, at("ours.wav"), [&] {
    tools.ConvertVoxToWave(at("recording.vox"), at("ours.wav"));
    return true;
  });
  const double soxVoxToWave = bestTime(runs, at("sox.wav"), [&] {
    return run(sox, {"-t", "vox", "-r", "6000", at("recording.vox"), "-r", "8000", "-b", "16",
                     at("sox.wav")});
  });
  const double oursWaveToVox = bestTime(runs, at("ours.vox"), [&] {
    tools.ConvertWaveToVox(at("recording.wav"), at("ours.vox"));
    return true;
  });
  const double soxWaveToVox = bestTime(runs, at("sox.vox"), [&] {
    return run(sox, {at("recording.wav"), "-t", "vox", "-r", "6000", at("sox.vox")});
  });
  if (oursVoxToWave < 0 || soxVoxToWave < 0 || oursWaveToVox < 0 || soxWaveToVox < 0)
    return 1;

  std::printf("audio_convert: %d-minute recording, best of %d runs\n", minutes, runs);
  std::printf("%-14s %12s %12s %8s %6s\n", "conversion", "ours ms", "sox ms", "ratio", "goal");
  const auto line = [](const char *name, double ours, double theirs) {
    const double ratio = ours / theirs;
    std::printf("%-14s %12.1f %12.1f %8.2f %6s\n", name, ours, theirs, ratio,
                ratio <= 0.5 ? "met" : "missed");
  };
  line("VOX to wave", oursVoxToWave, soxVoxToWave);
  line("wave to VOX", oursWaveToVox, soxWaveToVox);
  return 0;
}
