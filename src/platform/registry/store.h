#pragma once
// Settings store with the two roots of the system, "HKCU" (per user) and
// "HKLM" (per installation). A key is a folder; its values are kept in one
// text file inside it. Key and value names are matched without regard to case,
// as Windows does; every write goes to a file beside it and is renamed over
// the old one. QV_REGISTRY_DIR moves both roots (to $QV_REGISTRY_DIR/HKCU and
// $QV_REGISTRY_DIR/HKLM), which the tests use.
#include <QString>
#include <QStringList>
#include <optional>

namespace qv::registry {

enum class Root { CurrentUser, LocalMachine };

// The folder that holds a root.
QString rootFolder(Root root);

// Number of values written since the program started (tests check that a
// run writes nothing).
long long writeCount();

class Key {
public:
  // An existing key; nothing when any part of the path is missing.
  static std::optional<Key> open(Root root, const QString& path);
  // Opens the key, creating it and the keys above it when missing.
  static std::optional<Key> create(Root root, const QString& path);

  std::optional<QString> value(const QString& name) const;
  // False when the value cannot be stored (a name or text beyond the limits,
  // or the file cannot be written); the stored values stay as they were.
  bool setValue(const QString& name, const QString& text);
  bool removeValue(const QString& name);
  QStringList valueNames() const;
  QString folder() const { return folder_; }

private:
  explicit Key(QString folder) : folder_(std::move(folder)) {}
  QString folder_;
};

} // namespace qv::registry
