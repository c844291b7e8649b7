#pragma once

// What TLX's tests share: a fresh program (values and settings key) per test, settings as
// stored, and driving the modal windows by their names.

#include "tests/support/ModalDriver.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace tlxtest {

// TLX's program-wide values back at their start values and, unless kept, no settings key.
void resetProgram(bool keepSettings = false);

// The text of a stored setting as it lies in the settings file; std::nullopt when missing.
std::optional<QString> storedValue(const QString &name);
// Writes a setting as another program (or an earlier TLX) would have left it.
void storeValue(const QString &name, const QString &value);

using suite::test::onModal;
// Clicks the named button of the modal window named dialog once it shows.
void clickInModal(const QString &dialog, const QString &button);

// The visible top-level window of that name, or nullptr.
QWidget *topLevel(const QString &name);
// Closes and deletes every top-level window that TLX opened.
void closeAllWindows();

// The folder of the build, where the window pictures go.
QString pictureFolder();

// A fresh TLX for each test: recorded message boxes, no splash delay, the end of the program
// only noted.
class TlxFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
};

} // namespace tlxtest
