#pragma once

#include <QIcon>
#include <QString>

class QAction;
class QToolBar;
class QWidget;

// The controls of a media panel, as every host window carries them under the same names:
// the wave device "MMControl1", the toolbar "tlbMediaControl" with its keys (each a QAction
// named by its key text, e.g. "PLAY", whose property "Image" names its image), the position
// slider "KelvoSlider1", the volume slider "VolumeControl" sitting in the toolbar as its VOLUME
// key, and the time box "pctTimeStatus" with "lblTimePosition", "lblTimeSep" and
// "lblTimeTotal".
namespace media_panel {

// Builds the controls inside frame (laid out top to bottom: position slider, then the toolbar
// beside the time box). The wave device becomes a child of frame.
void buildControls(QWidget *frame);

// The images of the key image list "ilMediaControlPanel": PLAY, PAUSE, STOP, RECORD, CLEAR,
// START, REWIND, FORWARD, END, UNMUTE and MUTE.
QIcon image(const QString &imageKey);

// Shows an image of the image list on a key and remembers its name in the key.
void setKeyImage(QAction *key, const QString &imageKey);

// The key of the toolbar with the given key text, or nullptr.
QAction *findKey(const QToolBar *toolbar, const QString &keyText);

} // namespace media_panel
