#include "settings/geometry.h"

#include "platform/desktop/dialog.h"
#include "platform/registry/store.h"
#include "settings/globals.h"
#include "testsupport/testenv.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

class GeometryTest : public ::testing::Test {
protected:
  void SetUp() override { resetGlobals(); }
  void TearDown() override { setScreenMetrics({}); }
  test::RegistrySandbox sandbox;
};

TEST_F(GeometryTest, StoredPlaceIsCorrectedBeforeUse) {
  setScreenMetrics({1920, 1080, 1920, 1080});
  EXPECT_EQ(FENSTERPOS(2500, 100, 800, 600), QPoint(0, 0));  // beyond the only monitor
  EXPECT_EQ(FENSTERPOS(100, 700, 800, 600), QPoint(100, 480));
  EXPECT_EQ(FENSTERPOS(1500, 100, 800, 600), QPoint(1120, 100));

  setScreenMetrics({3840, 1080, 1920, 1080});
  EXPECT_EQ(FENSTERPOS(2500, 100, 800, 600), QPoint(2500, 100));
  EXPECT_EQ(FENSTERPOS(3500, 100, 800, 600), QPoint(3040, 100));
}

TEST_F(GeometryTest, MovedWindowsAreBroughtBackWhenAsked) {
  setScreenMetrics({1920, 1080, 1920, 1080});
  desktop::Dialog d(nullptr, "TEST_WND", "Test", QSize());
  d.resize(300, 400);
  d.show();
  const int fw = d.frameGeometry().width(), fh = d.frameGeometry().height();
  auto place = [&](int x, int y) {
    d.move(x, y);
    return d.frameGeometry().topLeft();
  };
  struct Case { bool wndMove; bool force; QPoint from; QPoint want; };
  const Case cases[] = {
      {false, false, {-50, 100}, {0, 100}},
      {true, false, {-50, 100}, {-50, 100}},      // moving is allowed: stays where it was dropped
      {true, true, {-50, 100}, {0, 100}},
      {false, false, {100, 1080 + 250 - fh}, {100, 1080 - fh / 2}},  // bottom 250 below the screen
      {false, false, {100, 1080 + 150 - fh}, {100, 1080 + 150 - fh}},
      {false, false, {1800, 100}, {1920 - fw, 100}},
  };
  for (const auto& c : cases) {
    G().GLWNDMOVE = c.wndMove;
    const QPoint from = place(c.from.x(), c.from.y());
    ASSERT_EQ(from, c.from);
    FENSTERPOSNEW(&d, c.force);
    EXPECT_EQ(d.frameGeometry().topLeft(), c.want) << c.from.x() << "," << c.from.y();
  }
}

TEST_F(GeometryTest, PlaceAndSizeAreStoredPerWindow) {
  desktop::Dialog d(nullptr, "INFOMLE_WND", "Bericht", QSize());
  EXPECT_EQ(HOLEWINDOWPARAM(&d), (QVector<int>{0, 0, 0, 0}));
  SAVEWINDOWPARAM(&d, {"10", "20", "880", "660"});
  EXPECT_EQ(HOLEWINDOWPARAM(&d), (QVector<int>{10, 20, 880, 660}));
  auto key = registry::Key::open(registry::Root::CurrentUser, "Software\\MERAT\\Daduzadiredadure\\INFOMLE_WND");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->value("Breite"), "880");

  SAVEWINDOWPARAM(&d, {"3000000000", "-99999999999999999999", "2147483648", "-2147483649"});
  EXPECT_EQ(HOLEWINDOWPARAM(&d), (QVector<int>{2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1}))
      << "clamped to the range of the value, not wrapped";

  d.resize(880, 330);
  EXPECT_DOUBLE_EQ(HOLEWINDOWMULTIX(&d, 440), 2.0);
  EXPECT_DOUBLE_EQ(HOLEWINDOWMULTIY(&d, 330), 1.0);
}

} // namespace
