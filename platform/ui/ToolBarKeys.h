#pragma once

// A toolbar's keys as every other button: Tab reaches them and Space presses them. Qt makes a
// toolbar's buttons mouse-only; call this once the toolbar's keys are added.

#include <QToolBar>
#include <QToolButton>

namespace plat::ui {

inline void reachToolBarByKeyboard(QToolBar *toolbar) {
  for (QToolButton *key : toolbar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
    key->setFocusPolicy(Qt::TabFocus);
}

} // namespace plat::ui
