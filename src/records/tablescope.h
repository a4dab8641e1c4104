#pragma once
// Closes the shared examinee table object on every way out of a handler.
#include "platform/xbase/table.h"
#include "settings/globals.h"

namespace qv::records {

struct CloseDevudazi {
  CloseDevudazi() = default;
  CloseDevudazi(const CloseDevudazi&) = delete;
  CloseDevudazi& operator=(const CloseDevudazi&) = delete;
  ~CloseDevudazi() {
    if (G().GODEVUDAZI) G().GODEVUDAZI->close();
  }
};

} // namespace qv::records
