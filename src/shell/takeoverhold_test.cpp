// The take-over of the data path's tables into the installation's data path
// at program end ("Zur Sicherheit ...") is a copy for safekeeping: while the
// clerk's save of Adler stands stopped with her record moved to 2020WI, the
// colleague's take-over waits and says why (the copy would hold her half
// changed, without the note that finishes her), and the installation's data
// path keeps what it held; after the clerk's start it copies her whole.
#include "shell/shellwindow.h"
#include "tables/twostarts_testing.h"

using namespace qv;
using namespace qv::tables::testing;

namespace {

class TakeoverHold : public TwoStarts {
protected:
  test::RegistrySandbox registry;
  QString install;

  void SetUp() override {
    TwoStarts::SetUp();
    if (IsSkipped()) return;
    install = dir.path() + "/Installation/DATEN/";
    ASSERT_TRUE(QDir().mkpath(install));
    for (const QString& f : {dir.path() + "/Installation", install})
      ASSERT_EQ(::chown(QFile::encodeName(f).constData(), kColleague, kOffice), 0);
  }
  // The colleague's program end after a save, the take-over answered Yes:
  // the boxes it showed.
  QString colleagueEnds() {
    QString said;
    EXPECT_EQ(as(
                  kColleague,
                  [&] {
                    G().GCINSTALLPFAD = install;
                    G().GLDATENGEAENDERT = true;
                    STANDARDSHELLWINDOW w;
                    return w.QUERYCLOSE() ? 0 : 1;
                  },
                  &said),
              0);
    return said;
  }
  // Adler's name and period in the installation's examinee table.
  QString installed() const {
    auto t = xbase::Table::open(install + "DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
    return t && t->goTo(1) ? t->getString("NAME").trimmed() + '|' + t->getString("JAHR") : QStringLiteral("<keine Tabelle>");
  }
};

} // namespace

TEST_F(TakeoverHold, TheTakeOverIntoTheInstallationsDataPathWaitsForAStandingChange) {
  fresh();
  clerkSavesAndIsKilled(1, QString(), true);
  QString said = colleagueEnds();
  EXPECT_TRUE(said.contains("Die Datenübernahme wartet")) << said.toStdString();
  EXPECT_TRUE(said.contains(tables::changeNotePath(data, "DEVUDAZI"))) << said.toStdString();
  EXPECT_EQ(installed(), "<keine Tabelle>");

  EXPECT_EQ(startOf(kClerk), 10);
  said = colleagueEnds();
  EXPECT_FALSE(said.contains("wartet")) << said.toStdString();
  EXPECT_EQ(installed(), "Adler, Anna|2020WI");
}
