#pragma once
// The ESCAPE export: copies of the PH tables (PZPRBETE, PZPRNIED, PZPRTEIL)
// made in the ESCAPE folder, the comparison of their head data with the
// chosen period and part, and the run that writes each selected examinee's
// points into his rows of PZPRNIED (the result writer). The window only
// gathers the choices and shows the counts.
#include "grading/exact.h"
#include "interfaces/escape/escapeparams.h"
#include "interfaces/escape/escapetables.h"
#include "platform/desktop/window.h"

#include <QHash>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace qv::grading {
struct GradingContext;
}

namespace qv::escape {

// ZEIGPZPR's copy step. Checks the six PH files, then makes the copies, each
// written beside its target and renamed over it. Copies that exist already
// are replaced only after a question; No keeps them (and their results).
// Boxes of the system on a missing file or a failed copy; false then.
bool makeResultCopies(desktop::Window* owner, const QString& folder);
// Reads the head of PZPRTEIL; nullopt after the box "Datei-Öffnungs-Fehler".
std::optional<EscapeHead> readResultHead(desktop::Window* owner, const QString& folder);

// VERGLEICH: the comparison of the ESCAPE head with the window's choice.
struct Comparison {
  QString art, escapeCount, foundCount, jahr, periode;
  bool part2 = false, winter = false, ignoreYear = false;
  int pickerYear = 0;
  EscapeParams params;
};
struct ComparisonResult {
  QString message;        // remarks, or "Das könnte passen ! ..."
  bool enable = false;    // OK may be pressed
  bool periodBypassed = false;  // the period display shows periodShown on red
  QString periodShown;
};
ComparisonResult VERGLEICH(desktop::Window* owner, const Comparison& c);

// The numbers that find an examinee's rows: AVNR split at its first "_",
// PERSNR at its last "_", each part's leading digits (0 when there are none).
struct ExamineeNumbers {
  qint64 bav = 0, intern = 0, pers = 0, persSeq = 0;
  QString text() const;  // "4711_2/100_3"
};
ExamineeNumbers examineeNumbers(const QString& avnr, const QString& persnr);
// Item key of a row: NUM1..NUM5 as whole numbers joined, every "0" removed.
QString itemKey(const xbase::Table& pzprnied);

// The result writer over the open PZPRNIED of one run.
class ResultWriter {
public:
  ResultWriter(xbase::Table& pzprnied, const EscapeParams& params, bool part2, QString period,
               const grading::GradingContext& context);
  ~ResultWriter();
  // The examinee's first row (the first row in record order with the three
  // numbers), 0 when there is none.
  quint32 locate(const ExamineeNumbers& numbers) const;
  struct Report {
    bool stop = false;        // the weighting rows of a group could not be read
    int itemsWritten = 0;
    QStringList missing;      // configured item numbers not found in the block
    QString writeError;       // the table refused a write (stop is set too): its cause
  };
  // Writes the examinee's results (current record of devudazi) into the block at firstRow.
  Report write(const xbase::Table& devudazi, quint32 firstRow, const ExamineeNumbers& numbers);

private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

struct EscapeExportOptions {
  QString folder;                     // ESCAPE folder, ending with a separator
  QString kreis, art, jahr, periode;  // as the window shows them
  QString period;                     // <yyyy>SO or <yyyy>WI
  bool part2 = false;
  QVector<quint32> selection;         // _ALIST
  EscapeParams params;
};
struct EscapeExportHooks {
  std::function<bool()> cancelled;       // lets events run; true when the user asked to stop
  std::function<void(int written)> written;  // "geschriebene Datensätze"
};
struct EscapeExportResult {
  QString protocol;
  bool finished = false;  // reached the final box
  bool stopped = false;   // cancelled, or a weighting table was missing
  int written = 0;
  QString writeError;     // a write to the table or the protocol failed: its cause (the run failed)
  bool protocolFailed = false;
};
EscapeExportResult runEscapeExport(desktop::Window* owner, const EscapeExportOptions& options,
                                   const EscapeExportHooks& hooks);

} // namespace qv::escape
