#include "shell/passwords.h"

#include "settings/registry.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>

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
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, code.toUtf8(), salt, iterations, kHashBytes);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

QString readSetting(const QString& name) {
  return GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), name, false);
}

} // namespace

QString hashCode(const QString& code) {
  const QByteArray salt = randomBytes(16);
  return kScheme + QLatin1Char('$') + QString::number(kIterations) + QLatin1Char('$') +
         QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') +
         QString::fromLatin1(derive(code, salt, kIterations).toBase64());
}

bool verifyCode(const QString& stored, const QString& typed) {
  const QStringList parts = stored.trimmed().split(QLatin1Char('$'));
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  bool ok = false;
  const int iterations = parts[1].toInt(&ok);
  if (!ok || iterations < 1 || iterations > 10'000'000) return false;
  const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
  const QByteArray hash = QByteArray::fromBase64(parts[3].toLatin1());
  if (salt.isEmpty() || hash.size() != kHashBytes) return false;
  return sameBytes(derive(typed, salt, iterations), hash);
}

CodeVerifier CodeVerifier::ofHash(const QString& stored) {
  // A form that cannot be read counts as no code.
  const QStringList parts = stored.trimmed().split(QLatin1Char('$'));
  if (parts.size() != 4 || parts[0] != kScheme || QByteArray::fromBase64(parts[3].toLatin1()).size() != kHashBytes)
    return {};
  return CodeVerifier([stored](const QString& typed) { return verifyCode(stored, typed); });
}

CodeVerifier CodeVerifier::ofCode(const QString& code) {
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
  if (stored.trimmed().isEmpty()) return CodeVerifier::ofCode(QStringLiteral("$!"));
  return CodeVerifier::ofHash(stored);
}

QString newDailyCodeSecret() { return QString::fromLatin1(randomBytes(32).toHex()); }

QString dailyCodeSecret() {
  QString secret = readSetting(QStringLiteral("TagescodeSchluessel")).trimmed();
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
  for (int i = 0; i < 8; ++i) n = (n << 8) | quint8(mac[i]);
  return QStringLiteral("%1").arg(n % 100000000ULL, 8, 10, QLatin1Char('0'));
}

} // namespace qv
