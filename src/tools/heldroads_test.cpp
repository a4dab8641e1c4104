// A change left standing holds what it names on the roads that write task
// tables, replace the examinee table or delete periods: the clerk's save of
// Adler (2019WI to 2020WI, two part-1 task tables) is killed with its note
// standing, the colleague runs the road after his start, each in a process
// of its own under his user id, and the clerk's start finishes the change.
#include "interfaces/csvimport.h"
#include "interfaces/csvrun.h"
#include "interfaces/escape/escape_testing.h"
#include "interfaces/escape/escapeimport.h"
#include "interfaces/odavimport.h"
#include "interfaces/xhwimport.h"
#include "interfaces/xhwread.h"
#include "platform/base/codepage.h"
#include "shell/dbfneu.h"
#include "tools/heldroads_testing.h"

// The clerk's save is killed once Adler's record step is taken and her G1
// stands in 2020WI (G2 still in 2019WI); the colleague's start leaves the
// move to the clerk. His points import from a swap-out of 2020WI (her
// points and both tables) refuses her record and copies neither table: the
// moved G1 is not overwritten, no G2 is made under the name the pending move
// takes; a box names the change. The clerk's start then finishes it whole,
// and the next import takes her tables over as always.
TEST_F(HeldRoads, ThePointsImportLeavesTheTaskTablesOfAHeldExamineeToHisChange) {
  ASSERT_NO_FATAL_FAILURE(prepare());
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(1, QString(), true));
  // Worked out by hand: the record moved on, G1 in 2020WI, G2 still in 2019WI.
  const QStringList torn{"Adler, Anna|2020WI", table("2019WI", "G2", "G2"), table("2020WI", "G1", "G1")};
  EXPECT_EQ(startOf(kColleague), 10);
  EXPECT_EQ(line(state()), line(torn));
  const QString swap = swapOut();
  QString boxes;
  EXPECT_EQ(as(kColleague, [&] { return pointsImport(swap); }, &boxes), 0);
  EXPECT_EQ(line(state()), line(torn));
  EXPECT_TRUE(boxes.contains("unterbrochenen Änderung »Speichern eines Prüflings«")) << boxes.toStdString();
  EXPECT_EQ(startOf(kClerk), 10);
  EXPECT_EQ(line(state()), line(QStringList{"Adler, Anna|2020WI", table("2020WI", "G1", "G1"), table("2020WI", "G2", "G2")}));
  EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
  EXPECT_EQ(as(kColleague, [&] { return pointsImport(swap); }, &boxes), 0);
  EXPECT_EQ(line(state()), line(QStringList{"Adler, Anna|2020WI", table("2020WI", "G1", "neu G1"), table("2020WI", "G2", "neu G2")}));
}

// Whatever road writes a change note: one that makes, overwrites or moves a
// task table of the held examinee (one the standing change names, or
// another of hers) is refused before anything is written, and names the
// change; a note over another examinee's tables is written as always.
TEST_F(HeldRoads, NoChangeNoteMakesOrMovesATaskTableOfAHeldExaminee) {
  ASSERT_NO_FATAL_FAILURE(prepare());
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(1, QString(), true));
  EXPECT_EQ(startOf(kColleague), 10);
  const QString was = QString::fromLatin1(kOld), now = QString::fromLatin1(kNew);
  const struct {
    const char* name;
    QString from, to;
    bool held;
  } cases[] = {
      {"a copy over her moved table", now + "kopie.~qv1", now + "20WI1QV1_G1_" + stem + ".TAB", true},
      {"a copy under the name her pending move takes", now + "kopie.~qv1", now + "20WI1QV1_G2_" + stem + ".TAB", true},
      {"a copy of another table of hers", now + "kopie.~qv1", now + "20WI1QV1_G3_" + stem + ".TAB", true},
      {"a move of her table still in 2019WI", was + "19WI1QV1_G2_" + stem + ".TAB", was + "19WI1QV1_G9_" + stem + ".TAB", true},
      {"a copy of Berg's table", now + "kopie.~qv1", now + "20WI1QV1_G1_BergBert" + QChar(127) + "5678.TAB", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString boxes;
    EXPECT_EQ(as(kColleague,
                 [&] {
                   auto t = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI", {xbase::Driver::Cdx, false, false});
                   tables::ChangeNote note(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), QStringLiteral("Probe"));
                   note.replace(c.from, c.to);
                   QString why;
                   const bool written = t && note.write(*t, &why);
                   if (written) note.discard();
                   return written == !c.held && (!c.held || why.contains("»Speichern eines Prüflings«")) ? 0 : 1;
                 },
                 &boxes),
              0);
    EXPECT_EQ(boxes.contains("gehört zur unterbrochenen Änderung »Speichern eines Prüflings«"), c.held) << boxes.toStdString();
  }
}

// The clerk's save of Adler (record 2, between the deleted Zander and Berg)
// is killed with its note standing; the colleague's start takes its record
// step. His dBASE import with "bestehende Datenbank löschen" would put a new
// table with new numbers in place: it waits, says why, and leaves the table
// as it was; once the clerk's start has finished the change, it runs.
TEST_F(HeldRoads, TheDbaseImportThatRecreatesTheTableWaitsForAChangeWithRecordSteps) {
  ASSERT_NO_FATAL_FAILURE(prepare(true));
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(2));
  ASSERT_EQ(startOf(kColleague), 10);
  // Worked out by hand: Adler moved on by the colleague's start, her tables left for the clerk.
  const QStringList standing{"Zander, Zoe|2019WI", "Adler, Anna|2020WI", "Berg, Bert|2019WI", table("2019WI", "G1", "G1"),
                             table("2019WI", "G2", "G2")};
  EXPECT_EQ(line(state(true)), line(standing));
  const QString src = source();
  QString boxes;
  EXPECT_EQ(as(kColleague, [&] { return dbaseImportWithDelete(src); }, &boxes), 1);
  EXPECT_TRUE(boxes.contains("wird nicht gepackt, sortiert oder neu durchnummeriert, solange die unterbrochene Änderung "
                             "»Speichern eines Prüflings«"))
      << boxes.toStdString();
  EXPECT_EQ(line(state(true)), line(standing));
  EXPECT_EQ(deletedRecords(), "1");
  EXPECT_EQ(startOf(kClerk), 10);
  EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
  EXPECT_EQ(as(kColleague, [&] { return dbaseImportWithDelete(src); }), 0);
  EXPECT_EQ(state(true).first(), "Neu, Nina|2020WI");
}

// The clerk's save of Adler (record 2) is killed with its note standing. The
// colleague asks for a new empty examinee table ("Neue leere Datenbank/en
// erstellen", the examiners' table and the task tables kept): a table with
// other numbers would be put in place under the note, so it is not made; the
// table stays as it was and a box names the change. After the clerk's start
// it is made as always.
TEST_F(HeldRoads, ANewEmptyExamineeTableWaitsForAChangeWithRecordSteps) {
  ASSERT_NO_FATAL_FAILURE(prepare(true));
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(2));
  ASSERT_EQ(startOf(kColleague), 10);
  const QStringList standing = state(true);
  ASSERT_EQ(standing.size(), 5);  // three records and Adler's two task tables
  const auto recreate = [] {
    G().GCPROGRAMMPFAD = G().GCTEMPPFAD;
    test::StandInShell shell;
    // Yes to the warning and to DEVUDAZI, no to PRUEFER and to removing the task tables.
    for (const int a : {desktop::Yes, desktop::Yes, desktop::No, desktop::No}) test::boxes().answer(a);
    DBFNEU(shell);
    return 0;
  };
  QString boxes;
  EXPECT_EQ(as(kColleague, recreate, &boxes), 0);
  EXPECT_TRUE(boxes.contains("gehört zur unterbrochenen Änderung »Speichern eines Prüflings«")) << boxes.toStdString();
  EXPECT_EQ(line(state(true)), line(standing));
  EXPECT_EQ(startOf(kClerk), 10);
  EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
  EXPECT_EQ(as(kColleague, recreate, &boxes), 0);
  EXPECT_EQ(state(true).first(), "<kein Satz>");
}

// The clerk's save is killed once Adler's record step is taken and her G1
// stands in 2020WI; her G2 still waits in 2019WI. The colleague deletes the
// periods up to 2019WI: Berg goes, but the folder 2019WI stays (the change
// moves a table out of it) and the pack waits, each with a box that says
// why. The clerk's start moves her G2; the colleague's next start runs the
// pack that waited (Zander and Berg gone, Adler record 1), and the start
// after it has nothing left to run.
TEST_F(HeldRoads, ThePeriodDeletionKeepsAHeldExamineesFolderAndItsPackRunsAtALaterStart) {
  ASSERT_NO_FATAL_FAILURE(prepare(true));
  ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(2, QString(), true));
  ASSERT_EQ(startOf(kColleague), 10);
  QString boxes;
  EXPECT_EQ(as(kColleague,
               [] {
                 Shell shell;
                 bool busy = false;
                 return PSHDELZEITRAUM(&shell, QStringLiteral("2019WI"), [](bool) {}, busy).ran ? 0 : 1;
               },
               &boxes),
            0);
  EXPECT_TRUE(boxes.contains("»2019WI/« gehört zur unterbrochenen Änderung »Speichern eines Prüflings«") &&
              boxes.contains("Die Prüflingsdatenbank konnte nicht gepackt werden:\r\nDie Tabelle DEVUDAZI wird nicht gepackt"))
      << boxes.toStdString();
  EXPECT_EQ(line(state(true)), line(QStringList{"Zander, Zoe|2019WI", "Adler, Anna|2020WI", "Berg, Bert|2019WI", table("2019WI", "G2", "G2"),
                                                table("2020WI", "G1", "G1")}));
  EXPECT_EQ(deletedRecords(), "1,3");
  EXPECT_EQ(starts(kClerk), 0);
  EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
  EXPECT_EQ(deletedRecords(), "1,3");
  EXPECT_EQ(starts(kColleague), 1);
  EXPECT_EQ(deletedRecords(), "");
  EXPECT_EQ(line(state(true)), line(QStringList{"Adler, Anna|2020WI", table("2020WI", "G1", "G1"), table("2020WI", "G2", "G2")}));
  EXPECT_EQ(starts(kColleague), 0);
}

namespace {

// An import road as the colleague runs it: its input made in folder (here,
// then his), and the run on it in his process (0 where the road ran through).
struct ImportRoad {
  const char* name;
  std::function<void(const QString& folder)> input;
  std::function<int(const QString& folder)> run;
  bool inPlace = true;  // writes the examinee it finds (the dBASE import without delete appends a new record)
};

// Each road's input names Adler (1234_1) and Berg (5678_2), each with the
// town Bonn where the table holds none.
std::vector<ImportRoad> importRoads() {
  using escape::testkit::Row;
  return {
      {"CSV",
       [](const QString& f) { test::writeFile(f + "liste.csv", "AVNR;ORT\r\n1234_1;Bonn\r\n5678_2;Bonn\r\n"); },
       [](const QString& f) {
         interfaces::CsvLinks links(interfaces::linkableFields(DBSTRUC_DEVUDAZI()));
         links.load(interfaces::readCsvBytes(test::readFile(f + "liste.csv"), false));
         links.autoLink();
         if (!OPENDB(QStringLiteral("DEVUDAZI"))) return 2;
         xbase::Table& t = *G().GODEVUDAZI;
         const interfaces::CsvConverted c = interfaces::csvConvert(links.columns(), links.rows(), t, false);
         interfaces::CsvRunOptions o;
         o.fileName = f + "liste.csv";
         const bool failed = interfaces::csvImportRows(nullptr, t, c.fields, c.rows, o, G().GCTEMPPFAD, {}).failed;
         DATABASECLOSE();
         return failed ? 1 : 0;
       }},
      {"ODAV",
       [](const QString& f) {
         // The 74 fields of a line, the key by company number and position (digits 1).
         const auto line = [](const QMap<int, QString>& fields) {
           QStringList parts;
           for (int p = 1; p <= odav::Azubi::kFields; ++p) parts << fields.value(p, p == 1 ? QStringLiteral("F1") : QString());
           return parts.join(u';').toLatin1() + "\r\n";
         };
         test::writeFile(f + "AZUBI-2021.TXT", line({}) + line({{3, "1234"}, {5, "Anna Adler"}, {11, "Bonn"}}) +
                                                   line({{3, "5678"}, {5, "Bert Berg"}, {11, "Bonn"}}));
       },
       [](const QString& f) {
         odav::AzubiRead read;
         if (!odav::readAzubiFile(f + "AZUBI-2021.TXT", &read) || read.rows.size() != 2 || !OPENDB(QStringLiteral("DEVUDAZI")))
           return 2;
         odav::OdavImportOptions o;
         o.autoNumbers = false;
         o.digits = 1;
         o.period1 = QStringLiteral("2021SO");
         o.period2 = QStringLiteral("2022WI");
         const bool made = odav::odavImport(nullptr, *G().GODEVUDAZI, read.rows, o, G().GCTEMPPFAD + "Prot_ODAV_IMP.TXT").protocolMade;
         DATABASECLOSE();
         return made ? 0 : 1;
       }},
      {"ESCAPE",
       [](const QString& f) {
         using escape::testkit::writePh;
         writePh(f, "PHLLROLL",
                 {{{"PERSNUMMER", 100}, {"BAV_NR", 1234}, {"BAV_INTERN", 1}}, {{"PERSNUMMER", 200}, {"BAV_NR", 5678}, {"BAV_INTERN", 2}}});
         writePh(f, "PHADRESS",
                 {{{"PERSNUMMER", 100}, {"NAME1", "Adler"}, {"VNAME", "Anna"}, {"ORT", "Bonn"}},
                  {{"PERSNUMMER", 200}, {"NAME1", "Berg"}, {"VNAME", "Bert"}, {"ORT", "Bonn"}}});
         writePh(f, "PHBETRIE", {{{"BETRIEBSNR", 55}, {"VBNR", "A1"}, {"NAME1", "Elektro Eins"}}});
         const auto teil = [](int pers, int lfd) {
           return Row{{"PERSNUMMER", pers},
                      {"P_NUMMER", 1},
                      {"LFD_NUMMER", lfd},
                      {"WIEDERHOLE", 0},
                      {"JAHR", "2023"},
                      {"PERIODE", "SOMMER"},
                      {"PR_KREIS", QString::fromUtf8("Köln")},
                      {"PRUEF_ART", QString::fromUtf8("Zwischenprüfung")}};
         };
         writePh(f, "PHPRTEIL", {teil(100, 5), teil(200, 6)});
         writePh(f, "PHPRNIED", {});
         writePh(f, "PHPRBETE", {});
       },
       [](const QString& f) {
         G().GCBERUF = QStringLiteral("1");
         escape::EscapeImportOptions o;
         o.folder = f;
         o.kreis = QString::fromUtf8("Köln");
         o.art = QString::fromUtf8("Zwischenprüfung");
         o.jahr = QStringLiteral("2023");
         o.periode = QStringLiteral("SOMMER");
         return escape::runEscapeImport(nullptr, o, {}).finished ? 0 : 1;
       }},
      {"xHandwerk",
       [](const QString& f) {
         const auto one = [](const char* avnr, const char* surname, const char* first) {
           return QByteArray("<Pruefling><Ausbildungsnummer>") + avnr + "</Ausbildungsnummer><Nachname>" + surname +
                  "</Nachname><Vorname>" + first +
                  "</Vorname><Geschlecht>2</Geschlecht><Geburtsdatum>2001-03-04</Geburtsdatum><Strasse>Weg 1</Strasse>"
                  "<PLZ>53111</PLZ><Ort>Bonn</Ort><Betriebsnummer>B7</Betriebsnummer><Betriebsname>Elektro</Betriebsname>"
                  "</Pruefling>\n";
         };
         test::writeFile(f + "Anmeldung.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Teilnahme jahr=\"2021\" zeitraum=\"SO\" "
                                              "zeitpunkt=\"T2/AP\">\n" +
                                                  one("1234_1", "Adler", "Anna") + one("5678_2", "Berg", "Bert") + "</Teilnahme>\n");
       },
       [](const QString& f) {
         xhw::RegistrationFile read;
         if (xhw::readRegistrations(test::readFile(f + "Anmeldung.xml"), &read) != xhw::ReadStatus::Ok) return 2;
         G().GCBERUF = QStringLiteral("1");
         G().GABERUFE = test::tradeNames();
         G().GCIMEXPORTPFAD = G().GCTEMPPFAD;
         xhw::ImportOptions o;
         o.chosenFile = f + "Anmeldung.xml";
         o.period = QStringLiteral("2021SO");
         o.part = QStringLiteral("2");
         o.count = QStringLiteral("2");
         o.digits = QStringLiteral("3");
         test::ExchangeOwner owner;  // opens no protocol
         return xhw::importRun(&owner, o, read.registrations, {}, {}, false).protocolMade ? 0 : 1;
       }},
      {"dBASE without deletion",
       [](const QString& f) {
         ASSERT_TRUE(xbase::Table::create(f + "ALT.DBF", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
         auto t = xbase::Table::open(f + "ALT.DBF", {xbase::Driver::Cdx, true, false});
         for (const auto& [avnr, name] : {std::pair{"1234_1", "Adler, Anna"}, std::pair{"5678_2", "Berg, Bert"}})
           ASSERT_TRUE(t && t->appendWith([&](xbase::Table& r) {
             return r.putString("AVNR", avnr) && r.putString("NAME", name) && r.putString("JAHR", "2021SO") && r.putString("ORT", "Bonn");
           }));
       },
       [](const QString& f) {
         G().GCPROGRAMMPFAD = G().GCTEMPPFAD;
         test::ExchangeShell shell;  // the rebuild asked for, not run (it waits while the change stands)
         interfaces::DbfImportRequest req;
         req.source = f + "ALT.DBF";
         req.marked = {{1, "Adler, Anna", "1234_1", "2021SO", ""}, {2, "Berg, Bert", "5678_2", "2021SO", ""}};
         req.unmarkedAs = base::CodePage::Oem850;
         test::boxes().answer(desktop::No);  // no task tables
         return interfaces::DBFIMPORTRUN(&shell, req).imported ? 0 : 1;
       },
       false},
  };
}

} // namespace

// The clerk's save of Adler (record 2, between the deleted Zander and Berg)
// is killed with its note standing; the colleague's start takes its record
// step and leaves her task tables' moves to the clerk. Each import road the
// colleague then runs with an input that changes Adler and Berg leaves
// Adler's record byte for byte as the change left it and changes Berg's as
// always, a box naming the change; the clerk's start finishes the change
// whole, and the same import then changes Adler as always. The dBASE import
// without deletion writes no record in place: it appends both rows as new
// records, Adler's and Berg's as they were.
TEST_F(HeldRoads, EveryImportRoadLeavesAHeldExamineeAsHerChangeLeftHer) {
  const std::vector<ImportRoad> roads = importRoads();
  for (size_t i = 0; i < roads.size(); ++i) {
    const ImportRoad& road = roads[i];
    SCOPED_TRACE(road.name);
    ASSERT_NO_FATAL_FAILURE(prepareForImports());
    ASSERT_NO_FATAL_FAILURE(clerkSavesAndIsKilled(2));
    ASSERT_EQ(startOf(kColleague), 10);
    // Worked out by hand: her record step taken, her tables still in 2019WI.
    const QByteArray adler = image(2), berg = image(3);
    ASSERT_EQ(fieldOf(2, "JAHR"), "2020WI");
    ASSERT_EQ(fieldOf(2, "ORT"), "");
    const QString in = dir.path() + "/quelle/" + QString::number(i) + u'/';
    ASSERT_TRUE(QDir().mkpath(in));
    ASSERT_NO_FATAL_FAILURE(road.input(in));
    ASSERT_NO_FATAL_FAILURE(hisAll(dir.path() + "/quelle"));
    QString boxes;
    EXPECT_EQ(as(kColleague, [&] { return road.run(in); }, &boxes), 0);
    EXPECT_EQ(changedSince(2, adler), "");
    if (road.inPlace) {
      EXPECT_EQ(fieldOf(3, "ORT"), "Bonn");
      EXPECT_TRUE(boxes.contains("Der Satz 2 der Tabelle DEVUDAZI.DBF gehört zur unterbrochenen Änderung »Speichern eines Prüflings«"))
          << boxes.toStdString();
    } else {
      EXPECT_EQ(changedSince(3, berg), "");
      EXPECT_EQ(records(), 5u);
      EXPECT_EQ(fieldOf(4, "NAME") + '|' + fieldOf(4, "JAHR") + '|' + fieldOf(5, "NAME"), "Adler, Anna|2021SO|Berg, Bert");
    }
    EXPECT_EQ(startOf(kClerk), 10);
    EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
    EXPECT_EQ(line(state(true).filter(".TAB=")), line(QStringList{table("2020WI", "G1", "G1"), table("2020WI", "G2", "G2")}));
    EXPECT_EQ(changedSince(2, adler), "");
    EXPECT_EQ(as(kColleague, [&] { return road.run(in); }), 0);
    EXPECT_EQ(fieldOf(2, "ORT"), road.inPlace ? "Bonn" : "");
  }
}
