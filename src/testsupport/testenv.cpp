#include "testsupport/testenv.h"

namespace qv::test {

desktop::ScriptedInteraction& boxes() {
  auto* s = desktop::scripted();
  if (!s) {
    desktop::setInteraction(std::make_unique<desktop::ScriptedInteraction>());
    s = desktop::scripted();
  }
  return *s;
}

RegistrySandbox::RegistrySandbox() : previous_(qgetenv("QV_REGISTRY_DIR")) {
  qputenv("QV_REGISTRY_DIR", dir_.path().toLocal8Bit());
}

RegistrySandbox::~RegistrySandbox() {
  if (previous_.isEmpty()) qunsetenv("QV_REGISTRY_DIR");
  else qputenv("QV_REGISTRY_DIR", previous_);
}

} // namespace qv::test
