/*
 * Forwards the file, directory, verb and parameters unchanged to SHELLEXECUTEFILE and returns its
 * result.
 */
#include "printprogram/varianten.h"

#include "shell/shellexec.h"

namespace qv::druck {

int CALLEXPLORER(desktop::Window* oOwner, const QString& cFile, const QString& cDir, const QString& cVerb,
                 const QString& cParams) {
  return SHELLEXECUTEFILE(oOwner, cFile, cDir, cVerb, cParams);
}

} // namespace qv::druck
