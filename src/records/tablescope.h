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

// The same for the examiner table.
struct ClosePruefer {
  ClosePruefer() = default;
  ClosePruefer(const ClosePruefer&) = delete;
  ClosePruefer& operator=(const ClosePruefer&) = delete;
  ~ClosePruefer() {
    if (G().GOPRUEFER) G().GOPRUEFER->close();
  }
};

} // namespace qv::records
