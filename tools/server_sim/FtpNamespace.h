#pragma once

#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace sim {

// Maps the names a client sends to files below the data root (and the log-on's scratch folder
// for "$p\..." names). Names use '\' or '/' and are matched without regard to case; a name can
// never lead outside its root: "..", drive letters and links that point outside are refused.
class FtpNamespace {
public:
  FtpNamespace(const QString &root, const QString &scratch);

  struct Resolved {
    bool ok = false;
    QString error;       // why ok is false
    QString realPath;    // path on disk (may not exist yet)
    QString virtualPath; // "/messages/1/0/101.GRS" style, for replies
    bool exists = false;
    bool isDir = false;
    bool scratch = false; // inside the log-on's own folder
  };

  // cwd is a virtual folder such as "/" or "/HOX/UserPrompts". When the last part of the name
  // does not exist, the result is still ok (for uploads and new folders) as long as its folder
  // does; exists tells the two apart.
  Resolved resolve(const QString &cwd, const QString &name) const;

  // Splits off a last part holding '*' or '?' and resolves the folder before it; pattern gets
  // the last part (empty when the name holds no wildcard, and then the whole name is resolved).
  Resolved resolvePattern(const QString &cwd, const QString &name, QString *pattern) const;

  // Names in a folder that match a pattern ('*' any run, '?' one character, case ignored),
  // in a stable order.
  static QStringList matchingEntries(const QString &dirPath, const QString &pattern);
  static bool wildcardMatch(const QString &pattern, const QString &name);
  static bool hasWildcards(const QString &name);

  const QString &root() const { return m_root; }
  const QString &scratch() const { return m_scratch; }

private:
  Resolved resolveIn(const QString &base, QStringList start, const QStringList &parts,
                     bool scratch) const;
  bool insideRoot(const QString &base, const QString &path) const;

  QString m_root;
  QString m_scratch;
};

} // namespace sim
