#pragma once
// Running a verified copy for a window: the copy works in a worker thread
// behind a progress dialog with Cancel, while the examination tables of the
// data folder it reads are held under their file lock (or exclusively), so
// that no workstation writes them mid-copy.
#include "platform/desktop/window.h"
#include "platform/os/verifiedcopy.h"

#include <QString>
#include <memory>
#include <vector>

namespace qv::xbase { class Table; }

namespace qv {

using desktop::Window;

// Holds the tables DEVUDAZI, PRUEFER and VORLAGEN of a folder (those that
// exist) for the life of the object.
class DataTableHold {
public:
  enum Mode { FileLock, Exclusive };
  DataTableHold() = default;
  ~DataTableHold();
  DataTableHold(const DataTableHold&) = delete;
  DataTableHold& operator=(const DataTableHold&) = delete;
  // FileLock: shared open and the file lock, with LOCK's retries and
  // questions. Exclusive: an exclusive open, refused at once while others
  // use the table. False (nothing held) with the refused table's name.
  bool acquire(Window* owner, const QString& folder, Mode mode, QString* refused = nullptr);
  void release();

private:
  std::vector<std::shared_ptr<xbase::Table>> tables_;
};

// Runs the plan behind a progress dialog (caption, text); answers the result.
os::OpResult runCopy(Window* owner, const os::CopyPlan& plan, const QString& caption, const QString& text);

// The German message of a failed copy: what failed, at most ten lines.
QString copyFailureText(const os::OpResult& r);

// Whether path lies inside folder or is folder itself (both absolute; links resolved).
bool insideFolder(const QString& path, const QString& folder);

} // namespace qv
