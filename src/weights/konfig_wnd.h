#pragma once
// The weighting editor "Konfiguration der Gruppen": one group weighting table
// of a period, part, trade and regulation at a time, in 87 entry fields named
// after the table's record positions; loading, change tracking, saving with
// its sum checks, standard values, reorganisation, structure information,
// print of the window, the period folders, the empty task-table masters by
// a double-click on a UG field, and the group list.
#include "dialogs/slemaske.h"
#include "platform/desktop/dialog.h"
#include "weights/weighttable.h"

#include <QString>
#include <QStringList>

class QLineEdit;

namespace qv {

using desktop::Window;

class KONFIG_WND : public desktop::Dialog, public TabelleOwner {
  Q_OBJECT
public:
  explicit KONFIG_WND(Window* owner);

  // Loads the table of cPeriod (empty: the current period, after making sure
  // of the coming period folders). False when the table is missing or
  // cannot be read; the fields then stay as they were.
  bool SETUP(const QString& cPeriod = QString());
  void PSHCANCEL() override;
  void PSHSAVE();
  void PSHHOLE();
  void PSHCLEAR();
  void PSHSTANDARD();
  void PSHREORG();
  void PSHINFO();
  void PSHDRUCK();
  void PSHJAHRESORDNER();
  void PSHKONFIGLISTE();
  // True when cFile exists when it ends, after offering to create it.
  bool DIR_DAT(const QString& cFile, const QString& cPeriod);
  void TABELLESCHREIBENLEER(QLineEdit* field) override;
  void BUTTONCLICK(const QString& name);
  void LISTBOXSELECT();

  // The period chosen in the year picker and the season box ("2024SO").
  QString chosenPeriod() const;
  QLineEdit* sle(int n) const;
  weights::WeightFields fields() const;
  bool changed() const { return _LCHANGE; }
  bool loading() const { return _LLOAD; }
  QString trade() const { return _CBERUF; }

protected:
  // The up and down arrow keys move between the fields.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void EDITCHANGE();
  bool part2() const;
  bool variantA() const;
  void unsavedNotice();
  void setPart2Fields(bool part2);
  // The part box ticked for part 2 with its caption, the variant box as given
  // (enabled for part 2 of trades 1 to 5).
  void showPart(bool part2, bool withA);
  // A period chosen other than the one the fields were loaded from, for the
  // same part, variant and trade, is a change to save (taking a table over
  // for a new period); back on the loaded table with nothing typed, there is
  // nothing to save.
  void PERIODCHANGE();

  bool _LCHANGE = false;
  bool _LLOAD = false;
  QString _CBERUF;
  // The table the fields hold: period, part, "A" variant and trade.
  QString loadedPeriod_;
  bool loadedPart2_ = false;
  bool loadedA_ = false;
  QString loadedTrade_;
  bool takeOverOffered_ = false;  // "Speichern" is on for another period alone
  QStringList made_;  // the tables this window made (their paths in upper case)
};

} // namespace qv
