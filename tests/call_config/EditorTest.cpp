// The configuration window against the simulator: load, Apply, Done and Cancel, and the copy
// back over HoxConfig.mdb.

#include "tests/call_config/ConfigTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

using cfgtest::ConfigFixture;

class Editor : public ConfigFixture {};

TEST_F(Editor, LoadsTheWorkingCopyAndTheServersLists) {
  hoxcfg::frmConfig *form = openConfig();
  ASSERT_FALSE(hoxcfg::KillAppPending()) << boxes().join('|').toStdString();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("HOX Configuration Utility"));
  EXPECT_TRUE(QFile::exists(hoxcfg::g_strConfigCopyDB));
  EXPECT_EQ(form->txtExtension->text(), QStringLiteral("101"));
  EXPECT_EQ(form->OwnMailbox(), 101);
  EXPECT_EQ(form->DialRestriction(), 12);
  for (int tab = 0; tab < 6; ++tab) {
    form->SSTab1->setCurrentIndex(tab);
    cfgtest::SavePicture(form, QStringLiteral("_%1").arg(tab));
  }
  form->cmdCancel->click();
  EXPECT_TRUE(ended);
}

} // namespace
