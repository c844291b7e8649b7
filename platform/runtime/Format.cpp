#include "platform/runtime/Format.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

namespace plat {

namespace {

QString twoDigits(int value) {
  return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

bool isLetter(QChar c, char letter) {
  return c.toLower() == QLatin1Char(letter);
}

bool startsWithAmPm(const QString &pattern, qsizetype at, qsizetype &length) {
  for (const char *token : {"ampm", "am/pm"}) {
    const QLatin1String t(token);
    if (pattern.mid(at, t.size()).compare(t, Qt::CaseInsensitive) == 0) {
      length = t.size();
      return true;
    }
  }
  return false;
}

} // namespace

QString formatDate(const OleDate &date, const QString &pattern) {
  const QDate d = date.date();
  const QTime t = date.time();
  if (!d.isValid() || !t.isValid())
    return {};

  const bool twelveHour = pattern.contains(QLatin1String("ampm"), Qt::CaseInsensitive) ||
                          pattern.contains(QLatin1String("am/pm"), Qt::CaseInsensitive);

  QString out;
  bool afterHour = false; // an 'm' run right after an hour means minutes
  qsizetype i = 0;
  while (i < pattern.size()) {
    qsizetype ampmLength = 0;
    if (startsWithAmPm(pattern, i, ampmLength)) {
      out += t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
      i += ampmLength;
      continue;
    }
    const QChar c = pattern.at(i);
    qsizetype run = 1;
    while (i + run < pattern.size() && pattern.at(i + run).toLower() == c.toLower())
      ++run;
    const bool pair = run >= 2;
    if (isLetter(c, 'y') && (run == 4 || run == 2)) {
      out += run == 4 ? QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'))
                      : twoDigits(d.year() % 100);
    } else if (isLetter(c, 'm') && run <= 2) {
      const int value = afterHour ? t.minute() : d.month();
      out += pair ? twoDigits(value) : QString::number(value);
      afterHour = false;
    } else if (isLetter(c, 'n') && run <= 2) {
      out += pair ? twoDigits(t.minute()) : QString::number(t.minute());
      afterHour = false;
    } else if (isLetter(c, 'd') && run <= 2) {
      out += pair ? twoDigits(d.day()) : QString::number(d.day());
    } else if (isLetter(c, 'h') && run <= 2) {
      int hour = t.hour();
      if (twelveHour) {
        hour %= 12;
        if (hour == 0)
          hour = 12;
      }
      out += pair ? twoDigits(hour) : QString::number(hour);
      afterHour = true;
      i += run;
      continue;
    } else if (isLetter(c, 's') && run <= 2) {
      out += pair ? twoDigits(t.second()) : QString::number(t.second());
    } else {
      out += pattern.mid(i, run);
      i += run;
      continue; // literals between the hour and the minutes keep "afterHour"
    }
    if (!isLetter(c, 'h'))
      afterHour = false;
    i += run;
  }
  return out;
}

QString formatNumber(double value, const QString &pattern) {
  if (!std::isfinite(value))
    return QString::number(value);

  const qsizetype point = pattern.indexOf(QLatin1Char('.'));
  const QString intPattern = point < 0 ? pattern : pattern.left(point);
  const QString fracPattern = point < 0 ? QString() : pattern.mid(point + 1);
  const bool grouping = intPattern.contains(QLatin1Char(','));
  const int minIntDigits = static_cast<int>(intPattern.count(QLatin1Char('0')));
  const int minDecimals = static_cast<int>(fracPattern.count(QLatin1Char('0')));
  const int maxDecimals = minDecimals + static_cast<int>(fracPattern.count(QLatin1Char('#')));

  // The shortest decimal form that reads back as the value: 15 significant digits.
  const QString scientific = QString::number(std::fabs(value), 'e', 14);
  const qsizetype ePos = scientific.indexOf(QLatin1Char('e'));
  QString digits = scientific.left(ePos);
  digits.remove(QLatin1Char('.'));
  const int exponent = scientific.mid(ePos + 1).toInt();
  qsizetype pointPos = exponent + 1; // digits before the decimal point
  if (pointPos < 0) {
    digits.prepend(QString(-pointPos, QLatin1Char('0')));
    pointPos = 0;
  }
  if (digits.size() < pointPos + maxDecimals + 1)
    digits.append(QString(pointPos + maxDecimals + 1 - digits.size(), QLatin1Char('0')));

  // Round half away from zero at the last shown decimal.
  const qsizetype keep = pointPos + maxDecimals;
  const bool roundUp = digits.at(keep) >= QLatin1Char('5');
  digits.truncate(keep);
  if (roundUp) {
    qsizetype k = keep - 1;
    while (k >= 0 && digits.at(k) == QLatin1Char('9')) {
      digits[k] = QLatin1Char('0');
      --k;
    }
    if (k >= 0) {
      digits[k] = QChar(digits.at(k).unicode() + 1);
    } else {
      digits.prepend(QLatin1Char('1'));
      ++pointPos;
    }
  }

  QString intPart = digits.left(pointPos);
  QString fracPart = digits.mid(pointPos);
  while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
    intPart.remove(0, 1);
  if (intPart == QLatin1String("0"))
    intPart.clear();
  if (intPart.size() < minIntDigits)
    intPart.prepend(QString(minIntDigits - intPart.size(), QLatin1Char('0')));
  while (fracPart.size() > minDecimals && fracPart.endsWith(QLatin1Char('0')))
    fracPart.chop(1);
  if (grouping) {
    for (qsizetype k = intPart.size() - 3; k > 0; k -= 3)
      intPart.insert(k, QLatin1Char(','));
  }

  QString out = intPart;
  if (!fracPart.isEmpty())
    out += QLatin1Char('.') + fracPart;
  const bool allZero = !out.contains(QRegularExpression(QStringLiteral("[1-9]")));
  if (value < 0 && !allZero)
    out.prepend(QLatin1Char('-'));
  return out;
}

std::optional<OleDate> parseDateTime(const QString &text) {
  const QString s = text.trimmed();
  if (s.isEmpty())
    return std::nullopt;

  static const QRegularExpression iso(QStringLiteral(
      R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?$)"));
  static const QRegularExpression classic(
      QStringLiteral(
          R"(^(?:(\d{1,2})/(\d{1,2})(?:/(\d{1,4}))?)?\s*(?:(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*([AP]M?)?)?$)"),
      QRegularExpression::CaseInsensitiveOption);

  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool hasDate = false;
  bool hasTime = false;
  QString designator;

  if (const auto m = iso.match(s); m.hasMatch()) {
    year = m.captured(1).toInt();
    month = m.captured(2).toInt();
    day = m.captured(3).toInt();
    hasDate = true;
    if (m.hasCaptured(4)) {
      hour = m.captured(4).toInt();
      minute = m.captured(5).toInt();
      second = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
      hasTime = true;
    }
  } else if (const auto m2 = classic.match(s); m2.hasMatch()) {
    if (m2.hasCaptured(1)) {
      month = m2.captured(1).toInt();
      day = m2.captured(2).toInt();
      if (m2.hasCaptured(3)) {
        const QString y = m2.captured(3);
        year = y.toInt();
        if (y.size() <= 2)
          year += year < 30 ? 2000 : 1900;
      } else {
        year = QDate::currentDate().year();
      }
      hasDate = true;
    }
    if (m2.hasCaptured(4)) {
      hour = m2.captured(4).toInt();
      minute = m2.captured(5).toInt();
      second = m2.hasCaptured(6) ? m2.captured(6).toInt() : 0;
      designator = m2.captured(7).toUpper();
      hasTime = true;
    }
  }
  if (!hasDate && !hasTime)
    return std::nullopt;

  if (!designator.isEmpty()) {
    if (hour > 12)
      return std::nullopt;
    if (hour == 12)
      hour = 0;
    if (designator.startsWith(QLatin1Char('P')))
      hour += 12;
  }
  if (hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  const QTime time(hour, minute, second);

  if (!hasDate)
    return OleDate::fromTime(time);
  if (year < 100 || year > 9999 || !QDate::isValid(year, month, day))
    return std::nullopt;
  const OleDate datePart = OleDate::fromDate(QDate(year, month, day));
  const OleDate timePart = OleDate::fromTime(time);
  if (datePart.value() >= 0)
    return OleDate(datePart.value() + timePart.value());
  return OleDate(datePart.value() - timePart.value());
}

} // namespace plat
