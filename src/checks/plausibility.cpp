#include "checks/plausibility.h"

#include "grading/context.h"
#include "grading/pagerecords.h"
#include "grading/passdecision.h"
#include "grading/requirements.h"
#include "grading/resultarray.h"
#include "grading/weights.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/xbase/table.h"
#include "records/tablescope.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "settings/protocol.h"
#include "tables/folgenummer.h"
#include "tables/opendb.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <memory>
#include <vector>

namespace qv::checks {
namespace {

using grading::Exact;
using grading::GradingContext;
using grading::TextRows;

const QString kCrLf = QStringLiteral("\r\n");
int g_walks = 0;
bool g_scanByWalk = false;

QString S(const char* s) { return QString::fromUtf8(s); }
QString num(long long n) { return QString::number(n); }
QString padLeft(long long n, int width) { return QString::number(n).rightJustified(width, QLatin1Char(' ')); }
QString fit(const QString& s, int width) { return s.leftJustified(width, QLatin1Char(' '), true); }

// The protocol: named once, its header written as a new file, then every
// piece appended through one open file.
class Protocol {
public:
  Protocol(desktop::Window* owner, QString path) : owner_(owner), path_(std::move(path)) {}
  bool start(const QString& header) {
    if (!startProtocol(owner_, path_, S("Protokoll zur Plausibilitätsprüfung der Prüflingsdatenbank"))) return false;
    file_ = std::make_unique<QFile>(path_);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Append)) {
      file_.reset();
      return WRITE_STREAM(owner_, header, path_);
    }
    return write(header);
  }
  // False after the writer's message.
  bool write(const QString& text) {
    if (!file_) return WRITE_STREAM(owner_, text, path_);
    const QByteArray bytes = base::encode(text, base::CodePage::Ansi1252);
    if (file_->write(bytes) != bytes.size() || !file_->flush()) {
      file_.reset();
      // Reported and retried once through the writer, which names the problem.
      return WRITE_STREAM(owner_, text, path_);
    }
    return true;
  }
  const QString& path() const { return path_; }

private:
  desktop::Window* owner_;
  QString path_;
  std::unique_ptr<QFile> file_;
};

// What the passes and the maps need of every record, read in one walk.
struct Row {
  bool deleted = false;
  QString avnr, name, wh, jahr, jahrG, pnr, pnrG, stem, persnr;
  long long vrecno = 0;
  bool zu2 = false;
  bool tindexEmpty = true;
  QByteArray key;  // key of the list order
  QByteArray innr, innrg2;
};

// The stem under which a record is found by the personnel-number scan: its
// trimmed number, or the part before its last "_".
QString scanStem(const QString& persnr) {
  const int us = persnr.lastIndexOf(QLatin1Char('_'));
  return us >= 0 ? persnr.left(us) : persnr.trimmed();
}

bool laterThan(const QString& period, const QString& current) { return period > current; }

class Run {
public:
  Run(const PlausOptions& o, const PlausCallbacks& c, Protocol& p) : opt_(o), cb_(c), prot_(p) {}

  PlausResult result;

  void execute();

private:
  const PlausOptions& opt_;
  const PlausCallbacks& cb_;
  Protocol& prot_;
  xbase::Table* t_ = nullptr;
  std::vector<Row> rows_;  // index recno - 1
  QHash<QByteArray, quint32> firstInnr_, firstInnrg2_;
  QHash<QString, std::vector<quint32>> stems_, avGroups_;
  GradingContext ctx_;
  QString current_;
  bool hideDeleted_ = false;

  bool inScope(const QString& jahr, const QString& jahrG) const {
    if (opt_.allRecords) return true;
    const QString p1 = opt_.part1 ? jahr : jahrG;
    const QString p2 = opt_.part2 ? jahrG : jahr;
    return opt_.period == p1 || opt_.period == p2;
  }
  QString scopeText(const QString& all) const {
    if (opt_.allRecords) return all;
    QString s = S("bezogen auf Prüfungsteil ");
    if (opt_.part1) s += S(" 1 ") + opt_.period;
    if (opt_.part2) s += S(" 2 ") + opt_.period;
    return s;
  }
  const Row& row(quint32 r) const { return rows_[r - 1]; }

  void readRows();
  std::vector<quint32> walkOrder() const;
  bool checkRecord(quint32 r, bool* reached27, QString* line);
  bool completeness(QString& line, bool part2, bool* error);
  void personnelScan(quint32 r);
  void pass1();
  void pass2();
  void pass3();
  void pass4();
  void pass5();
  // The passes that open the table themselves: requirement counts, repeat chains.
  void tablePasses();
};

QString field(const xbase::Table& t, const char* name) { return t.getString(QString::fromLatin1(name)); }
QString trimmed(const xbase::Table& t, const char* name) { return field(t, name).trimmed(); }

void Run::readRows() {
  const bool filter = t_->deletedFilter();
  t_->setDeletedFilter(false);
  t_->setOrder(QString());
  rows_.clear();
  rows_.reserve(result.recordCount);
  ++g_walks;
  const base::CodePage cp = t_->codePage();
  for (bool ok = t_->goTop(); ok && !t_->eof(); ok = t_->skip(1)) {
    Row w;
    w.deleted = t_->deleted();
    w.avnr = trimmed(*t_, "AVNR");
    w.name = trimmed(*t_, "NAME");
    w.wh = trimmed(*t_, "WH");
    w.jahr = trimmed(*t_, "JAHR");
    w.jahrG = trimmed(*t_, "JAHR_G");
    w.pnr = trimmed(*t_, "PNR");
    w.pnrG = trimmed(*t_, "PNR_G");
    w.persnr = field(*t_, "PERSNR");
    w.stem = scanStem(w.persnr);
    w.vrecno = static_cast<long long>(t_->getNumber("VRECNO"));
    w.zu2 = t_->getLogical("ZU2");
    w.tindexEmpty = trimmed(*t_, "TINDEX").isEmpty();
    w.innr = base::encode(field(*t_, "JAHR") + field(*t_, "PNR"), cp);
    w.innrg2 = base::encode(field(*t_, "JAHR_G") + field(*t_, "PNR_G"), cp);
    switch (opt_.order) {
      case ListOrder::AvNumber: w.key = base::encode(field(*t_, "AVNR"), cp); break;
      case ListOrder::Name: w.key = base::encode(base::upperText(field(*t_, "NAME")), cp); break;
      case ListOrder::Period: w.key = opt_.part1 ? w.innr : w.innrg2; break;
      case ListOrder::Records: break;
    }
    rows_.push_back(std::move(w));
  }
  t_->setDeletedFilter(filter);
  hideDeleted_ = filter;
  // The index look-ups as maps: the first record of a key in index order is
  // the lowest visible record number with that key.
  for (quint32 r = 1; r <= rows_.size(); ++r) {
    const Row& w = row(r);
    stems_[w.stem].push_back(r);
    if (hideDeleted_ && w.deleted) continue;
    firstInnr_.insert(w.innr, firstInnr_.value(w.innr, r));
    firstInnrg2_.insert(w.innrg2, firstInnrg2_.value(w.innrg2, r));
    avGroups_[w.avnr].push_back(r);
  }
}

std::vector<quint32> Run::walkOrder() const {
  std::vector<quint32> order;
  order.reserve(rows_.size());
  for (quint32 r = 1; r <= rows_.size(); ++r)
    if (!(hideDeleted_ && row(r).deleted)) order.push_back(r);
  if (opt_.order != ListOrder::Records)
    std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return row(a).key < row(b).key; });
  return order;
}

// The page test of one part: every page's first 3 x n points entered.
bool Run::completeness(QString& line, bool part2, bool* error) {
  const QString period = part2 ? trimmed(*t_, "JAHR_G") : trimmed(*t_, "JAHR");
  const QString trade = grading::recordTrade(*t_, ctx_.currentTrade);
  const bool vneu = t_->getLogical("VNEU");
  GradingContext c = ctx_;
  c.wisoFree = false;
  const int pages = part2 ? 4 : 5;
  for (int k = 1; k <= pages; ++k) {
    const QString page = part2 ? field(*t_, qPrintable(QStringLiteral("G%1_G").arg(k)))
                               : field(*t_, qPrintable(QStringLiteral("G%1").arg(k)));
    if (part2 && page.startsWith(grading::kExemptMark)) continue;
    const grading::GroupAnswer g = grading::weightRows(c, QString::number(k), false, period, part2, trade, vneu);
    if (g.missing) {
      G().GLABBRUCH = true;
      if (part2)
        line += S("*** Abbruch der Prüfung in Satz >") + num(t_->recNo()) +
                S("< wegen eines gravierenden Fehlers (HoleGruppe -Zeitraum).") + kCrLf;
      line += S(" - Wichtungen ") + period + (part2 ? S(" für Teil 2 fehlen - ") : S(" für Teil 1 fehlen - "));
      *error = true;
      return false;
    }
    const int n = static_cast<int>(Exact::parse(g.rows.value(6).value(2)).whole());
    const grading::PointArray p = LIESDATEN(page);
    for (int i = 1; i <= std::min(3 * n, grading::kPointSlots); ++i)
      if (p.at(i).isEmpty()) return false;
  }
  return true;
}

bool Run::checkRecord(quint32 r, bool* reached27, QString* out) {
  *reached27 = false;
  bool error = false;
  const Row& w = row(r);
  QString line = (t_->deleted() ? S("?") : QString()) + S("Satz >") + padLeft(r, 6) + S("< AVNr.>") + w.avnr + S("< >");
  if (w.name.isEmpty()) {
    line += S(" * fehlender Name * ");
    error = true;
  } else {
    line += w.name;
  }
  line = fit(line, 50) + S("<");
  if (w.avnr.isEmpty()) {
    line += S(" ( ! AVNR fehlt) ");
    error = true;
  } else if (w.avnr.size() < 4) {
    line += S(" ( ! AVNR < 4 Zeichen) ");
    error = true;
  }
  if (w.avnr.contains(QLatin1Char(' '))) {
    line += S(" ( ! AVNR enthält unzulässiges Lerrzeichen )");
    error = true;
  }
  const QString beruf = field(*t_, "BERUF");
  const long long berufNo = Exact::parse(beruf).whole();
  if (berufNo <= 0 || berufNo > 7) {
    line += S(" * Feld BERUF enthält unzulässiges Zeichen (") + beruf + S(") FATAL !!");
    error = true;
  }
  const QString jahrRaw = field(*t_, "JAHR"), jahrGRaw = field(*t_, "JAHR_G");
  if (opt_.part1) {
    if (w.jahr.isEmpty()) {
      line += S(" (Zeit Teil1 fehlt) ");
      error = true;
    } else {
      line += S(" (") + jahrRaw + S(") ");
    }
  }
  if (opt_.part2) {
    if (w.jahrG.isEmpty()) {
      line += S(" (Zeit Teil2 fehlt) ");
      error = true;
    } else {
      line += S(" (") + jahrGRaw + S(") ");
    }
  }
  const bool vneu = t_->getLogical("VNEU");
  line += S(" -VO 200") + (vneu ? S("8") : S("3")) + S("- ");
  if (!vneu) {
    *out = line + S("alte Verordnung, Prüfung fehlerhaft, ggf. Prüfling entfernen") + kCrLf;
    return error;
  }
  if (t_->getLogical("ZU1") && t_->getLogical("ZU2")) {
    *out = line + S(" (** abgeschlossen **)") + kCrLf;
    return error;
  }
  if (!w.wh.isEmpty()) {
    const long long first = Exact::parse(w.wh.left(1)).whole();
    const long long last = Exact::parse(w.wh.right(1)).whole();
    if (first < 1 || first > 3)
      line += S(" ** Fehler im Wiederholer-Kennzeichen. Ziffer 1 (zu wiederholender Teil) kann nur 1 bis 3 enthalten. ** ");
    if (last < 1 || last > 3)
      line += S(" ** Fehler im Wiederholer-Kennzeichen. Ziffer 2 (Anzahl der Wiederholung) kann nur 1 bis 3 enthalten. ** ");
    line += S(" ** Wiederholer Teil ") + (w.wh.left(1) == QLatin1String("3") ? S("1+2") : w.wh.left(1)) + S(" Folge ") +
            w.wh.right(1) + S(" **");
  }
  if (w.vrecno > 0) line += S(" - ** Folgesatz zu Satz > ") + num(w.vrecno) + S(" ** - ");

  auto duplicate = [&](const QHash<QByteArray, quint32>& first, const QByteArray& key, const QString& number,
                       const QString& part, const QString& period) {
    const quint32 found = first.value(key, 0);
    if (found == 0 || found == r) return;
    // The checked record's number with the name of the record found.
    line += kCrLf + S(" *** Die Prüfnummer ") + number + S(" ist in ") + part + S(" ") + period + S(" Satz ") +
            num(r) + S(" ") + row(found).name + S(" doppelt vorhanden !!") + kCrLf;
    error = true;
  };

  if (opt_.part1) {
    if (w.pnr.isEmpty()) {
      line += S(" (Prüfnr.Teil1 fehlt) ");
      error = true;
    } else {
      duplicate(firstInnr_, w.innr, w.pnr, S("Teil1"), jahrRaw);
    }
    if (laterThan(w.jahr, current_)) {
      line += S(" - T1-Zeitraum liegt oberhalb des aktuellen Zeitraums. ");
    } else if (!w.jahr.isEmpty()) {
      bool missing = false;
      if (!completeness(line, false, &missing)) {
        if (!missing) {
          line += S(" - die Datenerfassung Teil1 ist unvollständig. ");
          const QString pp = trimmed(*t_, "PP");
          if (Exact::parse(pp) > Exact(0)) line += S("(manuell erfasst ") + pp + S(")");
          if (w.jahr == current_) line += S("* akt.in Prüfung *");
        }
        error = true;
      } else {
        bool any = false;
        if (trimmed(*t_, "GGW").isEmpty()) { line += S(" - Die Teil1-Ergebnisse im Feld GGW fehlen. "); any = true; }
        if (trimmed(*t_, "PP").isEmpty()) { line += S(" - 40% Punkte Ergebnis Teil1 fehlt. "); any = true; }
        if (trimmed(*t_, "PP100").isEmpty()) { line += S(" - 100% Punkte-Ergebnis Teil1 fehlt. "); any = true; }
        if (any) {
          line += S(" - Datenerfassung komplett - Bitte T1-Dialog neu rechnen und abspeichern.");
          error = true;
        }
      }
    }
  }

  if (opt_.part2) {
    G().GLWISOFREI = false;
    if (!laterThan(w.jahrG, current_) && w.pnrG.isEmpty()) {
      line += S(" (Prüfnr.Teil2 fehlt) ");
      error = true;
    }
    if (!w.pnrG.isEmpty()) duplicate(firstInnrg2_, w.innrg2, w.pnrG, S("Teil2"), jahrGRaw);
    if (laterThan(w.jahrG, current_)) {
      line += S(" - T2-Zeitraum liegt oberhalb des aktuellen Zeitraums. ");
    } else if (!w.jahrG.isEmpty()) {
      bool missing = false;
      if (!completeness(line, true, &missing)) {
        if (!missing) {
          line += S(" - die Datenerfassung Teil2 ist unvollständig. ");
          if (w.jahrG == current_) line += S("* akt.in Prüfung *");
        }
        error = true;
      } else {
        bool any = false;
        const QString ppg = trimmed(*t_, "PP_G");
        if (trimmed(*t_, "GGW_G").isEmpty()) { line += S(" - Die Teil2-Ergebnisse im Feld GGW_G fehlen. "); any = true; }
        if (ppg.isEmpty()) { line += S(" - Punkte Ergebnis Teil2 fehlt. "); any = true; }
        if (any) {
          line += S(" - Datenerfassung komplett - Bitte T2-Dialog neu rechnen und abspeichern.");
          error = true;
        }
        if (!ppg.isEmpty()) {
          std::array<grading::PageRecord, 4> pages;
          bool allZero = true;
          for (int k = 0; k < 4; ++k) {
            pages[k] = grading::readPageRecord(field(*t_, qPrintable(QStringLiteral("G%1_G").arg(k + 1))));
            if (!pages[k].weightTextValue.isZero()) allZero = false;
          }
          if (allZero) {
            // Weights were not stored before 2010: nothing to recompute against.
            line += S(" - Die Werte der Wichtungen sind nicht gespeichert. Prüfung vor 2010.");
          } else {
            GradingContext rc = ctx_.forRecord(*t_);
            G().GLWISOFREI = rc.wisoFree;
            const grading::GroupAnswer g =
                grading::weightRows(rc, S("1"), true, w.jahrG, true, grading::recordTrade(*t_, ctx_.currentTrade), vneu);
            auto stop = [&](const QString& text) {
              *out = line + text + S(" (** keine Berechnung mehr möglich **)") + kCrLf;
              return true;
            };
            if (g.missing) {
              G().GLABBRUCH = true;
              return stop(S(" - Gruppendefinitionsdatei ") + jahrGRaw + S(" fehlt für den Zeitraum der Prüfung."));
            }
            const QStringList& r31 = g.rows.value(30);
            if (r31.join(QString()).isEmpty())
              return stop(S(" - In der Gruppendefinitionsdatei ") + jahrGRaw +
                          S(" für den Zeitraum der Prüfung fehlen Einträge."));
            bool differ = false;
            Exact sum;
            for (int k = 0; k < 4; ++k) {
              const Exact v = Exact::parse(g.rows.value(27 + k).value(2));
              sum += v;
              if (!(v == pages[k].weightTextValue)) differ = true;
            }
            if (differ) {
              line += S(" - Die Werte der Wichtungen stimmen nicht. Vermutlich wurde die Verordnung für diesen Prüfling "
                        "umgeschaltet.") + kCrLf;
              for (int k = 0; k < 4; ++k)
                line += g.rows.value(27 + k).value(2) + S("<>") + pages[k].weightText + kCrLf;
              error = true;
            }
            grading::PassArray pass = grading::storedPassArray(rc, *t_);
            pass[10] = Exact::parse(trimmed(*t_, "PP")) / (rc.wisoFree ? Exact::fraction(9, 10) : Exact(1));
            pass[11] = Exact(3) * sum;
            const bool passed = grading::judgePass(rc, pass, true, vneu).passed;
            if (passed != t_->getLogical("OK")) {
              line += S(" - Die Ergebnis-Berechnung ergibt : ") + (passed ? S("BESTANDEN") : S("NICHT BESTANDEN")) +
                      S(" Das Datenbank-Feld ist gegensätzlich.") + S("Bitte prüfen Sie die Berechnung im T2-Dialog.") +
                      kCrLf;
              error = true;
            } else if (passed) {
              line += S(" -BESTANDEN.");
            }
          }
        }
      }
    }
  }
  if (!error) line += S(" - OK - ");
  *out = line + kCrLf;
  *reached27 = true;
  return error;
}

void Run::personnelScan(quint32 saved) {
  const Row& w = row(saved);
  if (field(*t_, "PERSNR").trimmed().isEmpty() || !w.wh.isEmpty() || w.vrecno != 0) return;
  const QString stem = w.stem;
  std::vector<quint32> matches;
  if (g_scanByWalk) {
    // The rule itself, record by record: the first characters of PERSNR up
    // to its own last "_" (or its trimmed length) equal the stem.
    for (quint32 r = 1; r <= rows_.size(); ++r) {
      const QString& p = row(r).persnr;
      const int us = p.lastIndexOf(QLatin1Char('_'));
      if (p.left(us >= 0 ? us : p.trimmed().size()) == stem) matches.push_back(r);
    }
  } else {
    matches = stems_.value(stem);
  }
  for (quint32 r : matches) {
    if (r == saved) continue;
    const Row& o = row(r);
    QString e = S("Satz >") + padLeft(r, 6) + S("< AVNr.>") + o.avnr + S("< Prüfling >") + fit(o.name, 12) +
                S("< - PersonalNr. >") + stem + S("< ist bereits vorhanden.") + kCrLf;
    if (o.avnr != w.avnr) e += S("** neue Ausb.Vertrags-Nummer ** ");
    if (o.vrecno == static_cast<long long>(saved))
      e += S("- Satz >") + num(saved) + S("< ist mit Satz >") + num(r) + S("< verknüpft. -");
    else
      e += S("- Satz >") + num(saved) + S("< muss mit Satz >") + num(r) + S("< verknüpft werden. Bitte prüfen! -");
    if (!prot_.write(e + kCrLf)) return;
  }
}

void Run::pass1() {
  QString out = kCrLf + kCrLf + S("Prüfung auf doppelte Prüfnummern ") + scopeText(QString()) + kCrLf +
                S("Die Prüfnummer muss in jedem Zeitraum eindeutig sein.") + kCrLf +
                S("Ausnahmen: AV-Nummer-Wechsel, neuer Datensatz bei dem selben Prüfling z.B. Wiederholer.") + kCrLf +
                kCrLf;
  for (int part = 1; part <= 2; ++part) {
    if ((part == 1 && !opt_.part1) || (part == 2 && !opt_.part2)) continue;
    QHash<QString, quint32> seen;
    int counted = 0, errors = 0;
    for (quint32 r = 1; r <= rows_.size(); ++r) {
      const Row& w = row(r);
      if ((part == 1 ? w.jahr : w.jahrG) != opt_.period) continue;
      ++counted;
      const QString& pnr = part == 1 ? w.pnr : w.pnrG;
      const quint32 f = seen.value(pnr, 0);
      if (f) {
        const Row& e = row(f);
        out += S("Satz >") + padLeft(r, 4) + S("< AVNr.>") + w.avnr + S("< >") + w.name + S("< ") +
               S("doppelt vorhandene Prüfnummer >") + pnr + S("< in Satz >") + num(f) + S("< >") + e.avnr + S("< ") +
               e.name + kCrLf;
        ++errors;
      } else if (!w.zu2 && !pnr.isEmpty()) {
        seen.insert(pnr, r);
      }
    }
    out += kCrLf + S("es wurden ") + num(counted) + S(" von ") + num(result.recordCount) +
           (part == 1 ? S(" Datensätze im Teil 1 geprüft. ") : S(" Datensätze im Teil 2 geprüft. ")) + num(errors) +
           S(" Fehler in der Prüfnummer Zuteilung.") + kCrLf + kCrLf;
  }
  prot_.write(out);
}

void Run::pass2() {
  QString out = kCrLf + kCrLf + S("Prüfung auf fehlende TimeIndexe ") + scopeText(S("in allen Datensätzen")) + kCrLf +
                S("TimeIndex ist Verbindungs-und Identifizierungsnummer des Prüflings und muss in allen Datensätzen "
                  "vorhanden sein.") + kCrLf +
                S("Vermutlich wurde ein vorheriger Datensatz gelöscht oder nach Löschung nicht neu eingelesen.") + kCrLf +
                kCrLf;
  int counted = 0, errors = 0;
  for (quint32 r = 1; r <= rows_.size(); ++r) {
    const Row& w = row(r);
    if (!inScope(w.jahr, w.jahrG)) continue;
    ++counted;
    if (w.tindexEmpty) {
      out += S("- Satz >") + num(r) + S("< mit Kennung auf vorherigen Satz >") + num(w.vrecno) +
             S("< hat keinen Zeitindex(Folgemerkmal). Bitte prüfen! - ") + w.name + kCrLf;
      ++errors;
    }
  }
  out += kCrLf + S("es wurden ") + num(counted) + S(" von ") + num(result.recordCount) + S(" Datensätze geprüft. ") +
         num(errors) + S(" Fehler in der TimeIndex Zuteilung.") + kCrLf;
  prot_.write(out);
}

void Run::pass3() {
  prot_.write(kCrLf + kCrLf + S("Prüfung auf doppelte Ausbildungsvertragsnummern.") +
              scopeText(S("in allen Datensätzen")) + kCrLf +
              S("AVNR ist Verbindungs-und Identifizierungsnummer des Prüflings und darf sich nur in Wiederholersätzen "
                "erneut vorfinden.") + kCrLf + kCrLf);
  int counted = 0, errors = 0;
  for (quint32 r = 1; r <= rows_.size(); ++r) {
    const Row& w = row(r);
    if (!inScope(w.jahr, w.jahrG)) continue;
    ++counted;
    if (w.avnr.isEmpty()) {
      prot_.write(padLeft(r, 4) + S(" keine AVNR ! (gravierender Fehler) ") + w.name + kCrLf);
      continue;
    }
    const auto it = avGroups_.constFind(w.avnr);
    if (it == avGroups_.constEnd()) continue;
    const Row& f = row(it->front());
    QString out;
    if (f.vrecno > 0)
      out += S("vergleiche ") + (w.wh.isEmpty() ? QString() : S("Wiederholer(") + w.wh + S(")-")) + S("Satz ") + num(r) +
             S(" ") + w.name + S(" auf doppelte AVNR ") + w.avnr +
             S(" -Nachfolge-Satz wegen AV-Nummer Änderung zu Satz ") + num(f.vrecno) + kCrLf;
    if (w.wh.isEmpty()) {
      int listed = 0;
      for (quint32 o : *it) {
        if (o == r || !row(o).wh.isEmpty()) continue;
        if (listed++ == 0)
          out += S("Doppelte AVNR sind in folgenden Sätzen enthalten:") + kCrLf + S("SatzNr             AVNR") +
                 QString(13, QLatin1Char(' ')) + S("Name") + kCrLf;
        out += padLeft(o, 4) + S(" ") + w.avnr.rightJustified(30, QLatin1Char(' ')) + S(" ") + row(o).name + kCrLf;
      }
      if (listed > 0) ++errors;
    }
    if (!out.isEmpty()) prot_.write(out);
  }
  prot_.write(kCrLf + S("es wurden ") + num(counted) + S(" von ") + num(result.recordCount) + S(" Datensätze geprüft. ") +
              num(errors) + S(" Fehler in der AVNR Zuteilung.") + kCrLf);
}

void Run::pass4() {
  const QString text = PRUEFANFORDERUNGEN(cb_.owner);
  if (text.isEmpty()) return;
  prot_.write(kCrLf + S("** Prüfung der Anforderungen je TAB **") + kCrLf + kCrLf + text + kCrLf +
              S("** Starten Sie die Plausibilitätsprüfung !! **") + kCrLf);
}

void Run::pass5() {
  const UsualArray chains = FOLGENUMMER(cb_.owner);
  QString out = kCrLf + S("Prüfung der Satzfolge bei Wiederholern:") + kCrLf +
                S("Feldfolge: Infotext - Ausbildungsvertragsnummer | Name | Personalnummer |Zeitraum T2 | "
                  "Wiederholer-Folge | Zeitraum der vorherigen Prüfung | akt.Datensatz-Nummer | vorherige "
                  "Datensatznummer") + kCrLf + kCrLf;
  if (chains.isEmpty()) {
    out += S("Keine Fehler in der Satzfolge bei Wiederholern:") + kCrLf;
  } else {
    int linked = 0;
    for (const Usual& e : chains) {
      if (e.size() < 4) continue;
      const QString listing = e[2].toText();
      if (e[3].toInteger() <= 1 || listing.isEmpty()) continue;
      out += e[1].toText() + kCrLf + QString(25, QLatin1Char('-')) + kCrLf + listing + QString(30, QLatin1Char('*')) +
             kCrLf;
      ++linked;
    }
    out += S("Es wurden ") + num(linked) + S(" Prüflinge mit verknüpften Datensätzen erkannt.") + kCrLf;
  }
  prot_.write(out + kCrLf);
}

void Run::execute() {
  G().GLABBRUCH = false;
  current_ = ZEITRAUM().left(6);
  g_walks = 0;
  const QString header = S("Modus: ") + listOrderText(opt_.order) + S(" Ausgabe: ") +
                         (opt_.allRecords ? S("alle Datensätze") : scopeText(QString())) + kCrLf + kCrLf;
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) {
    // OPENDB has said why. The requirement counts and the repeat chains open
    // the table themselves and still run; their findings go to the protocol.
    if (!prot_.start(header)) {
      grading::notice(cb_.owner, S("Fehler"), S("Kann Protokolldatei nicht schreiben !"));
      return;
    }
    result.protocolWritten = true;
    tablePasses();
    return;
  }
  records::CloseDevudazi closer;
  result.opened = true;
  t_ = G().GODEVUDAZI.get();

  if (!prot_.start(header)) {
    grading::notice(cb_.owner, S("Fehler"), S("Kann Protokolldatei nicht schreiben !"));
    return;
  }
  result.protocolWritten = true;
  result.recordCount = t_->recCount();

  ctx_ = GradingContext::fromGlobals(cb_.owner);
  auto source = std::make_shared<grading::CachedWeightSource>();
  ctx_.weights = source;
  ctx_.cancel = &G().GLABBRUCH;

  readRows();
  for (quint32 r : walkOrder()) {
    if (G().GLABBRUCH) break;
    if (cb_.cancelled && cb_.cancelled()) {
      result.userCancelled = true;
      break;
    }
    const Row& w = row(r);
    if (!inScope(w.jahr, w.jahrG)) continue;
    ++result.checked;
    if (!t_->goTo(r)) break;
    bool reached = false;
    QString line;
    checkRecord(r, &reached, &line);
    if (!prot_.write(line)) break;
    if (reached) personnelScan(r);
    if (cb_.progress) cb_.progress(result.checked);
  }
  result.seriousError = G().GLABBRUCH;
  result.weightTableLoads = source->loads();

  QString block = kCrLf + kCrLf + S("es wurden ") + num(result.checked) + S(" von ") + num(result.recordCount) +
                  S(" Datensätzen geprüft.") + kCrLf;
  if (G().GLABBRUCH) block += S("Abbruch der Prüfung wegen eines gravierenden Fehlers.") + kCrLf;
  if (result.userCancelled) block += S("Abbruch der Prüfung durch den Benutzer.") + kCrLf;
  prot_.write(block);
  if (result.userCancelled) return;

  if (!opt_.allRecords) pass1();
  pass2();
  if (opt_.duplicateAvNumbers) pass3();
  t_ = nullptr;
  G().GODEVUDAZI->close();
  G().GODEVUDAZI.reset();
  tablePasses();
}

void Run::tablePasses() {
  pass4();
  if (opt_.repeatLinks) pass5();
}

} // namespace

QString listOrderText(ListOrder order) {
  switch (order) {
    case ListOrder::AvNumber: return QStringLiteral("AV-Nummer");
    case ListOrder::Name: return QStringLiteral("Name alphab.");
    case ListOrder::Period: return QStringLiteral("Zeitraum");
    case ListOrder::Records: return QStringLiteral("Satzfolge");
  }
  return QString();
}

PlausResult runPlausibility(const PlausOptions& options, const PlausCallbacks& callbacks, QString protocolPath) {
  if (protocolPath.isEmpty()) protocolPath = protocolFileName(QStringLiteral("Prot_Plaus_"));
  Protocol protocol(callbacks.owner, protocolPath);
  Run run(options, callbacks, protocol);
  run.result.protocol = protocolPath;
  run.execute();
  return run.result;
}

namespace testing {
int lastRunTableWalks() { return g_walks; }
void setPersonnelScanByWalk(bool walk) { g_scanByWalk = walk; }
} // namespace testing

} // namespace qv::checks
