#include "interfaces/ergebexport.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include "grading/exact.h"
#include "grading/grades.h"
#include "grading/weights.h"
#include "platform/base/codepage.h"
#include "platform/desktop/pump.h"
#include "platform/os/outputfile.h"
#include "platform/xbase/table.h"
#include "printprogram/csvtabelle.h"
#include "printprogram/holensdaten.h"
// After the print program: its result table ERGEBNIS is a class of its own.
#include "grading/examinee.h"
#include "grading/pagerecords.h"
#include "grading/passdecision.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/protocol.h"
#include "settings/strings.h"
#include "tables/opendb.h"
#include "settings/paths.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace qv::interfaces {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
using grading::Exact;

QString field(const xbase::Table& t, const char* name) {
  const int i = t.fieldIndex(QLatin1String(name));
  return i < 0 ? QString() : t.getString(i);
}

// Closes the examinee table on every way out.
struct CloseTables {
  ~CloseTables() { DATABASECLOSE(); }
};

// A computed number as the export writes it: two decimals with the decimal comma.
QString number(const Exact& v) { return v.text(2); }

} // namespace

QString ergebHeader(bool part2) {
  QString h = QStringLiteral("\"AVNR\";\"NAME\";\"JAHR\";\"PGRP\";\"PNR\";");
  for (int n = 1; n <= (part2 ? 4 : 5); ++n)
    for (const char* f : {"P1", "P2", "P3", "SU_300", "PROZ", "NO", "WICHT"})
      h += QStringLiteral("\"G%1_%2\";").arg(n).arg(QLatin1String(f));
  h += QStringLiteral("\"PU_SUMME\";\"PR_SUMME\";\"NOTE\";");
  h += part2 ? QStringLiteral("\"QV2_RESULT\"") : QStringLiteral("\"QV1_RESULT\"");
  return h;
}

// Part 2 is exported by the verdict of today, as its window and every list
// read the pages: without one (an area without points, whatever points sum
// an earlier save left beside them) the examinee has no row, before a save
// of the pages as after it.
namespace {
bool hasTodaysVerdict(const grading::GradingContext& context, const xbase::Table& t) {
  const grading::StoredVerdict v = grading::storedVerdict(context.forRecord(t), t);
  return v.today() && v.share > Exact();
}
} // namespace

QString ergebFileName(const QString& folder, const QString& period, bool part2, const QDateTime& now) {
  const QString base = folder + QStringLiteral("Ergebnis_") + fileNamePart(period) + QStringLiteral("_Teil") +
                       (part2 ? QStringLiteral("2") : QStringLiteral("1")) + u'_' +
                       now.toString(QStringLiteral("yyyyMMdd")) + u'_' + now.toString(QStringLiteral("hh_mm_ss"));
  QString name = base + QStringLiteral(".csv");
  const auto taken = [&](const QString& n) {
    return os::pathExists(n) || os::pathExists(base + QStringLiteral(".CSV")) || os::OutputFile::inProgress(n);
  };
  for (int n = 2; taken(name); ++n)
    name = base + QStringLiteral("_%1.csv").arg(n);
  return name;
}

std::optional<QVector<quint32>> ergebSelection(const QString& period, bool part2) {
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return std::nullopt;
  CloseTables close;
  xbase::Table& t = *G().GODEVUDAZI;
  QVector<quint32> out;
  const QString tag = part2 ? QStringLiteral("INNRG2") : QStringLiteral("INNR");
  if (!t.setOrder(tag) && !t.openTag(G().GCDATENPFAD + tag)) return out;
  t.setOrder(tag);
  const int iPeriod = t.fieldIndex(part2 ? QStringLiteral("JAHR_G") : QStringLiteral("JAHR"));
  const int iTrade = t.fieldIndex(QStringLiteral("BERUF"));
  if (iPeriod < 0 || iTrade < 0 || !t.seek(period)) return out;
  const QString trade = G().GCBERUF.trimmed();
  grading::GradingContext ctx = grading::GradingContext::fromGlobals();
  ctx.weights = std::make_shared<grading::CachedWeightSource>();
  for (; !t.eof() && t.getString(iPeriod) == period; t.skip()) {
    if (t.getString(iTrade).trimmed() != trade) continue;
    if (part2 ? hasTodaysVerdict(ctx, t) : grading::storedResults(t).part1Points) out.append(t.recNo());
  }
  return out;
}

QString ergebLine(const xbase::Table& t, bool part2, const grading::TextRows& weights, const druck::NSERGEBNIS& result,
                  const grading::GradingContext& context) {
  const auto& R = result.R;
  QString line = csvTextCell(u'\'' + field(t, "AVNR").trimmed()) + u';' + csvTextCell(field(t, "NAME").trimmed()) +
                 u';' + csvTextCell(field(t, part2 ? "JAHR_G" : "JAHR")) + u';' +
                 csvTextCell(field(t, part2 ? "PGRP_G" : "PGRP").trimmed()) + u';' +
                 csvTextCell(field(t, part2 ? "PNR_G" : "PNR").trimmed()) + u';';
  // Part 2 from the graded record: each examiner's value, each area's sum,
  // per cent and grade and the results as the grading of today counts them,
  // never the weighted sums an earlier save left beside pages that no longer
  // give them.
  const grading::GradingContext rc = context.forRecord(t);
  std::optional<grading::StoredVerdict> graded;
  if (part2) graded = grading::storedVerdict(rc, t);
  auto pageEnd = [&](int page, const Exact& sum, const Exact& percent) {
    // One grade per area: part 2 the grade of the area's result (an oral
    // examination included, which the written values beside it are not);
    // otherwise, and for an area without one, the grade of the sum.
    QString grade = NOTE(sum, 3, Exact(300));
    if (graded && graded->pass[4 + page] > Exact()) grade = graded->areas[size_t(page)].grade.trimmed();
    line += number(sum) + u';' + number(percent) + u';' + grade + u';' + weights.value(26 + page).value(2).trimmed() + u';';
  };
  if (part2) {
    // Page 1 as its tab page shows it: each examiner's work and discussion
    // together under the page's own layout (a kept page: its carried-over values).
    const grading::Page1Examiners page1 = grading::part2Page1Examiners(context, t);
    for (const Exact& v : page1.examiner) line += number(v) + u';';
    pageEnd(1, page1.sum, page1.percent);
    for (int page = 2; page <= 4; ++page) {
      const grading::AreaExaminers& x = graded->examiners[size_t(page)];
      const bool points = graded->pass[4 + page] > Exact();
      Exact s;
      for (const Exact& v : x.written) {
        s += v;
        line += grading::sumText(points ? std::optional<Exact>(v) : std::nullopt) + u';';
      }
      Exact percent = s / Exact(3);
      // An area with an oral examination: its sum and per cent as the window
      // shows them after it (the written points twice, the oral once), beside
      // the grade they give; the examiners' written values beside them.
      const QString record = t.getString(QStringLiteral("G%1_G").arg(page));
      if (points && record.size() >= grading::kFlag1Col && record[grading::kFlag1Col - 1] == u'T') {
        s = x.sum;
        percent = x.percent;
      }
      pageEnd(page, s, percent);
    }
    // The results of the part-2 window: the part-2 per cent (the IT trades:
    // their final value), its grade and the share that counts (divided by
    // 0,9 while exempt from WiSo).
    const grading::StoredVerdict& verdict = *graded;
    // The part-2 result of the window: its total points (the sum of the page
    // points it shows), its per cent (exempt from WiSo: of what can be
    // reached) and the grade of its points.
    const bool total = verdict.points > Exact();
    const Exact pct = rc.itTrade() ? verdict.finalValue : verdict.percent;
    const Exact points = total ? verdict.points : grading::R2(pct * Exact(3));
    const Exact percent = total ? verdict.percent : pct;
    const QString grade = total ? verdict.grade : R(rc.itTrade() ? 12 : 11, 13);
    // The grade as a grade ("3"), as part 1 writes it, not as a number "3,00".
    // The share as today's grading of the pages gives it (the IT trades: their
    // per cent), also where the stored PP_G no longer follows from the pages
    // (stored under an older rule or changed by hand): this export keeps no
    // protocol to name a stored value beside it.
    const Exact share = verdict.totals && !verdict.shareFollows ? verdict.pagesShare : verdict.share;
    line += NULLTRIM(grading::R2(points), 2) + u';' + NULLTRIM(grading::R2(percent), 2) + u';' +
            grade.trimmed() + u';' + NULLTRIM(grading::R2(share), 2);
  } else {
    // Part 1 from its graded record: each examiner's value as the part-1
    // window shows it (today's grading of the page's points; a page without
    // points as stored), none beside an area without a result.
    const grading::Part1Verdict verdict1 = grading::storedPart1Verdict(context, t);
    for (int page = 1; page <= 5; ++page) {
      const grading::Part1Area& area = verdict1.areas[size_t(page - 1)];
      Exact s;
      for (const Exact& v : area.examiners) {
        s += v;
        line += grading::sumText(area.sum > Exact() ? std::optional<Exact>(v) : std::nullopt) + u';';
      }
      pageEnd(page, s, s / Exact(3));
    }
    line += R(11, 10) + u';' + R(11, 12) + u';' + R(11, 13) + u';' +
            NULLTRIM(grading::R2(Exact::parse(R(11, 12)) * Exact::fraction(4, 10)), 2);
  }
  return line;
}

QStringList ergebBlock(const xbase::Table& t, bool part2, bool regulation2008, bool itTrade,
                       const druck::NSERGEBNIS& result) {
  const auto& R = result.R;
  const QString wh = field(t, "WH");
  QString head = csvTextCell(QChar(0x2019) + field(t, "AVNR").trimmed()) + u';' +
                 csvTextCell(field(t, "NAME").trimmed()) + u';' + csvTextCell(field(t, part2 ? "JAHR_G" : "JAHR")) +
                 u';' + druck::regelungsText(regulation2008, itTrade);
  if (wh.trimmed().toInt() > 0) head += u';' + druck::wiederholungsText(wh, druck::CSVART::Tabelle);
  QStringList out{head};
  // The heading line and the 15 rows, as the print program's table writes them.
  out << druck::csvKopf(druck::CSVART::Tabelle, {}, QString()).value(1);
  out << druck::csvZeilen(druck::CSVART::Tabelle, R, part2);
  return out;
}

ErgebRun ergebExport(Window* w, const QString& period, bool part2, bool matrix, const QVector<quint32>& recnos,
                     const QDateTime& now) {
  ErgebRun run;
  run.file = ergebFileName(G().GCTEMPPFAD, period, part2, now);
  // The file is written beside its name and takes it only when the run ends
  // with every examinee in it: a failed write leaves no file behind.
  os::OutputFile out;
  if (!out.open(run.file) ||
      !out.write(matrix ? QByteArray() : base::encode(ergebHeader(part2) + kCrLf, base::CodePage::Ansi1252))) {
    run.error = out.error();
    INFOBOX(w, QStringLiteral("Fehler"), QStringLiteral("Kann Protokolldatei nicht erzeugen !") + kCrLf + run.error);
    return run;
  }
  run.created = true;
  auto writeFailed = [&] {
    DATABASECLOSE();
    out.discard();
    run.error = out.error();
    INFOBOX(w, QStringLiteral("Fehler"),
            QStringLiteral("Kann nicht in die Protokolldatei schreiben !") + kCrLf + run.error + kCrLf +
                QStringLiteral("Die Datei wurde nicht erstellt."));
    run.failed = true;
    run.written = 0;
    return run;
  };
  // Without the table the file holds the heading line alone.
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return out.commit() ? run : writeFailed();
  CloseTables close;
  xbase::Table& t = *G().GODEVUDAZI;

  // Each weighting table is read once for the run.
  grading::GradingContext ctx = grading::GradingContext::fromGlobals(w);
  ctx.weights = std::make_shared<grading::CachedWeightSource>();
  const druck::GRUPPENQUELLE groups = druck::gruppenQuelle(ctx, period, part2);
  const bool it = G().GLITBERUF();
  G().GLABBRUCH = false;
  for (const quint32 recno : recnos) {
    t.goTo(recno);
    desktop::pumpEvents();
    if (G().GLABBRUCH) break;
    G().GLWISOFREI = false;
    if (t.eof() || t.deleted() || !(part2 ? hasTodaysVerdict(ctx, t) : grading::storedResults(t).part1Points))
      continue;
    grading::GradingContext c = ctx;
    c.wisoFree = false;
    grading::TextRows weights;
    if (part2) {
      const druck::TEIL2WICHTUNG check = druck::TEIL2WICHTUNGEN(w, c, t, &weights);
      // A missing table ends the run before the next examinee.
      if (check == druck::TEIL2WICHTUNG::TabelleFehlt) G().GLABBRUCH = true;
      if (check != druck::TEIL2WICHTUNG::Ok) continue;
    } else {
      const grading::GroupAnswer answer = grading::weightRows(c, QStringLiteral("1"), true, field(t, "JAHR"), false,
                                                              field(t, "BERUF").trimmed(), false);
      // Without weights no line is complete: the examinee is left out and the run ends.
      if (answer.missing) {
        G().GLABBRUCH = true;
        continue;
      }
      weights = answer.rows;
    }
    const bool regulation = part2 && t.getLogical(QStringLiteral("VNEU")) && !it;
    const druck::NSERGEBNIS result =
        druck::HOLENSDATEN(druck::nsDatenAusSatz(t, part2), part2, G().GCBERUF, G().GLWISOFREI, groups);
    if (part2) G().GLWISOFREI = result.lWisoFrei;
    const QStringList lines =
        matrix ? ergebBlock(t, part2, regulation, it, result) : QStringList{ergebLine(t, part2, weights, result, ctx)};
    const QByteArray bytes = base::encode(lines.join(kCrLf) + kCrLf, base::CodePage::Ansi1252);
    if (!out.write(bytes)) return writeFailed();
    ++run.written;
  }
  run.cancelled = G().GLABBRUCH;
  if (!out.commit()) return writeFailed();
  return run;
}

} // namespace qv::interfaces
