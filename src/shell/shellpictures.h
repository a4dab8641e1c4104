#pragma once
// The toolbar pictures of the main window (16 x 16, numbered as in the
// picture strip the toolbar takes them from) and the program icon: drawings
// of our own.
#include "dialogs/pictures.h"

#include <QIcon>

namespace qv {

// Picture n of the strip (1 to 42); numbers without a drawing of their own
// give a plain framed square.
QIcon toolbarPicture(int number);

} // namespace qv
