#pragma once

// Shared set-up of the fuzz targets: a Qt application object, private XDG folders of their own
// (nothing a target writes lands in the folders of the user who runs it) and a scratch file
// for the parsers that read files.

#include "tests/support/PrivateFolders.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

inline QTemporaryDir &root() {
  // Memory-backed when the machine has it: the parsers' writes replace files with a sync.
  static QTemporaryDir dir((QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                ? QStringLiteral("/dev/shm")
                                : QDir::tempPath()) +
                           QStringLiteral("/suite-fuzz-XXXXXX"));
  return dir;
}

// Call from LLVMFuzzerInitialize.
inline void setUp(int *argc, char ***argv) {
  if (!root().isValid())
    std::abort();
  suite::test::usePrivateFolders(root().path().toLocal8Bit());
  qputenv("SUITE_TEST_MODE", "1");
  qputenv("SUITE_NULL_AUDIO", "1");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Parser failures are reported through Qt's message handler in places; keep the run quiet.
  qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
  static QCoreApplication *app = new QCoreApplication(*argc, *argv);
  (void)app;
}

inline QString scratchPath(const QString &name) {
  return root().path() + QLatin1Char('/') + name;
}

// Writes the input into a scratch file and returns its path.
inline QString writeScratch(const QString &name, const uint8_t *data, size_t size) {
  const QString path = scratchPath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    std::abort();
  if (size > 0 && file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
    std::abort();
  file.close();
  return path;
}

inline QByteArray bytes(const uint8_t *data, size_t size) {
  return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input as text: UTF-8 as the text parsers get it from files and the typed fields.
inline QString text(const uint8_t *data, size_t size) {
  return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Splits the input at its first NUL byte into two texts (the second empty when there is none).
inline std::pair<QByteArray, QByteArray> splitAtNul(const uint8_t *data, size_t size) {
  const QByteArray all = bytes(data, size);
  const qsizetype at = all.indexOf('\0');
  if (at < 0)
    return {all, QByteArray()};
  return {all.left(at), all.mid(at + 1)};
}

} // namespace fuzz

#define FUZZ_INITIALIZE                                                                            \
  extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {                                   \
    fuzz::setUp(argc, argv);                                                                       \
    return 0;                                                                                      \
  }
