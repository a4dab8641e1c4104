#pragma once
// New empty examinee and examiner tables and the removal of the examinees' task tables.
#include "tables/shellservices.h"

namespace qv {

// Menu command "&Neue leere Datenbank/en erstellen".
void DBFNEU(ShellServices& shell);
// Erases the examinees' task tables (".TAB", masters "_LEER.TAB" kept) of every period, after a question.
void TABELLENLOESCH(ShellServices& shell);

} // namespace qv
