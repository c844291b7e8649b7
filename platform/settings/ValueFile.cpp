#include "platform/settings/ValueFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace plat::settings::detail {

namespace {

// Hex digits and nothing else. QString's number conversions stop at a NUL and report success,
// so "00<NUL>anything" would read as 0 and a damaged line as a value.
bool isHexDigits(QStringView text, qsizetype minimum, qsizetype maximum) {
  if (text.size() < minimum || text.size() > maximum)
    return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
      return false;
  }
  return true;
}

QString escaped(const QString &text) {
  QString out;
  out.reserve(text.size() + 2);
  out += QLatin1Char('"');
  for (const QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('"')) {
      out += QLatin1Char('\\');
      out += c;
    } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
      out += QStringLiteral("\\x%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  out += QLatin1Char('"');
  return out;
}

// Reads a quoted text starting at `pos` (on the opening quote); moves `pos` past the closing one.
bool unescape(const QString &line, qsizetype &pos, QString &out) {
  if (pos >= line.size() || line.at(pos) != QLatin1Char('"'))
    return false;
  ++pos;
  out.clear();
  while (pos < line.size()) {
    const QChar c = line.at(pos);
    if (c == QLatin1Char('"')) {
      ++pos;
      return true;
    }
    if (c == QLatin1Char('\\')) {
      if (pos + 1 >= line.size())
        return false;
      const QChar next = line.at(pos + 1);
      if (next == QLatin1Char('x')) {
        const QString digits = line.mid(pos + 2, 4);
        if (!isHexDigits(digits, 4, 4))
          return false;
        const uint code = digits.toUInt(nullptr, 16);
        out += QChar(static_cast<char16_t>(code));
        pos += 6;
        continue;
      }
      out += next;
      pos += 2;
      continue;
    }
    out += c;
    ++pos;
  }
  return false;
}

QString hexList(const QByteArray &data) {
  QStringList parts;
  for (const char byte : data)
    parts << QStringLiteral("%1").arg(static_cast<quint8>(byte), 2, 16, QLatin1Char('0'));
  return parts.join(QLatin1Char(','));
}

bool parseHexList(const QString &text, QByteArray &out) {
  out.clear();
  if (text.trimmed().isEmpty())
    return true;
  for (const QString &part : text.split(QLatin1Char(','))) {
    const QString digits = part.trimmed();
    if (!isHexDigits(digits, 1, 2))
      return false;
    out.append(static_cast<char>(digits.toUInt(nullptr, 16)));
  }
  return true;
}

bool parseData(const QString &data, RegValue &value) {
  if (data.startsWith(QLatin1Char('"'))) {
    qsizetype pos = 0;
    QString text;
    if (!unescape(data, pos, text) || pos != data.size())
      return false;
    value = RegValue::fromText(text);
    return true;
  }
  if (data.startsWith(QLatin1String("expand:"))) {
    qsizetype pos = 7;
    QString text;
    if (!unescape(data, pos, text) || pos != data.size())
      return false;
    value = RegValue::fromText(text);
    value.type = REG_EXPAND_SZ;
    return true;
  }
  if (data.startsWith(QLatin1String("dword:"))) {
    const QString digits = data.mid(6);
    if (!isHexDigits(digits, 8, 8))
      return false;
    value = RegValue::fromDword(digits.toUInt(nullptr, 16));
    return true;
  }
  int type = REG_BINARY;
  qsizetype start = 0;
  if (data.startsWith(QLatin1String("hex:"))) {
    start = 4;
  } else if (data.startsWith(QLatin1String("hex("))) {
    const qsizetype close = data.indexOf(QLatin1String("):"));
    if (close < 0 || !isHexDigits(data.mid(4, close - 4), 1, 7))
      return false;
    type = data.mid(4, close - 4).toInt(nullptr, 16);
    start = close + 2;
  } else {
    return false;
  }
  QByteArray bytes;
  if (!parseHexList(data.mid(start), bytes))
    return false;
  value = RegValue::fromBinary(bytes, type);
  // The export's hex forms of strings (UTF-16LE, ending in NUL) and of numbers (little-endian)
  // read as what they hold; the line itself stays as it was until the value is set.
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && bytes.size() % 2 == 0) {
    QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    if (text.endsWith(QChar(0)))
      text.chop(1);
    value.text = text;
  } else if (type == REG_DWORD && bytes.size() == 4) {
    value.dword = quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8 |
                  quint32(quint8(bytes[2])) << 16 | quint32(quint8(bytes[3])) << 24;
  }
  return true;
}

// A value line "name"=data (or @=data for the default value); false for anything else. dataStart,
// when given, receives where the data begins.
bool parseValue(const QString &trimmed, QString &name, RegValue &value,
                qsizetype *dataStart = nullptr) {
  qsizetype pos = 0;
  name.clear();
  if (trimmed.startsWith(QLatin1Char('@')))
    pos = 1;
  else if (!unescape(trimmed, pos, name))
    return false;
  if (dataStart)
    *dataStart = pos + 1;
  return pos < trimmed.size() && trimmed.at(pos) == QLatin1Char('=') &&
         parseData(trimmed.mid(pos + 1), value);
}

// A hex list that goes on on the next line, as exports wrap long values: a hex value whose last
// byte is followed by ",\". Only such a line wraps, so a damaged line ending in a backslash never
// takes in the line after it (a value written later would otherwise be lost in it).
bool wraps(const QString &trimmed) {
  if (!trimmed.endsWith(QLatin1String(",\\")))
    return false;
  const QString head = trimmed.chopped(2);
  QString name;
  RegValue value;
  qsizetype dataStart = 0;
  return parseValue(head, name, value, &dataStart) &&
         QStringView(head).mid(dataStart).startsWith(QLatin1String("hex"));
}

const QByteArray kOwnComment = "; Settings of the Selvane desktop programs, written in the form "
                               "of a registry export.";

QString dataText(const RegValue &value) {
  switch (value.type) {
  case REG_SZ:
    return escaped(value.text);
  case REG_EXPAND_SZ:
    return QStringLiteral("expand:") + escaped(value.text);
  case REG_DWORD:
    return QStringLiteral("dword:%1").arg(value.dword, 8, 16, QLatin1Char('0'));
  case REG_BINARY:
    return QStringLiteral("hex:") + hexList(value.data);
  default:
    return QStringLiteral("hex(%1):").arg(value.type, 0, 16) + hexList(value.data);
  }
}

} // namespace

ValueFile::LoadResult ValueFile::load(const QString &path) {
  header.clear();
  m_lines.clear();
  m_bom = false;
  QFile file(path);
  // Opened first and asked about only when it will not open: another process puts its new copy
  // in place by a rename, and QFile::exists() takes the copy just replaced (no link left) for a
  // missing file, so a stored value would read as missing for a moment.
  if (!file.open(QIODevice::ReadOnly))
    return QFileInfo::exists(path) ? LoadResult::Unreadable : LoadResult::Missing;
  QByteArray content = file.readAll();
  if (content.startsWith("\xef\xbb\xbf")) { // left by some editors
    m_bom = true;
    content.remove(0, 3);
  }
  QList<QByteArray> raws = content.split('\n');
  if (!raws.isEmpty() && raws.last().isEmpty())
    raws.removeLast(); // the end of the last line
  const auto textOf = [](const QByteArray &raw) {
    QString line = QString::fromUtf8(raw);
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
    return line.trimmed();
  };
  for (qsizetype i = 0; i < raws.size(); ++i) {
    Line line;
    line.raw = raws.at(i);
    QString trimmed = textOf(line.raw);
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
      line.isHeader = true;
      if (header.isEmpty())
        header = trimmed.mid(1, trimmed.size() - 2);
      m_lines << line;
      continue;
    }
    // A wrapped hex list is read as one line and kept as its lines.
    qsizetype last = i;
    while (wraps(trimmed) && last + 1 < raws.size()) {
      ++last;
      trimmed.chop(1);
      trimmed += textOf(raws.at(last));
    }
    QString name;
    RegValue value;
    if (last > i && parseValue(trimmed, name, value)) {
      for (qsizetype k = i + 1; k <= last; ++k)
        line.raw += '\n' + raws.at(k);
      i = last;
    } else if (last > i || !parseValue(trimmed, name, value)) {
      m_lines << line;
      continue;
    }
    line.isValue = true;
    line.name = name;
    line.value = value;
    m_lines << line;
  }
  return LoadResult::Loaded;
}

bool ValueFile::save(const QString &path) const {
  QByteArray content;
  if (m_bom)
    content += "\xef\xbb\xbf";
  const QByteArray headerLine = (QLatin1Char('[') + header + QLatin1Char(']')).toUtf8() + '\n';
  bool hasHeader = false;
  for (const Line &line : m_lines)
    hasHeader = hasHeader || line.isHeader;
  if (m_lines.isEmpty())
    content += kOwnComment + '\n';
  for (const Line &line : m_lines) {
    if (!hasHeader && line.isValue) {
      content += headerLine;
      hasHeader = true;
    }
    if (line.isValue && line.changed) {
      const QString name = line.name.isEmpty() ? QStringLiteral("@") : escaped(line.name);
      content += (name + QLatin1Char('=') + dataText(line.value)).toUtf8();
    } else {
      content += line.raw;
    }
    content += '\n';
  }
  if (!hasHeader)
    content += headerLine;

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  if (file.write(content) != content.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

qsizetype ValueFile::find(const QString &name) const {
  for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
    const Line &line = m_lines.at(i);
    if (line.isValue && line.name.compare(name, Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

void ValueFile::set(const QString &name, const RegValue &value) {
  const qsizetype index = find(name);
  if (index >= 0) {
    m_lines[index].value = value;
    m_lines[index].changed = true;
    return;
  }
  Line line;
  line.isValue = true;
  line.changed = true;
  line.name = name;
  line.value = value;
  m_lines << line;
}

bool ValueFile::remove(const QString &name) {
  // Every line of the name goes, or an earlier one would take its place.
  return m_lines.removeIf([&](const Line &line) {
    return line.isValue && line.name.compare(name, Qt::CaseInsensitive) == 0;
  }) > 0;
}

} // namespace plat::settings::detail
