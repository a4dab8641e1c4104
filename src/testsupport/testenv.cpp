/*
 * Helpers that every test executable shares. boxes installs a ScriptedInteraction when none is
 * given by desktop::scripted(). writeFile, readFile and snapshotTree build and compare file trees.
 * setAside moves paths into one folder that lasts for the whole run, numbering each entry.
 * RegistrySandbox points QV_REGISTRY_DIR at its own temporary folder for its lifetime and restores
 * the previous value afterwards.
 */
#include "testsupport/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace qv::test {

// When desktop::scripted() gives none, a new ScriptedInteraction is installed, and the one
// scripted() then gives is returned.
desktop::ScriptedInteraction& boxes() {
  auto* s = desktop::scripted();
  if (!s) {
    desktop::setInteraction(std::make_unique<desktop::ScriptedInteraction>());
    s = desktop::scripted();
  }
  return *s;
}

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // A failed ASSERT returns from writeFile only; the calling test goes on, marked as failed.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
  f.close();
  // Permissions are set after closing; empty permissions leave the defaults.
  if (permissions) f.setPermissions(permissions);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool setAside(const QString& path) {
  // Below the run's temporary folder (the tests' folders' mount), kept
  // until the run ends; open to the users the tests play.
  static QTemporaryDir aside(QDir::tempPath() + QStringLiteral("/beiseite-XXXXXX"));
  static int count = 0;
  // These are Qt's permission flags: read, write and execute for owner, user, group and others.
  if (aside.isValid()) QFile::setPermissions(aside.path(), QFileDevice::Permissions(0x7777));
  const QString to = aside.path() + QStringLiteral("/%1").arg(++count);
  // rename only works within one mount. When it fails, or the folder could not be made, the path
  // is removed instead: a symbolic link as the link itself, a real folder with its contents.
  if (aside.isValid() && ::rename(QFile::encodeName(path).constData(), QFile::encodeName(to).constData()) == 0) return true;
  if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) QDir(path).removeRecursively();
  else QFile::remove(path);
  return false;
}

const QStringList& tradeNames() {
  static const QStringList names = {
      QStringLiteral("Energie- und Gebäudetechnik"), QStringLiteral("Automatisierungstechnik"),
      QStringLiteral("Informations- und Telekommunikationstechnik"), QStringLiteral("Betriebstechnik"),
      QStringLiteral("Maschinen und Antriebstechnik"), QStringLiteral("IT-Systemelektroniker"),
      QStringLiteral("Systeminformatiker")};
  return names;
}

QMap<QString, QByteArray> snapshotTree(const QString& folder) {
  QMap<QString, QByteArray> out;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  const QDir base(folder);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo fi = it.fileInfo();
    // An unreadable file appears as "<missing>", just like a missing one.
    out.insert(base.relativeFilePath(path), fi.isDir() ? QByteArray("<dir>") : readFile(path));
  }
  return out;
}

// Only an empty or unset previous value leads to unsetting the variable again in the destructor.
RegistrySandbox::RegistrySandbox() : previous_(qgetenv("QV_REGISTRY_DIR")) {
  qputenv("QV_REGISTRY_DIR", dir_.path().toLocal8Bit());
}

RegistrySandbox::~RegistrySandbox() {
  if (previous_.isEmpty()) qunsetenv("QV_REGISTRY_DIR");
  else qputenv("QV_REGISTRY_DIR", previous_);
}

} // namespace qv::test
