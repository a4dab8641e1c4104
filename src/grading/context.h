#pragma once
// What the grading functions read of the program run. The system read these
// as program-wide values; here they travel in one object, so that a batch run
// can grade every examinee with its own trade and WiSo exemption. The
// system-named functions (HOLEGRUPPE, NOTE, ...) build one from the globals.
#include "platform/desktop/window.h"
#include "settings/globals.h"

#include <QString>
#include <memory>

namespace qv::xbase { class Table; }

namespace qv::grading {

class WeightSource;

struct GradingContext {
  QString dataPath;          // GCDATENPFAD, ends with "/"
  QString installPath;       // GCINSTALLPFAD
  QString currentTrade = QStringLiteral("1");  // GCBERUF: the program's trade
  // The trade being graded: a record's own (forRecord); empty for the program's.
  QString gradedTrade;
  // GLITBERUF() of the trade being graded (6 or 7), read from its code.
  bool itTrade() const { return isItTrade(gradedTrade.isEmpty() ? currentTrade : gradedTrade); }
  bool wisoFree = false;     // GLWISOFREI: the examinee at hand is exempt from WiSo
  bool displayNull = false;  // GLDISPLAYNULL: zero shows "0" instead of nothing
  bool warnAge = true;       // GLWARNGRDAT: age warning of the weighting tables
  bool shortMissingNotice = false;  // the print program's two-line box for a missing weighting table
  desktop::Window* owner = nullptr;
  bool* cancel = nullptr;    // GLABBRUCH of a running loop, when there is one
  // Where the weighting tables come from: null means one opening per call.
  std::shared_ptr<WeightSource> weights;

  // From the program-wide values of this run.
  static GradingContext fromGlobals(desktop::Window* owner = nullptr);
  // The same context for one stored examinee: trade from BERUF (the program's
  // trade when empty or invalid), the IT flag from that trade and the WiSo
  // exemption from G4_G beginning with "F".
  GradingContext forRecord(const qv::xbase::Table& devudazi) const;
  bool cancelled() const { return cancel && *cancel; }
};

// An information box with an OK button on the owner, through MYMESSAGEBOX.
void notice(desktop::Window* owner, const QString& caption, const QString& text);

// The record's trade code (BERUF), or fallback when it holds none of "1" to "7".
QString recordTrade(const qv::xbase::Table& devudazi, const QString& fallback);
// The same of a BERUF read apart.
QString recordTradeOf(const QString& beruf, const QString& fallback);
// The regulation of July 2008 (VNEU) as the part-2 search leaves it: the IT
// trades are examined under the older regulation, so VNEU counts for trades
// 1 to 5 only. recordContext: GradingContext::forRecord of the same record.
bool recordKunden(const qv::xbase::Table& devudazi, const GradingContext& recordContext);
// A trade code "1" to "7".
bool isTradeCode(const QString& trade);
// The year of the regulation a part-2 examinee is examined under: "2008" under
// the regulation of July 2008 (kunden), else "1999" for the IT trades (codes
// above "5") and "2003" for the others. An IT trade has no 2008 tables.
QString regulationYear(bool kunden, const QString& trade);
// The name of part-2 area 1 under that regulation: "Kundenauftrag" under the
// regulation of July 2008, "Arbeitsauftrag" under the older ones (and so for
// the IT trades, whatever VNEU holds).
QString areaOneName(bool kunden, const QString& trade);
// A period code: four digits followed by "SO" or "WI".
bool isPeriodCode(const QString& period);

} // namespace qv::grading
