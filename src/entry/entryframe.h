#pragma once
// The frame both entry windows are built on (ERFQV1_WND, ERFQV2_WND): the
// period choice, the keyboard dispatch, the reactions to edits and clicks,
// note, entry mode and print preview, the call-backs of the pickers, the
// examiner boxes, the search-and-pick routine and the step that adds unknown
// examiners after a save. What differs per window is virtual.
#include "dialogs/auswahl_wnd.h"
#include "dialogs/slemaske.h"
#include "entry/batchentry.h"
#include "entry/entryhosts.h"
#include "entry/entrypage.h"
#include "platform/desktop/dialog.h"
#include "tables/loadedexaminee.h"
#include "records/memo_wnd.h"
#include "records/such_wnd.h"
#include "shell/childwindows.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace qv {

namespace xbase { class Table; }

// The dialog-resource ids of the search and examiner controls, which both
// windows place alike.
struct FrameControlIds {
  int sle1, sle2, dtp2, chk2, pshjahr, pshsuch, cbex1, sle3, pshset;
};

// What the search of one part looks for.
struct SearchPart {
  bool part2 = false;
  QString tag;          // INNR or INNRG2
  QString periodField;  // JAHR or JAHR_G
  QString numberField;  // PNR or PNR_G
  QString closedField;  // ZU1 or ZU2
};

class EntryFrame : public desktop::Dialog,
                   public EntryPageOwner,
                   public PointEntryOwner,
                   public PruefersetOwner,
                   public SuchRecNoOwner,
                   public SuchKeyOwner,
                   public MachRotOwner,
                   public FensterOwner,
                   public UpdateZeitOwner,
                   public UpdateSle2Owner,
                   public UpdateSetOwner,
                   public TaskEntryWindow,
                   public IconizeChild,
                   public ResizeChild {
  Q_OBJECT
public:
  EntryFrame(Window* owner, const QString& resourceName, const QString& caption, QSize sizeDu);
  ~EntryFrame() override;

  // The group boxes "Prüfling" and "Prüfer 1-3" with their controls.
  static void addSearchControls(desktop::ControlTable& t, const FrameControlIds& ids);

  // Per window.
  virtual bool SETUP(const QString& cPeriod = QString()) = 0;
  void UPDATEZEIT(const QString& period) override = 0;
  void PSHCANCEL() override = 0;
  virtual void PSHCLEAR(bool lKeep = false) = 0;
  virtual void PSHSUCH(std::uint32_t recNo = 0) = 0;
  virtual void PSHSAVE() = 0;
  virtual void TABSELECT(int index) = 0;
  virtual bool part2() const = 0;
  // Whether a period's group tables are asked for in the variant of the
  // regulation of July 2008 ("A"): part 2 by default.
  virtual bool periodWithA(const QString& period) { return part2() && !period.isNull(); }
  QString FENSTER() const override = 0;

  // Shared.
  void EDITCHANGE(const QString& name);
  void BUTTONCLICK(const QString& name);
  void DATETIMESELECTIONCHANGED();
  void PSHJAHR();
  void PSHDRUCK();
  void PSHNOTIZ();
  void PSHERFMODUS();
  void UPDATEERFMODUS() override;
  void MACHROT(int n) override;
  void ICONIZECHILD() override;
  void RESIZECHILD() override;
  // Enter in the window: the set, or the search by the field typed last.
  void ENTER();
  std::uint32_t SATZNUMMER() const { return _NRECNO; }
  std::uint32_t HOLSATZ() const { return _NRECNO; }
  QTabWidget* TAB() override;
  QString ZEITRAUM() const override;
  QStringList DEVUDAZI() const override;
  void setUPDATESLE2(const QString& examNumber) override;
  void setSUCHRECNO(std::uint32_t recno) override;
  void setSUCHKEY(const records::LoadedExaminee& key) override;

  // Examiners.
  void LADEPRUEFER();
  void SETCB(bool enable);
  bool PRUEFCBEX() override;
  void PRUEFCHANGE() override;
  void PSHSET(bool fromField = false) override;
  void UPDATESET(const QVector<QStringList>& set) override;
  void ENABLERECHNE() override;

  // The period the year picker and season box show ("2024SO").
  QString periodText() const;
  ENTRYPAGE* page(int k) const;
  int pageCount() const { return int(pages_.size()); }

  // The trade the window was opened for: its pages grade, its loads accept
  // and its saves store by this trade, also when the settings are read again
  // (the system settings window) while it is open.
  QString entryTrade() const override { return trade_; }
  bool itTrade() const { return isItTrade(trade_); }
  // The grading context of the window: the program's values with its trade.
  grading::GradingContext gradingContext();

  // State for the callers and tests.
  std::uint32_t recordNumber() const { return _NRECNO; }
  std::uint32_t pendingRecord() const { return _NRECNOSUCH; }
  int lastSearchField() const { return _NWAHL; }
  bool busy() const { return _LTURN; }
  QString trainingNumber() const { return _CAVNR; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

  // Control look-ups.
  QLineEdit* edit(const QString& name) const;
  QLabel* text(const QString& name) const;
  QComboBox* examinerBox(int k) const;
  QString examiner(int k) const;
  void enable(const QString& name, bool on);
  void setCaption(const QString& name, const QString& value);
  QDateEdit* yearPicker() const;
  // Their look, the status texts and "F1=Hilfe" (after buildControls).
  void styleFrame();
  // Wires the shared controls' signals (after buildControls).
  void wireFrame();
  void addPage(ENTRYPAGE* page, const QString& caption);

  // Registration with the main window and the menu lock, each once in the
  // window's life however often SETUP runs.
  void registerWithShell();
  void unregisterFromShell();
  // The season box's caption after its state.
  void seasonCaption();
  // Year picker range and choice, season box, for a period.
  void showPeriodControls(const QString& period, const QString& earliest);
  void showPeriodCaption(const QString& period);
  // The number of records of DEVUDAZI into TXT26.
  void showRecordCount();

  // The search-and-pick routine of both parts. pick: step 7 (the picker when
  // both search fields are empty); false ends the search.
  bool pickExaminee(const QString& period);
  // find: steps 9-13 on the open table; the record number, 0 when the search
  // ends (its messages shown, the search fields emptied).
  std::uint32_t findExaminee(xbase::Table& t, const SearchPart& part, const QString& period);
  // The examinee's task tables of a part and period (TXT51).
  int countTaskTables(const QString& part, const QString& period) const;
  // The save's last step: examiners PRUEFER does not know are added after a
  // question; the lists are refilled when any was. Returns whether any was.
  bool addUnknownExaminers();
  // A name PRUEFER knows: held exactly (any case), or filling a whole examiner
  // field and the beginning of a known name.
  static bool knownExaminer(xbase::Table& pruefer, const QString& name);
  // Saving stays off while the loaded record was refused (another trade) and,
  // in part 2, while the test examinee is shown.
  virtual bool saveBlocked() const { return refused_; }
  // The texts both windows show before an examinee is left or the window ended.
  static const QString& changedNotice();
  static const QString& saveQuestion();
  // "Ende": with unsaved changes of a loaded examinee (guard) only the notice
  // and the save button, once; otherwise the window ends.
  void endUnlessChanged(bool guard);
  // Before an examinee is left with unsaved changes: the question; Yes runs
  // save, No drops the changes. True when nothing unsaved remains.
  bool leaveAfterQuestion(const std::function<bool()>& save);
  // The common part of clearing the window: no record, pages cleared by
  // clearPages (without counting as a change), the search fields emptied
  // unless kept, the period button on and the note button off.
  void clearExaminee(bool lKeep, const std::function<void()>& clearPages);
  // The period SETUP opens (the current one when none is asked for); the
  // earliest period of the part ("1" or "2") is taken from it when missing
  // (with the notice) or later, in memory only. Shows the period controls.
  QString openingPeriod(const QString& requested, QString& earliest, const QString& part);
  // A period handed over by the picker or the search: season box, year picker, caption.
  void showPickedPeriod(const QString& period);
  // Name, number, examiners and record number of the current record.
  void showExaminee(const xbase::Table& t, const QString& numberField, const QString& examinerSuffix);
  // The hint "Prüfer auswählen/eingeben" while an examinee is loaded and an
  // examiner box is empty: it follows the boxes as they are filled.
  void showExaminerHint();
  // A record of another trade than the program's: its notice; the save stays
  // off (refused_) until another examinee is loaded. Both loads ask it
  // first, before anything is checked, asked or written for the record.
  bool refuseOtherTrade(const QString& beruf);
  bool otherTrade(const QString& beruf) const;
  // The record found is refused (another trade, no weighting table of its
  // regulation): nothing is saved into it until another examinee is loaded,
  // and entries still on screen count as dropped.
  void refuseLoad();
  // The end of a stored save: its notice, the reload, new examiners.
  void afterSave(bool reload);
  // The fields a save writes and the stored fields its values are computed
  // from: a change elsewhere of one of them is a conflict; others are kept.
  virtual QStringList comparedFields() const = 0;
  // Loads the examinee of loaded_ again, found by its key wherever a pack
  // has put it (every reload goes this way); gone: said, the window cleared.
  void reloadLoaded();
  // The load's first step in both windows, on the open table: the record of
  // an examinee handed over with its key (reload, picker) found again by that
  // key, else the record number of this moment's search. False when there is
  // none; an examinee gone is said and the window cleared.
  bool placeRecord(xbase::Table& t);
  // Places loaded_ by its key and takes the number; false after the notice.
  bool placeLoadedExaminee();
  // The clerk keeps the entries after a conflict: the rest is loaded again
  // (reloadLoaded), the entries are put back over it and wait to be saved.
  bool keepEntries();
  // What the clerk can enter: examiners, the pages' boxes and point fields.
  struct Entries {
    QStringList examiners;
    QVector<QMap<QString, bool>> boxes;
    QVector<QStringList> fields;
  };
  Entries entries() const;
  // Both windows' loads end here: the entries as loaded, the measure of what
  // the clerk has changed when a conflict keeps the entries.
  void rememberEntries() { entriesAtLoad_ = entries(); }
  // A save that wrote nothing: its notice (none for an empty why, the user
  // was told already); the entries and Save stay. Answers false.
  bool notSaved(const QString& why);
  // The loaded examinee's record for a save (records::seatForSave): Write
  // with the record current and locked and _NRECNO its number; Stop after
  // notSaved; Reload when the user asked for the data stored elsewhere
  // (reloadStored, once the table is closed).
  enum class Seat { Write, Stop, Reload, Keep };
  Seat takeRecord(xbase::Table& t);
  bool reloadStored();
  // The save's frame: the table opened, the loaded examinee's record taken
  // (takeRecord), write run on it under the record lock, the table closed;
  // then the reload the user asked for, or the save's end (afterSave). write
  // answers Closed after closing the table itself (the examination is closed:
  // nothing stored, the examinee loaded again when reload), NotStored after
  // notSaved. What the record holds afterwards is the measure of the next save.
  enum class SaveStep { Stored, NotStored, Closed };
  bool saveRecord(bool reload, const std::function<SaveStep(xbase::Table&)>& write);

  std::uint32_t _NRECNO = 0;
  std::uint32_t _NRECNOSUCH = 0;
  // What the search loaded: every save checks the record against it.
  records::LoadedExaminee loaded_;
  // The examinee the next load finds again by key (reload, picker's choice).
  records::LoadedExaminee pendingKey_;
  Entries entriesAtLoad_;
  int _NWAHL = 0;
  bool _LSET = false;
  bool _LCLEAR = false;
  bool _LTURN = false;
  // The record loaded last was refused (another trade): its pages were not
  // loaded and nothing is saved into it.
  bool refused_ = false;
  QString _CAVNR;

  QVector<ENTRYPAGE*> pages_;
  // GCBERUF when the window was opened.
  const QString trade_ = G().GCBERUF.trimmed();
  bool registered_ = false;
  // "Jahr" has checked the new period's weighting file; SETUP does not again.
  bool periodChecked_ = false;
  bool menuReduced_ = false;
};

// The F5 and F6 handlers: construct, SETUP, show centred and modeless, or end
// unshown. The window deletes itself when it ends.
template <class W> W* openEntryWindow(Window* mainWindow) {
  auto* w = new W(mainWindow);
  QObject::connect(w, &QDialog::finished, w, &QObject::deleteLater);
  if (!w->SETUP()) {
    w->deleteLater();
    return nullptr;
  }
  w->SHOW(desktop::Dialog::Modeless);
  return w;
}

} // namespace qv
