#pragma once
// The examinee window SUCH_WND: the filtered list of DEVUDAZI on the left, the
// record form on the right; database window (SETUP(true)) or modal picker for
// the entry windows and the number-change window (first argument absent).
#include "platform/desktop/dialog.h"
#include "records/examineelist.h"
#include "records/listprint.h"
#include "records/memo_wnd.h"
#include "shell/childwindows.h"

#include <QDate>
#include <QMap>
#include <QStringList>
#include <functional>
#include <optional>

class QTableView;

namespace qv {

using desktop::Window;
using records::ExamineeRow;
using records::ExamineeRows;

// What the picker asks of its owner, each offered on its own (test-then-call).
class FensterOwner {  // "QV1", "QV2", "AVNRWechsel"
public:
  virtual ~FensterOwner() = default;
  virtual QString FENSTER() const = 0;
};
class VerordnungOwner {
public:
  virtual ~VerordnungOwner() = default;
  virtual void setVERORDNUNG(bool regulation2008) = 0;
};
class UpdateZeitOwner {
public:
  virtual ~UpdateZeitOwner() = default;
  virtual void UPDATEZEIT(const QString& period) = 0;
};
class UpdateSle2Owner {
public:
  virtual ~UpdateSle2Owner() = default;
  virtual void setUPDATESLE2(const QString& examNumber) = 0;
};
// The picker's choice with the key by which the owner's load finds it again
// (handed over after SUCHRECNO).
class SuchKeyOwner {
public:
  virtual ~SuchKeyOwner() = default;
  virtual void setSUCHKEY(const records::LoadedExaminee& key) = 0;
};
class Update1Owner {  // {name, AVNr. text, record number text}
public:
  virtual ~Update1Owner() = default;
  virtual void setUPDATE1(const QStringList& row) = 0;
};

// What the examinee window needs of the main window: its child list and the
// file manager. The main window STANDARDSHELLWINDOW serves both; a window
// that offers these interfaces along the owner chain takes its place (tests,
// stand-ins). Without either nothing is registered and folders open through
// the desktop.
class ChildWindowHost {
public:
  virtual ~ChildWindowHost() = default;
  virtual void REGISTERCHILD(Window* child) = 0;
  virtual void UNREGISTERCHILD(Window* child) = 0;
};
class ExplorerHost {
public:
  virtual ~ExplorerHost() = default;
  virtual int CALLEXPLORER(Window* owner, const QString& folder) = 0;
};

class SUCH_WND;

// The main window's child list and file manager, reached from window.
void registerChild(Window* window, bool on);
int callExplorer(Window* window, const QString& folder);

// What the windows opened from the examinee window call back while its
// button handler waits for them (the repeat dialog, the database tools, the
// interface chooser): the list rebuild, the tools' own list, the part switch.
class ExamineeListOwner {
public:
  virtual ~ExamineeListOwner() = default;
  virtual bool SETUP(std::optional<bool> database = {}, std::optional<int> mode = {},
                     std::optional<QString> period = {}, std::optional<bool> part2 = {},
                     std::optional<bool> repeaters = {}) = 0;
  virtual void FILLLISTVIEW(const ExamineeRows& rows) = 0;
  virtual void ZEIGLENARRAY(std::optional<QString> record, qint64 count) = 0;
  virtual bool QVTEIL() const = 0;
};

// Openers of the windows that later modules provide; a button without its
// opener stays disabled. The repeat dialog gets the record number text.
using SuchOpener = std::function<void(SUCH_WND& owner)>;
using WiederOpener = std::function<void(SUCH_WND& owner, const QString& recnoText)>;
using RecordOpener = std::function<void(SUCH_WND& owner, quint32 recno)>;
void setWiederOpener(WiederOpener opener);   // WIEDER_WND
void setToolOpener(SuchOpener opener);       // TOOL_WND
void setSchnittOpener(SuchOpener opener);    // SCHNITT_WND
void setZusatzOpener(RecordOpener opener);   // PRZU_WND

// The main window's F7 handler: creates the window, SETUP(true), shows it.
// The main program registers it for the command "PRUEFLINGDB".
void PRUEFLINGDB(Window* owner);

class SUCH_WND : public desktop::Dialog, public MachRotOwner, public ExamineeListOwner, public IconizeChild {
  Q_OBJECT
public:
  explicit SUCH_WND(Window* owner);
  ~SUCH_WND() override;

  // Set-up (list build) and rebuild; false when DEVUDAZI cannot be opened.
  bool SETUP(std::optional<bool> database = {}, std::optional<int> mode = {}, std::optional<QString> period = {},
             std::optional<bool> part2 = {}, std::optional<bool> repeaters = {}) override;
  void FILLLISTVIEW(const ExamineeRows& rows) override;
  void ZEIGLENARRAY(std::optional<QString> record, qint64 count) override;
  bool QVTEIL() const override;
  void MACHROT(int length) override;

  void PSHLIST();
  void PSHALLPRUEFLING();
  void PSHCANCEL() override;
  void ICONIZECHILD() override;
  void SETUPNEU();
  void BUTTONCLICK(const QString& name);

  // Record form
  void UPDATE(const QString& recnoText, bool versionCheck = false, const ExamineeRow* expected = nullptr);
  void CLEARSLE(bool editable = false, bool clear = false);
  void EDITCHANGE(const QString& name);
  void PSHNEU();
  void PSHSAVE();

  // List clicks and keys (row: position in the list; -1 for no row)
  void LISTVIEWMOUSEBUTTONDOWN(int row);
  void LISTVIEWMOUSEBUTTONDOUBLECLICK(int row);
  void LISTVIEWCOLUMNCLICK(int column);
  void LISTVIEWKEYDOWN();

  void PSHDEL();
  void PSHDELVIEW();
  // Deletes the given rows of the list (after the question of PSHDELVIEW).
  void deleteRows(const ExamineeRows& rows);
  void PSHAUSLAG();
  QString FOLDER(const QString& start);
  void PSHEMAIL();

  void PSHNOTIZ();
  void PSHZUSATZ();
  void PSHWIEDER();
  void PSHTOOLS();
  void PSHIMPORT();
  // The examinee list print of the listed rows, and its page header (returns the first row's y).
  void PSHDRUCK();
  int SEITENEU(AUSGABE& doc);
  records::ExamineePrintChoice printChoice() const;

  // State for the callers and tests
  const ExamineeRows& list() const { return _ALIST; }
  bool databaseMode() const { return _LMODUS; }
  bool newRecordMode() const { return _LNEU; }
  bool changed() const { return _LCHANGE; }
  quint32 recordNumber() const { return _NRECNO; }
  bool allRecordsView() const { return _LALL; }
  QTableView* listView() const;
  records::ExamineeListModel* listModel() const { return model_; }
  // The list mode of the radio buttons (0 none) and the list period code.
  int listMode() const;
  QString listPeriod() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void build();
  void showRows();
  void scrollList();
  void seasonCaption(const QString& box);
  int selectedRow() const;
  void enable(const QString& name, bool on);
  bool ticked(const QString& name) const;
  void tick(const QString& name, bool on);
  QString text(const QString& name) const;
  void setText(const QString& name, const QString& value);
  QString periodOf(const QString& picker, const QString& box) const;
  void staleNotice();
  void autoNumber(const QString& box, const QString& edit, const QString& places);
  bool saveChecks(xbase::Table& t, bool& stop);
  // The form's values as a save stores them, by field.
  QMap<QString, QString> formValues() const;
  // The fields whose form value differs from the one shown at load: what a
  // save writes (everything else stays as stored, changed elsewhere or not).
  QStringList touchedFields() const;
  // Puts the form's controls of the fields given back to a state taken before.
  struct FormState {
    QMap<QString, QString> texts;
    QMap<QString, QDate> dates;
    QMap<QString, bool> ticks;
  };
  FormState formState() const;
  void restoreForm(const FormState& state, const QStringList& fields);
  // The examinee shown again, found by its key where a pack moved it;
  // false after the notice (the list rebuilt) when it is gone.
  bool placeLoaded();

  bool _LNEU = false, _LCHANGE = false, _LLOAD = false, _LMODUS = false, _LALL = false, _LSETUP = false,
       _LTURN = false;
  bool setupDone_ = false;
  quint32 _NRECNO = 0;
  ExamineeRows _ALIST;
  QString _CAVNR, _CNAME, _CPRNR, _CPRNR_G;
  // The examinee in the form, as stored at load, and the form's values then.
  records::LoadedExaminee loaded_;
  QMap<QString, QString> formAtLoad_;
  // The examinee the next load of the form finds again by key (a reload).
  records::LoadedExaminee reloadKey_;
  records::ExamineeListModel* model_ = nullptr;
  bool registered_ = false;
};

namespace detail {
// Tests: told when a swap-out's files were synced to the disk before its
// examinees are deleted.
void setSwapOutSyncedForTests(std::function<void()> hook);
} // namespace detail

} // namespace qv
