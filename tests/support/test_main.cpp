// Every test process runs headless with its own home, XDG and temporary folders, so no test
// touches the files of the user who runs it, and message boxes are recorded instead of waiting
// for a click. Once the tests have run, what they left there is scanned for passwords in clear.
// A wait that runs events with no guard of its window fails the test that walked it, as does an
// input widget a waiting window leaves live (neither refused nor named as the wait's Cancel or as
// independent), and a shown text box whose own length limit would cut a stored value.
#include "platform/ui/StoredValues.h"
#include "platform/ui/WaitGuard.h"
#include "tests/support/PrivateFolders.h"
#include "tests/support/SecretScan.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif
#include <set>
#include <string>
#include <utility>

int main(int argc, char **argv) {
  QTemporaryDir root(QDir::tempPath() + QStringLiteral("/suite-test-XXXXXX"));
  if (!root.isValid())
    return 2;
  const QByteArray base = root.path().toLocal8Bit();
  suite::test::usePrivateFolders(base);
  qputenv("SUITE_TEST_ROOT", base);
  qputenv("SUITE_TEST_MODE", "1");
  // Run on the null sound devices even when a test program is started by hand.
  if (qEnvironmentVariableIsEmpty("SUITE_NULL_AUDIO"))
    qputenv("SUITE_NULL_AUDIO", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Both reports of the waits' check come here: an unguarded wait and input left live.
  plat::ui::WaitGuard::setUnguardedWaitHandler([](const QString &report) {
    static std::set<std::pair<std::string, std::string>> told; // once per test and report
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        test != nullptr ? std::string(test->test_suite_name()) + '.' + test->name() : std::string();
    if (!told.emplace(name, report.toStdString()).second)
      return;
    ADD_FAILURE() << report.toStdString();
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_print_stack_trace(); // where the wait ran
#endif
  });
  // A shown text box whose own length limit would cut a stored value fails the test too.
  plat::ui::setBypassHandler([](const QString &report) { ADD_FAILURE() << report.toStdString(); });
  const int result = RUN_ALL_TESTS();
  if (!suite::test::scanRunForSecrets())
    return result != 0 ? result : 3;
  return result;
}
