#include "platform/ui/ProgramLoop.h"

#include <QCoreApplication>

namespace plat::ui {

namespace {
bool g_running = false;
} // namespace

int runProgramLoop() {
  g_running = true;
  const int code = QCoreApplication::exec();
  g_running = false;
  return code;
}

void endProgramLoop(int code) {
  if (g_running)
    QCoreApplication::exit(code);
}

} // namespace plat::ui
