#pragma once
// A test or fuzz process's own home, XDG and temporary folders below one root, so nothing it
// writes lands in the folders of the user who runs it. Header-only: the fuzz targets use it
// without the test main.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace suite::test {

// Makes <base>/config, data, cache, runtime, home and tmp, each open to the user alone, and
// points XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR, HOME and TMPDIR at them.
inline void usePrivateFolders(const QByteArray &base) {
  const char *subdirs[][2] = {
      {"XDG_CONFIG_HOME", "/config"},  {"XDG_DATA_HOME", "/data"}, {"XDG_CACHE_HOME", "/cache"},
      {"XDG_RUNTIME_DIR", "/runtime"}, {"HOME", "/home"},          {"TMPDIR", "/tmp"}};
  for (const auto &entry : subdirs) {
    const QByteArray path = base + entry[1];
    QDir().mkpath(QString::fromLocal8Bit(path));
    QFile::setPermissions(QString::fromLocal8Bit(path),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(entry[0], path);
  }
}

} // namespace suite::test
