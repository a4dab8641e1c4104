#pragma once
// The examinee and examiner list prints of the examinee window and the
// examiner window: one frame (print dialog, page values, table, hand-over)
// and per list its page header and rows, recorded into the print document.
//
// Note the page values of these lists: GNSEITEBREITE holds the lowest y at
// which rows may go on, GNSEITEHOEHE the usable width.
#include "platform/desktop/window.h"
#include "records/examineelist.h"

#include <QDate>
#include <QString>
#include <functional>

namespace qv {
class AUSGABE;

namespace records {

// The examinee window's choices a print reads when it runs.
struct ExamineePrintChoice {
  bool all = false;        // RB1 "Alle"
  bool winter = false;     // CHK4
  int year = 0;            // DTP3
  bool part2 = false;      // CHK8
  bool repeaters = false;  // CHK9
};

// GCSCHRIFT "ARIAL", GNSCHRIFTAKT := GNSCHRIFT2, GNSEITEBREITE := 2970 less
// top and bottom margin and one row, GNSEITEHOEHE := 2100 less the side
// margins. Returns the row height.
int listPrintValues();

// The frame of both prints: the print dialog with the main window as owner;
// when an output was chosen, page building, the table opened shared, the
// body; the document is always handed over. table: "DEVUDAZI" or "PRUEFER".
void printList(desktop::Window* owner, const QString& docName, const QString& table,
               const std::function<void(AUSGABE&)>& body);

// Page header of the examinee list; returns 300, the y of the first row.
int examineeListHeader(AUSGABE& doc, const ExamineePrintChoice& choice);
// The rows (each record read by its number from the open GODEVUDAZI), page
// breaks through newPage, and the count line.
void printExamineeRows(AUSGABE& doc, const ExamineeRows& rows, const ExamineePrintChoice& choice,
                       const std::function<int(AUSGABE&)>& newPage);

// Page header of the examiner list (set headers: the set section's columns); returns 300.
int examinerListHeader(AUSGABE& doc, bool setHeaders);
// Every examiner of the open GOPRUEFER in name order, then the set section.
void printExaminerRows(AUSGABE& doc, const std::function<int(AUSGABE&, bool)>& newPage);

} // namespace records
} // namespace qv
