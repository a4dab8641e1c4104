#pragma once
// The proxy password lives in the desktop keyring, never in the settings
// store. A password that an older installation left in the settings value
// ProxyPW moves into the keyring at its first use and the value is emptied.
#include "platform/desktop/window.h"

#include <QString>

namespace qv {

// The stored proxy password (empty when there is none).
QString proxyPassword(desktop::Window* owner);
// Stores the password (an empty one removes it). False when no keyring
// answered: the password then lasts until the program ends.
bool setProxyPassword(desktop::Window* owner, const QString& password);

} // namespace qv
