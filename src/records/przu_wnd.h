#pragma once
// The additional-data dialog PRZU_WND ("erw.Daten" of the examinee window):
// the fields of one examinee record the record form does not carry, the WiSo
// exemption, the record report "Daten-Info".
#include "platform/desktop/dialog.h"
#include "tables/loadedexaminee.h"

namespace qv {

using desktop::Window;

// The text of an admission code ("1"-"5"); empty for any other code.
QString ODAV_ZULASSUNG(const QString& code);

class PRZU_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit PRZU_WND(Window* owner);

  // Loads record recno of DEVUDAZI; always true.
  bool SETUP(quint32 recno);
  void PSHSAVE();
  void PSHCANCEL() override;
  void PSHINFO();
  void PSHEDIT();
  void EDITCHANGE(const QString& name);
  void DATETIMESELECTIONCHANGED(const QString& name);
  void BUTTONCLICK(const QString& name);

  bool changed() const { return _LCHANGE || _LDATECHANGE1 || _LDATECHANGE2; }

private:
  // The examinee set up again, found by its key wherever a pack put it;
  // false after the notice when it is gone (the dialog ends).
  bool reloadLoaded();
  // Places the examinee set up by its key and takes its number; false after the notice.
  bool placeLoaded();
  quint32 _NRECNO = 0;
  records::LoadedExaminee loaded_;  // the examinee set up, as it was stored
  bool _LCHANGE = false, _LDATECHANGE1 = false, _LDATECHANGE2 = false;
  bool _LFILLING = false;  // set-up fills the controls: no change marks
};

// The examinee window's opener: the dialog for recno, modal.
void openPRZU_WND(Window* owner, quint32 recno);

} // namespace qv
