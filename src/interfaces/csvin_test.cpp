// The CSV import window end to end: file chosen through the dialog service,
// link files offered, applied and written, automatic and double-click links,
// the closing question, and the run into the examinee table with its preview,
// repeat dialogs, owner notice, index rebuild and protocol.
#include "interfaces/csvin_wnd.h"

#include "interfaces/importowner.h"
#include "platform/base/clock.h"
#include "platform/xbase/table.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/shellservices.h"
#include "tables/structures.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// The examinee window that opened the interface chooser.
struct ExamineeWindow : QWidget, desktop::Window, ExamineeListOwner {
  QWidget* widget() override { return this; }
  QString resourceName() const override { return QStringLiteral("SUCH_WND"); }
  bool SETUP(std::optional<bool> database, std::optional<int> mode, std::optional<QString> period,
             std::optional<bool> part2, std::optional<bool> repeaters) override {
    refreshes << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(database.value_or(false))
                     .arg(mode.has_value())
                     .arg(period.has_value())
                     .arg(part2.value_or(false))
                     .arg(repeaters.value_or(true));
    return true;
  }
  void FILLLISTVIEW(const ExamineeRows&) override {}
  void ZEIGLENARRAY(std::optional<QString>, qint64) override {}
  bool QVTEIL() const override { return false; }
  QStringList refreshes;
};

// The chooser (owner of the import window): hears of the run, opens files,
// and stands for the main window's index rebuild.
struct Chooser : QWidget, desktop::Window, interfaces::UpdateOwner, ExplorerHost, ShellServices {
  explicit Chooser(desktop::Window* owner = nullptr) : desktop::Window(owner) {}
  QWidget* widget() override { return this; }
  void UPDATE() override { ++updates; }
  int CALLEXPLORER(Window*, const QString& file) override {
    opened << file;
    return 42;
  }
  desktop::Window* shellWindow() override { return this; }
  void HAUPTMENUE(bool) override {}
  void SETSTATUSTEXT(const QString&) override {}
  void SETBUSYPOINTER(bool) override {}
  bool REINDEX(bool ask, const QString&, const QString&, bool) override {
    reindex << ask;
    return true;
  }
  void TABELLENLOESCH() override {}
  int updates = 0;
  QStringList opened;
  QVector<bool> reindex;
};

class CsvInWindow : public ::testing::Test {
protected:
  void SetUp() override {
    base::setFixedNow(QDateTime(QDate(2026, 12, 10), QTime(23, 38, 12)));
    tables::setRetryWait([] {});
    test::boxes().clear();
    G().GCDATENPFAD = dir.path() + QLatin1Char('/');
    G().GCTEMPPFAD = dir.path() + QLatin1Char('/');
    G().GCSTRUKTURPFAD = dir.path() + QStringLiteral("/Struktur/");
    G().GCBERUF = QStringLiteral("3");
    ASSERT_TRUE(xbase::Table::create(dir.filePath("DEVUDAZI.DBF"), DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    {
      auto t = xbase::Table::open(dir.filePath("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
      std::vector<xbase::TagDefinition> tags;
      for (const auto& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) tags.push_back({dir.filePath(tag.name), tag.expression});
      ASSERT_TRUE(t->createTags(tags));
    }
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Struktur")));
    // The preview takes every row unless a test says otherwise.
    setCsvPreview([this](CSVIN_WND& owner, const QStringList& fields, const interfaces::CsvValueRows& rows,
                         const QString& part) {
      previews << fields.join(u',') + u'|' + QString::number(rows.size()) + u'|' + part;
      if (cancelPreview) return 2;
      owner.setCSVAUSWAHL(rows);
      return 1;
    });
    setCsvRepeatDialog([this](desktop::Window*, const QString& recno, const QString& pnrG, const QString& persnr,
                              int part) {
      repeats << recno + u'|' + pnrG + u'|' + persnr + u'|' + QString::number(part);
      return 1;
    });
  }
  void TearDown() override {
    setCsvPreview({});
    setCsvRepeatDialog({});
    base::setFixedNow(QDateTime());
    tables::setRetryWait({});
    resetGlobals();
  }
  QString csvFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath("import/" + name);
    test::writeFile(path, bytes);
    return path;
  }
  void read(CSVIN_WND& w, const QString& path) {
    test::boxes().answerFile(path);
    w.PSHDATEI();
  }
  bool enabled(CSVIN_WND& w, const char* name) { return w.control(QLatin1String(name))->isEnabled(); }
  QString label(CSVIN_WND& w, const char* name) { return w.controlAs<QLabel>(QLatin1String(name))->text(); }

  test::RegistrySandbox registry;
  QTemporaryDir dir;
  QStringList previews, repeats;
  bool cancelPreview = false;
};

const QByteArray kRows = "AVNR;NAME;VORNAME;STRASSE;PLZ;ORT\r\n"
                         "4711;Adler;Anna;Weg 1;50667;K\xf6ln\r\n"
                         "4712;Berg;Bert;Gasse 2;53111;Bonn\r\n";

// The window opens with the keyboard focus on its first step, the file choice.
TEST_F(CsvInWindow, OpensWithTheFocusOnTheFileChoice) {
  ExamineeWindow examinees;
  Chooser chooser(&examinees);
  CSVIN_WND w(&chooser);
  ASSERT_TRUE(w.SETUP());
  EXPECT_EQ(test::focusWhenOpened(&w), "PSHDATEI");
  w.ENDDIALOG(0);
}

TEST_F(CsvInWindow, ReadsLinksAndImportsAFile) {
  const QString csv = csvFile("Liste_T1.csv", kRows);
  ExamineeWindow examinees;
  Chooser chooser(&examinees);
  CSVIN_WND w(&chooser);
  ASSERT_TRUE(w.SETUP());
  EXPECT_FALSE(enabled(w, "PSHOK"));

  // A cancelled file dialog changes nothing; a wrong extension is refused.
  w.PSHDATEI();
  read(w, dir.filePath("liste.txt"));
  ASSERT_EQ(test::boxes().shown().size(), 3);  // two file dialogs and the refusal
  EXPECT_EQ(test::boxes().shown()[2].text, QStringLiteral("Falsche Datei ") + dir.filePath("liste.txt").toUpper());
  EXPECT_TRUE(w.links().columns().isEmpty());

  test::boxes().clear();
  read(w, csv);  // no period in the name: no link file is offered
  EXPECT_EQ(w.links().columns().size(), 6);
  EXPECT_EQ(w.links().rows().size(), 2);
  EXPECT_EQ(label(w, "TXT103"), QStringLiteral("2"));
  EXPECT_EQ(G().GCIMEXPORTPFAD, QFileInfo(csv).absolutePath() + QLatin1Char('/'));
  ASSERT_EQ(test::boxes().shown().size(), 2);
  EXPECT_EQ(test::boxes().shown()[1].caption, QStringLiteral("Hinweis"));  // five equally named columns
  EXPECT_TRUE(enabled(w, "PSHFELDER"));
  EXPECT_TRUE(enabled(w, "PSHOPENSTRUC"));
  EXPECT_FALSE(enabled(w, "PSHSAVESTRUC"));

  // "No" to the automatic links leaves the button disabled and links nothing.
  test::boxes().answer(desktop::No);
  w.PSHFELDER();
  EXPECT_EQ(w.links().count(), 0);
  EXPECT_FALSE(enabled(w, "PSHFELDER"));
  read(w, csv);
  w.PSHFELDER();  // Yes
  EXPECT_EQ(w.links().count(), 5);
  EXPECT_TRUE(enabled(w, "PSHOK"));
  EXPECT_TRUE(enabled(w, "PSHSAVESTRUC"));
  // A double-click on a linked column unlinks it, with the field selected it links again.
  auto* list2 = w.controlAs<QTreeWidget>(QStringLiteral("LISTVIEW2"));
  w.VERBINDEN(5);
  EXPECT_EQ(w.links().count(), 4);
  list2->setCurrentItem(list2->topLevelItem(6));  // 07 ORT
  w.VERBINDEN(5);
  EXPECT_EQ(w.links().columns()[5].fieldName, QStringLiteral("ORT"));
  EXPECT_EQ(w.controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"))->topLevelItem(5)->text(3), QStringLiteral("ORT"));
  test::screenshot(&w, QStringLiteral("csvin_wnd"));

  test::boxes().clear();
  w.PSHOK();
  EXPECT_EQ(previews, QStringList{"AVNR,NAME,STRASSE,PLZ,ORT|2|1"});
  EXPECT_TRUE(enabled(w, "PSHOK"));  // the controls are back after the run
  EXPECT_TRUE(enabled(w, "PSHCANCEL"));
  for (const char* off : {"PSHFELDER", "PSHDELETE", "PSHOPENSTRUC", "PSHSAVESTRUC"}) EXPECT_FALSE(enabled(w, off)) << off;
  EXPECT_FALSE(G().GODEVUDAZI);  // the table is closed again
  EXPECT_EQ(chooser.updates, 1);
  EXPECT_EQ(chooser.reindex, QVector<bool>{false});
  EXPECT_TRUE(examinees.refreshes.isEmpty());  // no repeaters, no refresh
  ASSERT_FALSE(w.protocol().isEmpty());
  EXPECT_EQ(chooser.opened, QStringList{w.protocol()});  // shown through PSHPROT
  EXPECT_EQ(test::boxes().captions(), QStringList{"FERTIG !"});
  auto t = xbase::Table::open(dir.filePath("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, false});
  ASSERT_TRUE(t);
  ASSERT_EQ(t->recCount(), 2u);
  t->goTo(2);
  EXPECT_EQ(t->get("AVNR").toString().trimmed(), QStringLiteral("4712"));
  EXPECT_EQ(t->get("ORT").toString().trimmed(), QStringLiteral("Bonn"));
  t->close();

  // The links changed by double-click: closing asks; Yes writes the link file.
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  test::boxes().answerFile(dir.filePath("Struktur/Eigene.STU"));
  w.PSHCANCEL();
  EXPECT_TRUE(w.isEnded());
  EXPECT_EQ(w.result(), 2);
  EXPECT_EQ(test::boxes().captions(), QStringList({"Anfrage", "Struktur speichern", "Struktur schreiben"}));
  EXPECT_EQ(test::boxes().shown()[1].text, dir.filePath("Struktur/StrukturCSV.STU"));  // no default name: proposed
  EXPECT_EQ(test::readFile(dir.filePath("Struktur/Eigene.STU")), "01;02\r\n02;04\r\n04;05\r\n05;06\r\n06;07\r\n");
}

TEST_F(CsvInWindow, PreviewCancelledWritesNothing) {
  CSVIN_WND w(nullptr);
  w.SETUP();
  read(w, csvFile("Export.csv", kRows));
  w.PSHFELDER();
  cancelPreview = true;
  test::boxes().clear();
  w.PSHOK();
  EXPECT_EQ(previews.size(), 1);
  EXPECT_TRUE(w.protocol().isEmpty());
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  EXPECT_TRUE(enabled(w, "PSHOK"));
  auto t = xbase::Table::open(dir.filePath("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, false});
  EXPECT_EQ(t->recCount(), 0u);
  // Closing after automatic links alone does not ask.
  test::boxes().clear();
  w.PSHCANCEL();
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  EXPECT_TRUE(w.isEnded());
}

// A file without a data line, empty or with its header alone, gets the same
// box; the lists stay empty and nothing can be linked or run.
TEST_F(CsvInWindow, AFileWithoutDataLinesIsRefusedWithOneBox) {
  const QString kNoData =
      QStringLiteral("Keinen g\u00fcltigen Datensatz in der CSV-Datei gefunden !\r\nDer Vorgang wird abgebrochen.");
  const std::pair<const char*, QByteArray> files[] = {{"Leer_2024SO_T1.csv", QByteArray()},
                                                      {"Kopf_2024SO_T1.csv", "AVNR;NAME;ORT\r\n"}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    CSVIN_WND w(nullptr);
    ASSERT_TRUE(w.SETUP());
    test::boxes().clear();
    read(w, csvFile(name, bytes));
    ASSERT_EQ(test::boxes().shown().size(), 2);  // the file dialog and the box
    EXPECT_EQ(test::boxes().shown()[1].caption, QStringLiteral("CSV-Datei"));
    EXPECT_EQ(test::boxes().shown()[1].text, kNoData);
    EXPECT_TRUE(w.links().rows().isEmpty());
    EXPECT_EQ(w.controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"))->topLevelItemCount(), 0);
    for (const char* off : {"PSHOK", "PSHFELDER", "PSHOPENSTRUC"}) EXPECT_FALSE(enabled(w, off)) << off;
  }
}

TEST_F(CsvInWindow, MissingLinkRefusesTheRun) {
  CSVIN_WND w(nullptr);
  w.SETUP();
  read(w, csvFile("Export.csv", "AVNR;NAME\r\n4711;Adler\r\n"));
  auto* list2 = w.controlAs<QTreeWidget>(QStringLiteral("LISTVIEW2"));
  list2->setCurrentItem(list2->topLevelItem(1));  // 02 AVNR
  w.VERBINDEN(0);
  test::boxes().clear();
  w.PSHOK();
  ASSERT_EQ(test::boxes().captions(), QStringList{"Fehler !"});
  EXPECT_TRUE(test::boxes().shown()[0].text.startsWith("Das Datenbankfeld NAME wurde nicht verkn\u00fcpft !"));
  EXPECT_TRUE(previews.isEmpty());
  EXPECT_TRUE(enabled(w, "PSHOK"));
  EXPECT_TRUE(enabled(w, "PSHDATEI"));
}

// A link file named after the CSV file is offered only where it exists: no
// file dialog opens for a file that is not there.
TEST_F(CsvInWindow, AMissingLinkFileIsNotOffered) {
  CSVIN_WND w(nullptr);
  w.SETUP();
  test::boxes().answerFile(csvFile("Liste_2024SO_T1.csv", kRows));
  w.PSHDATEI();
  for (const auto& shown : test::boxes().shown())
    EXPECT_NE(shown.caption, QStringLiteral("Strukturdatei öffnen")) << shown.text.toStdString();
  EXPECT_TRUE(label(w, "TXT104").isEmpty());
  EXPECT_EQ(w.links().columns().size(), 6);
}

TEST_F(CsvInWindow, LinkFileOfferedAppliedAndRefused) {
  test::writeFile(dir.filePath("Struktur/StrukturCSV_Liste_T2.STU"), "01;02\r\n02;04\r\n04;05\r\n05;06\r\n06;07\r\n");
  test::writeFile(dir.filePath("Struktur/Breit.STU"), "01;02\r\n09;04\r\n");
  test::writeFile(dir.filePath("Struktur/Klein_t1.STU"), "01;02\r\n");
  CSVIN_WND w(nullptr);
  w.SETUP();
  const QString csv = csvFile("Liste_2024SO_T2.csv", kRows);
  test::boxes().answerFile(csv);
  test::boxes().answerFile(dir.filePath("Struktur/StrukturCSV_Liste_T2.STU"));  // the offered file confirmed
  w.PSHDATEI();
  // The offer names the default link file in the link-file folder; no hint follows.
  ASSERT_EQ(test::boxes().shown().size(), 2);
  EXPECT_EQ(test::boxes().shown()[1].text, dir.filePath("Struktur/StrukturCSV_Liste_T2.STU"));
  EXPECT_EQ(label(w, "TXT104"), QStringLiteral("StrukturCSV_Liste_T2.STU"));
  EXPECT_EQ(w.links().count(), 5);
  EXPECT_EQ(label(w, "TXT105"), QStringLiteral("5"));
  EXPECT_FALSE(w.links().changed());
  for (const char* on : {"PSHOK", "PSHDELETE", "PSHOPENSTRUC"}) EXPECT_TRUE(enabled(w, on)) << on;
  for (const char* off : {"PSHFELDER", "PSHSAVESTRUC"}) EXPECT_FALSE(enabled(w, off)) << off;
  // The "_T2" of the link file ticks part 2 and puts today's periods in place of 2024SO.
  EXPECT_TRUE(w.controlAs<QCheckBox>(QStringLiteral("CHK6"))->isChecked());
  const interfaces::ImportPeriods today = interfaces::VORGABEZEITRAUM(true);
  EXPECT_EQ(w.controlAs<QDateEdit>(QStringLiteral("DTP4"))->date().year(), today.year2);
  EXPECT_EQ(w.controlAs<QCheckBox>(QStringLiteral("CHK4"))->isChecked(), today.winter2);

  // A lower-case part token switches no part.
  test::boxes().clear();
  w.PSHOPENSTRUC(QStringLiteral("Klein_t1.STU"));  // the offer cancelled: nothing changes
  EXPECT_EQ(label(w, "TXT104"), QStringLiteral("StrukturCSV_Liste_T2.STU"));
  test::boxes().answerFile(dir.filePath("Struktur/Klein_t1.STU"));
  w.PSHOPENSTRUC();
  EXPECT_EQ(test::boxes().shown().last().text, dir.filePath("Struktur/*.STU"));
  EXPECT_TRUE(w.controlAs<QCheckBox>(QStringLiteral("CHK6"))->isChecked());
  EXPECT_EQ(w.links().count(), 1);  // only the file's line is counted; the other links stay
  EXPECT_FALSE(enabled(w, "PSHDELETE"));

  // Saving proposes the link file in use.
  test::boxes().clear();
  w.PSHSAVESTRUC();
  EXPECT_EQ(test::boxes().shown()[0].text, dir.filePath("Struktur/Klein_t1.STU"));

  // A wrong name is refused; a column beyond the file's empties the links.
  test::boxes().clear();
  test::boxes().answerFile(dir.filePath("Struktur/Breit.txt"));
  w.PSHOPENSTRUC();
  EXPECT_EQ(test::boxes().shown().last().text, QStringLiteral("Falsche Datei ") + dir.filePath("Struktur/Breit.txt").toUpper());
  test::boxes().answerFile(dir.filePath("Struktur/Breit.STU"));
  w.PSHOPENSTRUC();
  EXPECT_EQ(test::boxes().shown().last().text, QStringLiteral("Die Struktur (Spaltenzahl) passt nicht zu den CSV-Daten!"));
  EXPECT_TRUE(w.links().columns().isEmpty());
  EXPECT_EQ(w.controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"))->topLevelItemCount(), 0);
  // Nothing is left to save over the link file just opened, nor to import.
  EXPECT_FALSE(enabled(w, "PSHSAVESTRUC"));
  EXPECT_FALSE(enabled(w, "PSHOK"));
  EXPECT_EQ(label(w, "TXT104"), QStringLiteral("Breit.STU"));
}

// One window, two files of one source: each is read with its link file
// confirmed and imported; the second run needs no closing in between.
TEST_F(CsvInWindow, RunsAgainWithAnotherFileInTheSameWindow) {
  test::writeFile(dir.filePath("Struktur/StrukturCSV_Liste_T1.STU"), "01;02\r\n02;04\r\n04;05\r\n05;06\r\n06;07\r\n");
  ExamineeWindow examinees;
  Chooser chooser(&examinees);
  CSVIN_WND w(&chooser);
  ASSERT_TRUE(w.SETUP());
  const QString files[] = {csvFile("Liste_2024SO_T1.csv", kRows),
                           csvFile("Liste_2025SO_T1.csv", "AVNR;NAME;VORNAME;STRASSE;PLZ;ORT\r\n"
                                                          "4721;Clas;Cora;Ring 3;40210;Essen\r\n")};
  for (const QString& csv : files) {
    SCOPED_TRACE(csv.toStdString());
    test::boxes().clear();
    test::boxes().answerFile(csv);
    test::boxes().answerFile(dir.filePath("Struktur/StrukturCSV_Liste_T1.STU"));
    ASSERT_TRUE(enabled(w, "PSHDATEI"));
    w.PSHDATEI();
    EXPECT_EQ(test::boxes().captions(), QStringList({"CSV-Datei im Import-Pfad ausw\u00e4hlen", "Strukturdatei \u00f6ffnen"}));
    EXPECT_EQ(w.links().count(), 5);
    ASSERT_TRUE(enabled(w, "PSHOK"));
    test::focusWhenOpened(&w);
    w.control(QStringLiteral("PSHOK"))->setFocus();
    test::boxes().clear();
    w.PSHOK();
    EXPECT_EQ(test::boxes().captions(), QStringList{"FERTIG !"});
    EXPECT_FALSE(w.isEnded());
    // The keyboard is not left on "A&bbrechen", where Enter would close the window.
    EXPECT_EQ(test::focusWhenOpened(&w), QStringLiteral("PSHDATEI"));
  }
  EXPECT_EQ(previews, QStringList({"AVNR,NAME,STRASSE,PLZ,ORT|2|1", "AVNR,NAME,STRASSE,PLZ,ORT|1|1"}));
  EXPECT_EQ(chooser.updates, 2);
  auto t = xbase::Table::open(dir.filePath("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, false});
  ASSERT_TRUE(t);
  ASSERT_EQ(t->recCount(), 3u);
  QStringList stored;
  for (unsigned r = 1; r <= 3; ++r) {
    t->goTo(r);
    stored << t->get("AVNR").toString().trimmed() + u'|' + t->get("ORT").toString().trimmed();
  }
  EXPECT_EQ(stored, QStringList({"4711|K\u00f6ln", "4712|Bonn", "4721|Essen"}));
  t->close();
  // The same file once more, without choosing it again: its rows are offered again.
  test::boxes().clear();
  w.PSHOK();
  EXPECT_EQ(previews.size(), 3);
  EXPECT_EQ(previews.last(), QStringLiteral("AVNR,NAME,STRASSE,PLZ,ORT|1|1"));
}

// Links changed by double-click and not saved: closing asks once, whatever the
// answer and whatever becomes of the save dialog; a further close never asks
// again and the window is ended.
TEST_F(CsvInWindow, ClosingAsksOnceAboutUnsavedLinks) {
  const QString stu = dir.filePath("Struktur/StrukturCSV_Liste_T1.STU");
  const QByteArray kStu = "01;02\r\n02;04\r\n04;05\r\n05;06\r\n06;07\r\n";
  struct Case {
    const char* what;
    int answer;
    bool chooseFile;
    QStringList captions;
    QByteArray written;  // the link file afterwards
  };
  const Case cases[] = {
      {"No", desktop::No, false, {"Anfrage"}, kStu},
      {"Yes, save dialog cancelled", desktop::Yes, false, {"Anfrage", "Struktur speichern"}, kStu},
      {"Yes, the existing link file replaced", desktop::Yes, true,
       {"Anfrage", "Struktur speichern", "Struktur schreiben"}, "01;02\r\n02;04\r\n04;05\r\n05;06\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeFile(stu, kStu);
    CSVIN_WND w(nullptr);
    ASSERT_TRUE(w.SETUP());
    test::boxes().clear();
    test::boxes().answerFile(csvFile("Liste_2024SO_T1.csv", kRows));
    test::boxes().answerFile(stu);
    w.PSHDATEI();
    ASSERT_EQ(w.links().count(), 5);
    w.VERBINDEN(5);  // ORT unlinked by double-click
    ASSERT_TRUE(w.links().changed());
    test::boxes().clear();
    test::boxes().answer(desktop::Answer(c.answer));
    if (c.chooseFile) test::boxes().answerFile(stu);
    w.PSHCANCEL();
    EXPECT_TRUE(w.isEnded());
    EXPECT_EQ(w.result(), 2);
    // Esc or the close box once more: no further question, no save dialog.
    w.PSHCANCEL();
    w.close();
    EXPECT_EQ(test::boxes().captions(), c.captions);
    EXPECT_EQ(test::readFile(stu), c.written);
  }
}

TEST_F(CsvInWindow, RepeatersGoToTheRepeatDialogAndTheExamineeWindowIsRefreshed) {
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    for (const auto& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) t->openTag(dir.filePath(tag.name));
    ASSERT_TRUE(t->appendBlank());
    t->putString("AVNR", "3000");
    t->putString("NAME", "Wied");
    t->putString("PNR_G", "77");
    t->putString("PERSNR", "C3000_000");
    t->close();
  }
  ExamineeWindow examinees;
  Chooser chooser(&examinees);
  CSVIN_WND w(&chooser);
  w.SETUP();
  read(w, csvFile("Export.csv", "AVNR;NAME;STRASSE;PLZ;ORT;WH\r\n3000;Wied;Weg;50667;Bonn;21\r\n"
                                 "4000;Neu;Weg;50667;Bonn;\r\n"));
  w.PSHFELDER();
  w.controlAs<QCheckBox>(QStringLiteral("CHK6"))->setChecked(true);
  // Cancel pressed twice while the run works: the window stays until the run has returned.
  bool endedDuringRun = true;
  setCsvRepeatDialog([&](desktop::Window*, const QString& recno, const QString& pnrG, const QString& persnr, int part) {
    repeats << recno + u'|' + pnrG + u'|' + persnr + u'|' + QString::number(part);
    EXPECT_TRUE(w.running());
    w.PSHCANCEL();
    w.PSHCANCEL();
    endedDuringRun = w.isEnded();
    return 1;
  });
  test::boxes().clear();
  w.PSHOK();
  EXPECT_FALSE(endedDuringRun);
  EXPECT_TRUE(w.isEnded());
  EXPECT_EQ(w.result(), 2);
  EXPECT_EQ(repeats, QStringList{"1|77|C3000_000|2"});
  EXPECT_EQ(examinees.refreshes, QStringList{"1|0|0|1|0"});
  EXPECT_EQ(test::boxes().captions(), QStringList({"FERTIG !", "Wiederholungspr\u00fcfung", "FERTIG !"}));
  const QByteArray protocol = test::readFile(w.protocol());
  EXPECT_TRUE(protocol.endsWith("Dialog zu Wiederholer-Datensatz von Pr\xFC" "fling 1 aufgerufen.\r\n\r\n"
                                "Daten von 1 Wiederholern importiert.\r\n\r\nAusdrucken und \xFC" "berpr\xFC" "fen !!\r\n"));
  EXPECT_TRUE(protocol.contains("2 Pr\xFC" "flinge einlesebereit."));
}

} // namespace
