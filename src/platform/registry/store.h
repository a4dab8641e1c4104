#pragma once
// Settings store with the two roots of the system, "HKCU" (per user) and
// "HKLM" (per installation). A key is a folder; its values are kept in one
// text file inside it. Key and value names are matched without regard to case,
// as Windows does; every write takes an exclusive lock on the key's lock file,
// reads the values, changes them, writes them beside the values file and
// renames them over it, so that programs writing at the same time never lose
// each other's values. Lines a write does not change stay byte for byte. The
// per-user root keeps its folders 0700 and its files 0600 whatever the umask. QV_REGISTRY_DIR moves both roots (to $QV_REGISTRY_DIR/HKCU and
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
  // The file that holds the key's values (an administrator may edit it).
  QString valuesFile() const;

private:
  Key(QString folder, bool privateFiles) : folder_(std::move(folder)), private_(privateFiles) {}
  QString folder_;
  bool private_ = true;  // the per-user root: files 0600, folders 0700
};

} // namespace qv::registry
