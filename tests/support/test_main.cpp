// Every test process runs headless with its own home and XDG folders, so no test touches the
// files of the user who runs it, and message boxes are recorded instead of waiting for a click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char **argv) {
  QTemporaryDir root(QDir::tempPath() + QStringLiteral("/suite-test-XXXXXX"));
  if (!root.isValid())
    return 2;
  const QByteArray base = root.path().toLocal8Bit();
  const char *subdirs[][2] = {{"XDG_CONFIG_HOME", "/config"},
                              {"XDG_DATA_HOME", "/data"},
                              {"XDG_CACHE_HOME", "/cache"},
                              {"XDG_RUNTIME_DIR", "/runtime"},
                              {"HOME", "/home"}};
  for (const auto &entry : subdirs) {
    const QByteArray path = base + entry[1];
    QDir().mkpath(QString::fromLocal8Bit(path));
    QFile::setPermissions(QString::fromLocal8Bit(path),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(entry[0], path);
  }
  qputenv("SUITE_TEST_ROOT", base);
  qputenv("SUITE_TEST_MODE", "1");
  // Run on the null sound devices even when a test program is started by hand.
  if (qEnvironmentVariableIsEmpty("SUITE_NULL_AUDIO"))
    qputenv("SUITE_NULL_AUDIO", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
