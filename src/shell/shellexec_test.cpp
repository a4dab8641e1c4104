// Opening things outside the program: the link question, text and table
// files in the configured programs, folders and documents through the os
// layer, programs by an argument list, and the German error texts.
#include "settings/globals.h"
#include "shell/startup_testing.h"
#include "shell/shellexec.h"
#include "shell/shellwindow.h"
#include "testsupport/desktopprograms.h"

#include <QDir>

using namespace qv;

namespace {

// One row of the Cases table: the settings, the call, the box answers to queue, and what the
// desktop, the program starts and the box captions must have received.
struct ExecCase {
  const char* name;
  QString textProg, tableProg;
  QString file;  // "$" stands for the test folder
  QString verb, params;
  // Answers to the question boxes in the order they are asked; for example, desktop::No declines
  // the link.
  QVector<int> answers;
  int result;
  QStringList opened;   // what went to the desktop ("$" the test folder)
  QStringList started;  // programs started with their argument
  QStringList boxes;
  // true calls SHELLEXECUTEFILE instead of SHELLEXECUTE, so a name containing a link marker is
  // never asked about.
  bool fileOnly = false;  // the print program's form: a file, never a link
};

TEST(ShellCalls, Cases) {
  // Rows worth tracing: SmallTxtCountsAsTxt shows that the verb and parameters are replaced, so
  // "egal" never reaches the program. CsvWithTextProgramButNoTableProgram shows that the text
  // program does not take .CSV. CapitalSchemeWithoutMarkerIsNoLink fails with 2 because the link
  // test is case-sensitive. ProgramWithVerb starts textprog with no argument because params is
  // empty.
  const QVector<ExecCase> cases = {
      {"TxtToTextProgram", "$/textprog", "", "$/Prot_Plaus_1.TXT", "", "", {}, kShellStarted, {},
       {"$/textprog $/Prot_Plaus_1.TXT"}, {}},
      {"SmallTxtCountsAsTxt", "$/textprog", "", "$/liste.txt", "open", "egal", {}, kShellStarted, {},
       {"$/textprog $/liste.txt"}, {}},
      {"TxtWithoutTextProgramToDesktop", "", "", "$/Prot_Plaus_1.TXT", "", "", {}, kShellStarted,
       {"$/Prot_Plaus_1.TXT"}, {}, {}},
      {"CsvWithTextProgramButNoTableProgram", "$/textprog", "", "$/Ergebnis.CSV", "", "", {}, kShellStarted,
       {"$/Ergebnis.CSV"}, {}, {}},
      {"CsvToTableProgram", "", "$/textprog", "$/Ergebnis.CSV", "", "", {}, kShellStarted, {},
       {"$/textprog $/Ergebnis.CSV"}, {}},
      {"Folder", "", "", "$/ordner", "", "", {}, kShellStarted, {"$/ordner"}, {}, {}},
      {"LinkDeclined", "", "", "https://qv.example.org/index.htm", "", "", {desktop::No}, 0, {}, {},
       {"Wichtiger Hinweis"}},
      {"LinkAccepted", "", "", "www.example.org", "", "", {desktop::Yes}, kShellStarted,
       {"https://www.example.org"}, {}, {"Wichtiger Hinweis"}},
      {"CapitalSchemeWithoutMarkerIsNoLink", "", "", "HTTPS://EXAMPLE.ORG", "", "", {}, 2, {}, {},
       {"Fehler bei Ausführung einer Datei"}},
      {"MissingFileWithVerb", "", "", "$/fehlt.exe", "open", "", {}, 2, {}, {}, {"Fehler bei Ausführung einer Datei"}},
      {"MissingFileWithoutVerb", "", "", "$/fehlt.pdf", "", "", {}, 2, {}, {}, {"Fehler bei Ausführung einer Datei"}},
      {"ProgramWithVerb", "", "", "$/textprog", "runas", "", {}, kShellStarted, {}, {"$/textprog"}, {}},
      {"ScriptIsNoDocument", "", "", "$/start.sh", "", "", {}, 5, {}, {}, {"Fehler bei Ausführung einer Datei"}},
      {"FileOnlyCsvToTableProgram", "", "$/textprog", "$/Ergebnis.CSV", "", "", {}, kShellStarted, {},
       {"$/textprog $/Ergebnis.CSV"}, {}, true},
      {"FileOnlyNameWithLinkMarkerAsksNothing", "", "$/textprog", "$/www.Ergebnis.CSV", "", "", {}, kShellStarted,
       {}, {"$/textprog $/www.Ergebnis.CSV"}, {}, true},
      {"FileOnlyMissingFile", "", "", "$/fehlt.pdf", "", "", {}, 2, {}, {}, {"Fehler bei Ausführung einer Datei"},
       true},
  };
  // Each row gets a fresh ShellEnvironment and fresh files, and both program settings are
  // rewritten, so nothing from one row carries into the next.
  for (const ExecCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ShellEnvironment env;
    const QString dir = env.path();
    // Replaces every "$" with the test folder. The expected opened and started lists are expanded
    // the same way before comparing.
    const auto at = [&](QString s) { return s.replace(QLatin1String("$"), dir); };
    // textprog gets owner execute permission so that it is started as a program. start.sh gets
    // none, and its row expects the desktop path to refuse it with 5.
    test::writeFile(dir + "/textprog", "#!/bin/sh\n", QFile::ReadOwner | QFile::ExeOwner);
    test::writeFile(dir + "/Prot_Plaus_1.TXT", "Protokoll");
    test::writeFile(dir + "/liste.txt", "Liste");
    test::writeFile(dir + "/Ergebnis.CSV", "a;b");
    test::writeFile(dir + "/start.sh", "#!/bin/sh\necho\n");
    QDir().mkpath(dir + "/ordner");
    // An empty value in the row leaves that program unconfigured, so the file falls through to the
    // desktop.
    G().GCTEXTPROG = at(c.textProg);
    G().GCTABELLENPROG = at(c.tableProg);
    // Starts the box record empty so that captions() holds only this row's boxes.
    test::boxes().clear();
    for (int a : c.answers) test::boxes().answer(a);
    EXPECT_EQ(c.fileOnly ? SHELLEXECUTEFILE(nullptr, at(c.file), QString(), c.verb, c.params)
                         : SHELLEXECUTE(nullptr, at(c.file), QString(), c.verb, c.params),
              c.result);
    QStringList opened, started;
    for (const QString& o : c.opened) opened << at(o);
    for (const QString& s : c.started) started << at(s);
    EXPECT_EQ(env.opened, opened);
    EXPECT_EQ(env.started, started);
    EXPECT_EQ(test::boxes().captions(), c.boxes);
  }
}

TEST(ShellCalls, ErrorTexts) {
  test::ShellEnvironment env;
  // 33 is the smallest result counted as started, so it gives no text and no box.
  EXPECT_EQ(SHELLEXECUTEERRMESSAGE(nullptr, 33, "x"), "");
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  EXPECT_EQ(SHELLEXECUTEERRMESSAGE(nullptr, 4, "x"), "Ein unbekannter Fehler ist aufgetreten. (Fehlercode:4)");
  // shellErrorText only builds the text. The size check below proves that these calls showed no
  // box and that only the call with 4 did.
  EXPECT_EQ(shellErrorText(-7), "Ein unbekannter Fehler ist aufgetreten. (Fehlercode:-7)");
  EXPECT_EQ(shellErrorText(2), "Datei wurde nicht gefunden.");
  EXPECT_EQ(shellErrorText(3), "Verzeichnis wurde nicht gefunden.");
  EXPECT_EQ(shellErrorText(31), "Keine Anwendung bezüglich der gegebenen Dateinamen-Erweiterung.");
  ASSERT_EQ(test::boxes().shown().size(), 1);
  // The lines are joined with CRLF. "x" is not an existing file, so no place lines follow the
  // message.
  EXPECT_EQ(test::boxes().shown()[0].text, "Dateiname: \r\nx\r\nEin unbekannter Fehler ist aufgetreten. (Fehlercode:4)");
}

// A table the program wrote, where nothing opens it: the desktop has no
// program for .csv (and none is set in the settings), or the spreadsheet
// program set there is gone. The box names the table and its folder, so that
// the clerk finds it; nothing is handed to the desktop.
TEST(ShellCalls, ATableNothingOpensIsNamedWithItsFolder) {
  struct Fall {
    const char* name;
    QString tableProg;  // "$" the test folder
    int result;
    QString firstLines;  // "$" the test folder
  };
  // First row: no table program is set, so the desktop is asked and finds no program (31). Second
  // row: the configured program $/fehlt does not exist, so starting it fails with 2. The box's
  // first line names the program, while the place lines still name Ergebnis.CSV.
  const Fall faelle[] = {
      {"no program for .csv", "", 31,
       "Dateiname: \r\n$/Ergebnis.CSV\r\nKeine Anwendung bezüglich der gegebenen Dateinamen-Erweiterung."},
      {"the table program is gone", "$/fehlt", 2, "Dateiname: \r\n$/fehlt\r\nDatei wurde nicht gefunden."},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::ShellEnvironment env;
    test::DesktopPrograms desktop;
    const QString dir = env.path();
    const auto at = [&](QString s) { return s.replace(QLatin1String("$"), dir); };
    test::writeFile(dir + "/Ergebnis.CSV", "a;b");
    G().GCTABELLENPROG = at(f.tableProg);
    test::boxes().clear();
    EXPECT_EQ(SHELLEXECUTEFILE(nullptr, dir + "/Ergebnis.CSV"), f.result);
    ASSERT_EQ(test::boxes().captions(), QStringList{"Fehler bei Ausführung einer Datei"});
    EXPECT_EQ(test::boxes().shown()[0].text,
              at(f.firstLines) + "\r\n\r\nDie Datei Ergebnis.CSV liegt im Ordner\r\n" + QDir::toNativeSeparators(dir) +
                  "\r\nSie können sie von dort mit einem Programm Ihrer Wahl öffnen.");
    EXPECT_TRUE(env.opened.isEmpty());
  }
}

TEST(ShellCalls, MailGoesToTheDesktopAndAFailureOnlyBeeps) {
  test::ShellEnvironment env;
  STANDARDSHELLWINDOW w;
  // The environment records the address with its mailto: prefix.
  w.CALLMAILCLIENT(&w, "support@example.org");
  EXPECT_EQ(env.opened, QStringList{"mailto:support@example.org"});
  // The hook makes every open fail; the failure must show no box.
  os::setOpenHook([](const QString&) { return false; });
  w.CALLMAILCLIENT(&w, "support@example.org");
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

} // namespace
