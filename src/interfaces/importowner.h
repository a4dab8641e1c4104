#pragma once
// The owner of an import window that wants to hear of a finished import (the
// interface chooser reloads its examinee window): the import tests whether its
// owner offers UPDATE and calls it after the run.
#include "platform/desktop/window.h"

namespace qv::interfaces {

class UpdateOwner {
public:
  virtual ~UpdateOwner() = default;
  virtual void UPDATE() = 0;
};

// Calls the owner's UPDATE when it offers one.
inline void updateOwner(desktop::Window* owner) {
  if (auto* o = dynamic_cast<UpdateOwner*>(owner)) o->UPDATE();
}

} // namespace qv::interfaces
