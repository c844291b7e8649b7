/*
 * Builds and reads MIME mail through GMime. MimeEncoder keeps its added parts in a list;
 * encodeToFile turns them into one multipart/mixed GMime tree, writes its body with CR LF line
 * ends into a file and returns the header text that goes before it. formatHeaders lets GMime fold
 * each header and then replaces that output with its own folding for address lists and free text
 * whose output breaks the length limits or would not read back as given. parseMessage runs GMime's
 * parser over raw bytes and copies the headers, the subject and the decoded leaf parts into plain
 * Qt values. Each entry point that calls GMime first runs initializeMime; the encoder does so in
 * its constructor.
 */
#include "platform/mail/Mime.h"

#include "platform/mail/MailErrors.h"
#include "platform/runtime/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// GLib names a member "signals", which Qt's keyword macro would rewrite.
#undef signals
#include <gmime/gmime.h>

#include <algorithm>
#include <fcntl.h>
#include <mutex>

namespace plat::mail {

namespace {

// Never returns, so callers need no code path after it; every error raised here carries the source
// name MimeEncoder.
[[noreturn]] void raise(int number, const QString &description) {
  throw plat::Error(number, description, QStringLiteral("MimeEncoder"));
}

// Owns one reference of a GObject.
template <typename T> struct Ref {
  T *p = nullptr;
  // Takes over a reference the caller already holds rather than adding one; a null object is
  // allowed, and then the destructor does nothing.
  explicit Ref(T *object = nullptr) : p(object) {}
  ~Ref() {
    if (p)
      g_object_unref(p);
  }
  // Copying is deleted so that each held reference is released exactly once.
  Ref(const Ref &) = delete;
  Ref &operator=(const Ref &) = delete;
  T *get() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// Any code outside the three named cases maps to quoted-printable, so an unknown value such as 7
// encodes like EncQuotedPrintable.
GMimeContentEncoding contentEncoding(int code) {
  switch (code) {
  case MimeEncoder::Enc7Bit:
    return GMIME_CONTENT_ENCODING_7BIT;
  case MimeEncoder::EncBase64:
    return GMIME_CONTENT_ENCODING_BASE64;
  case MimeEncoder::Enc8Bit:
    return GMIME_CONTENT_ENCODING_8BIT;
  default:
    return GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
  }
}

// The type is trimmed and lower-cased, so " Text/HTML " gives ("text", "html"); text with no
// slash, or with the slash first as in "/x", gives application/octet-stream.
QPair<QByteArray, QByteArray> splitType(const QString &contentType) {
  const QString type = contentType.trimmed().toLower();
  const qsizetype slash = type.indexOf(u'/');
  if (slash <= 0)
    return {QByteArrayLiteral("application"), QByteArrayLiteral("octet-stream")};
  return {type.left(slash).toUtf8(), type.mid(slash + 1).toUtf8()};
}

// CR LF line ends on the wire, whatever GMime's default.
GMimeFormatOptions *wireOptions() {
  GMimeFormatOptions *options = g_mime_format_options_new();
  g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
  return options;
}

// Each instance allocates its own CR LF options and frees them at the end of its scope, so the
// body and the header text of one encode share the same line ends.
struct FormatOptions {
  GMimeFormatOptions *p = wireOptions();
  ~FormatOptions() { g_mime_format_options_free(p); }
};

// A null pointer from GMime becomes a null QString, which callers treat as empty text.
QString fromUtf8(const char *text) {
  return text ? QString::fromUtf8(text) : QString();
}

} // namespace

// call_once makes g_mime_init run once even when several threads make the first call at the same
// time; later calls return without doing anything.
void initializeMime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// ---- encoder ---------------------------------------------------------------------------------

struct MimeEncoder::Impl {
  // One entry per added part, in the order added; isFile decides whether text or path is used, and
  // disposition applies only to file parts.
  struct Part {
    bool isFile = false;
    QString text;
    QString path;
    QString contentType;
    QString disposition;
    int encoding = EncQuotedPrintable;
  };
  QList<Part> parts;
};

// GMime is initialized here so that the later calls to encodeToFile find it ready.
MimeEncoder::MimeEncoder() : d(std::make_unique<Impl>()) {
  initializeMime();
}

// Defined here, where Impl is complete, as the unique_ptr member requires.
MimeEncoder::~MimeEncoder() = default;

void MimeEncoder::addTextPart(const QString &text, const QString &contentType, int encoding) {
  Impl::Part part;
  part.text = text;
  part.contentType = contentType;
  part.encoding = encoding;
  d->parts.append(part);
}

// The file is opened only to check that it can be read now; its bytes are read by encodeToFile, so
// the check and the read can see different files.
void MimeEncoder::addFilePart(const QString &path, const QString &contentType,
                              const QString &disposition) {
  QFile probe(path);
  if (!probe.open(QIODevice::ReadOnly))
    raise(ErrLocalFile, QStringLiteral("Cannot read %1: %2").arg(path, probe.errorString()));
  Impl::Part part;
  part.isFile = true;
  part.path = path;
  part.contentType = contentType;
  part.disposition = disposition;
  part.encoding = EncBase64;
  d->parts.append(part);
}

int MimeEncoder::partCount() const {
  return int(d->parts.size());
}

void MimeEncoder::clear() {
  d->parts.clear();
}

// Parts are added to the multipart in list order. Text comes from memory and files are streamed
// from disk; the whole body is built in memory before it is written out.
QString MimeEncoder::encodeToFile(const QString &path) {
  Ref<GMimeMultipart> multipart(g_mime_multipart_new_with_subtype("mixed"));
  for (const Impl::Part &piece : d->parts) {
    const auto [type, subtype] = splitType(piece.contentType);
    if (!piece.isFile) {
      // Only the subtype is used, so a text part declared as "application/json" goes out as
      // text/json.
      Ref<GMimeTextPart> part(g_mime_text_part_new_with_subtype(subtype.constData()));
      // Always UTF-8: GMime's own choice would convert the text to the narrowest charset.
      const QByteArray utf8 = piece.text.toUtf8();
      Ref<GMimeStream> bytes(
          g_mime_stream_mem_new_with_buffer(utf8.constData(), size_t(utf8.size())));
      Ref<GMimeDataWrapper> content(
          g_mime_data_wrapper_new_with_stream(bytes.get(), GMIME_CONTENT_ENCODING_DEFAULT));
      g_mime_part_set_content(GMIME_PART(part.get()), content.get());
      g_mime_text_part_set_charset(part.get(), "utf-8");
      g_mime_part_set_content_encoding(GMIME_PART(part.get()), contentEncoding(piece.encoding));
      // The multipart takes its own reference, so the local Ref can release this one at the end of
      // the loop.
      g_mime_multipart_add(multipart.get(), GMIME_OBJECT(part.get()));
      continue;
    }
    GError *err = nullptr;
    Ref<GMimeStream> stream(
        g_mime_stream_fs_open(QFile::encodeName(piece.path).constData(), O_RDONLY, 0, &err));
    if (!stream) {
      // The message is copied and the GError freed before raise, because raise throws and the free
      // would otherwise never run.
      const QString reason = err ? QString::fromUtf8(err->message) : QString();
      if (err)
        g_error_free(err);
      raise(ErrLocalFile, QStringLiteral("Cannot read %1: %2").arg(piece.path, reason));
    }
    Ref<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    Ref<GMimePart> part(g_mime_part_new_with_type(type.constData(), subtype.constData()));
    g_mime_part_set_content(part.get(), content.get());
    g_mime_part_set_content_encoding(part.get(), contentEncoding(piece.encoding));
    if (!piece.disposition.isEmpty())
      g_mime_object_set_disposition(GMIME_OBJECT(part.get()),
                                    piece.disposition.toUtf8().constData());
    // Only the base name is sent, so "/tmp/a/v1.wav" gives the file name "v1.wav".
    g_mime_part_set_filename(part.get(), QFileInfo(piece.path).fileName().toUtf8().constData());
    g_mime_multipart_add(multipart.get(), GMIME_OBJECT(part.get()));
  }

  FormatOptions options;
  QFile file(path);
  // The target is truncated before encoding starts, so an encoding failure below leaves it empty
  // or partly written.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    raise(ErrLocalFile, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
  // The body file is limited to owner read and write.
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  Ref<GMimeStream> out(g_mime_stream_mem_new());
  // Writes only the multipart's content; its own header lines, including the boundary, are fetched
  // separately below.
  if (g_mime_object_write_content_to_stream(GMIME_OBJECT(multipart.get()), options.p, out.get()) <
      0)
    raise(ErrLocalFile, QStringLiteral("Cannot encode the message body."));
  GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
  // A short write and a failed flush are both reported as write errors.
  if (file.write(reinterpret_cast<const char *>(bytes->data), qint64(bytes->len)) !=
          qint64(bytes->len) ||
      !file.flush())
    raise(ErrLocalFile, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));

  char *headers = g_mime_object_get_headers(GMIME_OBJECT(multipart.get()), options.p);
  // The returned block is MIME-Version followed by GMime's multipart headers, with a final CR LF
  // added when GMime's text lacks one.
  QString text = QStringLiteral("MIME-Version: 1.0\r\n") + fromUtf8(headers);
  g_free(headers);
  if (!text.endsWith(QLatin1String("\r\n")))
    text += QStringLiteral("\r\n");
  return text;
}

// ---- header lines ----------------------------------------------------------------------------

namespace {

// RFC 5322's recommended line length and RFC 2047's longest encoded word.
constexpr qsizetype kLineLimit = 78;
constexpr qsizetype kEncodedWordLimit = 75;

// The fields whose value is free text, which a reader shows decoded.
bool isFreeText(const QString &name) {
  return name.compare(QLatin1String("Subject"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("Comments"), Qt::CaseInsensitive) == 0;
}

// The fields that hold a list of bare mail addresses separated by ",", which the voice server
// reads as they are: an address must never become an encoded word.
bool isAddressList(const QString &name) {
  return name.compare(QLatin1String("X-ZRKToEmail"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("X-ZRKFromEmail"), Qt::CaseInsensitive) == 0;
}

// A one-field header list with charset utf-8 lets GMime fold and encode the value; a null result
// gives empty bytes.
QByteArray gmimeLines(const QString &name, const QString &value, GMimeFormatOptions *options) {
  Ref<GMimeHeaderList> list(g_mime_header_list_new(nullptr));
  g_mime_header_list_append(list.get(), name.toUtf8().constData(), value.toUtf8().constData(),
                            "utf-8");
  char *text = g_mime_header_list_to_string(list.get(), options);
  QByteArray out(text ? text : "");
  g_free(text);
  return out;
}

// What a reader makes of a field's lines: unfolded and its encoded words decoded.
QString readBack(const QByteArray &lines, qsizetype nameLength) {
  // Skips the name and its colon (nameLength is counted in UTF-8 bytes, as the caller passes it),
  // removes folds, decodes encoded words and trims. For example, "Subject: Hi\r\n" with nameLength
  // 7 reads back as "Hi".
  QByteArray value = lines.mid(nameLength + 1);
  if (value.endsWith("\r\n"))
    value.chop(2);
  value.replace("\r\n", "");
  char *decoded = g_mime_utils_header_decode_text(nullptr, value.constData());
  const QString text = fromUtf8(decoded);
  g_free(decoded);
  return text.trimmed();
}

bool withinLimits(const QByteArray &lines) {
  // A trailing CR is not counted, so a 78-octet line passes and a 79-octet line fails; any
  // space-separated token starting with "=?" and longer than 75 characters also fails.
  for (const QByteArray &line : lines.split('\n')) {
    if (line.size() - (line.endsWith('\r') ? 1 : 0) > kLineLimit)
      return false;
    for (const QByteArray &word : line.split(' '))
      if (word.startsWith("=?") && word.trimmed().size() > kEncodedWordLimit)
        return false;
  }
  return true;
}

// The value as encoded words of UTF-8, one a line, each within RFC 2047's 75 characters and
// each line within 78 octets; a character is never split between two words.
QByteArray encodedWordLines(const QString &name, const QString &value) {
  static const QByteArray open("=?utf-8?b?");
  static const QByteArray close("?=");
  const QByteArray utf8 = value.trimmed().toUtf8();
  QByteArray out = name.toUtf8() + ':';
  qsizetype lineLength = out.size();
  qsizetype pos = 0;
  do {
    // The leading space takes one octet. For "Subject:" (8 octets) room is min(69, 75) - 12 = 57,
    // which gives 42 bytes, 56 base64 characters and a 77-octet line; later lines get 45 bytes
    // each.
    const qsizetype room =
        std::min(kLineLimit - lineLength - 1, kEncodedWordLimit) - open.size() - close.size();
    // At least 4 bytes, the longest UTF-8 character, so every pass moves forward even when a long
    // name leaves no room.
    const qsizetype most = std::min(utf8.size(), pos + std::max<qsizetype>(room / 4 * 3, 4));
    const auto boundary = [&](qsizetype at) {
      return at == utf8.size() || (uchar(utf8[at]) & 0xc0) != 0x80;
    };
    // Whole characters, and a whole number of 3-byte groups but in the last word: a reader that
    // joins the words' base64 before decoding (GMime does) then meets no padding in between.
    qsizetype end = most;
    // Backs off to a point that starts a character and, unless it is the end of the value, lies a
    // multiple of 3 bytes after pos.
    while (end > pos && !(boundary(end) && (end == utf8.size() || (end - pos) % 3 == 0)))
      --end;
    // When no cut is both a character boundary and a multiple of 3, the longest cut on a whole
    // character is taken instead.
    if (end == pos) {
      end = most;
      while (end > pos && !boundary(end))
        --end;
    }
    // When no character boundary is found at all, a cut of 4 bytes keeps the loop moving.
    if (end == pos)
      end = std::min(utf8.size(), pos + 4);
    if (pos > 0)
      out += "\r\n";
    // Each word starts with a space, so every word after the first sits on a continuation line; an
    // empty value still yields one empty encoded word.
    out += ' ' + open + utf8.mid(pos, end - pos).toBase64() + close;
    lineLength = 0;
    pos = end;
  } while (pos < utf8.size());
  return out + "\r\n";
}

} // namespace

// Entries are split on commas and blank ones dropped, so "a@x, ,b@y" gives "Name: a@x, b@y\r\n";
// when every entry is blank the result is "Name:\r\n".
QByteArray addressListLines(const QString &name, const QString &value) {
  QByteArray out = name.toUtf8() + ':';
  qsizetype lineLength = out.size();
  bool first = true;
  for (const QString &entry : value.split(u',')) {
    const QByteArray address = entry.trimmed().toUtf8();
    if (address.isEmpty())
      continue;
    if (!first) {
      // The comma is added before the fold check, so it stays at the end of the earlier line.
      out += ',';
      ++lineLength;
    }
    // A new line before an address that would pass the limit, unless it starts the value: an
    // address itself is never cut.
    if (!first && lineLength + 1 + address.size() > kLineLimit) {
      out += "\r\n";
      lineLength = 0;
    }
    out += ' ' + address;
    // The leading space counts toward the line, matching the continuation line that a fold starts.
    lineLength += 1 + address.size();
    first = false;
  }
  return out + "\r\n";
}

// Headers are written in the given order, each as GMime's lines unless one of the replacements
// below applies.
QByteArray formatHeaders(const QList<QPair<QString, QString>> &headers) {
  initializeMime();
  FormatOptions options;
  QByteArray out;
  for (const auto &[name, value] : headers) {
    QByteArray lines = gmimeLines(name, value, options.p);
    // GMime cuts a long address into encoded words, which the voice server would not read.
    if (isAddressList(name) && (lines.contains("=?") || !withinLimits(lines))) {
      out += addressListLines(name, value);
      continue;
    }
    // GMime leaves an ASCII word that looks like an encoded word as it is, so that a reader
    // decodes it, and cuts a long unbroken word into encoded words longer than RFC 2047 allows:
    // free text that would not read back as given, or that passes the limits, goes as encoded
    // words of its own cut.
    if (isFreeText(name) &&
        (readBack(lines, name.toUtf8().size()) != value.trimmed() || !withinLimits(lines)))
      lines = encodedWordLines(name, value);
    // Fields that are neither address lists nor free text go out exactly as GMime wrote them.
    out += lines;
  }
  return out;
}

QString generateMessageId(const QString &domain) {
  initializeMime();
  // A domain such as "a.b" is kept; "", "a..b" or one containing "_" becomes "invalid".
  static const QRegularExpression dotAtom(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$"));
  const QString right = dotAtom.match(domain).hasMatch() ? domain : QStringLiteral("invalid");
  char *id = g_mime_utils_generate_message_id(right.toUtf8().constData());
  QString out = QString::fromUtf8(id ? id : "");
  g_free(id);
  // Wraps the id in angle brackets when the generator returned none, so a null id becomes "<>".
  if (!out.startsWith(u'<'))
    out = u'<' + out + u'>';
  return out;
}

// ---- parser ----------------------------------------------------------------------------------

QString MimeMessage::header(const QString &name) const {
  // A linear scan that returns the first match; an empty result does not tell a missing header
  // from an empty one, which hasHeader does.
  for (const auto &h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0)
      return h.second;
  return {};
}

bool MimeMessage::hasHeader(const QString &name) const {
  return std::any_of(headers.cbegin(), headers.cend(), [&](const auto &h) {
    return h.first.compare(name, Qt::CaseInsensitive) == 0;
  });
}

std::optional<MimeMessage> parseMessage(const QByteArray &raw, QString *error) {
  initializeMime();
  // The parser reads from a memory stream over the caller's bytes, with default parser options.
  Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size())));
  Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  Ref<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
  if (!message) {
    if (error)
      *error = QStringLiteral("The text is not a mail message.");
    return std::nullopt;
  }
  MimeMessage result;
  GMimeHeaderList *list = g_mime_object_get_header_list(GMIME_OBJECT(message.get()));
  // A message without a header list gives no headers rather than failing.
  const int count = list ? g_mime_header_list_get_count(list) : 0;
  for (int i = 0; i < count; ++i) {
    GMimeHeader *h = g_mime_header_list_get_header_at(list, i);
    result.headers.append(
        {fromUtf8(g_mime_header_get_name(h)), fromUtf8(g_mime_header_get_value(h)).trimmed()});
  }
  result.subject = fromUtf8(g_mime_message_get_subject(message.get()));

  GMimeObject *top = g_mime_message_get_mime_part(message.get());
  // A message with no body part returns its headers and subject with no parts.
  if (!top)
    return result;
  GMimePartIter *iter = g_mime_part_iter_new(GMIME_OBJECT(message.get()));
  QList<GMimeObject *> leaves;
  // A body that is not multipart is taken as one leaf; otherwise the walk keeps only GMimePart
  // objects and skips multipart containers.
  if (!GMIME_IS_MULTIPART(top)) {
    leaves.append(top);
  } else {
    do {
      GMimeObject *current = g_mime_part_iter_get_current(iter);
      if (current && GMIME_IS_PART(current))
        leaves.append(current);
    } while (g_mime_part_iter_next(iter));
  }
  // The iterator is freed here; the collected pointers belong to the message, which lives until
  // the function returns.
  g_mime_part_iter_free(iter);
  for (GMimeObject *object : leaves) {
    // Needed for the single top-level body, which may be an object that is not a GMimePart.
    if (!GMIME_IS_PART(object))
      continue;
    MimePart part;
    GMimeContentType *type = g_mime_object_get_content_type(object);
    if (type) {
      char *mimeType = g_mime_content_type_get_mime_type(type);
      part.contentType = fromUtf8(mimeType).toLower();
      g_free(mimeType);
    }
    part.disposition = fromUtf8(g_mime_object_get_disposition(object)).toLower();
    part.fileName = fromUtf8(g_mime_part_get_filename(GMIME_PART(object)));
    if (GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(object))) {
      Ref<GMimeStream> decoded(g_mime_stream_mem_new());
      // Writing the data wrapper to a stream gives the content with its transfer encoding undone.
      g_mime_data_wrapper_write_to_stream(content, decoded.get());
      GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded.get()));
      part.content = QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
    }
    result.parts.append(part);
  }
  return result;
}

} // namespace plat::mail
