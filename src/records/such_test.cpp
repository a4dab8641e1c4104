// Examinee window: list filters and order, picker hand-back, record form,
// sorting, save with its refusals, stale record numbers, deletion and the
// task tables, swap-out and service export.
#include "records/avnrwechsel.h"
#include "grading/pagerecords.h"
#include "records/records_testing.h"
#include "tables/attempts_testing.h"
#include "platform/base/text.h"
#include "platform/os/datagate.h"
#include "platform/os/ownwork.h"
#include "platform/os/trust.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/filelock.h"
#include "tables/changejournal.h"
#include "tables/twostarts_testing.h"
#include "testsupport/colleague.h"
#include "testsupport/linkkill.h"

#include <QApplication>
#include <QTest>
#include <QSet>
#include <QDirIterator>
#include <QScopedValueRollback>
#include <QProcess>

using namespace qv;
using namespace qv::records::testing;
using xbase::Driver;
using xbase::Table;

TEST_F(Such, FilterSettingsGiveExactRowsOrderAndCaption) {
  make(listFixture());
  struct Case {
    const char* what;
    std::optional<bool> db;
    int mode;
    QString period;
    bool part2, repeaters, locked, trade;
    QString group;
    QStringList rows;
    QString caption;
  };
  const QList<Case> cases = {
      {"all periods, part 1", true, 1, "2023SO", false, false, false, false, "",
       {"Dorn", "Cramer", "Horn", "Adler", "Fink", "Berg", "Gans"}, "Datenbank-Suche nach Prüflingen QV1 "},
      {"one year lists both seasons", true, 2, "2023SO", false, false, false, false, "",
       {"Horn", "Adler", "Fink", "Berg", "Gans"}, "Datenbank-Suche nach Prüflingen QV1 2023"},
      {"one period 2023SO", true, 3, "2023SO", false, false, false, false, "", {"Horn", "Adler", "Fink"},
       "Datenbank-Suche nach Prüflingen QV1 2023SO"},
      {"one period 2023WI, part 2", true, 3, "2023WI", true, false, false, false, "", {"Berg", "Gans"},
       "Datenbank-Suche nach Prüflingen QV2 2023WI"},
      {"locked shown with CHK13", true, 3, "2023SO", false, false, true, false, "", {"Horn", "Adler", "Eck", "Fink"}, ""},
      {"group 1 is not 10", true, 2, "2023SO", false, false, false, false, "1", {"Horn", "Adler", "Fink", "Gans"}, ""},
      {"group 10", true, 1, "", false, false, false, false, "10", {"Berg"}, ""},
      {"trade only", true, 2, "2023SO", false, false, false, true, "", {"Horn", "Adler", "Fink", "Berg"}, ""},
      {"repeaters", true, 1, "", false, true, false, false, "", {"Horn"}, ""},
      {"nothing passes", true, 3, "2019SO", false, false, false, false, "", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SAVEREG_HKCU("PrSperre", c.locked ? "TRUE" : "FALSE");
    SAVEREG_HKCU("BerufSelekt", c.trade ? "TRUE" : "FALSE");
    G().GCLISTEGRUPPE = c.group;
    SUCH_WND w(&shell);
    ASSERT_TRUE(w.SETUP(c.db, c.mode, c.period, c.part2, c.repeaters));
    EXPECT_EQ(names(w), c.rows);
    EXPECT_EQ(label(w, "TXT101"), QString::number(c.rows.size()));
    EXPECT_EQ(label(w, "TXT103"), "8");
    if (!c.caption.isEmpty()) { EXPECT_EQ(w.windowTitle(), c.caption); }
    if (c.rows.isEmpty()) {
      EXPECT_TRUE(w.listModel()->placeholder());
      EXPECT_EQ(w.listModel()->cellText(0, ExamineeRow::NAME), "kein Eintrag");
      EXPECT_FALSE(on(w, "LISTVIEW1"));
    }
  }
}

TEST_F(Such, RowsCarryMarkersTradeNamesAndPassMark) {
  auto fixture = listFixture();
  fixture[0]["BERUF"] = "9";
  make(fixture);
  SAVEREG_HKCU("PrSperre", "TRUE");
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true, 3, QString("2023SO"), true));
  const auto& rows = w.list();
  ASSERT_EQ(names(w), QStringList({"Horn", "Adler", "Eck", "Fink"}));
  // Horn stores OK but has no part-2 pages: no verdict of today, the stored
  // OK is named in brackets.
  EXPECT_EQ(rows[0][ExamineeRow::OK], "(OK)");
  EXPECT_EQ(rows[0][ExamineeRow::WH], "1");
  EXPECT_EQ(rows[0][ExamineeRow::TEIL], "1");
  EXPECT_EQ(rows[1][ExamineeRow::BERUF], "unbekannt");
  EXPECT_EQ(rows[2][ExamineeRow::AVNR], "* 1005");
  EXPECT_EQ(rows[3][ExamineeRow::AVNR], "1006") << "closed in one part only: no marker";
  EXPECT_EQ(rows[3][ExamineeRow::BERUF], "Energie- und Gebäudetechnik");
  EXPECT_EQ(rows[0][ExamineeRow::PRNR], "3    ") << "full field width";
  EXPECT_EQ(rows[0].recno, 8u);
}

TEST_F(Such, SwitchesPersistAndPickerPinsTrade) {
  make(listFixture());
  SAVEREG_HKCU("BerufSelekt", "FALSE");
  {
    SUCH_WND w(&shell);
    ASSERT_TRUE(w.SETUP(true, 2, QString("2023SO"), true));
    box(w, "CHK12")->setChecked(true);
    w.BUTTONCLICK("CHK12");
    EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "BerufSelekt", false), "TRUE");
    EXPECT_TRUE(box(w, "RB1")->isChecked()) << "back to all periods of part 1";
    EXPECT_FALSE(box(w, "CHK8")->isChecked());
    box(w, "CHK14")->setChecked(true);
    w.BUTTONCLICK("CHK14");
    EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "SortName", false), "TRUE");
    EXPECT_EQ(names(w), QStringList({"Adler", "Berg", "Cramer", "Dorn", "Fink", "Horn"}));
  }
  SAVEREG_HKCU("BerufSelekt", "FALSE");
  FakeOwner owner(&shell, "QV1");
  SUCH_WND picker(&owner);
  ASSERT_TRUE(picker.SETUP({}, 3, QString("2023WI"), false));
  EXPECT_TRUE(box(picker, "CHK12")->isChecked());
  EXPECT_FALSE(on(picker, "CHK12"));
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "BerufSelekt", false), "FALSE");
  EXPECT_EQ(names(picker), QStringList({"Berg"}));
  EXPECT_FALSE(on(picker, "PSHDELVIEW"));
  EXPECT_FALSE(picker.control("TXT17")->isHidden());
}

TEST_F(Such, PickerHandsBackInOrderOrRefuses) {
  make(listFixture());
  G().GCZEITQV1 = "2023WI";
  G().GCZEITQV2 = "2023WI";
  {
    FakeOwner qv1(&shell, "QV1");
    SUCH_WND w(&qv1);
    ASSERT_TRUE(w.SETUP({}, 1, QString("2023SO"), false));
    ASSERT_EQ(names(w), QStringList({"Dorn", "Cramer", "Horn", "Adler", "Fink", "Berg"}));
    test::boxes().clear();
    w.LISTVIEWMOUSEBUTTONDOUBLECLICK(1);  // 2022WI: earlier year
    EXPECT_EQ(captions(), QStringList({"Problem"}));
    EXPECT_TRUE(lastText().startsWith("Der Prüfling hat einen nicht zulässigen Prüfzeitraum !"));
    EXPECT_FALSE(w.isEnded());
    w.LISTVIEWMOUSEBUTTONDOUBLECLICK(0);  // no period: refused with the period text
    EXPECT_FALSE(w.isEnded());
    w.LISTVIEWMOUSEBUTTONDOUBLECLICK(3);  // 2023SO passes against 2023WI
    EXPECT_TRUE(w.isEnded());
    EXPECT_EQ(qv1.calls, QStringList({"UPDATEZEIT 2023SO", "UPDATESLE2 5    ", "SUCHRECNO 1"}));
  }
  {
    FakeQV2 qv2(&shell, "QV2");
    SUCH_WND w(&qv2);
    ASSERT_TRUE(w.SETUP({}, 3, QString("2023WI"), false));
    test::boxes().clear();
    w.LISTVIEWMOUSEBUTTONDOUBLECLICK(0);
    EXPECT_TRUE(lastText().startsWith("Sie riefen die Suche aus dem QV2-Erfassungsfenster auf."));
    EXPECT_TRUE(qv2.calls.isEmpty());
    ASSERT_TRUE(w.SETUP({}, 3, QString("2023WI"), true));
    w.LISTVIEWMOUSEBUTTONDOWN(0);
    w.LISTVIEWMOUSEBUTTONDOUBLECLICK(0);
    EXPECT_EQ(qv2.calls, QStringList({"VERORDNUNG 1", "UPDATEZEIT 2023WI", "UPDATESLE2 12   ", "SUCHRECNO 2"}));
  }
  {
    SAVEREG_HKCU("PrSperre", "TRUE");
    FakeAvnr avnr(&shell);
    SUCH_WND w(&avnr);
    ASSERT_TRUE(w.SETUP({}, 3, QString("2023SO"), true));
    test::boxes().clear();
    w.LISTVIEWMOUSEBUTTONDOUBLECLICK(2);
    EXPECT_EQ(captions().first(), "Hinweis") << "the lock notice";
    EXPECT_EQ(avnr.calls, QStringList({"UPDATE1 Eck" + QString(37, ' ') + "|* 1005|5"}));
    EXPECT_TRUE(shell.children.isEmpty());
  }
  {
    PlainOwner plain(&shell);
    SUCH_WND w(&plain);
    ASSERT_TRUE(w.SETUP({}, 1, QString("2023SO"), false));
    ASSERT_EQ(shell.children.size(), 1);
    test::boxes().clear();
    w.LISTVIEWMOUSEBUTTONDOUBLECLICK(0);
    EXPECT_EQ(captions(), QStringList({"Prüfnummer"}));
    EXPECT_TRUE(w.isEnded());
    EXPECT_TRUE(shell.children.isEmpty());
  }
  SUCH_WND db(&shell);
  ASSERT_TRUE(db.SETUP(true));
  db.LISTVIEWMOUSEBUTTONDOWN(3);
  db.LISTVIEWMOUSEBUTTONDOUBLECLICK(3);
  EXPECT_FALSE(db.isEnded());
  EXPECT_EQ(edit(db, "SLE2")->text(), "Adler");
}

TEST_F(Such, NewRecordDefaultsPlacesAndAuto) {
  QList<Rec> many;
  for (int i = 0; i < 41; ++i) many << person(QString("P%1").arg(i, 2, 10, QChar('0')), QString("A%1").arg(1000 + i), "2023SO", QString::number(i));
  make(many);
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true));
  w.PSHNEU();
  EXPECT_TRUE(w.newRecordMode());
  EXPECT_EQ(w.controlAs<desktop::DatePicker>("DTP5")->date().year(), 2024);
  EXPECT_EQ(box(w, "CHK5")->text(), "SOMMER [W]");
  EXPECT_EQ(w.controlAs<desktop::DatePicker>("DTP6")->date(), QDate(2025, 7, 18));
  EXPECT_EQ(box(w, "CHK6")->text(), "SOMMER [W]");
  EXPECT_EQ(w.controlAs<desktop::DatePicker>("DTP2")->date(), QDate(2024, 1, 15));
  EXPECT_TRUE(box(w, "CHK11")->isChecked());
  EXPECT_FALSE(on(w, "LISTVIEW1"));
  edit(w, "SLE13")->setText("3");
  box(w, "CHK3")->setChecked(true);
  w.BUTTONCLICK("CHK3");
  EXPECT_EQ(edit(w, "SLE9")->text(), "042");
  test::boxes().clear();
  edit(w, "SLE13")->setText("7");
  EXPECT_EQ(captions(), QStringList({"Wichtiger Hinweis", "Hinweis"}));
  EXPECT_EQ(test::boxes().shown()[1].text, "nur 1 bis 5 erlaubt");
  EXPECT_EQ(edit(w, "SLE13")->text(), "2");
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "PruefNrLaengeT1", false), "2");
  EXPECT_EQ(test::screenshot(&w, "such_wnd_new").isEmpty(), false);

  // "Ende": the new record is cancelled first, the window stays open.
  test::boxes().clear();
  w.PSHCANCEL();
  EXPECT_EQ(captions(), QStringList({"Neuer Datensatz"}));
  EXPECT_FALSE(w.isEnded());
  EXPECT_TRUE(edit(w, "SLE13")->text() == "2");
  w.PSHCANCEL();
  EXPECT_TRUE(w.isEnded());
}

TEST_F(Such, EndAsksOnceForChangesAndPreviewClosesAtOnce) {
  make(listFixture());
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true));
  EXPECT_EQ(shell.children.size(), 1);
  w.LISTVIEWMOUSEBUTTONDOWN(3);
  EXPECT_TRUE(w.control("TXT17")->isHidden());
  EXPECT_EQ(label(w, "TXT102"), "1");
  EXPECT_TRUE(on(w, "PSHDEL"));
  edit(w, "SLE3")->setText("Neue Straße 1");
  EXPECT_TRUE(on(w, "PSHSAVE"));
  test::screenshot(&w, "such_wnd_record");
  test::boxes().clear();
  w.PSHCANCEL();
  EXPECT_EQ(captions(), QStringList({"Hinweis"}));
  EXPECT_FALSE(w.isEnded());
  w.PSHCANCEL();
  EXPECT_TRUE(w.isEnded());
  EXPECT_TRUE(shell.children.isEmpty());

  SUCH_WND again(&shell);
  ASSERT_TRUE(again.SETUP(true));
  again.LISTVIEWMOUSEBUTTONDOWN(3);
  edit(again, "SLE3")->setText("x");
  test::boxes().clear();
  again.ICONIZECHILD();
  EXPECT_TRUE(again.isEnded());
  EXPECT_TRUE(captions().isEmpty());
}

TEST_F(Such, TradeMoveAndClosedRecords) {
  auto fixture = listFixture();
  fixture[6]["VNEU"] = true;  // Gans, trade 2
  auto closed = person("Igel", "1009", "2023SO", "4", "1", "7");
  closed["ZU1"] = true;
  closed["ZU2"] = true;
  fixture << closed;
  make(fixture);
  SAVEREG_HKCU("PrSperre", "TRUE");
  G().GCBERUF = "6";
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true, 1, QString(), true));
  const int gans = int(names(w).indexOf("Gans"));
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  w.LISTVIEWMOUSEBUTTONDOWN(gans);
  EXPECT_EQ(field(7, "BERUF"), "6");
  EXPECT_EQ(field(7, "VNEU"), "F");
  EXPECT_EQ(tones, (std::vector<std::pair<int, int>>{{800, 150}}));
  // A finished examinee is shown as he is, without the trade question.
  const int igel = int(names(w).indexOf("Igel"));
  test::boxes().clear();
  w.LISTVIEWMOUSEBUTTONDOWN(igel);
  EXPECT_FALSE(captions().contains("Hinweis"));
  EXPECT_EQ(field(9, "BERUF"), "7");
  EXPECT_EQ(edit(w, "SLE2")->text(), "Igel");
}

TEST_F(Such, SortKeysOrderNumbersAndMarks) {
  ExamineeRows rows;
  auto row = [](QString nr, QString avnr, QString ok, quint32 rec) {
    ExamineeRow r;
    r.set(ExamineeRow::PRNR, nr.leftJustified(5));
    r.set(ExamineeRow::AVNR, avnr);
    r.set(ExamineeRow::OK, ok);
    r.set(ExamineeRow::NAME, QString("Same").leftJustified(40));
    r.recno = rec;
    return r;
  };
  rows << row("100", "45", "", 3) << row("012", "123", "OK", 2) << row("5", "* 2", "", 1) << row("", "9", "OK", 4);
  auto order = [&](records::SortColumn c) {
    records::sortRows(rows, c);
    QList<quint32> out;
    for (const auto& r : rows) out << r.recno;
    return out;
  };
  EXPECT_EQ(order(records::SortColumn::PrNr), QList<quint32>({4, 1, 2, 3}));
  EXPECT_EQ(order(records::SortColumn::AvNr), QList<quint32>({1, 2, 3, 4}));
  const auto best = order(records::SortColumn::Best);
  EXPECT_EQ(QSet<quint32>(best.begin(), best.begin() + 2), QSet<quint32>({2, 4})) << "passed first";
  EXPECT_EQ(order(records::SortColumn::Name), QList<quint32>({1, 2, 3, 4}));
  EXPECT_EQ(records::zeroFilled("12   "), "00012");

  make(listFixture());
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true, 2, QString("2023SO")));
  w.LISTVIEWCOLUMNCLICK(ExamineeRow::PRNR);
  EXPECT_EQ(names(w), QStringList({"Horn", "Adler", "Fink", "Gans", "Berg"}));
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  EXPECT_EQ(edit(w, "SLE2")->text(), "Horn");
  w.LISTVIEWKEYDOWN();
  EXPECT_TRUE(edit(w, "SLE2")->text().isEmpty());
  EXPECT_TRUE(edit(w, "SLE2")->isReadOnly());
}

TEST_F(Such, SaveNewRecordGetsIdentifiers) {
  make(listFixture());
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true));
  w.PSHNEU();
  edit(w, "SLE1")->setText("2001");
  edit(w, "SLE2")->setText("Neumann");
  edit(w, "SLE9")->setText("5");
  test::boxes().clear();
  w.PSHSAVE();
  EXPECT_EQ(field(9, "PERSNR").trimmed(), "A2001_000");
  const QString tindex = field(9, "TINDEX");
  EXPECT_EQ(tindex.size(), 25);
  EXPECT_EQ(tindex, "20240115_090807_000009_00");
  EXPECT_EQ(open()->getNumber("VRECNO"), 0.0);
  EXPECT_EQ(field(9, "PNR").trimmed(), "05");
  EXPECT_EQ(field(9, "BERUF"), "1");
  EXPECT_EQ(field(9, "JAHR"), "2024SO");
  EXPECT_TRUE(G().GLDATENGEAENDERT);
  EXPECT_FALSE(w.newRecordMode());
}

TEST_F(Such, ANewExamineeStoppedAfterAnyWriteIsThereWholeOrNotAtAll) {
  // The new examinee is filled in memory and appended whole with its keys:
  // a save stopped after any of its writes (as a killed program stops)
  // leaves no blank or half-filled record, and the tags find every record.
  make(listFixture());
  const auto start = test::snapshotTree(path);
  const auto run = [&] {
    SUCH_WND w(&shell);
    ASSERT_TRUE(w.SETUP(true));
    w.PSHNEU();
    edit(w, "SLE1")->setText("2001");
    edit(w, "SLE2")->setText("Neumann");
    edit(w, "SLE9")->setText("5");
    w.PSHSAVE();
  };
  const auto records = [&] {
    QVector<QStringList> out;
    auto t = open();
    for (quint32 r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      QStringList fields;
      for (int i = 0; i < t->fieldCount(); ++i) fields << t->getString(i);
      out << fields;
    }
    return out;
  };
  const QVector<QStringList> before = records();
  xbase::detail::setWriteLimitForTests(1 << 30);
  run();
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  DATABASECLOSE();
  const QVector<QStringList> after = records();
  ASSERT_EQ(after.size(), before.size() + 1);
  int olds = 0, news = 0;
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    tables::testkit::restoreTree(path, start);
    xbase::detail::setWriteLimitForTests(n);
    run();
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    tables::testkit::startUp(path);
    const QVector<QStringList> now = records();
    if (now == before) ++olds;
    else if (now == after) ++news;
    else ADD_FAILURE() << "neither the old table nor the one with the whole new examinee";
    EXPECT_EQ(tables::testkit::tagsMisfit(path), QString());
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

TEST_F(Such, SaveRefusalsWriteNothing) {
  auto fixture = listFixture();
  auto rival1 = person("Rival", "3001", "2023SO", "20");
  rival1["ZU1"] = true;
  auto closedBoth = person("Done", "3002", "2023SO", "21");
  closedBoth["ZU1"] = true;
  closedBoth["ZU2"] = true;
  auto repeat = person("Again", "3003", "2023SO", "22");
  repeat["WH"] = "11";
  auto stored05 = person("Null", "3004", "2024SO", "05");
  auto finished = person("Fertig", "3005", "2023SO", "23");
  finished["ZU1"] = true;
  finished["ZU2"] = true;
  fixture << rival1 << closedBoth << repeat << stored05 << finished;
  make(fixture);
  struct Case {
    const char* what;
    QString avnr, name, pnr;
    QList<int> answers;
    QString caption;  // the box that refuses
    bool written;
  };
  const QList<Case> cases = {
      {"blank", "   ", "X", "1", {}, "Fehler", false},
      {"inner blank", "12 34", "X", "1", {}, "Fehler", false},
      {"three characters", "123", "X", "1", {}, "Hinweis", false},
      {"rival closed in one part", "3001", "X", "1", {}, "Suche", false},
      {"closed in both parts is no rival", "3002", "Y", "31", {}, "", true},
      {"repeat record is no rival", "3003", "Z", "32", {}, "", true},
      {"name question No", "4001", "adler ", "33", {desktop::No}, "Hinweis und Anfrage", false},
      {"5 finds a stored 05", "4002", "Q", "5", {desktop::No}, "Suche im Index QV1", false},
  };
  quint32 count = 13;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SUCH_WND w(&shell);
    ASSERT_TRUE(w.SETUP(true));
    w.PSHNEU();
    edit(w, "SLE1")->setText(c.avnr);
    edit(w, "SLE2")->setText(c.name);
    edit(w, "SLE9")->setText(c.pnr);
    test::boxes().clear();
    for (int a : c.answers) test::boxes().answer(a);
    w.PSHSAVE();
    if (c.written) ++count;
    EXPECT_EQ(open()->recCount(), count);
    if (!c.caption.isEmpty()) {
      EXPECT_TRUE(captions().contains(c.caption)) << captions().join(",").toStdString();
      EXPECT_TRUE(w.newRecordMode());
      EXPECT_EQ(edit(w, "SLE2")->text(), c.name);
    }
  }
  // A record closed in both parts is refused after the questions.
  SAVEREG_HKCU("PrSperre", "TRUE");
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true, 3, QString("2023SO")));
  const int done = int(names(w).indexOf("Fertig"));
  w.LISTVIEWMOUSEBUTTONDOWN(done);
  edit(w, "SLE3")->setText("Weg 1");
  test::boxes().clear();
  w.PSHSAVE();
  EXPECT_TRUE(captions().contains("Prüfungsabschluss")) << captions().join(",").toStdString();
  EXPECT_EQ(field(13, "STRASSE").trimmed(), "");
}

TEST_F(Such, SaveFailureKeepsInputAndStaleNumbersAreCaught) {
  make(listFixture());
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true));
  w.LISTVIEWMOUSEBUTTONDOWN(3);  // Adler, record 1
  edit(w, "SLE3")->setText("Neue Straße");
  {
    // Another workstation holds the record lock: nothing is written.
    auto other = open();
    other->goTo(1);
    ASSERT_TRUE(other->lockRecord());
    test::boxes().clear();
    for (int i = 0; i < 3; ++i) test::boxes().answer(desktop::No);
    G().GLDATENGEAENDERT = false;
    w.PSHSAVE();
    EXPECT_TRUE(captions().contains("Fehler"));
    EXPECT_EQ(field(1, "STRASSE").trimmed(), "");
    EXPECT_EQ(edit(w, "SLE3")->text(), "Neue Straße");
    EXPECT_TRUE(on(w, "PSHSAVE"));
    EXPECT_FALSE(G().GLDATENGEAENDERT);
  }
  // Another workstation packs: record 1 now belongs to someone else.
  {
    auto other = open(true);
    other->goTo(1);
    other->deleteRecord();
    ASSERT_TRUE(other->pack());
  }
  test::boxes().clear();
  w.PSHSAVE();
  EXPECT_EQ(captions().first(), "Hinweis");
  EXPECT_EQ(field(1, "NAME").trimmed(), "Berg");
  EXPECT_EQ(field(1, "STRASSE").trimmed(), "");
  EXPECT_FALSE(names(w).contains("Adler")) << "the list was rebuilt";
}

// What the task-table index lists for an examinee, by the rules of the
// names (the period's two-digit year and season, the trade, "QV" and the
// part; the examinee's name part after the character 127; no "_LEER"
// master; plain files only), and the folder opened once for each listing
// however many names it holds.
TEST_F(Such, TaskTableIndexListsThePartsPlainTablesOpeningTheFolderOnce) {
  G().GCBERUF = "1";
  const QString folder = path + "2023SO/Tabellen/1_EnGeb/";
  const QString meier = QString("_Meier") + kMark + "1234.TAB";
  for (const QString& name : {"23SO1QV1_G1" + meier, "23SO1QV1_G2" + meier, "23SO1QV2_G1" + meier,
                              "22SO1QV1_G3" + meier, "23SO2QV1_G4" + meier, QString("23SO1QV1_G1_LEER.TAB"),
                              "23SO1QV1_G5_Meier" + QString(kMark) + "12345.TAB", "23SO1QV1_G6" + meier + ".txt"})
    test::writeFile(folder + name, "T;Aufgaben\r\n");
  ASSERT_TRUE(QDir().mkpath(folder + "23SO1QV1_G7" + meier));  // a folder under a table's name
  const QString part = records::tableNamePart("Meier", "1234");
  struct Case {
    const char* part;
    QStringList tables;
  } cases[] = {
      {"1", {"23SO1QV1_G1" + meier, "23SO1QV1_G2" + meier}},
      {"2", {"23SO1QV2_G1" + meier}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    records::TaskTableIndex index;
    EXPECT_EQ(index.tablesOf(c.part, "2023SO", part), c.tables);
    EXPECT_TRUE(index.takeRefusal(c.part, "2023SO").isEmpty());
  }
  // Forty more tables of others: the listing opens no more folders (with
  // plain files only, and with a folder under a table's name).
  const auto opensOfListing = [&] {
    records::TaskTableIndex index;
    const qint64 before = os::detail::folderOpensForTests();
    index.tablesOf("1", "2023SO", part);
    return os::detail::folderOpensForTests() - before;
  };
  const qint64 fewWithFolder = opensOfListing();
  ASSERT_TRUE(QDir(folder + "23SO1QV1_G7" + meier).removeRecursively());
  const qint64 few = opensOfListing();
  for (int i = 0; i < 40; ++i)
    test::writeFile(folder + QString("23SO1QV1_G1_Andere") + kMark + QString::number(5000 + i) + ".TAB", "T;\r\n");
  EXPECT_EQ(opensOfListing(), few);
  ASSERT_TRUE(QDir().mkpath(folder + "23SO1QV1_G7" + meier));
  EXPECT_EQ(opensOfListing(), fewWithFolder);
}

// A folder or a link under a table's name leaves the index to the slow
// listing as before (a link named in the refusal, a folder left out), and
// the index answers the same whether the folder's listing tells each name's
// kind or, as on some file servers, leaves every name to be looked at.
TEST_F(Such, TaskTableIndexAnswersTheSameWhetherTheListingTellsTheKinds) {
  G().GCBERUF = "1";
  const QString folder = path + "2023SO/Tabellen/1_EnGeb/";
  const QString meier = QString("_Meier") + kMark + "1234.TAB";
  const QString part = records::tableNamePart("Meier", "1234");
  // His part-1 tables in the order of a sorted listing (case aside).
  QStringList partOne;
  for (const char* page : {"G1", "G2", "g3", "G4", "g5", "G6"}) partOne << "23SO1QV1_" + QString(page) + meier;
  // A name the index refuses: the link, and the sentence naming it and its target.
  // Names read from the share as a box shows them: one line read as written
  // (a task table's mark character as a blank).
  const auto refusal = [&](const QString& link) {
    return QString("Die Datei oder der Ordner >%1< im Datenpfad ist eine Verknüpfung auf >%2< und wird nicht benutzt.")
        .arg(base::oneLineAsWritten(folder + link), base::oneLineAsWritten(folder + partOne[0]));
  };
  const QString mineG7 = "23SO1QV1_G7" + meier, hisG8 = "23SO1QV1_G8_Andere" + QString(kMark) + "99.TAB";
  struct Case {
    const char* what;
    QString folderAt, linkAt;  // what stands under a table's name besides the plain tables
    QString refusal;
  } cases[] = {
      {"plain tables only", "", "", ""},
      {"a folder under his table's name", mineG7, "", ""},
      {"a link under his table's name", "", mineG7, refusal(mineG7)},
      {"a link under another's table's name", "", hisG8, refusal(hisG8)},
  };
  const struct KindsUnknown {
    ~KindsUnknown() { os::detail::setListedKindsUnknownForTests(false); }
  } reset;
  for (const Case& c : cases) {
    ASSERT_TRUE(QDir(path + "2023SO").removeRecursively());
    for (const QString& name : partOne + QStringList{"23SO1QV2_G1" + meier, "23SO1QV1_G1_Andere" + QString(kMark) + "99.TAB"})
      test::writeFile(folder + name, "T;Aufgaben\r\n");
    if (!c.folderAt.isEmpty()) {
      ASSERT_TRUE(QDir().mkpath(folder + c.folderAt));
    }
    if (!c.linkAt.isEmpty()) {
      ASSERT_TRUE(QFile::link(folder + partOne[0], folder + c.linkAt));
    }
    for (const bool told : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (told ? ", kinds told" : ", kinds looked at"));
      os::detail::setListedKindsUnknownForTests(!told);
      records::TaskTableIndex index;
      EXPECT_EQ(index.tablesOf("1", "2023SO", part), partOne);
      EXPECT_EQ(index.takeRefusal("1", "2023SO"), c.refusal);
      EXPECT_EQ(index.tablesOf("2", "2023SO", part), QStringList{"23SO1QV2_G1" + meier});
    }
  }
}

// A period code names a folder: four digits and "SO" or "WI", nothing else
// (no other season, no lower case, nothing before or after, no line end).
TEST_F(Such, APeriodCodeIsFourDigitsAndItsSeasonAlone) {
  G().GCBERUF = "1";
  const struct {
    const char* text;
    bool code;
  } cases[] = {{"2023SO", true}, {"1999WI", true},  {"2023so", false},   {"2023SU", false}, {"202SO", false},
               {"20230SO", false}, {"2O23SO", false}, {"2023SO\n", false}, {" 2023SO", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(records::isPeriodCode(c.text), c.code);
    EXPECT_EQ(records::tableFolder(c.text), c.code ? path + c.text + "/Tabellen/1_EnGeb/" : QString());
  }
}

TEST_F(Such, TaskTablesBelongByExactNamePart) {
  G().GCBERUF = "1";
  const QString folderSO = path + "2023SO/Tabellen/1_EnGeb/";
  const QString folderWI = path + "2023WI/Tabellen/1_EnGeb/";
  auto tab = [&](const QString& folder, const QString& part, const QString& avnr) {
    const QString name = "23" + folder.mid(path.size() + 4, 2) + "1QV" + part + "_G1_Meier" + kMark + avnr + ".TAB";
    test::writeFile(folder + name, "tab-" + avnr.toLatin1());
    return name;
  };
  const QString mine = tab(folderSO, "1", "1234");
  const QString his = tab(folderSO, "1", "12345");
  tab(folderSO, "2", "1234");
  test::writeFile(folderSO + "23SO1QV1_G1_LEER.TAB");

  records::TableChange c;
  c.oldName = "Meier";
  c.oldAvnr = "1234";
  c.newName = "Meier";
  c.newAvnr = "1299";
  c.oldPeriod1 = c.newPeriod1 = "2023SO";
  c.oldPeriod2 = c.newPeriod2 = "2023SO";
  records::followTaskTables(nullptr, c);
  EXPECT_TRUE(QFile::exists(folderSO + "23SO1QV1_G1_Meier" + kMark + "1299.TAB"));
  EXPECT_TRUE(QFile::exists(folderSO + his));
  EXPECT_FALSE(QFile::exists(folderSO + mine));

  // Move to 2023WI (Yes), with the name changed in the same save.
  c.oldAvnr = "1299";
  c.newAvnr = "1300";
  c.newPeriod1 = "2023WI";
  c.period1Changed = true;
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  tones.clear();
  records::followTaskTables(nullptr, c);
  EXPECT_EQ(tones, (std::vector<std::pair<int, int>>{{300, 100}}));
  EXPECT_TRUE(QFile::exists(folderWI + "23WI1QV1_G1_Meier" + kMark + "1300.TAB")) << "moved, then renamed";
  EXPECT_FALSE(QFile::exists(folderSO + "23SO1QV1_G1_Meier" + kMark + "1299.TAB"));
  EXPECT_TRUE(QFile::exists(folderSO + his));

  // A target that exists already is not overwritten; the source stays.
  test::writeFile(folderSO + "23SO1QV1_G2_Meier" + kMark + "12345.TAB", "his");
  test::writeFile(folderWI + "23WI1QV1_G2_Meier" + kMark + "12345.TAB", "keep");
  records::TableChange m;
  m.oldName = m.newName = "Meier";
  m.oldAvnr = m.newAvnr = "12345";
  m.oldPeriod1 = "2023SO";
  m.newPeriod1 = "2023WI";
  m.period1Changed = true;
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  records::followTaskTables(nullptr, m);
  EXPECT_EQ(test::readFile(folderWI + "23WI1QV1_G2_Meier" + kMark + "12345.TAB"), "keep");
  EXPECT_TRUE(QFile::exists(folderSO + "23SO1QV1_G2_Meier" + kMark + "12345.TAB"));
  EXPECT_TRUE(captions().contains("Problem"));

  // Cancel leaves, No deletes; bad periods are never folder names.
  EXPECT_FALSE(records::isPeriodCode(".."));
  EXPECT_FALSE(records::isPeriodCode("      "));
  EXPECT_TRUE(records::tableFolder("../x").isEmpty());
  EXPECT_TRUE(QFile::exists(folderWI + "23WI" + his.mid(4))) << "his other table moved";
  const QString hisOld = tab(folderSO, "1", "12345");
  records::TaskTableIndex index;
  records::removeTaskTables(nullptr, index, "Meier", "1234", "2023SO", "2023SO");
  EXPECT_TRUE(QFile::exists(folderSO + hisOld)) << "the namesake keeps his tables";
  EXPECT_FALSE(QFile::exists(folderSO + "23SO1QV2_G1_Meier" + kMark + "1234.TAB"));
  EXPECT_TRUE(QFile::exists(folderSO + "23SO1QV1_G1_LEER.TAB"));
}

TEST_F(Such, ARenameOrMoveStoppedAfterAnyWriteLeavesTheRecordWithItsTables) {
  // A name change in the window renames the examinee's task tables with the
  // record, a period change moves them (the clerk answers "move"), as one
  // noted change: stopped after any write, the next start finds the old
  // record with the old tables or the new one with the new tables, never a
  // record whose tables it no longer finds, nor tables in both periods.
  struct Case {
    const char* name;
    bool winter;  // part 1 moves from 2023SO to 2023WI
    const char* newFolder;
    const char* newPrefix;
  } cases[] = {
      {"a new name", false, "2023SO", "23SO"},
      {"a new name and period", true, "2023WI", "23WI"},
  };
  const auto pristine = test::snapshotTree(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tables::testkit::restoreTree(path, pristine);
    make(listFixture());
    G().GCBERUF = "1";
    const QString folder = path + "2023SO/Tabellen/1_EnGeb/";
    const QString target = path + c.newFolder + "/Tabellen/1_EnGeb/";
    for (const char* page : {"G1", "G2"})
      test::writeFile(folder + "23SO1QV1_" + page + "_Adler" + kMark + "1001.TAB", page);
    const auto start = test::snapshotTree(path);
    const auto run = [&] {
      SUCH_WND w(&shell);
      ASSERT_TRUE(w.SETUP(true));
      w.LISTVIEWMOUSEBUTTONDOWN(3);  // Adler, record 1
      edit(w, "SLE2")->setText("Adlerin");
      if (c.winter) {
        box(w, "CHK5")->setChecked(true);
        w.BUTTONCLICK("CHK5");
      }
      test::boxes().clear();
      test::boxes().answer(desktop::Yes);
      w.PSHSAVE();
    };
    const auto now = [&] {
      QStringList out{field(1, "NAME").trimmed() + "|" + field(1, "JAHR").trimmed()};
      for (const QString& dir : {folder, target})
        for (const QString& f : QDir(dir).entryList(QDir::Files | QDir::Hidden))
          if (!out.contains(f + "=" + QString::fromLatin1(test::readFile(dir + f)))) out << f + "=" + QString::fromLatin1(test::readFile(dir + f));
      return out;
    };
    const QStringList before = now();
    ASSERT_EQ(before, QStringList({"Adler|2023SO", "23SO1QV1_G1_Adler" + QString(kMark) + "1001.TAB=G1",
                                   "23SO1QV1_G2_Adler" + QString(kMark) + "1001.TAB=G2"}));
    xbase::detail::setWriteLimitForTests(1 << 30);
    run();
    const qint64 total = xbase::detail::writesForTests();
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    const QStringList after = now();
    // Worked out by hand: the new name part, the new period's prefix and folder.
    const QString p = c.newPrefix;
    ASSERT_EQ(after, QStringList({QString("Adlerin|") + c.newFolder, p + "1QV1_G1_Adlerin" + QString(kMark) + "1001.TAB=G1",
                                  p + "1QV1_G2_Adlerin" + QString(kMark) + "1001.TAB=G2"}))
        << test::boxes().captions().join('|').toStdString() << " / " << QString(lastText()).replace("\r\n", " ").toStdString();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size() == (c.winter ? 0 : 2));
    int olds = 0, news = 0;
    for (qint64 n = 0; n < total; ++n) {
      SCOPED_TRACE("stopped after write " + std::to_string(n));
      tables::testkit::restoreTree(path, start);
      xbase::detail::setWriteLimitForTests(n);
      run();
      xbase::detail::setWriteLimitForTests(-1);
      DATABASECLOSE();
      tables::testkit::startUp(path);
      const QStringList state = now();
      if (state == before) ++olds;
      else if (state == after) ++news;
      else ADD_FAILURE() << state.join(" ; ").toStdString();
      EXPECT_EQ(tables::testkit::tagsMisfit(path), QString());
    }
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
  }
}

// A number change in the window renames the examinee's task tables with the
// record, on a file server that refuses rename flags but keeps hard links:
// killed right after each link of a rename (the note's name, each table's
// new name), the next start finishes the change, each table under its one
// name.
TEST_F(Such, ANumberChangeKilledBetweenALinkAndItsUnlinkEndsWithOneNameEach) {
  make(listFixture());
  G().GCBERUF = "1";
  const QString folder = path + "2023SO/Tabellen/1_EnGeb/";
  for (const char* page : {"G1", "G2"}) test::writeFile(folder + "23SO1QV1_" + page + "_Adler" + kMark + "1001.TAB", page);
  const auto start = test::snapshotTree(path);
  const auto now = [&] {
    QStringList out{field(1, "AVNR").trimmed()};
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden)) out << f + "=" + QString::fromLatin1(test::readFile(folder + f));
    return out;
  };
  // Worked out by hand: the new number in the record and in both tables' names.
  const QStringList after{"1009", "23SO1QV1_G1_Adler" + QString(kMark) + "1009.TAB=G1", "23SO1QV1_G2_Adler" + QString(kMark) + "1009.TAB=G2"};
  int kills = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed after link " + std::to_string(k));
    tables::testkit::restoreTree(path, start);
    const int code = test::killedAfterLink(k, [&] {
      SUCH_WND w(&shell);
      if (!w.SETUP(true)) return;
      w.LISTVIEWMOUSEBUTTONDOWN(3);  // Adler, record 1
      edit(w, "SLE1")->setText("1009");
      test::boxes().answer(desktop::Yes);
      w.PSHSAVE();
    });
    if (code == 1) break;
    ASSERT_EQ(code, 7);
    ++kills;
    tables::testkit::startUp(path);
    EXPECT_EQ(now().join(" ; ").toStdString(), after.join(" ; ").toStdString());
    EXPECT_EQ(test::manyNamed(path).join(" ; ").toStdString(), "");
  }
  EXPECT_GE(kills, 3);
}

TEST_F(Such, DeletionGuardsTheChain) {
  auto first = person("Kette", "5001", "2023SO", "1");
  first["ZU1"] = true;
  first["ZU2"] = true;
  auto r11 = person("Kette", "5001", "2023SO", "2");
  r11["WH"] = "11";
  r11["VRECNO"] = 1;
  r11["ZU1"] = true;
  r11["ZU2"] = true;
  auto r12 = person("Kette", "5001", "2023WI", "3");
  r12["WH"] = "12";
  r12["VRECNO"] = 2;
  make({first, r11, r12, person("Solo", "5002", "2023SO", "4")});
  SAVEREG_HKCU("PrSperre", "TRUE");
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true));
  for (const char* nr : {"1", "2"}) {
    const int at = int(std::find_if(w.list().begin(), w.list().end(), [&](const ExamineeRow& r) {
                         return r.recno == QString(nr).toUInt();
                       }) - w.list().begin());
    w.LISTVIEWMOUSEBUTTONDOWN(at);
    test::boxes().clear();
    w.PSHDEL();
    EXPECT_EQ(captions(), QStringList({"Satzfolge"}));
  }
  const int last = int(std::find_if(w.list().begin(), w.list().end(), [](const ExamineeRow& r) { return r.recno == 3; }) -
                       w.list().begin());
  w.LISTVIEWMOUSEBUTTONDOWN(last);
  test::boxes().clear();
  w.PSHDEL();
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  EXPECT_TRUE(test::boxes().shown()[0].text.startsWith("Sie möchten einen Wiederholer-Datensatz löschen !"));
  EXPECT_EQ(open()->recCount(), 3u);
  EXPECT_EQ(field(2, "ZU1"), "F");
  EXPECT_EQ(field(2, "ZU2"), "F");

  // The listed first attempts go; repeat records stay.
  SUCH_WND all(&shell);
  ASSERT_TRUE(all.SETUP(true));
  test::boxes().clear();
  all.PSHDELVIEW();
  EXPECT_TRUE(captions().contains("Hinweis")) << "the repeat record is refused";
  EXPECT_EQ(open()->recCount(), 1u);
  EXPECT_EQ(field(1, "WH"), "11");
}

TEST_F(Such, ARepeatDeletionStoppedAfterAnyWriteLeavesOneOpenAttempt) {
  // Deleting the repeat record reopens the earlier attempt, deletes the
  // repeat record and removes its task tables as one noted change: stopped
  // anywhere, the next start finds the old state or applies the note; never
  // an open attempt beside its follower, nor a closed attempt without one,
  // nor a deleted record whose tables stay (or the other way round).
  auto first = ketteFirst();
  first["ZU1"] = true;
  first["ZU2"] = true;
  make({first, ketteRepeat(), person("Solo", "5002", "2023SO", "4")});
  SAVEREG_HKCU("PrSperre", "TRUE");
  // The repeat record's part-2 tables in its own period's folder; a
  // stranger's table beside them stays.
  G().GCBERUF = "1";
  const QString folder2 = path + "2024SO/Tabellen/1_EnGeb/";
  const QString g1 = "24SO1QV2_G1_Kette" + QString(kMark) + "5001.TAB", g2 = "24SO1QV2_G2_Kette" + QString(kMark) + "5001.TAB",
                solo = "24SO1QV2_G1_Solo" + QString(kMark) + "5002.TAB";
  for (const QString& f : {g1, g2, solo}) test::writeFile(folder2 + f, f.left(20).toUtf8());
  const auto start = test::snapshotTree(path);
  // The examinees as the next start sees them: name, closed in both parts,
  // repeat mark; then the files of the part-2 folder (anything else there,
  // such as a copy left beside, shows too).
  const auto live = [&] {
    QStringList out;
    auto t = open();
    for (quint32 r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      if (t->deleted()) continue;
      out << t->getString("NAME").trimmed() + "|" + (t->getLogical("ZU1") && t->getLogical("ZU2") ? "zu" : "offen") + "|" +
                 t->getString("WH").trimmed();
    }
    for (const QString& f : QDir(folder2).entryList(QDir::Files | QDir::Hidden, QDir::Name)) out << f;
    return out;
  };
  const QStringList before{"Kette|zu|", "Kette|offen|21", "Solo|offen|", g1, solo, g2},
      after{"Kette|offen|", "Solo|offen|", solo};
  ASSERT_EQ(live(), before);
  const auto run = [&] {
    SUCH_WND w(&shell);
    ASSERT_TRUE(w.SETUP(true));
    const auto row = std::find_if(w.list().begin(), w.list().end(), [](const ExamineeRow& r) { return r.recno == 2; });
    ASSERT_NE(row, w.list().end());
    w.LISTVIEWMOUSEBUTTONDOWN(int(row - w.list().begin()));
    w.PSHDEL();
  };
  xbase::detail::setWriteLimitForTests(1 << 30);
  run();
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  DATABASECLOSE();
  ASSERT_EQ(live(), after);
  int olds = 0, news = 0;
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    tables::testkit::restoreTree(path, start);
    xbase::detail::setWriteLimitForTests(n);
    run();
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    tables::testkit::startUp(path);
    const QStringList now = live();
    if (now == before) ++olds;
    else if (now == after) ++news;
    else ADD_FAILURE() << now.join(" ; ").toStdString();
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

// The list's deletion of every listed examinee: each record goes with its
// task tables as one noted change, so stopped after any write, the next
// start finds every examinee with his tables or without both, never a
// deleted record whose tables stay.
TEST_F(Such, TheListsDeletionStoppedAfterAnyWriteLeavesNoTablesWithoutTheirRecord) {
  make({person("Erster", "5002", "2023SO", "1"), person("Zweiter", "5003", "2023SO", "2")});
  SAVEREG_HKCU("PrSperre", "TRUE");
  G().GCBERUF = "1";
  const QString folder1 = path + "2023SO/Tabellen/1_EnGeb/";
  const QString t1 = "23SO1QV1_G1_Erster" + QString(kMark) + "5002.TAB", t2 = "23SO1QV1_G1_Zweiter" + QString(kMark) + "5003.TAB";
  for (const QString& f : {t1, t2}) test::writeFile(folder1 + f, f.left(20).toUtf8());
  const auto start = test::snapshotTree(path);
  // Per examinee: whether his record stands and whether his table does.
  const auto live = [&] {
    QStringList out;
    QSet<QString> names;
    auto t = open();
    for (quint32 r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      if (!t->deleted()) names << t->getString("NAME").trimmed();
    }
    for (const auto& [name, table] : {std::pair{QString("Erster"), t1}, std::pair{QString("Zweiter"), t2}})
      out << name + (names.contains(name) ? "|Satz" : "|-") + (QFile::exists(folder1 + table) ? "|Tabelle" : "|-");
    for (const QString& f : QDir(folder1).entryList(QDir::Files | QDir::Hidden))
      if (f != t1 && f != t2) out << f;  // anything left beside
    return out;
  };
  ASSERT_EQ(live(), QStringList({"Erster|Satz|Tabelle", "Zweiter|Satz|Tabelle"}));
  const auto run = [&] {
    SUCH_WND all(&shell);
    ASSERT_TRUE(all.SETUP(true));
    all.PSHDELVIEW();
  };
  xbase::detail::setWriteLimitForTests(1 << 30);
  run();
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  DATABASECLOSE();
  ASSERT_EQ(live(), QStringList({"Erster|-|-", "Zweiter|-|-"}));
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    tables::testkit::restoreTree(path, start);
    xbase::detail::setWriteLimitForTests(n);
    run();
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    tables::testkit::startUp(path);
    for (const QString& line : live())
      EXPECT_TRUE(line.endsWith("|Satz|Tabelle") || line.endsWith("|-|-")) << line.toStdString();
  }
}

// The list's deletion notes its examinees in batches: one note for many
// examinees (each with his record and his tables in it), so that a long list
// costs a note per batch, not per examinee; every listed examinee goes with
// his tables, and nothing is left beside them. A batch takes at most four
// moves a record of the table and 256 more (half of a note's bound), so
// many tables per examinee split the list.
TEST_F(Such, TheListsDeletionNotesItsExamineesInBatches) {
  struct Case {
    int tablesEach;
    int notes;  // 150 records: 856 moves a batch; 6 tables each: 143 examinees, then 7
  };
  for (const Case& c : {Case{1, 1}, Case{6, 2}}) {
    SCOPED_TRACE(std::to_string(c.tablesEach) + " tables each");
    DATABASECLOSE();
    QList<Rec> people;
    const int n = 150;
    for (int i = 0; i < n; ++i)
      people << person(QString("P%1").arg(i, 3, 10, QChar('0')), QString::number(7000 + i), "2023SO", QString::number(i));
    make(people);
    SAVEREG_HKCU("PrSperre", "TRUE");
    G().GCBERUF = "1";
    const QString folder1 = path + "2023SO/Tabellen/1_EnGeb/";
    QDir(folder1).removeRecursively();
    for (int i = 0; i < n; ++i)
      for (int g = 1; g <= c.tablesEach; ++g)
        test::writeFile(folder1 + QString("23SO1QV1_G%1_P%2").arg(g).arg(i, 3, 10, QChar('0')) + QString(kMark) +
                            QString::number(7000 + i) + ".TAB",
                        "t");
    test::writeFile(folder1 + "23SO1QV1_G1_Fremd" + QString(kMark) + "9999.TAB", "bleibt");
    int notes = 0;
    tables::detail::setAfterNoteNamedForTests([&] { ++notes; });
    {
      SUCH_WND all(&shell);
      ASSERT_TRUE(all.SETUP(true));
      ASSERT_EQ(int(all.list().size()), n);
      all.PSHDELVIEW();
    }
    tables::detail::setAfterNoteNamedForTests({});
    DATABASECLOSE();
    EXPECT_EQ(open()->recCount(), 0u);
    EXPECT_EQ(QDir(folder1).entryList(QDir::Files | QDir::Hidden), QStringList({"23SO1QV1_G1_Fremd" + QString(kMark) + "9999.TAB"}));
    EXPECT_EQ(notes, c.notes);
    EXPECT_FALSE(QFileInfo::exists(tables::changeNotePath(path, "DEVUDAZI")));
  }
}

// A table whose name ends as two listed examinees' tables end (one name
// ends in "_" and the other's, the number the same), or that bears both
// parts' marks (both periods the same), is named twice in a list: it is
// noted once, and the list's deletion takes every listed examinee with all
// his tables and nothing beside them.
TEST_F(Such, TheListsDeletionNotesATableNamedTwiceOnce) {
  const QString stranger = "23SO1QV1_G1_Fremd" + QString(kMark) + "9999.TAB";
  struct Case {
    const char* what;
    QList<Rec> people;
    QStringList tables;  // theirs, in the folder of 2023SO
  } cases[] = {
      {"one name ends in the other's",
       {person("Meier", "5001", "2023SO", "1"), person("Anna_Meier", "5001", "2023SO", "2")},
       {"23SO1QV1_G1_Meier" + QString(kMark) + "5001.TAB", "23SO1QV1_G1_Anna_Meier" + QString(kMark) + "5001.TAB",
        "23SO1QV2_G2_Anna_Meier" + QString(kMark) + "5001.TAB"}},
      {"a name bearing the other part's mark",
       {person("X23SO1QV2", "5004", "2023SO", "1")},
       {"23SO1QV1_G1_X23SO1QV2" + QString(kMark) + "5004.TAB", "23SO1QV2_G1_X23SO1QV2" + QString(kMark) + "5004.TAB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DATABASECLOSE();
    make(c.people);
    SAVEREG_HKCU("PrSperre", "TRUE");
    G().GCBERUF = "1";
    const QString folder = path + "2023SO/Tabellen/1_EnGeb/";
    QDir(folder).removeRecursively();
    for (const QString& f : c.tables + QStringList{stranger}) test::writeFile(folder + f, "t");
    test::boxes().clear();
    {
      SUCH_WND all(&shell);
      ASSERT_TRUE(all.SETUP(true));
      ASSERT_EQ(int(all.list().size()), int(c.people.size()));
      all.PSHDELVIEW();
    }
    DATABASECLOSE();
    EXPECT_EQ(captions(), QStringList({"Anfrage", "Hinweis"})) << "the question and the chain check's notice alone";
    EXPECT_EQ(open()->recCount(), 0u);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{stranger});
    EXPECT_FALSE(QFileInfo::exists(tables::changeNotePath(path, "DEVUDAZI")));
  }
}

// Junk a colleague leaves under the note's name (his unreadable 0600 file,
// a folder, a file of another form) is named once and passed by: the list's
// deletion deletes every examinee chosen and packs the table. A note still
// to be taken (this user's, held by his program at work) stops it as before:
// nothing more is deleted while it stands, and the table is not packed.
TEST_F(Such, JunkUnderTheNotesNameKeepsNoListDeletionFromItsEnd) {
  const QString note = tables::changeNotePath(path, "DEVUDAZI");
  for (const int k : {0, 1, 2, 3}) {
    const bool held = k == 3;
    SCOPED_TRACE(held ? "a note held by a program at work" : test::junkText(test::Junk(k)));
    if (!held && !test::canPlayOtherUser()) continue;
    DATABASECLOSE();
    if (QFileInfo::exists(note)) test::setAside(note);  // each case's note another file: named once each
    make({person("Erster", "5002", "2023SO", "1"), person("Zweiter", "5003", "2023SO", "2")});
    SAVEREG_HKCU("PrSperre", "TRUE");
    G().GCBERUF = "1";
    os::UniqueFd holder;
    if (held) {
      auto t = open(true);
      ASSERT_NO_FATAL_FAILURE(tables::testkit::holdChangeNoteAtWork(*t, path, holder));
    } else {
      ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, test::kOfficeGid), 0);
      ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 03775), 0);
      ASSERT_TRUE(test::plantJunkAsColleague(note, test::Junk(k)));
    }
    test::boxes().clear();
    {
      SUCH_WND all(&shell);
      ASSERT_TRUE(all.SETUP(true));
      all.PSHDELVIEW();
    }
    DATABASECLOSE();
    auto t = open();
    ASSERT_TRUE(t);
    quint32 live = 0;
    for (quint32 r = 1; r <= t->recCount(); ++r) live += t->goTo(r) && !t->deleted();
    EXPECT_EQ(t->recCount(), held ? 2u : 0u);
    EXPECT_EQ(live, held ? 2u : 0u);
    EXPECT_TRUE(QFileInfo::exists(note));
    if (!held) {
      // Named once, in the first look of the run.
      int naming = 0;
      for (const auto& box : test::boxes().shown()) naming += box.text.contains(note);
      EXPECT_EQ(naming, 1);
    }
  }
}

// A part-2 repeat record keeps the part-1 period of the attempt before it, so
// the part-1 tables in that period's folder bear its name too: they are the
// reopened attempt's and stay; the repeat's own part-2 tables go.
TEST_F(Such, DeletingAPartTwoRepeatKeepsThePartOneTablesOfTheAttemptItReopens) {
  auto first = ketteFirst();
  first["JAHR_G"] = "2023SO";
  first["ZU1"] = true;
  first["ZU2"] = true;
  make({first, ketteRepeat()});
  SAVEREG_HKCU("PrSperre", "TRUE");
  G().GCBERUF = "1";
  const QString folder1 = path + "2023SO/Tabellen/1_EnGeb/", folder2 = path + "2024SO/Tabellen/1_EnGeb/";
  const QString part1 = "23SO1QV1_G1_Kette" + QString(kMark) + "5001.TAB",
                earlier2 = "23SO1QV2_G1_Kette" + QString(kMark) + "5001.TAB",
                own2 = "24SO1QV2_G1_Kette" + QString(kMark) + "5001.TAB";
  test::writeFile(folder1 + part1, "teil1");
  test::writeFile(folder1 + earlier2, "teil2-frueher");
  test::writeFile(folder2 + own2, "teil2-wiederholung");
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true));
  const auto row = std::find_if(w.list().begin(), w.list().end(), [](const ExamineeRow& r) { return r.recno == 2; });
  ASSERT_NE(row, w.list().end());
  w.LISTVIEWMOUSEBUTTONDOWN(int(row - w.list().begin()));
  w.PSHDEL();
  DATABASECLOSE();
  EXPECT_EQ(QDir(folder1).entryList(QDir::Files, QDir::Name), (QStringList{part1, earlier2}));
  EXPECT_TRUE(QDir(folder2).entryList(QDir::Files).isEmpty()) << QDir(folder2).entryList(QDir::Files).join(' ').toStdString();
  auto t = open();
  QStringList live;
  for (quint32 r = 1; r <= t->recCount(); ++r) {
    t->goTo(r);
    if (!t->deleted()) live << t->getString("NAME").trimmed() + "|" + (t->getLogical("ZU1") || t->getLogical("ZU2") ? "zu" : "offen");
  }
  EXPECT_EQ(live, QStringList{"Kette|offen"});
}

TEST_F(Such, ARepeatDeletionStoppedAnywhereLeavesEveryLinkNamingItsOwnExaminee) {
  // Deleting Hoffmann's repeat record packs the table: Hartmann's records
  // move up one place. Stopped after any write (inside the chain check
  // after the pack too), every VRECNO names an attempt of its own examinee,
  // and deleting Hartmann's repeat record then reopens Hartmann.
  const auto attempt = [](const char* name, const char* avnr, const char* tindex) {
    auto r = person(name, avnr, "2023SO", "1");
    r["TINDEX"] = tindex;
    r["ZU1"] = true;
    r["ZU2"] = true;
    return r;
  };
  const auto repeatOf = [](Rec r, quint32 previous, const char* tindex) {
    r["JAHR_G"] = "2024SO";
    r["WH"] = "21";
    r["VPJAHR"] = "2023SO";
    r["VRECNO"] = int(previous);
    r["ZU1"] = true;
    r["ZU2"] = false;
    r["TINDEX"] = tindex;
    return r;
  };
  const Rec fischer = person("Fischer", "6001", "2023SO", "2");
  const Rec hoffmann = attempt("Hoffmann", "6002", "20230101_101010_000002_00");
  const Rec hartmann = attempt("Hartmann", "6003", "20230101_101010_000004_00");
  make({fischer, hoffmann, repeatOf(hoffmann, 2, "20230101_101010_000002_01"), hartmann,
        repeatOf(hartmann, 4, "20230101_101010_000004_01"), person("Schulz", "6004", "2023SO", "3")});
  SAVEREG_HKCU("PrSperre", "TRUE");
  const auto start = test::snapshotTree(path);
  const auto linksOwn = [&] {
    QStringList wrong;
    auto t = open();
    for (quint32 r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      const quint32 v = quint32(t->getNumber("VRECNO"));
      if (t->deleted() || v == 0) continue;
      const QString name = t->getString("NAME").trimmed(), stem = t->getString("TINDEX").left(22);
      // Another record (an earlier attempt) of the same examinee and chain.
      if (v == r || !t->goTo(v) || t->eof() || t->deleted() || t->getString("NAME").trimmed() != name ||
          t->getString("TINDEX").left(22) != stem)
        wrong << name + " -> " + QString::number(v);
      t->goTo(r);
    }
    return wrong;
  };
  const auto remove = [&](const char* name) {
    SUCH_WND w(&shell);
    ASSERT_TRUE(w.SETUP(true));
    const auto row = std::find_if(w.list().begin(), w.list().end(), [&](const ExamineeRow& r) {
      return r[ExamineeRow::NAME].trimmed() == name && !r[ExamineeRow::WH].trimmed().isEmpty();
    });
    ASSERT_NE(row, w.list().end());
    w.LISTVIEWMOUSEBUTTONDOWN(int(row - w.list().begin()));
    w.PSHDEL();
  };
  xbase::detail::setWriteLimitForTests(1 << 30);
  remove("Hoffmann");
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  DATABASECLOSE();
  EXPECT_TRUE(linksOwn().isEmpty()) << linksOwn().join(", ").toStdString();
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    tables::testkit::restoreTree(path, start);
    xbase::detail::setWriteLimitForTests(n);
    remove("Hoffmann");
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    tables::testkit::startUp(path);
    EXPECT_TRUE(linksOwn().isEmpty()) << linksOwn().join(", ").toStdString();
  }
  // After the last stop: Hartmann's repeat record goes and Hartmann is open again.
  remove("Hartmann");
  DATABASECLOSE();
  auto t = open();
  bool hartmannOpen = false;
  for (quint32 r = 1; r <= t->recCount(); ++r) {
    t->goTo(r);
    if (t->deleted()) continue;
    EXPECT_NE(t->getString("WH").trimmed(), "21") << t->getString("NAME").toStdString();
    if (t->getString("NAME").trimmed() == "Hartmann") hartmannOpen = !t->getLogical("ZU1") && !t->getLogical("ZU2");
  }
  EXPECT_TRUE(hartmannOpen);
}

TEST_F(Such, ACarriedOverRecordKeepsItsLinkAcrossAColleaguesPack) {
  // The prepared record that took Adler's points names his old record; a
  // colleague's deletion packs the table; deleting the prepared record then
  // reopens Adler's old record, not another examinee's.
  auto old = person("Adler", "1001", "2023SO", "5");
  old["GGW"] = "77,5";
  old["PP"] = "80";
  make({person("Müller", "1000", "2023SO", "4"), old, person("Adler", "5000", "2024SO", "6"),
        person("Berg", "1002", "2023SO", "7")});
  SAVEREG_HKCU("PrSperre", "TRUE");
  ASSERT_TRUE(records::UEBERNAHME(nullptr, {2, 3, false, {}, true, false}).success());
  DATABASECLOSE();
  ASSERT_EQ(field(3, "VRECNO").trimmed(), "2");
  {
    // The colleague deletes Müller and packs.
    auto other = open(true);
    ASSERT_TRUE(other->goTo(1) && other->deleteRecord() && other->pack());
  }
  EXPECT_EQ(field(2, "VRECNO").trimmed(), "1") << "the link follows its record";
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true));
  const auto row = std::find_if(w.list().begin(), w.list().end(), [](const ExamineeRow& r) { return r.recno == 2; });
  ASSERT_NE(row, w.list().end());
  w.LISTVIEWMOUSEBUTTONDOWN(int(row - w.list().begin()));
  w.PSHDEL();
  DATABASECLOSE();
  auto t = open();
  QStringList open1;
  for (quint32 r = 1; r <= t->recCount(); ++r) {
    t->goTo(r);
    if (t->deleted()) continue;
    open1 << t->getString("NAME").trimmed() + "/" + t->getString("AVNR").trimmed() + "|" +
                 (t->getLogical("ZU1") || t->getLogical("ZU2") ? "zu" : "offen");
  }
  EXPECT_EQ(open1, (QStringList{"Adler/1001|offen", "Berg/1002|offen"}));
}

namespace {

// The swap-out tests' start: a data folder made anew, as a new start finds it.
void freshDataFolder(const QString& path) {
  QDir(path).removeRecursively();
  QDir().mkpath(G().GCTEMPPFAD);
  os::reopenDataRoot();
}

// The database window w listing group 7's examinees of 2023, part 2 (only
// repeaters as asked), n rows; the boxes cleared and the folder "export" of
// the data path chosen for the swap-out's picker.
void listGroup7(SUCH_WND& w, const QString& path, bool repeaters, qsizetype n) {
  G().GCLISTEGRUPPE = "7";
  ASSERT_TRUE(w.SETUP(true, 2, QString("2023SO"), true, repeaters));
  ASSERT_EQ(w.list().size(), n);
  test::boxes().clear();
  test::boxes().answerFile(path + "export");
}

} // namespace

TEST_F(Such, SwapOutUnderBothDrivers) {
  for (Driver driver : {Driver::Cdx, Driver::Ntx}) {
    SCOPED_TRACE(driver == Driver::Cdx ? "DBFCDX" : "DBFNTX");
    freshDataFolder(path);
    auto a = person("Meier", "1234", "2023SO", "1", "7");
    a["NOTIZ"] = "Notiz von Meier";
    a["WH"] = "21";
    auto b = person("Meier", "12345", "2023SO", "2", "7");
    b["WH"] = "21";
    make({a, b}, driver);
    const QString folder = path + "2023SO/Tabellen/1_EnGeb/";
    test::writeFile(folder + "23SO1QV2_G1_Meier" + kMark + "1234.TAB");
    test::writeFile(folder + "23SO1QV2_G1_Meier" + kMark + "12345.TAB");
    SUCH_WND w(&shell);
    ASSERT_NO_FATAL_FAILURE(listGroup7(w, path, true, 2));
    test::boxes().answer(desktop::Yes);  // create the folder
    test::boxes().answer(desktop::Ok);   // done
    test::boxes().answer(desktop::No);   // keep the examinees
    w.PSHAUSLAG();
    const QString stamp = "20240115_090807_AUS_2023_T2_WH_GRP7";
    const QString d = path + "export/" + stamp + "/";
    const QString dbf = d + "AUS_2023_T2_WH_GRP7.DBF";
    ASSERT_TRUE(QFile::exists(dbf)) << captions().join(",").toStdString();
    EXPECT_TRUE(QFile::exists(d + "AUS_2023_T2_WH_GRP7" + (driver == Driver::Cdx ? ".FPT" : ".DBT")));
    EXPECT_TRUE(QFile::exists(d + "2023SO_AUS_2023_T2_WH_GRP7/Tabellen/1_EnGeb/23SO1QV2_G1_Meier" + kMark + "1234.TAB"));
    EXPECT_TRUE(QFile::exists(d + "2023SO_AUS_2023_T2_WH_GRP7/Tabellen/1_EnGeb/23SO1QV2_G1_Meier" + kMark + "12345.TAB"));
    QStringList names;
    for (const auto& f : DBSTRUC_DEVUDAZI()) names << f.name;
    const QString fieldNames = names.join(',');
    QProcess py;
    py.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {"-c",
                         "import sys,dbfread\n"
                         "t=dbfread.DBF(sys.argv[1],encoding='cp850')\n"
                         "print(','.join(t.field_names))\n"
                         "for r in t: print(r['NAME'].strip(), r['AVNR'].strip(), r['WH'], r['NOTIZ'] or '')",
                         dbf});
    ASSERT_TRUE(py.waitForFinished(30000));
    const QString out = QString::fromUtf8(py.readAllStandardOutput());
    EXPECT_EQ(out.toStdString(), QString("%1\nMeier 1234 21 Notiz von Meier\nMeier 12345 21 \n").arg(fieldNames).toStdString())
        << py.readAllStandardError().toStdString();
    EXPECT_EQ(open()->recCount(), 2u) << "the examinee table is unchanged";
    EXPECT_FALSE(Table::open(dbf, {driver, false, true})->isAnsi()) << "OEM mark as DEVUDAZI";
  }
}

// Examinees swapped out and then deleted go from the data path only once
// what went out is on the disk: the swap-out folder's files are synced while
// the examinees still stand, and then they go with their tables.
TEST_F(Such, SwappedOutExamineesAreDeletedOnlyOnceTheSwapOutIsOnTheDisk) {
  freshDataFolder(path);
  make({person("Meier", "1234", "2023SO", "1", "7"), person("Kurz", "5678", "2023SO", "1", "7")});
  const QString folder = path + "2023SO/Tabellen/1_EnGeb/";
  test::writeFile(folder + "23SO1QV2_G1_Meier" + kMark + "1234.TAB");
  SUCH_WND w(&shell);
  ASSERT_NO_FATAL_FAILURE(listGroup7(w, path, false, 2));
  test::boxes().answer(desktop::Yes);  // create the folder
  test::boxes().answer(desktop::Ok);   // done
  test::boxes().answer(desktop::Yes);  // delete the swapped-out examinees
  test::boxes().answer(desktop::Yes);  // really
  const QString dbf = path + "export/20240115_090807_AUS_2023_T2_GRP7/AUS_2023_T2_GRP7.DBF";
  QStringList seen;
  detail::setSwapOutSyncedForTests([&] {
    seen << QString("%1 examinees, swap-out %2, Meier's table %3")
                .arg(open()->recCount())
                .arg(QFile::exists(dbf) ? "made" : "missing")
                .arg(QFile::exists(folder + "23SO1QV2_G1_Meier" + kMark + "1234.TAB") ? "there" : "gone");
  });
  w.PSHAUSLAG();
  detail::setSwapOutSyncedForTests({});
  EXPECT_EQ(seen, QStringList{"2 examinees, swap-out made, Meier's table there"}) << captions().join(",").toStdString();
  EXPECT_EQ(open()->recCount(), 0u);
  EXPECT_FALSE(QFile::exists(folder + "23SO1QV2_G1_Meier" + kMark + "1234.TAB"));
}

// The working copies of a swap-out's task tables are announced in the
// private record a batch at a time, not each with a write of its own: twelve
// examinees with two tables each (24 copies) cost fewer record writes than
// copies, and every table arrives whole under its name with no working copy
// left beside it.
TEST_F(Such, SwapOutAnnouncesTheCopiesOfABatchInOneWrite) {
  freshDataFolder(path);
  QList<Rec> people;
  const QString folder = path + "2023SO/Tabellen/1_EnGeb/";
  QStringList tables;
  for (int i = 0; i < 12; ++i) {
    const QString avnr = QString::number(4000 + i);
    people.push_back(person("Viel", avnr, "2023SO", QString::number(i + 1), "7"));
    for (int k = 1; k <= 2; ++k) {
      const QString name = QString("23SO1QV%1_G1_Viel").arg(k) + kMark + avnr + ".TAB";
      test::writeFile(folder + name, QByteArray(100 + k, char('a' + i)));
      tables << name;
    }
  }
  make(people);
  SUCH_WND w(&shell);
  ASSERT_NO_FATAL_FAILURE(listGroup7(w, path, false, 12));
  test::boxes().answer(desktop::Yes);  // create the folder
  test::boxes().answer(desktop::Ok);   // done
  test::boxes().answer(desktop::No);   // keep the examinees
  const int writes = os::detail::storeWritesForTests();
  w.PSHAUSLAG();
  const int written = os::detail::storeWritesForTests() - writes;
  EXPECT_LT(written, 24) << "one write of the record per copy";
  EXPECT_LE(written, 8) << "a handful of writes of the run and one for the batch";
  QStringList copied, working;
  QDirIterator it(path + "export", QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo f(it.next());
    if (f.fileName().contains(".~qv")) working << f.fileName();
    else if (f.fileName().endsWith(".TAB")) {
      copied << f.fileName();
      EXPECT_EQ(test::readFile(f.filePath()), test::readFile(folder + f.fileName())) << f.fileName().toStdString();
    }
  }
  copied.sort();
  tables.sort();
  EXPECT_EQ(copied.join(",").toStdString(), tables.join(",").toStdString()) << captions().join(",").toStdString();
  EXPECT_TRUE(working.isEmpty()) << working.join(",").toStdString();
}

// A swap-out killed right after it made any of its task-table copies (a
// process of its own, ended there) leaves no working copy and no half table
// on a disk that gives files without a name: the export folder holds the
// copies finished before, each whole as its table is, and nothing else.
TEST_F(Such, SwapOutKilledAfterAnyCopyLeavesOnlyWholeTables) {
  freshDataFolder(path);
  QList<Rec> people;
  const QString folder = path + "2023SO/Tabellen/1_EnGeb/";
  for (int i = 0; i < 3; ++i) {
    const QString avnr = QString::number(4200 + i);
    people.push_back(person("Halt", avnr, "2023SO", QString::number(i + 1), "7"));
    for (int k = 1; k <= 2; ++k)
      test::writeFile(folder + QString("23SO1QV%1_G1_Halt").arg(k) + kMark + avnr + ".TAB",
                      QByteArray(70000 + k, char('a' + i)));
  }
  make(people);
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE("killed after copy " + std::to_string(k + 1));
    QDir(path + "export").removeRecursively();
    ASSERT_EQ(test::inChild([&] {
                SUCH_WND w(&shell);
                listGroup7(w, path, false, 3);
                for (int i = 0; i < 6; ++i) test::boxes().answer(desktop::Yes);
                int made = 0;
                os::detail::setAfterWorkingNameMadeForTests([&](const char* what) {
                  if (QByteArray(what) == "copy" && made++ == k) ::_exit(7);
                });
                w.PSHAUSLAG();
                return 1;
              }),
              7);
    QStringList left, whole;
    QDirIterator it(path + "export", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo f(it.next());
      if (!f.fileName().endsWith(".TAB")) {
        if (!QStringList{"DBF", "FPT", "DBT"}.contains(f.suffix())) left << f.fileName();
      } else if (test::readFile(f.filePath()) == test::readFile(folder + f.fileName())) {
        whole << f.fileName();
      } else {
        left << f.fileName();
      }
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(",").toStdString();
    EXPECT_EQ(whole.size(), k) << "the copies finished before the kill";
  }
}

// A task table a colleague saves anew (a longer file put under its name)
// while the swap-out copies it: the copy is whole as the table was, but not
// the table as it is now. It is no copy of it: it goes, the box names the
// table, and its examinee stays in the examinee table when the swapped-out
// ones are deleted.
TEST_F(Such, SwapOutRemovesACopyShorterThanItsTableAndKeepsTheExaminee) {
  freshDataFolder(path);
  const QString folder = path + "2023SO/Tabellen/1_EnGeb/";
  const QString name = "23SO1QV1_G1_Kurz" + QString(kMark) + "4100.TAB";
  test::writeFile(folder + name, QByteArray(100, 'a'));
  make({person("Kurz", "4100", "2023SO", "1", "7")});
  SUCH_WND w(&shell);
  ASSERT_NO_FATAL_FAILURE(listGroup7(w, path, false, 1));
  // Yes to every question (create the folder, delete the swapped-out
  // examinees, the list's deletion), whatever boxes come between.
  for (int i = 0; i < 6; ++i) test::boxes().answer(desktop::Yes);
  // The colleague saves once the copy has its working name (its source is open).
  bool saved = false;
  os::detail::setAfterWorkingNameMadeForTests([&](const char* what) {
    if (saved || QByteArray(what) != "copy") return;
    saved = true;
    test::writeFile(folder + "gespeichert.tmp", QByteArray(150, 'b'));
    ::rename(QFile::encodeName(folder + "gespeichert.tmp").constData(), QFile::encodeName(folder + name).constData());
  });
  w.PSHAUSLAG();
  os::detail::setAfterWorkingNameMadeForTests({});
  ASSERT_TRUE(saved);
  bool named = false;
  for (const auto& b : test::boxes().shown())
    named |= b.caption == "Problem" && b.text.contains(name) && b.text.contains("konnte nicht kopiert werden !");
  EXPECT_TRUE(named) << captions().join(",").toStdString();
  QStringList copies;
  QDirIterator it(path + "export", QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo f(it.next());
    if (f.fileName().contains(".TAB")) copies << f.fileName();
  }
  EXPECT_TRUE(copies.isEmpty()) << copies.join(",").toStdString();
  EXPECT_EQ(test::readFile(folder + name), QByteArray(150, 'b')) << "the colleague's table stays";
  auto t = open();
  ASSERT_TRUE(t);
  ASSERT_EQ(t->recCount(), 1u);
  t->goTo(1);
  EXPECT_FALSE(t->deleted()) << "the examinee stays";
}

// The swap-out's copy of a task table that a colleague saved anew (longer)
// while it was copied is no copy of it and goes again: the very file the
// copy wrote, never what somebody put under the copy's name after it took
// it (here a file planted there at the next look at a file's identity after
// the copy took its name, as a colleague on the share could).
TEST_F(Such, ACopyShorterThanItsTableRemovesTheFileItWroteNotOnePutUnderItsName) {
  const QString from = path + "2023SO/Tabellen/1_EnGeb/", to = path + "export/1_EnGeb/";
  const QString name = "23SO1QV1_G1_Kurz" + QString(kMark) + "4100.TAB";
  test::writeFile(from + name, QByteArray(100, 'a'));
  test::writeFile(to + "geplant.tmp", QByteArray(7, 'c'));
  const QByteArray target = QFile::encodeName(to + name);
  bool saved = false, planted = false;
  os::detail::setAfterWorkingNameMadeForTests([&](const char* what) {
    if (saved || QByteArray(what) != "copy") return;
    saved = true;
    test::writeFile(from + "gespeichert.tmp", QByteArray(150, 'b'));
    ::rename(QFile::encodeName(from + "gespeichert.tmp").constData(), QFile::encodeName(from + name).constData());
  });
  os::trust::detail::setIdentFilterForTests([&](os::trust::Ident&) {
    struct stat st {};
    if (planted || ::lstat(target.constData(), &st) != 0) return;
    planted = true;
    ::rename(QFile::encodeName(to + "geplant.tmp").constData(), target.constData());
  });
  const os::Folder source = os::Folder::open(from), into = os::Folder::open(to);
  const QString why = records::copyInto(source, from, name, into, to, name);
  os::trust::detail::setIdentFilterForTests({});
  os::detail::setAfterWorkingNameMadeForTests({});
  ASSERT_TRUE(saved && planted);
  EXPECT_EQ(why, QStringLiteral("Die Kopie ist unvollständig."));
  EXPECT_EQ(test::readFile(to + name), QByteArray(7, 'c')) << "the file put under the copy's name stays";
  EXPECT_EQ(QDir(to).entryList(QDir::Files | QDir::Hidden), QStringList{name}) << "no working copy is left";
  EXPECT_EQ(test::readFile(from + name), QByteArray(150, 'b')) << "the colleague's table stays";
}

// The swap-out table is made anew: a file that stands under its name (or
// under its memo file's name) in the swap-out folder stays as it is, the
// export ends with the box that the file could not be made, and nothing is
// copied beside it.
TEST_F(Such, SwapOutReplacesNoFileUnderTheTablesName) {
  const QString d = path + "export/20240115_090807_AUS_2023_T2_GRP7/";
  for (const char* planted : {"AUS_2023_T2_GRP7.DBF", "AUS_2023_T2_GRP7.FPT"}) {
    SCOPED_TRACE(planted);
    freshDataFolder(path);
    const QString folder = path + "2023SO/Tabellen/1_EnGeb/";
    test::writeFile(folder + "23SO1QV1_G1_Stand" + kMark + "4300.TAB", QByteArray(50, 's'));
    make({person("Stand", "4300", "2023SO", "1", "7")});
    test::writeFile(d + planted, QByteArray(9, 'p'));
    SUCH_WND w(&shell);
    ASSERT_NO_FATAL_FAILURE(listGroup7(w, path, false, 1));
    for (int i = 0; i < 4; ++i) test::boxes().answer(desktop::Yes);
    w.PSHAUSLAG();
    bool told = false;
    for (const auto& b : test::boxes().shown()) told |= b.caption == "Problem" && b.text == "Die Datei konnte nicht erzeugt werden !";
    EXPECT_TRUE(told) << captions().join(",").toStdString();
    EXPECT_EQ(test::readFile(d + planted), QByteArray(9, 'p'));
    EXPECT_EQ(QDir(d).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{planted});
  }
}

// A copy the swap-out planned takes only a free name: a file under it, there
// before the copy or put there while it is written, stays as it is, the
// copy says why, and nothing of it is left.
TEST_F(Such, APlannedCopyLeavesAFileUnderItsNameAsItIs) {
  const QString from = path + "2023SO/Tabellen/1_EnGeb/", to = path + "export/1_EnGeb/";
  const QString name = "23SO1QV1_G1_Frei" + QString(kMark) + "4200.TAB";
  test::writeFile(from + name, QByteArray(100, 'a'));
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "there before" : "put there while written");
    QDir(to).removeRecursively();
    test::writeFile(to + "geplant.tmp", QByteArray(7, 'c'));
    if (before) QFile::rename(to + "geplant.tmp", to + name);
    os::detail::setAfterWorkingNameMadeForTests([&](const char*) { QFile::rename(to + "geplant.tmp", to + name); });
    os::OwnWork work;
    const QScopedValueRollback recorded(os::copyRecord, &work);
    work.announceCopies({to + name}, true);
    const os::Folder source = os::Folder::open(from), into = os::Folder::open(to);
    EXPECT_EQ(records::copyInto(source, from, name, into, to, name), QStringLiteral("Die Zieldatei ist bereits vorhanden."));
    os::detail::setAfterWorkingNameMadeForTests({});
    EXPECT_EQ(test::readFile(to + name), QByteArray(7, 'c'));
    EXPECT_EQ(QDir(to).entryList(QDir::Files | QDir::Hidden), QStringList{name}) << "no copy is left";
  }
}

// A note far beyond 64 KB is swapped out whole, as an independent reader sees
// it, under both drivers; a note that cannot be read whole (no end in its DBT)
// keeps its examinee out of the swap-out, named in a box.
TEST_F(Such, SwapOutCopiesLongNotesWholeAndNamesThoseItCannotRead) {
  QString note;
  for (int i = 0; i < 2000; ++i)
    note += QString("Zeile %1: Prüfung für Jürgen Weiß").arg(i, 4, 10, QChar('0')).leftJustified(48, '.') + "\r\n";
  ASSERT_EQ(note.size(), 100000);
  for (Driver driver : {Driver::Cdx, Driver::Ntx}) {
    SCOPED_TRACE(driver == Driver::Cdx ? "DBFCDX" : "DBFNTX");
    freshDataFolder(path);
    auto a = person("Lang", "1234", "2023SO", "1", "7");
    a["NOTIZ"] = note;
    auto b = person("Kaputt", "1235", "2023SO", "2", "7");
    b["NOTIZ"] = "kurz";
    make({a, b}, driver);
    const bool damaged = driver == Driver::Ntx;
    if (damaged) {
      // Kaputt's note from its block on without an end mark, to the end of the file.
      auto t = open();
      ASSERT_TRUE(t->goTo(2));
      const QString dbt = t->memoPath();
      const QByteArray field = t->rawField(t->fieldIndex("NOTIZ")).trimmed();
      t->close();
      const qint64 block = field.toLongLong();
      ASSERT_GT(block, 0);
      test::writeFile(dbt, test::readFile(dbt).left(block * 512) + QByteArray(70000, 'x'));
    }
    SUCH_WND w(&shell);
    ASSERT_NO_FATAL_FAILURE(listGroup7(w, path, false, 2));
    test::boxes().answer(desktop::Yes);  // create the folder
    if (damaged) test::boxes().answer(desktop::Ok);  // the note left out
    test::boxes().answer(desktop::Ok);   // done
    test::boxes().answer(desktop::No);   // keep the examinees
    w.PSHAUSLAG();
    QStringList dbfs;
    QDirIterator it(path + "export", {"*.DBF"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) dbfs << it.next();
    ASSERT_EQ(dbfs.size(), 1) << captions().join(",").toStdString();
    if (damaged) {
      ASSERT_TRUE(captions().contains("Problem")) << captions().join(",").toStdString();
      for (const auto& box : test::boxes().shown()) {
        if (box.caption == "Problem") {
          EXPECT_TRUE(box.text.contains("Kaputt (1235)")) << box.text.toStdString();
        }
      }
    }
    QProcess py;
    py.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
             {"-c",
              "import sys,dbfread\n"
              "t=dbfread.DBF(sys.argv[1],encoding='cp850')\n"
              "for r in t: sys.stdout.buffer.write((r['NAME'].strip()+'|'+(r['NOTIZ'] or '')+'#').encode('utf-8'))",
              dbfs.first()});
    ASSERT_TRUE(py.waitForFinished(60000));
    const QString out = QString::fromUtf8(py.readAllStandardOutput());
    const QString expected = "Lang|" + note + "#" + (damaged ? QString() : QString("Kaputt|kurz#"));
    EXPECT_EQ(out.size(), expected.size()) << py.readAllStandardError().toStdString();
    EXPECT_TRUE(out == expected);
  }
}

// Deleting after a swap-out takes only the examinees that went out whole: one
// whose note could not be read whole stayed out of the swap-out table and
// must stay in the examinee table too.
TEST_F(Such, DeletingAfterASwapOutKeepsTheExamineesLeftOut) {
  freshDataFolder(path);
  auto a = person("Lang", "1234", "2023SO", "1", "7");
  a["NOTIZ"] = "ganz";
  auto b = person("Kaputt", "1235", "2023SO", "2", "7");
  b["NOTIZ"] = "kurz";
  make({a, b}, Driver::Ntx);
  {
    auto t = open();
    ASSERT_TRUE(t->goTo(2));
    const QString dbt = t->memoPath();
    const qint64 block = t->rawField(t->fieldIndex("NOTIZ")).trimmed().toLongLong();
    t->close();
    ASSERT_GT(block, 0);
    test::writeFile(dbt, test::readFile(dbt).left(block * 512) + QByteArray(70000, 'x'));
  }
  SUCH_WND w(&shell);
  ASSERT_NO_FATAL_FAILURE(listGroup7(w, path, false, 2));
  test::boxes().answer(desktop::Yes);  // create the folder
  test::boxes().answer(desktop::Ok);   // the note left out
  test::boxes().answer(desktop::Ok);   // done
  test::boxes().answer(desktop::Yes);  // delete the examinees swapped out
  test::boxes().answer(desktop::Yes);  // really
  w.PSHAUSLAG();
  auto t = open();
  QStringList names;
  for (quint32 i = 1; i <= t->recordsInFile(); ++i) {
    ASSERT_TRUE(t->goTo(i));
    if (!t->deleted()) names << t->getString("NAME").trimmed();
  }
  EXPECT_EQ(names, QStringList{"Kaputt"}) << captions().join(",").toStdString();
}

TEST_F(Such, SwapOutNamesFollowTheFilter) {
  records::SwapOutFilter f;
  f.mode = 1;
  EXPECT_EQ(records::swapOutName(f), "AUS_ALLE_T1");
  f.mode = 3;
  f.year = 2022;
  f.winter = true;
  f.group = "../7";
  EXPECT_EQ(records::swapOutName(f), "AUS_2022WI_T1_GRP7");
  f.mode = 0;
  EXPECT_EQ(records::swapOutName(f), "AUS_");
  f.allRecordsView = true;
  f.firstName = "Meier, Anna ";
  EXPECT_EQ(records::swapOutName(f), "AUS_MeierAnna");
  f.firstName = QStringLiteral("Kon\x01trol\\..");
  EXPECT_EQ(records::swapOutName(f), "AUS_Kon_trol");  // stays one name in its folder
}

TEST_F(Such, ServiceExportHoldsEveryAttempt) {
  auto r1 = person("Kette", "5001", "2023SO", "1");
  auto r2 = person("Kette", "5001", "2023SO", "2");
  r2["WH"] = "11";
  auto r3 = person("Kette", "5001", "2023WI", "3");
  r3["WH"] = "12";
  make({r1, person("Anders", "5002", "2023SO", "9"), r2, r3});
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true));
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  edit(w, "SLE1")->setText("5001");
  test::boxes().clear();
  w.PSHEMAIL();
  const QString f = G().GCTEMPPFAD + "Serv_20240115_090807.DBF";
  auto t = Table::open(f, {Driver::Cdx, false, true});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->recCount(), 3u);
  EXPECT_TRUE(t->isAnsi()) << "created without the switch to OEM";
  EXPECT_EQ(shell.explored, QStringList({G().GCTEMPPFAD}));
  edit(w, "SLE1")->setText("");
  test::boxes().clear();
  w.PSHEMAIL();
  EXPECT_EQ(lastText(), "Es ist keine Ausbildungsvertragsnummer erfasst !");
}

TEST_F(Such, ToolsFillTheOneList) {
  make(listFixture());
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true));
  ExamineeRows rows;
  ExamineeRow r;
  r.set(ExamineeRow::NAME, QString("Berg").leftJustified(40));
  r.set(ExamineeRow::AVNR, "1002");
  r.recno = 2;
  rows << r;
  ExamineeListOwner& owner = w;
  owner.FILLLISTVIEW(rows);
  owner.ZEIGLENARRAY({}, 8);
  EXPECT_EQ(w.list().size(), 1) << "what the tools show is what bulk runs act on";
  EXPECT_EQ(label(w, "TXT101"), "8");
  EXPECT_TRUE(label(w, "TXT102").isEmpty());
  EXPECT_FALSE(owner.QVTEIL());
  w.MACHROT(5);
  EXPECT_FALSE(w.control("TXT500")->isHidden());
  w.MACHROT(0);
  EXPECT_TRUE(w.control("TXT500")->isHidden());
  // Without arguments an open database window stays a database window.
  ASSERT_TRUE(owner.SETUP());
  EXPECT_TRUE(w.databaseMode());
}

TEST_F(Such, PickerScreenshot) {
  make(listFixture());
  FakeOwner owner(&shell, "QV1");
  SUCH_WND w(&owner);
  ASSERT_TRUE(w.SETUP({}, 3, QString("2023SO"), false));
  EXPECT_FALSE(test::screenshot(&w, "such_wnd_picker").isEmpty());
}

TEST_F(Such, ScanWalkGivesTheTagsOrder) {
  QList<Rec> recs;
  for (int i = 0; i < 300; ++i) {
    auto r = person(QString("N%1").arg((i * 37) % 101), QString("A%1").arg(i), i % 7 == 0 ? "" : QString("20%1%2").arg(20 + i % 5).arg(i % 2 ? "SO" : "WI"),
                    i % 11 == 0 ? "" : QString::number((i * 13) % 50), QString::number(1 + i % 3), QString::number(1 + i % 2));
    r["JAHR_G"] = QString("20%1WI").arg(21 + i % 3);
    r["PNR_G"] = QString::number(i % 9);
    if (i % 5 == 0) r["WH"] = "11";
    if (i % 13 == 0) r["ZU1"] = r["ZU2"] = true;
    recs << r;
  }
  make(recs);
  {
    auto t = open(true);
    for (quint32 r : {3u, 50u, 51u, 200u}) {
      t->goTo(r);
      t->deleteRecord();
    }
  }
  auto t = open();
  for (const TagSpec& s : INDEXTAGS("DEVUDAZI")) t->openTag(path + s.name);
  for (bool part2 : {false, true})
    for (const QString& period : {QString(), QString("2022"), QString("2023WI")})
      for (bool locked : {false, true}) {
        records::ListFilter f;
        f.part2 = part2;
        f.period = period;
        f.showLocked = locked;
        f.tradeOnly = locked;
        f.trade = "1";
        const auto scan = records::walkExaminees(*t, f, records::WalkOrder::Scan);
        const auto tag = records::walkExaminees(*t, f, records::WalkOrder::Index);
        ASSERT_EQ(scan.size(), tag.size());
        EXPECT_FALSE(scan.isEmpty());
        for (int i = 0; i < scan.size(); ++i) ASSERT_EQ(scan[i].recno, tag[i].recno) << i;
      }
}

TEST_F(Such, AutoNumbersAndNewRecordInTheItTrades) {
  EXPECT_EQ(records::autoExamNumber(42, "3"), "042");
  EXPECT_EQ(records::autoExamNumber(1234, "2"), "1234") << "every digit kept";
  EXPECT_EQ(records::autoExamNumber(123456, "2"), "") << "more than the field holds";
  EXPECT_EQ(records::autoExamNumber(42, ""), "") << "no place count, no number";
  make(listFixture());
  G().GCBERUF = "6";
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true));
  w.PSHNEU();
  EXPECT_FALSE(box(w, "CHK11")->isChecked());
  EXPECT_FALSE(on(w, "CHK11"));
  edit(w, "SLE9")->setText("7");
  box(w, "CHK3")->setChecked(true);
  w.BUTTONCLICK("CHK3");
  EXPECT_EQ(edit(w, "SLE9")->text(), "7") << "an entered number stays";
}

// The birthday as the clerk reads it: the field shows the stored date after a
// click on the row, the default date of a record without birthday and of
// "Neu", and a date when "Eingabe" is ticked and a key is typed.
TEST_F(Such, TheBirthdayFieldShowsItsDate) {
  auto born = person("Adler", "1001", "2023SO", "5");
  born["GEBDATUM"] = QDate(1982, 6, 22);
  make({born, person("Berg", "1002", "2023SO", "6")});
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true));
  w.SHOW(desktop::Dialog::Modeless);
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  const auto click = [](QWidget* c, QPoint at) { QTest::mouseClick(c, Qt::LeftButton, {}, at); };
  const auto clickRow = [&](const QString& name) {
    const int row = static_cast<int>(names(w).indexOf(name));
    ASSERT_GE(row, 0);
    QTableView* list = w.listView();
    int column = 0;
    while (list->isColumnHidden(column) || list->columnWidth(column) == 0) ++column;
    click(list->viewport(), list->visualRect(list->model()->index(row, column)).center());
    ASSERT_EQ(edit(w, "SLE2")->text().trimmed(), name);
  };
  auto* date = w.controlAs<desktop::DatePicker>("DTP1");
  clickRow("Adler");
  EXPECT_TRUE(box(w, "CHK1")->isChecked());
  EXPECT_EQ(date->text(), "22.06.1982");
  clickRow("Berg");
  EXPECT_FALSE(box(w, "CHK1")->isChecked());
  EXPECT_EQ(date->text(), "01.01.2004");
  clickRow("Adler");
  EXPECT_EQ(date->text(), "22.06.1982");

  click(w.control("PSHNEU"), w.control("PSHNEU")->rect().center());
  ASSERT_TRUE(w.newRecordMode());
  EXPECT_FALSE(date->isEnabled());
  EXPECT_EQ(date->text(), "01.01.2004");
  click(box(w, "CHK1"), box(w, "CHK1")->rect().center());
  ASSERT_TRUE(date->isEnabled());
  date->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_EQ(date->text(), "02.01.2004");
  EXPECT_EQ(date->date(), QDate(2004, 1, 2));
}

// "Best." and "Wiederholungsprüfung anlegen" follow today's verdict of the
// record, not the OK it stores: the six combinations of stored OK and
// today's verdict (passed, failed, none). Trade 1 under the 2008 rules, no
// weighting table (the stored page grades stand). Passed: areas 105 of 150
// (grade 3), 48 of 60, 48 of 60, 24 of 30 (grade 3 each): 225 of 300 = 75 %,
// share 45 + credit 28 = 73 of 100, at least 50; every grade at most 4.
// Failed: the same with area 1 at 60 of 150, grade 5 (the customer order must
// be at least 4). None: area 3 without points, no verdict of today; a stored
// OK is named as "(OK)" and not used, so the repeat can be made.
TEST_F(Such, BestAndTheRepeatButtonFollowTodaysVerdict) {
  const auto page = [](const char* value, int weight, const char* grade) {
    return value ? grading::buildPage2Record(grading::PointArray{}, grading::Exact(weight),
                                             grading::Exact::parse(QLatin1String(value)), QLatin1String(grade))
                 : grading::buildPage2Record(grading::PointArray{}, grading::Exact(weight), std::nullopt, " ");
  };
  struct Case {
    const char* name;
    const char* area1;
    const char* area1Grade;
    const char* area3;
    bool storedOk;
    const char* best;
    bool repeat;
  };
  const Case cases[] = {
      {"Passed Stored", "105", "3", "48", true, "OK", false},
      {"Passed Unstored", "105", "3", "48", false, "OK", false},
      {"Failed Stored", "60", "5", "48", true, "", true},
      {"Failed Unstored", "60", "5", "48", false, "", true},
      {"None Stored", "105", "3", nullptr, true, "(OK)", true},
      {"None Unstored", "105", "3", nullptr, false, "", true},
  };
  QList<Rec> records;
  int pnr = 1;
  for (const Case& c : cases) {
    Rec r = person(c.name, QString::number(2000 + pnr), "2023SO", QString::number(pnr));
    ++pnr;
    r["G1_G"] = page(c.area1, 50, c.area1Grade);
    r["G2_G"] = page("48", 20, "3");
    r["G3_G"] = page(c.area3, 20, "3");
    r["G4_G"] = page("24", 10, "3");
    r["PP"] = "28,00";
    r["PP_G"] = c.area3 ? "45,00" : "";
    r["OK"] = c.storedOk;
    records << r;
  }
  make(records);
  setWiederOpener([](SUCH_WND&, const QString&) {});
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true, 3, QString("2023SO"), true));
  ASSERT_EQ(w.list().size(), 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto it = std::find_if(w.list().begin(), w.list().end(),
                                 [&](const ExamineeRow& r) { return r[ExamineeRow::NAME].trimmed() == c.name; });
    ASSERT_NE(it, w.list().end());
    EXPECT_EQ((*it)[ExamineeRow::OK], QLatin1String(c.best));
    w.LISTVIEWMOUSEBUTTONDOWN(int(it - w.list().begin()));
    EXPECT_EQ(on(w, "PSHWIEDER"), c.repeat);
  }
  setWiederOpener({});
}

// ---- the list's deletion while a change is left standing ---------------------

namespace {

using tables::testing::kClerk;
using tables::testing::kColleague;
using tables::testing::kOffice;
using tables::testing::line;

// The two users' data folder with Adler's task tables under the names the
// program gives them: the name without blank and comma, the mark and her
// (empty) contract number.
class ListDeletionWhileAChangeStands : public tables::testing::TwoStarts {
protected:
  void SetUp() override {
    TwoStarts::SetUp();
    stem = QStringLiteral("AdlerAnna") + kMark;
  }
  // The colleague's deletion of every examinee his database window lists, after his start: its boxes.
  QString deletesTheList() {
    QString boxes;
    EXPECT_EQ(as(
                  kColleague,
                  [] {
                    SETDELETED(true);  // as the main window sets it
                    G().GCBERUF = "1";
                    Shell shell;
                    SUCH_WND all(&shell);
                    if (!all.SETUP(true)) return 1;
                    all.PSHDELVIEW();
                    return 0;
                  },
                  &boxes),
              0);
    return boxes;
  }
};

} // namespace

// The clerk's save of Adler (record 2: the deleted Zander before her, Berg
// with his task table after her) is killed with its note standing. The
// colleague's deletion of the list then deletes Berg with his table, leaves
// Adler with hers (the boxes name the change that holds her, and her row as
// held by it, not as changed meanwhile) and packs nothing (it says why): the
// numbers stay. Once the clerk's start has finished his change, the deletion
// of the list takes Adler with her tables in the new period, and the table is
// packed empty.
TEST_F(ListDeletionWhileAChangeStands, TheListsDeletionLeavesTheHeldExamineeAndPacksOnceTheChangeIsFinished) {
  ASSERT_NO_FATAL_FAILURE(fresh(true));
  const QString berg = data + kOld + "19WI1QV1_G1_BergBert" + kMark + ".TAB";
  test::writeFile(berg, "B");
  ASSERT_EQ(::chown(QFile::encodeName(berg).constData(), kClerk, kOffice), 0);
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(2));
  // Worked out by hand.
  const QString adler1 = "19WI1QV1_G1_AdlerAnna" + QString(kMark) + ".TAB=G1", adler2 = "19WI1QV1_G2_AdlerAnna" + QString(kMark) + ".TAB=G2";
  // The colleague's start takes the record step of the clerk's change, its moves wait for the clerk.
  const QStringList records{"Zander, Zoe|2019WI", "Adler, Anna|2020WI", "Berg, Bert|2019WI"};
  ASSERT_EQ(line(state(true)), line(QStringList{"Zander, Zoe|2019WI", "Adler, Anna|2019WI", "Berg, Bert|2019WI", "2019WI/" + adler1,
                                                "2019WI/19WI1QV1_G1_BergBert" + QString(kMark) + ".TAB=B", "2019WI/" + adler2}));

  const QString boxes = deletesTheList();
  EXPECT_TRUE(boxes.contains("Der Satz 2 der Tabelle DEVUDAZI.DBF gehört zur unterbrochenen Änderung »Speichern eines Prüflings«") &&
              boxes.contains("Die Tabelle DEVUDAZI wird nicht gepackt, sortiert oder neu durchnummeriert") &&
              boxes.contains("Folgende Zeilen der Liste wurden übergangen, weil ihr Datensatz zu einer unterbrochenen Änderung gehört, "
                             "die noch nicht abgeschlossen ist:\r\nAdler, Anna ()") &&
              !boxes.contains("an einem anderen Arbeitsplatz verändert"))
      << boxes.toStdString();
  EXPECT_EQ(line(state(true)), line(records + QStringList{"2019WI/" + adler1, "2019WI/" + adler2}));
  EXPECT_EQ(deletedRecords(), "1,3");
  EXPECT_TRUE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));

  EXPECT_EQ(startOf(kClerk), 10);
  const QStringList moved{"2020WI/20WI1QV1_G1_AdlerAnna" + QString(kMark) + ".TAB=G1", "2020WI/20WI1QV1_G2_AdlerAnna" + QString(kMark) + ".TAB=G2"};
  EXPECT_EQ(line(state(true)), line(records + moved));
  EXPECT_EQ(deletedRecords(), "1,3");

  EXPECT_FALSE(deletesTheList().contains("wird nicht gepackt"));
  EXPECT_EQ(line(state(true)), "<kein Satz>");
  EXPECT_EQ(deletedRecords(), "");
  EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
}
