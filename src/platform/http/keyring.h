#pragma once
// Secrets of the user (the proxy password) in the desktop keyring through
// libsecret, never in the settings store. Without a keyring a secret lives
// in memory until the program ends. Tests install an in-memory keyring.
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace qv::http {

class Keyring {
public:
  virtual ~Keyring() = default;
  // Whether secrets outlive the program (a keyring answered).
  virtual bool persistent() = 0;
  // The stored secret; nothing when there is none.
  virtual std::optional<QString> load(const QString& name) = 0;
  // Stores (an empty secret removes it); false when it could not be kept.
  virtual bool store(const QString& name, const QString& secret) = 0;
};

// Keeps secrets in memory only.
class MemoryKeyring : public Keyring {
public:
  explicit MemoryKeyring(bool persistent = true) : persistent_(persistent) {}
  bool persistent() override { return persistent_; }
  std::optional<QString> load(const QString& name) override;
  bool store(const QString& name, const QString& secret) override;

private:
  bool persistent_;
  QHash<QString, QString> secrets_;
};

// The keyring in force: the desktop keyring, or memory when none answers.
Keyring& keyring();
// Takes ownership; answers the previous one. Null restores the desktop keyring.
std::unique_ptr<Keyring> setKeyring(std::unique_ptr<Keyring> keyring);

} // namespace qv::http
