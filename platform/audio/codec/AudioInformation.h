#pragma once

#include <QString>

#include <cstdint>

namespace plat::audio {

// The message information a voice-message wave file carries: recipient, sender, date, flags
// and subject. It lives in a RIFF chunk of its own beside the audio:
//
//   offset  size  content
//   0       4     chunk id "vmsg"
//   4       4     body size n, unsigned little-endian (without the pad byte)
//   8       1     layout version, 1
//   9       1     flags: 1 urgent, 2 new, 8 private
//   10      ...   four texts in the order To, From, Date, Subject, each a 16-bit
//                 little-endian byte count followed by that many bytes of UTF-8
//   8 + n   0/1   a zero pad byte when n is odd (RIFF keeps chunks on even offsets)
//
// Bytes after the Subject, up to n, are ignored (room for later fields). Reading skips every
// chunk it does not know, checks every length against the file and never changes the file; a
// RIFF size that stops short of the chunks (before the audio, or inside a chunk) is read past
// to the real end of the chunks, as sox and libsndfile read it;
// writing copies every other chunk byte for byte, puts the new chunk where the first "vmsg" or
// the "data" chunk stands, whichever comes first, drops any older "vmsg" chunk, and replaces
// the file only once the new one is complete, reads back what was written and reads its audio
// as the audio layer read the old file. A file with two "data" chunks, or one that would read
// otherwise after writing, is refused (ErrDamagedFile) and left as it was.
// Failures throw plat::Error with one of the numbers below.
class AudioInformation {
public:
  enum ErrorNumber : int {
    ErrOpen = 31101,         // the file cannot be opened
    ErrNotWave = 31102,      // the file is not a RIFF wave file
    ErrDamagedFile = 31103,  // a chunk runs past the end of the file, or the file cannot be
                             // written without changing how it reads
    ErrDamagedInfo = 31104,  // the message information chunk does not add up
    ErrFieldTooLong = 31105, // a text does not fit in 65535 bytes of UTF-8
    ErrWrite = 31106,        // the file cannot be written
  };

  static constexpr int FlagUrgent = 1;
  static constexpr int FlagNew = 2;
  static constexpr int FlagPrivate = 8;

  QString to() const { return m_to; }
  void setTo(const QString &value) { m_to = value; }
  QString from() const { return m_from; }
  void setFrom(const QString &value) { m_from = value; }
  QString date() const { return m_date; }
  void setDate(const QString &value) { m_date = value; }
  uint8_t flags() const { return m_flags; }
  void setFlags(uint8_t value) { m_flags = value; }
  QString subject() const { return m_subject; }
  void setSubject(const QString &value) { m_subject = value; }

  // Empties every field.
  void clear();

  // Fills the fields from the wave file; a wave file without the chunk gives empty fields.
  void readFromFile(const QString &path);
  // Writes the fields into the wave file; its audio stays as it was.
  void writeToFile(const QString &path) const;

private:
  QString m_to;
  QString m_from;
  QString m_date;
  uint8_t m_flags = 0;
  QString m_subject;
};

} // namespace plat::audio
