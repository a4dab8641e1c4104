#pragma once
// The window "DBASE (DBF) Import-Schnittstelle" (DBFIN_WND): choice of a
// dBASE table of examinees or examiners, its checks (memo file, field names,
// not the target itself), the list of its records with sort and marks, the
// take-over options, and the import run.
#include "interfaces/dbfimport.h"
#include "interfaces/importlist.h"
#include "platform/desktop/dialog.h"

namespace qv {

using desktop::Window;

// The main window's handler of "&DBASE-DBF-Import-Schnittstelle".
void DBFIMPORT(Window* owner);

class DBFIN_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit DBFIN_WND(Window* owner);

  bool SETUP();
  void PSHCANCEL() override;
  void PSHDATEI();
  void PSHOK();
  void BUTTONCLICK(const QString& name);
  void CREATELISTVIEW();
  void CREATELISTVIEW_PRUEFER();

  interfaces::ImportList& list() { return *list_; }
  bool _LMODUS = true;
  // What the run reads of the window.
  interfaces::DbfImportRequest request() const;
  const interfaces::DbfImportResult& lastRun() const { return lastRun_; }

private:
  QString text(const char* name) const;
  bool ticked(const char* name) const;
  void refuse();

  interfaces::ImportList* list_ = nullptr;
  interfaces::DbfImportResult lastRun_;
  // The reading of the listed table's texts when it carries no code-page mark.
  std::optional<base::CodePage> reading_;
  bool running_ = false;
};

} // namespace qv
