#pragma once
// Test support of the start-up and main-window tests: a private environment per test (settings,
// window list, temp and cache folders, an installation made by our own
// installer) and a script that acts on modal dialogs as they open.
#include "platform/desktop/dialog.h"
#include "platform/os/process.h"
#include "platform/os/system.h"
#include "settings/globals.h"
#include "settings/paths.h"
#include "settings/settings.h"
#include "shell/appstart.h"
#include "shell/install.h"
#include "testsupport/testenv.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace qv::test {

// Moves one environment variable for the life of the object.
class EnvVar {
public:
  EnvVar(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)),
                                                       old_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~EnvVar() {
    if (had_) qputenv(name_, old_);
    else qunsetenv(name_);
  }

private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

// Everything a start-up touches, private to the test.
class ShellEnvironment {
public:
  ShellEnvironment()
      : windows_("QV_WINDOW_REGISTRY_DIR", (dir_.path() + QStringLiteral("/fenster")).toLocal8Bit()),
        cache_("XDG_CACHE_HOME", (dir_.path() + QStringLiteral("/cache")).toLocal8Bit()) {
    resetGlobals();
    // Fixed memory figures: a machine short of memory under parallel builds
    // would otherwise add the low-resources question to the single-instance check.
    os::setMemoryStatusForTest(os::MemoryStatus{16LL << 30, 12LL << 30, 0, 0});
    paths = installPaths(dir_.path() + QStringLiteral("/QV"));
    openHook_ = os::setOpenHook([this](const QString& p) {
      opened << p;
      return true;
    });
    startHook_ = os::setStartHook([this](const QString& program, const QStringList& args, const QString&) {
      started << (QStringList{program} + args).join(u' ');
      return true;
    });
  }
  ~ShellEnvironment() {
    os::setOpenHook(openHook_);
    os::setStartHook(startHook_);
    os::setMemoryStatusForTest(std::nullopt);
    resetGlobals();
  }
  // The installation of a newcomer: program files (without the program) and
  // the data path with its settings.
  void install() {
    QString error;
    ASSERT_TRUE(installProgramFiles(paths, QString(), &error)) << error.toStdString();
    ASSERT_TRUE(installUserData(paths, &error)) << error.toStdString();
  }
  QString path() const { return dir_.path(); }
  // The program-wide values as a start-up sets them for this installation.
  void startValues();

  InstallPaths paths;
  QStringList opened;   // documents, folders and addresses handed to the desktop
  QStringList started;  // programs started

private:
  QTemporaryDir dir_;
  RegistrySandbox registry_;
  EnvVar windows_, cache_;
  os::OpenHook openHook_;
  os::StartHook startHook_;
};

// Scripted boxes that also run an action when a box of a given caption is
// shown (for what happens between two steps of a start-up).
class ActingBoxes : public desktop::ScriptedInteraction {
public:
  ActingBoxes(QString caption, std::function<void()> action)
      : caption_(std::move(caption)), action_(std::move(action)) {}
  int message(QWidget* owner, const QString& caption, const QString& text, int style) override {
    if (caption == caption_ && action_) std::exchange(action_, nullptr)();
    return ScriptedInteraction::message(owner, caption, text, style);
  }

private:
  QString caption_;
  std::function<void()> action_;
};

// Acts on modal dialogs as they open: each step gets the next dialog that
// becomes the active modal widget. The names of the dialogs seen are kept.
class DialogScript : public QObject {
public:
  using Step = std::function<void(desktop::Dialog&)>;
  explicit DialogScript(QVector<Step> steps = {}) : steps_(std::move(steps)) {
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start(5);
  }
  void add(Step s) { steps_.append(std::move(s)); }
  QStringList seen;

private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    auto* d = dynamic_cast<desktop::Dialog*>(modal);
    if (!d) {
      // A dialog of Qt's own (the printer set-up): noted and closed.
      if (auto* q = qobject_cast<QDialog*>(modal); q && q != other_) {
        other_ = q;
        seen << QString::fromLatin1(q->metaObject()->className());
        QTimer::singleShot(0, q, &QDialog::reject);
      }
      return;
    }
    if (d == last_ && last_) return;
    last_ = d;
    seen << d->resourceName();
    if (next_ < steps_.size()) steps_[next_++](*d);
    else d->PSHCANCEL();
  }
  QTimer timer_;
  QVector<Step> steps_;
  int next_ = 0;
  QPointer<desktop::Dialog> last_;
  QPointer<QDialog> other_;
};

// Start options of a test: no wait, the test's program folder, and (unless
// loop) no event loop.
inline StartOptions startOptions(const ShellEnvironment& env, bool loop = false) {
  StartOptions o;
  o.wait = [] {};
  o.runEventLoop = loop;
  o.programFolder = env.paths.programFolder;
  return o;
}

inline void ShellEnvironment::startValues() {
  Globals& g = G();
  g.GCTITEL = QStringLiteral("Veduzedirurevuv Adiv 1+2");
  g.GCPROGRAMMPFAD = paths.programFolder;
  REGDATENAUSLESEN(nullptr, QStringLiteral("Start"));
  g.GCTEMPPFAD = TEMPPATHREG(nullptr);
  g.GLBEENDEN = false;
}

} // namespace qv::test
