/*
 * Parses FTP directory listing lines into FtpListEntry values and turns the time text they carry
 * into local date-times. parseListLine strips line ends and drops blank and "total" lines. It then
 * tries the Unix "ls -l" shape, then the DOS shape, and otherwise keeps the trimmed line as a bare
 * name. The Unix parser works on blank-separated tokens that remember their offsets, so a name is
 * cut from the raw line with its own blanks intact. parseListingTime reads the time shapes both
 * parsers store in FileTime.
 */
#include "platform/net/FtpListing.h"

#include "platform/runtime/OleDate.h"

#include <QRegularExpression>

#include <array>

namespace plat::net {

namespace {

struct Token {
  QString text;
  qsizetype pos = 0;
};

// Splits on blanks and tabs only; each token keeps its start offset, e.g. "a  bc" gives {"a",0}
// and {"bc",3}.
QList<Token> tokenize(const QString &line) {
  QList<Token> tokens;
  qsizetype i = 0;
  const qsizetype n = line.size();
  while (i < n) {
    while (i < n && (line[i] == u' ' || line[i] == u'\t'))
      ++i;
    if (i >= n)
      break;
    const qsizetype start = i;
    while (i < n && line[i] != u' ' && line[i] != u'\t')
      ++i;
    tokens.append({line.mid(start, i - start), start});
  }
  return tokens;
}

constexpr std::array<const char *, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                  "jul", "aug", "sep", "oct", "nov", "dec"};

// Case-insensitive three-letter English month to 1..12; 0 means "not a month", and callers test
// for that.
int monthNumber(const QString &text) {
  if (text.size() != 3)
    return 0;
  const QString lower = text.toLower();
  for (int m = 0; m < 12; ++m) {
    if (lower == QLatin1String(kMonths[static_cast<size_t>(m)]))
      return m + 1;
  }
  return 0;
}

bool isNumber(const QString &text) {
  if (text.isEmpty())
    return false;
  for (const QChar c : text) {
    if (!c.isDigit())
      return false;
  }
  return true;
}

bool isDay(const QString &text) {
  if (!isNumber(text) || text.size() > 2)
    return false;
  const int d = text.toInt();
  return d >= 1 && d <= 31;
}

// The third field of a Unix date: "H:MM"/"HH:MM" or a four-digit year.
bool isTimeOrYear(const QString &text) {
  static const QRegularExpression re(QStringLiteral("^(\\d{1,2}:\\d{2}|\\d{4})$"));
  return re.match(text).hasMatch();
}

// Only the length and the first character are checked, e.g. "drwxr-xr-x" or "lrwxrwxrwx".
bool looksLikeUnixMode(const QString &text) {
  return text.size() >= 10 && QStringLiteral("-dlcbps").contains(text[0]);
}

FtpListEntry makeUnixEntry(const QString &line, const QString &mode, const QString &size,
                           const QString &time, const QString &name) {
  FtpListEntry entry;
  entry.DirEntry = line;
  entry.IsDir = mode[0] == u'd';
  entry.FileSize = size.toLongLong();
  entry.FileTime = time;
  entry.FileName = name;
  // A link reads "name -> target"; only the name is kept. Requiring arrow > 0 keeps a name that
  // itself begins with " -> ".
  if (mode[0] == u'l') {
    const qsizetype arrow = entry.FileName.indexOf(QStringLiteral(" -> "));
    if (arrow > 0)
      entry.FileName.truncate(arrow);
  }
  return entry;
}

// The name starts one blank after the date, as "ls -l" writes it: a name may itself begin with
// blanks, or with what looks like a date.
QString nameAfter(const QString &line, const Token &last) {
  return line.mid(last.pos + last.text.size() + 1);
}

std::optional<FtpListEntry> parseUnix(const QString &line) {
  const QList<Token> tokens = tokenize(line);
  if (tokens.size() < 6 || !looksLikeUnixMode(tokens[0].text))
    return std::nullopt;
  // Owner and group columns vary between servers; the size, date and name are found by the
  // date's shape instead of by column number: the first date after the size, in either form,
  // so that a name that holds a date of its own is never read as one.
  static const QRegularExpression isoDate(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  static const QRegularExpression isoTime(QStringLiteral("^\\d{1,2}:\\d{2}(:\\d{2}(\\.\\d+)?)?$"));
  static const QRegularExpression zone(QStringLiteral("^[+-]\\d{4}$"));
  // Starting at 2 puts the size at column 1 or later, after the mode. Example "-rw-r--r-- 1 u g
  // 1234 Jan 5 12:34 a b": i=2 fails ("u" is no month), i=5 matches with size "1234", and the name
  // is "a b".
  for (qsizetype i = 2; i + 2 < tokens.size(); ++i) {
    if (!isNumber(tokens[i - 1].text))
      continue;
    // "ls -l --time-style=long-iso" and its relatives: 2024-01-05 12:34[:56[.frac]] [+0100]
    if (isoDate.match(tokens[i].text).hasMatch() && isoTime.match(tokens[i + 1].text).hasMatch()) {
      qsizetype last = i + 1;
      // The zone token is skipped only when a name token still follows it; otherwise "+0100" is
      // taken as the name.
      if (zone.match(tokens[i + 2].text).hasMatch() && i + 3 < tokens.size())
        ++last;
      return makeUnixEntry(line, tokens[0].text, tokens[i - 1].text,
                           tokens[i].text + u' ' + tokens[i + 1].text,
                           nameAfter(line, tokens[last]));
    }
    // i + 3 < size demands at least one name token after the three date tokens.
    if (i + 3 < tokens.size() && monthNumber(tokens[i].text) != 0 && isDay(tokens[i + 1].text) &&
        isTimeOrYear(tokens[i + 2].text))
      return makeUnixEntry(line, tokens[0].text, tokens[i - 1].text,
                           tokens[i].text + u' ' + tokens[i + 1].text + u' ' + tokens[i + 2].text,
                           nameAfter(line, tokens[i + 2]));
  }
  return std::nullopt;
}

std::optional<FtpListEntry> parseDos(const QString &line) {
  // A size is right-aligned and one blank before the name, which may itself begin with blanks;
  // "<DIR>" is padded to its column.
  static const QRegularExpression re(
      QStringLiteral("^\\s*(\\d{1,2}-\\d{1,2}-\\d{2,4})\\s+(\\d{1,2}:\\d{2}\\s*(?:[AaPp][Mm])?)"
                     "\\s+(?:(<DIR>)\\s+|(\\d+)[ \\t])(.+)$"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(line);
  if (!m.hasMatch())
    return std::nullopt;
  FtpListEntry entry;
  entry.DirEntry = line;
  // Blanks are dropped from the time, so "01-05-24  12:34 PM" stores "01-05-24 12:34PM".
  entry.FileTime = m.captured(1) + u' ' + m.captured(2).remove(u' ');
  // Group 3 is captured only when the "<DIR>" branch matched; directories get size 0.
  entry.IsDir = m.hasCaptured(3);
  entry.FileSize = entry.IsDir ? 0 : m.captured(4).toLongLong();
  entry.FileName = m.captured(5);
  return entry;
}

QString stripLineEnd(const QString &line) {
  QString s = line;
  while (!s.isEmpty() && (s.back() == u'\r' || s.back() == u'\n'))
    s.chop(1);
  return s;
}

} // namespace

std::optional<FtpListEntry> parseListLine(const QString &rawLine) {
  const QString line = stripLineEnd(rawLine);
  const QString trimmed = line.trimmed();
  if (trimmed.isEmpty())
    return std::nullopt;
  static const QRegularExpression total(QStringLiteral("^total\\s+\\d+$"),
                                        QRegularExpression::CaseInsensitiveOption);
  if (total.match(trimmed).hasMatch())
    return std::nullopt;
  if (auto unix = parseUnix(line))
    return unix;
  if (auto dos = parseDos(line))
    return dos;
  // Neither shape matched: IsDir stays false and FileSize keeps its default, so the listing's own
  // text is not lost.
  FtpListEntry entry;
  entry.DirEntry = line;
  entry.FileName = trimmed;
  return entry;
}

std::optional<FtpListEntry> parseNameLine(const QString &rawLine) {
  const QString line = stripLineEnd(rawLine);
  if (line.trimmed().isEmpty())
    return std::nullopt;
  FtpListEntry entry;
  entry.DirEntry = line;
  // Unlike the fallback above, a name line is not trimmed: leading and trailing blanks stay part
  // of the name.
  entry.FileName = line;
  return entry;
}

// Tries the Unix, ISO and DOS shapes in that order; the first match decides.
QDateTime parseListingTime(const QString &rawText, const QDateTime &now) {
  const QList<Token> t = tokenize(rawText.trimmed());
  // Unix: "Jan 5 12:34" (within the last year) or "Jan 5 2023".
  if (t.size() == 3 && monthNumber(t[0].text) != 0 && isDay(t[1].text)) {
    const int month = monthNumber(t[0].text);
    const int day = t[1].text.toInt();
    if (isNumber(t[2].text) && t[2].text.size() == 4) {
      // A year form carries no time of day, so midnight is used.
      const QDate date(t[2].text.toInt(), month, day);
      return plat::localDateTime(date, QTime(0, 0));
    }
    const QTime time = QTime::fromString(t[2].text, QStringLiteral("H:mm"));
    if (!time.isValid())
      return {};
    QDateTime result = plat::localDateTime(QDate(now.date().year(), month, day), time);
    // A yearless date is placed in now's year, or the year before if it lies over a day ahead.
    // With now 2024-03-10, "Dec 5 12:34" becomes 2023-12-05 and "Mar 11 08:00" stays 2024.
    if (result.isValid() && result > now.addDays(1))
      result = plat::localDateTime(QDate(now.date().year() - 1, month, day), time);
    return result.isValid() ? result : QDateTime();
  }
  // ISO: "2024-01-05 12:34" or "2024-01-05 12:34:56[.frac]".
  static const QRegularExpression iso(QStringLiteral(
      "^(\\d{4})-(\\d{2})-(\\d{2})\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.\\d+)?)?$"));
  const QRegularExpressionMatch isoMatch = iso.match(rawText.trimmed());
  if (isoMatch.hasMatch()) {
    const QDate date(isoMatch.captured(1).toInt(), isoMatch.captured(2).toInt(),
                     isoMatch.captured(3).toInt());
    const QTime time(isoMatch.captured(4).toInt(), isoMatch.captured(5).toInt(),
                     isoMatch.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
      return {};
    return plat::localDateTime(date, time);
  }
  // DOS: "01-05-24 12:34PM", "01-05-2024 12:34" (month first).
  static const QRegularExpression dos(
      QStringLiteral("^(\\d{1,2})-(\\d{1,2})-(\\d{2,4})\\s+(\\d{1,2}):(\\d{2})\\s*([AaPp][Mm])?$"));
  const QRegularExpressionMatch m = dos.match(rawText.trimmed());
  if (!m.hasMatch())
    return {};
  int year = m.captured(3).toInt();
  // Two-digit years pivot at 70: "69" becomes 2069 and "70" becomes 1970.
  if (m.captured(3).size() == 2)
    year += year < 70 ? 2000 : 1900;
  int hour = m.captured(4).toInt();
  const QString ampm = m.captured(6).toUpper();
  if (!ampm.isEmpty()) {
    // A 12-hour clock needs an hour of 1..12; "13:05PM" is rejected.
    if (hour < 1 || hour > 12)
      return {};
    // 12AM becomes 0, 12PM stays 12 and 1PM becomes 13.
    hour = hour % 12 + (ampm == QLatin1String("PM") ? 12 : 0);
  }
  const QDate date(year, m.captured(1).toInt(), m.captured(2).toInt());
  const QTime time(hour, m.captured(5).toInt());
  if (!date.isValid() || !time.isValid())
    return {};
  return plat::localDateTime(date, time);
}

} // namespace plat::net
