// The entry-mode dialog: the pressed button of the current mode, a value
// outside 1 to 3, a choice that is stored and closes the dialog.
#include "entry/erfmod_wnd.h"

#include "settings/globals.h"
#include "settings/registry.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QRadioButton>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Drives ERFMOD_WND through the globals and a sandboxed registry; the fixture resets the globals
// around each test and reads the stored "ErfassModus" value back from HKCU. One test checks that
// SETUP checks the radio button of each mode and that clicking RB1 stores "1" and ends the dialog.
// The other checks that "0" shows RB3 and sets "3" in memory only.
class ErfMod : public ::testing::Test {
protected:
  test::RegistrySandbox registry;
  void SetUp() override { resetGlobals(); }
  void TearDown() override { resetGlobals(); }
  static QString stored() {
    return GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), QStringLiteral("ErfassModus"), false);
  }
};

TEST_F(ErfMod, ShowsTheModeAndStoresTheChoice) {
  for (const char* mode : {"1", "2", "3"}) {
    G().GCERFASSMODUS = QLatin1String(mode);
    ERFMOD_WND w(nullptr);
    ASSERT_TRUE(w.SETUP());
    EXPECT_TRUE(w.controlAs<QRadioButton>(QStringLiteral("RB") + mode)->isChecked()) << mode;
    EXPECT_FALSE(w.isEnded());
  }
  G().GCERFASSMODUS = "3";
  ERFMOD_WND w(nullptr);
  w.SETUP();
  test::screenshot(&w, "ERFMOD_WND");
  w.controlAs<QRadioButton>("RB1")->click();
  EXPECT_EQ(G().GCERFASSMODUS, "1");
  EXPECT_EQ(stored(), "1");
  EXPECT_TRUE(w.isEnded());
}

TEST_F(ErfMod, AValueOutsideTheModesBecomesThreeInMemoryOnly) {
  // The registry is seeded with "0" so the last check can show that neither SETUP nor PSHCANCEL
  // writes the corrected "3".
  SAVEREG_EINZELWERT(nullptr, "HKCU", QString(), "ErfassModus", "0");
  G().GCERFASSMODUS = "0";
  ERFMOD_WND w(nullptr);
  w.SETUP();
  EXPECT_TRUE(w.controlAs<QRadioButton>("RB3")->isChecked());
  EXPECT_EQ(G().GCERFASSMODUS, "3");
  w.PSHCANCEL();
  EXPECT_TRUE(w.isEnded());
  EXPECT_EQ(stored(), "0");
}

} // namespace
