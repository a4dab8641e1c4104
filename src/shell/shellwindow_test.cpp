// The main window: child list, program end with its questions and the six
// values, the data takeover as whole table sets, the painted background.
#include "platform/xbase/table.h"
#include "settings/registry.h"
#include "shell/childwindows.h"
#include "shell/commands.h"
#include "shell/mdibackground.h"
#include "shell/startup_testing.h"
#include "shell/shellwindow.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/screenshot.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QWidget>

using namespace qv;

namespace {

// Reads one HKCU value with no owner and no box, as QUERYCLOSE does for DateiVersion.
QString reg(const char* name) { return GETREG_EINZELWERT(nullptr, "HKCU", QString(), QLatin1String(name), false); }

// Implements IconizeChild so SENDTOCHILDREN reaches it; iconized counts the calls.
class Child : public QWidget, public desktop::Window, public IconizeChild {
public:
  explicit Child(QString name) : name_(std::move(name)) {}
  QWidget* widget() override { return this; }
  QString resourceName() const override { return name_; }
  void ICONIZECHILD() override { ++iconized; }
  int iconized = 0;

private:
  QString name_;
};

// Has no iconize interface, so SENDTOCHILDREN passes it over.
class Plain : public QWidget, public desktop::Window {
public:
  QWidget* widget() override { return this; }
  QString resourceName() const override { return QStringLiteral("PRUEFER_WND"); }
};

class MainWindow : public ::testing::Test {
protected:
  // Each test gets a freshly installed environment with start values, so registry and global flags
  // do not carry over.
  void SetUp() override {
    env.install();
    env.startValues();
  }
  test::ShellEnvironment env;
};

TEST_F(MainWindow, ChildList) {
  STANDARDSHELLWINDOW w;
  auto such = std::make_unique<Child>("SUCH_WND");
  Plain plain;
  w.SENDTOCHILDREN("ICONIZECHILD");  // empty list: nothing
  EXPECT_FALSE(w.GETCHILD("Such_wnd"));
  // The chain works because REGISTERCHILD returns the window. The repeated registration is
  // dropped, which leaves two entries.
  w.REGISTERCHILD(such.get())->REGISTERCHILD(such.get())->REGISTERCHILD(&plain);
  EXPECT_EQ(w.childCount(), 2) << "the same window is registered once";
  EXPECT_TRUE(w.GETCHILD("such_wnd"));
  EXPECT_FALSE(w.GETCHILD("ERFQV1_WND"));
  w.SENDTOCHILDREN("ICONIZECHILD");
  w.SENDTOCHILDREN("GIBTESNICHT");
  EXPECT_EQ(such->iconized, 1) << "windows without the operation are passed over";
  // The second unregister finds nothing and changes nothing.
  w.UNREGISTERCHILD(&plain)->UNREGISTERCHILD(&plain);
  EXPECT_EQ(w.childCount(), 1);
  // A child that closed without unregistering is never called again.
  such.reset();
  w.SENDTOCHILDREN("ICONIZECHILD");
  EXPECT_FALSE(w.GETCHILD("SUCH_WND"));
  EXPECT_NE(w.PRINTER(), nullptr);
  EXPECT_GE(w.minimumWidth(), 820);
  EXPECT_GE(w.minimumHeight(), 500);
}

TEST_F(MainWindow, EndWithoutChangesAsksOnceAndWritesTheSixValuesAlsoOnNo) {
  STANDARDSHELLWINDOW w;
  // Showing the window sets everShown_, without which no geometry would be stored.
  w.show();
  w.move(40, 30);
  w.resize(900, 600);
  // Answering No makes QUERYCLOSE refuse, yet the checks below show the values were still written.
  test::boxes().answer(desktop::No);
  EXPECT_FALSE(w.QUERYCLOSE());
  EXPECT_EQ(test::boxes().captions(), QStringList{"Programm-Ende"});
  EXPECT_EQ(test::boxes().shown()[0].text, "Möchten Sie die Anwendung wirklich beenden ?");
  EXPECT_EQ(reg("OriginX"), QString::number(w.pos().x()));
  EXPECT_EQ(reg("Breite"), "900");
  EXPECT_EQ(reg("Hoehe"), "600");
  EXPECT_EQ(reg("UserDate"), examineeTableStamp());
  EXPECT_FALSE(reg("LastSession").isEmpty());
  test::boxes().clear();
  EXPECT_TRUE(w.QUERYCLOSE());
  w.hide();
}

TEST_F(MainWindow, EndAfterSavedDataOffersTheBackupThenAsks) {
  int backups = 0;
  // Registering SICHERN makes the backup question appear; the counter records whether Yes ran it.
  registerCommandWindow("SICHERN", [&](STANDARDSHELLWINDOW&, desktop::Window*, const QVariantList&) { ++backups; });
  STANDARDSHELLWINDOW w;
  w.show();
  G().GLDATENGEAENDERT = true;
  test::boxes().answer(desktop::Yes);
  test::boxes().answer(desktop::Yes);
  EXPECT_TRUE(w.QUERYCLOSE());
  // Only two boxes appear, because in this environment the data path equals the installation path
  // and no takeover question is asked.
  EXPECT_EQ(test::boxes().captions(), (QStringList{"Programm-Ende", "Programm-Ende"}));
  EXPECT_TRUE(test::boxes().shown()[0].text.contains("Möchten Sie diese Datensicherung jetzt ausführen ?"));
  EXPECT_EQ(backups, 1);
  // Unregistered here so the second end shows only the end question.
  unregisterCommandWindow("SICHERN");
  // Without the backup window the question is left out.
  test::boxes().clear();
  EXPECT_TRUE(w.QUERYCLOSE());
  EXPECT_EQ(test::boxes().captions(), QStringList{"Programm-Ende"});
  w.hide();
}

TEST_F(MainWindow, EndWithGLBEENDENAsksNothingAndKeepsTheTempFiles) {
  // DateiVersion names the first file that QUERYCLOSE removes from the temp folder.
  SAVEREG_HKCU("DateiVersion", "version.ini");
  test::writeFile(G().GCTEMPPFAD + "version.ini");
  test::writeFile(G().GCTEMPPFAD + "Response.txt");
  STANDARDSHELLWINDOW w;
  w.show();
  G().GLBEENDEN = true;
  // With GLBEENDEN no box appears and the files stay, while the geometry values are stored anyway.
  EXPECT_TRUE(w.QUERYCLOSE());
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  EXPECT_FALSE(reg("Breite").isEmpty());
  EXPECT_TRUE(QFile::exists(G().GCTEMPPFAD + "version.ini"));
  G().GLBEENDEN = false;
  EXPECT_TRUE(w.QUERYCLOSE());
  EXPECT_FALSE(QFile::exists(G().GCTEMPPFAD + "version.ini"));
  EXPECT_FALSE(QFile::exists(G().GCTEMPPFAD + "Response.txt"));
  // A name that is not a plain file name inside the temp folder is left alone.
  test::writeFile(env.path() + "/fremd.txt");
  SAVEREG_HKCU("DateiVersion", "../fremd.txt");
  // With the temp folder one level down, "../fremd.txt" would point at the file just written
  // beside it, which must survive.
  G().GCTEMPPFAD = env.path() + "/cache/";
  QDir().mkpath(G().GCTEMPPFAD);
  EXPECT_TRUE(w.QUERYCLOSE());
  EXPECT_TRUE(QFile::exists(env.path() + "/fremd.txt"));
  w.hide();
}

TEST_F(MainWindow, WithoutTheExamineeTableUserDateIsEmpty) {
  // Without the table, examineeTableStamp returns empty, so UserDate is stored empty.
  QFile::remove(env.paths.dataFolder + "DEVUDAZI.DBF");
  STANDARDSHELLWINDOW w;
  w.show();
  G().GLBEENDEN = true;
  w.QUERYCLOSE();
  EXPECT_EQ(reg("UserDate"), "");
  w.hide();
}

TEST_F(MainWindow, TakeoverCopiesEachTableWithMemoAndTagsAsOneSet) {
  // A separate data path beside the installation's.
  const QString separate = env.path() + "/QV/DATEN_2025/";
  ASSERT_TRUE(QDir().mkpath(separate));
  ASSERT_TRUE(xbase::Table::create(separate + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  ASSERT_TRUE(xbase::Table::create(separate + "PRUEFER", DBSTRUC_PRUEFER(), xbase::Driver::Cdx));
  {
    auto t = xbase::Table::open(separate + "PRUEFER", {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t && t->appendBlank());
    t->putString("PRNAME", "Neu, Prüfer");
  }
  // Two index files of the same name: the CDX one is taken over, the NTX one is not, because the
  // tables are opened with the CDX driver.
  test::writeFile(separate + "INNAME.CDX", "tag");
  test::writeFile(separate + "INNAME.NTX", "other driver");
  G().GCDATENPFAD = separate;
  G().GLDATENGEAENDERT = true;
  STANDARDSHELLWINDOW w;
  w.show();
  test::boxes().answer(desktop::Yes);  // takeover (no backup window: no backup question)
  test::boxes().answer(desktop::Yes);
  EXPECT_TRUE(w.QUERYCLOSE());
  EXPECT_EQ(test::boxes().captions(), (QStringList{"Programm-Ende", "Programm-Ende"}));
  const QString install = env.paths.dataFolder;
  EXPECT_EQ(test::readFile(install + "PRUEFER.DBF"), test::readFile(separate + "PRUEFER.DBF"));
  EXPECT_EQ(test::readFile(install + "DEVUDAZI.DBF"), test::readFile(separate + "DEVUDAZI.DBF"));
  EXPECT_EQ(test::readFile(install + "DEVUDAZI.FPT"), test::readFile(separate + "DEVUDAZI.FPT"))
      << "the memo file goes with its table";
  EXPECT_EQ(test::readFile(install + "INNAME.CDX"), "tag");
  EXPECT_FALSE(QFile::exists(install + "INNAME.NTX")) << "only the tags of the current driver";
  // No file with the .qvneu suffix is left in the installation folder after the takeover.
  EXPECT_TRUE(QDir(install).entryList({"*.qvneu"}).isEmpty());
  w.hide();
}

TEST_F(MainWindow, ATableInUseIsLeftAsItWasAndNamed) {
  const QString separate = env.path() + "/QV/DATEN_2025/";
  ASSERT_TRUE(QDir().mkpath(separate));
  ASSERT_TRUE(xbase::Table::create(separate + "PRUEFER", DBSTRUC_PRUEFER(), xbase::Driver::Cdx));
  {
    auto t = xbase::Table::open(separate + "PRUEFER", {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t && t->appendBlank());
  }
  const QByteArray before = test::readFile(env.paths.dataFolder + "PRUEFER.DBF");
  // Holding the installation's table open makes the takeover meet it in use.
  auto inUse = xbase::Table::open(env.paths.dataFolder + "PRUEFER", {xbase::Driver::Cdx, false, false});
  ASSERT_TRUE(inUse);
  G().GCDATENPFAD = separate;
  G().GLDATENGEAENDERT = true;
  STANDARDSHELLWINDOW w;
  w.show();
  // The answers are Yes to the takeover, Ok to the box naming the busy table, and No to ending, so
  // QUERYCLOSE returns false.
  test::boxes().answer(desktop::Yes);
  test::boxes().answer(desktop::Ok);
  test::boxes().answer(desktop::No);
  EXPECT_FALSE(w.QUERYCLOSE());
  ASSERT_EQ(test::boxes().captions(), (QStringList{"Programm-Ende", "Programm-Ende", "Programm-Ende"}));
  EXPECT_TRUE(test::boxes().shown()[1].text.contains("PRUEFER.DBF"));
  // The busy table is byte for byte as it was before the takeover.
  EXPECT_EQ(test::readFile(env.paths.dataFolder + "PRUEFER.DBF"), before);
  w.hide();
}

TEST(Background, GradientRows) {
  struct Case {
    int i, h;
    QColor colour;
  };
  const Case cases[] = {
      {1, 255, QColor(254, 254, 0)},  // the top row once the area is 255 pixels high
      {255, 255, QColor(254, 0, 0)},  // the bottom row
      {1, 600, QColor(254, 254, 0)},  // 255 * 1 / 600 is 0: at least 1
      {600, 600, QColor(254, 0, 0)},
      {300, 600, QColor(254, 128, 0)},
      {1, 100, QColor(254, 253, 0)},  // under 255 pixels the top is less yellow
      {100, 100, QColor(254, 0, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(GRADIENTROW(c.i, c.h), c.colour) << c.i << "/" << c.h;
  QImage empty(10, 10, QImage::Format_RGB32);
  empty.fill(Qt::blue);
  QPainter p(&empty);
  // The image is pre-filled blue, so any row painted for a zero-height rectangle would show at the
  // centre pixel.
  GRADIENTFILL(p, QRect(0, 0, 10, 0));
  p.end();
  EXPECT_EQ(empty.pixelColor(5, 5), QColor(Qt::blue)) << "an area 0 pixels high paints no rows";
}

TEST_F(MainWindow, PaintsGradientAndTitleAndRepaintsOnResize) {
  STANDARDSHELLWINDOW w;
  w.setWindowTitle("Veduzedirurevuv Adiv 1+2 * Version 23/11/20 * aktueller Daten-Pfad = " + G().GCDATENPFAD);
  w.resize(1000, 700);
  w.show();
  auto* area = w.gradientArea();
  EXPECT_TRUE(area->gradientOn());
  EXPECT_TRUE(area->gradientText().startsWith("\r\nVeduzedirurevuv Adiv 1+2\r\nBewertungsprogramm"));
  QImage shot = area->viewport()->grab().toImage();
  const int h = shot.height();
  // The bottom viewport row must be the final red that GRADIENTROW gives for the last row.
  EXPECT_EQ(shot.pixelColor(2, h - 1), QColor(254, 0, 0));
  EXPECT_EQ(shot.pixelColor(2, 0), GRADIENTROW(1, h));
  // White title letters somewhere in the upper middle.
  bool white = false;
  // Searches the upper half, across the middle half of the width, for one pure white pixel of the
  // title.
  for (int y = 0; y < h / 2 && !white; ++y)
    for (int x = shot.width() / 4; x < 3 * shot.width() / 4 && !white; ++x)
      white = shot.pixelColor(x, y) == QColor(255, 255, 255);
  EXPECT_TRUE(white);
  w.resize(1200, 800);
  shot = area->viewport()->grab().toImage();
  // Checked near the right edge after enlarging, so the newly exposed area must have been painted
  // too.
  EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() - 1), QColor(254, 0, 0));
  w.hide();
}

} // namespace
