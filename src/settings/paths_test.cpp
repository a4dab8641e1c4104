/*
 * Checks the path helpers: the text helpers that split and tidy path strings, the file-name part
 * made from data, the data-folder name rule, making folders level by level, choosing and storing
 * the temp folder, the start-up check of the data path, and the gate that holds the data folder.
 * Each test reads the message boxes recorded by test::boxes() and clears them between steps.
 * Fixtures reset the globals, fix the clock or sandbox the registry, so the results do not depend
 * on the machine.
 */
#include "settings/paths.h"

#include "platform/base/clock.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/registry/store.h"
#include "settings/globals.h"
#include "settings/registry.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;

namespace {

// Makes the parent folders first, so a file can be created at any depth. Opening for writing
// leaves an empty file behind. A failed ASSERT returns only from this helper, not from the calling
// test.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Captions of the boxes shown so far, in order. Tests compare this list to see which message
// appeared.
QStringList captions() { return test::boxes().captions(); }

// Moves the user's cache and the system temp folder into the test's folder.
class TempEnv {
public:
  // Saves both old values before overwriting them, so the destructor can put them back. The new
  // paths are encoded with QFile::encodeName for the local file system.
  TempEnv(const QString& cache, const QString& tmp)
      : cache_(qgetenv("XDG_CACHE_HOME")), tmp_(qgetenv("TMPDIR")) {
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    qputenv("TMPDIR", QFile::encodeName(tmp));
  }
  // Runs when the test's scope ends, even after a failed ASSERT, so the next test sees the
  // environment as it was.
  ~TempEnv() {
    restore("XDG_CACHE_HOME", cache_);
    restore("TMPDIR", tmp_);
  }

private:
  // An empty saved value is taken as unset, so a variable that was set but empty before ends up
  // removed.
  static void restore(const char* name, const QByteArray& v) {
    if (v.isEmpty()) qunsetenv(name);
    else qputenv(name, v);
  }
  QByteArray cache_, tmp_;
};

} // namespace

// Each row gives one input and what all five helpers must return. For example, "  /tmp  " is
// trimmed to "/tmp". BACKSLASH2PFAD gives "/tmp/", FILENAME "tmp", PFADNAME "/", the parent form
// "" and PFADNAMEEX "/tmp". A bare "Liste.csv" has no folder part, so every helper returns the
// name itself.
TEST(PathTexts, HelpersTable) {
  struct Case { const char* in; const char* backslash; const char* file; const char* dir; const char* parent; const char* ex; } cases[] = {
      {"  /tmp  ", "/tmp/", "tmp", "/", "", "/tmp"},
      {"", "", "", "", "", ""},
      {"/opt/qv/DATEN/", "/opt/qv/DATEN/", "", "/opt/qv/DATEN/", "/opt/qv", "/opt/qv/DATEN"},
      {"/opt/qv/DATEN/DEVUDAZI.DBF", "/opt/qv/DATEN/DEVUDAZI.DBF/", "DEVUDAZI.DBF", "/opt/qv/DATEN/", "/opt/qv/DATEN", "/opt/qv/DATEN/DEVUDAZI.DBF"},
      {"/home/qv/Liste.csv", "/home/qv/Liste.csv/", "Liste.csv", "/home/qv/", "/home/qv", "/home/qv/Liste.csv"},
      {"  Liste.csv  ", "Liste.csv/", "Liste.csv", "Liste.csv", "Liste.csv", "Liste.csv"},
      {"/home/Müller/Prüfung/", "/home/Müller/Prüfung/", "", "/home/Müller/Prüfung/", "/home/Müller", "/home/Müller/Prüfung"},
  };
  for (const auto& c : cases) {
    // fromUtf8 so that the umlaut rows compare as real characters.
    const QString in = QString::fromUtf8(c.in);
    EXPECT_EQ(BACKSLASH2PFAD(in), QString::fromUtf8(c.backslash)) << c.in;
    // Trimmed here, so blanks padding FILENAME's result do not count.
    EXPECT_EQ(FILENAME(in).trimmed(), QString::fromUtf8(c.file)) << c.in;
    EXPECT_EQ(PFADNAME(in), QString::fromUtf8(c.dir)) << c.in;
    // The parent form drops the last folder and the trailing slash, e.g. "/opt/qv/DATEN/" gives
    // "/opt/qv".
    EXPECT_EQ(PFADNAME(in, true), QString::fromUtf8(c.parent)) << c.in;
    EXPECT_EQ(PFADNAMEEX(in), QString::fromUtf8(c.ex)) << c.in;
  }
}

// Separators of both kinds, control characters, CR, LF, tab and DEL each become "_". A leading
// ".." becomes "__", so "../x" gives "___x" and "..." gives "__.". Inner or single dots such as
// "a..b" and ".x" stay as they are.
TEST(PathTexts, TextsFromDataStayOneNameInTheirFolder) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"Bad Tölz", "Bad Tölz"}, {"Bad/T", "Bad_T"},   {"a\\b", "a_b"},       {"../x", "___x"},
      {"..", "__"},             {"...", "__."},       {".x", ".x"},           {"a..b", "a..b"},
      {"K\x01l\x7F" "n", "K_l_n"}, {"Zeile\r\nzwei", "Zeile__zwei"}, {"\t", "_"},      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fileNamePart(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
  // QChar(0) is appended separately, because in a C string literal it would end the text.
  EXPECT_EQ(fileNamePart(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), QStringLiteral("a_b"));
  // U+0085 is a control character outside ASCII, and it is replaced like the ASCII ones.
  EXPECT_EQ(fileNamePart(QStringLiteral("x") + QChar(0x85)), QStringLiteral("x_"));
}

// The last folder name must read DATEN in any case, alone or with a suffix such as "_2013" or
// "_QV_IT". "MEINEDATEN" and a folder below "Daten" fail. Each failure shows exactly one "Fehler"
// box, and a success shows none.
TEST(PathTexts, DataFolderNameRule) {
  struct Case { const char* path; bool ok; } cases[] = {
      {"/srv/Devudazi/Daten_2013/", true}, {"/mnt/Server/DATEN/", true}, {"/home/qv/daten_QV_IT/", true},
      {"/opt/QV/MEINEDATEN/", false}, {"/opt/QV/Daten/Archiv/", false}, {"/opt/Daten", true}};
  for (const auto& c : cases) {
    // Cleared per row, so the caption check sees only this row's box.
    test::boxes().clear();
    EXPECT_EQ(PRUEFDATENPFADNAME(nullptr, c.path), c.ok) << c.path;
    EXPECT_EQ(captions(), c.ok ? QStringList() : QStringList{"Fehler"}) << c.path;
  }
  test::boxes().clear();
  // Called again only to check the exact wording, which names just the last folder,
  // "/MEINEDATEN/".
  PRUEFDATENPFADNAME(nullptr, "/opt/QV/MEINEDATEN/");
  EXPECT_EQ(test::boxes().shown()[0].text,
            "Der Name des Daten-Verzeichnisses /MEINEDATEN/ ist so nicht zulässig!\r\n"
            "Der Name muss \\DATEN sein, oder als \\DATEN mit zusätzlichen Infos (z.B. _QV_IT oder ein Datum im ANSI "
            "Format _20130805) enden.\r\nBitte neu auswählen oder neuen Ordner \\DATEN anlegen.");
}

// PFADPRUEF trims blanks and makes every missing level. A final name without a slash counts as a
// file and is not made. A level that is a file, or a relative path, fails with its own caption.
// PFADGEN1 makes one level only, and it fails when the folder already exists.
TEST(PathFolders, LevelByLevelAndSingleFolders) {
  QTemporaryDir tmp;
  const QString a = tmp.path() + "/A/";
  QDir().mkpath(a);
  EXPECT_TRUE(PFADPRUEF(nullptr, a));
  EXPECT_TRUE(PFADPRUEF(nullptr, "  " + a + "B/C/  "));
  EXPECT_TRUE(QFileInfo(a + "B/C").isDir());
  EXPECT_TRUE(PFADPRUEF(nullptr, a + "B/C/D"));  // a last name without "/" is not made
  EXPECT_FALSE(QFileInfo::exists(a + "B/C/D"));
  EXPECT_TRUE(captions().isEmpty());

  touch(a + "Datei");
  // "Datei" is a file, so the level "Datei/" cannot become a folder.
  EXPECT_FALSE(PFADPRUEF(nullptr, a + "Datei/X/"));
  ASSERT_EQ(captions(), QStringList{"Benutzer-Datenpfad"});
  // The box names the level that failed, not the whole requested path.
  EXPECT_TRUE(test::boxes().shown()[0].text.contains("\r\nDas Verzeichnis\r\n" + a + "Datei\r\nkonnte nicht erstellt werden !"));

  test::boxes().clear();
  EXPECT_FALSE(PFADPRUEF(nullptr, "relativ/ordner/"));
  EXPECT_EQ(captions(), QStringList{"Daten-Laufwerk"});
  // Proves that nothing was made below the process's current folder.
  EXPECT_FALSE(QFileInfo::exists("relativ"));

  test::boxes().clear();
  EXPECT_TRUE(PFADGEN1(nullptr, a + "E"));
  // A folder that already exists counts as a failure for PFADGEN1, unlike for PFADPRUEF.
  EXPECT_FALSE(PFADGEN1(nullptr, a + "E"));
  EXPECT_FALSE(PFADGEN1(nullptr, a + "F/G"));
  // One box from each of the two failed PFADGEN1 calls.
  ASSERT_EQ(test::boxes().shown().size(), 2);
  EXPECT_EQ(test::boxes().shown()[0].text, "Pfad " + a + "E konnte nicht generiert werden !");
}

// Each test gets a sandboxed registry and a fresh key under REGDEFAULTKEY for the "TempPath"
// value. TearDown calls os::releaseTempFolder after every test.
class TempPath : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  test::RegistrySandbox sandbox;
  std::optional<registry::Key> key;
  void SetUp() override {
    resetGlobals();
    key = registry::Key::create(registry::Root::CurrentUser, REGDEFAULTKEY());
    ASSERT_TRUE(key);
  }
  void TearDown() override { os::releaseTempFolder(); }
  // Empty when the value is absent.
  QString stored() const { return key->value("TempPath").value_or(QString()); }
};

// A stored folder with mode 0700 is returned with a slash added. No box is shown, the stored text
// stays unchanged, and no TEST.TXT probe file is left in the folder.
TEST_F(TempPath, StoredPrivateFolderIsTakenQuietly) {
  TempEnv env(tmp.path() + "/cache", tmp.path() + "/systmp");
  const QString mine = tmp.path() + "/meinTemp";
  QDir().mkpath(mine);
  ::chmod(QFile::encodeName(mine).constData(), 0700);
  ASSERT_TRUE(key->setValue("TempPath", mine));
  EXPECT_EQ(TEMPPATHREG(nullptr), mine + "/");
  EXPECT_TRUE(captions().isEmpty());
  EXPECT_EQ(stored(), mine);
  EXPECT_FALSE(QFile::exists(mine + "/TEST.TXT"));
}

// With nothing stored, the folder is XDG_CACHE_HOME + "/QV/Temp/". It is made and stored, and a
// "Hinweis" box names it. A second call takes the stored value without a box.
TEST_F(TempPath, WithoutStoredValueTheUsersOwnFolderIsMadeAndStored) {
  TempEnv env(tmp.path() + "/cache", tmp.path() + "/systmp");
  const QString expected = tmp.path() + "/cache/QV/Temp/";
  EXPECT_EQ(TEMPPATHREG(nullptr), expected);
  EXPECT_EQ(stored(), expected);
  ASSERT_EQ(captions(), QStringList{"Hinweis"});
  EXPECT_TRUE(test::boxes().shown()[0].text.endsWith("aus dem Betriebssystem ermittelt.\r\n" + expected));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(expected).constData(), &st), 0);
  // Masking with 077 leaves the group and other bits, so zero means only the owner has access.
  EXPECT_EQ(st.st_mode & 077, 0u);
  test::boxes().clear();
  EXPECT_EQ(TEMPPATHREG(nullptr), expected);  // second start: quiet
  EXPECT_TRUE(captions().isEmpty());
}

// A folder that anyone can write to (0777) is passed over for the cache fallback.
TEST_F(TempPath, AFolderOthersCanWriteIsNotUsed) {
  TempEnv env(tmp.path() + "/cache", tmp.path() + "/systmp");
  const QString shared = tmp.path() + "/offen";
  QDir().mkpath(shared);
  ::chmod(QFile::encodeName(shared).constData(), 0777);
  ASSERT_TRUE(key->setValue("TempPath", shared + "/"));
  EXPECT_EQ(TEMPPATHREG(nullptr), tmp.path() + "/cache/QV/Temp/");
  EXPECT_EQ(captions(), QStringList{"Hinweis"});
}

// The folder itself is 0700, but its parent is 0777, and that alone rejects it. The fallback is
// also written back to the registry.
TEST_F(TempPath, AStoredFolderUnderAFolderOthersCanWriteIsNotUsed) {
  TempEnv env(tmp.path() + "/cache", tmp.path() + "/systmp");
  const QString open = tmp.path() + "/offen";
  QDir().mkpath(open + "/mytemp");
  ::chmod(QFile::encodeName(open).constData(), 0777);
  ::chmod(QFile::encodeName(open + "/mytemp").constData(), 0700);
  ASSERT_TRUE(key->setValue("TempPath", open + "/mytemp/"));
  EXPECT_EQ(TEMPPATHREG(nullptr), tmp.path() + "/cache/QV/Temp/") << "anybody could swap mytemp for a link";
  EXPECT_EQ(stored(), tmp.path() + "/cache/QV/Temp/");
}

TEST_F(TempPath, NoUsableCandidate) {
  // "datei" is a regular file, so every candidate below it can never be made.
  touch(tmp.path() + "/datei");
  TempEnv env(tmp.path() + "/datei/cache", tmp.path() + "/datei/tmp");
  ASSERT_TRUE(key->setValue("TempPath", tmp.path() + "/fehlt/"));
  EXPECT_EQ(TEMPPATHREG(nullptr), QString());
  ASSERT_EQ(captions(), QStringList{"Temporärer-Datenpfad"});
  const QString text = test::boxes().shown()[0].text;
  // Every candidate is listed with its label. Only the start of the system-temp line is checked.
  EXPECT_TRUE(text.contains("Eintrag in Registry: " + tmp.path() + "/fehlt/\r\nUSERPROFILE-Temp: " + tmp.path() +
                            "/datei/cache/QV/Temp/\r\nSYSTEMROOT-Temp: "));
  EXPECT_TRUE(text.endsWith("Temporärpfad in den Systemeinstellungen des Programmes."));
  // When nothing is usable, the stored value is left untouched.
  EXPECT_EQ(stored(), tmp.path() + "/fehlt/");
}

// The clock is fixed at 15 March 2024, so the data-path check asks for the year folder "2024SO".
class DataPath : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  QString data;
  void SetUp() override {
    data = tmp.path() + "/Daten/";
    base::setFixedNow(QDateTime(QDate(2024, 3, 15), QTime(8, 0)));
  }
  void TearDown() override { base::setFixedNow(QDateTime()); }
};

// Failures are checked in order: the data folder is missing, then the year folder, then the named
// file. Finally the file is found under another case, the check leaves no TEST.DAT behind, and the
// call without a file name passes.
TEST_F(DataPath, StartUpTestCases) {
  EXPECT_FALSE(PRUEFDATENPFAD(nullptr, data, "DEVUDAZI.DBF"));
  ASSERT_EQ(captions(), QStringList{"Benutzer-Datenpfad"});
  EXPECT_EQ(test::boxes().shown()[0].text, "Der in der Registry gespeicherte Datenpfad \r\n" + data +
                                               "\r\nist nicht vorhanden!\r\n\r\nAbbruch des Programms");

  test::boxes().clear();
  // An older period folder does not stand in for the current one.
  QDir().mkpath(data + "2023WI");
  EXPECT_FALSE(PRUEFDATENPFAD(nullptr, data, "DEVUDAZI.DBF"));
  EXPECT_TRUE(test::boxes().shown()[0].text.endsWith("(Jahres-Ordner 2024SO fehlt)!\r\n\r\nAbbruch des Programms"));

  test::boxes().clear();
  QDir().mkpath(data + "2024SO");
  EXPECT_FALSE(PRUEFDATENPFAD(nullptr, data, "DEVUDAZI.DBF"));
  ASSERT_EQ(captions(), QStringList{"Benutzer-Laufwerk"});
  EXPECT_EQ(test::boxes().shown()[0].text, "Die Datei DEVUDAZI.DBF konnte nicht im Verzeichnis\r\n" + data +
                                               "\r\ngefunden werden!\r\n\r\nAbbruch des Programms");

  test::boxes().clear();
  touch(data + "Devudazi.dbf");
  EXPECT_TRUE(PRUEFDATENPFAD(nullptr, data, "DEVUDAZI.DBF"));
  EXPECT_TRUE(captions().isEmpty());
  EXPECT_FALSE(QFile::exists(data + "TEST.DAT"));
  EXPECT_TRUE(PRUEFDATENPFAD(nullptr, data));
}

// "Ablage" breaks the name rule, so a "Fehler" box appears. The check still answers true, because
// the folder and its year folder exist and no file is asked for.
TEST_F(DataPath, NameRuleWarnsButTheTestGoesOn) {
  const QString other = tmp.path() + "/Ablage/";
  QDir().mkpath(other + "2024SO");
  EXPECT_TRUE(PRUEFDATENPFAD(nullptr, other, QString()));
  EXPECT_EQ(captions(), QStringList{"Fehler"});
}

// The gate holds the data folder for the run: when its name leads to another
// folder, the program says so in one box that names the data path, and
// nothing is made in the new folder.
TEST(DataFolderHeld, AReplacedDataFolderIsNamedInOneBox) {
  QTemporaryDir tmp;
  // Clean globals, because GCDATENPFAD is set just below and the gate works on it.
  resetGlobals();
  const QString data = tmp.path() + QStringLiteral("/DATEN");
  QDir().mkpath(data);
  G().GCDATENPFAD = data + QLatin1Char('/');
  ASSERT_TRUE(os::mkpath(data + QStringLiteral("/2025SO")));
  // The held folder is moved away and an empty one is made under the same name. The second mkpath
  // must refuse it.
  ASSERT_TRUE(QDir().rename(data, tmp.path() + QStringLiteral("/DATEN.alt")));
  QDir().mkpath(data);
  EXPECT_FALSE(os::mkpath(data + QStringLiteral("/2025SO")));
  EXPECT_FALSE(os::isFolderPath(data + QStringLiteral("/2025SO")));
  EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/2025SO")));
  // Boxes with other captions are ignored, and exactly one "Datenpfad" box must name the path.
  int shown = 0;
  for (const desktop::Shown& box : test::boxes().shown()) {
    if (box.caption != QStringLiteral("Datenpfad")) continue;
    ++shown;
    EXPECT_TRUE(box.text.contains(data)) << box.text.toStdString();
  }
  EXPECT_EQ(shown, 1);
  // The clerk's word takes the new folder.
  ASSERT_TRUE(os::reopenDataRoot());
  // After reopenDataRoot the new folder is accepted and the level is made.
  EXPECT_TRUE(os::mkpath(data + QStringLiteral("/2025SO")));
  EXPECT_TRUE(QFileInfo(data + QStringLiteral("/2025SO")).isDir());
  // Resets the globals so the data path set here does not leak into later tests.
  resetGlobals();
}
