#pragma once
// The window "CSV-Datei einlesen" (CSVIN_WND): choice of the CSV file, the
// links between its columns and the examinee fields by double-click or from a
// link file (".STU"), the numbering and period options, and the import run
// over the examinee table with its preview and the repeat dialogs.
#include "interfaces/csvimport.h"
#include "interfaces/import_wnd.h"
#include "platform/desktop/dialog.h"

#include <QVariant>
#include <functional>

namespace qv {

using desktop::Window;

// The main window's handler of "&CSV-Import-Schnittstelle".
void CSVIMPORT(Window* owner);

class CSVIN_WND;

// The preview of a run: shows the converted rows and hands the chosen ones
// back through the window's CSVDATEN; returns 2 when cancelled. The default
// opens IMPORT_WND; tests put their own in place (an empty function restores it).
using CsvPreview = std::function<int(CSVIN_WND& owner, const QStringList& fields,
                                     const interfaces::CsvValueRows& rows, const QString& part)>;
void setCsvPreview(CsvPreview preview);
// The repeat dialog for one repeater (WIEDER_WND by default): -1 when its
// set-up refused, 1 when the repeat record was created, else 0.
using CsvRepeatDialog = std::function<int(Window* owner, const QString& recno, const QString& pnrG,
                                          const QString& persnr, int part)>;
void setCsvRepeatDialog(CsvRepeatDialog dialog);

class CSVIN_WND : public desktop::Dialog, public CsvDatenOwner {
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
  void PSHSAVESTRUC();
  void PSHOPENSTRUC(const QString& file = QString());
  // Links or unlinks the column (0-based) with the field selected in the right list.
  void VERBINDEN(int column);
  void VORGABEZEITRAUM(const QString& period = QString());
  void CONTROLSET(bool enable);
  void setCSVDATEN(const QVector<QVector<QVariant>>& rows) override { _ADATENDB = rows; }
  void setCSVAUSWAHL(const interfaces::CsvValueRows& rows) override { _ADATENDB = rows; }

  const interfaces::CsvLinks& links() const { return links_; }
  QString protocol() const { return _CDATEI; }
  bool running() const { return _LTURN; }

private:
  void showLinks();
  void showButtons();
  void closeWindow();
  bool ticked(const char* name) const;
  void tick(const char* name, bool on);
  QString text(const char* name) const;
  void setText(const char* name, const QString& value);

  interfaces::CsvLinks links_;
  QString file_;
  QString _CDATEI;
  interfaces::CsvValueRows _ADATENDB;  // the chosen rows, each converted when the run writes it
  bool _LTURN = false;
  bool closeAfterRun_ = false;  // Cancel pressed again while the run had not yet stopped
  bool closing_ = false;        // the closing question is being answered
};

} // namespace qv
