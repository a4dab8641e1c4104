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

// Closes any shared table object (GOPRUEFER, GOGRUPPE) on every way out.
class CloseSlot {
public:
  explicit CloseSlot(TableSlot& slot) : slot_(slot) {}
  CloseSlot(const CloseSlot&) = delete;
  CloseSlot& operator=(const CloseSlot&) = delete;
  ~CloseSlot() {
    if (slot_) slot_->close();
  }

private:
  TableSlot& slot_;
};

} // namespace qv::records
