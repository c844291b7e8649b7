#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

namespace plat::mail {

// MIME through GMime 3. GMime is set up once per process, on first use, from any thread;
// each object below is used by one thread at a time.

// Makes GMime ready (g_mime_init), once per process.
void initializeMime();

// Builds a multipart/mixed body part by part, in the order added, and encodes it into a file:
// the text parts as quoted-printable UTF-8, the file parts in base64 with their file name.
// What the SMTP control sends is then the returned header text (MIME-Version and the
// Content-Type with its boundary, each line ended by CR LF) followed by the file.
class MimeEncoder {
public:
  // Encoding codes of a part.
  enum Encodings : int { Enc7Bit = 0, EncQuotedPrintable = 1, EncBase64 = 2, Enc8Bit = 3 };

  MimeEncoder();
  ~MimeEncoder();
  MimeEncoder(const MimeEncoder &) = delete;
  MimeEncoder &operator=(const MimeEncoder &) = delete;

  void addTextPart(const QString &text, const QString &contentType = QStringLiteral("text/plain"),
                   int encoding = EncQuotedPrintable);
  // Raises plat::Error (ErrLocalFile) when the file cannot be read.
  void addFilePart(const QString &path, const QString &contentType,
                   const QString &disposition = QStringLiteral("attachment"));
  int partCount() const;
  void clear();

  // Writes the body (without its header lines) into path, CR LF line ends, and returns the
  // header lines. Raises plat::Error (ErrLocalFile) when the file cannot be written.
  QString encodeToFile(const QString &path);

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// Header lines (name, unfolded value) as GMime writes them: folded to RFC 5322's line limits, a
// text outside ASCII as encoded words of UTF-8, each line ended by CR LF, in the order given.
// The voice server's address lists (X-ZRKToEmail, X-ZRKFromEmail) that GMime would cut into
// encoded words or leave past the limits are written by addressListLines instead.
QByteArray formatHeaders(const QList<QPair<QString, QString>> &headers);

// A header of bare mail addresses separated by "," (name, unfolded value), folded between
// addresses so that each line stays within 78 octets where its address allows; an address is
// never cut nor encoded, however long. Each line ended by CR LF.
QByteArray addressListLines(const QString &name, const QString &value);

// A new message id, "<unique@domain>" (GMime's generator). A domain that cannot stand right of
// the "@" (empty, or holding anything but letters, digits, hyphens and dots) is replaced by
// "invalid", so that the id stays well formed.
QString generateMessageId(const QString &domain);

// One leaf part of a parsed message, its content decoded.
struct MimePart {
  QString contentType; // "audio/x-wav", lower case, without parameters
  QString disposition; // "attachment", "inline" or empty
  QString fileName;
  QByteArray content;
};

// A parsed message: its header lines as sent (name and unfolded, decoded value, in order) and
// its leaf parts in document order (a message that is not multipart is one part).
struct MimeMessage {
  QList<QPair<QString, QString>> headers;
  QString subject;
  QList<MimePart> parts;

  // The first header of that name (case ignored), or an empty text.
  QString header(const QString &name) const;
  bool hasHeader(const QString &name) const;
};

// Parses a whole message (header lines, an empty line, the body). std::nullopt with the reason
// in *error when the bytes are no message.
std::optional<MimeMessage> parseMessage(const QByteArray &raw, QString *error = nullptr);

} // namespace plat::mail
