#pragma once

// The keyboard's reach in a window, measured against the mouse's. The lists, trees, grids and
// tab bars are found in the window by themselves, and the controls by the Tab key's road, so a
// window that gains one is checked without a change here.

#include <QString>
#include <QStringList>
#include <QWidget>

namespace suite::test {

// What the user sees of a window's controls, one line per control named by its object name (or
// class and place): every button's caption and enabled state, every check box's and option
// button's state, every box's text.
QStringList windowState(QWidget *window);

// For each list, tree, grid and tab bar the window shows (each tab of its tab widgets in turn),
// takes each row or tab once by a mouse click and once by the keyboard (arrow keys in a view,
// Ctrl+Tab in a tab widget), both from the same neighbouring row, and compares windowState after
// each. Returns one line per difference; *walked counts the views and tab bars taken.
QStringList mouseKeyboardDifferences(QWidget *window, int *walked = nullptr);

// Presses Tab round the window, once on each tab of its tab widgets, and returns the enabled,
// visible controls that take the focus by Tab but were never reached. *reached counts the
// controls that were.
QStringList controlsTabMisses(QWidget *window, int *reached = nullptr);

// Both checks on a window that is up, as test expectations naming what differs or is missed; the
// counts go to the test's output.
void expectKeyboardReach(QWidget *window);

// Sends a key press and release to the widget that has the focus, as the user presses it.
void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace suite::test
