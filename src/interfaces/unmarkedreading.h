#pragma once
// The one reading rule of the dBASE imports (the dBASE import of examinees
// and examiners, the ESCAPE import) for tables whose header carries no
// code-page mark, as spreadsheet programs and many DOS programs write them:
// texts in UTF-8 are read as UTF-8; otherwise each text votes for OEM 850 or
// Windows-1252, whichever reading gives the more plausible names and places
// (base::CodePageVote). When the texts do not agree, the clerk chooses,
// shown one text in both readings, before anything is read or stored.
#include "platform/base/codepage.h"
#include "platform/desktop/window.h"
#include "platform/xbase/table.h"

#include <QString>
#include <QVector>
#include <optional>
#include <utility>

namespace qv::interfaces {

// A table and the driver to open it with.
using ReadingTable = std::pair<QString, xbase::Driver>;

// Judges the unmarked tables among tables together (one folder is one
// source). *page: the page to read them in (xbase::OpenOptions::unmarkedAs),
// empty when no table needs one (marked, UTF-8 or plain ASCII). A table that
// cannot be opened is passed over; the caller's own opening names it. False
// when the clerk cancels the question: nothing is read then.
bool chooseUnmarkedReading(desktop::Window* owner, const QVector<ReadingTable>& tables,
                           std::optional<base::CodePage>* page);

// The question's text for the tables (the first one named) and a text in
// both readings.
QString unmarkedReadingQuestion(const QString& file, const QByteArray& sample);

} // namespace qv::interfaces
