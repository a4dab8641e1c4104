#pragma once
// An Open Packaging Conventions package (.docx, .dotx, .dotm) held in memory:
// its parts by name, in the order of the zip file. Reading checks the zip, the
// sizes and the names and answers a German reason on failure; writing makes
// the zip bytes, and saveNew puts them beside the target and renames them into
// place without ever replacing a file that exists.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

namespace qv::word {

// Limits of what a package may hold; beyond them it counts as damaged.
constexpr qint64 kMaxPartBytes = 64ll * 1024 * 1024;
constexpr qint64 kMaxPackageBytes = 512ll * 1024 * 1024;
constexpr int kMaxParts = 20000;

// The eight bytes that open an OLE compound file (.doc, .dot).
bool isCompoundFile(const QByteArray& head);

class Package {
public:
  // Parses zip bytes. file names the file in messages. False with a German
  // reason in error (not a zip, damaged entry, oversized part, bad name).
  bool load(const QByteArray& zip, const QString& file, QString* error);
  // The zip bytes of the parts (deflated, in part order). Empty with a reason
  // in error when libzip fails.
  QByteArray zip(QString* error) const;

  bool has(const std::string& name) const { return parts_.count(name) > 0; }
  const QByteArray& part(const std::string& name) const;
  // Sets or adds a part (added parts go to the end).
  void set(const std::string& name, QByteArray bytes);
  void remove(const std::string& name);
  const std::vector<std::string>& names() const { return order_; }
  // A part name not yet in use: base + suffix, or base + n + suffix.
  std::string freeName(const std::string& base, const std::string& suffix) const;

private:
  std::map<std::string, QByteArray> parts_;
  std::vector<std::string> order_;
  mutable std::map<std::string, int> nextFree_;  // where freeName goes on looking for a base
};

// Writes bytes as a new file: written and synced beside the target, then
// renamed to it only when no file of that name exists. False with a German
// reason in error; nothing is left behind on failure.
bool saveNewFile(const QString& target, const QByteArray& bytes, QString* error);

// The folder part of a part name ("word/document.xml" -> "word/") and the
// name of its relationships part ("word/_rels/document.xml.rels").
std::string partFolder(const std::string& name);
std::string relsNameOf(const std::string& name);
// Resolves a relationship target against the folder of its source part
// ("media/a.png" from "word/" -> "word/media/a.png"; "/x" is absolute).
std::string resolveTarget(const std::string& folder, const std::string& target);
// The relative target from a folder to a part in or below it.
std::string relativeTarget(const std::string& folder, const std::string& part);

} // namespace qv::word
