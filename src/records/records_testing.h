/*
 * Supplies the setup shared by the examinee-window tests. Shell and the fake owners stand in for
 * the windows the code talks to, and record each callback as a text line that a test can compare
 * in order. The Such fixture points the global data, temp and backup paths into a fresh temporary
 * folder and pins the clock. It also replaces the retry wait, tone and open hooks, and restores
 * each of them in TearDown. make() builds DEVUDAZI from Rec maps, and the record builders below
 * supply those maps.
 */
#pragma once
// The examinee window's test fixture: a data path with DEVUDAZI and its tags
// written through our table layer, a main window that keeps the child list,
// fake owners of the picker, a fixed clock and recorded tones.
#include "platform/base/clock.h"
#include "platform/desktop/pickers.h"
#include "platform/desktop/tone.h"
#include "platform/os/process.h"
#include "platform/xbase/table.h"
#include "dialogs/auswahl_wnd.h"
#include "records/examineeexport.h"
#include "records/such_wnd.h"
#include "records/tasktables.h"
#include "settings/globals.h"
#include "settings/registry.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QProcess>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::records::testing {

using namespace qv;
using xbase::Driver;
using xbase::Table;
using Rec = QMap<QString, QVariant>;

inline const QChar kMark(127);

struct Shell : QWidget, desktop::Window, desktop::ShellWindow, ChildWindowHost, ExplorerHost {
  QWidget* widget() override { return this; }
  // Registering and unregistering keep children as the list of open child windows; removeAll drops
  // every entry for that window.
  void REGISTERCHILD(Window* w) override { children.push_back(w); }
  void UNREGISTERCHILD(Window* w) override { children.removeAll(w); }
  // Records the requested file and reports 0 without opening anything.
  int CALLEXPLORER(Window*, const QString& f) override {
    explored << f;
    return 0;
  }
  QVector<Window*> children;
  QStringList explored;
};

// An owner as the entry windows and the number-change window are.
struct FakeOwner : QWidget, desktop::Window, FensterOwner, UpdateZeitOwner, UpdateSle2Owner, SuchRecNoOwner {
  // kind_ is what FENSTER returns, so a test chooses which kind of owner the code under test sees.
  explicit FakeOwner(Window* shell, QString kind) : Window(shell), kind_(std::move(kind)) {}
  QWidget* widget() override { return this; }
  QString FENSTER() const override { return kind_; }
  // Each callback appends "NAME argument", so tests check both the calls and their order.
  void UPDATEZEIT(const QString& p) override { calls << "UPDATEZEIT " + p; }
  void setUPDATESLE2(const QString& n) override { calls << "UPDATESLE2 " + n; }
  void setSUCHRECNO(std::uint32_t r) override { calls << "SUCHRECNO " + QString::number(r); }
  QString kind_;
  QStringList calls;
};
struct FakeQV2 : FakeOwner, VerordnungOwner {
  using FakeOwner::FakeOwner;
  void setVERORDNUNG(bool v) override { calls << QStringLiteral("VERORDNUNG %1").arg(v); }
};
struct FakeAvnr : QWidget, desktop::Window, FensterOwner, Update1Owner {
  explicit FakeAvnr(Window* shell) : Window(shell) {}
  QWidget* widget() override { return this; }
  QString FENSTER() const override { return QStringLiteral("AVNRWechsel"); }
  // The row is joined with '|' into a single recorded line.
  void setUPDATE1(const QStringList& r) override { calls << "UPDATE1 " + r.join('|'); }
  QStringList calls;
};
struct PlainOwner : QWidget, desktop::Window {
  explicit PlainOwner(Window* shell) : Window(shell) {}
  QWidget* widget() override { return this; }
};

class Such : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString path;
  Shell shell;
  test::RegistrySandbox registry;
  std::vector<std::pair<int, int>> tones;

  // resetGlobals runs first so that the paths set next are not overwritten. Deleted records are
  // hidden, the clock is fixed at 2024-01-15 09:08:07, the retry wait does nothing, tones are
  // collected as (hz, ms) pairs and every open request reports success.
  void SetUp() override {
    resetGlobals();
    path = dir.path() + "/";
    G().GCDATENPFAD = path;
    G().GCTEMPPFAD = path + "tmp/";
    G().GCSICHPFAD = path + "sich/";
    QDir().mkpath(G().GCTEMPPFAD);
    SETDEFAULTDRIVER("DBFCDX");
    SETDELETED(true);
    Table::setHideDeletedDefault(true);
    base::setFixedNow(QDateTime(QDate(2024, 1, 15), QTime(9, 8, 7)));
    tables::setRetryWait([] {});
    desktop::setToneHook([this](int hz, int ms) { tones.push_back({hz, ms}); });
    os::setOpenHook([](const QString&) { return true; });
    // The box log is cleared so captions() and lastText() see only this test's message boxes.
    test::boxes().clear();
  }
  // Undoes SetUp in reverse: the hooks go back to empty, the clock is unpinned, databases are
  // closed, and the globals are reset last.
  void TearDown() override {
    desktop::setToneHook({});
    os::setOpenHook({});
    tables::setRetryWait({});
    base::setFixedNow(QDateTime());
    Table::setHideDeletedDefault(false);
    SETDELETED(false);
    DATABASECLOSE();
    resetGlobals();
  }

  void make(const QList<Rec>& records, Driver driver = Driver::Cdx) {
    // The default driver follows the table's own driver, so the code under test opens the file
    // with the same index type.
    SETDEFAULTDRIVER(driver == Driver::Cdx ? "DBFCDX" : "DBFNTX");
    ASSERT_TRUE(Table::create(path + "DEVUDAZI", DBSTRUC_DEVUDAZI(), driver));
    auto t = Table::open(path + "DEVUDAZI", {driver, true, false});
    ASSERT_TRUE(t);
    for (const Rec& r : records) {
      ASSERT_TRUE(t->appendBlank());
      // A failed put names its field in the assertion message.
      for (auto it = r.begin(); it != r.end(); ++it) ASSERT_TRUE(t->put(it.key(), it.value())) << it.key().toStdString();
    }
    std::vector<xbase::TagDefinition> tags;
    // Tags are created after all records are appended, so each index covers every record.
    for (const TagSpec& s : INDEXTAGS("DEVUDAZI")) tags.push_back({path + s.name, s.expression});
    ASSERT_TRUE(t->createTags(tags));
  }
  std::shared_ptr<Table> open(bool exclusive = false) {
    return Table::open(path + "DEVUDAZI", {defaultXbaseDriver(), exclusive, false});
  }
  // Returns the raw field text, padding included; names() below trims instead.
  QString field(quint32 r, const char* name) {
    auto t = open();
    t->goTo(r);
    return t->getString(name);
  }
  static QStringList names(const SUCH_WND& w) {
    QStringList out;
    for (const auto& r : w.list()) out << r[ExamineeRow::NAME].trimmed();
    return out;
  }
  static QStringList captions() { return test::boxes().captions(); }
  // Empty when no box has been shown.
  static QString lastText() { return test::boxes().shown().isEmpty() ? QString() : test::boxes().shown().last().text; }
  static QLineEdit* edit(SUCH_WND& w, const char* n) { return w.controlAs<QLineEdit>(n); }
  static QAbstractButton* box(SUCH_WND& w, const char* n) { return w.controlAs<QAbstractButton>(n); }
  static bool on(SUCH_WND& w, const char* n) { return w.control(n)->isEnabled(); }
  static QString label(SUCH_WND& w, const char* n) { return w.controlAs<QLabel>(n)->text(); }
};

// The year, number and group go into both the plain and the _G fields, so both parts start in the
// same period.
inline Rec person(const QString& name, const QString& avnr, const QString& jahr, const QString& pnr, const QString& pgrp = "1",
           const QString& beruf = "1") {
  return {{"NAME", name}, {"AVNR", avnr}, {"JAHR", jahr}, {"PNR", pnr}, {"PGRP", pgrp}, {"BERUF", beruf},
          {"JAHR_G", jahr}, {"PNR_G", pnr}, {"PGRP_G", pgrp}, {"VNEU", true}};
}

// Kette's first attempt of 2023SO (part group 1), open, with its time index.
inline Rec ketteFirst() {
  auto first = person("Kette", "5001", "2023SO", "1");
  first["TINDEX"] = "20230101_101010_000001_00";
  return first;
}

// Kette's part-2 repeat in 2024SO (repeat mark 21, part 1 closed), linked
// to her first attempt of 2023SO as record 1.
inline Rec ketteRepeat() {
  auto repeat = person("Kette", "5001", "2023SO", "1");
  // Only the _G fields move to 2024SO, number 2; JAHR stays 2023SO, and the time index differs
  // from ketteFirst only in its last two digits.
  repeat["JAHR_G"] = "2024SO";
  repeat["PNR_G"] = "2";
  repeat["WH"] = "21";
  repeat["VPJAHR"] = "2023SO";
  repeat["VRECNO"] = 1;
  repeat["ZU1"] = true;
  repeat["TINDEX"] = "20230101_101010_000001_01";
  return repeat;
}

// Record numbers follow list order, 1 to 8. Dorn has no year or number, Eck has ZU1 and ZU2 set,
// Fink only ZU1, Gans trade 2, Berg part group 10, and Horn WH "11" with OK set.
inline QList<Rec> listFixture() {
  auto r1 = person("Adler", "1001", "2023SO", "5");
  auto r2 = person("Berg", "1002", "2023WI", "12", "10");
  auto r3 = person("Cramer", "1003", "2022WI", "100");
  auto r4 = person("Dorn", "1004", "", "");
  auto r5 = person("Eck", "1005", "2023SO", "7");
  r5["ZU1"] = true;
  r5["ZU2"] = true;
  auto r6 = person("Fink", "1006", "2023SO", "8");
  r6["ZU1"] = true;
  auto r7 = person("Gans", "1007", "2023WI", "9", "1", "2");
  auto r8 = person("Horn", "1008", "2023SO", "3");
  r8["WH"] = "11";
  r8["OK"] = true;
  return {r1, r2, r3, r4, r5, r6, r7, r8};
}

} // namespace qv::records::testing
