#pragma once
// The fillers of examination records ("Niederschrift") and certificates
// ("Zeugnis"): for the current examinee they build the list of bookmark names
// and texts from the record and the result table of the record computation,
// and type it into the run's Word document.
//
// The fillers stand on a small interface of the print program's main dialog
// (FORMULARQUELLE): the run's Word facade, the part and pass flags, the
// current examinee and the record computation.
#include "platform/desktop/window.h"

#include <QDate>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace qv {

using desktop::Window;
class VBA_WORD;

// The fields of the examinee record the fillers read.
struct PRUEFLING {
  QString ANREDE, NAME, STRASSE, PLZ, ORT, FIRMA, FIRMA2, FINH, FSTRASSE, FPLZ, FORT, AVNR, JAHR, JAHR_G, WH;
  QDate GEBDATUM, LZ1DATUM, LZ2DATUM;
};

// The result table of the record computation: 15 rows of 15 texts, addressed
// from 1 as the system does (R(r, c)); cells outside give an empty text.
class ERGEBNIS {
public:
  static constexpr int kRows = 15, kColumns = 15;
  ERGEBNIS();
  const QString& operator()(int row, int column) const;
  void set(int row, int column, const QString& text);
  // Beside the table: the points of part-1 page p (1-5) on the 300-point
  // scale as the entry window shows them ("S1".."S5" of the record); empty
  // where the computation gave none. The table shows them in the page row
  // only where conversation phases count (its "Punkte"); adding up its
  // rounded work and conversation cells can miss them by 0,01.
  const QString& seitenPunkte(int page) const;
  void setSeitenPunkte(int page, const QString& text);
  // Beside the table likewise: examiner e's (1-3) points of part-1 page p
  // (1-5) as the entry window shows them ("P<e><p>" of the record); empty
  // where the page was not computed. Recombining the table's rounded work and
  // conversation cells with the phase factor can miss them by 0,01.
  const QString& prueferPunkte(int page, int examiner) const;
  void setPrueferPunkte(int page, int examiner, const QString& text);
  // Part 2 without a verdict of today (an area without points): the table
  // holds no part or final result and no decision, and the forms state none.
  bool ohneEntscheidung() const { return ohneEntscheidung_; }
  void setOhneEntscheidung(bool on) { ohneEntscheidung_ = on; }

private:
  bool ohneEntscheidung_ = false;
  QVector<QString> cells_;
  QVector<QString> pagePoints_ = QVector<QString>(5);
  QVector<QString> examinerPoints_ = QVector<QString>(15);
};

// Ordered pairs {bookmark name, text}.
using TEXTMARKEN = QVector<QPair<QString, QString>>;

// What the fillers need of the print program's main dialog.
class FORMULARQUELLE {
public:
  virtual ~FORMULARQUELLE() = default;
  virtual Window* fenster() = 0;             // owner of the fillers' boxes
  virtual VBA_WORD* _OWORD() = 0;            // the run's Word facade
  virtual bool _LQV() const = 0;             // the run is for examination part 2
  virtual bool _LBESTANDEN() const = 0;      // the current examinee passed part 2
  virtual PRUEFLING pruefling() const = 0;   // the current examinee record
  virtual ERGEBNIS HOLENSDATENNEU(bool lPart2) = 0;
};

// The program-wide values the texts use: trade code and long trade names.
struct BERUFSANGABEN {
  QString cBeruf;       // "1" to "7"
  QStringList aBerufe;  // long names in code order
  QString name() const;
};

// The text before the first "," of a number text (the whole text without one).
QString VORKOMMA(const QString& cNumber);

// The pair lists (built apart from Word).
TEXTMARKEN NIEDERSCHRIFT_PAARE(const PRUEFLING& p, const ERGEBNIS& R, bool lQV, bool lBestanden, const BERUFSANGABEN& b);
TEXTMARKEN NIEDERSCHRIFT_IT_PAARE(const PRUEFLING& p, const ERGEBNIS& R, bool lQV, bool lBestanden, const BERUFSANGABEN& b);
TEXTMARKEN ZEUGNIS_PAARE(const PRUEFLING& p, const ERGEBNIS& R, bool lQV, bool lBestanden, const BERUFSANGABEN& b);
TEXTMARKEN ZEUGNIS_IT_PAARE(const PRUEFLING& p, const ERGEBNIS& R, bool lQV, bool lBestanden, const BERUFSANGABEN& b);

// Types each text at its bookmark; a missing bookmark is passed over. True
// when at least one bookmark was missing; their names go to missing.
bool TEXTMARKE(VBA_WORD& oWord, const TEXTMARKEN& aPairs, QStringList* missing = nullptr);

// The message that not all values reached the form: lead, the trimmed name,
// " konnten nicht alle Werte übergeben werden." and a line with the
// bookmarks the form lacks.
QString NICHTALLEWERTE(const QString& lead, const QString& name, const QStringList& missing);

// The fillers of the current examinee (trade GCBERUF, names GABERUFE); a
// missing bookmark gets one box naming the examinee, the rest is filled.
void DRUCK_NIEDERSCHRIFT(FORMULARQUELLE& q);
void DRUCK_NIEDERSCHRIFT_IT(FORMULARQUELLE& q);
void DRUCK_ZEUGNIS(FORMULARQUELLE& q);
void DRUCK_ZEUGNIS_IT(FORMULARQUELLE& q);

} // namespace qv
