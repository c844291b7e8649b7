#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>

class QAction;
class QCloseEvent;
class QListWidget;
class QShowEvent;

namespace hox {

// The log console: a modeless window, caption "HOX Client Console", showing the latest written
// log lines newest first, each in its category's colour, at most 150 of them. It keeps nothing:
// lines written while it is closed are not shown later.
class frmConsole : public QMainWindow {
  Q_OBJECT

public:
  explicit frmConsole(QWidget *parent = nullptr);

  // True from the window's load (its first showing) until it starts to close.
  bool FormShown() const { return m_formShown; }
  // The log writer's console sink: shows the line at the top in colour (red in the lowest
  // byte) while the window is loaded; ignored otherwise.
  void WriteConsoleLine(const QString &strText, quint32 objColor);

  // The window-position store (restore at load, save at close when not minimised), set by the
  // program; nothing happens while unset.
  std::function<void(QWidget *)> restorePosition;
  std::function<void(QWidget *)> savePosition;

  static constexpr int kLineCap = 150;

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  QListWidget *lstLog;
  QAction *mnuClear;
  QAction *mnuExit;
  bool m_formShown = false;
  int m_cap = kLineCap;
};

} // namespace hox
