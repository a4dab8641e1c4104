#pragma once
// Test environment shared by all test executables.
#include "platform/desktop/interaction.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace qv::test {

// The scripted message service installed for every test.
desktop::ScriptedInteraction& boxes();

// Writes a file (its folder made when missing); fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes = "x", QFile::Permissions permissions = {});
// The file's bytes, or "<missing>" when it cannot be read.
QByteArray readFile(const QString& path);
// Every folder ("<dir>") and file (its bytes) below folder, hidden ones
// included, by path relative to folder: two trees are equal byte for byte
// when their snapshots are.
QMap<QString, QByteArray> snapshotTree(const QString& folder);

// Takes path (a file or a folder) out of the way for the rest of the run,
// instead of removing it: moved into a folder of the run's own on the same
// mount. What is made anew under its name is then another file also where
// the mount keeps no birth time (a removed file's number would be handed to
// the next file made, and device and number alone would take it for the old
// one). False when nothing could be moved (it is removed then).
bool setAside(const QString& path);

// The long names of the seven trades in code order, as the settings of a
// data path give them (GABERUFE).
const QStringList& tradeNames();

// A private settings store for one test: moves both roots into a fresh folder
// and removes it again.
class RegistrySandbox {
public:
  RegistrySandbox();
  ~RegistrySandbox();
  QString path() const { return dir_.path(); }

private:
  QTemporaryDir dir_;
  QByteArray previous_;
};

} // namespace qv::test
