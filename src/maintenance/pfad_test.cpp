// System settings dialog: the upper block stores each change at once, the
// digit fields and the refused choices, Speichern's save run with its
// thirteen values, and a data-path switch whose copy is verified first.
#include "maintenance/datapath_testing.h"
#include "maintenance/pfad_wnd.h"
#include "platform/base/clock.h"
#include "platform/os/verifiedcopy.h"
#include "settings/paths.h"
#include "settings/periods.h"
#include "settings/registry.h"
#include "settings/winhelpers.h"
#include "testsupport/screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>

using namespace qv;
using namespace qv::test;

namespace {

class Settings : public ::testing::Test {
protected:
  RegistrySandbox registry;
  QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qvpfadXXXXXX")};
  Owner owner;
  QString data;

  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    base::setFixedNow(QDateTime(QDate(2026, 12, 10), QTime(23, 45, 12)));
    data = dir.filePath("QV/Daten");
    makeDataPath(data, {{QStringLiteral("Anna"), QStringLiteral("1"), QStringLiteral("2024SO"), QString()}});
    Globals& g = G();
    g.GCDATENPFAD = data + '/';
    g.GCINSTALLPFAD = data + '/';
    g.GCTEMPPFAD = dir.filePath("temp/");
    QDir().mkpath(g.GCTEMPPFAD);
    QFile::setPermissions(g.GCTEMPPFAD, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    g.GABERUFE = {QStringLiteral("Energie- und Gebäudetechnik"), QStringLiteral("Automatisierungstechnik"),
                  QStringLiteral("Informations- und Telekommunikationstechnik"), QStringLiteral("Systemelektronik"),
                  QStringLiteral("Maschinen und Antriebstechnik"), QStringLiteral("IT-Systemelektroniker"),
                  QStringLiteral("IT-Bürosystemelektroniker")};
  }
  void TearDown() override {
    base::setFixedNow({});
    resetGlobals();
  }
  static QString stored(const QString& name) {
    return GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), name, false);
  }
  static QLineEdit* sle(PFAD_WND& w, const char* n) { return w.controlAs<QLineEdit>(QLatin1String(n)); }
  static QCheckBox* chk(PFAD_WND& w, const char* n) { return w.controlAs<QCheckBox>(QLatin1String(n)); }
};

} // namespace

TEST_F(Settings, SwitchesAndPeriodsAreStoredAtOnce) {
  PFAD_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  screenshot(&w, QStringLiteral("PFAD_WND"));
  struct Case {
    const char* box;
    const char* value;
    bool Globals::*flag;
  } cases[] = {{"CHK1", "StartInfo", &Globals::GLSTARTINFO},
               {"CHK2", "DisplayNull", &Globals::GLDISPLAYNULL},
               {"CHK7", "Visual", &Globals::GLVISUAL},
               {"CHK9", "WndMove", &Globals::GLWNDMOVE}};
  for (const auto& c : cases) {
    QCheckBox* box = chk(w, c.box);
    for (int i = 0; i < 2; ++i) {
      box->click();
      EXPECT_EQ(G().*c.flag, box->isChecked()) << c.box;
      EXPECT_EQ(stored(QLatin1String(c.value)), box->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    }
  }
  chk(w, "CHK8")->setChecked(true);
  chk(w, "CHK8")->click();
  EXPECT_EQ(stored(QStringLiteral("WarnGrDat")), QStringLiteral("FALSE-10.12.2026"));
  EXPECT_FALSE(G().GLWARNGRDAT);

  chk(w, "CHK4")->click();
  EXPECT_EQ(chk(w, "CHK4")->text(), chk(w, "CHK4")->isChecked() ? QStringLiteral("WINTER [S]") : QStringLiteral("SOMMER [W]"));
  EXPECT_EQ(stored(QStringLiteral("ZeitQV1")), G().GCZEITQV1);
  EXPECT_TRUE(G().GCZEITQV1.endsWith(chk(w, "CHK4")->isChecked() ? QStringLiteral("WI") : QStringLiteral("SO")));

  // A year without its period folder is refused; 2024SO has one.
  G().GCZEITQV2 = QStringLiteral("2024SO");
  boxes().clear();
  w.controlAs<QDateEdit>(QStringLiteral("DTP5"))->setDate(QDate(2025, 1, 1));
  EXPECT_EQ(boxes().captions(), QStringList{QStringLiteral("Einstellung der Zeiträume")});
  EXPECT_EQ(G().GCZEITQV2, QStringLiteral("2024SO"));
  EXPECT_EQ(stored(QStringLiteral("ZeitQV2")), QStringLiteral("2024SO"));
}

// The first part-2 period of a new installation may lie in the next year:
// the spin arrow takes the picker there (it stopped at today's year).
TEST_F(Settings, AFirstPeriodInTheComingYearIsTakenByTheArrow) {
  for (const char* p : {"2026SO", "2027SO"}) {
    QDir().mkpath(data + '/' + QLatin1String(p));
    QFile f(data + '/' + QLatin1String(p) + "/Liesmich.Txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  PFAD_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  auto* year = w.controlAs<QDateEdit>(QStringLiteral("DTP5"));
  chk(w, "CHK5")->setChecked(false);
  year->setDate(QDate(2026, 1, 1));
  ASSERT_EQ(G().GCZEITQV2, QStringLiteral("2026SO"));
  year->setFocus(Qt::TabFocusReason);
  year->setCurrentSection(QDateTimeEdit::YearSection);
  QTest::keyClick(year, Qt::Key_Up);
  EXPECT_EQ(year->date().year(), 2027);
  EXPECT_EQ(G().GCZEITQV2, QStringLiteral("2027SO"));
  EXPECT_EQ(stored(QStringLiteral("ZeitQV2")), QStringLiteral("2027SO"));
}

TEST_F(Settings, StartPasswordIsClearedOnlyAfterTheCheck) {
  SAVEREG_HKCU(QStringLiteral("Ident"), QStringLiteral("verschlüsselt"));
  G().GLPWSTART = true;
  PFAD_WND w(&owner);
  w.SETUP();
  for (const bool right : {false, true}) {
    auto previous = setStartPasswordCheck([right](desktop::Window*) { return right; });
    chk(w, "CHK10")->click();
    setStartPasswordCheck(previous);
    EXPECT_EQ(chk(w, "CHK10")->isChecked(), !right);
    EXPECT_EQ(G().GLPWSTART, !right);
    EXPECT_EQ(stored(QStringLiteral("Ident")), right ? QString() : QStringLiteral("verschlüsselt"));
  }
  EXPECT_EQ(stored(QStringLiteral("PWStart")), QStringLiteral("FALSE"));
  chk(w, "CHK10")->click();
  EXPECT_EQ(stored(QStringLiteral("PWStart")), QStringLiteral("TRUE"));
}

TEST_F(Settings, DigitFieldsTakeOneToFive) {
  PFAD_WND w(&owner);
  w.SETUP();
  struct Case {
    const char* field;
    const char* typed;
    const char* value;
    const char* kept;
  } cases[] = {{"SLE23", "3", "PruefNrLaengeT1", "3"}, {"SLE23", "9", "PruefNrLaengeT1", "2"},
               {"SLE24", "0", "PruefNrLaengeT2", "2"}, {"SLE24", "", "PruefNrLaengeT2", "2"},
               {"SLE24", "x", "PruefNrLaengeT2", "4"}};  // not a digit: not taken
  for (const auto& c : cases) {
    sle(w, c.field)->setText(QStringLiteral("4"));
    boxes().clear();
    sle(w, c.field)->selectAll();
    if (*c.typed)
      QTest::keyClicks(sle(w, c.field), QLatin1String(c.typed));
    else
      QTest::keyClick(sle(w, c.field), Qt::Key_Backspace);
    EXPECT_EQ(sle(w, c.field)->text(), QLatin1String(c.kept)) << c.field << c.typed;
    EXPECT_EQ(stored(QLatin1String(c.value)), QLatin1String(c.kept)) << c.field << c.typed;
  }
  EXPECT_FALSE(w.control(QStringLiteral("PSHSAVE"))->isEnabled());
}

TEST_F(Settings, FolderAndProgramChoices) {
  PFAD_WND w(&owner);
  w.SETUP();
  const QString previous = G().GCSICHPFAD;
  writeFile(dir.filePath("datei"), "x");
  boxes().answerFile(dir.filePath("datei/unmöglich"));
  w.PSHPFAD3();
  EXPECT_TRUE(boxes().captions().contains(QStringLiteral("Warnung")));
  EXPECT_EQ(G().GCSICHPFAD, previous);
  boxes().answerFile(dir.filePath("Sicherung"));
  w.PSHPFAD3();
  EXPECT_EQ(G().GCSICHPFAD, dir.filePath("Sicherung/"));
  EXPECT_EQ(stored(QStringLiteral("SichPath")), dir.filePath("Sicherung/"));

  // A temp folder others may write into is refused; clearing keeps a usable one for the run.
  QDir().mkpath(dir.filePath("offen"));
  QFile::setPermissions(dir.filePath("offen"), QFileDevice::Permissions(0x7777));
  boxes().clear();
  boxes().answerFile(dir.filePath("offen"));
  w.PSHPFAD5();
  EXPECT_EQ(boxes().captions().last(), QStringLiteral("Problem"));
  EXPECT_EQ(G().GCTEMPPFAD, dir.filePath("temp/"));
  boxes().clear();
  boxes().answer(desktop::Yes);
  w.PSHPFAD5();
  EXPECT_EQ(stored(QStringLiteral("TempPath")), QString());
  EXPECT_FALSE(G().GCTEMPPFAD.isEmpty());

  writeFile(dir.filePath("tabelle"), "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  writeFile(dir.filePath("text.txt"), "kein Programm");
  boxes().clear();
  boxes().answerFile(dir.filePath("text.txt"));
  w.PSHPFAD4();
  EXPECT_EQ(G().GCTABELLENPROG, QString());
  boxes().answerFile(dir.filePath("tabelle"));
  w.PSHPFAD4();
  EXPECT_EQ(G().GCTABELLENPROG, dir.filePath("tabelle"));
  EXPECT_EQ(stored(QStringLiteral("TabellenProg")), dir.filePath("tabelle"));
  boxes().answer(desktop::No);  // no choice: keep the previous program
  w.PSHPFAD6();
  boxes().answerFile(dir.filePath("tabelle"));
  w.PSHPFAD6();
  EXPECT_EQ(stored(QStringLiteral("TextProg")), dir.filePath("tabelle"));
}

TEST_F(Settings, SaveRunStoresTheLowerBlock) {
  PFAD_WND w(&owner);
  w.SETUP();
  sle(w, "SLE10")->setText(QStringLiteral("Courier New  "));
  sle(w, "SLE16")->setText(QString());
  sle(w, "SLE20")->setText(QStringLiteral("60"));
  auto* trades = w.controlAs<QComboBox>(QStringLiteral("CB1"));
  trades->setCurrentIndex(5);
  EXPECT_TRUE(w.control(QStringLiteral("PSHSAVE"))->isEnabled());
  boxes().clear();
  w.PSHSAVE();
  // A word after the save (the last box; the sandbox's registry lacks values
  // the refill reads), the window open with what was stored.
  ASSERT_FALSE(boxes().shown().isEmpty());
  EXPECT_EQ(boxes().shown().last().caption, QStringLiteral("Hinweis"));
  EXPECT_EQ(boxes().shown().last().text, QStringLiteral("Die Einstellungen wurden gespeichert."));
  EXPECT_FALSE(boxes().captions().mid(0, boxes().captions().size() - 1).contains(QStringLiteral("Hinweis")));
  EXPECT_FALSE(w.isEnded());
  const std::pair<const char*, QString> expected[] = {
      {"InstallPath", data + '/'}, {"UserPath", data + '/'},  {"SName", QStringLiteral("COURIER NEW")},
      {"OSR", QStringLiteral("0")}, {"USR", QStringLiteral("150")}, {"SG1", QStringLiteral("60")},
      {"Beruf", QStringLiteral("6")}, {"LastSession", QStringLiteral("10.12.2026 23:45")}};
  for (const auto& [name, value] : expected) EXPECT_EQ(stored(QLatin1String(name)), value) << name;
  EXPECT_TRUE(G().GLITBERUF());
  EXPECT_EQ(G().GNRANDOBEN, 0);
  EXPECT_FALSE(w.control(QStringLiteral("PSHSAVE"))->isEnabled());

  trades->setEditText(QStringLiteral("Bäcker"));
  boxes().clear();
  w.PSHSAVE();
  EXPECT_EQ(boxes().captions(), QStringList{QStringLiteral("Fehler")});
  EXPECT_EQ(stored(QStringLiteral("Beruf")), QStringLiteral("6"));
}

// The trade warning comes up at the choice and takes a quick click meant for
// "Speichern". Leaving the window with a chosen trade that was not saved asks:
// Abbrechen stays, Nein leaves the stored trade, Ja saves the chosen one.
TEST_F(Settings, LeavingWithAChosenTradeNotSavedAsks) {
  SAVEREGISTRY(nullptr, QStringLiteral("HKCU"), QString(), {{QStringLiteral("Beruf"), QStringLiteral("1")}});
  G().GCBERUF = QStringLiteral("1");
  struct Case { int answer; bool ended; QString stored; } cases[] = {
      {desktop::Cancel, false, QStringLiteral("1")},
      {desktop::No, true, QStringLiteral("1")},
      {desktop::Yes, true, QStringLiteral("6")},
  };
  for (const Case& c : cases) {
    G().GCBERUF = stored(QStringLiteral("Beruf"));
    PFAD_WND w(&owner);
    w.SETUP();
    auto* trades = w.controlAs<QComboBox>(QStringLiteral("CB1"));
    trades->setCurrentIndex(5);
    boxes().clear();
    w.LISTBOXSELECT();  // the warning of the choice
    boxes().answer(c.answer);
    w.PSHCANCEL();
    ASSERT_GE(boxes().shown().size(), 2) << boxes().captions().join("|").toStdString();
    EXPECT_EQ(boxes().shown().at(1).caption, QStringLiteral("Fachbereich nicht gespeichert"));
    EXPECT_TRUE(boxes().shown().at(1).text.contains(QStringLiteral(">IT-Systemelektroniker<")));
    EXPECT_TRUE(boxes().shown().at(1).text.contains(QStringLiteral(">Energie- und Gebäudetechnik<")));
    EXPECT_EQ(w.isEnded(), c.ended) << c.answer;
    EXPECT_EQ(stored(QStringLiteral("Beruf")), c.stored) << c.answer;
  }
  // Nothing chosen: the window goes without a question.
  PFAD_WND w(&owner);
  w.SETUP();
  boxes().clear();
  w.PSHCANCEL();
  EXPECT_TRUE(boxes().captions().isEmpty());
  EXPECT_TRUE(w.isEnded());
}

TEST_F(Settings, SwitchWithCopyIsVerifiedBeforeAnythingMoves) {
  const QString target = dir.filePath("QV/Daten_neu");
  for (const bool fault : {true, false}) {
    qv::ORDNERENTFERNEN(nullptr, target, dir.path(), false);
    QDir().mkpath(target);
    PFAD_WND w(&owner);
    w.SETUP();
    boxes().clear();
    boxes().answerFile(target);
    w.PSHPFAD1();
    ASSERT_TRUE(chk(w, "CHK6")->isChecked());
    EXPECT_EQ(w.oldDataPath(), data + '/');
    auto previous = os::setCopyFaultHook([fault](const QString& t) { return fault && t.endsWith(QStringLiteral("PRUEFER.DBF")); });
    w.PSHSAVE();
    os::setCopyFaultHook(previous);
    if (fault) {
      EXPECT_EQ(G().GCDATENPFAD, data + '/');
      EXPECT_NE(stored(QStringLiteral("UserPath")), target + '/');
      EXPECT_TRUE(boxes().captions().contains(QStringLiteral("Fehler")));
      EXPECT_EQ(sle(w, "SLE1")->text(), data + '/');
    } else {
      EXPECT_EQ(G().GCDATENPFAD, target + '/');
      EXPECT_EQ(stored(QStringLiteral("UserPath")), target + '/');
      EXPECT_EQ(G().GCSTRUKTURPFAD, target + "/Struktur/");
      EXPECT_EQ(snapshotTree(target), snapshotTree(data));
    }
  }
}

// A data path chosen with "Wahl" that is a link in a folder others may write
// (0777) is refused at the choice, with the gate's sentence naming it and what
// the administrator must change, and nothing is stored; typed into the field
// and saved, it is refused the same way. The same link in a folder only its
// owner may write (0755) is taken and the switch runs.
TEST_F(Settings, AChosenDataPathThatIsARefusedLinkIsNotStored) {
  struct Case {
    const char* folder;
    int mode;
    bool refused;
  } cases[] = {{"offen", 0777, true}, {"eigen", 0755, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    G().GCDATENPFAD = data + '/';
    SAVEREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), QStringLiteral("UserPath"), data + '/', false);
    const QString holder = dir.filePath(QLatin1String(c.folder));
    ASSERT_TRUE(QDir().mkpath(holder));
    ASSERT_EQ(::chmod(QFile::encodeName(holder).constData(), mode_t(c.mode)), 0);
    const QString link = holder + "/Daten";
    ASSERT_TRUE(QFile::link(data, link));
    for (const bool typed : {false, true}) {
      SCOPED_TRACE(typed ? "typed" : "chosen");
      if (typed && !c.refused) continue;
      PFAD_WND w(&owner);
      w.SETUP();
      boxes().clear();
      if (typed) {
        sle(w, "SLE1")->setText(link + '/');
      } else {
        boxes().answerFile(link);
        w.PSHPFAD1();
      }
      if (c.refused) {
        if (!typed) {
          // The folder dialog, then the refusal.
          ASSERT_EQ(boxes().captions(),
                    (QStringList{QStringLiteral("Daten-Pfad auswählen"), QStringLiteral("Benutzer-Datenpfad")}));
          const QString text = boxes().shown().last().text;
          EXPECT_TRUE(text.contains(link)) << text.toStdString();
          EXPECT_TRUE(text.contains(QStringLiteral("ist eine Verknüpfung auf"))) << text.toStdString();
          EXPECT_TRUE(text.contains(QStringLiteral("Der Administrator muss"))) << text.toStdString();
          EXPECT_EQ(sle(w, "SLE1")->text(), data + '/');
          EXPECT_FALSE(w.control(QStringLiteral("PSHSAVE"))->isEnabled());
          sle(w, "SLE1")->setText(link + '/');  // the save cannot take it either
        }
        boxes().clear();
        w.PSHSAVE();
        EXPECT_EQ(boxes().captions(), QStringList{QStringLiteral("Benutzer-Datenpfad")});
        EXPECT_EQ(G().GCDATENPFAD, data + '/');
        EXPECT_EQ(stored(QStringLiteral("UserPath")), data + '/');
        EXPECT_FALSE(G().GLBEENDEN);
      } else {
        EXPECT_EQ(boxes().captions(), QStringList{QStringLiteral("Daten-Pfad auswählen")});
        EXPECT_EQ(sle(w, "SLE1")->text(), link + '/');
        ASSERT_TRUE(w.control(QStringLiteral("PSHSAVE"))->isEnabled());
        w.PSHSAVE();
        EXPECT_EQ(G().GCDATENPFAD, link + '/');
        EXPECT_EQ(stored(QStringLiteral("UserPath")), link + '/');
        EXPECT_FALSE(G().GLBEENDEN) << "the switch went through";
        EXPECT_FALSE(boxes().captions().contains(QStringLiteral("Benutzer-Datenpfad")))
            << boxes().captions().join("|").toStdString();
      }
    }
  }
}

// A data path whose current period folder (2026WI on 10.12.2026) is a link
// to a copy elsewhere: the start refuses it ("Der Jahres-Ordner 2026WI ... ist
// eine Verknüpfung"), so it is refused where it is chosen, with "Wahl", typed
// into the field and saved, or by the reset to the installation path, with
// the same sentence; nothing is stored and the next start takes the data
// path it had. The start takes the period's folder whatever its letters'
// case: a link named "2026wi" (and no 2026WI beside it) is refused alike and
// named as it stands.
TEST_F(Settings, ADataPathWhoseCurrentPeriodFolderIsALinkIsNotStored) {
  writeFile(data + "/2026WI/Liesmich.Txt", "Zeitraum 2026WI");
  SAVEREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), QStringLiteral("UserPath"), data + '/', false);
  for (const QString& spelling : {QStringLiteral("2026WI"), QStringLiteral("2026wi")}) {
    SCOPED_TRACE(spelling.toStdString());
    const QString linked = dir.filePath("QV/Daten_verlinkt_" + spelling);
    makeDataPath(linked, {});
    const QString copy = dir.filePath("woanders_" + spelling + "/2026WI");
    writeFile(copy + "/Liesmich.Txt", "Zeitraum 2026WI");
    ASSERT_TRUE(QFile::link(copy, linked + '/' + spelling));
    for (const char* road : {"chosen", "typed", "reset"}) {
      SCOPED_TRACE(road);
      const QString way = QLatin1String(road);
      G().GCDATENPFAD = data + '/';
      G().GCINSTALLPFAD = way == "reset" ? linked + '/' : data + '/';
      PFAD_WND w(&owner);
      ASSERT_TRUE(w.SETUP());
      boxes().clear();
      if (way == "chosen") {
        boxes().answerFile(linked);
        w.PSHPFAD1();
      } else if (way == "typed") {
        sle(w, "SLE1")->setText(linked + '/');
      } else {
        w.PSHRESETSERVER();
      }
      if (way != "typed") {
        EXPECT_EQ(sle(w, "SLE1")->text(), data + '/') << "the field keeps the path in use";
        EXPECT_FALSE(w.control(QStringLiteral("PSHSAVE"))->isEnabled());
      }
      w.PSHSAVE();
      ASSERT_TRUE(boxes().captions().contains(QStringLiteral("Benutzer-Datenpfad")))
          << boxes().captions().join("|").toStdString();
      int refusals = 0;
      for (const auto& b : boxes().shown()) {
        if (b.caption != QStringLiteral("Benutzer-Datenpfad")) continue;
        ++refusals;
        EXPECT_TRUE(b.text.startsWith("Der Jahres-Ordner " + spelling + " im Datenpfad")) << b.text.toStdString();
        EXPECT_TRUE(b.text.contains(QDir::toNativeSeparators(linked + '/' + spelling))) << b.text.toStdString();
        EXPECT_TRUE(b.text.contains(QStringLiteral("ist eine Verknüpfung auf"))) << b.text.toStdString();
        EXPECT_TRUE(b.text.contains(QStringLiteral("Der Administrator muss"))) << b.text.toStdString();
        EXPECT_TRUE(b.text.endsWith(QStringLiteral("Der Datenpfad wurde nicht gewechselt."))) << b.text.toStdString();
      }
      EXPECT_EQ(refusals, 1);
      EXPECT_EQ(G().GCDATENPFAD, data + '/');
      EXPECT_EQ(stored(QStringLiteral("UserPath")), data + '/');
      EXPECT_FALSE(G().GLBEENDEN);
      // The next start: its link checks and its data-path test pass on what is stored.
      boxes().clear();
      const QString next = stored(QStringLiteral("UserPath"));
      EXPECT_FALSE(refusedDataPathBox(nullptr, next));
      EXPECT_FALSE(refusedPeriodFolderBox(nullptr, next, ZEITRAUM().left(6)));
      EXPECT_TRUE(PRUEFDATENPFAD(nullptr, next, QStringLiteral("DEVUDAZI.DBF")));
      EXPECT_TRUE(boxes().captions().isEmpty()) << boxes().captions().join("|").toStdString();
    }
    EXPECT_FALSE(QFileInfo(linked + "/2026WI").isDir() && !QFileInfo(linked + "/2026WI").isSymLink())
        << "no real period folder made beside the link";
    // The same folder with a real period folder in the link's place is taken.
    ASSERT_TRUE(QFile::remove(linked + '/' + spelling));
    ASSERT_TRUE(QDir().rename(copy, linked + '/' + spelling));
    PFAD_WND w(&owner);
    ASSERT_TRUE(w.SETUP());
    boxes().clear();
    boxes().answerFile(linked);
    w.PSHPFAD1();
    EXPECT_EQ(sle(w, "SLE1")->text(), linked + '/');
    EXPECT_EQ(boxes().captions(), QStringList{QStringLiteral("Daten-Pfad auswählen")});
  }
}

// An earliest period whose folder is a link is refused with a box when it is
// chosen, by the year picker or by the season box, and the period before
// stays in memory and in the registry; a link named in other letters' case
// ("2027so") alike.
TEST_F(Settings, AnEarliestPeriodWhoseFolderIsALinkIsRefusedWithABox) {
  writeFile(data + "/2028SO/Liesmich.Txt", "Zeitraum 2028SO");
  SAVEREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), QStringLiteral("ZeitQV2"), QStringLiteral("2024SO"), false);
  for (const bool lower : {false, true}) {
    SCOPED_TRACE(lower ? "links in small letters" : "links as the periods are written");
    QStringList links;
    for (const char* p : {"2027SO", "2028WI"}) {
      const QString name = lower ? QString::fromLatin1(p).toLower() : QString::fromLatin1(p);
      const QString copy = dir.filePath("woanders/") + QLatin1String(p);
      writeFile(copy + "/Liesmich.Txt", "Zeitraum");
      ASSERT_TRUE(QFile::link(copy, data + '/' + name));
      links << data + '/' + name;
    }
    PFAD_WND w(&owner);
    ASSERT_TRUE(w.SETUP());
    auto* year = w.controlAs<QDateEdit>(QStringLiteral("DTP5"));
    ASSERT_FALSE(chk(w, "CHK5")->isChecked());
    year->setDate(QDate(2028, 1, 1));
    ASSERT_EQ(G().GCZEITQV2, QStringLiteral("2028SO"));
    struct Case {
      const char* what;
      std::function<void()> act;
    } cases[] = {{"year 2027 (summer)", [&] { year->setDate(QDate(2027, 1, 1)); }},
                 {"season winter (2028WI)", [&] { chk(w, "CHK5")->click(); }}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      boxes().clear();
      c.act();
      ASSERT_EQ(boxes().captions(), QStringList{QStringLiteral("Einstellung der Zeiträume")});
      const QString text = boxes().shown().first().text;
      EXPECT_TRUE(text.contains(QStringLiteral("ist eine Verknüpfung auf"))) << text.toStdString();
      EXPECT_TRUE(text.endsWith(QStringLiteral("Der Zeitraum wurde nicht übernommen."))) << text.toStdString();
      EXPECT_EQ(G().GCZEITQV2, QStringLiteral("2028SO"));
      EXPECT_EQ(stored(QStringLiteral("ZeitQV2")), QStringLiteral("2028SO"));
      EXPECT_EQ(year->date().year(), 2028);
      EXPECT_FALSE(chk(w, "CHK5")->isChecked());
      EXPECT_EQ(chk(w, "CHK5")->text(), QStringLiteral("SOMMER [W]"));
    }
    for (const QString& link : links) ASSERT_TRUE(QFile::remove(link));
  }
}
