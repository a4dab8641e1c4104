/*
 * Builds the grading context from the program-wide globals and narrows it to one stored examinee,
 * with small checks of trade and period codes. forRecord copies the context, then sets the graded
 * trade from BERUF and the WiSo exemption from G4_G. recordKunden needs that narrowed context,
 * because an IT trade ignores VNEU. regulationYear is where the year is chosen, and areaOneName
 * follows from it.
 */
#include "grading/context.h"

#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/messages.h"

namespace qv::grading {

void notice(desktop::Window* owner, const QString& caption, const QString& text) {
  MYMESSAGEBOX(owner, QStringLiteral("I"), caption, text, desktop::Style::OkOnly);
}

// Exactly one character, so "10" fails; " 3" fails here but passes recordTradeOf, which trims
// first.
bool isTradeCode(const QString& trade) { return trade.size() == 1 && trade[0] >= u'1' && trade[0] <= u'7'; }

QString regulationYear(bool kunden, const QString& trade) {
  const bool it = isItTrade(trade);
  // The VNEU flag alone is not enough: for an IT trade with kunden set, the result is still
  // "1999".
  if (kunden && !it) return QStringLiteral("2008");
  return it ? QStringLiteral("1999") : QStringLiteral("2003");
}

QString areaOneName(bool kunden, const QString& trade) {
  // Going through regulationYear means an IT trade always gets "Arbeitsauftrag".
  return regulationYear(kunden, trade) == u"2008" ? QStringLiteral("Kundenauftrag") : QStringLiteral("Arbeitsauftrag");
}

bool isPeriodCode(const QString& period) {
  if (period.size() != 6) return false;
  for (int i = 0; i < 4; ++i)
    if (period[i] < u'0' || period[i] > u'9') return false;
  // The comparison is case-sensitive: "2019WI" passes, "2019wi" fails.
  const QStringView season = QStringView(period).mid(4);
  return season == u"SO" || season == u"WI";
}

GradingContext GradingContext::fromGlobals(desktop::Window* owner) {
  const Globals& g = G();
  GradingContext c;
  c.dataPath = g.GCDATENPFAD;
  c.installPath = g.GCINSTALLPFAD;
  c.currentTrade = g.GCBERUF;
  c.wisoFree = g.GLWISOFREI;
  c.displayNull = g.GLDISPLAYNULL;
  c.warnAge = g.GLWARNGRDAT;
  // cancel and weights keep their defaults (null); a caller running a loop sets them.
  c.owner = owner;
  return c;
}

QString recordTrade(const xbase::Table& devudazi, const QString& fallback) {
  return recordTradeOf(devudazi.getString(QStringLiteral("BERUF")), fallback);
}

QString recordTradeOf(const QString& beruf, const QString& fallback) {
  const QString trade = beruf.trimmed();
  return isTradeCode(trade) ? trade : fallback;
}

bool recordKunden(const xbase::Table& devudazi, const GradingContext& recordContext) {
  return !recordContext.itTrade() && devudazi.getLogical(QStringLiteral("VNEU"));
}

GradingContext GradingContext::forRecord(const xbase::Table& devudazi) const {
  GradingContext c = *this;
  // A BERUF that is blank or outside "1" to "7" falls back to the program's trade.
  c.gradedTrade = recordTrade(devudazi, currentTrade);
  // This replaces the global exemption. Only an uppercase leading "F" counts.
  c.wisoFree = devudazi.getString(QStringLiteral("G4_G")).startsWith(u'F');
  return c;
}

} // namespace qv::grading
