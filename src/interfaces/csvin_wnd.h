#pragma once
// The window "CSV-Datei einlesen" (CSVIN_WND): choice of the CSV file, the
// links between its columns and the examinee fields by double-click, the
// numbering and period options, and the import run over the examinee table.
#include "interfaces/csvimport.h"
#include "platform/desktop/dialog.h"

namespace qv {

using desktop::Window;

// The main window's handler of "&CSV-Import-Schnittstelle".
void CSVIMPORT(Window* owner);

class CSVIN_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit CSVIN_WND(Window* owner);

  bool SETUP();
  void PSHDATEI();
  void PSHOPENDATEI();
  void PSHFELDER();
  void PSHDELETE();
  void PSHPROT();
  void PSHOK();
  void PSHCANCEL() override;
  // Links or unlinks the column (0-based) with the field selected in the right list.
  void VERBINDEN(int column);
  void VORGABEZEITRAUM(const QString& period = QString());
  void CONTROLSET(bool enable);

  const interfaces::CsvLinks& links() const { return links_; }
  QString protocol() const { return _CDATEI; }

private:
  void showLinks();
  void showButtons();
  bool ticked(const char* name) const;
  void tick(const char* name, bool on);
  QString text(const char* name) const;
  void setText(const char* name, const QString& value);

  interfaces::CsvLinks links_;
  QString file_;
  QString _CDATEI;
  bool _LTURN = false;
};

} // namespace qv
