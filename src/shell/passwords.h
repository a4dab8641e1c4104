#pragma once
// The codes that guard the program: the start password, the code of the
// table editor and the query, and the weighting editor's code of the day.
// Nothing stores a code in clear or in a form it can be read back from: the
// settings hold a salted PBKDF2 hash (HMAC-SHA-256) of the whole text, as it
// was typed.
#include <QDate>
#include <QString>
#include <functional>

namespace qv::desktop { class Window; }

namespace qv {

// Answers whether a typed text is the code. An empty verifier (no code set)
// never matches; neither does a damaged one (a stored form that cannot be
// read), which is not empty: a lock with a damaged code stays shut and
// nothing treats it as "no code".
class CodeVerifier {
public:
  CodeVerifier() = default;
  explicit CodeVerifier(std::function<bool(const QString&)> check) : check_(std::move(check)) {}
  bool empty() const { return !check_; }
  bool damaged() const { return damaged_; }
  bool matches(const QString& typed) const { return check_ && check_(typed); }

  // A verifier of a stored hash: empty only for an empty or blank value,
  // damaged for a value that is not a hash this program wrote.
  static CodeVerifier ofHash(const QString& stored);
  // The verifier of a stored value that cannot be read: it matches nothing.
  static CodeVerifier damagedCode();
  // A verifier of a code held in memory (the lock that was just given a new
  // password, the code of the day); empty for an empty or blank code.
  static CodeVerifier ofCode(const QString& code);

private:
  std::function<bool(const QString&)> check_;
  bool damaged_ = false;
};

// When code is damaged: a box that says which stored value cannot be read,
// that the lock stays shut, and how the administrator resets it (the value
// named, in the settings file named, is deleted). True when the box was shown.
// what: the secret in the box's words ("Das gespeicherte Start-Passwort");
// afterReset: what happens once the value is gone.
bool damagedCodeBox(desktop::Window* owner, const CodeVerifier& code, const QString& what, const QString& valueName,
                    const QString& afterReset);
// The box for the start password (value Ident).
bool damagedStartPasswordBox(desktop::Window* owner, const CodeVerifier& code);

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
