#pragma once
// Attempts of one examinee that belong together: a road that makes a later
// attempt (the repeat record, the copy under a new training-contract number,
// the carry-over into a prepared record) writes the new attempt whole first,
// linked to the earlier one by VRECNO, and closes the earlier one last, in
// one write. A program stopped between those writes leaves the new attempt
// complete beside the earlier one still open; the start-up closes it.
#include <QString>
#include <QVector>

namespace qv::tables {

// Closes (ZU1 and ZU2) every earlier attempt in DEVUDAZI of folder that a
// later attempt follows as one of those roads leaves it: a record not
// deleted whose VRECNO names it, with the same name, and either a repeat of
// it (same training-contract number and time-index stem, VPJAHR one of its
// periods, a repeat mark), or its copy under another training-contract
// number (every other field but the notes equal), or a record that took its
// points (every field of a part it holds equal). Records deleted or not
// found are passed; each one closed is written under its record lock in one
// write. Answers the records closed.
QVector<quint32> finishOpenAttempts(const QString& folder);

} // namespace qv::tables
