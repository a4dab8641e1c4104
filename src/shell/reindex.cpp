#include "shell/reindex.h"

namespace qv {

bool REINDEX(ShellServices&, bool, const QString&, const QString&, bool) { return false; }
bool INDEX_PRUEF(ShellServices&) { return true; }

} // namespace qv
