#include "shell/dbfneu.h"

namespace qv {

void DBFNEU(ShellServices&) {}
void TABELLENLOESCH(ShellServices&) {}

} // namespace qv
