// The print program's main dialog on a private data path: start states, the
// listing and its counts, sorting, the selection rules, the place checks, the
// CSV runs with their messages and the cancel button.
#include "printprogram/druckprogramm_wnd.h"
#include "printprogram/holensdaten.h"
#include "printing/druck_wnd.h"

#include "platform/desktop/layoutcheck.h"
#include "platform/os/process.h"
#include "platform/word/word_testing.h"
#include "printprogram/vorlagen.h"
#include "printing/lists_testing.h"
#include "settings/registry.h"
#include "shell/helpabout.h"
#include "shell/startup_testing.h"
#include "testsupport/colleague.h"
#include "testsupport/desktopprograms.h"
#include "testsupport/fulldisk.h"
#include "testsupport/pdfcheck.h"
#include "testsupport/screenshot.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QJsonArray>
#include <QProcess>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>

namespace qv::druck {
namespace {

using test::boxes;

class DruckProgramm : public test::ListFixture {
protected:
  void SetUp() override {
    ListFixture::SetUp();
    base::setFixedNow(QDateTime(QDate(2024, 7, 10), QTime(8, 7, 0)));
    G().GCZEITQV1 = QStringLiteral("2005SO");
    G().GCTEMPPFAD = dir.path() + QStringLiteral("/tmp/");
    QDir().mkpath(G().GCTEMPPFAD);
    weights("2024SO", false, "1", false, {{"100"}, {"100"}, {"100"}, {"100"}, {"100"}},
            {"20", "20", "20", "20", "20"});
    os::setOpenHook([this](const QString& p) { opened << p; return true; });
  }
  void TearDown() override {
    os::setOpenHook({});
    ListFixture::TearDown();
  }
  // The window set up for part 2's certificates, without the start
  // document, as the clerk sets up the run.
  static void zeugnisseTeil2(DRUCK_WND& w) {
    w.SETUP();
    w.controlAs<QCheckBox>("CHK2")->click();
    w.controlAs<QCheckBox>("CHK5")->setChecked(false);
    w.controlAs<QRadioButton>("RDB4")->click();
    w.controlAs<QCheckBox>("CHK3")->setChecked(false);
  }
  quint32 examinee(const QString& name, const QString& nr, const QString& group = "1", const QString& pp = "60,00",
                   const QString& trade = "1", const QString& period = "2024SO") {
    return add({{"NAME", name}, {"BERUF", trade}, {"JAHR", period}, {"PNR", nr}, {"PGRP", group}, {"PP", pp},
                {"AVNR", nr}, {"G1", page(false, {"60", "60", "60"})}, {"G2", page(false, {"60", "60", "60"})},
                {"G3", page(false, {"60", "60", "60"})}, {"G4", page(false, {"60", "60", "60"})},
                {"G5", page(false, {"60", "60", "60"})}});
  }
  QStringList names(DRUCK_WND& w) {
    QStringList out;
    auto* list = w.controlAs<QTreeWidget>("LISTVIEW1");
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(2).trimmed();
    return out;
  }
  // A record template of part 1 for trade 1 in Formular, named in VORLAGEN.
  void niederschriftVorlage(const QString& datei, const QByteArray& bytes) {
    QDir(dir.path()).mkpath("Formular");
    {
      QFile f(dir.filePath("Formular/" + datei));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    ASSERT_TRUE(VORLAGEN_ANLEGEN(dir.path()));
    auto t = xbase::Table::open(dir.filePath("VORLAGEN.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->appendBlank());
    t->putString("BEGRIFF", "Niederschrift Teil 1");
    t->putString("DATEI", datei);
    t->putString("FACHB", "1");
    t->putString("ART", "11");
    t->putString("POS", "01");
  }
  bool on(DRUCK_WND& w, const char* n) { return w.controlAs<QAbstractButton>(n)->isChecked(); }
  QString text(DRUCK_WND& w, const char* n) { return w.controlAs<QLabel>(n)->text(); }
  QStringList opened;
};

TEST_F(DruckProgramm, StartStatesOfSummerAndWinter) {
  struct Fall { QDate day; int year; bool winter; const char* season; };
  const Fall faelle[] = {{QDate(2024, 7, 10), 2024, false, "SOMMER [W]"}, {QDate(2025, 1, 15), 2024, true, "WINTER [S]"}};
  for (const auto& f : faelle) {
    base::setFixedNow(QDateTime(f.day, QTime(9, 0)));
    DRUCK_WND w(&shell);
    ASSERT_TRUE(w.SETUP());
    EXPECT_EQ(w.controlAs<QDateEdit>("DTP1")->date().year(), f.year);
    EXPECT_EQ(on(w, "CHK1"), f.winter);
    EXPECT_EQ(w.controlAs<QCheckBox>("CHK1")->text(), QString::fromUtf8(f.season));
    EXPECT_FALSE(on(w, "CHK2"));
    EXPECT_TRUE(on(w, "RDB5"));
    EXPECT_TRUE(on(w, "RDB2"));
    EXPECT_FALSE(w.control("RDB1")->isEnabled());
    EXPECT_FALSE(on(w, "CHK3"));
    EXPECT_TRUE(on(w, "CHK5"));
    EXPECT_EQ(w.controlAs<QDateEdit>("DTP2")->date(), f.day);
    EXPECT_TRUE(w.windowTitle().startsWith("Zovidivi-Veziv * Version "));
    EXPECT_FALSE(w.windowIcon().isNull()) << "the print program's main window carries the program icon";
  }
}

TEST_F(DruckProgramm, ListingCountsAndEmptyPeriod) {
  examinee("Anna", "1");
  examinee("Bernd", "2", "1", "0,00");         // no points: not listed
  examinee("Carla", "3", "1", "55,00", "2");   // other trade: counted, not listed
  examinee("Dora", "4", "1", "55,00", "1", "2023WI");
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP();
  EXPECT_EQ(text(w, "TXT102"), "3");
  EXPECT_EQ(text(w, "TXT104"), "1");
  EXPECT_EQ(names(w), QStringList{"Anna"});
  EXPECT_TRUE(w.control("PSHDRUCK")->isEnabled());
  // Winter 2024 holds nobody.
  w.controlAs<QCheckBox>("CHK1")->click();
  EXPECT_EQ(w.controlAs<QCheckBox>("CHK1")->text(), "WINTER [S]");
  EXPECT_EQ(names(w), QStringList{"kein Eintrag"});
  EXPECT_EQ(text(w, "TXT104"), "0");
  EXPECT_FALSE(w.control("PSHDRUCK")->isEnabled());
  EXPECT_FALSE(w.control("LISTVIEW1")->isEnabled());
}

// The year's spin arrow passes through periods on the way (2024 SOMMER to
// 2025, the season box unticked or ticked after): one that lists nobody asks
// for no weighting table; one with examinees to print still says its table
// is missing.
TEST_F(DruckProgramm, TheYearSpinPassesEmptyPeriodsWithoutBoxes) {
  examinee("Anna", "1");
  examinee("Emil", "5", "1", "55,00", "1", "2025WI");
  buildTags();
  DRUCK_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  boxes().clear();
  auto* year = w.controlAs<QDateEdit>("DTP1");
  year->stepBy(1);  // 2025 SOMMER: nobody, no table
  EXPECT_EQ(names(w), QStringList{"kein Eintrag"});
  EXPECT_TRUE(boxes().shown().isEmpty()) << boxes().captions().join(" | ").toStdString();
  year->stepBy(1);  // 2026 SOMMER
  year->stepBy(-2);  // back to 2024 SOMMER: its table is there
  EXPECT_TRUE(boxes().shown().isEmpty()) << boxes().captions().join(" | ").toStdString();
  EXPECT_EQ(names(w), QStringList{"Anna"});
  // 2024 WINTER by the season box, then the spin to 2025 WINTER, where Emil
  // waits for a table that is missing: that is said.
  w.controlAs<QCheckBox>("CHK1")->click();
  boxes().clear();
  year->stepBy(1);
  EXPECT_EQ(names(w), QStringList{"Emil"});
  EXPECT_TRUE(boxes().captions().contains("HoleGruppe")) << boxes().captions().join(" | ").toStdString();
}

TEST_F(DruckProgramm, SortingAndSelectionRules) {
  examinee("Zora", "100", "2");
  examinee("Anton", "10", "2");
  examinee("Maria", "2", "1");
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP();
  w.LISTVIEWCOLUMNCLICK(1);
  EXPECT_EQ(names(w), (QStringList{"Maria", "Anton", "Zora"}));  // 2, 10, 100
  w.LISTVIEWCOLUMNCLICK(2);
  EXPECT_EQ(names(w), (QStringList{"Anton", "Maria", "Zora"}));
  w.LISTVIEWCOLUMNCLICK(3);
  EXPECT_EQ(names(w), (QStringList{"Maria", "Anton", "Zora"}));  // group, then name
  // A click into the empty area.
  w.LISTVIEWMOUSEBUTTONDOWN();
  ASSERT_EQ(boxes().shown().size(), 1);
  EXPECT_EQ(boxes().shown()[0].caption, "Hinweis");
  EXPECT_EQ(boxes().shown()[0].text, "Warum klicken Sie in ein leeres Feld ?");
  EXPECT_TRUE(on(w, "RDB2"));
  // Selecting switches to the selected examinees; RDB2 clears the selection.
  w.controlAs<QTreeWidget>("LISTVIEW1")->topLevelItem(1)->setSelected(true);
  w.LISTVIEWMOUSEBUTTONDOWN();
  EXPECT_TRUE(on(w, "RDB1"));
  EXPECT_TRUE(w.control("RDB1")->isEnabled());
  w.controlAs<QRadioButton>("RDB2")->click();
  EXPECT_TRUE(w.controlAs<QTreeWidget>("LISTVIEW1")->selectedItems().isEmpty());
  EXPECT_FALSE(w.control("RDB1")->isEnabled());
  // The kinds tick and untick "Ort und Datum drucken ?".
  w.controlAs<QRadioButton>("RDB4")->click();
  EXPECT_TRUE(on(w, "CHK3"));
  w.controlAs<QRadioButton>("RDB6")->click();
  EXPECT_FALSE(on(w, "CHK3"));
  EXPECT_FALSE(test::screenshot(&w, "QV_Druck_DRUCK_WND").isEmpty());
  // "Info" opens the about box on the dialog.
  w.controlAs<QAbstractButton>("PSHHELPABOUT")->click();
  const auto about = w.findChildren<HELPABOUT*>();
  ASSERT_EQ(about.size(), 1);
  EXPECT_TRUE(about[0]->isVisible());
}

TEST_F(DruckProgramm, PlaceChecksAndSettings) {
  examinee("Anna", "1");
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK3")->setChecked(true);
  w.PSHDRUCK();
  ASSERT_EQ(boxes().shown().size(), 1);
  EXPECT_EQ(boxes().shown()[0].text, QString::fromUtf8("Bitte geben Sie den Prüfungsort ein !"));
  boxes().clear();
  w.controlAs<QLineEdit>("SLE2")->setText("Kassel");
  boxes().answer(desktop::No);
  w.PSHDRUCK();
  ASSERT_EQ(boxes().shown().size(), 1);
  EXPECT_EQ(boxes().shown()[0].caption, "Anfrage");
  EXPECT_EQ(G().GCPRUEFORT, "Kassel");
  w.controlAs<QCheckBox>("CHK4")->click();
  EXPECT_TRUE(G().GLOFFICEDOCX);
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "Office_DOCX"), "TRUE");
}

TEST_F(DruckProgramm, CsvRunOfThreeExaminees) {
  examinee("Anna", "1");
  examinee("Bernd", "2");
  examinee("Carla", "3");
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP();
  w.PSHDRUCK();
  ASSERT_EQ(boxes().shown().size(), 1);
  EXPECT_EQ(boxes().shown()[0].caption, "Fertig");
  EXPECT_EQ(boxes().shown()[0].text,
            QString::fromUtf8("Druckvorgang mit 3 Prüflingen ausgeführt\r\nDavon konnten 3 Tabelle/n erstellt werden.\r\n"
                              "0 Datensätze sind fehlerhaft.\r\n\r\nWichtig ! Bestätigen Sie erst diesen OK-Button, "
                              "bevor Sie mit der Bearbeitung der Druckausgabe fortschreiten.\r\nEs kann sonst zu "
                              "einem Laufzeitfehler des Winword-Automation-Servers kommen.\r\n\r\n"
                              "Die Datei Prot_HoleNSDaten_20240710_08_07_00.csv liegt im Ordner\r\n") +
                QDir::toNativeSeparators(QFileInfo(G().GCTEMPPFAD).absolutePath()));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].endsWith("Prot_HoleNSDaten_20240710_08_07_00.csv"));
  QFile f(opened[0]);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray b = f.readAll();
  EXPECT_EQ(b.count("\r\n"), 51);
  EXPECT_TRUE(b.startsWith("1;Anna;2024SO;VO2003;\r\n"));
  EXPECT_EQ(w.controlAs<QProgressBar>("BAR1")->value(), 100);
  EXPECT_EQ(text(w, "TXT103"), "3");
  EXPECT_FALSE(w._LTURN);
  EXPECT_TRUE(w.control("LISTVIEW1")->isEnabled());
  EXPECT_FALSE(G().GLABBRUCH);
}

// "Tabelle CSV" on a workstation where no program opens .csv and none is set
// in the settings, on a desktop without a desktop environment (xdg-open in
// its generic mode): nothing at all, or a default for text/csv whose program
// is gone, an entry for the alias text/x-csv and a user's association of the
// parent type text/plain only (the opener takes none of them). "Fertig"
// names the table and the folder it lies in (the temp path), and where the
// opener answers that it opened nothing, a box says so with the place. Where
// the opener started a program that failed on the table, the box says that
// instead, with the same place.
TEST_F(DruckProgramm, CsvRunWhereNoProgramOpensCsvNamesTheTableAndItsFolder) {
  examinee("Anna", "1");
  buildTags();
  struct Fall {
    const char* name;
    std::function<void(test::DesktopPrograms&)> setup;
    const char* why;  // the box's line after the table's name
  };
  const char* const none = "Keine Anwendung bezüglich der gegebenen Dateinamen-Erweiterung.";
  const Fall faelle[] = {
      {"no program for anything", [](auto&) {}, none},
      {"a missing default, the alias and text/plain associated only", [](auto& d) { d.csvByAliasOnly(); }, none},
      {"an opener whose program fails on the table", [](auto& d) { d.opener("/bin/false \"$1\" || exit 4\n"); },
       "Die Anwendung, der die Datei übergeben wurde, wurde mit einem Fehler beendet."},
  };
  const QString folder = QDir::toNativeSeparators(QFileInfo(G().GCTEMPPFAD).absolutePath());
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::DesktopPrograms desktop;  // the real road to the desktop's opener
    f.setup(desktop);
    G().GCTABELLENPROG.clear();
    for (const QString& old : QDir(G().GCTEMPPFAD).entryList({"Prot_HoleNSDaten*"}, QDir::Files))
      QFile::remove(G().GCTEMPPFAD + old);
    DRUCK_WND w(&shell);
    w.SETUP();
    boxes().clear();
    w.PSHDRUCK();
    ASSERT_EQ(boxes().captions(), (QStringList{"Fertig", QString::fromUtf8("Fehler bei Ausführung einer Datei")}));
    const QString table = G().GCTEMPPFAD + "Prot_HoleNSDaten_20240710_08_07_00.csv";
    ASSERT_TRUE(QFileInfo(table).isFile());
    const QString place = "Die Datei Prot_HoleNSDaten_20240710_08_07_00.csv liegt im Ordner\r\n" + folder;
    EXPECT_TRUE(boxes().shown()[0].text.endsWith("\r\n\r\n" + place)) << boxes().shown()[0].text.toStdString();
    EXPECT_EQ(boxes().shown()[1].text,
              QString::fromUtf8("Dateiname: \r\n") + table + "\r\n" + QString::fromUtf8(f.why) + "\r\n\r\n" + place +
                  QString::fromUtf8("\r\nSie können sie von dort mit einem Programm Ihrer Wahl öffnen."));
    EXPECT_TRUE(opened.isEmpty());
  }
}

// "Tabelle CSV" where the program for .csv stays open (an editor or a
// spreadsheet in xdg-open's generic mode, which ends only when that program
// ends), then the window closed: the run is over when the opener has started
// the program, the closing question does not offer the table just handed
// over, the window ends at once while the program runs on, and when the user
// closes the program later, no box of the closed window appears.
TEST_F(DruckProgramm, ClosedWhileTheTablesProgramStaysOpenTheWindowEndsAtOnce) {
  examinee("Anna", "1");
  buildTags();
  test::DesktopPrograms desktop;
  // The opener waits for the program it started, as xdg-open's generic mode does.
  desktop.opener("'" + QFile::encodeName(desktop.staying("calc")) + "' \"$1\"\nexit $?\n");
  desktop.grace(300);
  G().GCTABELLENPROG.clear();
  DRUCK_WND w(&shell);
  w.SETUP();
  boxes().clear();
  boxes().answer(desktop::Ok);  // "Fertig"
  boxes().answer(desktop::No);  // the main program is not started
  test::DialogScript script({[&](desktop::Dialog&) {
    w.PSHDRUCK();
    w.PSHCANCEL();
  }});
  w.SHOW(desktop::Dialog::Modal);  // returns once the window has ended
  EXPECT_TRUE(w.isEnded());
  EXPECT_EQ(boxes().captions(), (QStringList{"Fertig", "QV-Programm starten"}));
  const QString table = G().GCTEMPPFAD + "Prot_HoleNSDaten_20240710_08_07_00.csv";
  EXPECT_TRUE(QFileInfo(table).isFile());
  EXPECT_FALSE(w.eigeneDateien().contains(table));
  EXPECT_TRUE(test::DesktopPrograms::there(desktop.started("calc")));
  EXPECT_TRUE(desktop.end("calc"));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(boxes().captions(), (QStringList{"Fertig", "QV-Programm starten"}));
  EXPECT_TRUE(QFileInfo(table).isFile());
}

// A second "Drucken" while a run is under way (here while its table is
// handed to the desktop, after a sort of the list, which fills it anew)
// starts no second run: the button stays off until the run, its hand-over
// included, is over.
TEST_F(DruckProgramm, ASecondDruckenDuringARunStartsNoSecondRun) {
  examinee("Anna", "1");
  examinee("Bernd", "2");
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP();
  bool enabledDuringHandOver = true;
  os::setOpenHook([&](const QString& p) {
    opened << p;
    w.LISTVIEWCOLUMNCLICK(2);
    enabledDuringHandOver = w.control("PSHDRUCK")->isEnabled();
    w.controlAs<QPushButton>("PSHDRUCK")->click();
    w.PSHDRUCK();
    return true;
  });
  boxes().clear();
  w.PSHDRUCK();
  EXPECT_FALSE(enabledDuringHandOver);
  EXPECT_EQ(boxes().captions(), QStringList{"Fertig"});
  EXPECT_EQ(opened.size(), 1);
  EXPECT_EQ(QDir(G().GCTEMPPFAD).entryList({"Prot_HoleNSDaten*"}, QDir::Files).size(), 1);
  EXPECT_TRUE(w.control("PSHDRUCK")->isEnabled());
}

// A print run over a period whose folder is a link (named as the period, or
// in other letters' case): one box names the link, the run does not start,
// no table is written, and no box calls the weighting table missing. A
// weighting table that is itself a link in a real period folder: the reading
// names the link once, and each examinee's box says that his table is not
// read, never that it is missing.
TEST_F(DruckProgramm, ARunOverALinkedPeriodNamesTheLinkOnceAndNeverCallsTheTableMissing) {
  weights("2024SO", true, "1", false, {{"100"}, {"100"}, {"100"}, {"100"}}, {"50", "20", "20", "10"});
  auto part2 = [&](const QString& name, const QString& nr) {
    grading::PointArray a;
    for (int e = 1; e <= 3; ++e) a.at(e) = "60";
    const int w[] = {50, 20, 20, 10};
    QMap<QString, QVariant> f{{"NAME", name}, {"BERUF", "1"}, {"JAHR_G", "2024SO"}, {"PNR_G", nr}, {"PP_G", "50,00"},
                              {"AVNR", nr}};
    for (int k = 1; k <= 4; ++k)
      f.insert(QStringLiteral("G%1_G").arg(k), grading::buildPage2Record(a, grading::Exact(w[k - 1]), std::nullopt, " "));
    return add(f);
  };
  part2("Anna", "1");
  part2("Bernd", "2");
  part2("Carla", "3");
  buildTags();
  QTemporaryDir elsewhere;
  const QString period = dir.filePath("2024SO");
  const QString moved = elsewhere.path() + "/2024SO";
  ASSERT_TRUE(QDir().rename(period, moved));
  struct Fall {
    const char* name;
    QString link;  // the name of the link in the data path; empty: the table itself is the link
  };
  const Fall faelle[] = {{"period folder as written", "2024SO"}, {"period folder in small letters", "2024so"},
                         {"the table itself", ""}};
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    if (!f.link.isEmpty()) {
      ASSERT_TRUE(QFile::link(moved, dir.filePath(f.link)));
    } else {
      ASSERT_TRUE(QDir().mkpath(period));
      ASSERT_TRUE(QFile::link(moved + "/G22024SO1.DBF", period + "/G22024SO1.DBF"));
    }
    {
      DRUCK_WND w(&shell);
      w.SETUP();
      w.controlAs<QCheckBox>("CHK2")->click();
      ASSERT_EQ(text(w, "TXT104"), "3");
      boxes().clear();
      opened.clear();
      w.PSHDRUCK();
      for (const auto& b : boxes().shown()) EXPECT_FALSE(b.text.contains("fehlt")) << b.text.toStdString();
      int naming = 0;
      for (const auto& b : boxes().shown()) naming += b.text.contains(QString::fromUtf8("ist eine Verknüpfung auf"));
      EXPECT_EQ(naming, 1) << boxes().captions().join(", ").toStdString();
      if (!f.link.isEmpty()) {
        ASSERT_EQ(boxes().captions(), QStringList{"Formulardruck"});
        const QString box = boxes().shown()[0].text;
        EXPECT_TRUE(box.startsWith("Der Jahres-Ordner " + f.link + " im Datenpfad")) << box.toStdString();
        EXPECT_TRUE(box.endsWith(QString::fromUtf8("Der Druckvorgang wird nicht ausgeführt."))) << box.toStdString();
        EXPECT_TRUE(QDir(G().GCTEMPPFAD).entryList({"Prot_HoleNSDaten*"}, QDir::Files).isEmpty());
      } else {
        // The link named once, then one box per examinee, then the run's end.
        ASSERT_EQ(boxes().captions(), (QStringList{"HoleGruppe", "Fehler", "Fehler", "Fehler", "Fertig"}));
        for (int i = 1; i <= 3; ++i)
          EXPECT_EQ(boxes().shown()[i].text,
                    QStringList({"Anna", "Bernd", "Carla"})[i - 1] +
                        QString::fromUtf8("\r\ndie Gruppendefinitionsdatei für den Zeitraum der Prüfung wird nicht "
                                          "gelesen: sie liegt hinter einer Verknüpfung."));
        EXPECT_TRUE(boxes().shown()[4].text.contains("3 Datensätze sind fehlerhaft."));
      }
      EXPECT_FALSE(G().GLABBRUCH);
    }
    ASSERT_TRUE(QFile::remove(f.link.isEmpty() ? period + "/G22024SO1.DBF" : dir.filePath(f.link)));
    if (f.link.isEmpty()) {
      ASSERT_TRUE(QDir(period).removeRecursively());
    }
  }
}

// The CSV table of a run on a full disk: the box names the full disk, there is
// no "Fertig", and no table is left or opened.
TEST_F(DruckProgramm, CsvRunOnAFullDiskLeavesNoTableAndNoFertig) {
  examinee("Anna", "1");
  examinee("Bernd", "2");
  examinee("Carla", "3");
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP();
  {
    test::FullDiskAfter full(300);
    w.PSHDRUCK();
  }
  EXPECT_FALSE(boxes().captions().contains("Fertig"));
  ASSERT_EQ(boxes().shown().size(), 1);
  EXPECT_EQ(boxes().shown()[0].caption, "Fehler");
  EXPECT_TRUE(boxes().shown()[0].text.contains(QString::fromUtf8("kann nicht geschrieben werden (der Datenträger ist voll).")))
      << boxes().shown()[0].text.toStdString();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(QDir(G().GCTEMPPFAD).entryList({"Prot_HoleNSDaten*"}, QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_FALSE(G().GLABBRUCH);
}

// The list is read when the window opens; a colleague's pack before the run
// renumbers the records: every examinee is found again by its key, one gone
// is named, nobody is printed twice or in another's place.
TEST_F(DruckProgramm, ARunAfterAPackFindsTheListedExamineesAgain) {
  examinee("Anna", "1");
  examinee("Bernd", "2");
  examinee("Carla", "3");
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP();
  ASSERT_EQ(names(w), (QStringList{"Anna", "Bernd", "Carla"}));
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (const TagSpec& s : INDEXTAGS(QStringLiteral("DEVUDAZI")))
      ASSERT_TRUE(t->openTag(dir.filePath(s.name + xbase::tagExtension(xbase::Driver::Cdx))));
    ASSERT_TRUE(t->goTo(1) && t->getString("NAME").trimmed() == "Anna");
    ASSERT_TRUE(t->deleteRecord() && t->pack());  // Bernd now at 1, Carla at 2
  }
  boxes().clear();
  w.PSHDRUCK();
  ASSERT_EQ(boxes().captions(), (QStringList{"Formulardruck", "Fertig"}))
      << (boxes().shown().isEmpty() ? std::string() : boxes().shown()[0].text.toStdString());
  EXPECT_TRUE(boxes().shown()[0].text.startsWith(QString::fromUtf8("Der Prüfling Anna steht nicht mehr")))
      << boxes().shown()[0].text.toStdString();
  ASSERT_EQ(opened.size(), 1);
  QFile f(opened[0]);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray b = f.readAll();
  EXPECT_FALSE(b.contains("Anna"));
  EXPECT_EQ(b.count("2;Bernd;2024SO;"), 1);
  EXPECT_EQ(b.count("3;Carla;2024SO;"), 1);
}

// A colleague deletes a listed examinee (nothing packed): the run says that
// no form is possible for the deleted record, as for one without points,
// never that it was not found again; the count leaves it out (2 examinees, 2
// tables, 0 faulty), and a run for it alone ends as cancelled.
TEST_F(DruckProgramm, ADeletedExamineeGetsNoFormAndIsNotCounted) {
  const quint32 anna = examinee("Anna", "1");
  examinee("Bernd", "2");
  examinee("Carla", "3");
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP();
  ASSERT_EQ(names(w), (QStringList{"Anna", "Bernd", "Carla"}));
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t && t->goTo(anna) && t->deleteRecord());
  }
  boxes().clear();
  w.PSHDRUCK();
  ASSERT_EQ(boxes().captions(), (QStringList{"Formulardruck", "Fertig"}))
      << (boxes().shown().isEmpty() ? std::string() : boxes().shown()[0].text.toStdString());
  EXPECT_EQ(boxes().shown()[0].text,
            QString::fromUtf8("Anna\r\nkein Formulardruck möglich, Punktesumme = 60,00\r\nDer Datensatz ist gelöscht."));
  EXPECT_TRUE(boxes().shown()[1].text.startsWith(QString::fromUtf8(
      "Druckvorgang mit 2 Prüflingen ausgeführt\r\nDavon konnten 2 Tabelle/n erstellt werden.\r\n"
      "0 Datensätze sind fehlerhaft.")))
      << boxes().shown()[1].text.toStdString();
  ASSERT_EQ(opened.size(), 1);
  QFile f(opened[0]);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains("Anna"));
  // The deleted examinee alone: its box, then the run counts as cancelled.
  boxes().clear();
  w.controlAs<QTreeWidget>("LISTVIEW1")->topLevelItem(0)->setSelected(true);
  w.LISTVIEWMOUSEBUTTONDOWN();
  w.PSHDRUCK();
  EXPECT_EQ(boxes().captions(), (QStringList{"Formulardruck", "Abbruch"}));
  EXPECT_FALSE(G().GLABBRUCH);
}

TEST_F(DruckProgramm, NoPointsSelectedAndGroupFilter) {
  const quint32 rec = examinee("Anna", "1", "5");
  examinee("Bernd", "2", "05");
  examinee("Carla", "3", "7");
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP();
  // Group 5 takes "5" and "05" alike.
  w.controlAs<QLineEdit>("SLE1")->setText("5");
  w.PSHDRUCK();
  ASSERT_FALSE(boxes().shown().isEmpty());
  EXPECT_TRUE(boxes().shown().back().text.startsWith(QString::fromUtf8("Druckvorgang mit 2 Prüflingen")));
  // Anna's points vanish after the listing: one box, then the run counts as cancelled.
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    t->goTo(rec);
    t->putString("PP", "0");
  }
  boxes().clear();
  w.controlAs<QLineEdit>("SLE1")->clear();
  w.controlAs<QTreeWidget>("LISTVIEW1")->topLevelItem(0)->setSelected(true);
  w.LISTVIEWMOUSEBUTTONDOWN();
  w.PSHDRUCK();
  EXPECT_EQ(boxes().captions(), (QStringList{"Formulardruck", "Abbruch"}));
  EXPECT_EQ(boxes().shown()[0].text, QString::fromUtf8("Anna\r\nkein Formulardruck möglich, Punktesumme = 0,00"));
  EXPECT_EQ(boxes().shown()[1].text, "Druckvorgang abgebrochen");
  EXPECT_FALSE(G().GLABBRUCH);
}

TEST_F(DruckProgramm, CancelDuringAndOutsideARun) {
  examinee("Anna", "1");
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP();
  // During a run: the flag is set, the dialog stays; a second press changes nothing.
  w._LTURN = true;
  w.PSHCANCEL();
  EXPECT_TRUE(G().GLABBRUCH);
  w.PSHCANCEL();
  EXPECT_FALSE(w.isEnded());
  EXPECT_TRUE(boxes().shown().isEmpty());
  w._LTURN = false;
  G().GLABBRUCH = false;
  // After a run the table handed to the desktop is the clerk's: it is not
  // offered for deletion, and neither is a foreign one.
  w.PSHDRUCK();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(w.eigeneDateien().isEmpty());
  QFile foreign(G().GCTEMPPFAD + "Prot_HoleNSDaten_fremd.csv");
  ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
  foreign.close();
  boxes().clear();
  boxes().answer(desktop::No);
  w.PSHCANCEL();
  EXPECT_EQ(boxes().captions(), QStringList{"QV-Programm starten"});
  EXPECT_FALSE(w.hauptprogrammStarten());
  EXPECT_TRUE(QFile::exists(opened[0]));
  EXPECT_TRUE(foreign.exists());
  EXPECT_TRUE(w.isEnded());
}

// A long name and a five-digit number are shown whole: the list's columns
// widen to their values (the list scrolls sideways when it must).
TEST_F(DruckProgramm, ListShowsLongValuesWhole) {
  examinee("Bauer, Vorname Langer-Zweitname", "12345");
  examinee("Anna", "1");
  buildTags();
  DRUCK_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  ASSERT_EQ(names(w).size(), 2);
  const QStringList faults = desktop::layoutFaults(&w);
  EXPECT_TRUE(faults.filter("LISTVIEW1").isEmpty()) << faults.join(u'\n').toStdString();
  test::screenshot(&w, "QV_Druck_DRUCK_WND_lange_Namen");
}

// The closing question names the kind of file it offers to delete: the
// documents of a form run are .DOCX files, not csv files; each kind and folder
// gets its own question.
TEST_F(DruckProgramm, ClosingNamesTheKindOfTheLeftoverFiles) {
  DRUCK_WND w(&shell);
  w.SETUP();
  const QString temp = G().GCDATENPFAD + "Temp/";
  QDir().mkpath(temp);
  const QStringList files = {G().GCTEMPPFAD + "Prot_HoleNSDaten_1.csv", temp + "Zeugnis322.DOCX",
                             temp + "Zeugnis322_20240613_101502.DOCX"};
  for (const QString& f : files) {
    test::writeFile(f, "x");
    w.eigeneDatei(f);
  }
  boxes().clear();
  boxes().answer(desktop::No);
  boxes().answer(desktop::Yes);
  boxes().answer(desktop::No);
  w.PSHCANCEL();
  ASSERT_EQ(boxes().captions(), (QStringList{QString::fromUtf8("Temporäre csv-Dateien löschen"),
                                             QString::fromUtf8("Temporäre DOCX-Dateien löschen"), "QV-Programm starten"}));
  EXPECT_TRUE(boxes().shown()[1].text.startsWith(QString::fromUtf8("Möchten Sie die 2 der im Verzeichnis\r\n")));
  EXPECT_TRUE(boxes().shown()[1].text.endsWith(QString::fromUtf8("temporär erstellten und verbliebenen DOCX-Dateien löschen?")));
  EXPECT_TRUE(QFile::exists(files[0])) << "the csv question was answered No";
  EXPECT_FALSE(QFile::exists(files[1]));
  EXPECT_FALSE(QFile::exists(files[2]));
}

// Part 2: stored page weights that differ from the weighting table keep the
// examinee out of the table; he counts as faulty.
TEST_F(DruckProgramm, PartTwoWeightCheck) {
  weights("2024SO", true, "1", false, {{"100"}, {"100"}, {"100"}, {"100"}}, {"50", "20", "20", "10"});
  auto part2 = [&](const QString& name, const QString& nr, int firstWeight) {
    grading::PointArray a;
    for (int e = 1; e <= 3; ++e) a.at(e) = "60";
    const int w[] = {firstWeight, 20, 20, 10};
    QMap<QString, QVariant> f{{"NAME", name}, {"BERUF", "1"}, {"JAHR_G", "2024SO"}, {"PNR_G", nr}, {"PP_G", "50,00"},
                              {"AVNR", nr}};
    for (int k = 1; k <= 4; ++k)
      f.insert(QStringLiteral("G%1_G").arg(k), grading::buildPage2Record(a, grading::Exact(w[k - 1]), std::nullopt, " "));
    return add(f);
  };
  part2("Anna", "1", 50);
  part2("Bernd", "2", 40);
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK2")->click();
  ASSERT_EQ(text(w, "TXT104"), "2");
  boxes().clear();
  w.PSHDRUCK();
  EXPECT_EQ(boxes().captions(), (QStringList{"Fehler", "Fertig"}));
  EXPECT_EQ(boxes().shown()[0].text,
            QString::fromUtf8("Bernd\r\nDie Werte der Wichtungen stimmen nicht. Vermutlich wurde die Verordnung für "
                              "diesen Prüfling umgeschaltet.\r\nRechnen und speichern Sie im T2-Dialog neu."));
  EXPECT_TRUE(boxes().shown()[1].text.startsWith(QString::fromUtf8(
      "Druckvorgang mit 2 Prüflingen ausgeführt\r\nDavon konnten 1 Tabelle/n erstellt werden.\r\n"
      "1 Datensätze sind fehlerhaft.")));
}

// Three examinees as examination records: one document with three copies of
// the template and two page breaks, protected with the setting's password,
// saved under the template's name with date and time; the first save goes.
TEST_F(DruckProgramm, WordRunOfThreeExaminees) {
  niederschriftVorlage("Nieder111.dotx", word::testing::zipFolder(QStringLiteral(QV_TESTDATA_DIR "/zeugnis322"),
                                                                   {{"word/media/image1.png", word::testing::pngBytes()}}));
  G().GLOFFICEDOCX = true;
  G().GCDOKSCHUTZ = "Geheim#123";
  examinee("Anna", "1");
  examinee("Bernd", "2");
  examinee("Carla", "3");
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK5")->setChecked(false);
  w.controlAs<QRadioButton>("RDB3")->click();
  w.controlAs<QCheckBox>("CHK3")->setChecked(false);
  w.PSHDRUCK();
  ASSERT_FALSE(boxes().shown().isEmpty());
  EXPECT_EQ(boxes().shown().back().caption, "Fertig");
  EXPECT_TRUE(boxes().shown().back().text.startsWith(QString::fromUtf8(
      "Druckvorgang mit 3 Prüflingen ausgeführt\r\nDavon konnten 3 Niederschrift/en erstellt werden.\r\n"
      "0 Datensätze sind fehlerhaft.")));
  const QStringList files = QDir(dir.filePath("Temp")).entryList(QDir::Files);
  EXPECT_EQ(files, (QStringList{"Nieder111.DOCX", "Nieder111_20240710_080700.DOCX"}));
  const QString saved = dir.filePath("Temp/Nieder111_20240710_080700.DOCX");
  const QString testdata = QStringLiteral(QV_WORD_TESTDATA_DIR);
  const QJsonObject r = word::testing::docxReport(testdata + "/docx_report.py", saved);
  ASSERT_FALSE(r.contains("error")) << r["error"].toString().toStdString();
  EXPECT_EQ(r["pagebreaks"].toInt(), 2);
  EXPECT_EQ(r["cells"].toArray().size(), 3);
  QProcess p;
  p.start(word::testing::systemPython(), {testdata + "/protection_check.py", saved, "Geheim#123"});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.readAllStandardOutput().trimmed(), "ok") << p.readAllStandardError().toStdString();
}

// Documents on a full disk: no "Fertig"; the last box says the run failed and
// names the full disk, and no document is left, neither cut nor beside its name.
TEST_F(DruckProgramm, WordRunOnAFullDiskEndsWithoutFertig) {
  niederschriftVorlage("Nieder111.dotx", word::testing::zipFolder(QStringLiteral(QV_TESTDATA_DIR "/zeugnis322"),
                                                                   {{"word/media/image1.png", word::testing::pngBytes()}}));
  G().GLOFFICEDOCX = true;
  examinee("Anna", "1");
  buildTags();
  DRUCK_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK5")->setChecked(false);
  w.controlAs<QRadioButton>("RDB3")->click();
  w.controlAs<QCheckBox>("CHK3")->setChecked(false);
  {
    test::FullDiskAfter full(0);
    w.PSHDRUCK();
  }
  EXPECT_FALSE(boxes().captions().contains("Fertig"));
  ASSERT_FALSE(boxes().shown().isEmpty());
  EXPECT_EQ(boxes().shown().back().caption, "Fehler");
  EXPECT_TRUE(boxes().shown().back().text.startsWith(
      QString::fromUtf8("Der Druckvorgang ist fehlgeschlagen: das Dokument konnte nicht gespeichert werden.\r\nDie Datei ")))
      << boxes().shown().back().text.toStdString();
  EXPECT_TRUE(boxes().shown().back().text.endsWith(QString::fromUtf8("konnte nicht gespeichert werden: der Datenträger ist voll.")));
  EXPECT_TRUE(QDir(dir.filePath("Temp")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A colleague who can write the share's "Temp" plants links at the run's
// final name and at the name it falls back to (both follow from the
// template's name and the run's second): the run saves under neither, ends
// with its box naming the link, never "Fertig", leaves no working file, and
// what the links point to stays as it was.
TEST_F(DruckProgramm, WordRunWhoseFinalAndFallbackNamesAreTakenEndsWithoutFertig) {
  if (!test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a colleague";
  niederschriftVorlage("Nieder111.dotx", word::testing::zipFolder(QStringLiteral(QV_TESTDATA_DIR "/zeugnis322"),
                                                                   {{"word/media/image1.png", word::testing::pngBytes()}}));
  G().GLOFFICEDOCX = true;
  examinee("Anna", "1");
  examinee("Bernd", "2");
  buildTags();
  QTemporaryDir privat;
  const QString own = privat.filePath("eigen.docx");
  test::writeFile(own, "privat");
  const QString temp = dir.filePath("Temp");
  ASSERT_TRUE(QDir().mkpath(temp));
  ASSERT_TRUE(test::shareFolder(dir.path()) && test::shareFolder(temp));
  const QString final = temp + "/Nieder111_20240710_080700.DOCX";
  const QString fallback = temp + "/Nieder111_20240710_080700_20240710_080700.DOCX";
  ASSERT_TRUE(test::plantLinkAsColleague(own, final));
  ASSERT_TRUE(test::plantLinkAsColleague(own, fallback));
  DRUCK_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK5")->setChecked(false);
  w.controlAs<QRadioButton>("RDB3")->click();
  w.controlAs<QCheckBox>("CHK3")->setChecked(false);
  boxes().clear();
  w.PSHDRUCK();
  EXPECT_FALSE(boxes().captions().contains("Fertig")) << boxes().captions().join(", ").toStdString();
  ASSERT_FALSE(boxes().shown().isEmpty());
  EXPECT_EQ(boxes().shown().back().caption, "Fehler");
  const QString last = boxes().shown().back().text;
  EXPECT_TRUE(last.startsWith(
      QString::fromUtf8("Der Druckvorgang ist fehlgeschlagen: das Dokument konnte nicht gespeichert werden.")))
      << last.toStdString();
  EXPECT_TRUE(last.contains(QString::fromUtf8("Verknüpfung")) && last.contains("Nieder111_20240710_080700_20240710_080700"))
      << last.toStdString();
  EXPECT_EQ(test::readFile(own), "privat");
  EXPECT_TRUE(QFileInfo(final).isSymLink());
  EXPECT_TRUE(QFileInfo(fallback).isSymLink());
  // Only the two links stay in "Temp": the run's working files are gone.
  EXPECT_EQ(QDir(temp).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2)
      << QDir(temp).entryList(QDir::Files | QDir::System | QDir::Hidden).join(", ").toStdString();
}

// The same when a plain file of the colleague's stands at both names: the
// box names the name that is taken.
TEST_F(DruckProgramm, WordRunWhoseBothNamesAreTakenByFilesNamesTheTakenFile) {
  if (!test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a colleague";
  niederschriftVorlage("Nieder111.dotx", word::testing::zipFolder(QStringLiteral(QV_TESTDATA_DIR "/zeugnis322"),
                                                                   {{"word/media/image1.png", word::testing::pngBytes()}}));
  G().GLOFFICEDOCX = true;
  examinee("Anna", "1");
  buildTags();
  const QString temp = dir.filePath("Temp");
  ASSERT_TRUE(QDir().mkpath(temp));
  ASSERT_TRUE(test::shareFolder(dir.path()) && test::shareFolder(temp));
  for (const char* name : {"/Nieder111_20240710_080700.DOCX", "/Nieder111_20240710_080700_20240710_080700.DOCX"}) {
    const QByteArray at = QFile::encodeName(temp + QLatin1String(name));
    ASSERT_TRUE(test::asColleague([&] {
      const int fd = ::open(at.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      return fd >= 0 && ::write(fd, "seins", 5) == 5 && ::close(fd) == 0;
    }));
  }
  DRUCK_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK5")->setChecked(false);
  w.controlAs<QRadioButton>("RDB3")->click();
  w.controlAs<QCheckBox>("CHK3")->setChecked(false);
  boxes().clear();
  w.PSHDRUCK();
  EXPECT_FALSE(boxes().captions().contains("Fertig")) << boxes().captions().join(", ").toStdString();
  ASSERT_FALSE(boxes().shown().isEmpty());
  EXPECT_EQ(boxes().shown().back().caption, "Fehler");
  EXPECT_TRUE(boxes().shown().back().text.endsWith(
      QString::fromUtf8("Nieder111_20240710_080700_20240710_080700.DOCX\r\nist bereits vorhanden.")))
      << boxes().shown().back().text.toStdString();
  EXPECT_EQ(test::readFile(temp + "/Nieder111_20240710_080700_20240710_080700.DOCX"), "seins");
}

// After a Word run a colleague swaps the run's working document for a link:
// Cancel neither removes nor follows it, and says so instead of passing it
// by. (The final document was handed to the desktop: the clerk's, never
// offered.)
TEST_F(DruckProgramm, CancelNamesARunFileReplacedByALink) {
  if (!test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a colleague";
  niederschriftVorlage("Nieder111.dotx", word::testing::zipFolder(QStringLiteral(QV_TESTDATA_DIR "/zeugnis322"),
                                                                   {{"word/media/image1.png", word::testing::pngBytes()}}));
  G().GLOFFICEDOCX = true;
  examinee("Anna", "1");
  buildTags();
  const QString temp = dir.filePath("Temp");
  ASSERT_TRUE(QDir().mkpath(temp));
  ASSERT_TRUE(test::shareFolder(dir.path()) && test::shareFolder(temp));
  DRUCK_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK5")->setChecked(false);
  w.controlAs<QRadioButton>("RDB3")->click();
  w.controlAs<QCheckBox>("CHK3")->setChecked(false);
  w.PSHDRUCK();
  ASSERT_EQ(boxes().shown().back().caption, "Fertig");
  const QString working = temp + "/Nieder111.DOCX";
  ASSERT_TRUE(w.eigeneDateien().contains(working)) << w.eigeneDateien().join(", ").toStdString();
  EXPECT_FALSE(w.eigeneDateien().contains(temp + "/Nieder111_20240710_080700.DOCX"));
  QTemporaryDir privat;
  test::writeFile(privat.filePath("eigen.docx"), "privat");
  ASSERT_TRUE(test::swapForLinkAsColleague(privat.filePath("eigen.docx"), working));
  boxes().clear();
  boxes().answer(desktop::Yes);  // the remaining DOCX files of the run go
  boxes().answer(desktop::No);   // the main program is not started
  w.PSHCANCEL();
  const QStringList captions = boxes().captions();
  ASSERT_TRUE(captions.contains(QString::fromUtf8("Temporäre Dateien"))) << captions.join(", ").toStdString();
  const QString said = boxes().shown()[captions.indexOf(QString::fromUtf8("Temporäre Dateien"))].text;
  EXPECT_TRUE(said.contains(QString::fromUtf8("Verknüpfung")) && said.contains("Nieder111.DOCX"))
      << said.toStdString();
  EXPECT_TRUE(QFileInfo(working).isSymLink());
  EXPECT_EQ(test::readFile(privat.filePath("eigen.docx")), "privat");
}

// A disk that fills at any point of a Word run of three examinees: the first
// failed save ends the run at once (its own box and the run's "Fehler", never
// a box per examinee), and no working file of the run stays in "Temp".
TEST_F(DruckProgramm, AFailedSaveEndsTheWordRunAtOnceAndRemovesItsWorkingFiles) {
  niederschriftVorlage("Nieder111.dotx", word::testing::zipFolder(QStringLiteral(QV_TESTDATA_DIR "/zeugnis322"),
                                                                   {{"word/media/image1.png", word::testing::pngBytes()}}));
  G().GLOFFICEDOCX = true;
  examinee("Anna", "1");
  examinee("Bernd", "2");
  examinee("Carla", "3");
  buildTags();
  int failedRuns = 0, firstSaveKept = 0;
  for (qint64 budget = 0; budget <= 200000; budget += 2500) {
    SCOPED_TRACE(budget);
    QDir(dir.filePath("Temp")).removeRecursively();
    boxes().clear();
    DRUCK_WND w(&shell);
    w.SETUP();
    w.controlAs<QCheckBox>("CHK5")->setChecked(false);
    w.controlAs<QRadioButton>("RDB3")->click();
    w.controlAs<QCheckBox>("CHK3")->setChecked(false);
    {
      test::FullDiskAfter full(budget);
      w.PSHDRUCK();
    }
    ASSERT_FALSE(boxes().shown().isEmpty());
    if (boxes().shown().back().caption == "Fertig") break;  // the disk was large enough
    ++failedRuns;
    EXPECT_EQ(boxes().shown().back().caption, "Fehler");
    EXPECT_TRUE(boxes().shown().back().text.startsWith(
        QString::fromUtf8("Der Druckvorgang ist fehlgeschlagen: das Dokument konnte nicht gespeichert werden.")));
    // One box of the save that failed, then the run's.
    int saveBoxes = 0;
    for (const auto& b : boxes().shown())
      if (b.text.contains(QString::fromUtf8("konnte nicht gespeichert werden: der Datenträger ist voll"))) ++saveBoxes;
    EXPECT_EQ(saveBoxes, 2) << boxes().captions().join(", ").toStdString();
    const QStringList left = QDir(dir.filePath("Temp")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    for (const QString& f : w.eigeneDateien()) {
      if (QFileInfo(f).fileName().startsWith("!_")) ++firstSaveKept;
      EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    }
  }
  EXPECT_GT(failedRuns, 2);  // full before the first save, and after it
  EXPECT_EQ(firstSaveKept, 0);
}

// The record template of part 1 as a user makes it in LibreOffice Writer and
// saves it there as .dotx: the heading, the job title alone in a paragraph
// and over a placeholder, the address and the company in a text frame (an
// address window), the period values and the points of the five pages each
// alone in a table cell, the birth date and the place line after their
// labels, a header and a footer with page
// fields. The bookmarks named in leave are left out.
QString writerNiederschrift(const QString& folder, const QStringList& leave, QString* error) {
  const auto mark = [&](const QString& name) {
    return leave.contains(name) ? QString() : QStringLiteral("<text:bookmark text:name=\"%1\"/>").arg(name);
  };
  const auto table = [&](const QString& name, const QVector<QStringList>& rows) {
    QString t = QStringLiteral("<table:table table:name=\"%1\"><table:table-column table:number-columns-repeated=\"%2\"/>")
                    .arg(name)
                    .arg(rows.front().size());
    for (const QStringList& row : rows) {
      t += QStringLiteral("<table:table-row>");
      for (const QString& cell : row) t += QStringLiteral("<table:table-cell><text:p>%1</text:p></table:table-cell>").arg(cell);
      t += QStringLiteral("</table:table-row>");
    }
    return t + QStringLiteral("</table:table>");
  };
  QVector<QStringList> kopf;
  for (const char* name : {"LVDATUM", "LBDATUM", "AVNR", "WH", "ZEIT"})
    kopf.push_back({QString::fromLatin1(name), mark(QString::fromLatin1(name))});
  QVector<QStringList> seiten;
  for (int i = 1; i <= 5; ++i) {
    QStringList row;
    for (const char* stem : {"P1", "P2", "P3", "S", "F", "SF", "M", "XP", "N"}) row << mark(QString::fromLatin1(stem) + QString::number(i));
    seiten.push_back(row);
  }
  QStringList ergebnis;
  for (const char* name : {"SF6", "M6", "XP6", "FA6", "WP6", "MP6", "N6", "WP7", "MP7", "N7", "P100", "P40"})
    ergebnis << mark(QString::fromLatin1(name));
  const QString body =
      QStringLiteral("<text:h text:outline-level=\"1\">Niederschrift Teil 1</text:h><text:p>") + mark("BERUF") +
      QStringLiteral("</text:p><text:p>Beruf: <text:bookmark-start text:name=\"BERUF1\"/>Beruf"
                     "<text:bookmark-end text:name=\"BERUF1\"/></text:p>"
                     "<text:p>Anschrift<draw:frame draw:name=\"Anschrift\" text:anchor-type=\"paragraph\" svg:width=\"8cm\""
                     " svg:height=\"5cm\"><draw:text-box><text:p>") +
      mark("AZUBI") + QStringLiteral("</text:p><text:p>") + mark("FIRMA") +
      QStringLiteral("</text:p></draw:text-box></draw:frame></text:p><text:p>geboren am ") + mark("GEBDATUM") +
      QStringLiteral("</text:p>") + table("Kopf", kopf) + table("Seiten", seiten) +
      table("Ergebnis", {ergebnis}) + QStringLiteral("<text:p>Ort, Datum: ") + mark("ORT") + QStringLiteral("</text:p>");
  const QStringList files = test::writerTemplates(
      QStringLiteral("Nieder111"),
      test::writerDocument(body, QStringLiteral("<text:p>Handwerkskammer Musterstadt</text:p>"),
                           QStringLiteral("<text:p>Seite <text:page-number/> von <text:page-count/></text:p>")),
      folder, error);
  return files.size() == 2 ? files[1] : QString();
}

// A text typed twice: two equal halves.
bool doppelt(const QString& text) {
  return text.size() >= 2 && text.size() % 2 == 0 && text.left(text.size() / 2) == text.mid(text.size() / 2);
}

class WriterVorlage : public DruckProgramm {
protected:
  void SetUp() override {
    DruckProgramm::SetUp();
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
      GTEST_SKIP() << "soffice not found (scripts/setup installs libreoffice-writer-nogui)";
  }
  // The record run of five examinees with the Writer template, place and day printed.
  void lauf(const QStringList& leave) {
    QString error;
    const QString vorlage = writerNiederschrift(dir.path(), leave, &error);
    ASSERT_FALSE(vorlage.isEmpty()) << error.toStdString();
    QFile f(vorlage);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    niederschriftVorlage("Nieder111.dotx", f.readAll());
    G().GLOFFICEDOCX = true;
    G().GCDOKSCHUTZ = "Geheim#123";
    for (int i = 0; i < kNamen.size(); ++i) examinee(kNamen[i], QString::number(i + 1));
    buildTags();
    DRUCK_WND w(&shell);
    w.SETUP();
    w.controlAs<QCheckBox>("CHK5")->setChecked(false);
    w.controlAs<QRadioButton>("RDB3")->click();
    w.controlAs<QCheckBox>("CHK3")->setChecked(true);
    w.controlAs<QLineEdit>("SLE2")->setText("Musterstadt");
    w.controlAs<QDateEdit>("DTP2")->setDate(QDate(2020, 8, 1));
    w.PSHDRUCK();
  }
  const QStringList kNamen = {"Anna", "Bernd", "Carla", "Dora", "Emil"};
  const QString kOrt = QStringLiteral("Ort, Datum: Musterstadt, 01.08.2020");
};

TEST_F(WriterVorlage, EveryValueOnceAndTheHeaderAndFooterNamed) {
  lauf({});
  // The template's header and footer are named once in the run, with where
  // they belong; no bookmark is missing.
  ASSERT_EQ(boxes().captions(), QStringList({"Word-Information", "Fertig"}))
      << boxes().captions().join(u',').toStdString() << ": " << boxes().shown()[1].text.toStdString();
  const QString lost = boxes().shown().front().text;
  EXPECT_TRUE(lost.contains(u"Nieder111.dotx"_qs)) << lost.toStdString();
  EXPECT_TRUE(lost.contains(u"\r\nFußzeile, Kopfzeile\r\n"_qs)) << lost.toStdString();
  EXPECT_TRUE(lost.contains(u"Startdokument"_qs)) << lost.toStdString();
  EXPECT_TRUE(boxes().shown().back().text.startsWith(
      u"Druckvorgang mit 5 Prüflingen ausgeführt\r\nDavon konnten 5 Niederschrift/en erstellt werden."_qs));

  const QString saved = dir.filePath("Temp/Nieder111_20240710_080700.DOCX");
  const QJsonObject r = word::testing::docxReport(QStringLiteral(QV_WORD_TESTDATA_DIR "/docx_report.py"), saved);
  ASSERT_FALSE(r.contains("error")) << r["error"].toString().toStdString();
  QStringList body, cells, boxTexts;
  // (The page break before the next copy ends the place line's paragraph.)
  for (const QJsonValue& v : r["body"].toArray()) body << v.toString().remove(u"<PAGE>"_qs);
  for (const QJsonValue& t : r["cells"].toArray())
    for (const QJsonValue& row : t.toArray())
      for (const QJsonValue& c : row.toArray()) cells << c.toString();
  for (const QJsonValue& v : r["textboxes"].toArray()) boxTexts << v.toString();
  EXPECT_EQ(body.count(kOrt), 5) << body.join(u'|').toStdString();
  EXPECT_EQ(r["cells"].toArray().size(), 15);
  EXPECT_EQ(r["pagebreaks"].toInt(), 4);
  for (const QStringList& texts : {body, cells, boxTexts})
    for (const QString& text : texts)
      for (const QString& line : text.split(u'\n')) EXPECT_FALSE(doppelt(line.trimmed())) << line.toStdString();
  int titles = 0;
  for (const QString& line : body) {
    if (line.startsWith(u"Beruf: "_qs)) { EXPECT_EQ(line.count(u"Elektroniker"_qs), 1) << line.toStdString(); }
    if (line.startsWith(u"Elektroniker"_qs)) {
      ++titles;
      EXPECT_EQ(line.count(u"Elektroniker"_qs), 1) << line.toStdString();
    }
  }
  EXPECT_EQ(titles, 5);
  for (int i = 0; i < kNamen.size(); ++i) {
    SCOPED_TRACE(kNamen[i].toStdString());
    // The examinee's number in his copy's first table, his name in the address
    // window (drawing and VML copy).
    const QJsonArray kopf = r["cells"].toArray()[3 * i].toArray();
    EXPECT_EQ(kopf[2].toArray()[1].toString(), QString::number(i + 1));
    EXPECT_EQ(kopf[4].toArray()[1].toString(), u"Sommer 2024"_qs);
    EXPECT_EQ(boxTexts.join(u'\n').count(kNamen[i]), 2);
  }
}

// A bookmark the form lacks is named in the box of the filler and of the place line.
TEST_F(WriterVorlage, TheBoxNamesTheBookmarksTheFormLacks) {
  lauf({"N3", "ORT"});
  QStringList expected = {"Word-Information"};
  for (int i = 0; i < kNamen.size(); ++i) expected << "Niederschriftdruck" << "Formulardruck";
  expected << "Fertig";
  ASSERT_EQ(boxes().captions(), expected);
  const auto& shown = boxes().shown();
  for (int i = 0; i < kNamen.size(); ++i) {
    EXPECT_EQ(shown[1 + 2 * i].text.toStdString(),
              ("An die Niederschrift für " + kNamen[i] +
               " konnten nicht alle Werte übergeben werden.\r\nIm Formular fehlt die Textmarke N3.").toStdString());
    EXPECT_EQ(shown[2 + 2 * i].text.toStdString(),
              ("An das Formular für " + kNamen[i] + " konnten nicht alle Werte übergeben werden.\r\n"
               "Im Formular fehlt die Textmarke ORT.").toStdString());
  }
}

// A part-2 record with an area without points has no verdict of today: its
// print table says "nicht kpl. erfasst" where a failed one says "nicht
// bestanden", and the certificate run takes no certificate for it, neither
// the passed nor the failed one (the stored OK true is not used). Anna has
// every area: 60 on each row, 180 of 300 per area, 60 %, grade 4, the share
// 36 with the credit 30 the final 66: passed. Bernd's area 3 has no points.
// A record without a points sum (PP_G empty) is not listed for a form at all.
TEST_F(DruckProgramm, ARecordWithoutTodaysTotalsGetsNoCertificate) {
  weights("2024SO", true, "1", false, {{"100"}, {"100"}, {"100"}, {"100"}}, {"50", "20", "20", "10"});
  auto part2 = [&](const QString& name, const QString& nr, bool area3, const QString& ppg) {
    grading::PointArray a;
    for (int e = 1; e <= 3; ++e) a.at(e) = "60";
    const int w[] = {50, 20, 20, 10};
    QMap<QString, QVariant> f{{"NAME", name}, {"BERUF", "1"}, {"JAHR_G", "2024SO"}, {"PNR_G", nr}, {"PP_G", ppg},
                              {"PP", "30,00"}, {"AVNR", nr}, {"OK", true}};
    // The weighted points as the part-2 window's save stores them: 180 of 300
    // at the area's weight (90, 36, 36, 18); none where the area has no points.
    for (int k = 1; k <= 4; ++k) {
      const bool leer = k == 3 && !area3;
      f.insert(QStringLiteral("G%1_G").arg(k),
               grading::buildPage2Record(leer ? grading::PointArray() : a, grading::Exact(w[k - 1]),
                                         leer ? std::nullopt : std::optional(grading::Exact(180 * w[k - 1] / 100)),
                                         leer ? " " : "4"));
    }
    return add(f);
  };
  part2("Anna", "1", true, "36,00");
  const quint32 bernd = part2("Bernd", "2", false, "36,00");
  part2("Carla", "3", true, "");
  buildTags();
  // The certificate templates of part 2, passed (22) and failed (23).
  niederschriftVorlage("Zeugnis122.dotx", word::testing::zipFolder(QStringLiteral(QV_TESTDATA_DIR "/zeugnis322"),
                                                                   {{"word/media/image1.png", word::testing::pngBytes()}}));
  {
    auto t = xbase::Table::open(dir.filePath("VORLAGEN.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t && t->goTop());
    t->putString("BEGRIFF", "Zeugnis Teil 2");
    t->putString("ART", "22");
    ASSERT_TRUE(t->appendBlank());
    t->putString("BEGRIFF", "Zeugnis Teil 2 nicht bestanden");
    t->putString("DATEI", "Zeugnis122.dotx");
    t->putString("FACHB", "1");
    t->putString("ART", "23");
    t->putString("POS", "02");
  }
  G().GLOFFICEDOCX = true;
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t->goTo(bernd));
    const NSERGEBNIS out = HOLENSDATEN(nsDatenAusSatz(*t, true), true, "1", false,
                                       gruppenQuelle(grading::GradingContext::fromGlobals(), "2024SO", true));
    EXPECT_EQ(out.R(13, 14), "nicht kpl. erfasst");
    EXPECT_EQ(out.R(11, 14), "nicht kpl. erfasst");
    EXPECT_FALSE(out.lGesamtBestanden);
    EXPECT_TRUE(out.lOhneEntscheidung);
  }
  DRUCK_WND w(&shell);
  zeugnisseTeil2(w);
  ASSERT_EQ(text(w, "TXT104"), "2");
  boxes().clear();
  w.PSHDRUCK();
  ASSERT_EQ(boxes().captions(), (QStringList{"Formulardruck", "Fertig"}))
      << (boxes().shown().isEmpty() ? std::string() : boxes().shown()[0].text.toStdString());
  EXPECT_EQ(boxes().shown()[0].text,
            QString::fromUtf8("Bernd\r\nkein Zeugnis möglich, Teil 2 ist nicht kpl. erfasst (keine Entscheidung über "
                              "das Bestehen).\r\nGespeichert ist \"bestanden\"; im T2-Dialog vervollständigen."));
  EXPECT_TRUE(boxes().shown()[1].text.contains(QString::fromUtf8("Davon konnten 1 ")));
}

// The same for an IT trade: Emil's area 4 (WiSo) has points all 0 beside
// an earlier save's figures and a stored OK "bestanden": no verdict, so his
// table prints part 2 as the sum of its rows (areas 2 and 3: 60 on every row,
// 180 x 2 = 360 of 600 each; WiSo 0 of 300: 720,00 of 1500) without per
// cent, grade or pass mark, and the certificate run takes no certificate.
TEST_F(DruckProgramm, AnItRecordWithoutTodaysTotalsGetsNoCertificate) {
  G().GCBERUF = "6";
  weights("2024SO", true, "6", false, {{"100"}, {"100"}, {"100"}, {"100"}}, {"50", "20", "20", "10"});
  grading::PointArray a, zero;
  for (int e = 1; e <= 3; ++e) {
    a.at(e) = "60";
    zero.at(e) = "0";
  }
  const int gewicht[] = {50, 20, 20, 10};
  QMap<QString, QVariant> f{{"NAME", "Emil"}, {"BERUF", "6"}, {"JAHR_G", "2024SO"}, {"PNR_G", "5"}, {"PP_G", "60,00"},
                            {"PP", "30,00"}, {"AVNR", "5"}, {"OK", true}};
  for (int k = 1; k <= 4; ++k)
    f.insert(QStringLiteral("G%1_G").arg(k), grading::buildPage2Record(k == 4 ? zero : a, grading::Exact(gewicht[k - 1]),
                                                                       grading::Exact(180 * gewicht[k - 1] / 100), "4"));
  const quint32 emil = add(f);
  buildTags();
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t->goTo(emil));
    const NSERGEBNIS out = HOLENSDATEN(nsDatenAusSatz(*t, true), true, "6", false,
                                       gruppenQuelle(grading::GradingContext::fromGlobals(), "2024SO", true));
    QStringList row11, row12;
    for (int c = 1; c <= 15; ++c) {
      row11 << out.R(11, c);
      row12 << out.R(12, c);
    }
    EXPECT_EQ(row11.join(u'|'), "Ergebnis Teil 2|0,50| | | | | | | |720,00|1500,00| | | | ");
    EXPECT_EQ(row12.join(u'|'), "Gesamtergebnis| | | | | | | | | | | | |nicht kpl. erfasst| ");
    EXPECT_TRUE(out.lOhneEntscheidung);
  }
  // A template in the table: the run refuses Emil before it looks for his.
  niederschriftVorlage("Zeugnis122.dotx", word::testing::zipFolder(QStringLiteral(QV_TESTDATA_DIR "/zeugnis322"),
                                                                   {{"word/media/image1.png", word::testing::pngBytes()}}));
  {
    auto t = xbase::Table::open(dir.filePath("VORLAGEN.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t && t->goTop());
    t->putString("BEGRIFF", "Zeugnis Teil 2");
    t->putString("FACHB", "6");
    t->putString("ART", "22");
  }
  DRUCK_WND w(&shell);
  zeugnisseTeil2(w);
  ASSERT_EQ(text(w, "TXT104"), "1");
  boxes().clear();
  w.PSHDRUCK();
  ASSERT_FALSE(boxes().shown().isEmpty());
  EXPECT_EQ(boxes().shown()[0].caption, "Formulardruck") << boxes().shown()[0].text.toStdString();
  EXPECT_EQ(boxes().shown()[0].text,
            QString::fromUtf8("Emil\r\nkein Zeugnis möglich, Teil 2 ist nicht kpl. erfasst (keine Entscheidung über "
                              "das Bestehen).\r\nGespeichert ist \"bestanden\"; im T2-Dialog vervollständigen."));
}

// The print program lists and gives forms to part-2 examinees by their
// pages, as the main program's result list lists them, never by a stored
// share PP_G that no longer follows the pages. 2024SO, trade 1, the older
// regulation; every area's row holds 60, 60, 60: 180 of 300, 60 % each, so
// part 2 is 0,5 x 60 + 0,5 x 60 = 60,00 %, its share 0,6 x 60 = 36 and with
// the credit 30 (PP) the final value 66,00. Anna stores the share 36,00;
// Bernd a stale 0,00 beside the same pages (listed: his pages give 36);
// Carla 36,00 beside pages without any point (listed nowhere); Dora 36,00
// with area 3 blank (listed without a decision, "nicht kpl. erfasst").
TEST_F(DruckProgramm, AStaleStoredShareDecidesNeitherTheListNorTheFormsAsOnTheResultList) {
  weights("2024SO", true, "1", false, {{"100"}, {"100"}, {"100"}, {"100"}}, {"50", "20", "20", "10"});
  auto part2 = [&](const QString& name, const QString& nr, const QString& ppg, int blank) {
    grading::PointArray a;
    for (int e = 1; e <= 3; ++e) a.at(e) = "60";
    const int w[] = {50, 20, 20, 10};
    QMap<QString, QVariant> f{{"NAME", name}, {"BERUF", "1"}, {"JAHR_G", "2024SO"}, {"PNR_G", nr}, {"PP_G", ppg},
                              {"PP", "30,00"}, {"AVNR", nr}};
    // The weighted points as the part-2 window's save stores them: 180 of 300
    // at the area's weight (90, 36, 36, 18); none where the area has no points.
    for (int k = 1; k <= 4; ++k) {
      const bool leer = blank == 0 || blank == k;
      f.insert(QStringLiteral("G%1_G").arg(k),
               grading::buildPage2Record(leer ? grading::PointArray() : a, grading::Exact(w[k - 1]),
                                         leer ? std::nullopt : std::optional(grading::Exact(180 * w[k - 1] / 100)),
                                         leer ? " " : "4"));
    }
    return add(f);
  };
  const quint32 anna = part2("Anna", "1", "36,00", -1);
  part2("Bernd", "2", "0,00", -1);
  part2("Carla", "3", "36,00", 0);
  part2("Dora", "4", "36,00", 3);
  buildTags();

  // The main program's result list of the period: Carla alone refused.
  {
    ergebnisliste::DRUCK_WND liste(&shell);
    liste.SETUP(0, "2024SO", true);
    boxes().clear();
    boxes().answerPrint(toFile(dir.filePath("liste.pdf")));
    liste.PSHDRUCK();
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 2) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown[0].contains("Carla\r\nkann nicht gedruckt werden !")) << shown[0].toStdString();
    EXPECT_EQ(shown[1], "Hinweis: 3 Berichte von 4 ausgegeben.");
  }

  // The print program lists the same three.
  DRUCK_WND w(&shell);
  w.SETUP();
  w.controlAs<QCheckBox>("CHK2")->click();
  EXPECT_EQ(names(w), (QStringList{"Anna", "Bernd", "Dora"}));
  EXPECT_EQ(text(w, "TXT102"), "4");
  EXPECT_EQ(text(w, "TXT104"), "3");

  // "Tabelle CSV" for all three, read back with Python's csv module: Bernd's
  // table is Anna's (block 2 360 + 360 + 180 = 900,00 of 600 + 600 + 300,
  // 60,00 %; part 2 60,00 %, final value 66,00, passed), Dora's has no
  // decision: block 2 her rows' 360,00 + 0,00 + 180,00 = 540,00 of 1500
  // without per cent or grade, and no part-2 result or final value.
  boxes().clear();
  w.PSHDRUCK();
  ASSERT_EQ(boxes().captions(), QStringList{"Fertig"}) << boxes().shown().value(0).text.toStdString();
  EXPECT_TRUE(boxes().shown()[0].text.startsWith(QString::fromUtf8("Druckvorgang mit 3 Prüflingen ausgeführt\r\n"
                                                                   "Davon konnten 3 Tabelle/n erstellt werden.")));
  ASSERT_EQ(opened.size(), 1);
  if (!QFileInfo::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is missing";
  QProcess py;
  py.start("/usr/bin/python3",
           {"-c",
            "import csv,sys\n"
            "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';',strict=True))\n"
            "for r in rows:\n"
            "  if len(r)==5: name=r[1]\n"
            "  if r[0] in ('Teil 2','Gesamtergebnis'): print(name+'|'+r[0]+'|'+r[11]+'|'+r[12]+'|'+r[13])\n"
            "  if r[0]=='Ergebnis Block 2': print(name+'|'+r[0]+'|'+r[9]+'|'+r[10]+'|'+r[11]+'|'+r[12])\n",
            opened[0]});
  ASSERT_TRUE(py.waitForFinished(60000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  const QStringList zeilen = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(zeilen, (QStringList{"Anna|Ergebnis Block 2|900,00|1500,00|60,00|4", "Anna|Teil 2|60,00|4|ausreichend",
                                  "Anna|Gesamtergebnis|66,00|4|ausreichend", "Bernd|Ergebnis Block 2|900,00|1500,00|60,00|4",
                                  "Bernd|Teil 2|60,00|4|ausreichend", "Bernd|Gesamtergebnis|66,00|4|ausreichend",
                                  "Dora|Ergebnis Block 2|540,00|1500,00| | ", "Dora|Teil 2| | |nicht kpl. erfasst",
                                  "Dora|Gesamtergebnis| | |nicht kpl. erfasst"}));

  // Anna's stored share turned stale after the listing changes nothing; her
  // pages emptied give no form, and the box names today's points sum 0,00,
  // not the stored 36,00.
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t->goTo(anna));
    t->putString("PP_G", "0,00");
  }
  boxes().clear();
  w.controlAs<QTreeWidget>("LISTVIEW1")->topLevelItem(0)->setSelected(true);
  w.LISTVIEWMOUSEBUTTONDOWN();
  w.PSHDRUCK();
  EXPECT_EQ(boxes().captions(), QStringList{"Fertig"});
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t->goTo(anna));
    t->putString("PP_G", "36,00");
    for (int k = 1; k <= 4; ++k) t->putString(QStringLiteral("G%1_G").arg(k), QString());
  }
  boxes().clear();
  w.controlAs<QTreeWidget>("LISTVIEW1")->topLevelItem(0)->setSelected(true);
  w.LISTVIEWMOUSEBUTTONDOWN();
  w.PSHDRUCK();
  ASSERT_EQ(boxes().captions(), (QStringList{"Formulardruck", "Abbruch"}));
  EXPECT_EQ(boxes().shown()[0].text, QString::fromUtf8("Anna\r\nkein Formulardruck möglich, Punktesumme = 0,00"));
}

} // namespace
} // namespace qv::druck
