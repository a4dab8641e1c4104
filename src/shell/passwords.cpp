/*
 * Turns codes into salted PBKDF2-SHA-256 strings, checks typed texts against them, and builds the
 * CodeVerifier objects the locks use. hashCode writes the four-part form, and readHash takes it
 * apart and rejects anything not written in exactly that form. verifyCode derives the key again
 * from the typed text with the stored salt and iteration count. Settings are read and written
 * through the registry helpers under fixed value names. The code of the day is an HMAC of the date
 * keyed with a stored random secret.
 */
#include "shell/passwords.h"

#include "platform/registry/store.h"
#include "settings/messages.h"
#include "settings/registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <optional>

namespace qv {

namespace {

// Enough to make guessing slow, cheap enough to check a typed text on every
// keystroke of the lock.
constexpr int kIterations = 4000;
constexpr int kHashBytes = 32;
const QString kScheme = QStringLiteral("pbkdf2-sha256");

QByteArray randomBytes(int n) {
  QByteArray b(n, '\0');
  for (int i = 0; i < n; ++i) b[i] = char(QRandomGenerator::system()->bounded(256));
  return b;
}

QByteArray derive(const QString& code, const QByteArray& salt, int iterations) {
  // The code is hashed as its UTF-8 bytes, so an umlaut counts as two bytes and blanks stay part
  // of the code.
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, code.toUtf8(), salt, iterations, kHashBytes);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Every byte pair is visited even after a difference, so the running time does not depend on
  // where the first difference lies; sizes are compared first.
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

QString readSetting(const QString& name) {
  return GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), name, false);
}

} // namespace

QString hashCode(const QString& code) {
  const QByteArray salt = randomBytes(16);
  // The result reads "pbkdf2-sha256$4000$", then 24 Base64 characters for the 16-byte salt, then
  // "$", then 44 characters for the 32-byte hash.
  return kScheme + QLatin1Char('$') + QString::number(kIterations) + QLatin1Char('$') +
         QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') +
         QString::fromLatin1(derive(code, salt, kIterations).toBase64());
}

namespace {
// A stored form taken apart; nothing when it is not a whole hash of this
// program (a character lost or added, a foreign text).
struct StoredHash {
  int iterations = 0;
  QByteArray salt, hash;
};
std::optional<StoredHash> readHash(const QString& stored) {
  const QStringList parts = stored.trimmed().split(QLatin1Char('$'));
  if (parts.size() != 4 || parts[0] != kScheme) return std::nullopt;
  bool ok = false;
  StoredHash h;
  h.iterations = parts[1].toInt(&ok);
  // The count is bounded so a damaged value cannot ask for zero, a negative amount of work or an
  // unbounded amount.
  if (!ok || h.iterations < 1 || h.iterations > 10'000'000) return std::nullopt;
  // Decoding can accept text that has lost a character, so the comparison after re-encoding is
  // what catches it: a 24-character salt missing one character decodes, but it re-encodes
  // differently.
  h.salt = QByteArray::fromBase64(parts[2].toLatin1());
  h.hash = QByteArray::fromBase64(parts[3].toLatin1());
  if (h.salt.isEmpty() || h.hash.size() != kHashBytes) return std::nullopt;
  // Base64 that does not read back to itself has lost or gained characters.
  if (QString::fromLatin1(h.salt.toBase64()) != parts[2] || QString::fromLatin1(h.hash.toBase64()) != parts[3])
    return std::nullopt;
  return h;
}
} // namespace

bool verifyCode(const QString& stored, const QString& typed) {
  const std::optional<StoredHash> h = readHash(stored);
  return h && sameBytes(derive(typed, h->salt, h->iterations), h->hash);
}

CodeVerifier CodeVerifier::ofHash(const QString& stored) {
  // Only an empty value means no code. A value that cannot be read is a
  // damaged code: it keeps its lock shut instead of opening it to anyone.
  if (stored.trimmed().isEmpty()) return {};
  if (!readHash(stored)) return damagedCode();
  return CodeVerifier([stored](const QString& typed) { return verifyCode(stored, typed); });
}

CodeVerifier CodeVerifier::damagedCode() {
  CodeVerifier v([](const QString&) { return false; });
  v.damaged_ = true;
  return v;
}

bool damagedCodeBox(desktop::Window* owner, const CodeVerifier& code, const QString& what, const QString& valueName,
                    const QString& afterReset) {
  if (!code.damaged()) return false;
  QString file = QStringLiteral("(Einstellungen des Benutzers)");
  if (const auto key = registry::Key::open(registry::Root::CurrentUser, REGDEFAULTKEY()))
    file = QDir::toNativeSeparators(key->valuesFile());
  const QString crlf = QStringLiteral("\r\n");
  FEHLERBOX(owner, QStringLiteral("Passwortspeicher beschädigt"),
            what + QStringLiteral(" (Eintrag „") + valueName +
                QStringLiteral("“) ist beschädigt und kann nicht gelesen werden.") + crlf +
                QStringLiteral("Der Zugang bleibt deshalb gesperrt.") + crlf + crlf +
                QStringLiteral("Zurücksetzen durch den Administrator: in der Datei") + crlf + file + crlf +
                QStringLiteral("die Zeile mit dem Eintrag \"") + valueName + QStringLiteral("\" löschen. ") + afterReset);
  return true;
}

bool damagedStartPasswordBox(desktop::Window* owner, const CodeVerifier& code) {
  return damagedCodeBox(owner, code, QStringLiteral("Das gespeicherte Start-Passwort"), QStringLiteral("Ident"),
                        QStringLiteral("Beim nächsten Start wird dann ein neues Start-Passwort vergeben."));
}

CodeVerifier CodeVerifier::ofCode(const QString& code) {
  // A blank code gives an empty verifier, so a lock built from it never grants; otherwise the
  // comparison is exact, including case and blanks.
  if (code.trimmed().isEmpty()) return {};
  return CodeVerifier([code](const QString& typed) { return typed == code; });
}

QString storedStartPassword() { return readSetting(QStringLiteral("Ident")); }

void storeStartPassword(const QString& password) {
  SAVEREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), QStringLiteral("Ident"),
                     password.isEmpty() ? QString() : hashCode(password), false);
}

CodeVerifier startPasswordVerifier() { return CodeVerifier::ofHash(storedStartPassword()); }

CodeVerifier toolCodeVerifier() {
  const QString stored = readSetting(QStringLiteral("WerkzeugCode"));
  // Only a missing or blank setting falls back to the built-in code; a value that is present but
  // unreadable becomes a damaged verifier.
  if (stored.trimmed().isEmpty()) return CodeVerifier::ofCode(QStringLiteral("$!"));
  return CodeVerifier::ofHash(stored);
}

QString newDailyCodeSecret() { return QString::fromLatin1(randomBytes(32).toHex()); }

QString dailyCodeSecret() {
  QString secret = readSetting(QStringLiteral("TagescodeSchluessel")).trimmed();
  // The secret is created only once, as 64 hex characters from 32 random bytes, and saved so later
  // days use the same key.
  if (secret.isEmpty()) {
    secret = newDailyCodeSecret();
    SAVEREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), QStringLiteral("TagescodeSchluessel"), secret,
                       false);
  }
  return secret;
}

QString dailyCode(const QDate& day) {
  const QByteArray mac = QMessageAuthenticationCode::hash(day.toString(QStringLiteral("yyyyMMdd")).toLatin1(),
                                                          dailyCodeSecret().toLatin1(), QCryptographicHash::Sha256);
  quint64 n = 0;
  // The first eight MAC bytes are read big-endian into n; n modulo 100000000 is padded to eight
  // digits, so a remainder of 42 gives "00000042".
  for (int i = 0; i < 8; ++i) n = (n << 8) | quint8(mac[i]);
  return QStringLiteral("%1").arg(n % 100000000ULL, 8, 10, QLatin1Char('0'));
}

} // namespace qv
