#include "platform/media/WaveData.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <sndfile.h>

#include <limits>

namespace plat::media {

namespace {

void putLe16(QByteArray &out, quint16 v) {
  char b[2];
  qToLittleEndian(v, b);
  out.append(b, 2);
}

void putLe32(QByteArray &out, quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}

} // namespace

WaveReadStatus readWaveFile(const QString &path, WaveData &out) {
  const QFileInfo info(path);
  if (!info.exists())
    return WaveReadStatus::NotFound;
  if (!info.isFile() || !info.isReadable())
    return WaveReadStatus::CannotOpen;

  SF_INFO sfInfo{};
  SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &sfInfo);
  if (file == nullptr)
    return WaveReadStatus::NotWave;
  const int major = sfInfo.format & SF_FORMAT_TYPEMASK;
  const bool isWave = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
  if (!isWave || sfInfo.channels < 1 || sfInfo.channels > 2 || sfInfo.samplerate < 1000 ||
      sfInfo.samplerate > 192000) {
    sf_close(file);
    return WaveReadStatus::NotWave;
  }

  // Voice recordings are small; a file that would fill half a gigabyte of samples is refused
  // rather than exhausting memory (at 8000 Hz mono that is more than nine hours).
  constexpr sf_count_t maxBytes = sf_count_t(512) * 1024 * 1024;
  WaveData data;
  data.sampleRate = sfInfo.samplerate;
  data.channels = sfInfo.channels;
  // The header's frame count may promise more than a truncated file holds; read what is there.
  constexpr sf_count_t chunk = 8192;
  QByteArray block(int(chunk * data.bytesPerFrame()), Qt::Uninitialized);
  for (;;) {
    const sf_count_t got = sf_readf_short(file, reinterpret_cast<short *>(block.data()), chunk);
    if (got <= 0)
      break;
    const qsizetype bytes = qsizetype(got) * data.bytesPerFrame();
    if (data.pcm.size() + bytes > maxBytes) {
      sf_close(file);
      return WaveReadStatus::NotWave;
    }
    data.pcm.append(block.constData(), bytes);
  }
  sf_close(file);
  out = std::move(data);
  return WaveReadStatus::Ok;
}

bool writeWaveFile(const QString &path, const WaveData &data) {
  const qint64 dataBytes = qint64(data.frames()) * data.bytesPerFrame();
  if (dataBytes > std::numeric_limits<quint32>::max() - 36)
    return false;
  QByteArray header;
  header.reserve(44);
  header.append("RIFF", 4);
  putLe32(header, quint32(36 + dataBytes));
  header.append("WAVE", 4);
  header.append("fmt ", 4);
  putLe32(header, 16);
  putLe16(header, 1); // PCM
  putLe16(header, quint16(data.channels));
  putLe32(header, quint32(data.sampleRate));
  putLe32(header, quint32(data.sampleRate * data.bytesPerFrame()));
  putLe16(header, quint16(data.bytesPerFrame()));
  putLe16(header, 16);
  header.append("data", 4);
  putLe32(header, quint32(dataBytes));

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  file.write(header);
  if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
    file.write(data.pcm.constData(), dataBytes);
  } else {
    QByteArray swapped(data.pcm.left(int(dataBytes)));
    auto *s = reinterpret_cast<qint16 *>(swapped.data());
    for (qint64 i = 0; i < dataBytes / 2; ++i)
      s[i] = qToLittleEndian(s[i]);
    file.write(swapped);
  }
  return file.commit();
}

bool copyFileReplacing(const QString &from, const QString &to) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly))
    return false;
  QSaveFile target(to);
  if (!target.open(QIODevice::WriteOnly))
    return false;
  while (!source.atEnd()) {
    const QByteArray block = source.read(1 << 16);
    if (block.isEmpty() && source.error() != QFileDevice::NoError) {
      target.cancelWriting();
      return false;
    }
    target.write(block);
  }
  return target.commit();
}

} // namespace plat::media
