#include "settings/registry.h"

#include "platform/desktop/pump.h"
#include "platform/registry/store.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/strings.h"

#include <optional>

namespace qv {
namespace {

using registry::Key;
using registry::Root;

std::optional<Root> rootOf(const QString& root) {
  if (root == QLatin1String("HKCU")) return Root::CurrentUser;
  if (root == QLatin1String("HKLM")) return Root::LocalMachine;
  return std::nullopt;
}

QString longName(Root root) {
  return root == Root::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER") : QStringLiteral("HKEY_LOCAL_MACHINE");
}

QString keyOrDefault(const QString& keyPath) { return keyPath.isEmpty() ? REGDEFAULTKEY() : keyPath; }

// A stored text fits a read of the given width when it and its terminating
// zero fit into width - 1 bytes.
std::optional<QString> readWithWidth(const Key& key, const QString& name, int width) {
  std::optional<QString> v = key.value(name);
  if (!v || v->size() > width - 2) return std::nullopt;
  return v;
}

std::optional<Root> checkRoot(Window* owner, const QString& root, const QString& caption) {
  auto r = rootOf(root);
  if (!r) INFOBOX(owner, caption, QStringLiteral("Ungültiger Key"));
  return r;
}

QString lines(const QStringList& l) { return l.join(CRLF); }

void readEntries(const Key& key, RegList& list) {
  for (RegEntry& e : list)
    if (auto v = readWithWidth(key, e.name, int(e.text.size()))) e.text = v->trimmed();
}

// A value as boxes show it: a password ("...PW") stays hidden.
QString noticeText(const RegEntry& e) {
  const bool secret = e.name.endsWith(QLatin1String("PW"), Qt::CaseInsensitive);
  return secret && !e.text.trimmed().isEmpty() ? QStringLiteral("********") : e.text;
}

} // namespace

RegEntry regRequest(const QString& name, int width) { return RegEntry{name, QString(width, u' ')}; }

QString REGDEFAULTKEY() { return QStringLiteral("Software\\MERAT\\") + G().GCAPPKEY + QStringLiteral("\\INIFolder"); }

QString GETREG_EINZELWERT(Window* owner, const QString& root, const QString& keyPath, const QString& name,
                          bool showErrors) {
  const QString path = keyOrDefault(keyPath);
  auto r = checkRoot(owner, root, QStringLiteral("Registry Einzelwert auslesen"));
  if (!r) return QString();
  QStringList errors;
  QString result;
  auto key = Key::open(*r, path);
  if (!key) {
    errors << QStringLiteral("der Subkey") << path << QStringLiteral("konnte nicht gelesen werden.");
  } else if (auto v = readWithWidth(*key, name, 255)) {
    result = v->trimmed();
  } else {
    errors << QStringLiteral("der Schlüssel") << name << QStringLiteral("konnte unter dem Subkey") << path
           << QStringLiteral("nicht gelesen werden.");
  }
  if (!errors.isEmpty() && showErrors)
    INFOBOX(owner, QStringLiteral("Registry auslesen ") + longName(*r), lines(errors));
  return result;
}

void SAVEREG_EINZELWERT(Window* owner, const QString& root, const QString& keyPath, const QString& name,
                        const QString& value, bool showErrors) {
  const QString path = keyOrDefault(keyPath);
  auto r = checkRoot(owner, root, QStringLiteral("Registry-Einzelwert speichern"));
  if (!r) return;
  QStringList errors;
  auto key = Key::create(*r, path);
  if (!key)
    errors << QStringLiteral("SubKey") << path << QStringLiteral("in der Registry kann nicht geschrieben/geöffnet werden !");
  else if (!key->setValue(name, value))
    errors << QStringLiteral("Wert des Eintrages") << noticeText({name, value})
           << QStringLiteral("kann nicht geschrieben werden !");
  if (!errors.isEmpty() && showErrors) INFOBOX(owner, QStringLiteral("Registry Save-Einzelwert"), lines(errors));
}

void SAVEREGISTRY(Window* owner, const QString& root, const QString& keyPath, const RegList& list, bool showErrors) {
  const QString path = keyOrDefault(keyPath);
  auto r = checkRoot(owner, root, QStringLiteral("Registry speichern"));
  if (!r) return;
  auto key = Key::create(*r, path);
  if (!key) {
    if (showErrors)
      INFOBOX(owner, QStringLiteral("Registry Schlüssel"),
              lines({QStringLiteral("SubKey"), path,
                     QStringLiteral("in der Registry kann nicht geschrieben/geöffnet werden !")}));
    return;
  }
  for (const RegEntry& e : list) {
    if (!key->setValue(e.name, e.text) && showErrors)
      INFOBOX(owner, QStringLiteral("Registry Wert"),
              lines({QStringLiteral("Wert des Eintrages"), e.name, QStringLiteral("kann nicht geschrieben werden !")}));
  }
}

bool GETREG_SUBKEY(Window* owner, const QString& root, const QString& keyPath, bool showErrors) {
  const QString path = keyOrDefault(keyPath);
  auto r = checkRoot(owner, root, QStringLiteral("Registry Einzelwert auslesen"));
  if (!r) return false;
  const bool ok = Key::open(*r, path).has_value();
  if (!ok && showErrors)
    INFOBOX(owner, QStringLiteral("Registry auslesen ") + path,
            lines({QStringLiteral("der Subkey"), path, QStringLiteral("konnte nicht gelesen werden.")}));
  return ok;
}

RegList GETREGISTRY(Window* owner, const QString& keyPath, RegList list) {
  const QString path = keyOrDefault(keyPath);
  if (auto user = Key::open(Root::CurrentUser, path)) {
    readEntries(*user, list);
    // Version takeover: a user "Setup" that differs from the program's version
    // date is replaced by the installation's. Compared over the length of the
    // entry's text, so an empty text counts as equal.
    for (const RegEntry& e : list) {
      if (e.name != QLatin1String("Setup")) continue;
      if (!G().GCVERSION.startsWith(e.text)) {
        const QString machine = GETREG_EINZELWERT(owner, QStringLiteral("HKLM"), QString(), QStringLiteral("Setup"), true);
        SAVEREG_EINZELWERT(owner, QStringLiteral("HKCU"), QString(), QStringLiteral("Setup"), machine, false);
        desktop::pumpEvents();
      }
      break;
    }
  } else if (auto machine = Key::open(Root::LocalMachine, path)) {
    // First use after an administrator installation: take the machine-wide
    // values over into the user's key of the same path. (Into the settings
    // key whatever was asked, another key's values, such as a dialog's
    // geometry, would overwrite the settings of the same names, and the
    // takeover would be repeated on every read.)
    readEntries(*machine, list);
    SAVEREGISTRY(owner, QStringLiteral("HKCU"), path, list, true);
    UsualArray rows;
    for (const RegEntry& e : list) rows.append(Usual(UsualArray{e.name, noticeText(e)}));
    INFOBOX(nullptr, QStringLiteral("Hinweis nach der Installation"),
            QStringLiteral("Die Admin-Installationswerte der HKLM ") + CRLF + CRLF +
                ARRAY2STRINGX(owner, Usual(rows), CRLF, QStringLiteral("|")) + CRLF +
                QStringLiteral(" wurden für den Benutzer HKCU übernommen."));
    desktop::pumpEvents();
  }
  desktop::pumpEvents();
  return list;
}

} // namespace qv
