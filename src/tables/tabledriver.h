#pragma once
// The default table driver of a program run and the checks of foreign tables:
// the driver a table's header names, whether it declares a memo file, and
// whether its field names fit the examinee or examiner structure.
#include "platform/desktop/window.h"
#include "platform/xbase/table.h"

#include <QString>

namespace qv {

using desktop::Window;

// The default driver ("DBFCDX" at the start of a run, or "DBFNTX"), used for
// every table the system creates, opens through OPENDB or indexes.
QString DEFAULTDRIVER();
// Sets it; any name other than "DBFNTX" counts as "DBFCDX".
void SETDEFAULTDRIVER(const QString& driver);
qv::xbase::Driver defaultXbaseDriver();

// Whether table objects hide records marked deleted (on while the main window exists).
void SETDELETED(bool hide);
bool DELETEDHIDDEN();

// The driver for opening the table file (full name with ".DBF") by its version byte.
QString GETDRIVER(Window* owner, const QString& dbfFile);
// Whether the header of the table file declares a memo file.
bool CHECKMEMFILE(Window* owner, const QString& dbfFile);
// Whether every field name of the foreign table begins a field name of the
// DEVUDAZI structure (lDevudazi) or of the PRUEFER structure. A table that
// cannot be opened gets its box here; *opened (when given) tells the caller,
// whose structure message would then name the wrong problem.
bool PRUEFDB_STRUC_FELDNAME_DEVUDAZI(Window* owner, const QString& dbfFile, bool lDevudazi = true, bool* opened = nullptr);

} // namespace qv
