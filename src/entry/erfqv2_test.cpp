// Part-2 entry window: opening through the main window, search with the
// admission checks, the result panel with the oral examination rules, kept
// pages, the WiSo exemption, the test examinee, the save with its golden
// strings and the manual part-1 credit.
#include "entry/entry_testing.h"
#include "entry/erfqv1_wnd.h"
#include "entry/erfqv2_wnd.h"
#include "entry/qv1zu_wnd.h"
#include "grading/exact.h"
#include "grading/grades.h"
#include "grading/pageweights.h"
#include "settings/registry.h"
#include "settings/settings.h"
#include "testsupport/helperprocs.h"
#include "testsupport/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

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

// An IT part 1 is never credited to part 2: an IT examinee with part-1
// points whose part-1 table is gone loads without a word about that table,
// each time; a trade-1 examinee in the same case is still told.
TEST_F(Erf2, AnItExamineesMissingPartOneTableIsNotAskedForAtTheLoad) {
  grading::PointArray a;
  for (int i = 0; i < 15; ++i) a.points[size_t(i)] = "70";
  const QString page1 = grading::buildPage1Record(a, Exact(20), Exact(42), "3");
  Examinee part1{{{"JAHR", "2011WI"}, {"PP", "70,00"}, {"G1", page1}, {"G2", page1}, {"G3", page1}, {"G4", page1},
                  {"G5", page1}}};
  G().GCBERUF = "6";
  weights2("2024SO/G22024SO6");
  Examinee it = part1;
  it.fields["BERUF"] = "6";
  it.logicals = {{"VNEU", false}};
  const quint32 r = add2(it);
  openWindow();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    test::boxes().clear();
    load(r);
    EXPECT_FALSE(texts().join("|").contains("2011WI")) << texts().join("|").toStdString();
    EXPECT_FALSE(captions().contains("HoleGruppe")) << texts().join("|").toStdString();
  }
  w.reset();
  G().GCBERUF = "1";
  Examinee one = part1;
  one.fields["BERUF"] = "1";
  const quint32 r1 = add2(one);
  openWindow();
  test::boxes().clear();
  load(r1);
  EXPECT_TRUE(texts().join("|").contains("2011WI")) << texts().join("|").toStdString();
}

// An IT examinee exempt from WiSo: "bew.%" of part A and of block B are
// their shares of the final value, the points over the 270 that can be
// reached. By hand, 60 on every row: part A 180 x 0,5 = 90 of 150, areas 2
// and 3 180 x 0,2 = 36 of 60 each; 162 of 270 = 60 %; part A 90 / 2,7 =
// 33,33, block B 60 - 33,33 = 26,67 (not 60 x 0,5 = 30 and 72 / 120 x 50 = 30).
TEST_F(Erf2, AnExemptItExamineesSharesAreThoseOfWhatCanBeReached) {
  G().GCBERUF = "6";
  weights2("2024SO/G22024SO6");
  const quint32 r = add2({{{"BERUF", "6"},
                           {"G4_G", grading::buildPage2Record(grading::PointArray{}, Exact(), std::nullopt, "x", true)}},
                          {{"VNEU", false}}});
  openWindow();
  load(r);
  EXPECT_EQ(cap("TXT6"), "60");
  EXPECT_EQ(cap("TXT1"), "33,33");
  EXPECT_EQ(cap("TXT5"), "26,67");
  // Part B's maximum is what it can reach: 60 + 60 = 120 (not 119,999).
  EXPECT_EQ(cap("TXT34"), "120");
}

TEST_F(Erf2, ITTradeAndTheEarliestPeriod) {
  G().GCBERUF = "6";
  weights2("2024SO/G22024SO6");
  openWindow();
  EXPECT_EQ(w->windowTitle(), "Davuzodizavirur-Erfassungsfenster Fachrichtung: IT-System-Elektroniker/-in");
  for (const char* n : {"TXT7", "TXT27", "TXT28", "TXT109", "TXT116"})
    EXPECT_FALSE(w->control(QLatin1String(n))->isVisibleTo(w.get())) << n;
  EXPECT_EQ(cap("TXT122"), "12.Juli 1999");
  G().GCBERUF = "1";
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

TEST_F(Erf2, TheFirstKeyReplacesAStoredPoint) {
  add2();
  openWindow();
  firstKeyReplacesAfterSearchClickAndTab(*w, *w->tcPage(1), "21");
}

// Both entry windows stay in front of the main window when the clerk clicks
// it: they are its dialogs, which the window manager keeps above their owner
// (on X11 it writes the owner into WM_TRANSIENT_FOR for dialog windows only).
TEST_F(Erf2, TheEntryWindowsStayInFrontOfTheMainWindow) {
  const std::pair<const char*, std::function<EntryFrame*()>> windows[] = {
      {"QV1ERFASSEN", [this] { return static_cast<EntryFrame*>(QV1ERFASSEN(&shell)); }},
      {"QV2ERFASSEN", [this] { return static_cast<EntryFrame*>(QV2ERFASSEN(&shell)); }},
  };
  shell.resize(800, 600);
  showActive(&shell);
  for (const auto& [command, open] : windows) {
    SCOPED_TRACE(command);
    EntryFrame* entry = open();
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(entry));
    QTest::mouseClick(&shell, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_TRUE(entry->isVisible());
    EXPECT_EQ(entry->parentWidget(), &shell);
    ASSERT_NE(entry->windowHandle(), nullptr);
    EXPECT_EQ(entry->windowHandle()->transientParent(), shell.windowHandle());
    EXPECT_EQ(entry->windowHandle()->type(), Qt::Dialog) << "a plain window is free to go behind its owner";
    EXPECT_TRUE(entry->windowFlags() & Qt::WindowMinimizeButtonHint);
    entry->PSHCANCEL();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// ---------------------------------------------------------------- save

TEST_F(Erf2, ASaveStoppedAfterAnyWriteLeavesTheOldRecordOrTheNewOneWhole) {
  // The requirement counts complete, so that the load repairs nothing: every write counted is the save's.
  const quint32 r = add2({{{"ANFORD", "333335333"}}});
  addExaminer("Meier Hans", "1");
  const auto [olds, news] = everyStop(r, [&] {
    openWindow();
    load(r);
    enter(w->tcPage(2), 1, "90");
    enter(w->tcPage(1), 3, "20");
    w->PSHSAVE();
    w.reset();
  });
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

TEST_F(Erf2, ACreditStoppedAfterAnyWriteLeavesTheOldRecordOrTheNewOneWhole) {
  const quint32 r = add2({{{"PP", ""}, {"PP100", "77,00"}, {"G5_G", "1 1 " + QString(61, 'z')}}});
  const auto [olds, news] = everyStop(r, [&] {
    ASSERT_TRUE(OPENDB("DEVUDAZI"));
    G().GODEVUDAZI->goTo(r);
    QV1ZU_WND dialog(nullptr);
    dialog.controlAs<QLineEdit>("SLE1")->setText("12,5");
    dialog.PSHSAVE();
    G().GODEVUDAZI->close();
  });
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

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


// ---------------------------------------------------------------- search

TEST_F(Erf2, SearchByNumberKeepsToThePeriodAndSeveralMatchesGiveThePickList) {
  add2({{{"JAHR_G", "2023SO"}}});
  openWindow();
  sle("SLE2")->setText("21");
  w->PSHSUCH();
  EXPECT_EQ(w->recordNumber(), 0u);
  EXPECT_EQ(texts().value(0), "Datensatz mit Suchbegriff >2024SO21< nicht gefunden !");
  sle("SLE1")->setText("must");
  test::boxes().clear();
  w->PSHSUCH();
  EXPECT_EQ(texts().value(0), "Editierbaren Datensatz mit Suchbegriff >MUST< im Zeitraum 2024SO nicht gefunden !\r\n"
                              "Suchen Sie ggf. über den Suchbutton im Prüflings-Dialog.");

  const quint32 closed = add2({{{"NAME", "Maier, Anna"}, {"PNR_G", "5"}, {"AVNR", "A1"}}, {{"ZU2", true}}});
  const quint32 second = add2({{{"NAME", "Mai, Bernd"}, {"PNR_G", "5"}, {"AVNR", "B2"}, {"WH", "21"}}});
  QStringList rows;
  onModal([&](QWidget* m) {
    auto* list = m->findChild<QTreeWidget*>();
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
      rows << list->topLevelItem(i)->text(0) + "/" + list->topLevelItem(i)->text(3) + "/" + list->topLevelItem(i)->text(4);
    QTest::keyClick(m, Qt::Key_Escape);
  });
  w->PSHCLEAR();
  sle("SLE2")->setText("5");
  w->PSHSUCH();
  EXPECT_EQ(rows, (QStringList{"*A1/ / ", "B2/1/2"}));
  EXPECT_EQ(w->recordNumber(), second);

  // The closed record loads, but its save is refused with its notice.
  w->PSHCLEAR();
  load(closed);
  G().GLGEAENDERT = true;
  test::boxes().clear();
  const QString before = field(closed, "G1_G");
  w->PSHSAVE();
  EXPECT_TRUE(texts().value(0).startsWith("Die Prüfung ist abgeschlossen !")) << texts().join("|").toStdString();
  EXPECT_EQ(field(closed, "G1_G"), before);
}

TEST_F(Erf2, AnITExamineeUnderTheNewRegulationIsCorrected) {
  G().GCBERUF = "6";
  weights2("2024SO/G22024SO6");
  const quint32 r = add2({{{"BERUF", "6"}}, {{"VNEU", true}}});
  openWindow();
  test::boxes().clear();
  load(r);
  EXPECT_TRUE(captions().contains("PrüfOrdnung"));
  EXPECT_EQ(field(r, "VNEU"), "F");
  EXPECT_FALSE(w->VERORDNUNG());
  EXPECT_EQ(cap("TXT122"), "12.Juli 1999");
  EXPECT_FALSE(captions().contains("Wichtiger Hinweis")) << "no part-1 credit for the IT trades";
}

TEST_F(Erf2, AnExamineeOfAnotherTradeIsShownButNotLoadedOrSaved) {
  const quint32 r = add2({{{"BERUF", "3"}}});
  openWindow();
  test::boxes().clear();
  w->PSHSUCH(r);
  EXPECT_TRUE(texts().contains("Der Ausbildungsberuf des Prüflings passt nicht zum gewählten Fachbereich !\r\n"
                               "Bitte ändern Sie den Fachbereich in den Systemeinstellungen."));
  EXPECT_EQ(sle("SLE1")->text(), "Muster, Max");
  EXPECT_EQ(w->controlAs<QComboBox>("CBEX1")->currentText(), "Meier Hans");
  EXPECT_TRUE(w->tcPage(1)->field(1)->text().isEmpty()) << "the pages are not loaded";
  EXPECT_FALSE(enabled("PSHSAVE"));
  // An edit of an examiner cannot open the save for the empty pages.
  w->controlAs<QComboBox>("CBEX1")->setEditText("Neu");
  EXPECT_FALSE(enabled("PSHSAVE"));
}

// What refuses an examinee comes before anything is checked, asked or
// written: a record of another trade (whose own table would ask about its
// counts), an IT record marked for the regulation of 2008, and a record whose
// regulation's table is missing each get their one box, and every field of
// the record stays as it was.
TEST_F(Erf2, ARefusedLoadAsksNothingElseAndWritesNothing) {
  // Trade 3's tables: part 2 page 1 has two rows where the record was stored with five.
  weights("2024SO/G12024SO3", {3, 3, 3, 3, 3});
  weights2("2024SO/G22024SO3A", {50, 50});
  struct Case {
    const char* what;
    Examinee e;
    const char* caption;
  };
  const Case cases[] = {
      {"another trade", {{{"BERUF", "3"}, {"ANFORD", "333335333"}}, {}}, "Fehler"},
      {"an IT trade marked for 2008", {{{"BERUF", "6"}, {"ANFORD", ""}}, {{"VNEU", true}}}, "Fehler"},
      // Examined under 2003: 2024SO holds only the 2008 table of trade 1.
      {"no table of its regulation", {{{"BERUF", "1"}, {"ANFORD", ""}}, {{"VNEU", false}}}, "Fehlende Gruppendatei"},
  };
  openWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const quint32 r = add2(c.e);
    auto record = [&] {
      auto t = open();
      t->goTo(r);
      QStringList v;
      for (const xbase::FieldDef& f : t->fields()) v << f.name + "=" + t->getString(f.name);
      return v;
    };
    const QStringList before = record();
    test::boxes().clear();
    w->PSHSUCH(r);
    EXPECT_EQ(captions(), QStringList{QString::fromUtf8(c.caption)}) << texts().join("|").toStdString();
    EXPECT_EQ(record(), before);
    EXPECT_FALSE(enabled("PSHSAVE"));
  }
}

// A repeat record whose Systementwurf is repeated: the page starts empty,
// while ANFORD and GGW_G stand as the earlier attempt left them (two rows
// there, three today; its sums 26, 27, 27). The first load asks nothing about
// the page, the page stays empty and its count becomes today's.
TEST_F(Erf2, ARepeatedPageStartsEmptyWithoutARequirementQuestion) {
  QString ggw(105, ' ');
  ggw = grading::replaceGgwBlock(ggw, 43, grading::buildGgwBlock({Exact(26), Exact(27), Exact(27)}));
  const quint32 r = add2({{{"WH", "21"}, {"G5_G", "1 11"}, {"G2_G", ""}, {"GGW_G", ggw}, {"ANFORD", "333335233"}}});
  openWindow();
  test::boxes().clear();
  load(r);
  EXPECT_FALSE(captions().contains("Problem")) << texts().join("|").toStdString();
  EXPECT_EQ(field(r, "ANFORD"), "333335333");
  EXPECT_EQ(field(r, "G2_G").trimmed(), "");
  EXPECT_EQ(field(r, "GGW_G"), ggw);
  for (int n = 1; n <= 9; ++n) EXPECT_TRUE(w->tcPage(2)->field(n)->text().trimmed().isEmpty()) << n;
}

TEST_F(Erf2, KeptPagesShowTheirCarriedOverResults) {
  QString ggw(105, ' ');
  ggw = grading::replaceGgwBlock(ggw, 1, grading::buildGgwBlock({Exact(80), Exact(80), Exact(80)}));
  ggw = grading::replaceGgwBlock(ggw, 22, grading::buildGgwBlock({Exact(50), Exact(60), Exact(70)}));
  const QString page3 = QString(63, ' ') + "F  20  36,004 20,000";
  const quint32 r = add2({{{"G5_G", "1 1 "}, {"GGW_G", ggw}, {"G3_G", page3}, {"WH", "21"}}});
  openWindow();
  load(r);
  EXPECT_EQ(w->repeatFlags(), "1 1 ");
  TC2_PAGE1* p1 = w->tcPage(1);
  EXPECT_TRUE(p1->field(1)->text().isEmpty()) << "a kept page shows no points";
  EXPECT_EQ(p1->label("TXT136")->text(), "100");
  EXPECT_EQ(p1->label("TXT401")->text(), "71,00");
  EXPECT_EQ(p1->label("TXT404")->text(), "222,00");
  EXPECT_EQ(p1->label("TXT405")->text(), "74,00");
  EXPECT_EQ(row(1), (QStringList{"111", "150", "37", "3"}));
  EXPECT_EQ(w->tcPage(3)->label("TXT406")->text(), "12");
  EXPECT_EQ(row(3), (QStringList{"36", "60", "12", "4"}));  // 180 on the 300-point scale
  EXPECT_EQ(w->tcPage(2)->field(1)->text(), " 60") << "page 2 is examined again";
  EXPECT_EQ(p1->lamp(), 1);
  EXPECT_TRUE(w->tabOk(1));

  // "Rechne" leaves kept pages alone; the save never writes them.
  addExaminer("Meier Hans", "1");
  addExaminer("Schmidt", "2");
  addExaminer("Krause", "3");
  const QString g1 = field(r, "G1_G"), g3 = field(r, "G3_G"), anford = field(r, "ANFORD");
  enter(w->tcPage(2), 1, "70");
  w->PSHSAVE();
  EXPECT_EQ(field(r, "G1_G"), g1);
  EXPECT_EQ(field(r, "ANFORD").mid(5, 1), anford.mid(5, 1));
  EXPECT_EQ(field(r, "ANFORD").mid(7, 1), anford.mid(7, 1));
  EXPECT_EQ(field(r, "G3_G"), g3);
  EXPECT_EQ(field(r, "GGW_G").left(42), ggw.left(42));
  EXPECT_EQ(field(r, "GGW_G").mid(63, 21), QString(21, ' '));
  EXPECT_EQ(field(r, "G2_G").left(3), " 70");
}

// A kept area keeps the weight and the layout it was graded with. Graded in
// 2023WI under page weights 50/20/20/10 with page 1 in four rows 20/25/25
// and the discussion in row 4 (30); today's table of 2024SO weighs page 1 40
// (WiSo 20) in five rows. By hand: each examiner (60 x 20 + 80 x 25 + 70 x 25
// + 90 x 30) / 100 = 76,5, sum 229,5; at the graded weight 50: 114,75 of
// 150, 38,25 %, grade 3. Loading asks nothing about the kept page's
// requirement count (4, today 5) nor about its weight.
TEST_F(Erf2, AKeptPageKeepsTheWeightAndTheLayoutItWasGradedWith) {
  ASSERT_TRUE(QFile::remove(dir.filePath("2024SO/G22024SO1A.DBF")));
  weights2("2024SO/G22024SO1A", {10, 20, 20, 20, 30}, {40, 20, 20, 20});
  weights2("2023WI/G22023WI1A", {20, 25, 25, 30}, {50, 20, 20, 10});
  QString ggw(105, ' ');
  ggw = grading::replaceGgwBlock(ggw, 1, grading::buildGgwBlock({Exact::parse("70,71"), Exact::parse("70,71"),
                                                                 Exact::parse("70,71")}));
  const QString kept = grading::buildPage2Record(
      pts({"60", "60", "60", "80", "80", "80", "70", "70", "70", "90", "90", "90"}), 50, Exact::parse("114,75"), "3");
  const quint32 r = add2({{{"G5_G", "1   "}, {"WH", "21"}, {"VPJAHR", "2023WI"}, {"GGW_G", ggw}, {"G1_G", kept},
                           {"ANFORD", "     4333"}, {"PP_G", "30,00"},
                           {"G4_G", grading::buildPage2Record(pts(same(9, "60")), 20, std::nullopt, "")}}});
  openWindow();
  test::boxes().clear();
  load(r);
  EXPECT_FALSE(captions().contains("Problem")) << texts().join("|").toStdString();
  EXPECT_FALSE(captions().contains("Achtung !")) << texts().join("|").toStdString();
  EXPECT_EQ(row(1), (QStringList{"114,75", "150", "38,25", "3"}));
  EXPECT_EQ(field(r, "G1_G"), kept);
  EXPECT_EQ(field(r, "ANFORD").mid(5, 1), "4");
}

// F6 shows a kept page in the layout it was graded with, not under today's
// five rows: the four rows of 2023WI (codes, weights 20/25/25/30, count 4);
// as every kept page it shows no points, so no row sum either (none of
// another examinee or another layout); row 5 stays empty. The next
// examinee, not a repeater, gets today's rows back. The weight box of a
// page-2 weight that changed (25 stored, 20 today) lists the pages measured
// today only: the kept page's 40<>50 is no line of it, and both sums count
// the kept page with its graded 50: 50 + 20 + 20 + 20 = 110 shown against
// 50 + 25 + 20 + 20 = 115 stored.
TEST_F(Erf2, AKeptPageShowsItsOwnRowsAndIsNoLineOfTheWeightBox) {
  ASSERT_TRUE(QFile::remove(dir.filePath("2024SO/G22024SO1A.DBF")));
  weights2("2024SO/G22024SO1A", {10, 20, 20, 20, 30}, {40, 20, 20, 20});
  weights2("2023WI/G22023WI1A", {20, 25, 25, 30}, {50, 20, 20, 10});
  QString ggw(105, ' ');
  ggw = grading::replaceGgwBlock(ggw, 1, grading::buildGgwBlock({Exact::parse("70,71"), Exact::parse("70,71"),
                                                                 Exact::parse("70,71")}));
  const QString kept = grading::buildPage2Record(
      pts({"60", "60", "60", "80", "80", "80", "70", "70", "70", "90", "90", "90"}), 50, Exact::parse("114,75"), "3");
  const quint32 r = add2({{{"G5_G", "1   "}, {"WH", "21"}, {"VPJAHR", "2023WI"}, {"GGW_G", ggw}, {"G1_G", kept},
                           {"ANFORD", "     4333"}, {"PP_G", "30,00"},
                           {"G2_G", grading::buildPage2Record(pts(same(9, "60")), 25, Exact(45), "4")},
                           {"G4_G", grading::buildPage2Record(pts(same(9, "60")), 20, std::nullopt, "")}}});
  const quint32 plain = add2({{{"PNR_G", "22"}}});
  openWindow();
  test::boxes().clear();
  load(r);
  TC2_PAGE1* p = w->tcPage(1);
  EXPECT_EQ(p->label("TXT1")->text(), "4");
  QStringList weights, sums, points;
  for (int k = 1; k <= 5; ++k) {
    weights << p->label(QStringLiteral("TXT13%1").arg(k))->text();
    sums << p->label(QStringLiteral("TXT14%1").arg(k))->text();
  }
  for (int i = 1; i <= 15; ++i) points << p->field(i)->text().trimmed();
  EXPECT_EQ(weights, (QStringList{"20", "25", "25", "30", ""}));
  EXPECT_EQ(sums, QStringList(5, QString()));
  EXPECT_EQ(points, QStringList(15, QString()));
  EXPECT_FALSE(p->field(1)->isEnabled());
  EXPECT_EQ(row(1), (QStringList{"114,75", "150", "38,25", "3"}));
  ASSERT_TRUE(captions().contains("Achtung !"));
  EXPECT_EQ(texts()[captions().indexOf("Achtung !")],
            "Die Werte der Wichtungen stimmen nicht.\r\n20,000<>25,000\r\n20,000<>20,000\r\n20,000<>20,000\r\n"
            "110,00<>115,00\r\nVermutlich wurde die Verordnung für diesen Prüfling umgeschaltet.\r\n"
            "Bitte speichern Sie die Daten erneut.");
  w->PSHCLEAR();
  load(plain);
  EXPECT_EQ(p->label("TXT1")->text(), "5");
  EXPECT_EQ(p->label("TXT135")->text(), "30");
}

// A kept page 1 of the 70/30 layout graded in 2021SO under rows 10/20/20/20
// and the discussion 30; 2023WI weighs 20/20/15/15/30, today's table
// 20/20/20/10/30, page weight 50 everywhere. Every examiner gave 80, 70, 90,
// 60 and 75 in the discussion: under 10/20/20/20/30 8 + 14 + 18 + 12 + 22,5
// = 74,5 each, 223,5, at weight 50 111,75 stored; the task value 52 x 10 / 7
// = 74,29. The stored examiner values (74,29 and 75) combine 70/30 to 111,75
// under any table of that layout, but only 2021SO's rows give the points and
// the task values: where the record names 2021SO (VPJAHR) the window shows
// those rows, as the engine grades the page; where it names 2023WI, whose
// table does not fit, no other period's rows, only the stored result.
class Erf2Kept : public Erf2 {
protected:
  quint32 keptRepeater(const char* earlier = "2023WI") {
    if (!tablesMade_) {
      EXPECT_TRUE(QFile::remove(dir.filePath("2024SO/G22024SO1A.DBF")));
      weights2("2024SO/G22024SO1A", {20, 20, 20, 10, 30});
      weights2("2023WI/G22023WI1A", {20, 20, 15, 15, 30});
      weights2("2021SO/G22021SO1A", {10, 20, 20, 20, 30});
      tablesMade_ = true;
    }
    QString ggw(105, ' ');
    ggw = grading::replaceGgwBlock(ggw, 1, grading::buildGgwBlock({Exact::parse("74,29"), Exact::parse("74,29"),
                                                                   Exact::parse("74,29")}));
    ggw = grading::replaceGgwBlock(ggw, 22, grading::buildGgwBlock({Exact(75), Exact(75), Exact(75)}));
    QStringList points;
    for (const char* v : {"80", "70", "90", "60", "75"}) points << same(3, v);
    const QString kept = grading::buildPage2Record(pts(points), 50, Exact::parse("111,75"), "3");
    return add2({{{"G5_G", "1   "}, {"WH", "21"}, {"VPJAHR", earlier}, {"GGW_G", ggw}, {"G1_G", kept},
                  {"ANFORD", "     5333"}, {"PP_G", "30,00"}}});
  }
  bool tablesMade_ = false;
  QStringList rowWeights() const {
    QStringList weights;
    for (int k = 1; k <= 5; ++k) weights << w->tcPage(1)->label(QStringLiteral("TXT13%1").arg(k))->text();
    return weights;
  }
  static QStringList keptNotices() {
    QStringList out;
    for (const QString& t : texts())
      if (t.contains(QStringLiteral("übernommen"))) out << t;
    return out;
  }
};

TEST_F(Erf2Kept, AKeptPageShowsTheRowsOfTheTableItWasGradedWith) {
  const quint32 r = keptRepeater("2021SO");
  const quint32 other = keptRepeater("2023WI");
  openWindow();
  test::boxes().clear();
  load(r);
  EXPECT_EQ(rowWeights(), (QStringList{"10", "20", "20", "20", "30"}));
  EXPECT_EQ(row(1).value(0), "111,75");
  EXPECT_TRUE(keptNotices().isEmpty()) << keptNotices().join("|").toStdString();
  // Named 2023WI: 2021SO's table, though at hand and fitting, is not taken.
  w->PSHCLEAR();
  load(other);
  EXPECT_EQ(rowWeights(), QStringList(5, QString()));
  EXPECT_EQ(row(1).value(0), "111,75");
  EXPECT_EQ(keptNotices().size(), 1) << texts().join("|").toStdString();
}

// The table the page was graded with gone, the earlier attempt's there but
// not fitting: no foreign rows; the notice names that cause (not "fehlt"),
// the path with the system's separator, and comes once for the examinee,
// not again when the save reloads it.
TEST_F(Erf2Kept, TheNoticeOfANonFittingTableComesOnceWithItsCause) {
  const quint32 r = keptRepeater();
  ASSERT_TRUE(QDir(dir.filePath("2021SO")).removeRecursively());
  addExaminer("Meier Hans", "1");
  addExaminer("Schmidt", "2");
  addExaminer("Krause", "3");
  openWindow();
  test::boxes().clear();
  load(r);
  EXPECT_EQ(rowWeights(), QStringList(5, QString()));
  ASSERT_EQ(keptNotices().size(), 1) << texts().join("|").toStdString();
  EXPECT_EQ(keptNotices()[0],
            "Ein übernommener Bereich passt mit seinen gespeicherten Punkten nicht zur Wichtungs-Datei " + QDir::toNativeSeparators("2023WI/G22023WI1A.DBF") +
                " der vorherigen Prüfung.\r\n"
            "Der übernommene Bereich zeigt sein gespeichertes Ergebnis ohne die Wichtungen seiner Anforderungen.");
  enter(w->tcPage(2), 1, "70");
  w->PSHSAVE();
  w->PSHWERT();
  EXPECT_EQ(keptNotices().size(), 1) << texts().join("|").toStdString();
}

TEST_F(Erf2, RepeaterWithoutWeightedSumsAndSumsOutOfStep) {
  const quint32 repeater = add2({{{"G5_G", "1   "}, {"WH", "21"}}});
  openWindow();
  test::boxes().clear();
  load(repeater);
  EXPECT_TRUE(texts().join("|").contains("Der Wiederholer-Datensatz dieses Prüflings enthält keine\r\ngewichteten Daten"));
  const quint32 stale = add2({{{"PNR_G", "33"}, {"GGW_G", "  10,00"}}});
  test::boxes().clear();
  w->PSHCLEAR();
  load(stale);
  EXPECT_TRUE(texts().join("|").contains("Die gespeicherten Daten für den Druck und Export"));
}

TEST_F(Erf2, ThePartOneCreditIsOfferedOnlyWithoutPartOnePoints) {
  QMap<QString, QString> noPart1 = {{"PP", ""}};
  for (int k = 1; k <= 5; ++k) noPart1[QStringLiteral("G%1").arg(k)] = "";
  const quint32 bare = add2({noPart1});
  const quint32 entered = add2({{{"PP", ""}, {"PNR_G", "22"}}});
  openWindow();
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  load(bare);
  EXPECT_EQ(captions().value(0), "Wichtiger Hinweis");
  EXPECT_TRUE(texts().value(0).startsWith("Für den Prüfling wurden bisher keine Daten zur QV1 erfasst !"));
  w->PSHCLEAR();
  test::boxes().clear();
  load(entered);
  EXPECT_TRUE(texts().value(0).startsWith("Der Prüfling hat keinen 40% Wert für die QV1 !"));
  // Yes opens the dialog; its value is shown and counted at once.
  w->PSHCLEAR();
  test::boxes().clear();
  onModal([](QWidget* m) {
    auto* credit = dynamic_cast<QV1ZU_WND*>(m);
    ASSERT_NE(credit, nullptr);
    credit->controlAs<QLineEdit>("SLE1")->setText("30");
    credit->PSHSAVE();
  });
  load(bare);
  EXPECT_EQ(field(bare, "PP"), "30,00");
  EXPECT_EQ(cap("TXT27"), "30,000");
  EXPECT_EQ(cap("TXT28"), "  66,00");
}

TEST_F(Erf2, AnExemptExamineesCreditIsShownDividedByNineTenths) {
  const QString exempt = "F" + QString(67, ' ') + "   0,00x 0,000";
  const quint32 r = add2({{{"PP", "27,00"}, {"G4_G", exempt}}});
  openWindow();
  load(r);
  EXPECT_TRUE(G().GLWISOFREI);
  EXPECT_EQ(cap("TXT27"), "30");
  EXPECT_EQ(row(4), (QStringList{"x", "x", "x", "x"}));
  EXPECT_TRUE(w->tcPage(4)->box("CHK2")->isChecked());
  EXPECT_FALSE(w->tcPage(4)->box("CHK2")->isEnabled());
  EXPECT_EQ(w->tcPage(4)->label("TXT150")->text(), "0");
  // 90 + 36 + 36 points of 270: 60 % (grade 4) of what can be reached; the
  // share from 54 % of all 300: 54 x 0,6 / 0,9 = 36, with the credit 30 shown as 27 / 0,9.
  EXPECT_EQ(cap("TXT6"), "60");
  EXPECT_EQ(cap("TXT13"), "4");
  EXPECT_EQ(cap("TXT7"), "36");
  EXPECT_EQ(cap("TXT28"), "  66,00");
}

// A period whose examinees are all examined under the 2003 rules holds only
// the plain tables: the window opens on it, loads its examinees and changes
// to another such period without a 2008 table. Under the 2003 rules an
// exempt examinee can reach 1 - 0,6 x 10 / 100 = 0,94 of the total: by hand
// 90 + 36 + 36 of 270 points (60 %, grade 4), 54 % of all 300; share
// 54 x 0,6 / 0,94 = 34,468; credit 26,00 / 0,94 = 27,660; final 62,13.
TEST_F(Erf2, A2003OnlyPeriodOpensAndChangesWithoutA2008Table) {
  weights2("2026WI/G22026WI1");
  weights2("2027SO/G22027SO1");
  const QString exempt = "F" + QString(67, ' ') + "   0,00x 0,000";
  const quint32 r = add2({{{"JAHR_G", "2026WI"}, {"PP", "26,00"}, {"G4_G", exempt}}, {{"VNEU", false}}});
  add2({{{"JAHR_G", "2027SO"}, {"PNR_G", "22"}}, {{"VNEU", false}}});
  test::boxes().clear();
  openWindow("2026WI");
  EXPECT_FALSE(captions().contains("Fehlende Gruppendatei")) << captions().join('|').toStdString();
  EXPECT_EQ(cap("TXT100"), "WINTER 2026");
  EXPECT_EQ(w->tcPage(1)->label("TXT150")->text(), "50");
  load(r);
  EXPECT_FALSE(captions().contains("Fehlende Gruppendatei"));
  EXPECT_EQ(cap("TXT122"), "03.Juli 2003");
  EXPECT_EQ(cap("TXT27"), "27,66");
  EXPECT_EQ(cap("TXT6"), "60");
  EXPECT_EQ(cap("TXT13"), "4");
  EXPECT_EQ(cap("TXT7"), "34,468");
  EXPECT_EQ(cap("TXT28"), "  62,13");
  // To 2027 SOMMER, whose examinee is a 2003 one too.
  w->PSHCLEAR(false);
  w->controlAs<QDateEdit>("DTP2")->setDate(QDate(2027, 1, 1));
  w->controlAs<QCheckBox>("CHK2")->setChecked(false);
  test::boxes().clear();
  w->PSHJAHR();
  EXPECT_FALSE(captions().contains("Fehlende Gruppendatei")) << captions().join('|').toStdString();
  EXPECT_EQ(cap("TXT100"), "SOMMER 2027");
  // A period with a 2008 examinee still asks for its 2008 table.
  add2({{{"JAHR_G", "2027SO"}, {"PNR_G", "23"}}});
  w->PSHCLEAR(false);
  w->controlAs<QDateEdit>("DTP2")->setDate(QDate(2026, 1, 1));
  w->controlAs<QCheckBox>("CHK2")->setChecked(true);
  w->PSHJAHR();
  EXPECT_EQ(cap("TXT100"), "WINTER 2026");
  w->controlAs<QDateEdit>("DTP2")->setDate(QDate(2027, 1, 1));
  w->controlAs<QCheckBox>("CHK2")->setChecked(false);
  test::boxes().clear();
  w->PSHJAHR();
  EXPECT_TRUE(captions().contains("Fehlende Gruppendatei"));
  EXPECT_EQ(cap("TXT100"), "WINTER 2026") << "the previous period stays";
}

TEST_F(Erf2, StoredWeightsThatDifferAreReportedAndCanBeSavedAtOnce) {
  const quint32 r = add2({{{"PP_G", "36,00"}, {"G2_G", grading::buildPage2Record(pts(same(9, "60")), 25, Exact(45), "4")}},
                          {{"OK", true}}});
  openWindow();
  test::boxes().clear();
  load(r);
  ASSERT_TRUE(captions().contains("Achtung !"));
  const QString text = texts()[captions().indexOf("Achtung !")];
  EXPECT_EQ(text, "Die Werte der Wichtungen stimmen nicht.\r\n50,000<>50,000\r\n20,000<>25,000\r\n20,000<>20,000\r\n"
                  "10,000<>10,000\r\n100,00<>105,00\r\nVermutlich wurde die Verordnung für diesen Prüfling "
                  "umgeschaltet.\r\nBitte speichern Sie die Daten erneut.");
  EXPECT_TRUE(G().GLGEAENDERT);
  EXPECT_TRUE(enabled("PSHSAVE"));
}

TEST_F(Erf2, AStoredPassDecisionThatDiffersIsSavedOnceAfterYes) {
  addExaminer("Meier Hans", "1");
  addExaminer("Schmidt", "2");
  addExaminer("Krause", "3");
  const QString g1 = grading::buildPage2Record(pts(same(15, "60")), 50, Exact(90), "4");
  const quint32 r = add2({{{"PP_G", "36,00"}, {"G1_G", g1}}, {{"OK", false}}});
  openWindow();
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  load(r);
  EXPECT_EQ(captions().count("Fehler"), 1);
  EXPECT_TRUE(texts().value(captions().indexOf("Fehler")).startsWith("Das DB-Feld OK enthält die Information: nicht bestanden."));
  EXPECT_EQ(field(r, "OK"), "T");
  EXPECT_EQ(field(r, "G2_G").mid(68, 7), "  36,00") << "the pages were saved";
  EXPECT_EQ(w->recordNumber(), r);
  EXPECT_FALSE(G().GLGEAENDERT);
  // A repeater's stored decision is recomputed without a question.
  const quint32 repeater = add2({{{"PP_G", "36,00"}, {"PNR_G", "44"}, {"WH", "21"}, {"G1_G", g1},
                                  {"G2_G", grading::buildPage2Record(pts(same(9, "60")), 20, Exact(36), "4")},
                                  {"G3_G", grading::buildPage2Record(pts(same(9, "60")), 20, Exact(36), "4")},
                                  {"G4_G", grading::buildPage2Record(pts(same(9, "60")), 10, Exact(18), "4")}},
                                 {{"OK", false}}});
  w->PSHCLEAR();
  test::boxes().clear();
  load(repeater);
  EXPECT_FALSE(captions().contains("Fehler"));
  EXPECT_EQ(field(repeater, "OK"), "T");
}


// ---------------------------------------------------------------- panel and oral rules

TEST_F(Erf2, PanelRowsColoursAndTheOralOfferUnderBothRegulations) {
  openWindow();
  w->UPDATE("150", "50", 2, Exact(40));
  EXPECT_EQ(row(2), (QStringList{"60", "120", "20", "4"}));
  EXPECT_EQ(cap("TXT21"), "") << "150 lies on a boundary";
  EXPECT_FALSE(enabled("PSHWERT")) << "no totals before pages 3 and 4";

  // Grades 5, 3, 4: all green; 5, 5, 3: both 5 red.
  struct Grades {
    QStringList sums;
    QStringList colours;  // r red, g green
  };
  for (const Grades& c : {Grades{{"120", "240", "180"}, {"g", "g", "g"}}, Grades{{"120", "120", "240"}, {"r", "r", "g"}},
                          Grades{{"60", "240", "240"}, {"r", "g", "g"}}}) {
    for (int k = 2; k <= 4; ++k) w->UPDATE(c.sums[k - 2], "", k, Exact(20));
    for (int k = 2; k <= 4; ++k)
      EXPECT_EQ(colour(QStringLiteral("TXT%1").arg(7 + k)), c.colours[k - 2] == "r" ? G().GOBRUSHROT : G().GOBRUSHGRUEN)
          << c.sums.join(",").toStdString() << " page " << k;
  }
}

TEST_F(Erf2, TheOralExaminationIsOfferedByTheRegulationsRules) {
  const quint32 r = add2();
  openWindow();
  load(r);
  auto offered = [&](int k) { return w->tcPage(k)->box("CHK1")->isEnabled(); };
  // July 2008: grades 6, 3, 3 with page 1 above half: only page 2.
  w->UPDATE("150", "50", 1, Exact(50));
  w->UPDATE("70", "", 2, Exact(20));
  w->UPDATE("240", "", 3, Exact(20));
  w->UPDATE("240", "", 4, Exact(10));
  ASSERT_EQ(w->NOTEN(), "633");
  EXPECT_TRUE(offered(2));
  EXPECT_FALSE(offered(3));
  EXPECT_FALSE(offered(4));
  // 5, 5, 5: none.
  for (int k = 2; k <= 4; ++k) w->UPDATE("120", "", k, Exact(20));
  ASSERT_EQ(w->NOTEN(), "555");
  for (int k = 2; k <= 4; ++k) EXPECT_FALSE(offered(k)) << k;
  // The older rules: all three at "Summe B2" 37,5, none at 37,49.
  w->setVERORDNUNG(false);
  w->UPDATE("62,5", "", 2, Exact(20));  // 12,5
  w->UPDATE("62,5", "", 3, Exact(20));  // 12,5
  w->UPDATE("125", "", 4, Exact(10));   // 12,5
  ASSERT_EQ(cap("TXT18"), "37,5");
  for (int k = 2; k <= 4; ++k) EXPECT_TRUE(offered(k)) << k;
  w->UPDATE("124,9", "", 4, Exact(10));  // 12,49
  ASSERT_EQ(cap("TXT18"), "37,49");
  for (int k = 2; k <= 4; ++k) EXPECT_FALSE(offered(k)) << k;
}

TEST_F(Erf2, AnOralExaminationIsRemovedWhenPageOneFallsBelowHalf) {
  const QString page3 = grading::buildPage2Record(pts(same(9, "40"), same(3, "70")), 20, std::nullopt, "");
  const quint32 r = add2({{{"G3_G", page3}}});
  openWindow();
  load(r);
  ASSERT_TRUE(w->tcPage(3)->box("CHK1")->isChecked());
  ASSERT_TRUE(w->tabOk(6));
  test::boxes().clear();
  enter(w->tcPage(1), 1, "0");
  for (int i = 2; i <= 15; ++i) enter(w->tcPage(1), i, "10");
  EXPECT_TRUE(texts().contains("der Kundenauftrag hat unter 50% seiner erreichbaren Punkte.\r\n"
                               "Die bereits durchgeführten mündl.Ergänzungsprüfungen wurden gelöscht."));
  EXPECT_FALSE(w->tcPage(3)->box("CHK1")->isChecked());
  EXPECT_TRUE(w->tcPage(3)->field(16)->text().isEmpty());
  EXPECT_FALSE(w->tabOk(6));
}

TEST_F(Erf2, SetmepAndTheTextsOfTheOralPlanning) {
  const quint32 r = add2();
  openWindow();
  load(r);
  TC2_PAGE1* p2 = w->tcPage(2);
  QWidget* sinn = p2->control("PSHSINN");
  auto grades = [&](const QString& g2, const QString& g3, const QString& g4) {
    w->controlAs<QLabel>("TXT9")->setText(g2);
    w->controlAs<QLabel>("TXT10")->setText(g3);
    w->controlAs<QLabel>("TXT11")->setText(g4);
  };
  auto s = [&](const QString& sum, const QString& oral) {
    p2->label("TXT404")->setText(sum);
    p2->label("TXT181")->setText(oral);
  };
  grades("6", "3", "4");
  s("100", "60");  // 2 x 100 + 60 < 270
  p2->SETMEP(true, true, 5);
  EXPECT_EQ(p2->target().t, 270);
  EXPECT_TRUE(sinn->isVisibleTo(p2));
  EXPECT_TRUE(p2->box("CHK1")->isEnabled());
  s("100", "70");  // exactly 270
  p2->SETMEP(true, true, 5);
  EXPECT_FALSE(sinn->isVisibleTo(p2));
  grades("6", "5", "3");
  s("100", "0");
  p2->SETMEP(true, true, 5);
  EXPECT_EQ(p2->target().t, 450);
  EXPECT_FALSE(p2->target().pointless);
  EXPECT_TRUE(p2->box("CHK1")->isEnabled());
  s("70", "0");  // 450 - 140 = 310: not reachable
  p2->SETMEP(true, true, 5);
  EXPECT_FALSE(p2->box("CHK1")->isEnabled());
  EXPECT_TRUE(p2->sinnText().endsWith("Dieser Wert kann in dieser Anforderung nicht erreicht werden !"));
  grades("5", "5", "5");
  s("100", "30");
  p2->SETMEP(true, true, 5);
  EXPECT_TRUE(p2->target().pointless);
  EXPECT_FALSE(p2->box("CHK1")->isEnabled());
  EXPECT_EQ(p2->sinnText(),
            "Die benötigte Punktezahl zum Erreichen der Note 4\r\nin der mündl. Ergänzungsprüfung von SYSTEMENTWURF ist "
            "250,00,\r\ndas entspricht einem Prüferschnitt (3 Prüfer) von 83,33 Punkten.\r\nDer aktuell erfasste "
            "Prüferschnitt (3 Prüfer) ist 10,00 Punkte.\r\n\r\nHinweis:\r\nDa noch in einer anderen Anforderung des "
            "Block2 eine Note über 4 erreicht wurde, macht die mündliche Ergänzungsprüfung in dieser Anforderung "
            "keinen Sinn.");
  // The rule switch off: the box only is enabled; the button keeps its state.
  const bool shown = sinn->isVisibleTo(p2);
  p2->SETMEP(true, false, 5);
  EXPECT_TRUE(p2->box("CHK1")->isEnabled());
  EXPECT_EQ(sinn->isVisibleTo(p2), shown);
  // Not offered and not held: cleared and disabled.
  p2->SETMEP(false, true, 5);
  EXPECT_FALSE(p2->box("CHK1")->isEnabled());
  EXPECT_FALSE(sinn->isVisibleTo(p2));

  EXPECT_EQ(w->tcPage(1)->aufteilungText(), "Anforderungen ohne Fachgespräch 70%\r\nPrüfer1 Prüfer2 Prüfer3 PSumme  "
                                            "PSchnitt\r\n  60,00    60,00    60,00      180,00      60,00");
}

// ---------------------------------------------------------------- manual part-1 credit

TEST_F(Erf2, TheManualPartOneCreditWritesItsColumns) {
  struct Case {
    QString typed, pp, pp100, credit;
  };
  for (const Case& c : {Case{"40", "40,00", "100,00", " 40 40,0001"}, Case{"12,5", "12,50", "31,25", " 40 12,5005"},
                        Case{"0", "0,00", "77,00", " 40  0,000"}}) {
    const quint32 r = add2({{{"PP", ""}, {"PP100", "77,00"}, {"G5_G", "1 1 " + QString(61, 'z')}}});
    ASSERT_TRUE(OPENDB("DEVUDAZI"));
    G().GODEVUDAZI->goTo(r);
    QV1ZU_WND dialog(nullptr);
    dialog.controlAs<QLineEdit>("SLE1")->setText(c.typed);
    ASSERT_TRUE(dialog.control("PSHSAVE")->isEnabled()) << c.typed.toStdString();
    test::boxes().clear();
    dialog.PSHSAVE();
    G().GODEVUDAZI->close();
    EXPECT_EQ(captions(), QStringList{"Hinweis"});
    EXPECT_EQ(field(r, "PP").trimmed(), c.pp);
    EXPECT_EQ(field(r, "PP100").trimmed(), c.pp100);
    EXPECT_EQ(field(r, "G5_G").left(4), "1 1 ");
    EXPECT_EQ(field(r, "G5_G").mid(65).trimmed(), c.credit.trimmed()) << c.typed.toStdString();
    EXPECT_EQ(field(r, "G5_G").mid(65, c.credit.size()), c.credit) << c.typed.toStdString();
  }
  QV1ZU_WND dialog(nullptr);
  for (const char* v : {"40,01", "-1", "41"}) {
    dialog.controlAs<QLineEdit>("SLE1")->setText(QLatin1String(v));
    EXPECT_FALSE(dialog.control("PSHSAVE")->isEnabled()) << v;
  }
  for (const char* v : {"0,00", "40,00"}) {
    dialog.controlAs<QLineEdit>("SLE1")->setText(QLatin1String(v));
    EXPECT_TRUE(dialog.control("PSHSAVE")->isEnabled()) << v;
  }
  // Esc writes nothing.
  const quint32 r = add2({{{"PP", ""}}});
  ASSERT_TRUE(OPENDB("DEVUDAZI"));
  G().GODEVUDAZI->goTo(r);
  onModal([](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); });
  QV1ZU_WND esc(nullptr);
  esc.controlAs<QLineEdit>("SLE1")->setText("20");
  esc.SHOW(desktop::Dialog::Modal);
  G().GODEVUDAZI->close();
  EXPECT_EQ(field(r, "PP").trimmed(), "");
}


// ---------------------------------------------------------------- save variants and mended faults

class Erf2Save : public Erf2 {
protected:
  void SetUp() override {
    Erf2::SetUp();
    addExaminer("Meier Hans", "1");
    addExaminer("Schmidt", "2");
    addExaminer("Krause", "3");
  }
};

// The share keeps its three decimals in the final value and the pass
// decision; PP_G holds its first five characters. With the credit 13,33 the
// sum is 49,996: the final value reads 50,00, and yet the examinee fails
// (a share rounded to 36,67 first made it 50,00 and passed).
TEST_F(Erf2Save, TheShownShareDecidesAndPpGHoldsItsFirstFiveCharacters) {
  // 240, 150, 150 and 33,3 points: 120 + 30 + 30 + 3,33 = 183,33 of 300, 61,11 %, share 36,666.
  const quint32 r = add2({{{"PP", "13,33"},
                           {"G1_G", grading::buildPage2Record(pts(same(15, "80")), 50, std::nullopt, "")},
                           {"G2_G", grading::buildPage2Record(pts(same(9, "50")), 20, std::nullopt, "")},
                           {"G3_G", grading::buildPage2Record(pts(same(9, "50")), 20, std::nullopt, "")},
                           {"G4_G", grading::buildPage2Record(pts({"0", "30", "0", "41", "0", "0", "0", "0", "30"}), 10,
                                                              std::nullopt, "")}}});
  openWindow();
  load(r);
  ASSERT_EQ(cap("TXT19"), "183,33");
  EXPECT_EQ(cap("TXT7"), "36,666");
  EXPECT_EQ(cap("TXT28"), "  50,00") << "Str(36,666 + 13,33, 7, 2)";
  EXPECT_FALSE(w->passed()) << "36,666 + 13,33 = 49,996 is below 50";
  EXPECT_EQ(w->panel()->passArray()[9], Exact::parse("36,666"));
  G().GLGEAENDERT = true;
  w->PSHSAVE();
  EXPECT_EQ(field(r, "PP_G"), "36,66");
  EXPECT_EQ(field(r, "OK"), "F");
  EXPECT_EQ(cap("TXT7"), "36,666") << "the reload shows the same";
  EXPECT_EQ(cap("TXT28"), "  50,00");
  EXPECT_FALSE(w->passed());
}

TEST_F(Erf2Save, PassFlagOfTheTradesAndAPageWithoutPoints) {
  struct Case {
    QString trade;
    QString g4;  // page 4 points: empty gives no final value for the IT trade's share rule
    QString pp;
    QString ok;
  };
  // Trade 1 without a part-1 credit and without page 4: no final value, OK false without the rules.
  const quint32 r = add2({{{"PP", "0,00"}, {"G4_G", ""}}});
  openWindow();
  load(r);
  EXPECT_EQ(cap("TXT28"), "");
  G().GLGEAENDERT = true;
  w->PSHSAVE();
  EXPECT_EQ(field(r, "OK"), "F");
  EXPECT_EQ(field(r, "G4_G"), QString(27, ' ') + QString(36, ' ') + "F  10   0,00 10,000");
  w.reset();

  // Trade 6: the per-cent result is the share; 60 % passes.
  G().GCBERUF = "6";
  weights2("2024SO/G22024SO6");
  const quint32 it = add2({{{"BERUF", "6"}, {"PNR_G", "66"}}, {{"VNEU", false}}});
  openWindow();
  load(it);
  G().GLGEAENDERT = true;
  w->PSHSAVE();
  EXPECT_EQ(field(it, "PP_G"), "60   ");
  EXPECT_EQ(field(it, "OK"), "T");
}

// The IT flag is the trade code's: when the stored trade is changed from
// outside (another copy of the program under the same user) and the system
// settings window reads the path group again on opening, the program's trade
// and its IT rules change together; a part-2 window already open keeps the
// trade it was opened for. Each examinee is stored with its own trade's rules.
// Trade 6 table: pages 40/25/25/10. The IT examinee has 60 on every row:
// part A 60 % of 300 = 180 x 40 / 100 = 72 of 150, below 75: fails; part B
// 180 x (25 + 25 + 10) / 100 = 108; the result (72 + 108) / 3 = 60 %, which
// the IT trades store as PP_G. Under the rules of trades 1-5 the same pages
// would pass (area 1 grade 4, 108 of 150) and store the 60 % share 36.
// The trade-1 examinee (60 everywhere, credit 30,00): share 0,6 x 60 = 36,
// final value 66,00, passed.
TEST_F(Erf2Save, AnOpenWindowKeepsItsTradeWhenTheSettingsAreReadAgain) {
  weights2("2024SO/G22024SO6", {10, 20, 20, 20, 30}, {40, 25, 25, 10});
  auto itPages = [&](const QString& pnr) {
    return add2({{{"BERUF", "6"},
                  {"PNR_G", pnr},
                  {"G1_G", grading::buildPage2Record(pts(same(15, "60")), 40, std::nullopt, "")},
                  {"G2_G", grading::buildPage2Record(pts(same(9, "60")), 25, std::nullopt, "")},
                  {"G3_G", grading::buildPage2Record(pts(same(9, "60")), 25, std::nullopt, "")},
                  {"G4_G", grading::buildPage2Record(pts(same(9, "60")), 10, std::nullopt, "")}},
                 {{"VNEU", false}}});
  };
  auto storedSettings = [](const QString& trade) {
    SAVEREGISTRY(nullptr, QStringLiteral("HKCU"), QString(),
                 {{QStringLiteral("Beruf"), trade}, {QStringLiteral("ZeitQV1"), QStringLiteral("2020SO")},
                  {QStringLiteral("ZeitQV2"), QStringLiteral("2020SO")}});
  };
  auto open2 = [&] {
    auto win = std::make_unique<ERFQV2_WND>(&shell);
    EXPECT_TRUE(win->SETUP(QString()));
    return win;
  };
  auto save = [&](ERFQV2_WND& win, quint32 r) {
    win.PSHSUCH(r);
    ASSERT_EQ(win.recordNumber(), r);
    G().GLGEAENDERT = true;
    win.PSHSAVE();
  };
  struct Direction {
    QString before, after;
  };
  for (const Direction& d : {Direction{"1", "6"}, Direction{"6", "1"}}) {
    SCOPED_TRACE(("Beruf " + d.before + " -> " + d.after).toStdString());
    const quint32 it = itPages("61"), one = add2({{{"PNR_G", "11"}}});
    storedSettings(d.before);
    REGDATENAUSLESEN(nullptr, QStringLiteral("Pfad"));
    ASSERT_EQ(G().GCBERUF, d.before);
    auto first = open2();
    // Another copy of the program stores the other trade; the system settings
    // window reads the path group on opening and is left with "Abbrechen".
    storedSettings(d.after);
    REGDATENAUSLESEN(nullptr, QStringLiteral("Pfad"));
    ASSERT_EQ(G().GCBERUF, d.after);
    EXPECT_EQ(G().GLITBERUF(), d.after == u"6") << "the IT flag follows the trade code";
    auto second = open2();
    ERFQV2_WND& itWindow = d.before == u"6" ? *first : *second;
    ERFQV2_WND& oneWindow = d.before == u"6" ? *second : *first;
    EXPECT_TRUE(itWindow.itTrade());
    EXPECT_FALSE(oneWindow.itTrade());
    save(itWindow, it);
    EXPECT_EQ(field(it, "PP_G"), "60   ") << "the IT trades store the part-2 per cent";
    EXPECT_EQ(field(it, "OK"), "F") << "part A 72 of 150 is below 75";
    EXPECT_FALSE(itWindow.passed());
    save(oneWindow, one);
    EXPECT_EQ(field(one, "PP_G"), "36   ") << "trades 1-5 store the 60 % share, 36,000";
    EXPECT_EQ(field(one, "OK"), "T");
    EXPECT_TRUE(oneWindow.passed());
    // Each window refuses the other trade's examinee. Where the settings
    // hold that trade already, the window has to be opened anew.
    test::boxes().clear();
    oneWindow.PSHSUCH(it);
    EXPECT_TRUE(texts().join("|").contains("Der Ausbildungsberuf des Prüflings passt nicht")) << texts().join("|").toStdString();
    const bool settingsHoldIt = d.after == u"6";
    EXPECT_EQ(texts().join("|").contains("Bitte schließen Sie das Fenster und öffnen Sie es neu."), settingsHoldIt)
        << texts().join("|").toStdString();
    EXPECT_EQ(texts().join("|").contains("Bitte ändern Sie den Fachbereich in den Systemeinstellungen."), !settingsHoldIt)
        << texts().join("|").toStdString();
    first.reset();
    second.reset();
  }
}

TEST_F(Erf2Save, ARefusedRecordLockWritesNothingAndKeepsTheEntries) {
  const quint32 r = add2();
  openWindow();
  load(r);
  const QString before = field(r, "G2_G");
  enter(w->tcPage(2), 1, "10");
  test::HelperGroup holder(QStringLiteral(QV_XBASE_HELPER),
                           {{"hold-record", dir.filePath("DEVUDAZI.DBF"), "CDX", QString::number(r)}});
  ASSERT_TRUE(holder.ready());
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  w->PSHSAVE();
  EXPECT_TRUE(captions().contains("Satz-Verriegelung"));
  EXPECT_TRUE(texts().join("|").contains("Die Daten wurden nicht gespeichert !")) << "the refusal is reported";
  EXPECT_EQ(field(r, "G2_G"), before);
  EXPECT_EQ(w->tcPage(2)->field(1)->text(), "10");
  EXPECT_TRUE(G().GLGEAENDERT);
  EXPECT_TRUE(enabled("PSHSAVE"));

  // The WiSo exemption saves at once; refused, it is reported and stays on screen unsaved.
  const QString g4 = field(r, "G4_G");
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  test::boxes().answer(desktop::No);
  QCheckBox* wiso = w->tcPage(4)->box("CHK2");
  wiso->setChecked(true);
  w->tcPage(4)->BUTTONCLICK("CHK2");
  EXPECT_TRUE(texts().join("|").contains("Die Daten wurden nicht gespeichert !"));
  EXPECT_EQ(field(r, "G4_G"), g4);
  EXPECT_TRUE(wiso->isChecked());
  EXPECT_TRUE(G().GLGEAENDERT);
}

TEST_F(Erf2Save, TheWisoExemptionAsksAndSavesAtOnce) {
  const quint32 r = add2();
  openWindow();
  load(r);
  QCheckBox* wiso = w->tcPage(4)->box("CHK2");
  ASSERT_TRUE(wiso->isEnabled());
  const QString g4 = field(r, "G4_G");
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  wiso->setChecked(true);
  w->tcPage(4)->BUTTONCLICK("CHK2");
  EXPECT_EQ(captions(), QStringList{"Anfrage"});
  EXPECT_FALSE(wiso->isChecked());
  EXPECT_FALSE(G().GLGEAENDERT);
  EXPECT_EQ(field(r, "G4_G"), g4);
  EXPECT_EQ(w->tcPage(4)->field(1)->text(), " 60");

  test::boxes().clear();
  wiso->setChecked(true);
  w->tcPage(4)->BUTTONCLICK("CHK2");
  EXPECT_EQ(field(r, "G4_G"), "F" + QString(67, ' ') + "   0,00x 0,000");
  EXPECT_TRUE(G().GLWISOFREI);
  EXPECT_TRUE(wiso->isChecked());
  EXPECT_FALSE(wiso->isEnabled());
  EXPECT_EQ(row(4), (QStringList{"x", "x", "x", "x"}));
  EXPECT_EQ(w->tcPage(4)->GETWICHTUNG(4), "0.00");
  EXPECT_EQ(w->tcPage(3)->GETWICHTUNG(3), "20,000");
}

TEST_F(Erf2Save, ANumberSearchAfterAnExemptExamineeReadsPageFourWithItsWeight) {
  const QString exempt = "F" + QString(67, ' ') + "   0,00x 0,000";
  const quint32 a = add2({{{"G4_G", exempt}, {"PNR_G", "1"}}});
  const QString g4 = grading::buildPage2Record(pts(same(9, "60")), 10, Exact(18), "4");
  const quint32 b = add2({{{"PNR_G", "2"}, {"PP_G", "36,00"}, {"G4_G", g4},
                           {"G1_G", grading::buildPage2Record(pts(same(15, "60")), 50, Exact(90), "4")},
                           {"G2_G", grading::buildPage2Record(pts(same(9, "60")), 20, Exact(36), "4")},
                           {"G3_G", grading::buildPage2Record(pts(same(9, "60")), 20, Exact(36), "4")}},
                          {{"OK", true}}});
  openWindow();
  load(a);
  ASSERT_TRUE(G().GLWISOFREI);
  sle("SLE1")->clear();
  sle("SLE2")->setText("2");
  test::boxes().clear();
  w->PSHSUCH();
  ASSERT_EQ(w->recordNumber(), b);
  EXPECT_FALSE(G().GLWISOFREI);
  EXPECT_EQ(w->tcPage(4)->label("TXT150")->text(), "10");
  EXPECT_FALSE(captions().contains("Achtung !")) << texts().join("|").toStdString();
  EXPECT_FALSE(enabled("PSHSAVE"));
  EXPECT_EQ(row(4), (QStringList{"18", "30", "6", "4"}));
}

TEST_F(Erf2Save, TheSearchsSaveWritesWithoutReloadingAndLoadsWhatWasAskedFor) {
  const quint32 r1 = add2();
  const quint32 r2 = add2({{{"NAME", "Zweiter, Zoe"}, {"PNR_G", "77"}}});
  openWindow();
  load(r1);
  enter(w->tcPage(2), 1, "10");
  sle("SLE2")->setText("77");
  sle("SLE1")->clear();
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  w->PSHSUCH();
  EXPECT_EQ(captions(), QStringList{"Anfrage"});
  EXPECT_EQ(field(r1, "G2_G").left(3), " 10");
  EXPECT_EQ(w->recordNumber(), r2);
  EXPECT_EQ(sle("SLE1")->text(), "Zweiter, Zoe");
}

TEST_F(Erf2Save, TheRegulationCorrectionKeepsTheRequirementCountsJustFilled) {
  G().GCBERUF = "6";
  weights2("2024SO/G22024SO6");
  const quint32 r = add2({{{"BERUF", "6"}, {"ANFORD", ""}}, {{"VNEU", true}}});
  openWindow();
  load(r);
  EXPECT_EQ(field(r, "VNEU"), "F");
  EXPECT_EQ(field(r, "ANFORD").mid(5, 4), "5333") << "the counts filled by the check are not written back over";
}

TEST_F(Erf2Save, TheTestExamineeIsNeverSaved) {
  const quint32 r = add2({{{"PP_G", "36,00"}}, {{"OK", true}}});
  openWindow();
  load(r);
  ASSERT_TRUE(enabled("PSHTEST"));
  // No: nothing happens, the button stays off.
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  w->PSHTEST();
  EXPECT_FALSE(w->testExaminee());
  EXPECT_FALSE(enabled("PSHTEST"));
  // Yes after a change: the save is asked for instead.
  enter(w->tcPage(2), 1, "10");
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  w->PSHTEST();
  EXPECT_EQ(captions(), (QStringList{"Hinweis", "Hinweis"}));
  EXPECT_EQ(texts().value(1), "Es wurden Daten geändert. Bitte speichern.");
  EXPECT_FALSE(w->testExaminee());
  EXPECT_TRUE(enabled("PSHSAVE"));
  // Reloaded, then Yes: the test examinee.
  G().GLGEAENDERT = false;
  load(r);
  const QString before = field(r, "G2_G");
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  w->PSHTEST();
  ASSERT_TRUE(w->testExaminee());
  EXPECT_EQ(sle("SLE1")->text(), "TESTPRÜFLING");
  EXPECT_EQ(sle("SLE2")->text(), "99999");
  EXPECT_FALSE(enabled("PSHSUCH"));
  EXPECT_FALSE(w->tcPage(4)->box("CHK2")->isEnabled()) << "the exemption would save at once";
  enter(w->tcPage(2), 1, "20");
  EXPECT_FALSE(enabled("PSHSAVE"));
  // No route stores it: the save itself, clearing, a search by number.
  w->PSHSAVE();
  EXPECT_EQ(field(r, "G2_G"), before);
  sle("SLE2")->setText("21");
  sle("SLE1")->clear();
  test::boxes().clear();
  w->PSHSUCH();
  EXPECT_FALSE(captions().contains("Anfrage")) << "no question to save the test examinee";
  EXPECT_EQ(field(r, "G2_G"), before);
  EXPECT_FALSE(w->testExaminee());
  // "Ende" with the test examinee closes at once.
  w->PSHTEST();
  enter(w->tcPage(2), 1, "30");
  w->PSHCANCEL();
  EXPECT_TRUE(w->isEnded());
}

TEST_F(Erf2Save, ScreenshotsOfTheWindowAndTheCreditDialog) {
  QString ggw(105, ' ');
  ggw = grading::replaceGgwBlock(ggw, 1, grading::buildGgwBlock({Exact(80), Exact(80), Exact(80)}));
  ggw = grading::replaceGgwBlock(ggw, 22, grading::buildGgwBlock({Exact(50), Exact(60), Exact(70)}));
  const QString page3 = grading::buildPage2Record(pts(same(9, "45"), {"70", "60", "65"}), 20, std::nullopt, "");
  const quint32 r = add2({{{"G3_G", page3}}});
  const quint32 kept = add2({{{"PNR_G", "30"}, {"G5_G", "1   "}, {"GGW_G", ggw}, {"WH", "21"},
                              {"G4_G", "F" + QString(67, ' ') + "   0,00x 0,000"}}});
  openWindow();
  load(r);
  w->show();
  for (int k = 0; k < 4; ++k) {
    w->TAB()->setCurrentIndex(k);
    QApplication::processEvents();
    EXPECT_FALSE(test::screenshot(w.get(), QStringLiteral("ERFQV2_WND_page%1").arg(k + 1)).isEmpty());
  }
  w->PSHCLEAR();
  load(kept);
  for (int k : {0, 3}) {
    w->TAB()->setCurrentIndex(k);
    QApplication::processEvents();
    EXPECT_FALSE(
        test::screenshot(w.get(), k == 0 ? QStringLiteral("ERFQV2_WND_kept_page1") : QStringLiteral("ERFQV2_WND_exempt_page4"))
            .isEmpty());
  }
  QV1ZU_WND credit(w.get());
  credit.controlAs<QLineEdit>("SLE1")->setText("12,5");
  credit.show();
  QApplication::processEvents();
  EXPECT_FALSE(test::screenshot(&credit, QStringLiteral("QV1ZU_WND")).isEmpty());
  credit.hide();
}


TEST_F(Erf2, EndePrintClearAndTheRowLabels) {
  const quint32 r = add2();
  openWindow();
  load(r);
  enter(w->tcPage(2), 1, "10");
  // Printing with unsaved changes: the notice, no print dialog.
  test::boxes().clear();
  w->PSHDRUCK();
  EXPECT_EQ(captions(), QStringList{"Hinweis"});
  EXPECT_FALSE(shell.calls.join("|").contains("DRUCKEN"));
  // "Ende": the first press warns and stays, the second closes.
  w->PSHCANCEL();
  EXPECT_FALSE(w->isEnded());
  // Clearing with true keeps the search fields; the period stays.
  G().GLGEAENDERT = false;
  w->PSHCLEAR(true);
  EXPECT_EQ(sle("SLE1")->text(), "Muster, Max");
  EXPECT_EQ(w->recordNumber(), 0u);
  EXPECT_TRUE(w->tcPage(2)->field(1)->text().isEmpty());
  EXPECT_EQ(cap("TXT300"), "Prüfling auswählen");
  EXPECT_EQ(G().GCWICHTUNGEN.size(), 24);
  w->UPDATEZEIT("2024SO");
  EXPECT_EQ(G().GCWICHTUNGEN, "50    20    20    10    ");
  w->DISPLAYTEXT(5, "nichts");
  w->DISPLAYTEXT(0, "nichts");
  EXPECT_EQ(cap("TXT106"), "WiSo");
  w->DISPLAYTEXT(4, "Wirtschaft");
  EXPECT_EQ(cap("TXT106"), "Wirtschaft");
  w->PSHCANCEL();
  EXPECT_TRUE(w->isEnded());
}


TEST_F(Erf2, TheWorkedExamplesOfKeptPagesOnScreen) {
  G().GCBERUF = "3";
  weights2("2024SO/G22024SO3A", {10, 20, 20, 20, 30}, {20, 40, 30, 10});
  QString ggw(105, ' ');
  ggw = grading::replaceGgwBlock(ggw, 43, grading::buildGgwBlock({Exact(60), Exact(70), Exact(80)}));
  const QString blankPage = QString(63, ' ') + "F  30  36,004 30,000";
  const QString exempt = "F" + QString(67, ' ') + "   0,00x 0,000";
  const QString noOral = QString(63, ' ') + "F  40  84,004 40,000";
  // Stored as graded: 230 x 40 / 100 = 92,00 weighted points.
  const QString oral = QString(45, ' ') + " 90 90 90" + QString(9, ' ') + "T  40  92,004 40,000";
  const quint32 r = add2({{{"BERUF", "3"}, {"G5_G", " 111"}, {"GGW_G", ggw}, {"G2_G", noOral}, {"G3_G", blankPage},
                           {"G4_G", exempt}, {"WH", "21"}}});
  const quint32 withOral = add2({{{"BERUF", "3"}, {"PNR_G", "40"}, {"G5_G", " 1  "}, {"GGW_G", ggw}, {"G2_G", oral}, {"WH", "21"}}});
  openWindow();
  EXPECT_EQ(w->windowTitle(), "Davuzodizavirur-Teil2-Erfassungsfenster Fachrichtung: "
                              "Elektroniker/-in Informations- und Telekommunikationstechnik");
  EXPECT_EQ(cap("TXT122"), "25.Juli 2008");
  load(r);
  TC2_PAGE1* p2 = w->tcPage(2);
  EXPECT_EQ(p2->label("TXT504")->text(), "210,00");
  EXPECT_EQ(p2->label("TXT505")->text(), "70,00");
  EXPECT_EQ(p2->label("TXT407")->text(), "84");
  EXPECT_EQ(p2->label("TXT406")->text(), "28");
  EXPECT_EQ(row(2), (QStringList{"84", "120", "28", "3"}));
  EXPECT_EQ(w->tcPage(3)->label("TXT406")->text(), "12");
  EXPECT_EQ(row(3), (QStringList{"36", "90", "12", "5"}));  // 120 on the 300-point scale, 40 %
  EXPECT_TRUE(w->tcPage(4)->box("CHK2")->isChecked());
  EXPECT_TRUE(G().GLWISOFREI);
  EXPECT_EQ(row(4), (QStringList{"x", "x", "x", "x"}));
  w->PSHCLEAR();
  load(withOral);
  EXPECT_EQ((QStringList{p2->label("TXT501")->text(), p2->label("TXT502")->text(), p2->label("TXT503")->text(),
                         p2->label("TXT504")->text()}),
            (QStringList{"70,00", "76,67", "83,33", "230,00"}));
}


TEST_F(Erf2, SuchenWithUnsavedChangesAsksTwiceAndThePickerHandsTheRegulationBack) {
  const quint32 r1 = add2();
  const quint32 r2 = add2({{{"NAME", "Neu, Nina"}, {"PNR_G", "44"}}, {{"VNEU", false}}});
  weights2("2024SO/G22024SO1");  // the older regulation's table
  openWindow();
  load(r1);
  enter(w->tcPage(2), 1, "10");
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  test::boxes().answer(desktop::No);
  QStringList order;
  entry::setPickerOpener([&](EntryFrame& owner, const QString& period, bool part2) {
    order << period << (part2 ? "part2" : "part1");
    auto* regulation = dynamic_cast<VerordnungOwner*>(&owner);
    ASSERT_NE(regulation, nullptr);
    regulation->setVERORDNUNG(true);
    owner.UPDATEZEIT("2024SO");
    owner.setUPDATESLE2("44");
    owner.setSUCHRECNO(r2);
  });
  w->PSHSUCH();
  EXPECT_EQ(captions(), (QStringList{"Anfrage", "Anfrage"}));
  EXPECT_EQ(order, (QStringList{"2024SO", "part2"}));
  EXPECT_EQ(w->recordNumber(), r2);
  EXPECT_FALSE(w->VERORDNUNG()) << "the record's regulation decides";
  EXPECT_EQ(cap("TXT122"), "03.Juli 2003");
  EXPECT_EQ(field(r1, "G2_G").left(3), " 60") << "nothing was saved";
}


TEST_F(Erf2Save, BadInputChangesNothingAndKeepsTheEntries) {
  // A foreign page record loads as empty points.
  const quint32 foreign = add2({{{"G2_G", QString("abcdefghijklmnopqrstuvwxyz").repeated(3)}}});
  // A record of the older regulation without its weighting table.
  const quint32 older = add2({{{"PNR_G", "50"}}, {{"VNEU", false}}});
  openWindow();
  load(foreign);
  EXPECT_TRUE(w->tcPage(2)->field(1)->text().isEmpty());
  EXPECT_EQ(w->tcPage(2)->lamp(), 2);
  w->PSHCLEAR();
  test::boxes().clear();
  w->PSHSUCH(older);
  EXPECT_TRUE(captions().contains("Fehlende Gruppendatei"));
  EXPECT_TRUE(sle("SLE2")->text().isEmpty());
  EXPECT_FALSE(enabled("PSHJAHR"));
  EXPECT_TRUE(w->tcPage(1)->field(1)->text().isEmpty()) << "nothing was loaded";

  // The table cannot be opened at the save: reported, nothing lost.
  w->PSHCLEAR();
  load(foreign);
  enter(w->tcPage(1), 1, "77");
  ASSERT_TRUE(QFile::rename(dir.filePath("DEVUDAZI.DBF"), dir.filePath("DEVUDAZI.BAK")));
  test::boxes().clear();
  w->PSHSAVE();
  ASSERT_TRUE(QFile::rename(dir.filePath("DEVUDAZI.BAK"), dir.filePath("DEVUDAZI.DBF")));
  EXPECT_TRUE(texts().join("|").contains("ist nicht vorhanden !"));
  EXPECT_TRUE(texts().join("|").contains("Die Daten wurden nicht gespeichert !"));
  EXPECT_EQ(w->tcPage(1)->field(1)->text(), "77");
  EXPECT_TRUE(G().GLGEAENDERT);
  EXPECT_TRUE(enabled("PSHSAVE"));
  EXPECT_EQ(field(foreign, "G1_G").left(3), " 60");
}

} // namespace

// ---------------------------------------------------------------- a sitting of two periods

// The clerk enters examinees of two periods whose tables differ in the number
// of rows, in one window, by keys: the pages of the second period show and
// store only the rows of their own table, nothing of the examinee before.
class Erf2Sitting : public Erf2Save {
protected:
  // A part-2 table of trade 1 (2008) with the rows per page given, the rows
  // of a page weighted equally, page weights 50/20/20/10.
  void layout(const QString& period, const std::array<int, 4>& rows) {
    grading::WeightRecords r(32);
    for (int g = 0; g < 4; ++g)
      for (int j = 0; j < rows[static_cast<size_t>(g)]; ++j)
        r[g * 5 + j] = {QStringLiteral("%1.%2").arg(g + 1).arg(j + 1), QStringLiteral("Aufgabe %1.%2").arg(g + 1).arg(j + 1),
                        QString::number(100 / rows[static_cast<size_t>(g)])};
    r[25] = {"", "mündl. Ergänzungsprüfung", "33"};
    r[26] = {"", "", ""};
    const QStringList names = {"Kundenauftrag", "Systementwurf", "Funktionsanalyse", "WiSo", ""};
    const QStringList weights = {"50", "20", "20", "10", ""};
    for (int g = 0; g < 5; ++g) r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), names[g], weights[g]};
    writeWeights(period + "/G2" + period + "1A", r);
  }
  // A new examinee of the period: no part-2 points yet.
  quint32 fresh(const QString& period, const QString& number) {
    return add2({{{"JAHR_G", period}, {"PNR_G", number}, {"G1_G", ""}, {"G2_G", ""}, {"G3_G", ""}, {"G4_G", ""}}});
  }
  // The points of a page typed into its fields from the first on, Tab between them.
  void type(int k, const QStringList& values) {
    TC2_PAGE1* p = w->tcPage(k);
    w->TAB()->setCurrentWidget(p);
    clickCentre(p->field(1));
    for (int i = 0; i < values.size(); ++i) {
      ASSERT_EQ(QApplication::focusWidget(), p->field(i + 1)) << "page " << k << " field " << i + 1;
      QTest::keyClicks(QApplication::focusWidget(), values[i]);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
  }
  void search(const QString& number) {
    // The save's notice has come and gone: the window is the active one again.
    showActive(w.get());
    QLineEdit* n = sle("SLE2");
    clickCentre(n);
    QTest::keyClick(n, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(n, number);
    clickCentre(w->control("PSHSUCH"));
  }
  void save() {
    ASSERT_TRUE(enabled("PSHSAVE"));
    clickCentre(w->control("PSHSAVE"));
    ASSERT_FALSE(G().GLGEAENDERT);
  }
  // A page record as the Parts lay it out, written by hand: the point slots,
  // blanks to column 63, "F", a blank, the weight, then the tail.
  static QString page(const QStringList& points, int weight, const QString& tail) {
    QString s;
    for (const QString& p : points) s += p.rightJustified(3);
    return s.leftJustified(63) + "F " + QString::number(weight).rightJustified(3) + tail;
  }
};

TEST_F(Erf2Sitting, ExamineesOfTwoPeriodsWithOtherRowsEnteredInOneWindow) {
  G().GCERFASSMODUS = "3";
  layout("2023WI", {2, 2, 2, 1});
  layout("2024SO", {2, 1, 1, 1});
  const quint32 a = fresh("2023WI", "31");
  const quint32 b1 = fresh("2024SO", "41");
  const quint32 b2 = fresh("2024SO", "42");
  openWindow("2023WI");
  showActive(w.get());

  search("31");
  ASSERT_EQ(w->recordNumber(), a);
  type(1, same(6, "60"));
  type(2, {"66", "64", "68", "68", "70", "66"});
  type(3, same(6, "60"));
  type(4, same(3, "60"));
  save();

  // The next period by keys: the year one up, the season box to summer.
  auto* year = w->controlAs<QDateEdit>("DTP2");
  clickCentre(year);
  QTest::keyClick(year, Qt::Key_Up);
  auto* season = w->controlAs<QCheckBox>("CHK2");
  season->setFocus(Qt::TabFocusReason);
  QTest::keyClick(season, Qt::Key_Space);
  ASSERT_EQ(w->GETZEIT(), "2024SO");

  const std::pair<quint32, QString> later[] = {{b1, "60"}, {b2, "70"}};
  for (const auto& [r, v] : later) {
    SCOPED_TRACE(r);
    search(r == b1 ? "41" : "42");
    ASSERT_EQ(w->recordNumber(), r);
    for (int k = 2; k <= 3; ++k) {
      TC2_PAGE1* p = w->tcPage(k);
      EXPECT_EQ(p->label("TXT1")->text(), "1");
      for (int i = 4; i <= 15; ++i) {
        EXPECT_TRUE(p->field(i)->text().isEmpty()) << "page " << k << " field " << i;
        EXPECT_FALSE(p->field(i)->isEnabled()) << "page " << k << " field " << i;
      }
    }
    type(1, same(6, v));
    for (int k = 2; k <= 4; ++k) type(k, same(3, v));
    save();
  }

  // Every stored record, by hand: 60 in every field is 60 %, 180 of 300,
  // grade 4; 70 is 210, grade 3; the rows 66 64 68 / 68 70 66 average 67
  // per examiner, 201 of 300, grade 3. Points = sum x page weight / 100.
  struct Stored {
    quint32 r;
    QStringList pages;
    QString anford;
  };
  const Stored stored[] = {
      {a,
       {page(same(6, "60"), 50, "  90,00450,000"), page({"66", "64", "68", "68", "70", "66"}, 20, "  40,20320,000"),
        page(same(6, "60"), 20, "  36,00420,000"), page(same(3, "60"), 10, "  18,00410,000")},
       "2221"},
      {b1,
       {page(same(6, "60"), 50, "  90,00450,000"), page(same(3, "60"), 20, "  36,00420,000"),
        page(same(3, "60"), 20, "  36,00420,000"), page(same(3, "60"), 10, "  18,00410,000")},
       "2111"},
      {b2,
       {page(same(6, "70"), 50, " 105,00350,000"), page(same(3, "70"), 20, "  42,00320,000"),
        page(same(3, "70"), 20, "  42,00320,000"), page(same(3, "70"), 10, "  21,00310,000")},
       "2111"},
  };
  for (const Stored& s : stored)
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(field(s.r, QStringLiteral("G%1_G").arg(k)), s.pages[k - 1]) << "record " << s.r << " page " << k;
      EXPECT_EQ(field(s.r, "ANFORD").mid(5, 4), s.anford) << "record " << s.r;
      EXPECT_EQ(field(s.r, "OK"), "T") << "record " << s.r;
    }
}

// The oral supplementary examination is offered as soon as the points typed
// for a new examinee call for it, under both regulations, while entering
// ("immer Rechnen") and after "Rechne"; the pages' lamps turn green as their
// rows fill.
TEST_F(Erf2Save, TheOralExaminationIsOfferedWhileANewExamineeIsEntered) {
  struct Case {
    const char* name;
    bool it;             // an IT trade, the rules of 1999
    bool alwaysCompute;  // "immer Rechnen" ticked, else "Rechne" at the end
    QString pages[4];    // the value of every field of pages 1-4
    bool offered[3];     // "geführt" enabled on pages 2-4
  };
  // 2008: grades 6, 3, 3 (20 % and 70 %) with the customer order at 60 %:
  // only page 2. 1999: "Summe B2" 20 x 0,2 x 3 + 70 x 0,2 x 3 + 70 x 0,1 x 3 = 75 of 150: all three.
  const Case cases[] = {
      {"2008 while typing", false, true, {"60", "20", "70", "70"}, {true, false, false}},
      {"2008 after Rechne", false, false, {"60", "20", "70", "70"}, {true, false, false}},
      {"1999 while typing", true, true, {"60", "20", "70", "70"}, {true, true, true}},
      {"1999 after Rechne", true, false, {"60", "20", "70", "70"}, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    G().GCBERUF = c.it ? "6" : "1";
    if (c.it) weights2("2024SO/G22024SO6");
    const quint32 r = add2({{{"BERUF", G().GCBERUF}, {"PNR_G", c.it ? "61" : "11"}, {"G1_G", ""}, {"G2_G", ""},
                             {"G3_G", ""}, {"G4_G", ""}},
                            {{"VNEU", !c.it}}});
    openWindow();
    w->controlAs<QCheckBox>("CHK1")->setChecked(c.alwaysCompute);
    load(r);
    G().GLRECHNEN = c.alwaysCompute;  // the load's own recalculation is done
    for (int k = 2; k <= 4; ++k) EXPECT_FALSE(w->tcPage(k)->box("CHK1")->isEnabled()) << "nothing typed, page " << k;
    for (int k = 1; k <= 4; ++k) {
      TC2_PAGE1* p = w->tcPage(k);
      const int fields = 3 * p->label("TXT1")->text().toInt();
      for (int i = 1; i <= fields; ++i) enter(p, i, c.pages[k - 1]);
    }
    if (!c.alwaysCompute) w->PSHRECHNE(false);
    for (int k = 1; k <= 4; ++k) {
      EXPECT_TRUE(w->tabOk(k)) << "page " << k;
      EXPECT_EQ(w->tcPage(k)->lamp(), 1) << "page " << k;
    }
    for (int k = 2; k <= 4; ++k)
      EXPECT_EQ(w->tcPage(k)->box("CHK1")->isEnabled(), c.offered[k - 2]) << "page " << k << " grades " << w->NOTEN().toStdString();
    G().GLGEAENDERT = false;
    w.reset();
  }
}

// "Felder leeren" leaves the window as a freshly opened one looks: the panel
// white and empty, no recalculation, test examinee, result or print.
TEST_F(Erf2Save, FelderLeerenLeavesTheWindowAsFreshlyOpened) {
  // A part-1 credit of 10: the final value 46 fails and shows red.
  const quint32 r = add2({{{"PP", "10,00"}, {"PP_G", "36,00"}}});
  openWindow();
  showActive(w.get());
  auto snapshot = [&] {
    QStringList s;
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 27, 28, 30, 31,
                  32, 33, 34, 35, 51, 122, 300}) {
      const QString name = QStringLiteral("TXT%1").arg(n);
      s << name + "=" + cap(name) + "/" + colour(name).name();
    }
    for (const char* b : {"PSHRECHNE", "PSHTEST", "PSHWERT", "PSHDRUCK", "PSHSAVE", "PSHCLEAR", "PSHSUCH", "PSHNOTIZ"})
      s << QString::fromLatin1(b) + (enabled(QLatin1String(b)) ? "+" : "-");
    for (int k = 1; k <= 4; ++k) s << QStringLiteral("lamp%1=%2").arg(k).arg(w->tcPage(k)->lamp());
    for (int k = 1; k <= 3; ++k)
      s << QStringLiteral("examiner%1=").arg(k) + w->controlAs<QComboBox>(QStringLiteral("CBEX%1").arg(k))->currentText();
    s << QStringLiteral("page=%1").arg(w->TAB()->currentIndex());
    s << QStringLiteral("focus=") + (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    return s;
  };
  const QStringList opened = snapshot();
  load(r);
  // The clerk has picked examiners and looked at another page.
  for (int k = 1; k <= 3; ++k)
    w->controlAs<QComboBox>(QStringLiteral("CBEX%1").arg(k))->setEditText(QStringLiteral("Prüfer %1").arg(k));
  w->TAB()->setCurrentIndex(2);
  ASSERT_EQ(colour("TXT28"), G().GOBRUSHROT);
  ASSERT_TRUE(enabled("PSHRECHNE"));
  ASSERT_TRUE(enabled("PSHTEST"));
  G().GLGEAENDERT = false;
  clickCentre(w->control("PSHCLEAR"));
  EXPECT_EQ(snapshot(), opened);
  EXPECT_FALSE(w->testExaminee());
}
