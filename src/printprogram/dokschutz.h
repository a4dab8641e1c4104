#pragma once
// The password with which the print program restricts its Word documents to
// comments. It is a setting of the installation (value "DokSchutz" under the
// program's key of "HKLM"); without one, the program's long-standing default
// applies, so that documents stay unprotectable with the password the
// examination boards know.
#include <QString>

namespace qv {

QString DOKSCHUTZ();

} // namespace qv
