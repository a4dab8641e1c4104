// Examinee window against other workstations (a pack that renumbers, a held
// record lock, both from a second process), the repeat-kind flags of a
// deletion, the answers of the task-table move, the chain view, the
// service export's failures and the keys of the window.
#include "records/records_testing.h"
#include "shell/commands.h"
#include "shell/shellwindow.h"
#include "testsupport/helperprocs.h"
#include "platform/os/datagate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QTest>

using namespace qv;
using namespace qv::records::testing;
using xbase::Driver;
using xbase::Table;

namespace {

// Another workstation packs the examinee table after deleting record recno.
void packElsewhere(const QString& folder, quint32 recno) {
  // Runs the helper as a separate process so the pack comes from outside this process. It waits up
  // to 30000 ms and requires the trimmed standard output to be exactly "done"; otherwise the
  // assertion fails inside this function.
  QProcess p;
  p.start(QStringLiteral(QV_RECORDS_HELPER), {"pack", folder, "CDX", QString::number(recno)});
  ASSERT_TRUE(p.waitForFinished(30000));
  ASSERT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), "done");
}

// Scans the window's list in order and returns the first row whose trimmed NAME equals name, or -1
// if none does. NAME cells can be padded, as in the leftJustified(40) row built further down,
// which is why the cell is trimmed.
int rowOf(const SUCH_WND& w, const QString& name) {
  for (int i = 0; i < w.list().size(); ++i)
    if (w.list()[i][ExamineeRow::NAME].trimmed() == name) return i;
  return -1;
}

} // namespace

TEST_F(Such, StaleListAfterAnotherWorkstationsPack) {
  make(listFixture());
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true));
  // The load of a row whose number now belongs to someone else.
  const int adler = rowOf(w, "Adler");
  packElsewhere(path, 1);
  // Shown boxes are cleared before each action, so captions() holds only what that action
  // produced.
  test::boxes().clear();
  // Clicking the stale row must give exactly one "Hinweis", load nothing into SLE2, and rebuild
  // the list without Adler, leaving six rows.
  w.LISTVIEWMOUSEBUTTONDOWN(adler);
  EXPECT_EQ(captions(), QStringList({"Hinweis"}));
  EXPECT_TRUE(edit(w, "SLE2")->text().isEmpty()) << "nothing of Berg is shown as Adler";
  EXPECT_EQ(rowOf(w, "Adler"), -1) << "the list was rebuilt";
  EXPECT_EQ(w.list().size(), 6);

  // The marked record's deletion: Berg loaded, then the table is packed again.
  w.LISTVIEWMOUSEBUTTONDOWN(rowOf(w, "Berg"));
  ASSERT_EQ(edit(w, "SLE2")->text(), "Berg");
  packElsewhere(path, 1);  // Berg goes, Cramer becomes record 1
  test::boxes().clear();
  // The marked record's number now belongs to Cramer, so the deletion must stop with a "Hinweis"
  // and record 1 must still be Cramer.
  w.PSHDEL();
  EXPECT_EQ(captions(), QStringList({"Hinweis"}));
  EXPECT_EQ(field(1, "NAME").trimmed(), "Cramer") << "nothing deleted";

  // Bulk runs skip and report the rows that moved.
  SUCH_WND bulk(&shell);
  ASSERT_TRUE(bulk.SETUP(true, 3, QString("2023SO")));
  ASSERT_EQ(names(bulk), QStringList({"Horn", "Fink"}));
  packElsewhere(path, 1);  // Cramer goes: Horn and Fink move up by one
  test::boxes().clear();
  // The file answer and the four button answers are queued in the order the export's dialogs ask
  // for them: Yes, Ok, Ok, No.
  test::boxes().answerFile(path + "export");
  for (int a : {desktop::Yes, desktop::Ok, desktop::Ok, desktop::No}) test::boxes().answer(a);
  bulk.PSHAUSLAG();
  const QStringList c = captions();
  EXPECT_TRUE(c.contains("Hinweis")) << c.join(",").toStdString();
  // Both listed rows moved in the pack, so the "Fertig" summary must report that 0 records were
  // exported.
  EXPECT_TRUE(test::boxes().shown()[c.indexOf("Fertig")].text.startsWith("Es wurden 0 Prüflings-Datensätze ausgelagert."));

  SUCH_WND again(&shell);
  ASSERT_TRUE(again.SETUP(true, 3, QString("2023SO")));
  packElsewhere(path, 2);
  test::boxes().clear();
  // The count is taken after the pack and before PSHDELVIEW, so an equal count afterwards shows
  // the view deletion removed no record.
  const quint32 before = open()->recCount();
  again.PSHDELVIEW();
  EXPECT_TRUE(captions().contains("Hinweis"));
  EXPECT_EQ(open()->recCount(), before) << "rows that moved are not deleted";
}

TEST_F(Such, RecordLockHeldElsewhereWritesNothing) {
  make(listFixture());
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true));
  w.LISTVIEWMOUSEBUTTONDOWN(rowOf(w, "Adler"));
  edit(w, "SLE5")->setText("Köln");
  // A second process holds the lock on record 1 of DEVUDAZI.DBF while PSHSAVE runs; the queued No
  // refuses the retry offered by "Satz-Verriegelung".
  test::HelperGroup holder(QStringLiteral(QV_XBASE_HELPER), {{"hold-record", path + "DEVUDAZI.DBF", "CDX", "1"}});
  ASSERT_TRUE(holder.ready());
  test::boxes().clear();
  test::boxes().answer(desktop::No);  // no further tries
  // The flag is reset first, so the final check shows that the failed save did not mark the data
  // as changed.
  G().GLDATENGEAENDERT = false;
  w.PSHSAVE();
  EXPECT_EQ(captions(), QStringList({"Satz-Verriegelung", "Fehler"}));
  // The file keeps an empty ORT, while the edit keeps "Köln" and the save button stays enabled, so
  // the user can retry.
  EXPECT_EQ(field(1, "ORT").trimmed(), "");
  EXPECT_EQ(edit(w, "SLE5")->text(), "Köln");
  EXPECT_TRUE(on(w, "PSHSAVE"));
  EXPECT_FALSE(G().GLDATENGEAENDERT);
}

TEST_F(Such, DeletingTheLastAttemptReopensByRepeatKind) {
  // The repeat kind is the first digit of WH on the second and third attempts. Deleting the third
  // attempt must rewrite ZU1/ZU2 on record 2: kind 1 gives F,T, kind 2 gives T,F, and kind 3 gives
  // F,F, although both flags were stored as true.
  struct Case {
    QString kind;
    QString zu1, zu2;  // flags of the attempt before, afterwards
  };
  for (const Case& c : {Case{"1", "F", "T"}, Case{"2", "T", "F"}, Case{"3", "F", "F"}}) {
    SCOPED_TRACE(c.kind.toStdString());
    // Each case starts from an empty folder, so no table from an earlier case remains.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    os::reopenDataRoot();  // a data folder made anew, as a new start finds it
    auto first = person("Kette", "6001", "2022WI", "1");
    first["ZU1"] = true;
    first["ZU2"] = true;
    first["PGRP"] = "9";
    auto second = person("Kette", "6001", "2023SO", "2");
    second["WH"] = c.kind + "1";
    second["ZU1"] = true;
    second["ZU2"] = true;
    auto third = person("Kette", "6001", "2023WI", "3");
    third["WH"] = c.kind + "2";
    make({first, second, third});
    SAVEREG_HKCU("PrSperre", "TRUE");
    SUCH_WND w(&shell);
    ASSERT_TRUE(w.SETUP(true));
    // Adding 2 to Kette's first row relies on the three Kette rows being listed together in record
    // order. The TXT102 check confirms that record 3 is the one loaded.
    w.LISTVIEWMOUSEBUTTONDOWN(rowOf(w, "Kette") + 2);
    ASSERT_EQ(label(w, "TXT102"), "3");
    test::boxes().clear();
    w.PSHDEL();
    // Only the deleted attempt is gone; record 2 is then read for its rewritten flags.
    EXPECT_EQ(open()->recCount(), 2u);
    EXPECT_EQ(field(2, "ZU1"), c.zu1);
    EXPECT_EQ(field(2, "ZU2"), c.zu2);
  }
}

TEST_F(Such, MoveAnswersYesNoCancel) {
  G().GCBERUF = "1";
  const QString so = path + "2023SO/Tabellen/1_EnGeb/";
  const QString wi = path + "2023WI/Tabellen/1_EnGeb/";
  // The two files differ only in the number after kMark: 1234 belongs to this examinee, and 12345
  // is a longer number that must not match it.
  const QString name = QString("23SO1QV1_G1_Meier") + kMark + "1234.TAB";
  const QString other = QString("23SO1QV1_G1_Meier") + kMark + "12345.TAB";
  struct Case {
    int answer;
    bool inOld, inNew;
  };
  // Yes moves the table to the new period, No leaves it in neither folder, and Cancel leaves it
  // where it was. In every case the 12345 file stays untouched.
  for (const Case& c : {Case{desktop::Yes, false, true}, Case{desktop::No, false, false}, Case{desktop::Cancel, true, false}}) {
    SCOPED_TRACE(c.answer);
    QDir(path + "2023SO").removeRecursively();
    QDir(path + "2023WI").removeRecursively();
    test::writeFile(so + name, "mine");
    test::writeFile(so + other, "his");
    records::TableChange m;
    m.oldName = m.newName = "Meier";
    m.oldAvnr = m.newAvnr = "1234";
    m.oldPeriod1 = "2023SO";
    m.newPeriod1 = "2023WI";
    m.period1Changed = true;
    test::boxes().clear();
    test::boxes().answer(c.answer);
    // The owner window is nullptr, so followTaskTables runs here without any window.
    records::followTaskTables(nullptr, m);
    EXPECT_EQ(captions(), QStringList({"Hinweis und Anfrage"}));
    EXPECT_TRUE(lastText().startsWith("Es sind 1 Teil1-Tabellen des Prüflings : Meier vorhanden !"));
    EXPECT_EQ(QFile::exists(so + name), c.inOld);
    // The moved name swaps its leading "23SO" for "23WI": name.mid(4) drops the first four
    // characters and the new prefix is put in front.
    EXPECT_EQ(QFile::exists(wi + "23WI" + name.mid(4)), c.inNew);
    EXPECT_EQ(test::readFile(so + other), "his");
  }
  // A new record's blank old periods hold no tables: only the tone of part 1.
  records::TableChange fresh;
  fresh.newRecord = true;
  fresh.newName = "Meier";
  fresh.newAvnr = "1234";
  fresh.period1Changed = fresh.period2Changed = true;
  fresh.newPeriod1 = fresh.newPeriod2 = "2023SO";
  tones.clear();
  test::boxes().clear();
  records::followTaskTables(nullptr, fresh);
  EXPECT_TRUE(captions().isEmpty());
  // Exactly one tone is played and no box is shown for a new record.
  EXPECT_EQ(tones.size(), 1u);
}

TEST_F(Such, AllRecordsOfOneExamineeShowPartTwoValues) {
  auto first = person("Kette", "7001", "2022WI", "1", "1", "3");
  first["ZU1"] = true;
  first["ZU2"] = true;
  first["JAHR_G"] = "2022WI";
  first["PNR_G"] = "41";
  auto second = person("Kette", "7001", "2023SO", "2");
  second["WH"] = "21";
  // VRECNO 1 chains the 2023SO attempt to record 1, the 2022WI attempt.
  second["VRECNO"] = 1;
  second["JAHR_G"] = "2023SO";
  second["PNR_G"] = "42";
  make({first, second, person("Anders", "7002", "2023SO", "9")});
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true, 1, QString("2023SO"), false));
  w.LISTVIEWMOUSEBUTTONDOWN(rowOf(w, "Kette"));
  ASSERT_TRUE(on(w, "PSHALLPRUEFLING"));
  test::boxes().clear();
  w.PSHALLPRUEFLING();
  // In this view the list holds only Kette's two records, not Anders. Row 0 shows the PNR_G value
  // "41" as PRNR and the AVNR with a "* " prefix.
  EXPECT_TRUE(w.allRecordsView());
  ASSERT_EQ(w.list().size(), 2);
  EXPECT_EQ(w.list()[0][ExamineeRow::PRNR].trimmed(), "41");
  EXPECT_EQ(w.list()[0][ExamineeRow::AVNR], "* 7001");
  EXPECT_EQ(w.list()[0][ExamineeRow::BERUF], "Informations- und Telekommunikationstechnik");
  EXPECT_EQ(w.list()[1][ExamineeRow::JAHR], "2023SO");
  EXPECT_TRUE(box(w, "CHK13")->isChecked());
  // New entries and a second switch to this view are disabled while it is shown.
  EXPECT_FALSE(on(w, "PSHNEU"));
  EXPECT_FALSE(on(w, "PSHALLPRUEFLING"));
}

TEST_F(Such, ServiceExportFailureOpensNoFolder) {
  make(listFixture());
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true));
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  // The temp path names folders that do not exist, so the export must fail with a single box and
  // must not ask the shell to open any folder.
  G().GCTEMPPFAD = path + "missing/folder/";
  test::boxes().clear();
  w.PSHEMAIL();
  EXPECT_EQ(captions(), QStringList({"Export für EMail an Service"}));
  EXPECT_TRUE(lastText().startsWith("Der Export der Daten des Prüflings ist fehlgeschlagen !"));
  EXPECT_TRUE(shell.explored.isEmpty());
}

TEST_F(Such, KeysAndPickersOfTheWindow) {
  make(listFixture());
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true, 1, QString("2023SO")));
  // A change of the list year rebuilds in every mode; with one year mode 2 counts it.
  w.controlAs<QRadioButton>("RB2")->setChecked(true);
  w.controlAs<desktop::DatePicker>("DTP3")->setDate(QDate(2022, 1, 1));
  // Only Cramer is listed for 2022, and the year is appended to the title.
  EXPECT_EQ(names(w), QStringList({"Cramer"}));
  EXPECT_EQ(w.windowTitle(), "Datenbank-Suche nach Prüflingen QV1 2022");
  // The group filter survives rebuilds and new windows.
  edit(w, "SLE12")->setText("10");
  EXPECT_TRUE(on(w, "PSHLIST"));
  EXPECT_EQ(G().GCLISTEGRUPPE, "10");
  box(w, "RB1")->click();
  EXPECT_EQ(names(w), QStringList({"Berg"}));
  // Esc is "Ende".
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  edit(w, "SLE3")->setText("x");
  test::boxes().clear();
  // With an unsaved edit in SLE3, the first Esc only shows a "Hinweis" and keeps the window open;
  // the second Esc ends it.
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_EQ(captions(), QStringList({"Hinweis"}));
  EXPECT_FALSE(w.isEnded());
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.isEnded());
  // SETUPNEU without a request does nothing.
  tones.clear();
  w.SETUPNEU();
  EXPECT_TRUE(tones.empty());
}

TEST_F(Such, MainWindowKeepsTheChildAndOpensItWithF7) {
  make(listFixture());
  STANDARDSHELLWINDOW main;
  {
    SUCH_WND w(&main);
    ASSERT_TRUE(w.SETUP(true));
    EXPECT_EQ(main.childCount(), 1);
    EXPECT_TRUE(main.GETCHILD("SUCH_WND"));
    main.SENDTOCHILDREN("ICONIZECHILD");  // a print preview opens
    EXPECT_TRUE(w.isEnded());
    EXPECT_EQ(main.childCount(), 0);
  }
  // The command builds PRUEFLINGDB on the given owner, or on the shell when no owner is passed.
  registerCommandWindow("PRUEFLINGDB", [](STANDARDSHELLWINDOW& shell, desktop::Window* owner, const QVariantList&) {
    PRUEFLINGDB(owner ? owner : &shell);
  });
  QString caption;
  int children = -1;
  // A zero-delay timer fires inside the modal loop that runCommand starts. It records the window
  // title and the child count while the window is open, then cancels so that runCommand can
  // return.
  QTimer::singleShot(0, [&] {
    auto* open = qobject_cast<SUCH_WND*>(QApplication::activeModalWidget());
    if (!open) return;
    caption = open->windowTitle();
    children = main.childCount();
    open->PSHCANCEL();
  });
  EXPECT_TRUE(main.runCommand("PRUEFLINGDB"));
  // The command is unregistered at once, so later tests do not reach this lambda.
  unregisterCommandWindow("PRUEFLINGDB");
  // With no year given, the title ends in a trailing space.
  EXPECT_EQ(caption, "Datenbank-Suche nach Prüflingen QV1 ");
  EXPECT_EQ(children, 1);
  EXPECT_EQ(main.childCount(), 0);
}

TEST_F(Such, WindowsOpenedFromTheButtonsCallBack) {
  make(listFixture());
  QStringList calls;
  // The tool opener replaces the list with one Cramer row and then rebuilds it through SETUP. This
  // yields "tools list 1" followed by "tools rebuilt 7".
  setToolOpener([&](SUCH_WND& owner) {
    ExamineeListOwner& o = owner;
    ExamineeRows rows;
    ExamineeRow r;
    r.set(ExamineeRow::NAME, QString("Cramer").leftJustified(40));
    r.set(ExamineeRow::AVNR, "1003");
    r.recno = 3;
    rows << r;
    o.FILLLISTVIEW(rows);
    o.ZEIGLENARRAY({}, 8);
    calls << QString("tools list %1").arg(owner.list().size());
    o.SETUP(true, {}, {}, o.QVTEIL(), false);
    calls << QString("tools rebuilt %1").arg(owner.list().size());
  });
  setWiederOpener([&](SUCH_WND& owner, const QString& recno) {
    calls << "wieder " + recno;
    static_cast<ExamineeListOwner&>(owner).SETUP(true, {}, {}, true, true);
  });
  setSchnittOpener([&](SUCH_WND& owner) {
    static_cast<ExamineeListOwner&>(owner).SETUP();
    calls << QString("import mode %1").arg(owner.databaseMode());
  });
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true, 1, QString(), true));
  ASSERT_TRUE(on(w, "PSHTOOLS"));
  w.PSHTOOLS();
  // Adler's index is looked up after the rebuild, because the tool opener reordered the list.
  const int adler = int(std::find_if(w.list().begin(), w.list().end(), [](const ExamineeRow& r) {
                          return r[ExamineeRow::NAME].trimmed() == "Adler";
                        }) - w.list().begin());
  w.LISTVIEWMOUSEBUTTONDOWN(adler);
  EXPECT_TRUE(on(w, "PSHWIEDER"));
  w.PSHWIEDER();
  EXPECT_TRUE(box(w, "CHK9")->isChecked());
  w.PSHIMPORT();
  // The four calls must come in button order, and the wieder opener receives Adler's record number
  // as "1".
  EXPECT_EQ(calls, QStringList({"tools list 1", "tools rebuilt 7", "wieder 1", "import mode 1"}));
  // Clearing all three openers disables PSHTOOLS and PSHIMPORT in any window set up afterwards.
  setToolOpener({});
  setWiederOpener({});
  setSchnittOpener({});
  SUCH_WND without(&shell);
  ASSERT_TRUE(without.SETUP(true));
  EXPECT_FALSE(on(without, "PSHTOOLS"));
  EXPECT_FALSE(on(without, "PSHIMPORT"));
}
