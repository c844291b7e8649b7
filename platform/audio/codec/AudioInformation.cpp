#include "platform/audio/codec/AudioInformation.h"

#include "platform/runtime/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sndfile.h>

namespace plat::audio {

namespace {

const QString kSource = QStringLiteral("AudioInformation");
const QByteArray kInfoId = QByteArrayLiteral("vmsg");
const QByteArray kDataId = QByteArrayLiteral("data");
constexpr uint8_t kLayoutVersion = 1;
// Four 64 KiB texts and their counts fit with room to spare; anything bigger is not ours.
constexpr quint32 kMaxInfoBody = 1U << 20;

struct Chunk {
  QByteArray id;
  qint64 offset = 0; // of the chunk's header
  quint32 size = 0;  // of its body, without the pad byte
};

struct RiffLayout {
  qint64 end = 0; // where the RIFF form ends, within the file
  std::vector<Chunk> chunks;
};

quint32 readLe32(const char *p) {
  return qFromLittleEndian<quint32>(p);
}

quint16 readLe16(const char *p) {
  return qFromLittleEndian<quint16>(p);
}

void appendLe32(QByteArray &out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

void appendLe16(QByteArray &out, quint16 value) {
  char bytes[2];
  qToLittleEndian(value, bytes);
  out.append(bytes, 2);
}

RiffLayout readLayout(QFile &file) {
  const qint64 fileSize = file.size();
  std::array<char, 12> header{};
  if (fileSize < 12 || file.read(header.data(), 12) != 12 ||
      QByteArray(header.data(), 4) != "RIFF" || QByteArray(header.data() + 8, 4) != "WAVE")
    throw plat::Error(AudioInformation::ErrNotWave, file.fileName() + " is not a wave file",
                      kSource);
  RiffLayout layout;
  layout.end = std::min<qint64>(fileSize, 8 + qint64(readLe32(header.data() + 4)));
  bool hasData = false;
  qint64 pos = 12;
  for (;;) {
    // Fewer than eight bytes left over is a stray pad byte, not a chunk.
    if (layout.end - pos < 8) {
      // A RIFF size that stops before the audio is a writer's slip (0, or only "fmt "
      // counted): like sox and libsndfile, read on to the real end of the chunks.
      if (hasData || fileSize - pos < 8)
        break;
      layout.end = fileSize;
    }
    std::array<char, 8> chunkHeader{};
    if (!file.seek(pos) || file.read(chunkHeader.data(), 8) != 8)
      throw plat::Error(AudioInformation::ErrOpen, file.errorString(), kSource);
    Chunk chunk{QByteArray(chunkHeader.data(), 4), pos, readLe32(chunkHeader.data() + 4)};
    const qint64 bodyEnd = pos + 8 + qint64(chunk.size);
    // So is a RIFF size that ends inside a chunk.
    if (bodyEnd > layout.end && bodyEnd <= fileSize)
      layout.end = fileSize;
    if (bodyEnd > layout.end) {
      if (chunk.id == kInfoId)
        throw plat::Error(AudioInformation::ErrDamagedInfo,
                          "The message information of " + file.fileName() + " is cut short",
                          kSource);
      throw plat::Error(AudioInformation::ErrDamagedFile,
                        "The chunk \"" + QString::fromLatin1(chunk.id) + "\" of " +
                            file.fileName() + " runs past the end of the file",
                        kSource);
    }
    hasData = hasData || chunk.id == kDataId;
    layout.chunks.push_back(chunk);
    pos = bodyEnd + (chunk.size & 1);
  }
  return layout;
}

QByteArray encodeText(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  if (bytes.size() > 0xFFFF)
    throw plat::Error(AudioInformation::ErrFieldTooLong,
                      QStringLiteral("A message information text is longer than 65535 bytes"),
                      kSource);
  QByteArray out;
  appendLe16(out, quint16(bytes.size()));
  return out + bytes;
}

// Whether two files read as the same audio through the audio layer (libsndfile): both or neither
// open, with the same format, rate and channels and the same samples. The two are read side by
// side, a block of each at a time, and compared as they are (no digest: hashing megabytes of
// audio twice cost more than the rest of a message's delivery).
bool sameAudio(const QString &first, const QString &second) {
  SF_INFO infoA{};
  SF_INFO infoB{};
  SNDFILE *a = sf_open(QFile::encodeName(first).constData(), SFM_READ, &infoA);
  SNDFILE *b = sf_open(QFile::encodeName(second).constData(), SFM_READ, &infoB);
  const auto closeBoth = qScopeGuard([&] {
    if (a)
      sf_close(a);
    if (b)
      sf_close(b);
  });
  if (!a || !b)
    return !a && !b;
  if (infoA.format != infoB.format || infoA.samplerate != infoB.samplerate ||
      infoA.channels != infoB.channels)
    return false;
  if (infoA.channels < 1 || infoA.channels > 64)
    return true;
  constexpr sf_count_t kFrames = 4096;
  std::vector<short> blockA(size_t(kFrames) * size_t(infoA.channels));
  std::vector<short> blockB(blockA.size());
  for (;;) {
    const sf_count_t gotA = sf_readf_short(a, blockA.data(), kFrames);
    const sf_count_t gotB = sf_readf_short(b, blockB.data(), kFrames);
    if (std::max<sf_count_t>(gotA, 0) != std::max<sf_count_t>(gotB, 0))
      return false;
    if (gotA <= 0)
      return true;
    if (std::memcmp(blockA.data(), blockB.data(),
                    size_t(gotA) * size_t(infoA.channels) * sizeof(short)) != 0)
      return false;
  }
}

void copyRange(QFile &in, QFile &out, qint64 offset, qint64 length) {
  static constexpr qint64 kBuffer = qint64(256) * 1024;
  std::vector<char> buffer(size_t(std::min(length, kBuffer)));
  if (!in.seek(offset))
    throw plat::Error(AudioInformation::ErrOpen, in.errorString(), kSource);
  while (length > 0) {
    const qint64 piece = std::min(length, kBuffer);
    if (in.read(buffer.data(), piece) != piece)
      throw plat::Error(AudioInformation::ErrOpen, in.errorString(), kSource);
    if (out.write(buffer.data(), piece) != piece)
      throw plat::Error(AudioInformation::ErrWrite, out.errorString(), kSource);
    length -= piece;
  }
}

} // namespace

void AudioInformation::clear() {
  m_to.clear();
  m_from.clear();
  m_date.clear();
  m_flags = 0;
  m_subject.clear();
}

void AudioInformation::readFromFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw plat::Error(ErrOpen, "Unable to open " + path + ": " + file.errorString(), kSource);
  const RiffLayout layout = readLayout(file);
  const auto info = std::find_if(layout.chunks.begin(), layout.chunks.end(),
                                 [](const Chunk &chunk) { return chunk.id == kInfoId; });
  if (info == layout.chunks.end()) {
    clear();
    return;
  }
  const auto damaged = [&path](const QString &why) {
    return plat::Error(ErrDamagedInfo, "The message information of " + path + " " + why, kSource);
  };
  if (info->size < 2 || info->size > kMaxInfoBody)
    throw damaged(QStringLiteral("has an impossible size"));
  if (!file.seek(info->offset + 8))
    throw plat::Error(ErrOpen, file.errorString(), kSource);
  const QByteArray body = file.read(info->size);
  if (body.size() != qsizetype(info->size))
    throw plat::Error(ErrOpen, file.errorString(), kSource);
  if (uint8_t(body[0]) != kLayoutVersion)
    throw damaged(QStringLiteral("has an unknown layout"));
  std::array<QString, 4> texts;
  qsizetype pos = 2;
  for (QString &text : texts) {
    if (body.size() - pos < 2)
      throw damaged(QStringLiteral("is cut short"));
    const qsizetype length = readLe16(body.constData() + pos);
    pos += 2;
    if (body.size() - pos < length)
      throw damaged(QStringLiteral("has a text longer than the chunk"));
    text = QString::fromUtf8(body.constData() + pos, length);
    pos += length;
  }
  m_to = texts[0];
  m_from = texts[1];
  m_date = texts[2];
  m_subject = texts[3];
  m_flags = uint8_t(body[1]);
}

void AudioInformation::writeToFile(const QString &path) const {
  QByteArray body;
  body.append(char(kLayoutVersion));
  body.append(char(m_flags));
  for (const QString *text : {&m_to, &m_from, &m_date, &m_subject})
    body += encodeText(*text);
  QByteArray chunk = kInfoId;
  appendLe32(chunk, quint32(body.size()));
  chunk += body;
  if (body.size() % 2 != 0)
    chunk.append('\0');

  QFile in(path);
  if (!in.open(QIODevice::ReadOnly))
    throw plat::Error(ErrOpen, "Unable to open " + path + ": " + in.errorString(), kSource);
  const RiffLayout layout = readLayout(in);
  // With two audio chunks no reader agrees on what the audio is; writing would change it.
  if (std::count_if(layout.chunks.begin(), layout.chunks.end(),
                    [](const Chunk &chunk) { return chunk.id == kDataId; }) > 1)
    throw plat::Error(ErrDamagedFile,
                      path + QStringLiteral(" holds more than one audio chunk; its message "
                                            "information is not written"),
                      kSource);
  // The file is replaced only when the new one is complete and reads as it should, so a failure
  // leaves it untouched. A link is followed: the file it names is replaced.
  const QFileInfo target(path);
  const QString targetPath = target.isSymLink() ? target.canonicalFilePath() : path;
  QTemporaryFile out(targetPath + QStringLiteral(".vmsg-XXXXXX"));
  if (!out.open())
    throw plat::Error(ErrWrite, "Unable to write " + path + ": " + out.errorString(), kSource);
  QByteArray header = QByteArrayLiteral("RIFF");
  appendLe32(header, 0);
  header += "WAVE";
  out.write(header);
  bool placed = false;
  for (const Chunk &existing : layout.chunks) {
    if (existing.id == kInfoId || (existing.id == kDataId && !placed)) {
      if (!placed)
        out.write(chunk);
      placed = true;
      if (existing.id == kInfoId)
        continue;
    }
    const qint64 length = 8 + qint64(existing.size);
    const bool padPresent = existing.size % 2 != 0 && existing.offset + length < layout.end;
    copyRange(in, out, existing.offset, length + (padPresent ? 1 : 0));
    if (existing.size % 2 != 0 && !padPresent)
      out.write(QByteArray(1, '\0'));
  }
  if (!placed)
    out.write(chunk);
  const qint64 riffSize = out.pos() - 8;
  if (riffSize > qint64(0xFFFFFFFFU))
    throw plat::Error(ErrWrite, path + QStringLiteral(" would grow past 4 GiB"), kSource);
  QByteArray size;
  appendLe32(size, quint32(riffSize));
  if (!out.seek(4) || out.write(size) != 4)
    throw plat::Error(ErrWrite, "Unable to write " + path + ": " + out.errorString(), kSource);
  in.close();
  if (!out.flush())
    throw plat::Error(ErrWrite, "Unable to write " + path + ": " + out.errorString(), kSource);

  // Never a file that reads otherwise than intended: the information by this reader, the audio
  // as the audio layer read it before.
  AudioInformation written;
  bool same = true;
  try {
    written.readFromFile(out.fileName());
  } catch (const plat::Error &) {
    same = false;
  }
  same = same && written.m_to == m_to && written.m_from == m_from && written.m_date == m_date &&
         written.m_flags == m_flags && written.m_subject == m_subject &&
         sameAudio(path, out.fileName());
  if (!same)
    throw plat::Error(ErrDamagedFile,
                      path + QStringLiteral(" is not whole enough to take the message information "
                                            "without changing how it reads; it is left as it was"),
                      kSource);
  out.setPermissions(QFileInfo(targetPath).permissions());
  // rename(2) replaces the file in one step, so a reader never sees half of one.
  if (std::rename(QFile::encodeName(out.fileName()).constData(),
                  QFile::encodeName(targetPath).constData()) != 0)
    throw plat::Error(
        ErrWrite, "Unable to write " + path + ": " + QString::fromLocal8Bit(std::strerror(errno)),
        kSource);
  out.setAutoRemove(false);
}

} // namespace plat::audio
