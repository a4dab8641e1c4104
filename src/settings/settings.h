#pragma once
// The settings value set: reads the named groups of the settings key into
// the program-wide values, gives every missing value its default and writes
// the defaults that are marked for it back, so that after the first start the
// key holds a complete set.
#include "platform/desktop/window.h"

#include <QString>

namespace qv {

// group: "Start" (also empty), "Pfad", "Update" or "Alle".
void REGDATENAUSLESEN(desktop::Window* owner = nullptr, const QString& group = QString());

// The default backup folder (SichPath): there are no drive letters here, so
// backups go below the user's home folder ("QVSicherung/").
QString defaultBackupFolder();

// A switch text is on when, trimmed and in capitals, it is "TRUE".
bool SWITCHON(const QString& text);

// The xHandwerk conversion command (JavaBAT): its default, and the command a
// stored value stands for (empty, or the old Windows default, mean the default).
extern const QString kJavaBatDefault;
QString javaBatCommand(const QString& stored);

} // namespace qv
