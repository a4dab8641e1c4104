// The files a change left standing names are held at the os layer's acts,
// whatever road comes: a removal, a copy over or a new file under such a
// name is refused and names the change. The change's own start takes every
// step of it all the same: its moves and its removals (a batch of them taken
// side by side on threads of their own) are the change's, not a road's.
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/outputfile.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/changejournal.h"
#include "tables/datpruef.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/otheruser.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

constexpr const char* kOld = "2019WI/Tabellen/1_EnGeb/";
constexpr const char* kNew = "2020WI/Tabellen/1_EnGeb/";
// More removals than a batch takes on the calling thread alone.
constexpr int kRemovals = 300;

class HeldEntries : public ::testing::Test {
protected:
  QTemporaryDir dir;
  test::RegistrySandbox registry;
  QString data;
  const QString stem = QStringLiteral("AdlerAnna") + QChar(127) + QStringLiteral("1234");

  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    tables::holdStandingChanges();
    data = dir.path() + "/Daten/";
    G().GCDATENPFAD = data;
    for (const char* f : {kOld, kNew}) ASSERT_TRUE(QDir().mkpath(data + f));
    ASSERT_TRUE(xbase::Table::create(data + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, false, false});
    ASSERT_TRUE(t && t->appendWith([](xbase::Table& r) {
      return r.putString("AVNR", "1234") && r.putString("NAME", "Adler, Anna") && r.putString("JAHR", "2019WI") && r.putString("PNR", "11");
    }));
    for (const char* page : {"G1", "G2"}) test::writeFile(data + kOld + "19WI1QV1_" + page + "_" + stem + ".TAB", page);
    for (int i = 0; i < kRemovals; ++i) test::writeFile(data + kOld + QStringLiteral("ALT%1.TAB").arg(i, 3, 10, QLatin1Char('0')), "alt");
  }
  void TearDown() override { resetGlobals(); }
  QString moved(const char* page) const { return data + kNew + "20WI1QV1_" + page + "_" + stem + ".TAB"; }
  QString waiting(const char* page) const { return data + kOld + "19WI1QV1_" + page + "_" + stem + ".TAB"; }
};

} // namespace

// The save of Adler's period 2020WI (her record, both task tables moved, the
// tables of an old sitting removed), its run killed once its note took its
// name: what the note names is held; this user's start then takes every
// step, none refused, and the names are free again.
TEST_F(HeldEntries, TheChangesOwnStartTakesWhatItsStandingHolds) {
  ASSERT_EQ(test::inChild([&] {
              auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, false, false});
              QByteArray before, after;
              if (!t || !t->goTo(1) || !t->lockRecord(1) ||
                  !t->stageUpdate([](xbase::Table& r) { return r.putString("JAHR", "2020WI"); }, &before, &after))
                return 1;
              tables::ChangeNote note(data, QStringLiteral("DEVUDAZI"), QStringLiteral("Speichern eines Prüflings"));
              note.change(1, before, after);
              for (const QString page : {"G1", "G2"})
                note.move(QString(kOld) + "19WI1QV1_" + page + '_' + stem + ".TAB", QString(kNew) + "20WI1QV1_" + page + '_' + stem + ".TAB");
              for (int i = 0; i < kRemovals; ++i) note.remove(QString(kOld) + QStringLiteral("ALT%1.TAB").arg(i, 3, 10, QLatin1Char('0')));
              tables::detail::setAfterNoteNamedForTests([] { ::_exit(7); });
              QString why;
              note.write(*t, &why);
              return 2;
            }),
            7);
  ASSERT_TRUE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
  // Held: a removal, a file written over a waiting table, one under the name
  // its move takes, the removal of a folder that holds them.
  const struct {
    const char* name;
    std::function<bool()> act;
  } roads[] = {
      {"a removal", [&] { return os::removeFile(waiting("G1")); }},
      {"a copy over a waiting table", [&] { return os::copyFile(waiting("G2"), waiting("G1")).ok; }},
      {"a file under the name a move takes", [&] {
         os::OutputFile out;
         return out.open(moved("G2")) && out.write("neu", 3) && out.commit();
       }},
      {"a removal of the old sitting", [&] { return os::removeFile(data + kOld + "ALT000.TAB"); }},
      {"the removal of the folder that holds them", [&] { return os::removeTree(os::Folder::open(data + "2019WI/Tabellen"), "1_EnGeb").ok; }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    EXPECT_FALSE(road.act());
    EXPECT_TRUE(os::gateRefusalText().contains("gehört zur unterbrochenen Änderung »Speichern eines Prüflings«"))
        << os::gateRefusalText().toStdString();
  }
  EXPECT_EQ(test::readFile(waiting("G1")), "G1");
  EXPECT_EQ(test::readFile(waiting("G2")), "G2");
  EXPECT_FALSE(QFile::exists(moved("G2")));
  EXPECT_TRUE(QFile::exists(data + kOld + "ALT000.TAB"));

  test::boxes().clear();
  tables::settleJournalsAtStart();
  DATABASECLOSE();
  for (const auto& box : test::boxes().shown()) EXPECT_FALSE(box.text.contains("gehört zur unterbrochenen Änderung")) << box.text.toStdString();
  EXPECT_FALSE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
  EXPECT_EQ(QDir(data + kOld).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString(), "");
  EXPECT_EQ(test::readFile(moved("G1")), "G1");
  EXPECT_EQ(test::readFile(moved("G2")), "G2");
  auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, false, true});
  ASSERT_TRUE(t && t->goTo(1));
  EXPECT_EQ(t->getString("JAHR"), "2020WI");
  // Nothing holds them any more.
  EXPECT_TRUE(os::removeFile(moved("G1")));
}
