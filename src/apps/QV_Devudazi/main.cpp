// QV_Devudazi: the main program. It reads no command line; everything comes
// from the settings, the program folder and the data path.
#include "commandwindows.h"

#include "dialogs/pictures.h"
#include "platform/desktop/application.h"
#include "shell/appstart.h"

int main(int argc, char** argv) {
  qv::desktop::Application app(argc, argv, QStringLiteral("QV_Devudazi"));
  app.setWindowIcon(qv::programIcon());
  app.setQuitOnLastWindowClosed(false);
  qv::registerProgramParts();
  qv::APPSTART start;
  start.START();
  return 0;
}
