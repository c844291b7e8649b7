#pragma once

// What the personal e-mail windows' tests share: a simulator with fresh demo data, TLX logged in
// as mailbox 101 with the e-mail settings loaded into the cache, windows driven by their controls'
// names, the server's rows read back, and pictures of the windows.

#include "tests/mailbox_editor/TlxDialogTest.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace email_test {

using tlx_test::allModalsSeen;
using tlx_test::click;
using tlx_test::control;
using tlx_test::onModal;
using tlx_test::type;

// Saves the window, drawn offscreen, as <objectName>.png beside the build.
void picture(QWidget *window);

class EmailTest : public tlx_test::TlxTest {
protected:
  // TLX logged in as mailbox 101.
  void SetUp() override;

  // Runs the e-mail loader as the main window does before it opens the contacts window.
  void load();
  QList<QVariantMap> cacheRows(const QString &sql) const;
};

} // namespace email_test
