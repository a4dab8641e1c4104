#pragma once
// The Boolean table query "XBase Tabellen-Abfrage": builds a condition over
// the fields of one table (by default the examinee table), runs it and lists
// the matching records as a text report or a CSV file.
#include "platform/desktop/dialog.h"
#include "platform/xbase/table.h"
#include "tools/condition.h"

#include <memory>

namespace qv {

class FILT_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit FILT_WND(desktop::Window* owner);
  ~FILT_WND() override;
  bool SETUP();
  void PSHWAHL(bool lDefault = false);
  void LISTBOXSELECT(const QString& list);
  void EDITCHANGE(const QString& control);
  void BUTTONCLICK(const QString& control);
  void PSHKLAMMERA();
  void PSHKLAMMERZ();
  void PSHDELARRAY();
  void PSHRESET();
  void PSHCANCEL() override;
  void PSHOK();
  // The result file of the last run.
  QString resultFile() const { return resultFile_; }
  const ConditionParts& parts() const { return parts_; }
  xbase::Table* table() const { return GORECHERCHE.get(); }
  QString _CFELDNAME;
  QString _CDRIVER;

private:
  void showCondition(bool trimmed = false);
  void hint(const QString& text);
  // Modifier boxes unticked and disabled, substring boxes emptied and disabled.
  void clearModifiers();
  std::shared_ptr<xbase::Table> GORECHERCHE;
  ConditionParts parts_;
  QString resultFile_;
};

// One record's line (CSV) or block (text layout) of the result list, with CR LF.
QString MACHLISTE(const xbase::Table& table, bool csv);
// The same with the table's fields read once for a whole run.
QString MACHLISTE(const xbase::Table& table, bool csv, const QVector<xbase::FieldDef>& fields);
// The value text of a field of the current record as the result list writes it.
QString resultValue(const xbase::Table& table, int field);

void openFILT_WND(desktop::Window* owner);

} // namespace qv
