// Every test process runs headless with its own home, XDG and temporary folders, so no test
// touches the files of the user who runs it, and message boxes are recorded instead of waiting
// for a click. Once the tests have run, what they left there is scanned for passwords in clear.
// A wait that runs events with no guard of its window fails the test that walked it, as does an
// input widget a waiting window leaves live (neither refused nor named as the wait's Cancel or as
// independent), a shown text box whose own length limit would cut a stored value, and a test that
// leaves Qt's quit flag set.
#include "platform/ui/StoredValues.h"
#include "platform/ui/WaitGuard.h"
#include "tests/support/PrivateFolders.h"
#include "tests/support/SecretScan.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// An exit of Qt's application loop asked for while that loop does not run, from a box's or a
// wait's loop, leaves Qt's quit flag set: every later loop of the process would return at once,
// and every later wait would fail as if its peer were silent. Each test that leaves it set is
// named, and the flag is cleared for the next.
class QuitFlagCheck : public ::testing::EmptyTestEventListener {
public:
  void OnTestEnd(const ::testing::TestInfo &test) override {
    // A failed test may leave timers bound to what it freed: no loop runs for it here.
    if (test.result() != nullptr && test.result()->Failed())
      return;
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(0); });
    if (probe.exec() == 0)
      return;
    breaches.push_back(std::string(test.test_suite_name()) + '.' + test.name());
    std::fprintf(stderr,
                 "%s left Qt's quit flag set: an exit of the application's loop was asked "
                 "for outside it\n",
                 breaches.back().c_str());
    // The application's own loop clears the flag as it starts and as it returns.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }
  std::vector<std::string> breaches;
};

} // namespace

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
  auto *quitFlag = new QuitFlagCheck; // the listeners' list owns it
  ::testing::UnitTest::GetInstance()->listeners().Append(quitFlag);
  int result = RUN_ALL_TESTS();
  if (!quitFlag->breaches.empty() && result == 0)
    result = 4;
  if (!suite::test::scanRunForSecrets())
    return result != 0 ? result : 3;
  return result;
}
