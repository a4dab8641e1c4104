#pragma once
// The ODAV result file for the chamber program IRIS: the 17-field line of one
// examinee with its named positions, the values computed from the examinee
// record, and the export run over a selection with its protocol.
#include "grading/exact.h"
#include "grading/passdecision.h"
#include "grading/storedfigures.h"
#include "grading/weights.h"
#include "platform/base/heap.h"
#include "platform/xbase/dbfformat.h"
#include "platform/desktop/window.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <array>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qv::xbase {
class Table;
}

namespace qv::odav {

using grading::Exact;

// The result line: 17 fields joined by "|" (fields 1-16 each followed by it).
namespace Result {
constexpr int kFields = 17;
constexpr int NAME = 1, VORNAME = 2, GEBDATUM = 3, VTNR = 4, PRDATUM = 5, NOTE_G = 6, PUNKTE_G = 7, NOTE_F = 8,
              PUNKTE_F = 9, NOTE_K = 10, PUNKTE_K = 11, NOTE = 12, PUNKTE = 13, PART = 14, BESTD = 15, ZULASS = 16,
              PDATUM_G = 17;
constexpr QChar kSeparator = QLatin1Char('|');
} // namespace Result

// The 17 values of a line; positions as in Result (1-based).
class ResultLine {
public:
  void set(int pos, const QString& value) { values_[pos - 1] = value; }
  QString get(int pos) const { return values_[pos - 1]; }
  // The line without its line end. A "|", a line break or another control
  // character inside a value would shift the reader's fields or lines: each
  // becomes a blank, and cleaned tells so.
  QString text(bool* cleaned = nullptr) const;

private:
  std::array<QString, Result::kFields> values_;
};

// The options of a run as the export window holds them.
struct OdavExportOptions {
  int part = 1;             // 1 or 2
  QString period;           // <yyyy>SO / <yyyy>WI
  QString group;            // trimmed group filter, empty for all
  QDate examDay;
  bool avKey = false;       // "markiert=AVnr. / Betriebsnr.-Geb-Datum-PK"
  bool split = false;       // "A-Vertragsnummer zerlegen in"
  QString length1 = QStringLiteral("4"), length2 = QStringLiteral("2");
  QString trade;            // GCBERUF
  // Where a part-2 run's worker threads find the weighting tables the grading
  // engine asks for; computeExaminee reads them itself when none is given.
  std::shared_ptr<grading::WeightSource> weights;
  // The protocol file: when set, the run writes the protocol into it (created
  // new once the result file is made) piece by piece as it goes, instead of
  // keeping all of it in OdavExportResult::protocol.
  QString protocolFile;
};

// Dates as the file writes them: dd.mm.yyyy, an empty date as blanks in that pattern.
QString resultDate(const QDate& date);
// Numbers with two decimals and a decimal point.
QString resultNumber(const Exact& value);
// The contract key (field 4); tooShort tells that the split number was too short.
QString contractKey(const QString& avnr, const QString& betrnr, const QDate& birth, const OdavExportOptions& o,
                    bool* tooShort = nullptr);
// The estimated part-1 exam day of a part-1 period; an invalid date when the
// period holds no year.
QDate partOneDay(const QString& jahr);
// The PART code: part 1 "1" (trades 6, 7) or "2"; part 2 "3" + the repeat number.
QString partCode(int part, const QString& trade, const QString& wh);

// The values of one examinee record (the fields of DEVUDAZI the export reads).
struct ExamineeRecord {
  QString name, avnr, betrnr, jahr, jahrG, pgrp, pgrpG, beruf, wh, zulass;
  // The stored derived fields, as the engine reads them, for the engine's
  // functions alone (the verdict, part 1's stored result, whether results
  // were stored).
  grading::StoredTexts stored;
  QString g[4];             // G1_G .. G4_G
  QString g5g;              // G5_G: the pages kept from the earlier attempt
  QString vpjahr;           // VPJAHR: the period of the earlier attempt (the layout kept pages were graded with)
  QString anford;           // ANFORD: the requirement counts the pages were saved with (which table a kept page was graded with)
  QString part1[5];         // G1 .. G5: the part-1 pages, whose stored results give the part-1 grade
  QDate birth;
  bool deleted = false;
  bool zu1 = false, zu2 = false;
  bool vneu = false;        // examined under the regulation of July 2008
};
// The positions of those fields in a table, looked up once.
struct ExamineeFields {
  explicit ExamineeFields(const xbase::Table& table);
  int name, avnr, betrnr, jahr, jahrG, pgrp, pgrpG, beruf, wh, zulass, g[4], g5g, vpjahr, anford, part1[5], birth,
      zu1, zu2, vneu;
  grading::StoredTextFields stored;  // where the stored derived fields lie
};
ExamineeRecord readExaminee(const xbase::Table& table, const ExamineeFields& fields);
// The records of a list, kept as the bytes of the fields above; at(i) gives
// the list's i-th record as goTo and readExaminee give it. The list is read in
// windows of consecutive positions, each in one forward pass in ascending
// record order, at most windowBytes of kept bytes a window (a list that fits
// is read at once): a window is read when a position in it is first asked
// for, the next one once the middle of a window is reached, and a window is
// let go before the second after it is read (at most two are held). A table
// whose fields have other types than the usual ones is read record by record
// in at(), as is a window whose block read failed or whose memory could not
// be had.
class ExamineeRecords {
  struct Window;

public:
  // The fields a record keeps (ExamineeFields' texts, date and logicals).
  static constexpr int kKeptFieldCount = 31;
  static constexpr qsizetype kWindowBytes = qsizetype(8) << 20;
  // readers above 1 read the first window in that many parts side by side.
  ExamineeRecords(xbase::Table& table, const ExamineeFields& fields, const QVector<quint32>& list, int readers = 0,
                  qsizetype windowBytes = kWindowBytes);
  qsizetype size() const { return list_.size(); }
  // at() may run on several threads at once: the table is read under a lock.
  ExamineeRecord at(qsizetype i) const;
  // The window a thread reads from, kept between its calls of readInto so
  // that consecutive positions take the window once; let go by dropping it
  // (the window stays in memory while a thread holds it).
  class Held {
    friend class ExamineeRecords;
    qsizetype w_ = -1;
    std::shared_ptr<const Window> window_;
  };
  // The same as at(i), into r, whose texts keep their room from the record read before.
  void readInto(qsizetype i, Held& held, ExamineeRecord& r) const;
  bool keptAsBytes() const { return bytes_; }
  // The positions of a window, and how many windows are held now.
  qsizetype windowSize() const { return window_; }
  int windowsHeld() const;
  // The most windows held at once so far, one being read included.
  int mostWindowsHeld() const;

private:
  struct Slice {
    int index = -1;  // the field, -1: absent
    char type = 'C';
    int length = 0;
    int at = 0;  // position in a kept record, after the deletion mark
  };
  struct Run {  // neighbouring fields, copied in one piece
    int from = 0, to = 0, length = 0;  // in the record, in a kept record
  };
  struct Window {
    base::LargeBuffer kept;         // stride_ bytes per position of the window
    std::vector<char> beyondEnd;    // positions whose record is beyond the end
    bool failed = false;            // the block read failed: read record by record
  };
  std::shared_ptr<const Window> windowOf(qsizetype w) const;
  void readAhead(qsizetype w) const;  // reads window w unless it is read or being read
  std::shared_ptr<const Window> read(qsizetype w, int readers) const;
  ExamineeRecord recordAt(qsizetype i) const;  // through the table, under the lock

  xbase::Table& table_;
  const ExamineeFields& fields_;
  QVector<quint32> list_;
  bool bytes_ = false;  // false: read record by record
  std::array<Slice, kKeptFieldCount> slices_{};  // one per kept field
  int stride_ = 0;
  std::vector<Run> runs_;
  int recordLength_ = 0;
  qsizetype window_ = 1;
  quint32 gap_ = 0;
  mutable std::mutex tableMutex_;  // every use of the table
  mutable std::mutex mutex_;       // windows_
  mutable std::condition_variable readDone_;
  // The windows read or being read (null while being read).
  mutable std::map<qsizetype, std::shared_ptr<const Window>> windows_;
  mutable int mostHeld_ = 1;
  ExamineeRecord atEnd_;     // what a position beyond the end reads
  xbase::FieldLayout birth_; // how the birth date's bytes read
};

// Everything the line and the protocol show of one examinee.
struct ExamineeResult {
  bool wisoFree = false;
  Exact part1Before, part1;              // part-1 value before and after the WiSo division
  Exact reach = Exact(1);                // what an exempt examinee can reach: the divisor
  // Part 2: the areas whose stored grade no longer follows their points
  // ("1 -> 2": stored, sent), named by the protocol; the line sends today's.
  QStringList staleGrades;
  QString part1Grade;                    // the grade of the part-1 points (grading::storedPart1Grade)
  // NOTE_G: the grade of the part-1 value as it is sent (after the WiSo
  // division, that value's own grade; otherwise part1Grade).
  QString part1SentGrade;
  bool pp100Blank = false;
  Exact kaWeight, kaPoints, kaPercent, kaMax;
  // The grades of the areas and of block 2 are the grading engine's, the
  // grades of their exact values (grading::StoredVerdict::pageGrades and
  // block2Grade), whatever per cent is sent beside them; " " without points.
  QString kaGrade = QStringLiteral(" ");
  struct Page {
    int number;
    Exact points, max, percent;
    QString grade;
  };
  QVector<Page> pages;                   // pages 2-4 with a maximum above 0
  Exact block2Points, block2Max, block2Percent, weightTotal;
  QString block2Grade = QStringLiteral(" ");
  bool weightOutside = false;
  // Part 2: the weighting table of today that grades the examinee is
  // missing (its path below the data path): the values are the stored
  // figures, and the protocol names the table.
  QString missingTable;
  Exact overall;
  // Its grade: the grade of the exact value (the IT trades: of their part-2
  // points, whatever per cent is sent beside it); part 2 only.
  QString overallGrade;
  // Today's grading of the pages gives another result than the record
  // stores (an IT examinee exempt from WiSo stored as (A + B) / 3, a share
  // stored under an earlier divisor or changed by hand): the line sends
  // today's, the protocol names the stored one (trades 1 to 5 their share
  // PP_G, the IT trades their final value).
  bool storedDiffers = false;
  bool storedIsShare = false;
  Exact storedValue;
  // The pass decision sent (BESTD): today's. storedOkDiffers: the stored OK
  // says the other, named.
  bool passed = false;
  bool storedOk = false;  // the record stores "passed" (the verdict's storedOk)
  bool storedOkDiffers = false;
  // No verdict of today (grading::NoVerdict): nothing passed is sent, the
  // protocol names the record and a stored OK beside it.
  grading::NoVerdict noVerdict = grading::NoVerdict::None;
  QString part, bestd;
  bool flagged = false;
};
// Part 2: the page points, the final value and the weights come from the
// grading engine's verdict on the stored record (what the part-2 window, the
// lists and the print program show).
ExamineeResult computeExaminee(const ExamineeRecord& r, const OdavExportOptions& o);
// The result line of one examinee.
ResultLine resultLine(const ExamineeRecord& r, const ExamineeResult& v, const OdavExportOptions& o, bool* tooShort = nullptr);

// The file name: Ergebnis_<period>_Teil<part>[PG<group>]_<yyyymmdd>_<hhmmss>.TXT
QString resultFileName(const OdavExportOptions& o, const QDateTime& when);

struct OdavExportResult {
  bool fileMade = false;
  int processed = 0, otherTrade = 0, closed = 0, missing = 0, rated = 0, written = 0;
  bool cancelled = false;
  bool failed = false;     // the run ended on an error (error says which): no result file is left
  bool writeFailed = false;  // a write of the result file or the protocol failed: no result file is left
  QString error;
  QString protocol;        // the protocol text (empty when it went to OdavExportOptions::protocolFile)
  bool protocolWritten = false;  // the whole protocol reached protocolFile
};

// The run over the selection (record numbers of DEVUDAZI, open in table, or
// no table when it could not be opened): one line per examinee that
// qualifies, the last entry of the list without a line end. The result file is
// written beside its name (os::OutputFile) and takes it when the run ends (a
// cancelled run keeps the lines so far); a failed write, of the file or of the
// protocol, ends the run as failed and leaves no result file. Boxes go to
// owner; cancelled is tested before each examinee.
// The examinees of a run are worked out ahead on worker threads (their lines
// and protocol blocks are the same either way); workers 0 works them out in
// the run itself, -1 (the default) takes the processor's cores. Answers the
// previous setting; for tests and measurements.
int setExportThreads(int workers);

OdavExportResult odavExport(desktop::Window* owner, xbase::Table* table, const QVector<quint32>& list,
                            const OdavExportOptions& o, const QString& resultFile, const QDateTime& started,
                            const std::function<bool()>& cancelled = {});

} // namespace qv::odav
