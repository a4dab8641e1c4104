#pragma once
// Access to the settings store: single values, lists of values and key
// presence, with the program's default key, German error boxes that callers
// switch on or off, and the first-use takeover of an administrator
// installation's values into the user's key.
#include "platform/desktop/window.h"

#include <QString>
#include <QVector>

namespace qv {

using desktop::Window;

// One entry of a request list: for reading, text holds as many blanks as the
// read width; afterwards it holds the stored value trimmed, or stays unchanged
// when the value is missing, too long or unreadable.
struct RegEntry {
  QString name;
  QString text;
};
using RegList = QVector<RegEntry>;

// A read request of the given width (the text is width blanks).
RegEntry regRequest(const QString& name, int width);
// Whether a read entry counts as missing: empty after trimming.
inline bool regMissing(const RegEntry& e) { return e.text.trimmed().isEmpty(); }

// Software\MERAT\<GCAPPKEY>\INIFolder
QString REGDEFAULTKEY();

// Reads the list from the user's key (first-use takeover from "HKLM" when the
// user has no such key). An empty keyPath means the default key.
RegList GETREGISTRY(Window* owner, const QString& keyPath, RegList list);
QString GETREG_EINZELWERT(Window* owner, const QString& root, const QString& keyPath, const QString& name,
                          bool showErrors = true);
void SAVEREG_EINZELWERT(Window* owner, const QString& root, const QString& keyPath, const QString& name,
                        const QString& value, bool showErrors = false);
void SAVEREGISTRY(Window* owner, const QString& root, const QString& keyPath, const RegList& list,
                  bool showErrors = false);
bool GETREG_SUBKEY(Window* owner, const QString& root, const QString& keyPath, bool showErrors = true);

// Short form used by the dialogs: store one value under "HKCU" and the default key.
inline void SAVEREG_HKCU(const QString& name, const QString& value) {
  SAVEREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), name, value);
}

} // namespace qv
