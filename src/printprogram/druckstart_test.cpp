// The start of the print program as one table of scenarios on a private
// installation, and its settings reader.
#include "printprogram/druckstart.h"

#include "dialogs/warte_wnd.h"

#include "platform/base/clock.h"
#include "platform/desktop/help.h"
#include "platform/os/files.h"
#include "platform/os/windows.h"
#include "platform/xbase/table.h"
#include "printprogram/druckprogramm_wnd.h"
#include "printprogram/vorlagen.h"
#include "settings/registry.h"
#include "shell/appstart.h"
#include "shell/helpwindow.h"
#include "shell/startup_testing.h"
#include "tables/structures.h"

#include <QTextBrowser>

#include <csignal>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace qv::druck {
namespace {

// A VORLAGEN of the older layout (DATEI 20 wide) with three records, one deleted.
void oldTemplates(const QString& dataPath) {
  QVector<xbase::FieldDef> f = VORLAGEN_STRUKTUR();
  for (auto& d : f)
    if (d.name == "DATEI") d.length = 20;
  const QString file = dataPath + "VORLAGEN.DBF";
  QFile::remove(file);
  ASSERT_TRUE(xbase::Table::create(file, f, xbase::Driver::Cdx));
  auto t = xbase::Table::open(file, {xbase::Driver::Cdx, true, false});
  ASSERT_TRUE(t);
  for (const char* n : {"Niederschrift", "Zeugnis", "alt"}) {
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->putString("BEGRIFF", QString::fromLatin1(n)));
    ASSERT_TRUE(t->putString("DATEI", QString::fromLatin1(n) + ".docx"));
  }
  ASSERT_TRUE(t->lockRecord());
  ASSERT_TRUE(t->deleteRecord());
  t->unlock();
}

struct Fall {
  const char* name;
  std::function<void(test::ShellEnvironment&)> prepare;
  int endedAt;
  QStringList boxes;
};

class DruckStart : public ::testing::TestWithParam<Fall> {};

TEST_P(DruckStart, EndsOrShowsTheDialog) {
  const Fall& f = GetParam();
  test::ShellEnvironment env;
  base::setFixedNow(QDateTime(QDate(2024, 1, 3), QTime(8, 7, 30)));
  f.prepare(env);
  std::unique_ptr<os::WindowRegistration> other;
  if (QLatin1String(f.name) == QLatin1String("MainProgramOpen"))
    other = os::WindowRegistration::create("Veduzedirurevuv Adiv 1+2 * Version 23/11/20 * aktueller Daten-Pfad = /x/");
  if (QLatin1String(f.name) == QLatin1String("SecondPrintProgram"))
    other = os::WindowRegistration::create("Zovidivi-Veziv * Version 23/11/20 * aktueller Datenpfad = /x/");
  resetGlobals();
  test::boxes().clear();
  DruckStartOptionen o;
  o.wait = [] {};
  o.showDialog = false;
  o.programFolder = env.paths.programFolder;
  {
    DRUCKSTART start(o);
    start.START();
    EXPECT_EQ(start.endedAt(), f.endedAt);
    EXPECT_EQ(test::boxes().captions(), f.boxes);
    if (QLatin1String(f.name) == QLatin1String("DataPathIsALinkOthersCanReplace")) {
      ASSERT_FALSE(test::boxes().shown().isEmpty());
      const QString text = test::boxes().shown().first().text;
      EXPECT_TRUE(text.contains(QDir::toNativeSeparators(env.path() + "/offen/DATEN"))) << text.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("Verknüpfung"))) << text.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("Der Administrator muss"))) << text.toStdString();
      for (const char* absent : {"konnte nicht erstellt werden", "konnte nicht gefunden werden"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent;
    }
    if (QLatin1String(f.name) == QLatin1String("ExposedDataFolder")) {
      ASSERT_FALSE(test::boxes().shown().isEmpty());
      const QString text = test::boxes().shown().first().text;
      // It names the data path and the folder whose name others can replace.
      EXPECT_TRUE(text.contains(QDir::cleanPath(env.paths.dataFolder))) << text.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("andere Benutzer"))) << text.toStdString();
    }
    if (f.endedAt == 0) {
      ASSERT_TRUE(start.dialog());
      EXPECT_TRUE(start.dialog()->windowTitle().startsWith("Zovidivi-Veziv * Version 23/11/20"));
      EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "LastSession"), "03.01.2024 08:07");
      EXPECT_FALSE(G().GCDOKSCHUTZ.isEmpty());
      // F1 in the print program's window shows its own help page.
      desktop::showHelp(start.dialog());
      ASSERT_TRUE(helpBrowser());
      EXPECT_TRUE(helpBrowser()->source().toString().endsWith("druckprogramm.html"))
          << helpBrowser()->source().toString().toStdString();
      helpBrowser()->close();
    } else {
      EXPECT_EQ(start.dialog(), nullptr);
    }
  }
  base::setFixedNow(QDateTime());
  if (QLatin1String(f.name) == QLatin1String("TemplatesMissing") ||
      QLatin1String(f.name) == QLatin1String("TemplatesOld")) {
    // The next start finds the table as it should be.
    resetGlobals();
    test::boxes().clear();
    DRUCKSTART again(o);
    again.START();
    EXPECT_EQ(again.endedAt(), 0);
    auto t = xbase::Table::open(G().GCDATENPFAD + "VORLAGEN.DBF", {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->fields().size(), 5);
    if (QLatin1String(f.name) == QLatin1String("TemplatesOld")) {
      EXPECT_EQ(t->recCount(), 2u);
      EXPECT_EQ(t->fields()[t->fieldIndex("DATEI")].length, 30);
      EXPECT_FALSE(QDir(G().GCDATENPFAD + ".vorlagen-reorg").exists());
    }
  }
}

// A logout or a shutdown sends SIGTERM while the dialog is shown: the print
// program ends as its close button ends it, without the questions nobody is
// there to answer, and leaves the window list, so that the main program can
// start again.
TEST(DruckStartEnde, SigtermEndsTheDialogAndLeavesTheWindowList) {
  test::ShellEnvironment env;
  env.install();
  resetGlobals();
  test::boxes().clear();
  DruckStartOptionen o;
  o.wait = [] {};
  o.programFolder = env.paths.programFolder;
  bool listed = false, killed = false;
  test::DialogScript script({[&](desktop::Dialog&) {
    for (const os::WindowInfo& w : os::openWindows())
      listed = listed || w.caption.startsWith(QLatin1String(kPrintProgramCaptionPart));
    killed = ::kill(::getpid(), SIGTERM) == 0;
  }});
  {
    DRUCKSTART start(o);
    start.START();  // returns once the signal has ended the dialog
    EXPECT_EQ(start.endedAt(), 0);
    ASSERT_TRUE(start.dialog());
    EXPECT_TRUE(start.dialog()->isEnded());
  }
  EXPECT_TRUE(listed);
  EXPECT_TRUE(killed);
  EXPECT_EQ(script.seen, QStringList{"Druck_wnd"});
  EXPECT_TRUE(test::boxes().captions().isEmpty()) << test::boxes().captions().join(", ").toStdString();
  for (const os::WindowInfo& w : os::openWindows())
    EXPECT_FALSE(w.caption.startsWith(QLatin1String(kPrintProgramCaptionPart))) << w.caption.toStdString();
}

// "QV-Programm starten" answered Yes on closing: the main program starts
// once the print program has left the window list (its check for an open
// program of the family meets no closed print program), and the print
// program's start is over.
TEST(DruckStartEnde, TheMainProgramStartsAfterThePrintProgramLeftTheWindowList) {
  test::ShellEnvironment env;
  env.install();
  test::writeFile(env.paths.programFolder + "QV_Devudazi", "#!/bin/sh\n", QFile::ReadOwner | QFile::ExeOwner);
  resetGlobals();
  test::boxes().clear();
  DruckStartOptionen o;
  o.wait = [] {};
  o.programFolder = env.paths.programFolder;
  QStringList started, listedAtStart;
  const os::StartHook previous = os::setStartHook([&](const QString& program, const QStringList&, const QString&) {
    started << QFileInfo(program).fileName();
    for (const os::WindowInfo& w : os::openWindows()) listedAtStart << w.caption;
    return true;
  });
  test::DialogScript script({[&](desktop::Dialog& d) {
    test::boxes().answer(desktop::Yes);
    d.PSHCANCEL();
  }});
  {
    DRUCKSTART start(o);
    start.START();
    EXPECT_EQ(start.endedAt(), 0);
  }
  os::setStartHook(previous);
  EXPECT_EQ(test::boxes().captions(), QStringList{"QV-Programm starten"});
  EXPECT_EQ(started, QStringList{"QV_Devudazi"});
  EXPECT_TRUE(listedAtStart.filter(QLatin1String(kPrintProgramCaptionPart)).isEmpty()) << listedAtStart.join(", ").toStdString();
}

// The user installation makes the empty template table with the other tables.
void withTemplates(test::ShellEnvironment& env) {
  env.install();
  ASSERT_TRUE(QFileInfo::exists(env.paths.dataFolder + "VORLAGEN.DBF"));
}

const Fall kFaelle[] = {
    {"Normal", withTemplates, 0, {}},
    {"MainProgramOpen", withTemplates, 8, {"Hinweis"}},
    {"SecondPrintProgram", withTemplates, 8, {"Hinweis"}},
    {"NoDataPath", [](test::ShellEnvironment&) {}, 9, {"Hinweis", "Fehler"}},
    {"VersionConflict",
     [](test::ShellEnvironment& env) {
       withTemplates(env);
       G().GCAPPKEY = "Daduzadiredadure";
       SAVEREG_EINZELWERT(nullptr, "HKCU", QString(), "Setup", "22/01/01");
       SAVEREG_EINZELWERT(nullptr, "HKLM", QString(), "Setup", "22/01/01");
     },
     12, {"Programm-Versionskonflikt !"}},
    // A data path from before the print program: its table is made and the dialog opens.
    {"TemplatesMissing",
     [](test::ShellEnvironment& env) {
       env.install();
       ASSERT_TRUE(QFile::remove(env.paths.dataFolder + "VORLAGEN.DBF"));
     },
     0, {}},
    // The main program's tables are not the print program's to make: it says so.
    {"ExamineeTableMissing",
     [](test::ShellEnvironment& env) {
       env.install();
       ASSERT_TRUE(QFile::remove(env.paths.dataFolder + "DEVUDAZI.DBF"));
     },
     14, {"Fehler"}},
    // A data folder whose name others can replace (the folder above it lets
    // everybody rename in it) is named once in a box, and the start goes on.
    {"ExposedDataFolder",
     [](test::ShellEnvironment& env) {
       withTemplates(env);
       ASSERT_EQ(::chmod(QFile::encodeName(env.paths.root).constData(), 0777), 0);
     },
     0, {"Datenpfad"}},
    // A data path that is a link in a folder everybody may write: named as a
    // refused link first, with what the administrator must change, as the
    // main program names it; nothing else is said about the path.
    {"DataPathIsALinkOthersCanReplace",
     [](test::ShellEnvironment& env) {
       withTemplates(env);
       const QString open = env.path() + "/offen";
       ASSERT_TRUE(QDir().mkpath(open));
       ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
       ASSERT_TRUE(QFile::link(QDir::cleanPath(env.paths.dataFolder), open + "/DATEN"));
       SAVEREG_EINZELWERT(nullptr, "HKCU", QString(), "UserPath", open + "/DATEN/");
     },
     9, {"Benutzer-Datenpfad"}},
    {"TemplatesOld",
     [](test::ShellEnvironment& env) {
       env.install();
       oldTemplates(env.paths.dataFolder);
     },
     15, {"Datenbank-Reorganisation", "Hinweis"}},
};

INSTANTIATE_TEST_SUITE_P(Faelle, DruckStart, ::testing::ValuesIn(kFaelle),
                         [](const auto& info) { return std::string(info.param.name); });

// The rebuild of an older VORLAGEN copies every value as stored and tells the
// user what it does while it runs.
TEST(DruckStartReorganisation, CopiesValuesAsStoredUnderItsOwnWaitBox) {
  test::ShellEnvironment env;
  env.install();
  const QString path = env.paths.dataFolder;
  QVector<xbase::FieldDef> f = VORLAGEN_STRUKTUR();
  for (auto& d : f)
    if (d.name == "DATEI") d.length = 20;
  QFile::remove(path + "VORLAGEN.DBF");
  ASSERT_TRUE(xbase::Table::create(path + "VORLAGEN.DBF", f, xbase::Driver::Cdx));
  const QStringList satz[] = {{"  Zeugnis eingerueckt", " Zeugnis.docx", "1", " 2", " 2"},
                              {"Niederschrift ", "N.docx", " ", "21", "10"}};
  {
    auto t = xbase::Table::open(path + "VORLAGEN.DBF", {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (const QStringList& werte : satz) {
      ASSERT_TRUE(t->appendBlank());
      for (int i = 0; i < 5; ++i) ASSERT_TRUE(t->putString(f[i].name, werte[i]));
    }
  }
  // Every wait box shown during the rebuild, by its text.
  struct WaitBoxes : QObject {
    QStringList texts;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Show)
        if (auto* box = dynamic_cast<WARTE_WND*>(o)) texts << box->text();
      return false;
    }
  } waitBoxes;
  qApp->installEventFilter(&waitBoxes);
  resetGlobals();
  G().GCDATENPFAD = path;
  test::boxes().clear();
  EXPECT_FALSE(DB_PRUEF_VORLAGEN(nullptr));
  qApp->removeEventFilter(&waitBoxes);
  EXPECT_EQ(test::boxes().captions(), QStringList({"Datenbank-Reorganisation", "Hinweis"}));
  EXPECT_EQ(waitBoxes.texts, QStringList{"Datei-Reorganisation"});

  auto t = xbase::Table::open(path + "VORLAGEN.DBF", {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(t);
  ASSERT_EQ(t->recCount(), 2u);
  EXPECT_EQ(t->fields()[t->fieldIndex("DATEI")].length, 30);
  for (quint32 r = 1; r <= 2; ++r) {
    ASSERT_TRUE(t->goTo(r));
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(t->getString(f[i].name), satz[r - 1][i].leftJustified(t->fields()[i].length))
          << "record " << r << " " << f[i].name.toStdString();
  }
}

// The rebuild's working folder is a fixed name in the shared data path: a
// colleague's link planted there is neither emptied nor written into; the
// table stays as it was and the box names the folder.
TEST(DruckStartReorganisation, APlantedWorkingFolderIsRefusedAndNotEmptied) {
  test::ShellEnvironment env;
  env.install();
  const QString path = env.paths.dataFolder;
  QVector<xbase::FieldDef> f = VORLAGEN_STRUKTUR();
  for (auto& d : f)
    if (d.name == "DATEI") d.length = 20;
  QFile::remove(path + "VORLAGEN.DBF");
  ASSERT_TRUE(xbase::Table::create(path + "VORLAGEN.DBF", f, xbase::Driver::Cdx));
  const QString theirs = env.path() + "/Kollege";
  test::writeFile(theirs + "/wichtig.txt", "bleibt");
  ASSERT_EQ(::symlink(QFile::encodeName(theirs).constData(), QFile::encodeName(path + ".vorlagen-reorg").constData()), 0);
  resetGlobals();
  G().GCDATENPFAD = path;
  test::boxes().clear();
  EXPECT_FALSE(DB_PRUEF_VORLAGEN(nullptr));
  EXPECT_EQ(test::boxes().captions(),
            QStringList({"Datenbank-Reorganisation", "Datenbank-Reorganisation in DB-Pruef"}));
  EXPECT_TRUE(test::boxes().shown().last().text.contains(path + ".vorlagen-reorg"));
  EXPECT_EQ(test::readFile(theirs + "/wichtig.txt"), "bleibt");
  EXPECT_EQ(QDir(theirs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"wichtig.txt"});
  auto t = xbase::Table::open(path + "VORLAGEN.DBF", {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->fields()[t->fieldIndex("DATEI")].length, 20);
}

TEST(DruckStartRegistry, OfficeDocxSpellings) {
  struct Fall { const char* value; bool docx; };
  const Fall faelle[] = {{"true", true}, {" TRUE ", true}, {"FALSE", false}, {"nein", false}, {"1", false}, {"", true}};
  for (const auto& f : faelle) {
    test::ShellEnvironment env;
    G().GCAPPKEY = "Daduzadiredadure";
    SAVEREG_EINZELWERT(nullptr, "HKCU", QString(), "Office_DOCX", QString::fromLatin1(f.value));
    REGDATENAUSLESEN(nullptr, "Start");
    EXPECT_EQ(G().GLOFFICEDOCX, f.docx) << f.value;
    // A missing value is not written back; "WndMove" and "Beruf" are.
    if (!*f.value) { EXPECT_TRUE(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "Office_DOCX", false).isEmpty()); }
    EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "WndMove", false), "TRUE");
    EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "Beruf", false), "1");
    EXPECT_FALSE(G().GCZEITQV1.isEmpty());
  }
}

TEST(DruckStartRegistry, AStoredTempFolderOthersCanWriteIsNotTaken) {
  test::ShellEnvironment env;
  G().GCAPPKEY = "Daduzadiredadure";
  QTemporaryDir tmp;
  const QString shared = tmp.path() + "/offen";
  QDir().mkpath(shared);
  ::chmod(QFile::encodeName(shared).constData(), 0777);
  SAVEREG_EINZELWERT(nullptr, "HKCU", QString(), "TempPath", shared + "/");
  test::boxes().clear();
  REGDATENAUSLESEN(nullptr, "Start");
  // The main program's check: the user's private folder instead, stored and named.
  EXPECT_NE(G().GCTEMPPFAD, shared + "/");
  EXPECT_TRUE(G().GCTEMPPFAD.endsWith("/QV/Temp/")) << G().GCTEMPPFAD.toStdString();
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, "HKCU", QString(), "TempPath", false), G().GCTEMPPFAD);
  // The box that names the folder taken instead.
  bool named = false;
  for (const auto& b : test::boxes().shown())
    named = named || (b.caption == "Hinweis" && b.text.contains(G().GCTEMPPFAD.chopped(1)));
  EXPECT_TRUE(named) << test::boxes().captions().join(u',').toStdString();
  os::releaseTempFolder();
}

// The clerk's own folder renamed to the rebuild's working name (a colleague
// may rename in the shared data path): owning it proves nothing, it is no
// leftover of a rebuild; it is neither emptied nor written into.
TEST(DruckStartReorganisation, TheClerksFolderUnderTheWorkingNameIsNotEmptied) {
  test::ShellEnvironment env;
  env.install();
  const QString path = env.paths.dataFolder;
  QVector<xbase::FieldDef> f = VORLAGEN_STRUKTUR();
  for (auto& d : f)
    if (d.name == "DATEI") d.length = 20;
  QFile::remove(path + "VORLAGEN.DBF");
  ASSERT_TRUE(xbase::Table::create(path + "VORLAGEN.DBF", f, xbase::Driver::Cdx));
  test::writeFile(path + "Entwürfe/Zeugnis.docx", "bleibt");
  ASSERT_TRUE(QDir().rename(path + "Entwürfe", path + ".vorlagen-reorg"));
  resetGlobals();
  G().GCDATENPFAD = path;
  test::boxes().clear();
  EXPECT_FALSE(DB_PRUEF_VORLAGEN(nullptr));
  EXPECT_TRUE(test::boxes().shown().last().text.contains(path + ".vorlagen-reorg"));
  EXPECT_EQ(test::readFile(path + ".vorlagen-reorg/Zeugnis.docx"), "bleibt");
  EXPECT_EQ(QDir(path + ".vorlagen-reorg").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"Zeugnis.docx"});
}

} // namespace
} // namespace qv::druck
