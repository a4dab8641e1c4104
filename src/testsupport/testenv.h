#pragma once
// Test environment shared by all test executables.
#include "platform/desktop/interaction.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace qv::test {

// The scripted message service installed for every test.
desktop::ScriptedInteraction& boxes();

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
