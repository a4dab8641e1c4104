// The chain identifier editor: listing a chain, the number proposals, the
// rewrite and its refusals, the hand-back by double click, its two openers.
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "records/avnrwechsel.h"
#include "records/chainids.h"
#include "tables/attempts_testing.h"
#include "tables/opendb.h"
#include "records/avnrdat_wnd.h"
#include "records/edit_persnr_wnd.h"
#include "records/numberchange_testing.h"
#include "records/przu_wnd.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace qv;
using records::testing::putRecord;
using Col = EDIT_PERSNR_WND::Column;

namespace {

struct Owner : QWidget, desktop::Window {
  QWidget* widget() override { return this; }
};
struct Taker : Owner, FolgesatzOwner {
  void setFOLGESATZ(quint32 recno) override { taken.push_back(recno); }
  QVector<quint32> taken;
};

class ChainEditor : public ::testing::Test {
protected:
  QTemporaryDir dir;
  Owner owner;
  const QString stem = QStringLiteral("20230101_101010_000017");

  // Records 17, 40 and 41 are one examinee (contract 4711); the others are strangers.
  void SetUp() override {
    records::testing::makeExamineeTable(dir);
    for (quint32 i = 1; i <= 41; ++i) {
      const bool chain = i == 17 || i >= 40;
      putRecord(0, {{"AVNR", chain ? QStringLiteral("4711") : QString::number(9000 + i)},
                    {"NAME", chain ? QStringLiteral("Adler") : QStringLiteral("Fremd%1").arg(i)},
                    {"PERSNR", chain ? QStringLiteral("A4711_000") : QStringLiteral("F%1_000").arg(9000 + i)},
                    {"TINDEX", QStringLiteral("20230101_101010_%1_00").arg(i, 6, 10, QLatin1Char('0'))}});
    }
    putRecord(40, {{"WH", "21"}, {"VRECNO", 17.0}, {"TINDEX", stem + "_01"}});
    putRecord(41, {{"WH", "22"}, {"VRECNO", 40.0}, {"TINDEX", stem + "_02"}});
    test::boxes().clear();
  }
  void TearDown() override { records::testing::endExamineeTest(); }
  QString field(quint32 r, const char* f) { return records::testing::storedField(dir, r, f); }
  static QString sle(EDIT_PERSNR_WND& w) { return w.controlAs<QLineEdit>("SLE1")->text(); }
  static bool on(QWidget* w) { return w->isEnabled(); }
  // Runs fn on the editor once it is the open modal window (the chain check
  // before it lets events run too).
  static void whenEditorOpen(std::function<void(EDIT_PERSNR_WND&)> fn) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
      auto* ed = qobject_cast<EDIT_PERSNR_WND*>(QApplication::activeModalWidget());
      if (!ed) return;
      timer->stop();
      timer->deleteLater();
      fn(*ed);
    });
    timer->start(5);
  }
  static QStringList recnos(const EDIT_PERSNR_WND& w) {
    QStringList out;
    for (const QStringList& r : w.rows()) out << r[Col::RECNO];
    return out;
  }
};

TEST_F(ChainEditor, ListsTheChainAndRewritesIt) {
  EDIT_PERSNR_WND w(&owner);
  ASSERT_TRUE(w.SETUP(40));
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Änderung der Personalnummer für Adler"));
  EXPECT_EQ(recnos(w), (QStringList{"17", "40", "41"}));
  EXPECT_EQ(w.rows()[1][Col::WH], "1");
  EXPECT_EQ(w.rows()[2][Col::VRECNO], "40");
  EXPECT_EQ(w.list()->topLevelItemCount(), 3);
  EXPECT_EQ(sle(w), "A4711_000") << "an A number is proposed whole";
  EXPECT_TRUE(on(w.control("CHK1")));
  EXPECT_FALSE(on(w.control("PSHOK")));
  EXPECT_FALSE(test::screenshot(&w, "EDIT_PERSNR_WND").isEmpty());

  w.LISTVIEWMOUSEBUTTONDOWN(2);
  EXPECT_EQ(sle(w), "A4711_002") << "the chain check numbered the chain";
  EXPECT_TRUE(on(w.control("PSHOK")));
  w.controlAs<QCheckBox>("CHK1")->setChecked(true);
  w.BUTTONCLICK("CHK1");
  EXPECT_EQ(sle(w), "4711");

  // No writes nothing.
  test::boxes().answer(desktop::No);
  w.PSHOK();
  EXPECT_EQ(field(17, "PERSNR"), "A4711_000");
  EXPECT_EQ(test::boxes().shown().back().text,
            QString::fromUtf8("Soll aus dem gewählten Datensatz die Personalnummer\r\n4711\r\nmit zusätzlichem Praefix "
                              "'F' und Suffix '_00n'  und der Timestring in alle Datensätze des Prüflings übernommen "
                              "werden ?"));

  test::boxes().answer(desktop::Yes);
  w.PSHOK();
  const char* persnr[] = {"F4711_000", "F4711_001", "F4711_002"};
  const char* vrecno[] = {"0", "17", "40"};
  const quint32 recs[] = {17, 40, 41};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(field(recs[i], "PERSNR"), persnr[i]);
    EXPECT_EQ(field(recs[i], "TINDEX"), stem + QStringLiteral("_%1").arg(i, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(field(recs[i], "VRECNO"), vrecno[i]);
    EXPECT_EQ(w.rows()[i][Col::PERSNR], persnr[i]);
    EXPECT_EQ(w.list()->topLevelItem(i)->text(Col::PERSNR), persnr[i]);
  }
  EXPECT_EQ(test::boxes().shown().back().text, "Die Personalnummer und der TimeIndex wurden geschrieben.");
  EXPECT_FALSE(on(w.control("PSHOK")));
  EXPECT_TRUE(G().GLDATENGEAENDERT);

  // Only the time string: the personnel numbers stay.
  putRecord(17, {{"PERSNR", "C4711_000"}, {"TINDEX", ""}});
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  w.controlAs<QCheckBox>("CHK2")->setChecked(true);
  test::boxes().answer(desktop::Yes);
  w.PSHOK();
  EXPECT_EQ(field(17, "PERSNR"), "C4711_000");
  EXPECT_EQ(field(17, "TINDEX"), stem + "_00") << "the stem comes from the first record that has one";
  EXPECT_EQ(test::boxes().shown().back().text, "Der TimeIndex wurden geschrieben.");
}

TEST_F(ChainEditor, ARewriteStoppedAfterAnyWriteLeavesTheChainWholeOldOrNew) {
  // The three records' numbers, links and time indexes are one noted
  // change: stopped after any write, the next start finds the chain as it
  // was or wholly rewritten.
  const QString folder = dir.path() + u'/';
  const auto chain = [&] {
    QStringList out;
    for (quint32 r : {17u, 40u, 41u})
      out << field(r, "PERSNR") + "|" + field(r, "VRECNO") + "|" + field(r, "TINDEX") + "|" + field(r, "ZU1") + field(r, "ZU2");
    return out;
  };
  const auto start = test::snapshotTree(folder);
  const QStringList before = chain();
  xbase::detail::setWriteLimitForTests(1 << 30);
  ASSERT_EQ(records::rewriteChain(nullptr, {17, 40, 41}, "4711", false), records::ChainRewrite::Written);
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  DATABASECLOSE();
  const QStringList after = chain();
  // By hand: "F" + number + "_" + the place, links to the one before, the first record's stem.
  EXPECT_EQ(after[2].split('|')[0].trimmed(), "F4711_002");
  EXPECT_EQ(after[2].split('|')[1].trimmed(), "40");
  // The two records that get a follower are closed in the same change; the last stays open.
  EXPECT_EQ(after[0].split('|')[3], "truetrue");
  EXPECT_EQ(after[1].split('|')[3], "truetrue");
  EXPECT_EQ(after[2].split('|')[3], "falsefalse");
  ASSERT_NE(after, before);
  int olds = 0, news = 0;
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    tables::testkit::restoreTree(folder, start);
    xbase::detail::setWriteLimitForTests(n);
    records::rewriteChain(nullptr, {17, 40, 41}, "4711", false);
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    tables::testkit::startUp(folder);
    const QStringList now = chain();
    if (now == before) ++olds;
    else if (now == after) ++news;
    else ADD_FAILURE() << now.join(" ; ").toStdString();
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

TEST_F(ChainEditor, AfterACarryOverOfPointsOnlyTheRewriteClosesTheOldAttemptWithLineAndNotice) {
  // "nur Datenübernahme" carries the points and writes no link; the editor
  // opened on the old record lists it with the new one (same name and
  // postcode). The chain check at set-up closes an open old attempt itself;
  // one whose part 1 alone was closed it leaves as it is, so the rewrite,
  // which gives the old record its follower, closes it in both parts with
  // the chain check's line and notice. Expected texts by hand from the
  // closing rule: position 1, record 1, follower 2, chain of 2.
  struct Case {
    const char* what;
    bool closedPart1;
    QStringList setupNotices;  // texts of the boxes the set-up showed
    QString finalText;         // the editor's last box
  };
  const QString notice = "Adler" + QString(35, ' ') + "\r\n2\r\n\r\ngesperrt";
  const QString written = "Die Personalnummer und der TimeIndex wurden geschrieben.";
  const Case cases[] = {
      {"old attempt open", false, {notice}, written},
      {"old attempt closed in part 1 only", true, {},
       written + "\r\n\r\nFolge > 1< Satz >1 hat Folgesatz >2< - T1 und T2 wurde gesperrt.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    records::testing::endExamineeTest();
    QTemporaryDir d;
    records::testing::makeExamineeTable(d);
    putRecord(0, {{"AVNR", "1111"}, {"NAME", "Adler"}, {"PLZ", "12345"}, {"PERSNR", "A1111_000"},
                  {"TINDEX", "20230101_101010_000001_00"}, {"JAHR", "2023SO"}, {"GGW", "77,5"}, {"JAHR_G", "2023SO"},
                  {"GGW_G", "55,0"}, {"ZU1", c.closedPart1}});
    putRecord(0, {{"AVNR", "2222"}, {"NAME", "Adler"}, {"PLZ", "12345"}, {"JAHR", "2024SO"}});
    records::CarryOver req;
    req.oldRecNo = 1;
    req.newRecNo = 2;
    req.part2 = true;
    req.linkAndClose = false;
    ASSERT_TRUE(records::UEBERNAHME(&owner, req).success());
    const auto stored = [&](quint32 r, const char* f) { return records::testing::storedField(d, r, f); };
    ASSERT_EQ(stored(1, "ZU2"), "false");
    ASSERT_EQ(stored(2, "VRECNO"), "0");

    test::boxes().clear();
    EDIT_PERSNR_WND w(&owner);
    ASSERT_TRUE(w.SETUP(1));
    ASSERT_EQ(recnos(w), (QStringList{"1", "2"}));
    QStringList shown;
    for (const auto& b : test::boxes().shown()) shown << b.text;
    EXPECT_EQ(shown, c.setupNotices);

    test::boxes().clear();
    w.LISTVIEWMOUSEBUTTONDOWN(0);
    test::boxes().answer(desktop::Yes);
    w.PSHOK();
    EXPECT_EQ(stored(2, "VRECNO"), "1");
    EXPECT_EQ(stored(1, "ZU1"), "true");
    EXPECT_EQ(stored(1, "ZU2"), "true") << "an attempt with a follower is closed in both parts";
    EXPECT_EQ(stored(2, "ZU1"), "false");
    EXPECT_EQ(stored(2, "ZU2"), "false") << "the new record stays open";
    shown.clear();
    QStringList captions;
    for (const auto& b : test::boxes().shown()) {
      shown << b.text;
      captions << b.caption;
    }
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.back(), c.finalText);
    // The notice of the closing, once, between the question and the last box.
    EXPECT_EQ(shown.count(notice), c.closedPart1 ? 1 : 0);
    if (c.closedPart1) {
      ASSERT_EQ(captions.size(), 3);
      EXPECT_EQ(captions[1], "Hinweis");
      EXPECT_EQ(shown[1], notice);
    }
  }
}

TEST_F(ChainEditor, ProposalsClicksAndTyping) {
  putRecord(17, {{"PERSNR", "C4711_000"}});
  EDIT_PERSNR_WND w(&owner);
  ASSERT_TRUE(w.SETUP(41));
  EXPECT_EQ(sle(w), "4711") << "origin letter and contract number: the contract number";
  // The proposal rules themselves are tested with the chain rewrite.
  struct Case { int row; bool asAvnr; const char* proposal; } cases[] = {
      {1, false, "4711"}, {0, true, "4711"}, {2, false, "4711"}};
  for (const Case& c : cases) {
    w.controlAs<QCheckBox>("CHK1")->setChecked(c.asAvnr);
    w.LISTVIEWMOUSEBUTTONDOWN(c.row);
    EXPECT_EQ(sle(w), c.proposal) << c.row;
  }
  test::boxes().clear();
  w.LISTVIEWMOUSEBUTTONDOWN(-1);
  EXPECT_FALSE(on(w.control("PSHOK")));
  EXPECT_EQ(test::boxes().shown().back().text, "Warum klicken Sie in ein leeres Feld ?");
  w.controlAs<QLineEdit>("SLE1")->setText("99");
  w.EDITCHANGE();
  EXPECT_FALSE(on(w.control("PSHOK"))) << "typing needs a chosen row";
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  w.controlAs<QLineEdit>("SLE1")->setText("");
  w.EDITCHANGE();
  EXPECT_TRUE(on(w.control("PSHOK"))) << "emptying the field does not disable OK";
}

TEST_F(ChainEditor, RefusalsWriteNothing) {
  EDIT_PERSNR_WND w(&owner);
  ASSERT_TRUE(w.SETUP(41));
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  // Over 50 characters with prefix and counter.
  w.controlAs<QLineEdit>("SLE1")->setText(QString(46, u'9'));
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  w.PSHOK();
  EXPECT_EQ(field(17, "PERSNR"), "A4711_000");
  EXPECT_TRUE(test::boxes().shown().back().text.startsWith("Die Personalnummer ist zu lang"));
  EXPECT_EQ(sle(w), QString(46, u'9')) << "what was typed stays";
  EXPECT_FALSE(G().GLDATENGEAENDERT);

  // Another workstation holds the last record of the chain.
  tables::setRetryWait([] {});
  w.controlAs<QLineEdit>("SLE1")->setText("4711");
  {
    auto other = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, false});
    ASSERT_TRUE(other->lockRecord(41));
    test::boxes().answer(desktop::Yes);
    for (int i = 0; i < 3; ++i) test::boxes().answer(desktop::No);
    w.PSHOK();
  }
  EXPECT_EQ(field(17, "PERSNR"), "A4711_000");
  EXPECT_EQ(field(40, "TINDEX"), stem + "_01");
  EXPECT_EQ(test::boxes().shown().back().text,
            QString::fromUtf8("Ein Datensatz des Prüflings konnte nicht verriegelt werden.\r\nEs wurde nichts geschrieben."));
  EXPECT_FALSE(G().GLDATENGEAENDERT);
  EXPECT_TRUE(on(w.control("PSHOK")));
}

TEST_F(ChainEditor, DoubleClickHandsTheRecordToAnOwnerThatTakesIt) {
  Taker taker;
  {
    EDIT_PERSNR_WND w(&taker);
    ASSERT_TRUE(w.SETUP(17));
    w.LISTVIEWMOUSEBUTTONDOUBLECLICK(-1);
    EXPECT_FALSE(w.isEnded());
    w.LISTVIEWMOUSEBUTTONDOUBLECLICK(2);
    EXPECT_TRUE(w.isEnded());
    EXPECT_EQ(taker.taken, (QVector<quint32>{41}));
  }
  EDIT_PERSNR_WND w(&owner);
  ASSERT_TRUE(w.SETUP(17));
  w.LISTVIEWMOUSEBUTTONDOUBLECLICK(1);
  EXPECT_FALSE(w.isEnded()) << "the additional-data dialog takes no record";
}

TEST_F(ChainEditor, NoTableShowsNoEntry) {
  DATABASECLOSE();
  ASSERT_TRUE(QFile::remove(dir.filePath("DEVUDAZI.DBF")));
  EDIT_PERSNR_WND w(&owner);
  ASSERT_TRUE(w.SETUP(17));
  ASSERT_EQ(w.list()->topLevelItemCount(), 1);
  EXPECT_EQ(w.list()->topLevelItem(0)->text(0), "kein Eintrag");
  EXPECT_FALSE(on(w.list()));
  EXPECT_FALSE(on(w.control("SLE1")));
  EXPECT_FALSE(on(w.control("CHK1")));
}

// The editor opened from its two windows: a double click in the number-change
// window's chain display loads that record as the new one; in the
// additional-data dialog it does nothing.
TEST_F(ChainEditor, Openers) {
  putRecord(17, {{"GGW", "55"}, {"JAHR", "2023SO"}});
  AVNRDAT_WND avnr(&owner);
  setAvnrPicker([](AVNRDAT_WND& w, int mode) {
    if (mode == 1) w.setUPDATE1({"Adler", "4711", "17"});
  });
  avnr.SETUP();
  avnr.PSHPRUEFLALT();
  ASSERT_TRUE(avnr.control("PSHMERGEDIALOG")->isEnabled());
  QString title;
  whenEditorOpen([&](EDIT_PERSNR_WND& ed) {
    title = ed.windowTitle();
    ed.LISTVIEWMOUSEBUTTONDOUBLECLICK(2);
  });
  avnr.PSHMERGEDIALOG();
  setAvnrPicker({});
  EXPECT_EQ(title, QString::fromUtf8("Änderung der Personalnummer für Adler"));
  EXPECT_EQ(avnr.newRecNo(), 41u);
  EXPECT_EQ(avnr.controlAs<QLabel>("TXT15")->text(), "41");
  EXPECT_TRUE(avnr.control("PSHMERGEDIALOG")->isEnabled());

  PRZU_WND przu(&owner);
  ASSERT_TRUE(przu.SETUP(40));
  ASSERT_TRUE(przu.control("PSHEDIT")->isEnabled());
  bool stayed = false;
  whenEditorOpen([&](EDIT_PERSNR_WND& ed) {
    ed.LISTVIEWMOUSEBUTTONDOUBLECLICK(0);
    stayed = !ed.isEnded();
    ed.PSHCANCEL();
  });
  przu.PSHEDIT();
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(przu.control("PSHEDIT")->isEnabled());
}

} // namespace

