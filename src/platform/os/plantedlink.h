#pragma once
// Removing a link someone planted in the data path. The functions of files.h
// refuse a link below the data path, as they should for a road that means a
// file; a clean-up that must take away a planted name (a swap note planted as
// a link) removes the link itself here, never what it points to.
#include <QString>

namespace qv::os {

// Removes the link at path (its folder reached as every path is, below the
// data path through the gate). Only a link is removed: a file or a folder
// there is left alone (false, error code 5). False with the error code set.
bool removePlantedLink(const QString& path);

} // namespace qv::os
