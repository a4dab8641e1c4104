#pragma once
// A change of the examinee table left standing as a copy of its note brings
// it: nobody's word (no run's record proves it), so no start finishes it
// and it holds what it names. Header only, for the tests.
#include "platform/xbase/table.h"
#include "tables/changejournal.h"
#include "testsupport/testenv.h"

#include <QFile>
#include <functional>
#include <utility>
#include <vector>

namespace qv::tables::testing {

// One record change: its number and what the road puts into it.
using RecordChange = std::pair<quint32, std::function<bool(xbase::Table&)>>;

// Writes the note of the changes to DEVUDAZI in folder as the program
// writes it (what: the change's name; under the first free name of the
// note, where one stands already), takes none of its steps, and puts its
// text under that name anew as another file (the program's own file and its
// record kept aside). The note as written; an empty one where it failed.
inline JournalContent leaveChangeStanding(const QString& folder, const QString& what, const std::vector<RecordChange>& changes) {
  auto t = xbase::Table::open(folder + "DEVUDAZI", xbase::OpenOptions{xbase::Driver::Cdx, false, false});
  if (!t) return {};
  ChangeNote note(folder, QStringLiteral("DEVUDAZI"), what);
  // Staged as its run staged them, whatever another change left standing holds.
  const xbase::GuardsOff staged;
  for (const auto& [recno, change] : changes) {
    QByteArray before, after;
    if (!t->goTo(recno) || !t->lockRecord(recno) || !t->stageUpdate(change, &before, &after)) return {};
    note.change(recno, before, after);
  }
  QString why;
  if (!note.write(*t, &why)) return {};
  JournalContent written = note.content();
  note.keep();
  t->unlock();
  QString name;
  for (const QString& n : journalNames(changeNotePath(folder, QStringLiteral("DEVUDAZI"))))
    if (test::readFile(n) == serializeJournal(written)) name = n;
  if (name.isEmpty() || !test::setAside(name)) return {};
  test::writeFile(name, serializeJournal(written), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  return written;
}

} // namespace qv::tables::testing
