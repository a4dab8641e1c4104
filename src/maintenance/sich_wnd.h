#pragma once
// The backup dialog "Datensicherung": a complete copy of the data path, or
// its tables with or without the examinees' task tables, into a new,
// time-stamped folder below the backup folder. Every copy is verified; a
// complete backup is copied under a temporary name and renamed once whole,
// and only then counted in the journal "Sicherungshinweis.txt".
#include "platform/desktop/dialog.h"

#include <QDateTime>

#include <functional>

namespace qv {

namespace os { struct OpResult; }
class WorkingFolder;
using desktop::Window;

// The name part fixed when the window opens: yyyymmdd_hhmmss_<data folder name>.
QString backupBaseName(const QDateTime& when, const QString& dataPath);

// The file names of a task table's tail for an examinee: the cleaned
// name + character 127 + training-contract number.
QString taskTableTail(const QString& name, const QString& avnr);

// Tests: called with the name of each step of a complete backup that
// changes the disk, right before it ("make" its working folder, "copy" into
// it, "modes" given, "rename" to the final name, "mark" removed, "journal"
// line appended).
void setBackupStepHook(std::function<void(const char* step)> hook);

class SICH_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit SICH_WND(Window* owner);

  bool SETUP();
  void PSHCANCEL() override { ENDDIALOG(0); }
  void PSHOK();
  void PSHZIEL();
  void PSHHINWEIS();
  void PSHEXPLORER();

  QString folderName() const;  // what TXT103 shows

  static QString journalName() { return QStringLiteral("Sicherungshinweis.txt"); }

private:
  void BUTTONCLICK(const QString& name);
  void EDITCHANGE();
  void completeBackup();
  void tableBackup();
  // The full target folder (ending with "/"); a fresh date-time part when it exists already.
  QString freshTarget();
  // The fields the characters the path warning names come from (none when none).
  QStringList questionableFields() const;
  bool targetAllowed(const QString& target);
  void endRun(bool verified);
  // A run that keeps no copy: the folder it made goes, the box names where and why.
  void notCopied(WorkingFolder& working, const QString& where, const os::OpResult& r);

  QString _CDATEI;
  QString _CVAR = QStringLiteral("_kpl");
};

} // namespace qv
