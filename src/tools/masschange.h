#pragma once
// Mass changes on the examinees of one exam: one walk over the selected
// record numbers, each record computed under its record lock after its period
// and closed flag were read again under that lock, and all of them written
// as one noted change (tables::ChangeNote).
#include "platform/desktop/window.h"

#include <QString>
#include <QtGlobal>
#include <map>
#include <vector>

namespace qv {

struct MassChangeInput {
  bool part2 = false;
  QString period;  // the chosen period (six characters)
  QString target;  // the target period of a move
  bool noPeriod = false;                 // only give a period to records without one
  bool move = false;                     // new period
  bool renumber = false;                 // new exam numbers
  bool split = false;                    // split into groups
  bool extraText = false;                // additional text into INNUNG
  bool trade = false;                    // another trade into BERUF
  bool close = false;                    // close the exam
  bool examinerSet = false;              // examiner set for one group
  bool regulation = false;               // switch VNEU
  int start = 0, digits = 1;             // first exam number, its width
  int groups = 0, offset = 0, count = 0; // group count, offset, examinees the window counted
  bool letters = false, overwrite = false;
  QString setGroup, setName, text, tradeCode;
};

struct MassChangeResult {
  bool refused = false;    // a bad entry or a missing set: nothing written
  bool setMissing = false; // refused because no examiner carries the set
  int processed = 0;
  int lockedSkipped = 0;   // records another workstation held
  std::map<QString, int> held;  // records a change left standing holds, by that change (as its box names it)
  int notSwitched = 0;     // regulation kept because a part-2 result exists
  bool closedMet = false;  // closed records were met ("Sätze gesperrt !")
  bool failed = false;     // the change could not be written whole (message says why; a
                           // written note is finished by the next holder of the table)
  QString message;         // the text of the box "Fertig"
};

// The name of group g (offset + running group number): digits padded to
// width, or two letters chr(65 + g div 26) + chr(65 + g mod 26), so that
// AB to AZ are followed by BA.
QString massGroupName(int g, bool letters, int width);

// Which group each processed examinee falls into: count examinees over
// groups groups, the last ones one larger where they do not divide evenly.
class GroupPlan {
public:
  GroupPlan(int count, int groups);
  int current() const { return group_; }  // 1-based
  void advance(int processed);            // after the processed-th examinee

private:
  int groups_, size_, end_, largeFrom_;
  int group_ = 1;
};

// Checks the entries, walks the list and writes; every box (refusals, the
// examiner set, "Fertig") is shown on owner.
MassChangeResult runMassChanges(desktop::Window* owner, const MassChangeInput& in, const std::vector<quint32>& list);

} // namespace qv
