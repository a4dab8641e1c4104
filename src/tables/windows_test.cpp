// The reorganisation window and the table information window, offscreen with
// scripted answers and screenshots.
#include "platform/os/files.h"
#include "tables/dat_wnd.h"
#include "tables/reorg_wnd.h"

#include "platform/desktop/help.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/shellservices.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/otheruser.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;
using qv::xbase::Driver;
using qv::xbase::OpenOptions;
using qv::xbase::Table;

namespace {

// Stands in for the shell window and its services. Every hook does nothing except REINDEX, which
// records its four arguments as one "lAsk|t|g|c" string and answers true, so a test can check
// which rebuild the window asked for.
class StandInShell : public desktop::Window, public desktop::ShellWindow, public ShellServices {
public:
  QWidget* widget() override { return nullptr; }
  desktop::Window* shellWindow() override { return this; }
  void HAUPTMENUE(bool) override {}
  void SETSTATUSTEXT(const QString&) override {}
  void SETBUSYPOINTER(bool) override {}
  bool REINDEX(bool lAsk, const QString& t, const QString& g, bool c) override {
    // The bools print as 0 or 1, and arg(t, g) fills %2 and %3. For example, false, "", "" and
    // true give "0|||1", the string the first test expects.
    calls << QStringLiteral("%1|%2|%3|%4").arg(lAsk).arg(t, g).arg(c);
    return true;
  }
  void TABELLENLOESCH() override {}
  QStringList calls;
};

// Each test gets a fresh temporary data folder, the CDX driver as default, an empty PRUEFER and a
// DEVUDAZI holding Zander, Albers and Meier in that record order, so any sorting shows up as a
// changed order.
class Windows : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString path;
  StandInShell shell;

  void SetUp() override {
    // Globals are reset before the data path is set, so values from an earlier test do not carry
    // over; TearDown resets them again.
    resetGlobals();
    path = dir.path() + "/";
    G().GCDATENPFAD = path;
    SETDEFAULTDRIVER("DBFCDX");
    ASSERT_TRUE(Table::create(path + "DEVUDAZI", DBSTRUC_DEVUDAZI(), Driver::Cdx));
    ASSERT_TRUE(Table::create(path + "PRUEFER", DBSTRUC_PRUEFER(), Driver::Cdx));
    auto t = Table::open(path + "DEVUDAZI", OpenOptions{Driver::Cdx, true, false});
    for (const char* name : {"Zander", "Albers", "Meier"}) {
      t->appendBlank();
      t->putString("NAME", name);
    }
  }
  void TearDown() override { resetGlobals(); }
  QStringList names() {
    auto t = Table::open(path + "DEVUDAZI", OpenOptions{Driver::Cdx, false, true});
    QStringList out;
    // Reads NAME in physical record order from 1 to recCount, trimmed of padding. After a
    // reorganisation by NAME this shows whether the records were rewritten in sorted order; the
    // comma runs goTo before the read.
    for (quint32 r = 1; r <= t->recCount(); ++r) t->goTo(r), out << t->getString("NAME").trimmed();
    return out;
  }
  // Selects the item whose text matches exactly and then runs the window's LISTBOXCLICK handler
  // for that list. The text must be present, since first() is taken on the match list.
  static void pick(REORG_WND& w, const QString& list, const QString& text) {
    auto* l = w.controlAs<QListWidget>(list);
    l->setCurrentItem(l->findItems(text, Qt::MatchExactly).first());
    w.LISTBOXCLICK(list);
  }
  static QString text(desktop::Dialog& w, const QString& name) { return w.controlAs<QLabel>(name)->text(); }
};

} // namespace

// Closing with Escape at once ends the dialog with result 2 and triggers one REINDEX without a
// question ("0|||1"), with no message box shown.
TEST_F(Windows, ReorganisationWindowClosedAtOnceRebuildsEveryIndexWithoutQuestion) {
  REORG_WND w(&shell);
  ASSERT_TRUE(w.SETUP());
  w.SHOW(desktop::Dialog::Modeless);
  EXPECT_EQ(desktop::helpOf(&w).topic, "Reorg");
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
  EXPECT_FALSE(w.control("PSHINFO")->isEnabled());
  EXPECT_FALSE(w.control("CHK1")->isEnabled());
  EXPECT_FALSE(w.control("PSHDATEI")->isEnabled());
  EXPECT_EQ(text(w, "TXT4"), "keine Sortierung");
  test::screenshot(&w, "REORG_WND");
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.isEnded());
  EXPECT_EQ(w.result(), 2);
  EXPECT_EQ(shell.calls, QStringList{"0|||1"});
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

// Picking PRUEFER lists its three fields and enables OK. Switching to DEVUDAZI resets the sort
// label, and OK with NAME picked sorts the records, reports completion and clears the table
// choice.
TEST_F(Windows, PickingTablesAndFieldsAndReorganisingBySortField) {
  REORG_WND w(&shell);
  w.SETUP();
  w.SHOW(desktop::Dialog::Modeless);
  pick(w, "LST1", "PRUEFER");
  auto* fields = w.controlAs<QListWidget>("LST2");
  ASSERT_EQ(fields->count(), 3);
  // The three field names are joined in list order: PRNAME, GRUPPE, SET.
  EXPECT_EQ(fields->item(0)->text() + fields->item(1)->text() + fields->item(2)->text(), "PRNAMEGRUPPESET");
  EXPECT_TRUE(w.control("PSHOK")->isEnabled());
  pick(w, "LST2", "GRUPPE");
  EXPECT_EQ(text(w, "TXT4"), "GRUPPE");
  pick(w, "LST1", "DEVUDAZI");
  EXPECT_EQ(text(w, "TXT2"), "DEVUDAZI");
  EXPECT_EQ(text(w, "TXT4"), "keine Sortierung");
  EXPECT_EQ(fields->count(), 62);
  pick(w, "LST2", "NAME");
  w.controlAs<QPushButton>("PSHOK")->click();
  EXPECT_EQ(names(), (QStringList{"Albers", "Meier", "Zander"}));
  // The completion message separates its lines with CRLF and names the full path of the .DBF file.
  EXPECT_EQ(test::boxes().shown().last().text, "Datei-Reorganisation\r\n" + path + "DEVUDAZI.DBF\r\nbeendet.");
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
  EXPECT_FALSE(w.control("PSHINFO")->isEnabled());
  EXPECT_FALSE(w.control("CHK1")->isEnabled());
  EXPECT_EQ(text(w, "TXT2"), "");
  EXPECT_TRUE(w.controlAs<QListWidget>("LST1")->selectedItems().isEmpty());
  EXPECT_EQ(text(w, "TXT4"), "NAME");  // stays until the next pick
}

// With no sort field picked, OK leaves the original order Zander, Albers, Meier in place.
TEST_F(Windows, OkWithoutAFieldKeepsTheRecordOrder) {
  REORG_WND w(&shell);
  w.SETUP();
  pick(w, "LST1", "DEVUDAZI");
  w.PSHOK();
  EXPECT_EQ(names(), (QStringList{"Zander", "Albers", "Meier"}));
}

// PSHINFO shows the information window modally and does not return until that window closes. The
// zero timer therefore runs inside its event loop: it reads the file name, then cancels so PSHINFO
// can return.
TEST_F(Windows, TheInfoButtonShowsThePickedTable) {
  REORG_WND w(&shell);
  w.SETUP();
  pick(w, "LST1", "PRUEFER");
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* info = qobject_cast<DAT_WND*>(QApplication::activeModalWidget());
    ASSERT_TRUE(info);
    shown = info->controlAs<QLineEdit>("SLE1")->text();
    info->PSHCANCEL();
  });
  w.PSHINFO();
  EXPECT_EQ(shown, path + "PRUEFER.DBF");
}

TEST_F(Windows, InformationWindowReadsWithTheDriverOfTheMemoFileAndKeepsTheDefault) {
  // The table is made with the NTX driver while the default stays CDX, so the window must work out
  // the driver from the table's own files.
  ASSERT_TRUE(Table::create(path + "ALT", DBSTRUC_DEVUDAZI(), Driver::Ntx));
  DAT_WND w(&shell);
  ASSERT_TRUE(w.SETUP(path + "ALT.DBF"));
  w.SHOW(desktop::Dialog::Modeless);
  EXPECT_EQ(text(w, "TXT3"), "DBFNTX");
  EXPECT_EQ(DEFAULTDRIVER(), "DBFCDX");
  EXPECT_EQ(text(w, "TXT2"), "ASCCI-Format");
  // TXT4 holds the field count (62, the DEVUDAZI structure) and TXT5 the record count (0, since
  // nothing was appended).
  EXPECT_EQ(text(w, "TXT4"), "62");
  EXPECT_EQ(text(w, "TXT5"), "0");
  auto* list = w.controlAs<QTreeWidget>("LISTVIEW1");
  ASSERT_EQ(list->topLevelItemCount(), 62);
  EXPECT_EQ(list->topLevelItem(13)->text(0), "NOTIZ");
  EXPECT_EQ(list->topLevelItem(13)->text(1), "M");
  EXPECT_EQ(list->topLevelItem(13)->text(2), "10");
  EXPECT_EQ(desktop::helpOf(&w).topic, "DateiStruktur");
  test::screenshot(&w, "DAT_WND");

  // Ticking CHK1 scrolls the field list to its end and unticking scrolls back to the top. The
  // maximum must be above 0, or both checks would pass trivially.
  w.controlAs<QCheckBox>("CHK1")->click();
  EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
  EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
  w.controlAs<QCheckBox>("CHK1")->click();
  EXPECT_EQ(list->verticalScrollBar()->value(), 0);

  // The print button neither closes the window nor shows a message box.
  w.controlAs<QPushButton>("PSHDRUCK")->click();
  EXPECT_FALSE(w.isEnded());
  EXPECT_TRUE(test::boxes().shown().isEmpty());
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.isEnded());
  EXPECT_EQ(w.result(), 2);
}

TEST_F(Windows, InformationWindowCountsRecordsAndRefusesAnUnreadableTable) {
  {
    DAT_WND w(&shell);
    ASSERT_TRUE(w.SETUP(path + "DEVUDAZI.DBF"));
    EXPECT_EQ(text(w, "TXT3"), "DBFCDX");
    EXPECT_EQ(text(w, "TXT5"), "3");
  }
  // A file that has a .DBF name but holds plain text, so SETUP must fail and show one box naming
  // the path.
  test::writeFile(path + "KAPUTT.DBF", "keine Tabelle");
  DAT_WND w(&shell);
  EXPECT_FALSE(w.SETUP(path + "KAPUTT.DBF"));
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_TRUE(test::boxes().shown().first().text.contains(path + "KAPUTT.DBF"));
}

// REORG on a shared data folder (2775, the office group) whose examinee
// table is a colleague's (0664): whatever the clerk's umask (022 or 000),
// the reorganised table and its memo file get the data folder's group and
// group write, never world write or a set-id bit, and the colleague can
// still save (open the table for writing).
TEST_F(Windows, AReorganisedTableKeepsTheDataFoldersGroupWriteWhateverTheUmask) {
  // Changing ownership to another user needs root, so without it the test is skipped.
  if (!test::canPlayOtherUser()) GTEST_SKIP() << "needs root to play the colleague";
  const QByteArray folder = QFile::encodeName(dir.path());
  ASSERT_EQ(::chown(folder.constData(), 0, test::kOfficeGid), 0);
  // The folder gets the office group with mode 02775, where the set-group-id bit makes new files
  // inherit the folder's group.
  ASSERT_EQ(::chmod(folder.constData(), 02775), 0);
  const QStringList files = QDir(dir.path()).entryList(QStringList{"DEVUDAZI.*"}, QDir::Files);
  ASSERT_FALSE(files.isEmpty());
  // Each round first gives every DEVUDAZI file back to the colleague with mode 0664, so the second
  // umask starts from the same state as the first.
  for (const mode_t umask : {mode_t(022), mode_t(000)}) {
    for (const QString& f : files) {
      const QByteArray p = QFile::encodeName(path + f);
      ASSERT_EQ(::chown(p.constData(), test::kColleagueUid, test::kOfficeGid), 0);
      ASSERT_EQ(::chmod(p.constData(), 0664), 0);
    }
    // The window is destroyed inside the block before the umask is restored, so the reorganisation
    // itself runs under the tested umask.
    const mode_t saved = qv::os::setProcessUmask(umask);
    {
      REORG_WND w(&shell);
      w.SETUP();
      pick(w, "LST1", "DEVUDAZI");
      pick(w, "LST2", "NAME");
      w.PSHOK();
    }
    qv::os::setProcessUmask(saved);
    EXPECT_EQ(names(), (QStringList{"Albers", "Meier", "Zander"}));
    for (const QString& f : QDir(dir.path()).entryList(QStringList{"DEVUDAZI.*"}, QDir::Files)) {
      struct stat st {};
      ASSERT_EQ(::stat(QFile::encodeName(path + f).constData(), &st), 0);
      // Masking with 07777 keeps the set-id and sticky bits, so any of them left set would fail
      // the 0664 check.
      EXPECT_EQ(st.st_mode & 07777, 0664u) << f.toStdString() << " umask " << umask;
      EXPECT_EQ(st.st_gid, test::kOfficeGid) << f.toStdString();
      EXPECT_TRUE(test::canWriteAs(test::kColleagueUid, test::kOfficeGid, path + f)) << f.toStdString() << " umask " << umask;
    }
    // The helper must report nothing for the folder under either umask.
    EXPECT_EQ(test::openOrSetIdModes(dir.path()).join(u'\n').toStdString(), "") << "umask " << umask;
  }
}
