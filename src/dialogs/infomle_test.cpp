// Text report viewer: dynamic layout, minimum size and stored geometry.
#include "settings/geometry.h"
#include "settings/globals.h"
#include "dialogs/infomle_wnd.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Each test starts from reset globals and fixed screen metrics of 1920x1080, so the scale factors
// behind the designed size come out the same in every run. The metrics are cleared again in
// TearDown.
class Viewer : public ::testing::Test {
protected:
  void SetUp() override {
    resetGlobals();
    setScreenMetrics({1920, 1080, 1920, 1080});
  }
  void TearDown() override { setScreenMetrics({}); }
  static QRect geo(INFOMLE_WND& w, const char* name) { return w.control(QLatin1String(name))->geometry(); }
  // Delivers pending show and resize events, so geometries are read after the layout has reacted
  // to them.
  static void settle() { QCoreApplication::processEvents(); }
  test::RegistrySandbox sandbox;
};

TEST_F(Viewer, ControlsFollowTheSizeAndComeBackExactly) {
  INFOMLE_WND w(nullptr);
  w.SETUP(QStringLiteral("Zeile 1\r\nZeile 2"));
  w.SHOW(desktop::Dialog::Modeless);
  settle();
  const QSize start = w.size();
  // These are the reference geometries. Every later resize is checked as an exact offset from
  // them.
  const QRect text = geo(w, "MLE1"), button = geo(w, "PSHCANCEL"), label = geo(w, "TXT1");
  // The text fills the window; the button sits in the lower right corner.
  EXPECT_LT(text.right(), button.left() + button.width());
  EXPECT_GT(button.bottom(), text.bottom());
  EXPECT_LE(button.right(), start.width());
  EXPECT_LE(button.bottom(), start.height());

  // Growing by 100x50 must move the X_AND_Y button by exactly (100, 50) and widen the
  // WIDTH_AND_HEIGHT text by the same amounts. TXT1 was never registered and must keep its place.
  w.resize(start + QSize(100, 50));
  settle();
  EXPECT_EQ(geo(w, "PSHCANCEL"), button.translated(100, 50));
  EXPECT_EQ(geo(w, "MLE1"), text.adjusted(0, 0, 100, 50));
  EXPECT_EQ(geo(w, "TXT1"), label) << "unregistered controls stay";

  // Many small steps add up.
  for (int i = 0; i < 10; ++i) w.resize(w.size() + QSize(7, 3));
  // Each step is an integer delta against the last client size, so ten steps out and ten back
  // cancel exactly and leave no rounding drift.
  for (int i = 0; i < 10; ++i) w.resize(w.size() - QSize(7, 3));
  w.resize(start);
  settle();
  EXPECT_EQ(geo(w, "PSHCANCEL"), button);
  EXPECT_EQ(geo(w, "MLE1"), text);
  w.ENDDIALOG();
}

TEST_F(Viewer, CannotBeMadeSmallerThanDesigned) {
  INFOMLE_WND w(nullptr);
  w.SHOW(desktop::Dialog::Modeless);
  const QSize designed = w.size();
  EXPECT_EQ(w.minimumWindowSize(), designed);
  const QRect button = geo(w, "PSHCANCEL");
  // The minimum size clamps the request, so the client size does not change, the delta is zero and
  // the button stays.
  w.resize(designed / 2);
  settle();
  EXPECT_EQ(w.size(), designed);
  EXPECT_EQ(geo(w, "PSHCANCEL"), button);
  w.ENDDIALOG();
}

TEST_F(Viewer, StoredSizeIsUsedOnlyWhenNotSmallerThanDesigned) {
  INFOMLE_WND probe(nullptr);
  const QSize designed = probe.size();
  // Each dimension opens at the largest of the stored, current and designed values. A stored
  // 300x200 gives the designed size; a stored width 80 over the designed one with height 100 keeps
  // the wider width but the designed height; 0x0 is ignored.
  struct Case { QSize stored; QSize opens; } cases[] = {
      {QSize(300, 200), designed},
      {designed + QSize(260, 150), designed + QSize(260, 150)},
      {QSize(designed.width() + 80, 100), QSize(designed.width() + 80, designed.height())},
      {QSize(0, 0), designed},
  };
  for (const Case& c : cases) {
    // The parameters are saved under the probe's window, and the new window reads them in its
    // constructor. The place 0,0 is not used, because a stored place needs both coordinates
    // nonzero.
    SAVEWINDOWPARAM(&probe, {"0", "0", QString::number(c.stored.width()), QString::number(c.stored.height())});
    INFOMLE_WND w(nullptr);
    // The expected button corner shows the layout is laid out against the opened size rather than
    // shifted afterwards.
    EXPECT_EQ(w.size(), c.opens) << c.stored.width() << "x" << c.stored.height();
    // The layout starts from the size it opens with.
    EXPECT_EQ(geo(w, "PSHCANCEL").bottomRight(), geo(probe, "PSHCANCEL").bottomRight() +
                                                     QPoint(c.opens.width() - designed.width(),
                                                            c.opens.height() - designed.height()));
  }
}

TEST_F(Viewer, ClosingStoresPlaceAndSizeForTheNextOpening) {
  QSize bigger;
  {
    INFOMLE_WND w(nullptr);
    w.SHOW(desktop::Dialog::Modeless);
    bigger = w.size() + QSize(120, 80);
    w.move(150, 120);
    w.resize(bigger);
    settle();
    // Esc reaches PSHCANCEL, which saves place and size before ending with result 2.
    QTest::keyClick(&w, Qt::Key_Escape);  // Esc closes like the button
    EXPECT_TRUE(w.isEnded());
    EXPECT_EQ(w.result(), 2);
  }
  INFOMLE_WND probe(nullptr);
  EXPECT_EQ(HOLEWINDOWPARAM(&probe), (QVector<int>{150, 120, bigger.width(), bigger.height()}));
  INFOMLE_WND again(nullptr);
  again.SHOW(desktop::Dialog::Modeless);
  settle();
  EXPECT_EQ(again.pos(), QPoint(150, 120));
  EXPECT_EQ(again.size(), bigger);
  again.ENDDIALOG();
}

TEST_F(Viewer, StoredPlaceOffTheScreenIsPulledBack) {
  // Both stored coordinates are nonzero, so the place is used, and FENSTERPOSNEW(this, true) at
  // first show brings it back to x = 0.
  G().GLWNDMOVE = true;  // the check is forced at opening whatever the setting
  INFOMLE_WND probe(nullptr);
  SAVEWINDOWPARAM(&probe, {"-300", "200", "0", "0"});
  INFOMLE_WND w(nullptr);
  w.SHOW(desktop::Dialog::Modeless);
  settle();
  EXPECT_EQ(w.pos(), QPoint(0, 200));
  w.ENDDIALOG();
}

TEST_F(Viewer, MinimisedWindowKeepsItsLayout) {
  INFOMLE_WND w(nullptr);
  w.SHOW(desktop::Dialog::Modeless);
  settle();
  const QSize start = w.size();
  const QRect button = geo(w, "PSHCANCEL");
  w.setWindowState(Qt::WindowMinimized);
  // While minimised, SETDYNCONTROLS returns before storing the new size. The 0x0 size therefore
  // leaves both the base and the controls untouched.
  w.SETDYNCONTROLS(false, QSize(0, 0));
  EXPECT_EQ(geo(w, "PSHCANCEL"), button);
  w.setWindowState(Qt::WindowNoState);
  // Restoring with the old size yields a zero delta against the kept base.
  w.SETDYNCONTROLS(false, start);
  EXPECT_EQ(geo(w, "PSHCANCEL"), button);
  w.ENDDIALOG();
}

TEST_F(Viewer, RecordNumberAndText) {
  struct Case { QString recno; QString shown; } cases[] = {{QString(), QString()}, {QStringLiteral("4711"), QStringLiteral("4711")}};
  for (const Case& c : cases) {
    INFOMLE_WND w(nullptr);
    // An empty record number leaves TXT1 as constructed. CRLF line ends arrive as plain newlines
    // in the read-only text.
    EXPECT_TRUE(w.SETUP(QStringLiteral("a\r\nb"), c.recno));
    EXPECT_EQ(w.controlAs<QLabel>("TXT1")->text(), c.shown);
    EXPECT_EQ(w.controlAs<QPlainTextEdit>("MLE1")->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_TRUE(w.controlAs<QPlainTextEdit>("MLE1")->isReadOnly());
  }
}

TEST(DynLayout, RulesAndWindowsWithoutLayout) {
  struct Case { const char* rule; QVector<DynAxis> axes; } cases[] = {
      {"X", {DynAxis::X}},
      {"Y", {DynAxis::Y}},
      {"X_AND_Y", {DynAxis::X, DynAxis::Y}},
      {"WIDTH", {DynAxis::WIDTH}},
      {"Y_AND_WIDTH", {DynAxis::Y, DynAxis::WIDTH}},
      {"HEIGHT", {DynAxis::HEIGHT}},
      {"X_AND_HEIGHT", {DynAxis::X, DynAxis::HEIGHT}},
      {"WIDTH_AND_HEIGHT", {DynAxis::WIDTH, DynAxis::HEIGHT}},
      {"DIAGONAL", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(dynAxes(QLatin1String(c.rule)), c.axes) << c.rule;
  // A window that lays out nothing: the rule does nothing.
  desktop::Dialog plain(nullptr, QStringLiteral("PLAIN"), QString(), QSize(100, 50));
  plain.buildControls({{QStringLiteral("SLE1"), 100, desktop::ControlKind::Edit, 5, 5, 50, 12, QString(), 0, {}}});
  const QRect before = plain.control("SLE1")->geometry();
  DYNALIGNMENT(plain.control("SLE1"), QStringLiteral("Y_AND_WIDTH"));
  plain.resize(300, 300);
  EXPECT_EQ(plain.control("SLE1")->geometry(), before);
}

// The sample text mixes CRLF lines, an empty line and umlauts, and shows a record number in the
// picture.
TEST_F(Viewer, Screenshot) {
  INFOMLE_WND w(nullptr);
  w.SETUP(QStringLiteral("Protokoll zur Anforderungs-Prüfung\r\n"
                         "Datum: 06.05.2024  Zeit: 10:00:00\r\n\r\n"
                         "Satz 17   Müller, Anna       2023SO  Teil 1: Anforderungen vollständig\r\n"
                         "Satz 42   Müller, Bernd      2023WI  Teil 1: Bereich 3 fehlt\r\n"
                         "Satz 311  Lüdenscheidt, Cäcilie 2024SO  Teil 2: Prüfer 2 fehlt\r\n"),
          QStringLiteral("311"));
  w.SHOW(desktop::Dialog::Modeless);
  EXPECT_FALSE(test::screenshot(&w, QStringLiteral("INFOMLE_WND")).isEmpty());
  w.ENDDIALOG();
}

} // namespace
