#include "platform/ui/MsgBox.h"

#include "platform/runtime/TestMode.h"

#include <QApplication>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>

#include <deque>

namespace plat::ui {

namespace {

struct RecorderState {
  QMutex mutex;
  std::deque<int> answers;
  QList<MsgBoxRecorder::Shown> shown;
};

RecorderState &recorder() {
  static RecorderState state;
  return state;
}

QList<int> buttonsOf(int flags) {
  switch (flags & 0xF) {
  case OKCancel:
    return {OK, Cancel};
  case AbortRetryIgnore:
    return {Abort, Retry, Ignore};
  case YesNoCancel:
    return {Yes, No, Cancel};
  case YesNo:
    return {Yes, No};
  case RetryCancel:
    return {Retry, Cancel};
  default:
    return {OK};
  }
}

QMessageBox::StandardButton standardButton(int result) {
  switch (result) {
  case Cancel:
    return QMessageBox::Cancel;
  case Abort:
    return QMessageBox::Abort;
  case Retry:
    return QMessageBox::Retry;
  case Ignore:
    return QMessageBox::Ignore;
  case Yes:
    return QMessageBox::Yes;
  case No:
    return QMessageBox::No;
  default:
    return QMessageBox::Ok;
  }
}

QMessageBox::Icon iconOf(int flags) {
  switch (flags & 0x70) {
  case Critical:
    return QMessageBox::Critical;
  case Question:
    return QMessageBox::Question;
  case Exclamation:
    return QMessageBox::Warning;
  case Information:
    return QMessageBox::Information;
  default:
    return QMessageBox::NoIcon;
  }
}

} // namespace

int defaultButton(int flags) {
  const QList<int> buttons = buttonsOf(flags);
  const int index = (flags & 0x300) >> 8;
  return buttons.value(index < buttons.size() ? index : 0);
}

int msgBox(const QString &prompt, int flags, const QString &title) {
  const QString caption = title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;

  if (isTestMode()) {
    RecorderState &state = recorder();
    QMutexLocker lock(&state.mutex);
    state.shown.append({prompt, caption, flags});
    if (state.answers.empty())
      return defaultButton(flags);
    const int answer = state.answers.front();
    state.answers.pop_front();
    return answer;
  }

  QMessageBox box(iconOf(flags), caption, prompt, QMessageBox::NoButton,
                  QApplication::activeWindow());
  const QList<int> buttons = buttonsOf(flags);
  for (int result : buttons)
    box.addButton(standardButton(result));
  box.setDefaultButton(standardButton(defaultButton(flags)));
  if (buttons.contains(Cancel))
    box.setEscapeButton(standardButton(Cancel));
  else if (buttons.size() == 1)
    box.setEscapeButton(standardButton(buttons.first()));
  else
    box.setEscapeButton(standardButton(defaultButton(flags)));
  box.exec();
  QAbstractButton *clicked = box.clickedButton();
  for (int result : buttons) {
    if (clicked != nullptr && clicked == box.button(standardButton(result)))
      return result;
  }
  return buttons.contains(Cancel) ? int(Cancel) : defaultButton(flags);
}

void MsgBoxRecorder::answerNext(int button) {
  RecorderState &state = recorder();
  QMutexLocker lock(&state.mutex);
  state.answers.push_back(button);
}

QList<MsgBoxRecorder::Shown> MsgBoxRecorder::shown() {
  RecorderState &state = recorder();
  QMutexLocker lock(&state.mutex);
  return state.shown;
}

QStringList MsgBoxRecorder::texts() {
  QStringList result;
  for (const Shown &box : shown())
    result << box.text;
  return result;
}

void MsgBoxRecorder::clear() {
  RecorderState &state = recorder();
  QMutexLocker lock(&state.mutex);
  state.shown.clear();
  state.answers.clear();
}

} // namespace plat::ui
