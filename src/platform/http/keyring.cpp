// libsecret before Qt: glib's headers use "signals" as a name.
#include <libsecret/secret.h>

#include "platform/http/keyring.h"

#include <QLoggingCategory>
#include <QMutex>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace qv::http {

namespace {

// Built once; secrets are stored and found by a single string attribute "name", and the list of
// attributes ends with a null entry.
const SecretSchema* schema() {
  static const SecretSchema s = {"de.merat.qv.Secret",
                                 SECRET_SCHEMA_NONE,
                                 {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// The desktop keyring; once it fails, the rest of the run keeps secrets in memory.
class DesktopKeyring : public Keyring {
public:
  // True only while the desktop keyring has not failed; after a failure the memory fallback, made
  // non-persistent, answers.
  bool persistent() override { return usable(); }

  std::optional<QString> load(const QString& name) override {
    if (!usable()) return memory_.load(name);
    GError* error = nullptr;
    const QByteArray key = name.toUtf8();
    // An error switches the rest of the run to memory, so a secret stored earlier in the desktop
    // keyring is not found there.
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "name", key.constData(), nullptr);
    if (error) {
      fail(error);
      return memory_.load(name);
    }
    // No error and no string means nothing is stored under the name.
    if (!secret) return std::nullopt;
    QString out = QString::fromUtf8(secret);
    secret_password_free(secret);
    return out;
  }

  bool store(const QString& name, const QString& secret) override {
    if (!usable()) return memory_.store(name, secret);
    GError* error = nullptr;
    const QByteArray key = name.toUtf8();
    // An empty secret clears the entry, as MemoryKeyring::store removes one.
    if (secret.isEmpty()) {
      secret_password_clear_sync(schema(), nullptr, &error, "name", key.constData(), nullptr);
    } else {
      const QByteArray value = secret.toUtf8();
      const QByteArray label = "QV " + key;
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.constData(), nullptr,
                                 &error, "name", key.constData(), nullptr);
    }
    if (error) {
      fail(error);
      // A failed store still keeps the secret for this run, and answers true, through the memory
      // fallback.
      return memory_.store(name, secret);
    }
    return true;
  }

private:
  // The environment is read once, on first use; after that only a failure in fail() changes the
  // answer.
  bool usable() {
    // Without a session bus libsecret would try to start one; there is no keyring then.
    if (!checked_) {
      checked_ = true;
      broken_ = qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    }
    return !broken_;
  }
  // Logs the message, frees the GError and marks the keyring broken for the rest of the run.
  void fail(GError* error) {
    qCWarning(lcHttp) << "keyring not usable:" << error->message;
    g_error_free(error);
    broken_ = true;
  }

  bool checked_ = false;
  bool broken_ = false;
  MemoryKeyring memory_{false};
};

// The mutex guards only creating and swapping the keyring, not calls made on it.
struct Holder {
  QMutex mutex;
  std::unique_ptr<Keyring> keyring;
};

Holder& holder() {
  static Holder h;
  return h;
}

} // namespace

std::optional<QString> MemoryKeyring::load(const QString& name) {
  auto it = secrets_.constFind(name);
  if (it == secrets_.constEnd()) return std::nullopt;
  return *it;
}

bool MemoryKeyring::store(const QString& name, const QString& secret) {
  if (secret.isEmpty())
    secrets_.remove(name);
  else
    secrets_.insert(name, secret);
  return true;
}

Keyring& keyring() {
  QMutexLocker lock(&holder().mutex);
  // Made on first use, and made again after setKeyring(nullptr).
  if (!holder().keyring) holder().keyring = std::make_unique<DesktopKeyring>();
  return *holder().keyring;
}

// The previous keyring goes to the caller, so a reference taken earlier stays valid while the
// caller keeps it.
std::unique_ptr<Keyring> setKeyring(std::unique_ptr<Keyring> keyring) {
  QMutexLocker lock(&holder().mutex);
  std::swap(holder().keyring, keyring);
  return keyring;
}

} // namespace qv::http
