#pragma once
// The manual part-1 credit (QV1ZU_WND): a value from 0 to 40 written as PP,
// PP100 and the credit columns of G5_G into the current record of the
// examinee table, which the part-2 window has placed on the examinee.
#include "platform/desktop/dialog.h"
#include "tables/loadedexaminee.h"

namespace qv {

using desktop::Window;

class QV1ZU_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit QV1ZU_WND(Window* owner);
  void EDITCHANGE();
  void PSHSAVE();
  void PSHCANCEL() override;

private:
  // The examinee the table was placed on when the dialog opened.
  records::LoadedExaminee loaded_;
};

} // namespace qv
