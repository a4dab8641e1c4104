#pragma once
// The number-change window AVNRDAT_WND ("Datenübernahme bei Wechsel der
// AVNR"): the old record (step 1) and the record with the new number or a
// manual copy (step 2) are chosen through the examinee picker, then the
// points, tables, link and closing are carried over; a later record can be
// coupled onto the old record's chain.
#include "platform/desktop/dialog.h"
#include "tables/loadedexaminee.h"
#include "records/edit_persnr_wnd.h"
#include "records/such_wnd.h"

#include <QStringList>
#include <functional>

namespace qv {
namespace xbase { class Table; }

class AVNRDAT_WND;

// The main window's handler of "Änderung der &AV-Nummer".
void AVNRWECHSEL(Window* owner);

// Tests replace the examinee picker (mode 1 old record, 2 new record); an
// empty function restores SUCH_WND.
using AvnrPicker = std::function<void(AVNRDAT_WND& window, int mode)>;
void setAvnrPicker(AvnrPicker picker);

class AVNRDAT_WND : public desktop::Dialog,
                    public FensterOwner,
                    public Update1Owner,
                    public SuchKeyOwner,
                    public FolgesatzOwner {
  Q_OBJECT
public:
  explicit AVNRDAT_WND(Window* owner);

  bool SETUP();
  QString FENSTER() const override { return QStringLiteral("AVNRWechsel"); }
  void setUPDATE1(const QStringList& row) override;
  void setSUCHKEY(const records::LoadedExaminee& key) override;
  void setFOLGESATZ(quint32 recno) override;

  void PSHPRUEFLALT();
  void PSHPRUEFLNEU();
  void PSHMANUELL();
  void PSHOK();
  void PSHDATEN();
  void PSHMERGE();
  void PSHMERGEDIALOG();
  void PSHCANCEL() override;
  void BUTTONCLICK(const QString& name);
  void BUTTONSET(bool enable = false);
  void EDITCHANGE();
  int TABELLENFIND();

  quint32 oldRecNo() const { return _NRECNO1; }
  quint32 newRecNo() const { return _NRECNO2; }

private:
  // The examinee picker for a side (1 old, 2 new) in the list mode and view.
  void pick(int mode, int listMode = 3, bool part2 = true);
  struct SideFields {
    const char *persnr, *trade, *period1, *period2, *recno;
  };
  void showSide(const xbase::Table& t, const SideFields& fields);
  QString text(const char* name) const;
  void setText(const char* name, const QString& value);
  bool ticked(const char* name) const;
  void tick(const char* name, bool on);
  void enable(const char* name, bool on);
  void setHint(const QString& hint);
  void missingChoice(const char* nameField, const char* numberField);
  QString oldNumber() const;

  quint32 _NRECNO1 = 0;
  quint32 _NRECNO2 = 0;
  // The old and the new examinee as shown (their key), for the carry-over.
  records::LoadedExaminee oldKey_, newKey_;
  // The picker's choices with their key (old, new side).
  records::LoadedExaminee pickedOld_, pickedNew_;
  // Places the table on a side's record: the picked examinee found again by
  // its key when the number is the picker's, else the number; false: gone.
  bool placePicked(xbase::Table& t, records::LoadedExaminee& picked, quint32& recno);
  int _NMODUS = 1;
  bool _LNEU = false;
  QStringList _ATABELLEN;
};

} // namespace qv
