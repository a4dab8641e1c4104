#pragma once
// The codes that guard the program: the start password, the code of the
// table editor and the query, and the weighting editor's code of the day.
// Nothing stores a code in clear or in a form it can be read back from: the
// settings hold a salted PBKDF2 hash (HMAC-SHA-256) of the whole text, as it
// was typed.
#include <QDate>
#include <QString>
#include <functional>

namespace qv {

// Answers whether a typed text is the code. An empty verifier (no code set)
// never matches.
class CodeVerifier {
public:
  CodeVerifier() = default;
  explicit CodeVerifier(std::function<bool(const QString&)> check) : check_(std::move(check)) {}
  bool empty() const { return !check_; }
  bool matches(const QString& typed) const { return check_ && check_(typed); }

  // A verifier of a stored hash; empty for an empty or unreadable hash.
  static CodeVerifier ofHash(const QString& stored);
  // A verifier of a code held in memory (the lock that was just given a new
  // password, the code of the day); empty for an empty or blank code.
  static CodeVerifier ofCode(const QString& code);

private:
  std::function<bool(const QString&)> check_;
};

// The stored form of a code: "pbkdf2-sha256$<iterations>$<salt>$<hash>"
// (salt and hash in Base64), with a fresh random salt.
QString hashCode(const QString& code);
// Whether the typed text is the code of the stored form (false for a form
// that is empty or cannot be read).
bool verifyCode(const QString& stored, const QString& typed);

// The start password: the registry value Ident (current user, settings key).
QString storedStartPassword();
void storeStartPassword(const QString& password);
CodeVerifier startPasswordVerifier();

// The code of the table editor and the Boolean query: the setting
// "WerkzeugCode" holds its hash; a missing value means the code "$!".
CodeVerifier toolCodeVerifier();

// The weighting editor's code of the day: eight digits derived from the date
// and the secret in the setting "TagescodeSchluessel" (HMAC-SHA-256 of the
// date yyyymmdd). A missing secret is made at random and stored first.
QString dailyCode(const QDate& day);
QString dailyCodeSecret();
// A new random secret (32 bytes, hex).
QString newDailyCodeSecret();

} // namespace qv
