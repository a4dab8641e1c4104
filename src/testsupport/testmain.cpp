// main() of every test executable: an offscreen QApplication with the German
// locale, and scripted answers for every box, cleared before each test.
#include "platform/desktop/application.h"
#include "platform/desktop/layoutcheck.h"
#include "platform/desktop/window.h"
#include "platform/os/datagate.h"
#include "testsupport/testenv.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QWidget>
#include <QTemporaryDir>
#include <QFile>

#include <memory>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace {
// Every window of the system that a test shows is checked as its user meets
// it (the controls reachable by the mouse, the texts whole); a fault fails
// the running test and names the window and the control.
class CheckShownWindows : public QObject {
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && w->isWindow() && dynamic_cast<qv::desktop::Window*>(w))
        for (const QString& fault : qv::desktop::layoutFaults(w))
          ADD_FAILURE() << "window " << w->objectName().toStdString() << " (shown): " << fault.toStdString();
    }
    return false;
  }
};

// Every test skipped: the tests of a FUSE mount without one.
class SkipAll : public ::testing::Environment {
public:
  void SetUp() override { GTEST_SKIP() << "no FUSE mount (QV_FUSE_DIR) for these tests"; }
};

class ClearBoxes : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { qv::test::boxes().clear(); }
};
} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The variant a test runs in (one variable, as CTest sets it): the
  // variables its parts and the helper programs it starts read.
  const QByteArray variant = qgetenv("QV_TEST_VARIANT");
  if (variant == "rename-flags-refused" || variant == "links-refused") qputenv("QV_TEST_REFUSE_RENAME_FLAGS", "1");
  if (variant == "links-refused") qputenv("QV_TEST_REFUSE_HARD_LINKS", "1");
  if (variant == "on-fuse") qputenv("QV_TEST_ON_FUSE", "1");
  // Never touch the real settings store of the user who runs the tests.
  QTemporaryDir registry;
  if (qEnvironmentVariableIsEmpty("QV_REGISTRY_DIR")) qputenv("QV_REGISTRY_DIR", registry.path().toLocal8Bit());
  // The tests' folders on a FUSE mount (a file server's way: no birth time,
  // no rename flags); the private store stays on the local disk, as in an
  // office where only the data path lies on the server.
  const bool onFuse = !qEnvironmentVariableIsEmpty("QV_TEST_ON_FUSE");
  const QString fuseDir = qEnvironmentVariable("QV_FUSE_DIR");
  // A folder of this run's own there (open to the other users the tests
  // play, as /tmp is): what a killed child leaves hidden there is this run's.
  std::unique_ptr<QTemporaryDir> onMount;
  if (onFuse && !fuseDir.isEmpty() && QDir(fuseDir).exists()) {
    onMount = std::make_unique<QTemporaryDir>(fuseDir + QStringLiteral("/qv-XXXXXX"));
    if (onMount->isValid() && ::chmod(QFile::encodeName(onMount->path()).constData(), 01777) == 0)
      qputenv("TMPDIR", onMount->path().toLocal8Bit());
    else
      qputenv("TMPDIR", fuseDir.toLocal8Bit());
  }
  // As on a file server that refuses the no-replace and exchange renames (and,
  // with the second variable, hard links).
  if (!qEnvironmentVariableIsEmpty("QV_TEST_REFUSE_RENAME_FLAGS")) qv::os::detail::setRenameFlagsRefusedForTests(true);
  if (!qEnvironmentVariableIsEmpty("QV_TEST_REFUSE_HARD_LINKS")) qv::os::detail::setHardLinksRefusedForTests(true);
  ::testing::InitGoogleTest(&argc, argv);
  if (onFuse && (fuseDir.isEmpty() || !QDir(fuseDir).exists())) ::testing::AddGlobalTestEnvironment(new SkipAll);
  QApplication app(argc, argv);
  qv::desktop::installGermanLocale(app);
  qv::desktop::installHouseFont(app);
  qv::test::boxes();
  ::testing::UnitTest::GetInstance()->listeners().Append(new ClearBoxes);
  CheckShownWindows checkShown;
  app.installEventFilter(&checkShown);
  return RUN_ALL_TESTS();
}
