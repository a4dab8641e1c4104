/*
 * Tests the process start, folder copy and removal, program-window list, open-file check,
 * low-memory warning, system names and preview registration against test::boxes(). That recorder
 * keeps every message box shown, with its caption, text and style, and gives back scripted
 * answers. Most tests clear it before asserting, so index 0 is the box of the call under test.
 * Memory figures are fixed through os::setMemoryStatusForTest, and the window list is pointed at a
 * temporary folder through QV_WINDOW_REGISTRY_DIR.
 */
#include "settings/winhelpers.h"

#include "platform/os/files.h"
#include "platform/os/system.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;
namespace St = desktop::Style;

namespace {
// Captions of the recorded boxes, in the order they were shown.
QStringList captions() { return test::boxes().captions(); }

class MemoryFixed {
public:
  // Total 1000 and percent*10 make RESSOURCENINFO read back exactly percent: 30 gives 300 of 1000,
  // which reads as 30.
  explicit MemoryFixed(int percent) { os::setMemoryStatusForTest(os::MemoryStatus{1000, percent * 10}); }
  // nullopt brings back the real reading, so a fixed value ends with the object's scope.
  ~MemoryFixed() { os::setMemoryStatusForTest(std::nullopt); }
};

// Each test gets its own window registry under a fresh temporary folder, so windows registered
// elsewhere are not listed.
class WindowList : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  MemoryFixed memory{80};
  void SetUp() override {
    resetGlobals();
    // TearDown unsets the variable again, so tests outside this fixture use the default registry.
    qputenv("QV_WINDOW_REGISTRY_DIR", QFile::encodeName(tmp.path() + "/fenster"));
  }
  void TearDown() override { qunsetenv("QV_WINDOW_REGISTRY_DIR"); }
  // Only the captions; the handles are dropped.
  static QStringList listed() {
    QStringList c;
    for (const WindowListEntry& e : GETALLTOPWINDOWSCAPTIONS()) c << e.caption;
    return c;
  }
};
} // namespace

TEST(MessageBox, IconFollowsTheKindLetter) {
  struct Case { const char* kind; int buttons; int icon; int style; } cases[] = {
      {"F", 0, 0, St::IconQuestion}, {"W", 4, 0, St::YesNo + St::IconExclamation},
      {"I", 0, 0, St::IconInformation}, {"E", 1, 0, St::OkCancel + St::IconHand},
      {"X", 0, 0, 0}, {"", 4, 0, St::YesNo}, {"W", 4, 16, St::YesNo + St::IconHand},
      {"I", 0, 32, St::IconQuestion}};
  for (const auto& c : cases) {
    test::boxes().clear();
    MYMESSAGEBOX(nullptr, c.kind, "Titel", "Text", c.buttons, c.icon);
    ASSERT_EQ(test::boxes().shown().size(), 1);
    EXPECT_EQ(test::boxes().shown()[0].style, c.style) << c.kind << " " << c.icon;
    EXPECT_EQ(test::boxes().shown()[0].caption, "Titel");
    EXPECT_EQ(test::boxes().shown()[0].text, "Text");
  }
}

TEST(MessageBox, AnswersTheSystemsCodes) {
  // Each scripted answer maps to its code: Yes 6, No 3, Ok 4, Cancel 1, Abort 0, Retry 5, Ignore
  // 2.
  struct Case { int buttons; int scripted; int expected; } cases[] = {
      {St::YesNo, desktop::Yes, 6}, {St::YesNo, desktop::No, 3}, {St::OkOnly, desktop::Ok, 4},
      {St::OkCancel, desktop::Cancel, 1}, {St::AbortRetryIgnore, desktop::Abort, 0},
      {St::AbortRetryIgnore, desktop::Retry, 5}, {St::AbortRetryIgnore, desktop::Ignore, 2}};
  for (const auto& c : cases) {
    test::boxes().answer(c.scripted);
    EXPECT_EQ(MYMESSAGEBOX(nullptr, "W", "Frage", "Weiter?", c.buttons), c.expected);
  }
  // Without a scripted answer the first button counts.
  EXPECT_EQ(MYMESSAGEBOX(nullptr, "W", "Frage", "Weiter?", St::YesNo), 6);
  // With OkOnly the first button is Ok, hence 4.
  EXPECT_EQ(MYMESSAGEBOX(nullptr, "I", "Info", "Text", St::OkOnly), 4);
}

TEST(Processes, QuestionReportAndResult) {
  QTemporaryDir tmp;
  // The "; echo x" stays part of one file name, which shows the argument reaches touch whole and
  // not through a shell.
  const QString file = tmp.path() + "/angelegt; echo x";
  // Answering No to the question gives nullopt, runs nothing and leaves only the question box.
  test::boxes().answer(desktop::No);
  EXPECT_EQ(APP_CREATEPROCESS(nullptr, "touch", {file}, {}, true, true), std::nullopt);
  EXPECT_FALSE(QFile::exists(file));
  ASSERT_EQ(captions(), QStringList{"Sicherheits-Anfrage"});
  EXPECT_EQ(test::boxes().shown()[0].text, "Der Befehl >touch< mit dem Argument >" + file +
                                               "< und Parameter >< soll ausgeführt werden.\r\n\r\nMöchten Sie diesen "
                                               "Vorgang jetzt ausführen ?");
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  // Parameters follow the arguments, so touch gets the file and then -m; the report names -m as
  // the parameter.
  EXPECT_EQ(APP_CREATEPROCESS(nullptr, "touch", {file}, {"-m"}, true, true), std::optional<bool>(true));
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_EQ(captions(), QStringList({"Sicherheits-Anfrage", "Hinweis"}));
  EXPECT_EQ(test::boxes().shown()[1].text,
            "Der Befehl >touch< mit dem Argument >" + file + "< und Parameter >-m< wurde durchgeführt.");

  test::boxes().clear();
  // false starts and exits with 1: the result is still true (started), while the report box is
  // "Fehler" with the exit code.
  EXPECT_EQ(APP_CREATEPROCESS(nullptr, "false", {}, {}, true), std::optional<bool>(true));
  ASSERT_EQ(captions(), QStringList{"Fehler"});
  EXPECT_EQ(test::boxes().shown()[0].text,
            "Der Befehl >false< mit dem Argument >< und Parameter >< konnte nicht korrekt durchgeführt "
            "werden.\r\nExit-Fehler = 1");

  test::boxes().clear();
  // A program that cannot start gives false; without report no box appears.
  EXPECT_EQ(APP_CREATEPROCESS(nullptr, "/kein/programm", {"a"}), std::optional<bool>(false));
  EXPECT_TRUE(captions().isEmpty());
  EXPECT_EQ(APP_CREATEPROCESS(nullptr, "/kein/programm", {"a"}, {"b"}, true), std::optional<bool>(false));
  EXPECT_EQ(test::boxes().shown()[0].text,
            "Der Befehl >/kein/programm< mit dem Argument >a< und Parameter >b< konnte nicht ausgeführt werden.");
}

TEST(Processes, FolderCopyAndRemovalReportFailures) {
  QTemporaryDir tmp;
  const QString src = tmp.path() + "/quelle";
  QDir().mkpath(src + "/unter");
  QFile f(src + "/unter/a.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // The copy is recursive and shows no box on success.
  EXPECT_TRUE(ORDNERKOPIEREN(nullptr, src, tmp.path() + "/ziel"));
  EXPECT_TRUE(QFile::exists(tmp.path() + "/ziel/unter/a.txt"));
  EXPECT_TRUE(captions().isEmpty());
  // A missing source fails, and report defaults to true, so the copy error box appears.
  EXPECT_FALSE(ORDNERKOPIEREN(nullptr, tmp.path() + "/fehlt", tmp.path() + "/ziel2"));
  EXPECT_EQ(captions(), QStringList{"Fehler bei Kopie"});

  test::boxes().clear();
  // ziel does not lie inside src, so the call is refused, the tree stays and the error box
  // appears.
  EXPECT_FALSE(ORDNERENTFERNEN(nullptr, tmp.path() + "/ziel", src));
  EXPECT_TRUE(QFile::exists(tmp.path() + "/ziel/unter/a.txt"));
  EXPECT_EQ(captions(), QStringList{"Fehler beim Löschen"});
  EXPECT_TRUE(ORDNERENTFERNEN(nullptr, tmp.path() + "/ziel", tmp.path()));
  EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/ziel"));
}

// A removal stays strictly inside the folder it is bound to: a path outside
// it, the folder itself, a link under the name and no name at all are refused
// with nothing removed; a link inside the tree goes as a link.
TEST(Processes, FolderRemovalStaysInsideTheGivenFolder) {
  QTemporaryDir tmp;
  test::boxes().clear();
  // Builds a path below the temporary folder.
  const auto p = [&](const QString& rel) { return tmp.path() + QLatin1Char('/') + rel; };
  test::writeFile(p("data/2019SO/Liesmich.Txt"), "x");
  test::writeFile(p("data/2019SO/Tabellen/t.TAB"), "x");
  test::writeFile(p("keep/important.txt"), "keep");
  ASSERT_EQ(::symlink(QFile::encodeName(p("keep")).constData(),
                      QFile::encodeName(p("data/2019SO/Tabellen/link")).constData()), 0);
  // A link used directly as the folder name, which must be refused.
  ASSERT_EQ(::symlink(QFile::encodeName(p("keep")).constData(), QFile::encodeName(p("data/alias")).constData()), 0);

  // Outside the bound folder, a ".." escape, the bound folder itself, the link, "data/." (the
  // bound folder again) and an empty path.
  struct Refused { QString path; } refused[] = {
      {p("keep")}, {p("data/../keep")}, {p("data")}, {p("data/alias")}, {p("data/.")}, {QString()}};
  // report false keeps these refusals from showing boxes.
  for (const auto& c : refused) EXPECT_FALSE(ORDNERENTFERNEN(nullptr, c.path, p("data"), false)) << c.path.toStdString();
  EXPECT_TRUE(QFileInfo(p("data/2019SO/Liesmich.Txt")).exists());

  EXPECT_TRUE(ORDNERENTFERNEN(nullptr, p("data/2019SO"), p("data"), false));
  EXPECT_FALSE(QFileInfo::exists(p("data/2019SO")));
  EXPECT_EQ(test::readFile(p("keep/important.txt")), "keep");

  // The folder is already gone: the call fails with error code 3 and shows no box.
  EXPECT_FALSE(ORDNERENTFERNEN(nullptr, p("data/2019SO"), p("data"), false));
  EXPECT_EQ(os::lastErrorCode(), 3);
  EXPECT_TRUE(captions().isEmpty());
}

TEST_F(WindowList, ProgramWindowsFollowTheirTitles) {
  auto w = std::make_unique<QWidget>();
  w->setWindowTitle("Veduzedirurevuv Adiv 1+2 Version 23/11/20");
  REGISTERPROGRAMWINDOW(w.get());
  EXPECT_EQ(listed(), QStringList{"Veduzedirurevuv Adiv 1+2 Version 23/11/20"});
  // The listed caption follows a later title change without a new registration.
  w->setWindowTitle("Veduzedirurevuv Adiv 1+2 * Version 23/11/20 * aktueller Daten-Pfad = /d/");
  EXPECT_EQ(listed(), QStringList{"Veduzedirurevuv Adiv 1+2 * Version 23/11/20 * aktueller Daten-Pfad = /d/"});
  const QStringList handles = GETALLTOPLEVELWINDOWS();
  ASSERT_EQ(handles.size(), 1);
  // Only one window is registered, so the run's windows equal the full list.
  EXPECT_EQ(GETALLTHREADWINDOWS(), handles);
  EXPECT_TRUE(GETWINDOWCAPTION(handles[0]).startsWith("Veduzedirurevuv"));
  // An unknown handle gives an empty caption.
  EXPECT_EQ(GETWINDOWCAPTION("unbekannt"), QString());
  // Destroying the widget removes its entry.
  w.reset();
  EXPECT_TRUE(listed().isEmpty());
}

TEST_F(WindowList, OpenFileCheckShowsOneBoxPerWindow) {
  // With nothing registered the check is false and silent.
  EXPECT_FALSE(DATEI_OFFEN(nullptr, "Liste.docx", "Word"));
  EXPECT_TRUE(captions().isEmpty());

  QWidget a, b, c;
  a.setWindowTitle("Liste.docx - Textverarbeitung");
  b.setWindowTitle("Andere.docx");
  c.setWindowTitle("");
  for (QWidget* w : {&a, &b, &c}) REGISTERPROGRAMWINDOW(w);
  EXPECT_TRUE(DATEI_OFFEN(nullptr, "Liste.docx", "Word"));
  ASSERT_EQ(captions(), QStringList{"Hinweis auf eine bereits geöffnete Datei (3)"});
  // The kind appears in the text as "Word-Datei".
  EXPECT_EQ(test::boxes().shown()[0].text,
            "Eine Datei mit dem Namen: \r\nListe.docx - Textverarbeitung\r\nist bereits in einer Instanz "
            "geöffnet!\r\nDie aktuell auszugebende Word-Datei >Liste.docx< kann nicht ausgeführt werden.\r\n\r\n"
            "Bitte schließen Sie erst die bereits geöffnete Datei.");
  test::boxes().clear();
  // Two captions now contain the name, so two boxes appear; without a kind the text says just
  // "Datei".
  b.setWindowTitle("Kopie von Liste.docx");
  EXPECT_TRUE(DATEI_OFFEN(nullptr, "Liste.docx"));
  EXPECT_EQ(test::boxes().shown().size(), 2);
  EXPECT_TRUE(test::boxes().shown()[1].text.contains("Die aktuell auszugebende Datei >Liste.docx<"));
  test::boxes().clear();
  EXPECT_FALSE(DATEI_OFFEN(nullptr, "liste.docx"));  // case-sensitive
}

TEST(Resources, LowMemoryQuestionUntilDeclined) {
  resetGlobals();
  {
    MemoryFixed m(55);
    // 55 is not below the default 40: the value comes back with no box.
    EXPECT_EQ(RESSOURCENINFO(nullptr), 55);
    EXPECT_TRUE(captions().isEmpty());
  }
  {
    MemoryFixed m(30);
    test::boxes().answer(desktop::Yes);
    EXPECT_EQ(RESSOURCENINFO(nullptr), 30);
    ASSERT_EQ(captions(), QStringList{"Hinweis"});
    EXPECT_TRUE(test::boxes().shown()[0].text.startsWith(
        "Die Systemresourcen Ihres Windows-Betriebssystems sind niedriger als 40%, aktuell 30%\r\n"));
    // Answering Yes keeps the warning switched on.
    EXPECT_TRUE(G().GLRESSOURCENHINWEIS);
    test::boxes().answer(desktop::No);
    RESSOURCENINFO(nullptr);
    // Answering No switches it off, so the next low reading at 286 shows nothing.
    EXPECT_FALSE(G().GLRESSOURCENHINWEIS);
    test::boxes().clear();
    RESSOURCENINFO(nullptr);
    EXPECT_TRUE(captions().isEmpty());
  }
  // The print program warns from 50 %, the main program from 40 %.
  struct Limit {
    int minFree, free;
    QStringList boxes;
  };
  // 45 against 40 is silent, 45 against 50 warns, and 50 against 50 is silent: the warning comes
  // only strictly below the limit.
  for (const Limit& l : {Limit{40, 45, {}}, Limit{50, 45, {"Hinweis"}}, Limit{50, 50, {}}}) {
    SCOPED_TRACE(l.minFree);
    resetGlobals();
    test::boxes().clear();
    test::boxes().answer(desktop::Yes);
    MemoryFixed m(l.free);
    EXPECT_EQ(RESSOURCENINFO(nullptr, l.minFree), l.free);
    EXPECT_EQ(captions(), l.boxes);
    if (!l.boxes.isEmpty()) {
      EXPECT_TRUE(test::boxes().shown()[0].text.contains(QStringLiteral("niedriger als 50%, aktuell 45%")));
    }
  }
  test::boxes().clear();
  resetGlobals();
  // Zero figures count as 100 per cent and show no box.
  os::setMemoryStatusForTest(os::MemoryStatus{0, 0});  // figures not readable
  EXPECT_EQ(RESSOURCENINFO(nullptr), 100);
  EXPECT_TRUE(captions().isEmpty());
  os::setMemoryStatusForTest(std::nullopt);
}

TEST(SystemNames, UserAndOperatingSystem) {
  EXPECT_EQ(GETUSER(), os::userName());
  EXPECT_FALSE(GETUSER().trimmed().isEmpty());
  const QString os = OSVERSION();
  EXPECT_FALSE(os.isEmpty());
  EXPECT_TRUE(captions().isEmpty());
  // show true displays the same text in a box with an empty caption and returns it unchanged.
  EXPECT_EQ(OSVERSION(true), os);
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].caption, QString());
  EXPECT_EQ(test::boxes().shown()[0].text, os);
}

TEST(PreviewClass, RegistrationFollowsTheEngineAnswer) {
  // The engine's own operations register successfully.
  EXPECT_TRUE(VORSCHAUANMELDEN());
  int calls = 0;
  // Register answers 0 (success) and unregister answers 1, so VORSCHAUABMELDEN gives false; calls
  // reaching 2 shows both were called once.
  setPreviewClassOperations([&] { return ++calls, 0; }, [&] { return ++calls, 1; });
  EXPECT_TRUE(VORSCHAUANMELDEN());
  EXPECT_FALSE(VORSCHAUABMELDEN());
  EXPECT_EQ(calls, 2);
  // Empty operations bring the engine's back for later tests.
  setPreviewClassOperations({}, {});
}
