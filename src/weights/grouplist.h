#pragma once
// The group list: a CSV text (code page 1252, CR LF) that shows every
// weighting table of a period folder with its file date and status, and for
// the tables changed since the period began their groups, requirement rows
// and the weights of each row's empty master.
#include "platform/desktop/window.h"

#include <QDateTime>
#include <QString>

namespace qv::weights {

using desktop::Window;

// periodFolder + "/ListeGruppen_" + period + "_" + yyyymmdd + "_" + hhmmss + ".CSV".
QString groupListFileName(const QString& periodFolder, const QString& period, const QDateTime& now);

// The list's text for the period folder (with "/" at its end). Tables are
// read shared; an unreadable one gets its table line and the reason. A
// master that cannot be opened costs its task columns after its open box.
QString groupListText(Window* owner, const QString& periodFolder, const QString& period, const QDateTime& now);

} // namespace qv::weights
