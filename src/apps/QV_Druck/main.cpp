// QV_Druck: the print program. It reads no command line; the main program
// starts it from the program folder.
#include "dialogs/pictures.h"
#include "platform/desktop/application.h"
#include "printprogram/druckstart.h"

int main(int argc, char** argv) {
  qv::desktop::Application app(argc, argv, QStringLiteral("QV_Druck"));
  app.setWindowIcon(qv::programIcon());
  qv::druck::DRUCKSTART start;
  start.START();
  return 0;
}
