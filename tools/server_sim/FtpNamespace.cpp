#include "tools/server_sim/FtpNamespace.h"

#include <QDir>
#include <QRegularExpression>

namespace sim {

namespace {

QStringList splitName(const QString &name) {
  QString n = name;
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return n.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The entry of dir whose name equals part, exactly if there is one, otherwise without regard
// to case; empty when there is none.
QString findEntry(const QString &dir, const QString &part) {
  QDir d(dir);
  if (QFileInfo::exists(d.filePath(part)))
    return part;
  const QStringList entries = d.entryList(
      QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString &entry : entries) {
    if (entry.compare(part, Qt::CaseInsensitive) == 0)
      return entry;
  }
  return {};
}

bool badPart(const QString &part) {
  if (part == QLatin1String(".."))
    return true;
  if (part.contains(QChar(0)))
    return true;
  return false;
}

bool isDriveLetter(const QString &part) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  return drive.match(part).hasMatch();
}

} // namespace

FtpNamespace::FtpNamespace(const QString &root, const QString &scratch)
    : m_root(QDir(root).absolutePath()), m_scratch(QDir(scratch).absolutePath()) {}

bool FtpNamespace::insideRoot(const QString &base, const QString &path) const {
  // Links may point anywhere; what counts is where the path really leads.
  const QString canonicalBase = QFileInfo(base).canonicalFilePath();
  QFileInfo info(path);
  QString canonical = info.canonicalFilePath();
  if (canonical.isEmpty()) {
    // Not there yet: judge by its folder.
    canonical = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (canonical.isEmpty())
      return false;
  }
  return canonical == canonicalBase || canonical.startsWith(canonicalBase + QLatin1Char('/'));
}

FtpNamespace::Resolved FtpNamespace::resolveIn(const QString &base, QStringList start,
                                               const QStringList &parts, bool scratch) const {
  Resolved r;
  r.scratch = scratch;
  QStringList virt = std::move(start);
  QString real = base;
  for (int i = 0; i < parts.size(); ++i) {
    const QString &part = parts.at(i);
    if (part == QLatin1String("."))
      continue;
    if (badPart(part)) {
      r.error = QStringLiteral("Invalid file name");
      return r;
    }
    const QString found = findEntry(real, part);
    const bool last = i == parts.size() - 1;
    if (found.isEmpty()) {
      if (!last) {
        r.error = QStringLiteral("No such file or directory");
        return r;
      }
      real = QDir(real).filePath(part);
      virt.append(part);
      break;
    }
    real = QDir(real).filePath(found);
    virt.append(found);
    if (!last && !QFileInfo(real).isDir()) {
      r.error = QStringLiteral("No such file or directory");
      return r;
    }
  }
  if (!insideRoot(base, real)) {
    r.error = QStringLiteral("Invalid file name");
    return r;
  }
  const QFileInfo info(real);
  r.ok = true;
  r.realPath = real;
  r.exists = info.exists();
  r.isDir = info.isDir();
  r.virtualPath = (scratch ? QStringLiteral("$p/") : QStringLiteral("/")) + virt.join('/');
  return r;
}

FtpNamespace::Resolved FtpNamespace::resolve(const QString &cwd, const QString &name) const {
  QString n = name;
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (n.startsWith(QLatin1String("$p/"), Qt::CaseInsensitive) ||
      n.compare(QLatin1String("$p"), Qt::CaseInsensitive) == 0) {
    return resolveIn(m_scratch, {}, splitName(n.mid(2)), true);
  }
  const QStringList parts = splitName(n);
  if (!parts.isEmpty() && isDriveLetter(parts.first())) {
    Resolved r;
    r.error = QStringLiteral("Invalid file name");
    return r;
  }
  if (n.startsWith(QLatin1Char('/')))
    return resolveIn(m_root, {}, parts, false);
  // The current folder was resolved before, so its parts are the real names.
  const QStringList cwdParts = splitName(cwd);
  QString base = m_root;
  for (const QString &p : cwdParts)
    base = QDir(base).filePath(p);
  Resolved r = resolveIn(base, cwdParts, parts, false);
  if (r.ok && !insideRoot(m_root, r.realPath)) {
    r = {};
    r.error = QStringLiteral("Invalid file name");
  }
  return r;
}

FtpNamespace::Resolved FtpNamespace::resolvePattern(const QString &cwd, const QString &name,
                                                    QString *pattern) const {
  pattern->clear();
  if (!hasWildcards(name))
    return resolve(cwd, name);
  QString n = name;
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const int slash = n.lastIndexOf(QLatin1Char('/'));
  *pattern = n.mid(slash + 1);
  QString folder = slash < 0 ? QString() : n.left(slash + 1);
  if (hasWildcards(folder)) {
    Resolved r;
    r.error = QStringLiteral("Wildcards are allowed in the last part of a name only");
    return r;
  }
  if (folder.isEmpty())
    folder = QStringLiteral(".");
  return resolve(cwd, folder);
}

bool FtpNamespace::hasWildcards(const QString &name) {
  return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

bool FtpNamespace::wildcardMatch(const QString &pattern, const QString &name) {
  // Iterative glob with backtracking to the last '*'.
  qsizetype p = 0, n = 0, starP = -1, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern.at(p) == QLatin1Char('?') ||
                               (pattern.at(p) != QLatin1Char('*') &&
                                pattern.at(p).toCaseFolded() == name.at(n).toCaseFolded()))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
      starP = p++;
      starN = n;
    } else if (starP >= 0) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
    ++p;
  return p == pattern.size();
}

QStringList FtpNamespace::matchingEntries(const QString &dirPath, const QString &pattern) {
  const QStringList entries = QDir(dirPath).entryList(
      QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  QStringList out;
  for (const QString &entry : entries) {
    if (pattern.isEmpty() || wildcardMatch(pattern, entry))
      out.append(entry);
  }
  return out;
}

} // namespace sim
