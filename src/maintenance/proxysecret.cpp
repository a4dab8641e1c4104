#include "maintenance/proxysecret.h"

#include "platform/http/keyring.h"
#include "settings/registry.h"

namespace qv {

namespace {

const QString kName = QStringLiteral("ProxyPW");

// Moves a password left in the settings into a keyring that keeps it; without
// such a keyring the old value stays where it was (nothing new is exposed)
// and is answered.
QString moveFromSettings(desktop::Window* owner) {
  const QString stored = GETREG_EINZELWERT(owner, QStringLiteral("HKCU"), QString(), kName, false);
  if (stored.isEmpty()) return {};
  http::Keyring& k = http::keyring();
  if (!k.persistent() || !k.store(kName, stored)) return stored;
  SAVEREG_EINZELWERT(owner, QStringLiteral("HKCU"), QString(), kName, QString());
  return {};
}

} // namespace

QString proxyPassword(desktop::Window* owner) {
  const QString left = moveFromSettings(owner);
  return http::keyring().load(kName).value_or(left);
}

bool setProxyPassword(desktop::Window* owner, const QString& password) {
  http::Keyring& k = http::keyring();
  const bool kept = k.store(kName, password) && k.persistent();
  // A new password replaces the old one everywhere: no copy stays in the settings.
  SAVEREG_EINZELWERT(owner, QStringLiteral("HKCU"), QString(), kName, QString());
  return kept;
}

} // namespace qv
