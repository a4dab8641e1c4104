#pragma once
// The printed grade key under a result list.
#include "platform/desktop/window.h"

#include <memory>

namespace qv {

class AUSGABE;

// Prints the title "Punkte-Notenschlüssel" and two six-column tables (grade
// names, point ranges) from nY (below 0: the usable page height less 100) in
// the third print font size; leaves the second size selected. Answers the top
// of the second table.
int NOTENTABELLE(desktop::Window* oOwner, const std::shared_ptr<AUSGABE>& oDoc, int nY = -1);

// The height the grade key takes from its nY down to the bottom of its
// second table, in the third print font size.
int gradeKeyHeight();

} // namespace qv
