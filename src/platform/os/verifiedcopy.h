#pragma once
// Verified copies of folder trees and file lists: free space is checked
// first, every file is copied beside its final name and renamed, then read
// back and compared with its source by size and CRC-32, so a copy that
// reports success is a faithful one. It runs on any thread; progress and
// cancel go through the control.
#include "platform/os/files.h"
#include "platform/os/trust.h"

#include <QString>
#include <QVector>
#include <atomic>
#include <functional>

namespace qv::os {

// One step of a copy: a folder to make (also an empty one), or a file.
struct CopyItem {
  QString source;
  QString target;
  bool folder = false;
  qint64 size = 0;
  // For a file found by planTree, the identity of the folder it was found
  // in: the copy reads it only from that very folder.
  trust::Ident sourceFolder;
};
using CopyPlan = QVector<CopyItem>;

// Every folder and file of the tree source (hidden ones included) as steps
// into target; folders come before their contents. The tree's own folder is
// reached by the rule for links (a link the user may follow to it is taken);
// links in it (also those that point outside the tree) and special files are
// reported in r by name and left out.
CopyPlan planTree(const QString& source, const QString& target, OpResult& r);
// Adds one file (its size read now); false when it is no readable file.
bool planFile(CopyPlan& plan, const QString& source, const QString& target);

struct CopyControl {
  // Called after every file from the copying thread: bytes done, bytes in all.
  std::function<void(qint64 done, qint64 total)> progress;
  const std::atomic<bool>* cancel = nullptr;
  // A working folder the run made itself (makeOwnFolder): every target then
  // lies inside targetRootPath and is reached from the open folder
  // targetRoot, level by level, without following a link.
  int targetRoot = -1;
  QString targetRootPath;
};

// Runs the plan. ok only when every folder was made and every file copied
// and verified; a cancel counts as a failure ("abgebrochen").
OpResult copyVerified(const CopyPlan& plan, const CopyControl& control = {});

// Whether every step of the plan stands in the target as it should (a
// folder as a folder, a file as a plain file), each reached from the folder
// that holds it as copyVerified reaches it (from control's working folder
// when it names one); each one missing is named in the result ("fehlt").
OpResult checkTargets(const CopyPlan& plan, const CopyControl& control = {});

// Tests: after copying a file whose target the hook accepts, the copy is
// altered before it is read back (an injected copy fault). Answers the
// previous hook; an empty hook removes it.
using CopyFaultHook = std::function<bool(const QString& target)>;
CopyFaultHook setCopyFaultHook(CopyFaultHook hook);

} // namespace qv::os
