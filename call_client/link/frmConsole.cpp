/*
 * The log console window: a dark list with a File menu to clear it or close the window, taking
 * coloured lines newest first while the window is loaded and trimming the oldest past a cap.
 * showEvent marks the load on the first program-driven show and restores the position through the
 * optional callback. closeEvent saves the position, clears the mark and empties the list, so lines
 * written between a close and the next show are dropped.
 */
#include "call_client/link/frmConsole.h"

#include "call_client/link/HoxIcons.h"

#include <QAction>
#include <QCloseEvent>
#include <QColor>
#include <QFont>
#include <QListWidget>
#include <QMenuBar>
#include <QShowEvent>

namespace hox {

frmConsole::frmConsole(QWidget *parent) : QMainWindow(parent), lstLog(new QListWidget(this)) {
  setObjectName(QStringLiteral("frmConsole"));
  setWindowTitle(QStringLiteral("HOX Client Console"));
  setWindowIcon(HoxIcon(QStringLiteral("CONSOLE")));
  // The object outlives a close, so it can be shown again and WriteConsoleLine keeps a target.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // 7035 x 4185 twips at 15 twips a pixel.
  resize(469, 279);

  lstLog->setObjectName(QStringLiteral("lstLog"));
  QFont font(QStringLiteral("Courier"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSizeF(9.75);
  lstLog->setFont(font);
  lstLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  lstLog->setUniformItemSizes(true);
  lstLog->setStyleSheet(QStringLiteral("QListWidget { background-color: rgb(64, 0, 0); color: "
                                       "white; } QListWidget::item:selected { background: "
                                       "white; color: rgb(64, 64, 64); }"));
  setCentralWidget(lstLog);

  QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("mnuFile"));
  mnuClear = file->addAction(QStringLiteral("&Clear Screen"));
  mnuClear->setObjectName(QStringLiteral("mnuClear"));
  file->addSeparator();
  mnuExit = file->addAction(QStringLiteral("E&xit"));
  mnuExit->setObjectName(QStringLiteral("mnuExit"));
  connect(mnuClear, &QAction::triggered, lstLog, &QListWidget::clear);
  connect(mnuExit, &QAction::triggered, this, &QWidget::close);
}

void frmConsole::WriteConsoleLine(const QString &strText, quint32 objColor) {
  if (!m_formShown)
    return;
  auto *item = new QListWidgetItem(strText);
  // The colour packs red in the low byte, then green, then blue: 0x0000FF gives (255, 0, 0), pure
  // red.
  item->setForeground(
      QColor(int(objColor & 0xFF), int((objColor >> 8) & 0xFF), int((objColor >> 16) & 0xFF)));
  lstLog->insertItem(0, item);
  // The oldest lines sit at the bottom; with a cap of 150, the 151st line deletes the last row.
  // takeItem hands back ownership, so the item is deleted here.
  while (lstLog->count() > m_cap)
    delete lstLog->takeItem(lstLog->count() - 1);
}

void frmConsole::showEvent(QShowEvent *event) {
  // Spontaneous shows come from the window system, such as a restore from minimised, and do not
  // count as the load.
  if (!m_formShown && !event->spontaneous()) {
    // The load: from here on every written line shows.
    m_formShown = true;
    m_cap = kLineCap;
    if (restorePosition)
      restorePosition(this);
  }
  QMainWindow::showEvent(event);
}

void frmConsole::closeEvent(QCloseEvent *event) {
  // A console never opened has no place of its own to keep.
  if (m_formShown && !isMinimized() && savePosition)
    savePosition(this);
  m_formShown = false;
  // Opening it again starts with an empty list.
  lstLog->clear();
  event->accept();
}

} // namespace hox
