#pragma once
// Test support of the entry windows: a private data path with DEVUDAZI,
// PRUEFER, their tags and the weighting tables of the worked example; a fake
// main window that records what the windows ask of it; modal dialogs driven
// from a timer.
#include "dialogs/spot_wnd.h"
#include "entry/entryframe.h"
#include "entry/entryhosts.h"
#include "entry/entrypage.h"
#include "grading/pagerecords.h"
#include "grading/weights.h"
#include "platform/base/clock.h"
#include "platform/desktop/tone.h"
#include "platform/xbase/table.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "tables/attempts_testing.h"
#include "tables/opendb.h"
#include "tables/shellservices.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace qv::entry::testkit {

// The main window as the entry windows see it.
class FakeShell : public QWidget,
                  public desktop::Window,
                  public desktop::ShellWindow,
                  public ChildWindowHost,
                  public ShellServices,
                  public DruckenHost {
public:
  QWidget* widget() override { return this; }
  void REGISTERCHILD(Window* child) override {
    if (!children.contains(child)) children.append(child);
    calls << QStringLiteral("REGISTERCHILD");
  }
  void UNREGISTERCHILD(Window* child) override {
    children.removeAll(child);
    calls << QStringLiteral("UNREGISTERCHILD");
  }
  void HAUPTMENUE(bool enable) override {
    reductions += enable ? -1 : 1;
    calls << (enable ? QStringLiteral("HAUPTMENUE(true)") : QStringLiteral("HAUPTMENUE(false)"));
  }
  desktop::Window* shellWindow() override { return this; }
  void SETSTATUSTEXT(const QString&) override {}
  void SETBUSYPOINTER(bool) override {}
  bool REINDEX(bool, const QString&, const QString&, bool) override { return false; }
  void TABELLENLOESCH() override {}
  void DRUCKEN(std::uint32_t recNo, const QString& period, bool part2) override {
    calls << QStringLiteral("DRUCKEN(%1,%2,%3)").arg(recNo).arg(period).arg(part2 ? "true" : "false");
  }
  QVector<Window*> children;
  QStringList calls;
  int reductions = 0;  // the menu is disabled while above 0
};

// Runs act on the next modal dialog as soon as it is up (bounded tries).
inline void onModal(std::function<void(QWidget*)> act, int tries = 200) {
  QTimer::singleShot(5, [act, tries] {
    if (QWidget* m = QApplication::activeModalWidget()) act(m);
    else if (tries > 0) onModal(act, tries - 1);
  });
}

// The settings of a test data path (folder ends with "/"): driver, clock,
// periods, trade, no waits between lock tries, a short save notice.
inline void useDataPath(const QString& folder) {
  resetGlobals();
  SETDEFAULTDRIVER("DBFCDX");
  base::setFixedNow(QDateTime(QDate(2024, 5, 10), QTime(10, 0)));
  G().GCDATENPFAD = folder;
  G().GCZEITQV1 = "2020SO";
  G().GCBERUF = "1";
  G().GABERUFE = {"Elektroniker/-in Energie- und Gebäudetechnik", "Elektroniker/-in Automatisierungstechnik",
                  "Elektroniker/-in Informations- und Telekommunikationstechnik", "Systemelektroniker/-in",
                  "Elektroniker/-in für Maschinen und Antriebstechnik", "IT-System-Elektroniker/-in",
                  "IT-Systemkaufmann/-frau"};
  tables::setRetryWait([] {});
  SPOT_WND::setDelayForTests(1);
}

struct Examinee {
  QMap<QString, QString> fields;
  QMap<QString, bool> logicals;
};

// The worked example's points of a part-1 page: three rows and phase 1.
inline grading::PointArray workedPoints() {
  grading::PointArray p;
  const QStringList v = {"80", "70", "90", "60", "60", "60", "100", "90", "80", "", "", "", "", "", "", "70", "80", "90"};
  for (int i = 0; i < v.size(); ++i) p.points[static_cast<size_t>(i)] = v[i];
  p.flag1 = true;
  return p;
}

class DataPath : public ::testing::Test {
protected:
  QTemporaryDir dir;
  test::RegistrySandbox registry;
  FakeShell shell;
  QVector<std::pair<int, int>> tones;
  desktop::ToneHook previousTone;

  void SetUp() override {
    test::boxes().clear();
    useDataPath(dir.path() + "/");
    previousTone = desktop::setToneHook([this](int hz, int ms) { tones.append({hz, ms}); });
    ASSERT_TRUE(xbase::Table::create(dir.filePath("DEVUDAZI"), DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    ASSERT_TRUE(xbase::Table::create(dir.filePath("PRUEFER"), DBSTRUC_PRUEFER(), xbase::Driver::Cdx));
    for (const char* table : {"DEVUDAZI", "PRUEFER"}) {
      auto t = xbase::Table::open(dir.filePath(table), {xbase::Driver::Cdx, true, false});
      ASSERT_TRUE(t);
      for (const TagSpec& s : INDEXTAGS(table)) ASSERT_TRUE(t->createTag(dir.filePath(s.name), s.expression));
    }
    weights("2024SO/G12024SO1", {3, 3, 3, 3, 3});
  }
  void TearDown() override {
    desktop::setToneHook(previousTone);
    SPOT_WND::setDelayForTests(0);
    tables::setRetryWait({});
    entry::setPickerOpener({});
    entry::setSetListOpener({});
    entry::setModeDialogOpener({});
    base::setFixedNow(QDateTime());
    DATABASECLOSE();
    resetGlobals();
  }

  // A part-1 weighting table: rows per group (weights 40/30/30 for three rows,
  // else 20 each), conversation weights 20 and 25, every group weight 20.
  void weights(const QString& relative, const QVector<int>& rowsPerGroup) {
    grading::WeightRecords r(32);
    for (int g = 0; g < 5; ++g) {
      for (int j = 0; j < rowsPerGroup[g]; ++j) {
        auto& rec = r[g * 5 + j];
        rec[0] = QStringLiteral("%1.%2").arg(g + 1).arg(j + 1);
        rec[1] = QStringLiteral("Teilbereich %1.%2").arg(g + 1).arg(j + 1);
        rec[2] = rowsPerGroup[g] == 3 ? QStringList{"40", "30", "30"}[j] : QStringLiteral("20");
      }
    }
    r[25] = {"", "situative Gesprächsphase", "20"};
    r[26] = {"", "situative Gesprächsphase", "25"};
    const QStringList names = {"Planung", "Montage", "Sicherheit", "Fehlersuche", "Übergabe"};
    for (int g = 0; g < 5; ++g) r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), names[g] + "X", "20"};
    writeWeights(relative, r);
  }
  // A part-2 weighting table: page 1 with the rows' weights given, pages 2-4
  // with three rows 40/30/30, oral weight 33, the page weights given.
  void weights2(const QString& relative, const QVector<int>& page1 = {10, 20, 20, 20, 30},
                const QVector<int>& pages = {50, 20, 20, 10}) {
    grading::WeightRecords r(32);
    for (int j = 0; j < page1.size(); ++j)
      r[j] = {QStringLiteral("1.%1").arg(j + 1), QStringLiteral("Aufgabe 1.%1").arg(j + 1), QString::number(page1[j])};
    for (int g = 1; g < 4; ++g)
      for (int j = 0; j < 3; ++j)
        r[g * 5 + j] = {QStringLiteral("%1.%2").arg(g + 1).arg(j + 1), QStringLiteral("Aufgabe %1.%2").arg(g + 1).arg(j + 1),
                        QStringList{"40", "30", "30"}[j]};
    r[25] = {"", "mündl. Ergänzungsprüfung", "33"};
    r[26] = {"", "", ""};
    const QStringList names = {"Kundenauftrag", "Systementwurf", "Funktionsanalyse", "WiSo", ""};
    for (int g = 0; g < 5; ++g) r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), names[g], g < 4 ? QString::number(pages[g]) : ""};
    writeWeights(relative, r);
  }
  // A weighting table of the data path, one record per entry {UG, BG, GG}.
  void writeWeights(const QString& relative, const grading::WeightRecords& r) {
    const QString path = dir.filePath(relative + ".DBF");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(xbase::Table::create(path, DBSTRUC_G1_G2(), xbase::Driver::Cdx));
    auto t = xbase::Table::open(path, {xbase::Driver::Cdx, true, false});
    for (const auto& rec : r)
      ASSERT_TRUE(t->appendBlank() && t->putString("UG", rec[0]) && t->putString("BG", rec[1]) &&
                  t->putString("GG", rec[2]));
  }

  std::shared_ptr<xbase::Table> open(const char* table = "DEVUDAZI") {
    auto t = xbase::Table::open(dir.filePath(table), {xbase::Driver::Cdx, false, false});
    for (const TagSpec& s : INDEXTAGS(table)) t->openTag(dir.filePath(s.name));
    return t;
  }
  // Appends an examinee of 2024SO with the worked example on every page unless overridden.
  quint32 add(const Examinee& e = {}) {
    auto t = open();
    EXPECT_TRUE(t->appendBlank());
    EXPECT_TRUE(t->lockRecord());
    QMap<QString, QString> f = {{"NAME", "Muster, Max"}, {"AVNR", "4711"}, {"BERUF", "1"}, {"JAHR", "2024SO"},
                                {"PNR", "12"},          {"P1", "Meier Hans"}, {"P2", "Schmidt"}, {"P3", "Krause"}};
    for (int k = 1; k <= 5; ++k)
      f[QStringLiteral("G%1").arg(k)] = grading::buildPage1Record(workedPoints(), 20, std::nullopt, "");
    for (auto it = e.fields.begin(); it != e.fields.end(); ++it) f[it.key()] = it.value();
    for (auto it = f.begin(); it != f.end(); ++it) EXPECT_TRUE(t->putString(it.key(), it.value()));
    t->putDate("LZ1DATUM", QDate(2020, 8, 1));
    for (auto it = e.logicals.begin(); it != e.logicals.end(); ++it) t->putLogical(it.key(), it.value());
    t->unlock();
    return t->recNo();
  }
  void addExaminer(const QString& name, const QString& group) {
    auto t = open("PRUEFER");
    ASSERT_TRUE(t->appendBlank() && t->lockRecord());
    t->putString("PRNAME", name);
    t->putString("GRUPPE", group);
    t->unlock();
  }
  QString field(quint32 recno, const QString& name, const char* table = "DEVUDAZI") {
    auto t = open(table);
    t->goTo(recno);
    return t->getString(name);
  }
  // Every field of a record by name (memo fields by their text).
  QMap<QString, QString> recordOf(quint32 recno) {
    auto t = open();
    QMap<QString, QString> out;
    if (!t || !t->goTo(recno) || t->eof()) return out;
    for (int i = 0; i < t->fieldCount(); ++i) out[t->fieldDef(i).name] = t->getString(i);
    return out;
  }
  // Runs a road once, counting its writes, then once stopped after each of
  // them (as a killed program stops, see setWriteLimitForTests) from the same
  // data path: the record recno must hold afterwards its old values or the
  // ones of the whole run, every field. run opens, writes and closes
  // whatever it uses. Answers how often the old and the new record were seen.
  std::pair<int, int> everyStop(quint32 recno, const std::function<void()>& run) {
    const auto start = test::snapshotTree(dir.path());
    const auto before = recordOf(recno);
    xbase::detail::setWriteLimitForTests(1 << 30);
    run();
    const qint64 total = xbase::detail::writesForTests();
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    const auto after = recordOf(recno);
    EXPECT_NE(after, before) << "the road changes the record";
    int olds = 0, news = 0;
    for (qint64 n = 0; n < total; ++n) {
      SCOPED_TRACE("stopped after write " + std::to_string(n) + " of " + std::to_string(total));
      tables::testkit::restoreTree(dir.path(), start);
      xbase::detail::setWriteLimitForTests(n);
      run();
      xbase::detail::setWriteLimitForTests(-1);
      DATABASECLOSE();
      const auto now = recordOf(recno);
      if (now == before) {
        ++olds;
      } else {
        ++news;
        EXPECT_EQ(now, after);
      }
    }
    return {olds, news};
  }
  static QStringList captions() { return test::boxes().captions(); }
  static QStringList texts() {
    QStringList out;
    for (const auto& s : test::boxes().shown()) out << s.text;
    return out;
  }
};

// Shows a window and makes it the active one, so that keys reach its focus.
inline void showActive(QWidget* w) {
  w->show();
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

inline void clickCentre(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// The clerk's road into the point fields of the first page: the exam number
// typed into the window's number field, the search button clicked, then keys
// into the field that has the focus, a click into another field, Tab. The
// first key each time replaces what the field showed; the next one is added.
// The entry mode is set to 3 (no jumps), so the focus stays where it is put.
inline void firstKeyReplacesAfterSearchClickAndTab(EntryFrame& w, ENTRYPAGE& page, const QString& examNumber) {
  G().GCERFASSMODUS = QStringLiteral("3");
  showActive(&w);
  auto* number = w.controlAs<QLineEdit>(QStringLiteral("SLE2"));
  clickCentre(number);
  QTest::keyClicks(number, examNumber);
  clickCentre(w.control(QStringLiteral("PSHSUCH")));
  QLineEdit* first = page.field(1);
  ASSERT_EQ(QApplication::focusWidget(), first) << "the search puts the focus into the first point field";
  ASSERT_FALSE(first->text().trimmed().isEmpty()) << "the stored points are shown";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_4);
  EXPECT_EQ(first->text(), "4") << "after the search";

  QLineEdit* clicked = page.field(5);
  ASSERT_FALSE(clicked->text().trimmed().isEmpty());
  clickCentre(clicked);
  ASSERT_EQ(QApplication::focusWidget(), clicked);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
  EXPECT_EQ(clicked->text(), "7") << "after a click";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
  EXPECT_EQ(clicked->text(), "71") << "only the first key replaces";

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QLineEdit* next = page.field(6);
  ASSERT_EQ(QApplication::focusWidget(), next);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_5);
  EXPECT_EQ(next->text(), "5") << "after Tab";

  // A value the window loads into the field that has the focus (the batch
  // task entry writes a row's points while the focus stays): the next key
  // replaces it as well.
  page.SLEUPDATE(next->objectName(), {QStringLiteral(" 60"), page.field(7)->text(), page.field(8)->text()});
  ASSERT_EQ(QApplication::focusWidget(), next);
  ASSERT_EQ(next->text(), " 60");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_3);
  EXPECT_EQ(next->text(), "3") << "after a value loaded into the focused field";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_2);
  EXPECT_EQ(next->text(), "32");
}

} // namespace qv::entry::testkit
