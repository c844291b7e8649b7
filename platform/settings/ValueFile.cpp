#include "platform/settings/ValueFile.h"

#include <QFile>
#include <QSaveFile>

namespace plat::settings::detail {

namespace {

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
        bool ok = false;
        const uint code = line.mid(pos + 2, 4).toUInt(&ok, 16);
        if (!ok || pos + 6 > line.size())
          return false;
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
    bool ok = false;
    const uint byte = part.trimmed().toUInt(&ok, 16);
    if (!ok || byte > 0xff)
      return false;
    out.append(static_cast<char>(byte));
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
    bool ok = false;
    const quint32 number = digits.toUInt(&ok, 16);
    if (!ok || digits.size() != 8)
      return false;
    value = RegValue::fromDword(number);
    return true;
  }
  int type = REG_BINARY;
  qsizetype start = 0;
  if (data.startsWith(QLatin1String("hex:"))) {
    start = 4;
  } else if (data.startsWith(QLatin1String("hex("))) {
    const qsizetype close = data.indexOf(QLatin1String("):"));
    bool ok = false;
    type = data.mid(4, close - 4).toInt(&ok, 16);
    if (close < 0 || !ok)
      return false;
    start = close + 2;
  } else {
    return false;
  }
  QByteArray bytes;
  if (!parseHexList(data.mid(start), bytes))
    return false;
  value = RegValue::fromBinary(bytes, type);
  return true;
}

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
  entries.clear();
  otherLines.clear();
  QFile file(path);
  if (!file.exists())
    return LoadResult::Missing;
  if (!file.open(QIODevice::ReadOnly))
    return LoadResult::Unreadable;
  QString content = QString::fromUtf8(file.readAll());
  if (content.startsWith(QChar(0xFEFF))) // left by some editors
    content.remove(0, 1);
  for (const QString &raw : content.split(QLatin1Char('\n'))) {
    QString line = raw;
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
      continue;
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
      if (header.isEmpty())
        header = trimmed.mid(1, trimmed.size() - 2);
      continue;
    }
    Entry entry;
    qsizetype pos = 0;
    bool ok = true;
    if (trimmed.startsWith(QLatin1Char('@'))) {
      pos = 1;
    } else {
      ok = unescape(trimmed, pos, entry.name);
    }
    ok = ok && pos < trimmed.size() && trimmed.at(pos) == QLatin1Char('=') &&
         parseData(trimmed.mid(pos + 1), entry.value);
    if (!ok) {
      otherLines << line;
      continue;
    }
    const qsizetype existing = find(entry.name);
    if (existing >= 0)
      entries[existing] = entry; // the later line wins, as on import
    else
      entries << entry;
  }
  return LoadResult::Loaded;
}

bool ValueFile::save(const QString &path) const {
  QString content = QStringLiteral("; Settings of the Selvane desktop programs, written in the "
                                   "form of a registry export.\n");
  content += QLatin1Char('[') + header + QStringLiteral("]\n");
  for (const Entry &entry : entries) {
    content += entry.name.isEmpty() ? QStringLiteral("@") : escaped(entry.name);
    content += QLatin1Char('=') + dataText(entry.value) + QLatin1Char('\n');
  }
  for (const QString &line : otherLines)
    content += line + QLatin1Char('\n');

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  const QByteArray bytes = content.toUtf8();
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

qsizetype ValueFile::find(const QString &name) const {
  for (qsizetype i = 0; i < entries.size(); ++i) {
    if (entries.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

} // namespace plat::settings::detail
