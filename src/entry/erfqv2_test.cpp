// Part-2 entry window: opening through the main window, search with the
// admission checks, the result panel with the oral examination rules, kept
// pages, the WiSo exemption, the test examinee, the save with its golden
// strings and the manual part-1 credit.
#include "entry/entry_testing.h"
#include "entry/erfqv2_wnd.h"
#include "entry/qv1zu_wnd.h"
#include "grading/exact.h"
#include "grading/grades.h"
#include "grading/pageweights.h"
#include "testsupport/helperprocs.h"
#include "testsupport/screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace qv;
using namespace qv::entry::testkit;
using grading::Exact;

namespace {

// Points of one part-2 page: n values (row-major), optional oral row.
grading::PointArray pts(const QStringList& v, const QStringList& oral = {}) {
  grading::PointArray p;
  for (int i = 0; i < v.size(); ++i) p.points[static_cast<size_t>(i)] = v[i];
  for (int i = 0; i < oral.size(); ++i) p.points[static_cast<size_t>(15 + i)] = oral[i];
  p.flag1 = !oral.isEmpty();
  return p;
}
QStringList same(int n, const QString& v) { return QStringList(n, v); }

class Erf2 : public DataPath {
protected:
  std::unique_ptr<ERFQV2_WND> w;
  void SetUp() override {
    DataPath::SetUp();
    G().GCZEITQV2 = "2020SO";
    weights2("2024SO/G22024SO1A");
  }
  void TearDown() override {
    w.reset();
    DataPath::TearDown();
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
  // An examinee of part 2 in 2024SO: 60 points everywhere, part-1 credit 30.
  quint32 add2(const Examinee& e = {}) {
    Examinee x;
    x.fields = {{"JAHR_G", "2024SO"}, {"PNR_G", "21"}, {"P1_G", "Meier Hans"}, {"P2_G", "Schmidt"}, {"P3_G", "Krause"},
                {"PP", "30,00"},      {"G1_G", grading::buildPage2Record(pts(same(15, "60")), 50, std::nullopt, "")},
                {"G2_G", grading::buildPage2Record(pts(same(9, "60")), 20, std::nullopt, "")},
                {"G3_G", grading::buildPage2Record(pts(same(9, "60")), 20, std::nullopt, "")},
                {"G4_G", grading::buildPage2Record(pts(same(9, "60")), 10, std::nullopt, "")}};
    for (auto it = e.fields.begin(); it != e.fields.end(); ++it) x.fields[it.key()] = it.value();
    x.logicals = {{"VNEU", true}};
    for (auto it = e.logicals.begin(); it != e.logicals.end(); ++it) x.logicals[it.key()] = it.value();
    return add(x);
  }
  ERFQV2_WND& openWindow(const QString& period = QString()) {
    w = std::make_unique<ERFQV2_WND>(&shell);
    EXPECT_TRUE(w->SETUP(period));
    return *w;
  }
  QString cap(const QString& name) const { return w->controlAs<QLabel>(name)->text(); }
  QLineEdit* sle(const char* name) const { return w->controlAs<QLineEdit>(QLatin1String(name)); }
  bool enabled(const QString& name) const { return w->control(name)->isEnabled(); }
  QColor colour(const QString& name) const { return w->control(name)->palette().color(QPalette::Window); }
  void enter(TC2_PAGE1* p, int n, const QString& value) {
    QLineEdit* f = p->field(n);
    p->EDITFOCUSCHANGE(f, true);
    f->setText(value);
    p->EDITFOCUSCHANGE(f, false);
  }
  void load(quint32 recno) {
    w->PSHSUCH(recno);
    ASSERT_EQ(w->recordNumber(), recno);
  }
  QStringList row(int k) const {
    const int r[4][4] = {{14, 30, 1, 8}, {15, 31, 2, 9}, {16, 32, 3, 10}, {17, 33, 4, 11}};
    QStringList out;
    for (int c = 0; c < 4; ++c) out << cap(QStringLiteral("TXT%1").arg(r[k - 1][c]));
    return out;
  }
};

// ---------------------------------------------------------------- opening

TEST_F(Erf2, F6OpensWithTheRegulationTheWeightsAndTheMenuLocked) {
  ERFQV2_WND* win = QV2ERFASSEN(&shell);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(shell.reductions, 1);
  EXPECT_EQ(win->windowTitle(),
            "Davuzodizavirur-Teil2-Erfassungsfenster Fachrichtung: Elektroniker/-in Energie- und Gebäudetechnik");
  EXPECT_EQ(win->controlAs<QLabel>("TXT122")->text(), "25.Juli 2008");
  EXPECT_FALSE(win->VERORDNUNG()) << "the regulation is the examinee's, none is loaded";
  EXPECT_EQ(G().GCWICHTUNGEN, "50    20    20    10    ");
  EXPECT_EQ(win->controlAs<QLabel>("TXT102")->text(), "Kundenauftrag");
  EXPECT_EQ(win->controlAs<QLabel>("TXT105")->text(), "Funktionsanalyse");
  EXPECT_EQ(win->tcPage(1)->label("TXT150")->text(), "50");
  EXPECT_EQ(win->tcPage(2)->label("TXT1")->text(), "3");
  EXPECT_TRUE(win->tcPage(4)->box("CHK2")->isVisibleTo(win->tcPage(4)));
  EXPECT_FALSE(win->tcPage(3)->box("CHK2")->isVisibleTo(win->tcPage(3)));
  EXPECT_FALSE(win->tcPage(1)->box("CHK1")->isVisibleTo(win->tcPage(1)));
  win->PSHCANCEL();
  EXPECT_EQ(shell.reductions, 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Erf2, ITTradeAndTheEarliestPeriod) {
  G().GCBERUF = "6";
  G().GLITBERUF = true;
  weights2("2024SO/G22024SO6");
  openWindow();
  EXPECT_EQ(w->windowTitle(), "Davuzodizavirur-Erfassungsfenster Fachrichtung: IT-System-Elektroniker/-in");
  for (const char* n : {"TXT7", "TXT27", "TXT28", "TXT109", "TXT116"})
    EXPECT_FALSE(w->control(QLatin1String(n))->isVisibleTo(w.get())) << n;
  EXPECT_EQ(cap("TXT122"), "12.Juli 1999");
  G().GCBERUF = "1";
  G().GLITBERUF = false;
  G().GCZEITQV2.clear();
  test::boxes().clear();
  openWindow();
  EXPECT_EQ(captions(), QStringList{"Zeitraum QV2"});
  EXPECT_EQ(G().GCZEITQV2, "2024SO");
  EXPECT_EQ(G().GCWICHTUNGEN.size(), 24);
}

TEST_F(Erf2, AMissingWeightingFileKeepsTheWindowUnshown) {
  base::setFixedNow(QDateTime(QDate(2025, 5, 10), QTime(10, 0)));
  EXPECT_EQ(QV2ERFASSEN(&shell), nullptr);
  EXPECT_TRUE(captions().contains("Fehlende Gruppendatei"));
  EXPECT_EQ(shell.reductions, 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---------------------------------------------------------------- load and panel

TEST_F(Erf2, ALoadedExamineeFillsThePanel) {
  const quint32 r = add2();
  openWindow();
  load(r);
  EXPECT_EQ(sle("SLE1")->text(), "Muster, Max");
  EXPECT_EQ(sle("SLE2")->text(), "21");
  EXPECT_TRUE(w->VERORDNUNG());
  EXPECT_EQ(G().GCWICHTUNGEN, "50    20    20    10    ") << "a search leaves the weight string alone";
  EXPECT_EQ(row(1), (QStringList{"90", "150", "30", "4"}));
  EXPECT_EQ(row(2), (QStringList{"36", "60", "12", "4"}));
  EXPECT_EQ(row(4), (QStringList{"18", "30", "6", "4"}));
  EXPECT_EQ(cap("TXT18"), "90");
  EXPECT_EQ(cap("TXT34"), "149,999");
  EXPECT_EQ(cap("TXT19"), "180");
  EXPECT_EQ(cap("TXT35"), "300");
  EXPECT_EQ(cap("TXT6"), "60");
  EXPECT_EQ(cap("TXT7"), "36");
  EXPECT_EQ(cap("TXT27"), "30");
  EXPECT_EQ(cap("TXT28"), "  66,00");
  EXPECT_TRUE(w->passed());
  EXPECT_EQ(colour("TXT28"), G().GOBRUSHGRUEN);
  EXPECT_TRUE(enabled("PSHWERT"));
  EXPECT_FALSE(enabled("PSHSAVE"));
  EXPECT_FALSE(G().GLGEAENDERT);
  for (int k = 1; k <= 4; ++k) EXPECT_TRUE(w->tabOk(k)) << k;
  EXPECT_EQ(w->tcPage(2)->lamp(), 1);
}

// ---------------------------------------------------------------- save

TEST_F(Erf2, SaveWritesTheGoldenStrings) {
  const quint32 r = add2({{{"ANFORD", "33333    "}}});
  addExaminer("Meier Hans", "1");
  addExaminer("Schmidt", "2");
  addExaminer("Krause", "3");
  openWindow();
  load(r);
  enter(w->tcPage(2), 1, "90");
  ASSERT_TRUE(G().GLGEAENDERT);
  ASSERT_TRUE(enabled("PSHSAVE"));
  test::boxes().clear();
  w->PSHSAVE();
  EXPECT_TRUE(captions().isEmpty()) << captions().join("|").toStdString();
  // Page 2: examiner 1 has 90 in row 1 (weight 40): S row 72, 60, 60, sum 192.
  const QString g2 = field(r, "G2_G");
  EXPECT_EQ(g2.left(27), " 90 60 60 60 60 60 60 60 60");
  EXPECT_EQ(g2.mid(27, 36), QString(36, ' '));
  EXPECT_EQ(g2.mid(63, 5), "F  20");
  EXPECT_EQ(g2.mid(68, 7), "  38,40");  // 192 x 20 / 100
  EXPECT_EQ(g2.mid(75, 1), "4");
  EXPECT_EQ(g2.mid(76, 6), "20,000");
  EXPECT_EQ(field(r, "G1_G").mid(68, 14), "  90,00450,000");
  EXPECT_EQ(field(r, "G4_G").mid(68, 14), "  18,00410,000");
  EXPECT_EQ(field(r, "ANFORD"), "333335333");
  // GGW_G: page 1 slots 51-53 (rows 1-4 scaled by 10/7) and row 5's points, pages' S rows.
  const QString ggw = field(r, "GGW_G");
  EXPECT_EQ(ggw.left(21), "  60,00  60,00  60,00");
  EXPECT_EQ(ggw.mid(21, 21), "  60,00  60,00  60,00");
  EXPECT_EQ(ggw.mid(42, 21), "  72,00  60,00  60,00");
  EXPECT_EQ(ggw.mid(84, 21), "  60,00  60,00  60,00");
  EXPECT_EQ(field(r, "PP_G"), "36,48");
  EXPECT_EQ(field(r, "OK"), "T");
  EXPECT_FALSE(G().GLGEAENDERT);
  EXPECT_EQ(w->recordNumber(), r) << "reloaded";
  EXPECT_TRUE(G().GLDATENGEAENDERT);
}

} // namespace
