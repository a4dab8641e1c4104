#pragma once
// The print program's result tables as text files: "Tabelle CSV" (per examinee
// the whole result table, laid out like the examination record) and
// "Tabelle ESCAPE CSV" (the examiners' points per requirement for the
// chambers' ESCAPE transfer). One file per run in the temp folder, code page
// 1252, CR LF, ";" between fields, never quoted.
#include "platform/desktop/window.h"
#include "printprogram/fillers.h"
#include "platform/os/outputfile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qv::druck {

enum class CSVART { Tabelle, Escape };

// What the two header lines of a block show of the examinee.
struct CSVKOPF {
  QString AVNR, NAME;
  QString period;  // JAHR_G (part 2) or JAHR (part 1) as stored
  QString WH;      // repeat code: part, then the repetition number
};

// "VO2008" for the 2008 regulation, else "VO1999" for the IT trades, else "VO2003".
QString regelungsText(bool lNeu, bool lItBeruf);
// "2.Wiederholung T1" / "2.Wdhlg T1" for the code "12"; empty for an empty code.
QString wiederholungsText(const QString& WH, CSVART art);

// The lines of one examinee's block, without line ends: the two header lines,
// then the rows of the result table (the ESCAPE kind leaves out the summary
// rows 3 and 10 to 13 of part 2). In both kinds a ";" or a line break inside
// a text becomes a blank, so no name can shift the columns or add a line, and
// a text beginning with =, +, -, @, a tab or a double quote (other than a
// number) gets an apostrophe before it, so a spreadsheet shows it as text.
QStringList csvKopf(CSVART art, const CSVKOPF& kopf, const QString& regelung);
QStringList csvZeilen(CSVART art, const ERGEBNIS& R, bool lPart2);

// The file of one run.
class CSVTABELLE {
public:
  // "Prot_HoleNSDaten_yyyymmdd_hh_mm_ss.csv" in the folder; when that name is
  // taken or being written (a second run within the same second) "_2", "_3",
  // ... go before ".csv".
  static QString dateiname(const QString& folder, const QDateTime& now);
  // Starts the file for the run, written beside its name (os::OutputFile);
  // after the box "Fehler" / "Kann Protokolldatei nicht erzeugen !" with the
  // cause and false when it cannot.
  bool anlegen(desktop::Window* owner, const QString& folder, const QDateTime& now);
  // Appends lines with CR LF in one write; when it fails, the box "Fehler" /
  // "Kann nicht in die Protokolldatei schreiben !" names the cause, the file
  // is removed and false answered (so are all later calls and abschliessen,
  // without a further box).
  bool schreibe(desktop::Window* owner, const QStringList& lines);
  // Gives the file its name at the end of the run; false after the same box
  // when it cannot (nothing is left then). Without a file: true.
  bool abschliessen(desktop::Window* owner);
  const QString& pfad() const { return pfad_; }

private:
  QString pfad_;
  os::OutputFile datei_;  // from anlegen to the end of the run
};

} // namespace qv::druck
