// Wait box, self-closing notice and progress dialog.
#include "platform/base/clock.h"
#include "dialogs/dlgfeedback.h"
#include "settings/globals.h"
#include "dialogs/spot_wnd.h"
#include "dialogs/warte_wnd.h"
#include "testsupport/screenshot.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QTimerEvent>
#include <gtest/gtest.h>

using namespace qv;

namespace {

QString textOf(desktop::Dialog& d, const char* name) { return d.controlAs<QLabel>(QLatin1String(name))->text(); }

class FeedbackTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetGlobals();
    base::setFixedNow(QDateTime(QDate(2024, 5, 6), QTime(10, 0, 0)));
  }
  void TearDown() override {
    base::setFixedNow(QDateTime());
    SPOT_WND::setDelayForTests(0);
  }
  // Moves the fixed clock on by seconds.
  static void tick(int seconds) { base::setFixedNow(base::now().addSecs(seconds)); }
};

TEST_F(FeedbackTest, WaitBoxShowsGivenOrDefaultText) {
  struct Case { QString given, shown; WARTE_WND::Form form = WARTE_WND::Haupt; } cases[] = {
      {QString(), QStringLiteral("bitte warten, Daten werden gesucht und berechnet !")},
      {QStringLiteral(""), QStringLiteral("bitte warten, Daten werden gesucht und berechnet !")},
      {QStringLiteral("Datei-Reorganisation"), QStringLiteral("Datei-Reorganisation")},
      {QString(), QStringLiteral("bitte warten  Herunterladen der Daten"), WARTE_WND::Druck},
      {QStringLiteral("Datei-Reorganisation"), QStringLiteral("Datei-Reorganisation"), WARTE_WND::Druck},
  };
  for (const Case& c : cases) {
    WARTE_WND box(nullptr, c.given, c.form);
    EXPECT_EQ(box.text(), c.shown);
    const QFont f = box.controlAs<QLabel>(QStringLiteral("TXT1"))->font();
    EXPECT_EQ(f.bold() && f.italic(), c.form == WARTE_WND::Druck);
  }
  WARTE_WND box(nullptr, QStringLiteral("Prüflinge auslagern\r\nbitte warten !"));
  EXPECT_FALSE(test::screenshot(&box, QStringLiteral("WARTE_WND")).isEmpty());
}

TEST_F(FeedbackTest, WaitGuardShowsAndEndsTheBox) {
  WARTE_WND* box = nullptr;
  {
    WarteGuard guard(nullptr, QStringLiteral("Bitte warten, Datenbank-Durchlauf"));
    box = guard.box();
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isEnded());
  }
  // The box is gone with the scope; nothing left on screen.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible() && w->objectName() == "WARTE_WND");
}

TEST_F(FeedbackTest, NoticeClosesItselfWithoutUserAction) {
  SPOT_WND::setDelayForTests(30);
  SPOT_WND spot(nullptr, QStringLiteral("Hinweis"), QStringLiteral("Geänderte Daten wurden gespeichert !"));
  EXPECT_EQ(spot.windowTitle(), QStringLiteral("Hinweis"));
  EXPECT_EQ(spot.text(), QStringLiteral("Geänderte Daten wurden gespeichert !"));
  test::screenshot(&spot, QStringLiteral("SPOT_WND"));
  bool watchdogFired = false;
  QTimer::singleShot(5000, &spot, [&] { watchdogFired = true; spot.ENDDIALOG(); });
  spot.SHOW();
  EXPECT_FALSE(watchdogFired);
  EXPECT_TRUE(spot.isEnded());
}

TEST_F(FeedbackTest, NoticeWaitsOneSecondAndAnyTimerMessageEndsIt) {
  SPOT_WND spot(nullptr, QStringLiteral("Hinweis"));
  EXPECT_EQ(spot.delayMs(), 1000);
  EXPECT_EQ(spot.text(), QString());
  // A timer message of whatever id ends the notice.
  QTimer::singleShot(0, &spot, [&] {
    QTimerEvent te(4711);
    QCoreApplication::sendEvent(&spot, &te);
  });
  spot.SHOW();
  EXPECT_TRUE(spot.isEnded());
}

TEST_F(FeedbackTest, NoticeClosedByHandLeavesNoTimerBehind) {
  SPOT_WND::setDelayForTests(20);
  SPOT_WND spot(nullptr, QStringLiteral("Hinweis"), QStringLiteral("x"));
  QTimer::singleShot(0, &spot, [&] { spot.close(); });
  spot.SHOW();
  EXPECT_TRUE(spot.isEnded());
  QTest::qWait(60);  // the stopped timer must not fire into the ended notice
  EXPECT_TRUE(spot.isEnded());
}

// With COUNT 1000 and UPDATEBAR 1..1000 the texts are rewritten only when the
// whole-number bar position moves: about a hundred times, ending at "100 %".
// The clock moves on a second per step, so every rewrite of the time shows.
TEST_F(FeedbackTest, ProgressRewritesAboutAHundredTimesAndEndsAtHundred) {
  DLGFEEDBACK dlg(nullptr);
  dlg.CAPTION(QStringLiteral("Indiziere Datenbanken Prüfung"));
  dlg.COUNT(1000);
  dlg.LASTREC(1000);
  dlg.SHOW(desktop::Dialog::Modeless);
  int timeRewrites = 0, percentRewrites = 0;
  QString lastTime, lastPercent;
  for (std::uint32_t i = 1; i <= 1000; ++i) {
    tick(1);
    ASSERT_TRUE(dlg.UPDATEBAR(i));
    const QString t = textOf(dlg, "TXT1"), p = textOf(dlg, "TXTPERCENT");
    if (t != lastTime) ++timeRewrites, lastTime = t;
    if (p != lastPercent) ++percentRewrites, lastPercent = p;
  }
  EXPECT_GE(timeRewrites, 99);
  EXPECT_LE(timeRewrites, 101);
  EXPECT_EQ(percentRewrites, timeRewrites);
  EXPECT_EQ(textOf(dlg, "TXTPERCENT"), QStringLiteral("100 %"));
  EXPECT_EQ(dlg.controlAs<QProgressBar>("BARFEEDBACK")->value(), 100);
  EXPECT_EQ(textOf(dlg, "TXT3"), QStringLiteral("1000"));
  // The last rewrite came at step 1000, 1000 seconds after the start.
  EXPECT_EQ(textOf(dlg, "TXT1"), QStringLiteral("00:16:40"));
  dlg.ENDDIALOG();
}

TEST_F(FeedbackTest, ProgressTextsFollowTheOperations) {
  DLGFEEDBACK dlg(nullptr);
  dlg.COUNT(0);  // stored as 1
  EXPECT_EQ(dlg.COUNT(), 1u);
  dlg.COUNT(200);
  dlg.SHOW(desktop::Dialog::Modeless);

  // UPDATETEXT: text, time and count; the bar stays.
  tick(5);
  EXPECT_TRUE(dlg.UPDATETEXT(QStringLiteral("Prüfung der Wiederholer-Folge"), QStringLiteral("17")));
  EXPECT_EQ(textOf(dlg, "TXTFEEDBACK"), QStringLiteral("Prüfung der Wiederholer-Folge"));
  EXPECT_EQ(textOf(dlg, "TXT2"), QStringLiteral("17"));
  EXPECT_EQ(textOf(dlg, "TXT1"), QStringLiteral("00:00:05"));

  // UPDATE with a text moves the bar and replaces the text.
  tick(1);
  EXPECT_TRUE(dlg.UPDATE(50, QStringLiteral("Satz 50")));
  EXPECT_EQ(textOf(dlg, "TXTFEEDBACK"), QStringLiteral("Satz 50"));
  EXPECT_EQ(textOf(dlg, "TXTPERCENT"), QStringLiteral("25 %"));
  // UPDATE without a text keeps the previous one, also when the bar moves.
  EXPECT_TRUE(dlg.UPDATE(100));
  EXPECT_EQ(textOf(dlg, "TXTFEEDBACK"), QStringLiteral("Satz 50"));
  EXPECT_EQ(textOf(dlg, "TXTPERCENT"), QStringLiteral("50 %"));
  // Same position: the text is not replaced.
  EXPECT_TRUE(dlg.UPDATE(101, QStringLiteral("Satz 101")));
  EXPECT_EQ(textOf(dlg, "TXTFEEDBACK"), QStringLiteral("Satz 50"));

  // Without per cent, UPDATEBAR moves the bar but leaves time and per cent;
  // UPDATE still refreshes the time.
  dlg.PERCENT(false);
  tick(10);
  EXPECT_TRUE(dlg.UPDATEBAR(150));
  EXPECT_EQ(dlg.controlAs<QProgressBar>("BARFEEDBACK")->value(), 75);
  EXPECT_EQ(textOf(dlg, "TXTPERCENT"), QStringLiteral("50 %"));
  EXPECT_EQ(textOf(dlg, "TXT1"), QStringLiteral("00:00:06"));
  EXPECT_TRUE(dlg.UPDATE(160));
  EXPECT_EQ(textOf(dlg, "TXT1"), QStringLiteral("00:00:16"));

  // Past the total the bar stands full.
  dlg.PERCENT(true);
  EXPECT_TRUE(dlg.UPDATEBAR(999));
  EXPECT_EQ(dlg.controlAs<QProgressBar>("BARFEEDBACK")->value(), 100);
  EXPECT_EQ(textOf(dlg, "TXTPERCENT"), QStringLiteral("100 %"));
  dlg.ENDDIALOG();
}

TEST_F(FeedbackTest, ElapsedTimeRunsPastMidnight) {
  base::setFixedNow(QDateTime(QDate(2024, 5, 6), QTime(23, 59, 50)));
  DLGFEEDBACK dlg(nullptr);
  base::setFixedNow(QDateTime(QDate(2024, 5, 7), QTime(0, 0, 20)));
  EXPECT_EQ(dlg.elapsed(), QStringLiteral("00:00:30"));
}

TEST_F(FeedbackTest, ProgressCountsBeyondThirtyTwoBitsOfPercent) {
  DLGFEEDBACK dlg(nullptr);
  dlg.COUNT(100000000u);
  EXPECT_TRUE(dlg.UPDATEBAR(50000000u));  // 5e9 would overflow 32 bits
  EXPECT_EQ(dlg.controlAs<QProgressBar>("BARFEEDBACK")->value(), 50);
}

// A long run whose bar stands still (a million records, one per cent is ten
// thousand calls) still hears the Cancel button: the events run at least
// every few hundredths of a second between the bar's moves.
TEST_F(FeedbackTest, ACancelIsHeardWhileTheBarStandsStill) {
  DLGFEEDBACK dlg(nullptr);
  dlg.COUNT(1000000);
  dlg.SHOW(desktop::Dialog::Modeless);
  ASSERT_TRUE(dlg.UPDATEBAR(1));
  QTimer::singleShot(0, &dlg, [&] { QTest::mouseClick(dlg.controlAs<QPushButton>("PSHCANCEL"), Qt::LeftButton); });
  QElapsedTimer spent;
  spent.start();
  bool going = true;
  for (std::uint32_t i = 2; going && !spent.hasExpired(10000); ++i) going = dlg.UPDATEBAR(2 + i % 3);
  EXPECT_FALSE(going) << "the click was never heard";
  EXPECT_TRUE(G().GLABBRUCH);
}

TEST_F(FeedbackTest, CancelButtonStopsTheLoopAndSetsTheProgramFlag) {
  DLGFEEDBACK dlg(nullptr);
  dlg.COUNT(10);
  dlg.SHOW(desktop::Dialog::Modeless);
  EXPECT_TRUE(dlg.UPDATE(1, QStringLiteral("läuft")));
  QTest::mouseClick(dlg.controlAs<QPushButton>("PSHCANCEL"), Qt::LeftButton);
  EXPECT_TRUE(G().GLABBRUCH);
  EXPECT_TRUE(dlg.isEnded());
  EXPECT_EQ(dlg.result(), 99);
  EXPECT_FALSE(dlg.UPDATE(2));
  EXPECT_FALSE(dlg.UPDATEBAR(3));
  EXPECT_FALSE(dlg.UPDATETEXT(QStringLiteral("x")));
  dlg.ENDDIALOG();  // the caller's end after the button's: harmless
  EXPECT_EQ(dlg.result(), 99);
  EXPECT_FALSE(dlg.isVisible());
}

TEST_F(FeedbackTest, EscStopsTheLoopEvenWithCancelDisabledButLeavesTheProgramFlag) {
  for (bool canCancel : {true, false}) {
    resetGlobals();
    DLGFEEDBACK dlg(nullptr);
    dlg.CANCEL(canCancel);
    dlg.COUNT(10);
    dlg.SHOW(desktop::Dialog::Modeless);
    EXPECT_EQ(dlg.control("PSHCANCEL")->isEnabled(), canCancel);
    EXPECT_TRUE(dlg.UPDATEBAR(1));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.UPDATEBAR(2)) << canCancel;
    EXPECT_FALSE(G().GLABBRUCH);
    dlg.ENDDIALOG();
    dlg.ENDDIALOG();
    EXPECT_FALSE(dlg.isVisible());
  }
}

TEST_F(FeedbackTest, DisabledCancelButtonDoesNothing) {
  DLGFEEDBACK dlg(nullptr);
  dlg.CANCEL(false);
  dlg.COUNT(10);
  dlg.PSHCANCEL();
  EXPECT_TRUE(dlg.UPDATE(1));
  EXPECT_FALSE(G().GLABBRUCH);
  EXPECT_FALSE(dlg.isEnded());
}

TEST_F(FeedbackTest, ProgressScreenshot) {
  DLGFEEDBACK dlg(nullptr);
  dlg.CAPTION(QStringLiteral("Indiziere Datenbanken Prüfung"));
  dlg.COUNT(1245);
  dlg.LASTREC(1245);
  tick(83);
  dlg.UPDATETEXT(QStringLiteral("Indiziere Datenbank DEVUDAZI\nSchlüssel INNAME"), QStringLiteral("523"));
  dlg.UPDATE(523);
  dlg.SHOW(desktop::Dialog::Modeless);
  EXPECT_FALSE(test::screenshot(&dlg, QStringLiteral("FEEDB_WND")).isEmpty());
  dlg.ENDDIALOG();
}

} // namespace
