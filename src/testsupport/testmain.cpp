// main() of every test executable: an offscreen QApplication with the German
// locale, and scripted answers for every box, cleared before each test.
#include "platform/desktop/application.h"
#include "testsupport/testenv.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class ClearBoxes : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { qv::test::boxes().clear(); }
};
} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never touch the real settings store of the user who runs the tests.
  QTemporaryDir registry;
  if (qEnvironmentVariableIsEmpty("QV_REGISTRY_DIR")) qputenv("QV_REGISTRY_DIR", registry.path().toLocal8Bit());
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  qv::desktop::installGermanLocale(app);
  qv::desktop::installHouseFont(app);
  qv::test::boxes();
  ::testing::UnitTest::GetInstance()->listeners().Append(new ClearBoxes);
  return RUN_ALL_TESTS();
}
