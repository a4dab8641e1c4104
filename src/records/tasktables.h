#pragma once
// An examinee's task tables (*.TAB) in the period folders of the current
// trade: which files belong to whom, and what happens to them when the
// examinee is renamed, moves to another period, is deleted or swapped out.
//
// A table belongs to an examinee when its file name ends in "_" + name part +
// ".TAB" (name part: NAME, the character 127 and AVNR, cleaned for file
// names), so a namesake whose number merely begins with the same digits keeps
// his tables. A period is used as a folder name only when it has the form
// of a period code (four digits and "SO" or "WI").
#include "platform/desktop/window.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <map>
#include <utility>
#include <vector>

namespace qv::os {
class Folder;
class OwnWork;
}

namespace qv::records {

using desktop::Window;

// NAME + char 127 + AVNR, both trimmed, cleaned as file names are.
QString tableNamePart(const QString& name, const QString& avnr);
// Whether the file name is one of the examinee's tables (exact ending).
bool isExamineeTable(QStringView fileName, QStringView namePart);
// Whether the text is a period code fit to be a folder name ("2023SO").
bool isPeriodCode(const QString& period);
// Data path + period + "/Tabellen/" + trade + "_" + short name + "/"; empty
// for a text that is not a period code. trade empty: the current trade.
QString tableFolder(const QString& period, const QString& base = QString(), const QString& trade = QString());

// The tables of each (part, folder) pair, listed once per run and indexed by
// the text after their character 127, so that a run over many examinees does
// not list a folder per examinee.
class TaskTableIndex {
public:
  // The examinee's tables of the part in the period folder below base (the
  // data path when empty), in listing order.
  // trade empty: the current trade's folder.
  QStringList tablesOf(const QString& part, const QString& period, const QString& namePart,
                       const QString& base = QString(), const QString& trade = QString());
  // Forget a folder's listing, for both parts (after files were added or removed there).
  void forget(const QString& part, const QString& period, const QString& base = QString(),
              const QString& trade = QString());
  int listings() const { return listings_; }
  // The os layer's sentence when the folder's listing was refused (a link
  // below the data path on the way), answered once per folder so that a run
  // over many examinees shows it once; empty otherwise.
  QString takeRefusal(const QString& part, const QString& period, const QString& base = QString(),
                      const QString& trade = QString());

private:
  struct Folder {
    QStringList files;
    QString refusal;
    // Each table's number of the examinee (between the last char 127 and
    // ".TAB", looking into its name in files) and its position, by number.
    std::vector<std::pair<QStringView, int>> byTail;
  };
  Folder& folder(const QString& part, const QString& period, const QString& base, const QString& trade);
  // Lists dir once for part and, of the examination's two parts, the other one too.
  void list(const QString& part, const QString& period, const QString& trade, const QString& dir);
  std::map<QString, Folder> folders_;  // by part + "|" + folder path
  // The folder each (part, period, base, trade) named: a run's many questions build no path.
  std::map<std::array<QString, 4>, Folder*> asked_;
  int listings_ = 0;
};

// What the save hands to the task-table steps.
struct TableChange {
  bool newRecord = false;
  QString oldName, oldAvnr, newName, newAvnr;
  QString oldPeriod1, oldPeriod2, newPeriod1, newPeriod2;
  bool period1Changed = false, period2Changed = false;
};

// The steps after a save, in their safe order: the moves first (so that the
// rename finds the tables in the new period's folder), then the rename.
// Each reports its own problems in boxes.
void followTaskTables(Window* owner, const TableChange& change);
// The task-table steps of a save, asked (move, erase or leave the tables of
// a part whose period changed) and computed before anything is written, so
// that the record and its tables go into one noted change: every file's old
// and new name relative to the data path (an empty new name: the file goes),
// a move and a rename of one file folded into one step. problems: what
// cannot be listed (a refused link), for the caller's box.
struct TaskTablePlan {
  std::vector<std::pair<QString, QString>> moves;
  QStringList problems;
};
TaskTablePlan planTaskTables(Window* owner, const TableChange& change);

// Rename step alone.
void renameTaskTables(Window* owner, const TableChange& change);
// Move step of one part ("1" or "2").
void moveTaskTables(Window* owner, const TableChange& change, const QString& part);
// Erases the examinee's tables of both parts (after a deletion); a file that
// cannot be erased is reported.
void removeTaskTables(Window* owner, TaskTableIndex& index, const QString& name, const QString& avnr,
                      const QString& period1, const QString& period2);

// Copies a file into a folder (made when missing) without overwriting an
// existing file; the copy is verified by its size. Empty text on success,
// else the reason.
QString copyInto(const QString& sourceFile, const QString& targetFolder, const QString& targetName);
// The same between folders the caller holds (a run over many tables opens
// each folder once): sourceName of from into into under targetName, fromPath
// and toPath (each ending in a separator) naming the folders in messages. The
// working copy beside the target is recorded by the caller's
// os::copyRecord.
QString copyInto(const os::Folder& from, const QString& fromPath, const QString& sourceName, const os::Folder& into,
                 const QString& toPath, const QString& targetName);

// Copies a task table to a fresh working name beside finalPath
// ("<final>.~qv…", os::workingCopyName), in the folder held there: made
// anew (never over anything), recorded in work on its descriptor before its
// first byte, then filled and synced through that descriptor, so that a run
// killed at any of its writes leaves a copy the next start proves and
// removes. Answers the working name, or empty (a copy not made whole is
// removed again, unless the program's writes are stopped).
QString copyBeside(const QString& sourceFile, const QString& finalPath, os::OwnWork& work);
// The same between folders the caller holds (a run over many tables opens
// each folder once): sourceName of from beside finalName in dir. A working
// name announced for the copy with a batch's copies (OwnWork::announceCopies,
// the target named dir.shownOf(finalName)) is taken without a write of its own.
QString copyBeside(const os::Folder& from, const QByteArray& sourceName, const os::Folder& dir, const QByteArray& finalName,
                   os::OwnWork& work);

} // namespace qv::records
