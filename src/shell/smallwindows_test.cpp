// The start information, the about box and the help window.
#include "platform/os/system.h"
#include "settings/registry.h"
#include "shell/helpabout.h"
#include "shell/helpwindow.h"
#include "shell/passw_wnd.h"
#include "shell/startup_testing.h"
#include "shell/shellwindow.h"
#include "shell/start_wnd.h"
#include "testsupport/screenshot.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QDirIterator>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>

using namespace qv;

namespace {

QString reg(const char* name) { return GETREG_EINZELWERT(nullptr, "HKCU", QString(), QLatin1String(name), false); }

TEST(StartInfo, NotesAndTheSwitch) {
  test::ShellEnvironment env;
  G().GCPROGRAMMPFAD = env.path() + "/prog/";
  {
    START_WND w(nullptr);
    EXPECT_TRUE(w.SETUP());
    EXPECT_EQ(w.notes(), ",Info.txt' Datei nicht gefunden");
  }
  test::writeFile(G().GCPROGRAMMPFAD + "info.txt", "");
  {
    START_WND w(nullptr);
    w.SETUP();
    EXPECT_EQ(w.notes(), "");
  }
  test::writeFile(G().GCPROGRAMMPFAD + "info.txt", "Erste Zeile\r\nZweite Zeile äöü\r\n");
  START_WND w(nullptr);
  w.SETUP();
  w.SHOW(desktop::Dialog::Modeless);
  EXPECT_EQ(w.notes(), "Erste Zeile\nZweite Zeile äöü\n");
  auto* box = w.controlAs<QCheckBox>("CHK1");
  EXPECT_FALSE(box->isChecked());
  box->click();
  EXPECT_EQ(reg("StartInfo"), "FALSE");
  EXPECT_FALSE(G().GLSTARTINFO);
  box->click();
  EXPECT_EQ(reg("StartInfo"), "TRUE");
  EXPECT_TRUE(G().GLSTARTINFO);
  test::screenshot(&w, "START_WND");
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.isEnded());
}

TEST(About, FiguresTextsAndTimers) {
  test::ShellEnvironment env;
  G().GCTITEL = "Veduzedirurevuv Adiv 1+2";
  G().GCPROGRAMMPFAD = "/opt/qv/Programm/";
  os::setMemoryStatusForTest(os::MemoryStatus{8LL << 30, 2LL << 30, 1LL << 30, 1LL << 29, 9LL << 30, 3LL << 30});
  STANDARDSHELLWINDOW shell;
  QPointer<HELPABOUT> one = new HELPABOUT(&shell);
  QPointer<HELPABOUT> two = new HELPABOUT(&shell);
  one->SHOW(desktop::Dialog::Modeless);
  two->SHOW(desktop::Dialog::Modeless);
  EXPECT_EQ(one->windowTitle(), "über dieses Programm");
  EXPECT_EQ(one->fieldText("TXT1"), "8192,000");
  EXPECT_EQ(one->fieldText("TXT2"), "2048,000");
  EXPECT_EQ(one->fieldText("TXT3"), "75");
  EXPECT_EQ(one->fieldText("TXT4"), "1024,000");
  EXPECT_EQ(one->fieldText("TXT5"), "512,000");
  EXPECT_EQ(one->fieldText("TXT6"), "9216,000");
  EXPECT_EQ(one->fieldText("TXT7"), "6144,000");
  EXPECT_EQ(one->fieldText("TXT22").size() >= 7, true);
  EXPECT_EQ(one->fieldText("TXT23"), " 25");
  EXPECT_EQ(one->fieldText("TXT24"), "      0");
  EXPECT_EQ(one->fieldText("TXT14"), "/opt/qv/Programm/");
  EXPECT_FALSE(one->fieldText("TXT11").isEmpty()) << "the system's own description";
  EXPECT_TRUE(one->fieldText("TXT25").contains(" x "));
  const QString text = one->fieldText("TEXT1");
  EXPECT_TRUE(text.contains("Version 23/11/20"));
  EXPECT_TRUE(text.contains("Installationsmodus >USER< Login: "));
  EXPECT_TRUE(text.contains("E-Mail: support@example.org"));
  // The figures follow the machine every second.
  os::setMemoryStatusForTest(os::MemoryStatus{8LL << 30, 4LL << 30, 1LL << 30, 1LL << 29, 9LL << 30, 3LL << 30});
  QTRY_COMPARE_WITH_TIMEOUT(one->fieldText("TXT2"), QString("4096,000"), 10000);
  // The system's description differs from machine to machine: the screenshot
  // and its check of the texts see a long one of fixed length.
  one->controlAs<QLabel>("TXT11")->setText("Debian GNU/Linux 12 (bookworm) (6.1.0-28-amd64)");
  test::screenshot(one, "HELPABOUT");
  one->PSHEMAIL();
  EXPECT_EQ(env.opened, QStringList{"mailto:support@example.org"});
  // Closing one box stops only its own timer.
  QTest::keyClick(one.data(), Qt::Key_Escape);
  QTRY_VERIFY(one.isNull());
  EXPECT_TRUE(two->timerRunning());
  two->PSHCANCEL();
  os::setMemoryStatusForTest(std::nullopt);
}

TEST(Help, EveryTopicHasItsPageAndF1ShowsIt) {
  test::ShellEnvironment env;
  EXPECT_EQ(helpPage("Inhalt"), "inhalt.html");
  EXPECT_EQ(helpPage("Help_Index"), "stichwort.html");
  EXPECT_EQ(helpPage("JahrWahl"), "jahrwahl.html");
  EXPECT_EQ(helpPage("Plausibilitaet"), "plausibilitaet.html");
  EXPECT_EQ(helpPage("Wiederholung"), "wiederholung.html");
  EXPECT_EQ(helpPage("ErfassungQV1"), "erfassungqv1.html");
  EXPECT_EQ(helpPage("ErfassungQV2"), "erfassungqv2.html");
  EXPECT_EQ(helpPage("Laufzettel"), "laufzettel.html");
  EXPECT_EQ(helpPage("PListe"), "pliste.html");
  EXPECT_EQ(helpPage("CSV_In"), "csvin.html");
  EXPECT_EQ(helpPage("CSVImport"), "csvimport.html");
  EXPECT_EQ(helpPage("PunkteImport"), "punkteimport.html");
  EXPECT_EQ(helpPage("Schnittstellen"), "schnittstellen.html");
  EXPECT_EQ(helpPage("ODAV_In"), "odav_in.html");
  EXPECT_EQ(helpPage("ESCAPE_In"), "escape_in.html");
  EXPECT_EQ(helpPage("ESCAPE_Out"), "escape_out.html");
  EXPECT_EQ(helpPage("ESCAPE_Para"), "escape_para.html");
  EXPECT_EQ(helpPage("xHW_In"), "xhw_in.html");
  EXPECT_EQ(helpPage("xHW_Out"), "xhw_out.html");
  EXPECT_EQ(helpPage("Passwort"), "passwort.html");
  EXPECT_EQ(helpPage("Ueber"), "ueber.html");
  EXPECT_EQ(helpPage("File_Exit"), "programmende.html");
  EXPECT_EQ(helpPage("PRZU"), "przu.html");
  EXPECT_EQ(helpPage("EDIT_PERSNR"), "edit_persnr.html");
  EXPECT_EQ(helpPage("Druck"), "ergebnisliste.html");  // the result-list window
  EXPECT_EQ(helpPage("unbekannt"), "inhalt.html");
  // The print program's help file has pages of its own.
  EXPECT_EQ(helpPage("Druck", "VAZorez.chm"), "druckprogramm.html");
  EXPECT_EQ(helpPage("Vorlagen", "VAZorez.chm"), "vorlagen.html");
  EXPECT_EQ(helpPage("Druck", "QV1.chm"), "ergebnisliste.html");
  for (const QString& page : helpPages()) {
    const QString text = helpPageText(page);
    EXPECT_TRUE(text.contains("lang=\"de\"")) << page.toStdString();
    // Every link leads to a page of the help.
    for (const QString& part : text.split("href=\"").mid(1)) {
      const QString link = part.section('"', 0, 0);
      const QString target = link.section('#', 0, 0);
      const QString anchor = link.section('#', 1);
      EXPECT_TRUE(helpPages().contains(target)) << page.toStdString() << " -> " << link.toStdString();
      // An anchor names a place the page has.
      if (!anchor.isEmpty() && helpPages().contains(target)) {
        EXPECT_TRUE(helpPageText(target).contains("id=\"" + anchor + "\"")) << page.toStdString() << " -> " << link.toStdString();
      }
    }
  }
  installHelp();
  STANDARDSHELLWINDOW w;
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&w, Qt::Key_F1);
  ASSERT_TRUE(helpBrowser());
  EXPECT_TRUE(helpBrowser()->source().toString().endsWith("inhalt.html"));
  EXPECT_TRUE(helpBrowser()->toPlainText().contains("Hilfe zum QV-Programm"));
  test::screenshot(helpBrowser(), "Hilfe");
  helpBrowser()->close();
  w.hide();
}

// Every window that switches its help on has a page of its own: no F1 of
// the programs lands on the contents page. The topics are read from the
// sources, so that a new window without a page fails here.
TEST(Help, EveryWindowsTopicHasAPageOfItsOwn) {
  QStringList topics;
  const QRegularExpression postinit(QStringLiteral("POSTINIT\\(this, (?:QStringLiteral|S)\\(\"([^\"]+)\"\\)\\)"));
  const QRegularExpression enable(
      QStringLiteral("enableHelp\\(this, QStringLiteral\\(\"([^\"]+)\"\\), (?:QStringLiteral|S)\\(\"([^\"]+)\"\\)\\)"));
  QDirIterator it(QStringLiteral(QV_SOURCE_DIR "/src"), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith(QLatin1String("_test.cpp"))) continue;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    for (auto m = postinit.globalMatch(text); m.hasNext();) {
      const QString topic = m.next().captured(1);
      topics << topic;
      EXPECT_NE(helpPage(topic), "inhalt.html") << topic.toStdString() << " in " << path.toStdString();
    }
    // A window without a topic shows the contents page: only the common
    // boxes that many windows share may do so.
    if (!path.contains(QLatin1String("/src/dialogs/"))) {
      EXPECT_FALSE(text.contains(QLatin1String("POSTINIT(this);"))) << path.toStdString() << " names no help topic";
    }
    for (auto m = enable.globalMatch(text); m.hasNext();) {
      const auto match = m.next();
      const QString topic = match.captured(2);
      topics << topic;
      if (topic == u"Inhalt") continue;  // the main window's F1 is the contents
      EXPECT_NE(helpPage(topic, match.captured(1)), "inhalt.html") << topic.toStdString() << " in " << path.toStdString();
    }
  }
  for (const char* t : {"Reorg", "Statistik", "Tools", "IntUp", "ErfassModus", "Memo", "DateiStruktur"})
    EXPECT_TRUE(topics.contains(QLatin1String(t))) << t;
}

// F1 in the start information and in the code box opens their own pages; the
// help viewer opens centred on the window that asked for it, and Esc closes
// it like every window of the program.
TEST(Help, TheStartInformationAndTheCodeBoxOpenTheirPagesInAViewerCentredOnThem) {
  test::ShellEnvironment env;
  G().GCPROGRAMMPFAD = env.path() + "/prog/";
  test::writeFile(G().GCPROGRAMMPFAD + "info.txt", "Hinweis\r\n");
  installHelp();
  START_WND start(nullptr);
  PASSW_WND code(nullptr);
  struct Case {
    desktop::Dialog* window;
    const char* page;
  };
  for (const Case& c : {Case{&start, "start.html"}, Case{&code, "passwort.html"}}) {
    SCOPED_TRACE(c.page);
    c.window->SHOW(desktop::Dialog::Modeless);
    c.window->move(40, 60);
    QApplication::setActiveWindow(c.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.window));
    QTest::keyClick(c.window, Qt::Key_F1);
    QPointer<QTextBrowser> viewer = helpBrowser();
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->source().toString().endsWith(QLatin1String(c.page))) << viewer->source().toString().toStdString();
    EXPECT_LE((viewer->geometry().center() - c.window->frameGeometry().center()).manhattanLength(), 4)
        << "viewer at " << viewer->x() << "," << viewer->y();
    QApplication::setActiveWindow(viewer);
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    QTest::keyClick(viewer, Qt::Key_Escape);
    QTRY_VERIFY(viewer.isNull() || !viewer->isVisible());
    c.window->hide();
  }
}

// A viewer left open over the main window comes to the front when F1 is
// pressed in a modal window: it stands over the modal window and takes the
// keys, so the clerk's next Esc closes the viewer, not his window.
TEST(Help, AViewerLeftOpenComesToTheFrontOverAModalWindow) {
  test::ShellEnvironment env;
  installHelp();
  STANDARDSHELLWINDOW main;
  main.show();
  QApplication::setActiveWindow(&main);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  QTest::keyClick(&main, Qt::Key_F1);
  QPointer<QTextBrowser> viewer = helpBrowser();
  ASSERT_TRUE(viewer);
  PASSW_WND code(&main);
  code.setWindowModality(Qt::ApplicationModal);
  code.SHOW(desktop::Dialog::Modeless);
  QApplication::setActiveWindow(&code);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&code));
  QTest::keyClick(&code, Qt::Key_F1);
  ASSERT_TRUE(viewer);
  EXPECT_EQ(helpBrowser(), viewer.data()) << "the open viewer, not a second one";
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_TRUE(viewer->source().toString().endsWith(QLatin1String("passwort.html")));
  EXPECT_EQ(viewer->parentWidget(), &code) << "over the modal window";
  QTRY_COMPARE(QApplication::activeWindow(), viewer.data());
  QTest::keyClick(viewer, Qt::Key_Escape);
  QTRY_VERIFY(viewer.isNull() || !viewer->isVisible());
  EXPECT_TRUE(code.isVisible()) << "Esc closed the viewer, not the clerk's window";
  code.hide();
  main.hide();
}

} // namespace

// The repeat dialog's area boxes and "Punkte an" boxes open only once the
// proposed mode is clicked: the help page says so.
TEST(Help, TheRepeatPageSaysTheAreaBoxesOpenOnceTheModeIsClicked) {
  QFile page(QStringLiteral(":/qvhelp/wiederholung.html"));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(page.readAll());
  EXPECT_TRUE(text.contains(QString::fromUtf8("Den vorgeschlagenen Prüfungs-Modus klicken Sie zuerst einmal an")));
  EXPECT_TRUE(text.contains(QString::fromUtf8("ihre Kästchen „Punkte an“ anklicken")));
  // It says plainly which areas are repeated and which are kept.
  EXPECT_TRUE(text.contains(QString::fromUtf8("angekreuzter Bereich wird wiederholt")));
  EXPECT_TRUE(text.contains(QString::fromUtf8("nicht angekreuzter Bereich wird behalten")));
}

// What a clerk needs from the pages and once had to find out by trying:
// restoring a backup into a new data path without the pre-ticked copy of the
// current data, the year fields that change by the arrow keys, the folder the
// ODAV export writes to after a CSV import, the buttons named by what they
// show, and the name of the print program's certificate document.
TEST(Help, ThePagesSayWhatTheClerkMeets) {
  const auto page = [](const char* name) {
    QFile f(QStringLiteral(":/qvhelp/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
  };
  const struct {
    const char* page;
    const char* says;
  } cases[] = {
      {"kplimport.html", "Sicherung in einen neuen Datenpfad zurückspielen"},
      {"kplimport.html", "„Daten in den neu angewählten Nutzer-Datenpfad übernehmen“ angekreuzt"},
      {"kplimport.html", "Nehmen Sie diesen Haken heraus"},
      {"kplimport.html", "„Wiederherstellung (Datensicherung kpl. einspielen)“"},
      {"sichern.html", "kplimport.html#neuerdatenpfad"},
      {"csvin.html", "mit den Pfeiltasten ↑ und ↓"},
      {"csvout.html", "mit den Pfeiltasten ↑ und ↓"},
      {"odav_out.html", "mit den Pfeiltasten ↑ und ↓"},
      {"odav_out.html", "setzt ihn auf den Ordner der zuletzt eingelesenen CSV-Datei"},
      {"csvin.html", "Der Ordner der gewählten Datei wird zum Import-/Export-Pfad"},
      {"ersterzeitraum.html", "mit dem Knopf mit der Diskette (Hinweis „akt. Datensatz speichern“)"},
      {"druckprogramm.html", "das Dokument heißt nach der Vorlage des letzten Prüflings des Laufs"},
      {"passwort.html", "Prüfer-Passwort-Abfrage"},
      {"pruefer.html", "Prüfer-Set's"},
      // Picture buttons by their picture and the hint their tooltip gives.
      {"kplimport.html", "den Knopf mit der Diskette (Hinweis „Daten speichern“)"},
      {"kplimport.html", "mit dem Knopf mit dem Ordner und dem Blatt (Hinweis „Datei-Pfad auswählen“)"},
      {"kplimport.html", "den Knopf mit dem grünen Haken (Hinweis „Daten importieren“)"},
      {"pruefer.html", "der Knopf mit dem Blatt und dem Stern (Hinweis „neuen Datensatz erfassen“)"},
      {"pruefer.html", "der Knopf mit der Diskette (Hinweis „aktuellen Datensatz speichern“)"},
      {"pruefer.html", "der Knopf mit dem Papierkorb (Hinweis „Löscht den markierten Datensatz“)"},
      {"pruefer.html", "den Knopf mit dem Papierkorb (Hinweis „Löscht den markierten Set-Datensatz“)"},
      // The IT trades' pass rules, and which row of their result table is part B.
      {"erfassungqv2.html", "Teil A mindestens <b>75 von 150</b> Punkten"},
      {"erfassungqv2.html", "Teil B mindestens <b>75 von 150</b> Punkten"},
      {"erfassungqv2.html", "<b>(A + B) / 3</b> Prozent"},
      {"erfassungqv2.html", "zum Beispiel an <b>270</b> Punkten"},
      {"vorlagen.html", "Zeile 11 (in der Tabelle „Ergebnis Teil 2“ genannt) ist das <b>Ergebnis von Teil B</b>"},
      {"vorlagen.html", "<b>keine Textmarke</b> trägt es"},
      // A repeater's closed first attempt is printed with its own result.
      {"druckprogramm.html", "druckt für ihn Niederschrift und Zeugnis mit seinem Ergebnis, also mit „nicht bestanden“"},
      // Where the print program's tables lie, and what says so where nothing opens them.
      {"druckprogramm.html", "Eine <b>Tabelle</b> (Tabelle CSV, Tabelle ESCAPE CSV) liegt im <b>Temporärpfad</b>"},
      {"druckprogramm.html", "Öffnet sie kein Programm, nennt ein Hinweis die Datei und ihren Ordner"},
      {"druckprogramm.html", "„Fertig“ nennt sie mit ihrem Ordner"},
      // The group configuration: the part switch loads that part's table, and
      // where part 2 wants its professional discussion.
      {"konfig.html", "Der <b>Prüfungsteil</b> lädt beim Umschalten gleich die Datei dieses Teils"},
      {"konfig.html", "In <b>Teil 2</b> muss das <b>Fachgespräch</b> die letzte Zeile der Gruppe 1 mit einem Gewicht (%) sein"},
      // The run sheet opens with the 2008 regulation ticked.
      {"laufzettel.html", "Dieses Feld ist beim Öffnen des Fensters <b>angekreuzt</b>"},
  };
  // Those buttons show no words: the pages do not name them by words.
  for (const char* words : {"<b>Speichern</b>", "„Auswahl des Quellpfades“", "<b>Ausführen</b>"})
    EXPECT_FALSE(page("kplimport.html").contains(QString::fromUtf8(words))) << words;
  for (const char* words : {"„Neu“", "„Speichern“", "„Löschen“"})
    EXPECT_FALSE(page("pruefer.html").contains(QString::fromUtf8(words))) << words;
  for (const auto& c : cases)
    EXPECT_TRUE(page(c.page).contains(QString::fromUtf8(c.says))) << c.page << ": " << c.says;
  // No page names a button by a text it does not show, nor the certificate's
  // document by the template it is not named after.
  for (const QString& name : helpPages()) {
    const QString text = helpPageText(name);
    EXPECT_FALSE(text.contains(QString::fromUtf8("„Save“"))) << name.toStdString();
    EXPECT_FALSE(text.contains(QString::fromUtf8("heißt nach der Vorlage für „bestanden“"))) << name.toStdString();
  }
}
