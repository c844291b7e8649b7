/*
 * Gets a new HOX folder ready: its four working folders, the alert sounds and the configuration
 * database. The sounds are not shipped as files; AlertSound builds each one from its tone list as
 * 8 kHz, 16-bit mono WAV data. PrepareHoxFolder stops at the first failure and returns its text
 * through the optional error pointer.
 */
#include "call_client/link/modFirstStart.h"

#include "call_client/link/modConfigDatabase.h"
#include "platform/fs/Folders.h"
#include "platform/runtime/Error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cmath>
#include <numbers>
#include <vector>

namespace hox {

namespace {

struct Tone {
  double frequency; // 0: silence
  int ms;
};

struct Alert {
  const char *name;
  std::vector<Tone> tones;
};

const std::vector<Alert> &alerts() {
  static const std::vector<Alert> list = {
      // A two-tone ring for an inbound call.
      {"Inbound.wav", {{880, 180}, {660, 180}, {0, 80}, {880, 180}, {660, 180}}},
      // A falling pair for a call missed in DND mode.
      {"Missed.wav", {{660, 200}, {440, 300}}},
      // One soft reminder beep.
      {"DNDReminder.wav", {{523, 150}, {0, 100}, {523, 150}}},
      // A rising triad for new voice mail.
      {"Message.wav", {{523, 120}, {659, 120}, {784, 200}}},
  };
  return list;
}

void putLe(QByteArray &out, quint32 value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.append(char((value >> (8 * i)) & 0xFF));
}

QByteArray waveOf(const std::vector<Tone> &tones) {
  constexpr int rate = 8000;
  QByteArray pcm;
  for (const Tone &tone : tones) {
    // Example: a 180 ms tone gives 8000 × 180 / 1000 = 1440 samples and a ramp of min(360, 80) =
    // 80 samples, a 10 ms fade at each end. Silence uses the same count of zero samples.
    const int samples = rate * tone.ms / 1000;
    const int ramp = std::min(samples / 4, 80); // soft edges, no clicks
    for (int n = 0; n < samples; ++n) {
      double value = 0;
      if (tone.frequency > 0) {
        // The peak is 0.35 of full scale, about 11468 of 32767.
        double gain = 0.35;
        if (n < ramp)
          gain *= double(n) / ramp;
        else if (n >= samples - ramp)
          gain *= double(samples - 1 - n) / ramp;
        value = gain * std::sin(2 * std::numbers::pi * tone.frequency * n / rate);
      }
      // Casting through qint16 and then quint16 keeps the two's-complement bits of a negative
      // sample when it is widened.
      putLe(pcm, quint32(quint16(qint16(std::lround(value * 32767)))), 2);
    }
  }
  QByteArray out("RIFF");
  // The RIFF size counts everything after its own eight bytes: the 36 header bytes that follow
  // plus the samples.
  putLe(out, quint32(36 + pcm.size()), 4);
  out.append("WAVEfmt ");
  putLe(out, 16, 4);
  putLe(out, 1, 2); // PCM
  putLe(out, 1, 2); // mono
  putLe(out, rate, 4);
  // The byte rate is 8000 samples × 2 bytes = 16000.
  putLe(out, rate * 2, 4);
  putLe(out, 2, 2);
  putLe(out, 16, 2);
  out.append("data");
  putLe(out, quint32(pcm.size()), 4);
  out.append(pcm);
  return out;
}

bool fail(QString *error, const QString &text) {
  if (error != nullptr)
    *error = text;
  return false;
}

} // namespace

QStringList AlertSoundNames() {
  QStringList names;
  for (const Alert &alert : alerts())
    names << QString::fromLatin1(alert.name);
  return names;
}

QByteArray AlertSound(const QString &fileName) {
  for (const Alert &alert : alerts())
    if (fileName == QLatin1String(alert.name))
      return waveOf(alert.tones);
  // An unknown name gives an empty array.
  return {};
}

bool PrepareHoxFolder(const QString &appFolder, QString *error) {
  const QDir app(appFolder);
  for (const char *folder : {"Logs", "Temp", "Sounds", "Prompts"}) {
    const QString path = app.filePath(QLatin1String(folder));
    if (!plat::fs::ensureFolder(path, true))
      return fail(error, QStringLiteral("cannot make the folder %1").arg(path));
  }
  const QDir sounds(app.filePath(QStringLiteral("Sounds")));
  for (const QString &name : AlertSoundNames()) {
    const QString path = sounds.filePath(name);
    // An existing sound is left as it is, so a replaced file survives later starts.
    if (QFile::exists(path))
      continue;
    // QSaveFile puts the file in place only on commit, so a failed write leaves no half-written
    // sound.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(AlertSound(name)) < 0 || !file.commit())
      return fail(error, QStringLiteral("cannot write %1").arg(path));
  }
  try {
    EnsureConfigDatabase(app.filePath(QStringLiteral("HoxConfig.mdb")));
  } catch (const plat::Error &e) {
    return fail(error, e.description());
  }
  return true;
}

} // namespace hox
