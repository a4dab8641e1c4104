// One verdict on every road: the same examinees graded through every road
// that shows or stores a part-2 pass decision and final value, compared
// examinee by examinee. The roads: the part-2 window's panel as the grading
// engine computes it for the pages, the real part-2 window (search, shown
// final value and pass decision, save), the stored OK, the stored record's
// verdict, ERGEBNISOKIMPORT, the plausibility check, the result list, the
// print program's record computation (rows 11 to 13 and pass marks), the CSV
// result export and the print program's CSV table. Data: generated examinees
// over three seeds and a set of named edge cases saved through the window.
// A difference names the examinee and the roads that differ. Over a sample,
// the part-1 window is opened too: its credit against PP, and each
// examiner's points of a page against the print program's part-1 record.
// The print program first: its result table ERGEBNIS is a class of its own.
#include "printprogram/csvtabelle.h"
#include "printprogram/druckprogramm_wnd.h"
#include "printprogram/fillers.h"
#include "printprogram/holensdaten.h"

#include "datagen.h"
#include "gradingdata.h"

#include "checks/plausibility.h"
#include "checks/repeatrecord.h"
#include "checks/repeatsetup.h"
#include "checks/wieder_wnd.h"
#include "dialogs/spot_wnd.h"
#include "entry/erfqv1_wnd.h"
#include "entry/erfqv2_wnd.h"
#include "grading/examinee.h"
#include "grading/grades.h"
#include "grading/grading_testing.h"
#include "grading/keptarea.h"
#include "grading/pagerecords.h"
#include "grading/passdecision.h"
#include "grading/weights.h"
#include "interfaces/ergebexport.h"
#include "interfaces/odavexport.h"
#include "interfaces/xhwexport.h"
#include "platform/base/clock.h"
#include "printing/wechslegruppe.h"
#include "platform/base/codepage.h"
#include "platform/print/engine.h"
#include "platform/print/model.h"
#include "platform/xbase/table.h"
#include "printing/druck_wnd.h"
#include "printing/pliste_wnd.h"
#include "printing/stat_wnd.h"
#include "records/examineelist.h"
#include "printing/printing_testing.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tools/archiv.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"
#include "platform/os/datagate.h"
#include "platform/os/process.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>

namespace {

using namespace qv;
using grading::Exact;
using qv::xbase::Table;

// What one road says of one examinee: the final value (empty: the road shows
// none) and the pass decision (none: the road makes none).
struct Verdict {
  QString finalValue;
  std::optional<bool> passed;
};

struct Examinee {
  quint32 rec = 0;
  QString label;  // record, name, trade, period and the case
  QStringList cases;  // the edge cases the record holds
  QString avnr, period, trade;
  bool it = false;
  // Notices the windows owe this examinee: the IT trades' VNEU cleared by the
  // part-2 search, the second phase alone refused by the part-1 page.
  bool itVneu = false, phase2Alone = false;
  // Part 2 as the print program's table and the certificate have it: per cent and grade.
  QString part2Percent, part2Grade;
  // Part 2 as the window's panel shows it ("bew.A1+B2").
  QString panelPercent, panelGrade;
  // The IT trades' final grade as the panel shows it: the grade of the points.
  QString itGrade;
  QString panelPoints, block2Points;  // the window's total and block-2 points
  bool complete = false;  // every area has a result (the panel shows the part result)
  std::map<QString, Verdict> roads;
};

const QString kPanel = QStringLiteral("Eingabefenster (Seiten und Tafel)");

QString two(const QString& text) { return Exact::parse(text).text(2); }

QString field(const Table& t, const char* name) { return t.getString(QString::fromLatin1(name)); }

// The pass decision a printed text says: none where the record has no
// verdict of today ("nicht kpl. erfasst").
std::optional<bool> passText(const QString& text) {
  if (text.contains(QStringLiteral("nicht kpl. erfasst"))) return std::nullopt;
  return !text.contains(QStringLiteral("nicht bestanden"));
}

// The reminder about the regulation of 2021 (part 1 from 2023 on without a
// repeat code) is shown for data that are right as they stand.
bool isReminder(const QString& caption) { return caption == u"Achtung !!"; }

// What the examinee's record holds of the edge cases, counted over a data path.
struct Coverage {
  std::map<QString, int> n;
  void add(const QString& c) { ++n[c]; }
  QStringList missing(const QStringList& wanted) const {
    QStringList out;
    for (const QString& c : wanted)
      if (!n.count(c)) out << c;
    return out;
  }
};

// The protocol's differences, or an empty text.
QString differences(const std::vector<Examinee>& all) {
  QString out;
  int shown = 0, count = 0;
  for (const Examinee& e : all) {
    auto ref = e.roads.find(kPanel);
    if (ref == e.roads.end()) continue;
    QStringList finals, passes;
    bool finalDiffers = false, passDiffers = false;
    static const QStringList skipped =
        qEnvironmentVariable("QV_CROSSROAD_SKIP").split(u',', Qt::SkipEmptyParts);  // diagnosis only
    for (const auto& [road, v] : e.roads) {
      bool skip = false;
      for (const QString& s : skipped) skip = skip || road.startsWith(s);
      if (skip) continue;
      if (!v.finalValue.isEmpty() && !ref->second.finalValue.isEmpty()) {
        finals << road + QStringLiteral(" ") + v.finalValue;
        finalDiffers = finalDiffers || v.finalValue != ref->second.finalValue;
      }
      if (v.passed && ref->second.passed) {
        passes << road + (*v.passed ? QStringLiteral(" bestanden") : QStringLiteral(" nicht bestanden"));
        passDiffers = passDiffers || *v.passed != *ref->second.passed;
      }
    }
    if (!finalDiffers && !passDiffers) continue;
    ++count;
    if (++shown > 25) continue;
    out += e.label + QStringLiteral(":\n");
    if (finalDiffers) out += QStringLiteral("  Endwert: ") + finals.join(QStringLiteral(" | ")) + u'\n';
    if (passDiffers) out += QStringLiteral("  Entscheidung: ") + passes.join(QStringLiteral(" | ")) + u'\n';
  }
  if (count > 25) out += QStringLiteral("... %1 Prüflinge weichen ab\n").arg(count);
  return out;
}

class CrossRoad : public ::testing::Test {
protected:
  QTemporaryDir dir;
  test::RegistrySandbox registry;
  test::PrintStandInShell shell;
  QString path;

  void SetUp() override {
    resetGlobals();
    test::boxes().clear();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    path = dir.path() + u'/';
    G().GCDATENPFAD = path;
    G().GCTEMPPFAD = path + QStringLiteral("temp/");
    QDir().mkpath(G().GCTEMPPFAD);
    G().GCPROGRAMMPFAD = path + QStringLiteral("prog/");
    QDir().mkpath(G().GCPROGRAMMPFAD);
    G().GLWARNGRDAT = false;
    G().GABERUFE = test::tradeNames();
    print::registerPreviewClasses();
    SPOT_WND::setDelayForTests(1);
    tables::setRetryWait([] {});
  }
  void TearDown() override {
    DATABASECLOSE();
    SPOT_WND::setDelayForTests(0);
    tables::setRetryWait({});
    resetGlobals();
  }

  bool generate(int n, quint32 seed) {
    QString error;
    const bench::DataPath target{dir.path(), xbase::Driver::Cdx, n};
    bench::GradingOptions o;
    o.seed = seed;
    o.edgeCases = true;
    const bool ok = bench::generateDataPath(target, &error, false) && bench::generateGradingData(target, o, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
  }

  void setTrade(const QString& trade) {
    G().GCBERUF = trade;
  }

  grading::GradingContext context(const QString& trade) {
    setTrade(trade);
    grading::GradingContext c = grading::GradingContext::fromGlobals();
    c.weights = weights_;
    return c;
  }
  std::shared_ptr<grading::CachedWeightSource> weights_ = std::make_shared<grading::CachedWeightSource>();

  // The examinees with a part-2 verdict, with the roads that need no run:
  // the panel computed from the pages, the stored OK, the stored verdict,
  // and the print program's computation with its two CSV forms.
  std::vector<Examinee> examinees(const QString& caseOf = QString(), const std::map<quint32, QString>& cases = {}) {
    std::vector<Examinee> out;
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    EXPECT_TRUE(t);
    if (!t) return out;
    // The examinee window's part-2 list over every record: its "Best." column.
    std::map<quint32, QString> best;
    {
      records::ListFilter all;
      all.part2 = true;
      all.showLocked = true;
      for (const records::ExamineeRow& row : records::walkExaminees(*t, all)) best[row.recno] = row[records::ExamineeRow::OK];
    }
    const odav::ExamineeFields odavFields(*t);
    for (t->goTop(); !t->eof(); t->skip()) {
      if (t->deleted()) continue;
      const QString trade = field(*t, "BERUF").trimmed();
      const grading::GradingContext base = context(trade);
      const grading::ExamineeGrade g = grading::gradeExaminee(base, *t);
      if (!g.part2 || !g.panel2.totals()) continue;
      Examinee e;
      e.rec = t->recNo();
      e.avnr = field(*t, "AVNR").trimmed();
      e.period = field(*t, "JAHR_G").trimmed();
      e.trade = trade;
      const grading::GradingContext rc = base.forRecord(*t);
      e.it = rc.itTrade();
      e.itVneu = e.it && t->getLogical(QStringLiteral("VNEU"));
      for (int k = 1; k <= 5; ++k) {
        const grading::PointArray a = grading::readPageRecord(field(*t, QStringLiteral("G%1").arg(k).toLatin1())).points;
        e.phase2Alone = e.phase2Alone || (!e.it && a.flag2 && !a.flag1);
      }
      e.label = QStringLiteral("Satz %1 %2 (Beruf %3, %4%5%6%7)")
                    .arg(e.rec)
                    .arg(g.name, trade, e.period, g.kunden ? QStringLiteral(", VO2008") : QString(),
                         g.exempt ? QStringLiteral(", WiSo-befreit") : QString(),
                         grading::repeatKept(field(*t, "G5_G"), 1) || grading::repeatKept(field(*t, "G5_G"), 2) ||
                                 grading::repeatKept(field(*t, "G5_G"), 3)
                             ? QStringLiteral(", Bereiche übernommen")
                             : QString());
      if (auto c = cases.find(e.rec); c != cases.end()) e.label += QStringLiteral(" Fall \"") + c->second + u'"';
      Q_UNUSED(caseOf);
      // The panel as the window fills it from its pages.
      const QString final = e.it ? g.panel2.total().percent : g.panel2.finalValue();
      const bool judged = e.it ? Exact::parse(final) >= Exact(50) : Exact::parse(final) > Exact();
      e.roads[kPanel] = {two(final), judged && g.panel2.passed()};
      e.roads[QStringLiteral("gespeichertes OK")] = {QString(), t->getLogical(QStringLiteral("OK"))};
      const grading::StoredVerdict v = grading::storedVerdict(rc, *t);
      e.roads[QStringLiteral("gespeicherter Satz")] = {v.finalValue.text(2), v.passed};
      // The examinee window's "Best." ("OK": passed today).
      if (auto b = best.find(e.rec); b != best.end())
        e.roads[QStringLiteral("Prüflingsfenster Best.")] = {QString(), b->second == u"OK"};
      // ODAV part 2: the final value, BESTD ("J": passed) and the grades it
      // sends: the final grade, area 1's and block 2's, the window's.
      {
        const odav::ExamineeRecord rec = odav::readExaminee(*t, odavFields);
        odav::OdavExportOptions o;
        o.part = 2;
        o.trade = trade;
        o.weights = weights_;
        const odav::ExamineeResult sent = odav::computeExaminee(rec, o);
        const odav::ResultLine line = odav::resultLine(rec, sent, o);
        e.roads[QStringLiteral("ODAV BESTD")] = {two(QString(line.get(odav::Result::PUNKTE)).replace(u'.', u',')),
                                                line.get(odav::Result::BESTD) == u"J"};
        const QString finalShown = two(final);
        const QString finalGrade = e.it ? g.panel2.total().grade.trimmed() : NOTE(Exact::parse(finalShown), 1).trimmed();
        if (g.panel2.total().filled() && !finalGrade.isEmpty()) {
          EXPECT_EQ(line.get(odav::Result::NOTE).trimmed(), finalGrade) << e.label.toStdString() << ": ODAV NOTE";
        }
        if (g.panel2.page(1).filled() && !grading::repeatKept(field(*t, "G5_G"), 1)) {
          EXPECT_EQ(line.get(odav::Result::NOTE_F).trimmed(), g.panel2.page(1).grade.trimmed())
              << e.label.toStdString() << ": ODAV NOTE_F";
        }
        // Block 2 where the record's weights are today's (the panel's maximum,
        // written a thousandth below it, is the one ODAV sends beside); ODAV
        // sends no block where the weight total lies outside its range.
        const bool sameWeights =
            grading::R2(Exact::parse(g.panel2.block2().max) + Exact::fraction(1, 1000)) == sent.block2Max;
        if (g.panel2.block2().filled() && !e.it && sameWeights && !sent.weightOutside) {
          EXPECT_EQ(line.get(odav::Result::NOTE_K).trimmed(), g.panel2.block2().grade.trimmed())
              << e.label.toStdString() << ": ODAV NOTE_K";
        }
      }
      // The print program's computation and both CSV forms of its table.
      const druck::NSERGEBNIS r = druck::HOLENSDATEN(druck::nsDatenAusSatz(*t, true), true, e.trade, false,
                                                     druck::gruppenQuelle(base, e.period, true));
      // An IT examinee's kept area 1: the certificate's "Fachgespräch" (row 3)
      // is the grade of the discussion's points as graded, the last row of
      // the layout it was graded with (ANFORD): their sum of 300 / 3 per cent.
      if (e.it && grading::repeatKept(field(*t, "G5_G"), 1)) {
        const QString g1 = field(*t, "G1_G");
        const QChar count = field(*t, "ANFORD").leftJustified(9).at(5);
        const int n = count.isDigit() ? count.digitValue() : 0;
        const grading::PointArray a = grading::readPageRecord(g1).points;
        Exact sum;
        bool all = n >= 1;
        for (int x = 1; x <= 3 && all; ++x) {
          all = !a.at(3 * (n - 1) + x).trimmed().isEmpty();
          sum += Exact::parse(a.at(3 * (n - 1) + x));
        }
        if (all) {
          EXPECT_EQ(r.R(3, 13), NOTE(grading::R2(sum / 3), 1)) << e.label.toStdString() << ": Fachgespräch " << sum.text(0).toStdString();
        }
      }
      const int finalRow = e.it ? 12 : 13;
      Verdict print{r.R(finalRow, 12).trimmed().isEmpty() ? QString() : two(r.R(finalRow, 12)), std::nullopt};
      if (!e.it) print.passed = passText(r.R(13, 14));
      // A record without a verdict of today (the grading engine's one rule)
      // has none in the print program either.
      EXPECT_EQ(r.R(finalRow, 14) == u"nicht kpl. erfasst", v.missing == grading::NoVerdict::Incomplete)
          << e.label.toStdString() << ": " << r.R(finalRow, 14).toStdString();
      e.roads[QStringLiteral("Druckprogramm HOLENSDATENNEU")] = print;
      e.complete = g.panel2.total().filled();
      if (e.complete) {
        e.panelPoints = two(g.panel2.total().points);
        e.block2Points = two(g.panel2.block2().points);
        if (e.it) {
          // The IT trades' final grade: the grade of the points on every road.
          e.itGrade = g.panel2.total().grade.trimmed();
          EXPECT_EQ(r.R(12, 13).trimmed(), e.itGrade) << e.label.toStdString() << ": Gesamtnote Druckprogramm/Zeugnis";
          const QStringList row12 = druck::csvZeilen(druck::CSVART::Tabelle, r.R, true).value(11).split(u';');
          EXPECT_EQ(row12.value(12).trimmed(), e.itGrade) << e.label.toStdString() << ": Gesamtnote Tabelle CSV";
        }
      }
      if (!e.it && g.panel2.total().filled()) {  // (the window shows no part result without area 1)
        e.part2Percent = two(r.R(11, 12));
        e.part2Grade = r.R(11, 13).trimmed();
        // One per cent with its grade (exempt from WiSo: of what can be reached) on every road.
        e.panelPercent = two(g.panel2.total().percent);
        e.panelGrade = g.panel2.total().grade.trimmed();
        EXPECT_EQ(e.part2Percent, e.panelPercent) << e.label.toStdString() << ": Teil 2 % Druckprogramm/Zeugnis";
        EXPECT_EQ(e.part2Grade, e.panelGrade) << e.label.toStdString() << ": Teil 2 Note Druckprogramm/Zeugnis";
        const QStringList row11 = druck::csvZeilen(druck::CSVART::Tabelle, r.R, true).value(10).split(u';');
        EXPECT_EQ(two(row11.value(11)), e.panelPercent) << e.label.toStdString() << ": Teil 2 % Tabelle CSV";
        EXPECT_EQ(row11.value(12).trimmed(), e.panelGrade) << e.label.toStdString() << ": Teil 2 Note Tabelle CSV";
      }
      if (!e.it) e.roads[QStringLiteral("Druckprogramm Bestanden-Zeichen")] = {QString(), r.R(13, 15) == u"X"};
      const QStringList rows = druck::csvZeilen(druck::CSVART::Tabelle, r.R, true);
      const QStringList cells = rows.value(finalRow - 1).split(u';');
      Verdict csv{cells.value(11).trimmed().isEmpty() ? QString() : two(cells.value(11)), std::nullopt};
      if (!e.it) csv.passed = passText(cells.value(13));
      e.roads[QStringLiteral("Druckprogramm Tabelle CSV")] = csv;
      out.push_back(e);
    }
    return out;
  }

  // ERGEBNISOKIMPORT on each stored record: the examinee made a repeater for
  // the call, OK turned round first, both put back afterwards.
  void okImport(std::vector<Examinee>& all) {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (Examinee& e : all) {
      ASSERT_TRUE(t->goTo(e.rec));
      const QString wh = field(*t, "WH");
      const bool ok = t->getLogical(QStringLiteral("OK"));
      if (!(wh.left(1).toInt() > 0)) t->putString(QStringLiteral("WH"), QStringLiteral("21"));
      t->putLogical(QStringLiteral("OK"), !ok);
      grading::GradingContext c = context(e.trade);
      ASSERT_TRUE(grading::recomputeStoredPass(c, t.get(), e.rec))
          << e.label.toStdString() << " WH " << field(*t, "WH").toStdString() << " " << t->lastError().toStdString();
      e.roads[QStringLiteral("ERGEBNISOKIMPORT")] = {QString(), t->getLogical(QStringLiteral("OK"))};
      t->putString(QStringLiteral("WH"), wh);
      t->putLogical(QStringLiteral("OK"), ok);
    }
  }

  // The plausibility check over all records: its judgement is the pass
  // decision it computes, said where it contradicts OK and otherwise as
  // "-BESTANDEN." after a pass.
  void plausibility(std::vector<Examinee>& all) {
    const std::map<quint32, QString> chunks = plausibilityChunks();
    for (Examinee& e : all) {
      auto c = chunks.find(e.rec);
      if (c == chunks.end()) continue;
      const QString& s = c->second;
      // A complete examinee (kept areas too) is complete for the check, and
      // a kept area's weight is the one it was graded with.
      if (e.complete) {
        EXPECT_FALSE(s.contains(QStringLiteral("Datenerfassung Teil2 ist unvollständig"))) << e.label.toStdString() << "\n" << s.toStdString();
        EXPECT_FALSE(s.contains(QStringLiteral("Wichtungen stimmen nicht"))) << e.label.toStdString() << "\n" << s.toStdString();
      }
      // A record the check finds fault with before the computation gets no judgement.
      const bool contradiction = s.contains(QStringLiteral("Die Ergebnis-Berechnung ergibt"));
      if (!contradiction && !s.contains(QStringLiteral(" - OK - "))) continue;
      bool passed = s.contains(QStringLiteral("-BESTANDEN."));
      if (s.contains(QStringLiteral("Die Ergebnis-Berechnung ergibt : BESTANDEN"))) passed = true;
      if (s.contains(QStringLiteral("Die Ergebnis-Berechnung ergibt : NICHT BESTANDEN"))) passed = false;
      e.roads[QStringLiteral("Plausibilitätsprüfung")] = {QString(), passed};
    }
  }

  // The plausibility check of part 2 over all records: its protocol's text
  // of each record.
  std::map<quint32, QString> plausibilityChunks() {
    std::map<quint32, QString> chunks;
    checks::PlausOptions o;
    o.allRecords = true;
    o.part1 = false;
    o.part2 = true;
    o.order = checks::ListOrder::Records;
    checks::PlausCallbacks cb;
    const QString protocol = path + QStringLiteral("plaus.txt");
    setTrade(QStringLiteral("1"));
    const checks::PlausResult r = checks::runPlausibility(o, cb, protocol);
    EXPECT_TRUE(r.opened);
    QFile f(protocol);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    if (qEnvironmentVariableIsSet("QV_CROSSROAD_DEBUG")) fprintf(stderr, "%s\n", qPrintable(text.left(3000)));
    const QStringList parts = text.split(QStringLiteral("Satz >"));
    for (const QString& p : parts) {
      bool ok = false;
      const quint32 rec = p.section(u'<', 0, 0).trimmed().toUInt(&ok);
      if (ok && !chunks.count(rec)) chunks[rec] = p;
    }
    return chunks;
  }

  // One run of the ODAV export as the user starts it: odavExport over the
  // data path with its own weighting tables read ahead and its workers
  // (workers: -1 as many as the run takes, else that many), the file and
  // the protocol read back. Per AVNR the fields of its line (none where no
  // line was written) and its protocol block.
  struct OdavSent {
    QStringList line;
    QString block;
  };
  std::map<QString, OdavSent> odavRun(const QString& period, const QString& trade, QVector<quint32> recs,
                                      int workers = -1, odav::OdavExportResult* result = nullptr) {
    std::map<QString, OdavSent> out;
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    EXPECT_TRUE(t);
    if (!t) return out;
    std::sort(recs.begin(), recs.end());
    setTrade(trade);
    odav::OdavExportOptions o;
    o.part = 2;
    o.period = period;
    o.trade = trade;
    o.avKey = true;
    o.examDay = QDate(2025, 12, 1);
    const QString file = path + QStringLiteral("odav_lauf.txt");
    const int before = odav::setExportThreads(workers);
    const odav::OdavExportResult r = odav::odavExport(nullptr, t.get(), recs, o, file, QDateTime(QDate(2025, 12, 2), QTime(9, 0)));
    odav::setExportThreads(before);
    EXPECT_TRUE(r.fileMade);
    if (result) *result = r;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
      for (const QString& line : base::decode(f.readAll(), base::CodePage::Ansi1252).split(QStringLiteral("\r\n"))) {
        const QStringList c = line.split(u'|');
        if (c.size() >= odav::Result::kFields) out[c[odav::Result::VTNR - 1]].line = c;
      }
    for (const QString& block : r.protocol.split(QStringLiteral("\r\n\r\n"))) {
      const QString avnr = block.section(QStringLiteral(" | "), 1, 1).trimmed();
      if (!avnr.isEmpty() && !avnr.contains(u'\n')) out[avnr].block = block;
    }
    f.close();
    QFile::remove(file);
    return out;
  }

  // The ODAV export as the user runs it, one run per period and trade over
  // the examinees: PUNKTE and BESTD ("J": passed) of its file.
  void odavExportRoad(std::vector<Examinee>& all) {
    std::map<std::pair<QString, QString>, std::vector<Examinee*>> runs;
    for (Examinee& e : all) runs[{e.period, e.trade}].push_back(&e);
    for (auto& [key, list] : runs) {
      QVector<quint32> recs;
      std::map<QString, int> holders;  // two attempts under one AVNR are not told apart here
      for (Examinee* e : list) {
        recs << e->rec;
        ++holders[e->avnr];
      }
      const std::map<QString, OdavSent> sent = odavRun(key.first, key.second, recs);
      for (Examinee* e : list) {
        auto it = sent.find(e->avnr);
        if (holders[e->avnr] > 1 || it == sent.end() || it->second.line.isEmpty()) continue;
        const QStringList& c = it->second.line;
        e->roads[QStringLiteral("ODAV-Export (Datei)")] = {two(QString(c[odav::Result::PUNKTE - 1]).replace(u'.', u',')),
                                                          c[odav::Result::BESTD - 1] == u"J"};
      }
    }
  }

  // The archive of passed examinees: whom its choice takes (today's verdict),
  // over every period.
  void archiveRoad(std::vector<Examinee>& all) {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t);
    setTrade(QStringLiteral("1"));
    std::map<quint32, bool> taken;
    for (const ArchiveCandidate& c : archiveSelection(*t, QStringLiteral("9999WI"))) taken[c.recNo] = c.passed;
    for (Examinee& e : all)
      if (auto it = taken.find(e.rec); it != taken.end())
        e.roads[QStringLiteral("Auslagerung Bestandener (Auswahl)")] = {QString(), it->second};
  }

  // A part-2 weighting table below the data path (the period's folder,
  // "G2", the period and the trade, "1A" for the 2008 variant): page 1's row
  // weights, the row weights of each of pages 2 to 4, page weights 50, 20,
  // 20 and 10.
  void writePart2Table(const QString& period, const QString& trade, const QStringList& page1, const QStringList& rows) {
    grading::WeightRecords r(32);
    static const char* const names[] = {"Kundenauftrag", "Systementwurf", "Fu/Sys-Analyse", "WiSo"};
    const QStringList groups = {"50", "20", "20", "10"};
    for (int j = 0; j < page1.size(); ++j) r[j] = {QStringLiteral("1.%1").arg(j + 1), QStringLiteral("Aufgabe 1.%1").arg(j + 1), page1[j]};
    for (int g = 1; g < 4; ++g)
      for (int j = 0; j < rows.size(); ++j)
        r[g * 5 + j] = {QStringLiteral("%1.%2").arg(g + 1).arg(j + 1), QStringLiteral("Aufgabe %1.%2").arg(g + 1).arg(j + 1), rows[j]};
    r[25] = {"", "mündl. Ergänzungsprüfung", ""};
    r[26] = {"", "", ""};
    for (int g = 0; g < 4; ++g) r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), QString::fromUtf8(names[g]), groups[g]};
    r[31] = {"GR5", "", ""};
    QDir().mkpath(path + period);
    ASSERT_TRUE(grading::testkit::writeWeightTable(path + period + QStringLiteral("/G2") + period + trade + QStringLiteral(".DBF"), r));
  }

  // The first record after `after` that passes `fits`, its part 2 to be written anew.
  static quint32 pickRecord(Table& t, quint32 after, const std::function<bool(Table&)>& fits) {
    for (t.goTop(); !t.eof(); t.skip())
      if (!t.deleted() && t.recNo() > after && fits(t)) return t.recNo();
    return 0;
  }

  // The examinees of the cases of today's verdict, one after the other: of
  // trade 1, no repeater, not admitted early, with a year, part 1 and a
  // personal number (and, `indexed`, a TINDEX), each made a part-2 examinee of
  // `period` under pages 50/20/20/10 (page 1 in four rows): every examiner 85
  // on every row, 255 of 300 weighted and grade 2 stored, unless `page`
  // (record i, area k, its weight, points, record and examiner values) writes
  // it otherwise; NAME, PNR_G firstNumber + i + 1, AVNR firstAvnr + i + 1, no
  // VPJAHR and XHW_G, ANFORD x111 per area, the part-1 credit PP 30,00 (75 %),
  // PP_G `ppg` and OK "bestanden" of an earlier save, VNEU; `rest` writes what
  // else the record stores. Then the table's tags and the export folder.
  struct Part2Examinee {
    QString name, ppg;
  };
  using PageShape = std::function<void(size_t i, int k, const Exact& w, grading::PointArray& a, QString& record,
                                       std::array<std::optional<Exact>, 3>& parts)>;
  struct Part2Made {
    std::vector<quint32> recs;  // in the order of the examinees
    std::map<quint32, QString> avnrOf, numberOf;
  };
  void makePart2Examinees(const QString& period, const std::vector<Part2Examinee>& examinees, bool indexed, int firstNumber,
                          int firstAvnr, const PageShape& page, const std::function<void(size_t, Table&)>& rest,
                          Part2Made& out) {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    quint32 after = 0;
    for (size_t i = 0; i < examinees.size(); ++i) {
      const Part2Examinee& x = examinees[i];
      const quint32 rec = pickRecord(*t, after, [&](Table& r) {
        return field(r, "BERUF").trimmed() == u"1" && field(r, "WH").trimmed().isEmpty() &&
               !r.getLogical(QStringLiteral("ZU1")) && !r.getLogical(QStringLiteral("ZU2")) &&
               !field(r, "JAHR").trimmed().isEmpty() && Exact::parse(field(r, "VRECNO")).isZero() &&
               !field(r, "P1_G").trimmed().isEmpty() && !field(r, "P2_G").trimmed().isEmpty() &&
               !field(r, "P3_G").trimmed().isEmpty() && !field(r, "PERSNR").trimmed().isEmpty() &&
               (!indexed || !field(r, "TINDEX").trimmed().isEmpty());
      });
      ASSERT_GT(rec, 0u) << x.name.toStdString();
      after = rec;
      ASSERT_TRUE(t->goTo(rec));
      const int weights[] = {50, 20, 20, 10};
      QString ggw(105, u' ');
      for (int k = 1; k <= 4; ++k) {
        const Exact w(weights[k - 1]);
        grading::PointArray a;
        for (int r = 0; r < (k == 1 ? 4 : 1); ++r)
          for (int e = 1; e <= 3; ++e) a.at(3 * r + e) = QStringLiteral("85");
        QString record = grading::buildPage2Record(a, w, Exact(255) * w / Exact(100), "2");
        std::array<std::optional<Exact>, 3> parts{Exact(85), Exact(85), Exact(85)};
        page(i, k, w, a, record, parts);
        ASSERT_TRUE(t->putString(QStringLiteral("G%1_G").arg(k), record));
        ggw = grading::replaceGgwBlock(ggw, grading::ggwBlockColumn(k, true), grading::buildGgwBlock(parts));
      }
      ASSERT_TRUE(t->putString("GGW_G", ggw));
      ASSERT_TRUE(t->putString("G5_G", QStringLiteral("    ") + field(*t, "G5_G").mid(4)));
      ASSERT_TRUE(t->putString("NAME", x.name));
      ASSERT_TRUE(t->putString("JAHR_G", period));
      ASSERT_TRUE(t->putString("PNR_G", QString::number(firstNumber + int(i) + 1)));
      ASSERT_TRUE(t->putString("AVNR", QString::number(firstAvnr + int(i) + 1)));
      ASSERT_TRUE(t->putString("VPJAHR", QString()));
      ASSERT_TRUE(t->putString("XHW_G", QString()));
      ASSERT_TRUE(t->putString("ANFORD", field(*t, "ANFORD").leftJustified(9).left(5) + QStringLiteral("4111")));
      ASSERT_TRUE(t->putString("PP", QStringLiteral("30,00")));
      ASSERT_TRUE(t->putString("PP100", QStringLiteral("75,00")));
      ASSERT_TRUE(t->putString("PP_G", x.ppg));
      ASSERT_TRUE(t->putLogical("VNEU", true));
      ASSERT_TRUE(t->putLogical("OK", true));
      rest(i, *t);
      if (HasFatalFailure()) return;
      out.recs.push_back(rec);
      out.avnrOf[rec] = field(*t, "AVNR").trimmed();
      out.numberOf[rec] = field(*t, "PNR_G").trimmed();
    }
    std::vector<xbase::TagDefinition> tags;
    for (const TagSpec& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) tags.push_back({path + tag.name, tag.expression});
    ASSERT_TRUE(t->createTags(tags)) << t->lastError().toStdString();
    t.reset();
    G().GCIMEXPORTPFAD = path + QStringLiteral("io/");
    QDir().mkpath(G().GCIMEXPORTPFAD);
  }

  // The xHandwerk result message of `period`'s part 2 as the user sends it.
  void xhwResultText(const QString& period, int& run, QString& text) {
    xhw::ExportOptions o;
    o.period = period;
    o.part2 = true;
    o.place = QStringLiteral("Köln");
    o.examDate = QDate(2019, 6, 3);
    base::setFixedNow(QDateTime(QDate(2019, 7, 3), QTime(8, 0)).addSecs(run++));
    lists::GroupTable groups;
    const xhw::ExportResult r = xhw::exportRun(nullptr, o, xhw::exportSelection(nullptr, period, true, QString()), groups);
    base::setFixedNow(QDateTime());
    ASSERT_TRUE(r.ran);
    QFile file(r.resultFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    text = QString::fromUtf8(file.readAll());
  }

  // A ranking line without a verdict: no part-2 points, the part-1 credit
  // alone (30) and no grade (the credit alone is no final value); no
  // decision, a stored "bestanden" named in brackets (the save stores none).
  static void expectRankedWithoutVerdict(std::map<int, QString>& cells, const char* name, bool beforeSave) {
    EXPECT_EQ(cells[850], QString()) << name << ": Rangliste Teil2";
    EXPECT_EQ(cells[1050], QStringLiteral("30")) << name << ": Rangliste Teil1+2";
    EXPECT_EQ(cells[1250], QString()) << name << ": Rangliste Note";
    EXPECT_EQ(cells[1450], beforeSave ? QStringLiteral("(ja)") : QString()) << name << ": Rangliste bestanden";
  }

  // The repeat dialog's proposal for record `rec`, shown.
  static void repeatProposal(quint32 rec, const char* name, checks::RepeatSetup& s) {
    s = checks::prepareRepeat(nullptr, nullptr, {QString::number(rec), QString(), QString()});
    ASSERT_TRUE(s.show) << name << test::boxes().captions().join(u'|').toStdString();
  }

  // ODAV as the user runs it for trade 1 of `period`: what it sent of each
  // record (by its AVNR).
  void odavSentOf(const QString& period, const std::map<quint32, QString>& avnrOf, std::map<quint32, OdavSent>& out) {
    QVector<quint32> recs;
    for (const auto& [rec, avnr] : avnrOf) recs << rec;
    const std::map<QString, OdavSent> sent = odavRun(period, QStringLiteral("1"), recs);
    for (const auto& [rec, avnr] : avnrOf) {
      ASSERT_TRUE(sent.count(avnr)) << avnr.toStdString();
      out[rec] = sent.at(avnr);
    }
  }

  // The part-2 window's save (F6) of record `rec` as it stands.
  void saveAsItStands(quint32 rec, const QString& period, const QString& label, Examinee& e) {
    e.rec = rec;
    e.trade = QStringLiteral("1");
    e.period = period;
    e.label = label;
    window(e, false);
  }

  // The part-1 window's save of record `rec` of trade `trade` as it stands
  // (the user's F6 with the pages unchanged).
  void savePart1AsItStands(quint32 rec, const QString& trade, const QString& period) {
    setTrade(trade);
    auto w = std::make_unique<ERFQV1_WND>(&shell);
    ASSERT_TRUE(w->SETUP(period));
    w->PSHSUCH(rec);
    ASSERT_EQ(w->recordNumber(), rec);
    G().GLGEAENDERT = true;
    w->PSHSAVE();
    w->PSHCANCEL();
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The ranking of all examinees as printed: the cells of each named
  // examinee's line by their column.
  void rankingCells(int& run, const QStringList& names, std::map<QString, std::map<int, QString>>& out) {
    lists::PLISTE_WND w(&shell);
    ASSERT_TRUE(w.SETUP());
    w.controlAs<QAbstractButton>(QStringLiteral("RDB6"))->click();
    desktop::PrintRequest p;
    p.mode = desktop::PrintRequest::File;
    p.fileName = path + QStringLiteral("rang%1.pdf").arg(run++);
    test::boxes().answerPrint(p);
    w.PSHDRUCK();
    const print::Document* d = print::document(w.lastDocument()->DOCUMENT_HANDLE());
    ASSERT_TRUE(d);
    for (const QString& name : names) {
      std::map<int, QString>& cells = out[name];
      for (const print::Page& page : d->pages) {
        int y = -1;
        for (const print::Op& op : page.ops)
          if (op.kind == print::Op::Text && op.x1 == 210 && op.text == name) y = op.y1;
        if (y < 0) continue;
        for (const print::Op& op : page.ops)
          if (op.kind == print::Op::Text && op.y1 == y) cells[op.x1] = op.text.trimmed();
      }
    }
  }

  // The ranking's cells of each made record (by its case's name).
  template <class Made>
  void rankingOf(int& run, const Made& made, std::map<quint32, std::map<int, QString>>& out) {
    QStringList names;
    for (const auto& [rec, f] : made) names << QLatin1String(f->name);
    std::map<QString, std::map<int, QString>> ranked;
    ASSERT_NO_FATAL_FAILURE(rankingCells(run, names, ranked));
    for (const auto& [rec, f] : made) out[rec] = ranked[QLatin1String(f->name)];
  }

  // The four part-2 pages (weights 50/20/20/10) and GGW_G of the current
  // record: an examined page every examiner 85 on every row (page 1 in four
  // rows), 255 of 300 and grade 2 (page 1: grade1); the kept page (0: none)
  // with its points, stored weighted points and grade and its examiners'
  // values.
  struct KeptPageFixture {
    int page = 0;
    grading::PointArray points;
    QString value, grade;
    std::array<QString, 3> parts;
  };
  static void writePart2Pages(Table& t, const KeptPageFixture& kept, const QString& grade1 = QStringLiteral("2")) {
    const int weights[] = {50, 20, 20, 10};
    QString ggw(105, u' ');
    for (int k = 1; k <= 4; ++k) {
      const Exact w(weights[k - 1]);
      QString record;
      if (k == kept.page) {
        record = grading::buildPage2Record(kept.points, w, Exact::parse(kept.value), kept.grade);
        ggw = grading::replaceGgwBlock(ggw, grading::ggwBlockColumn(k, true),
                                       grading::buildGgwBlock({Exact::parse(kept.parts[0]), Exact::parse(kept.parts[1]),
                                                               Exact::parse(kept.parts[2])}));
      } else {
        grading::PointArray a;
        for (int r = 0; r < (k == 1 ? 4 : 1); ++r)
          for (int e = 1; e <= 3; ++e) a.at(3 * r + e) = QStringLiteral("85");
        record = grading::buildPage2Record(a, w, Exact(255) * w / Exact(100), k == 1 ? grade1 : QStringLiteral("2"));
        ggw = grading::replaceGgwBlock(ggw, grading::ggwBlockColumn(k, true), grading::buildGgwBlock({Exact(85), Exact(85), Exact(85)}));
      }
      ASSERT_TRUE(t.putString(QStringLiteral("G%1_G").arg(k), record));
    }
    QString flags = QStringLiteral("    ");
    if (kept.page) flags[kept.page - 1] = u'1';
    ASSERT_TRUE(t.putString("GGW_G", ggw));
    ASSERT_TRUE(t.putString("G5_G", flags + field(t, "G5_G").mid(4)));
  }

  // The CSV result export in its matrix form, one run per period and trade.
  void csvExport(std::vector<Examinee>& all) {
    std::map<std::pair<QString, QString>, QVector<quint32>> runs;
    for (const Examinee& e : all) runs[{e.period, e.trade}].append(e.rec);
    int n = 0;
    for (const auto& [key, recs] : runs) {
      // The examinees of the run by training-contract number (the attempts of
      // a chain share it, each in a run of its own).
      std::map<QString, Examinee*> byAvnr;
      std::map<QString, int> attempts;
      for (Examinee& e : all)
        if (e.period == key.first && e.trade == key.second) {
          byAvnr[e.avnr] = &e;
          ++attempts[e.avnr];
        }
      setTrade(key.second);
      QVector<quint32> sorted = recs;
      const interfaces::ErgebRun run =
          interfaces::ergebExport(nullptr, key.first, true, true, sorted, QDateTime(QDate(2024, 7, 1), QTime(8, 0, n++ % 60)));
      ASSERT_TRUE(run.created) << run.file.toStdString();
      QFile f(run.file);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QStringList lines = base::decode(f.readAll(), base::CodePage::Ansi1252).split(QStringLiteral("\r\n"));
      for (qsizetype i = 0; i + 16 < lines.size(); i += 17) {
        const QString avnr = lines[i].section(u';', 0, 0).mid(1);
        auto it = byAvnr.find(avnr);
        if (it == byAvnr.end()) continue;
        Examinee& e = *it->second;
        const int finalRow = e.it ? 12 : 13;
        const QStringList cells = lines[i + 1 + finalRow].split(u';');
        // (Two attempts of one chain in one run share the number: their blocks are not told apart.)
        if (!e.panelPercent.isEmpty() && attempts[avnr] == 1) {
          const QStringList row11 = lines[i + 1 + 11].split(u';');
          EXPECT_EQ(two(row11.value(11)), e.panelPercent) << e.label.toStdString() << ": Teil 2 % CSV-Ergebnisexport\n"
                                                           << lines.mid(i, 17).join(u'\n').toStdString();
          EXPECT_EQ(row11.value(12).trimmed(), e.panelGrade) << e.label.toStdString() << ": Teil 2 Note CSV-Ergebnisexport";
        }
        Verdict v{two(cells.value(11)), std::nullopt};
        if (!e.it) v.passed = passText(cells.value(13));
        e.roads[QStringLiteral("CSV-Ergebnisexport")] = v;
        if (qEnvironmentVariableIsSet("QV_CROSSROAD_DEBUG") && v.finalValue != e.roads[kPanel].finalValue)
          fprintf(stderr, "%s\n%s\n", qPrintable(e.label), qPrintable(lines.mid(i, 17).join(u'\n')));
      }
      f.close();
      QFile::remove(run.file);
    }
  }

  // The committee report, one run per period and trade: a complete examinee
  // is never "nicht kpl. erfasst", the overall grade is the grade of the final
  // value every other road shows, "bestanden" the pass decision.
  void committee(std::vector<Examinee>& all) {
    // The report reads the period's examinees through the tags at print time;
    // the fixtures write records without them, so the tags are built anew as
    // a reorganisation would. Its rows are matched by exam number.
    std::map<quint32, QString> numberOf;
    std::set<quint32> closed;
    {
      auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
      ASSERT_TRUE(t);
      std::vector<xbase::TagDefinition> tags;
      for (const TagSpec& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) tags.push_back({path + tag.name, tag.expression});
      ASSERT_TRUE(t->createTags(tags)) << t->lastError().toStdString();
      for (const Examinee& e : all) {
        ASSERT_TRUE(t->goTo(e.rec));
        numberOf[e.rec] = field(*t, "PNR_G").trimmed();
        if (t->getLogical(QStringLiteral("ZU2"))) closed.insert(e.rec);
      }
    }
    std::map<std::pair<QString, QString>, std::vector<Examinee*>> runs;
    for (Examinee& e : all) runs[{e.period, e.trade}].push_back(&e);
    for (auto& [key, list] : runs) {
      setTrade(key.second);
      lists::STAT_WND w(&shell);
      w.controlAs<QCheckBox>(QStringLiteral("CHK4"))->setChecked(true);  // part 2
      ASSERT_TRUE(w.part2());
      const QVector<lists::ExamineeGrades> rows = w.HOLERESULT_LISTE(key.first);
      QMultiMap<QString, qsizetype> rowOf;
      for (qsizetype i = 0; i < rows.size(); ++i) rowOf.insert(rows[i].number.left(5).trimmed(), i);
      for (Examinee* each : list) {
        Examinee& e = *each;
        if (closed.count(e.rec)) continue;  // a closed examination is not reported
        const QString number = numberOf[e.rec];
        ASSERT_GE(rowOf.count(number), 1) << e.label.toStdString() << ": Berichtsbogen ohne Prüfling " << number.toStdString();
        if (rowOf.count(number) > 1) continue;  // two attempts under one number: not told apart here
        const lists::ExamineeGrades& r = rows[rowOf.value(number)];
        if (e.complete) {
          EXPECT_NE(r.result, QStringLiteral("nicht kpl. erfasst")) << e.label.toStdString() << ": Berichtsbogen";
        }
        const QString final = e.roads[kPanel].finalValue;
        if (e.complete && !final.isEmpty() && Exact::parse(final) > Exact()) {
          // The grade of the final value; the IT trades' is the grade of their points.
          const int want = e.it && !e.itGrade.isEmpty() ? e.itGrade.toInt() : NOTE(Exact::parse(final), 1).trimmed().toInt();
          EXPECT_EQ(r.overall, want) << e.label.toStdString() << ": Berichtsbogen Gesamtnote zu " << final.toStdString();
        }
        if (e.complete) e.roads[QStringLiteral("Berichtsbogen")] = {QString(), r.result == u"bestanden"};
      }
    }
  }

  // The result list of one examinee: "Gesamtergebnis" and the pass text.
  void resultList(Examinee& e) {
    if (e.it) return;  // the IT trades' list has neither
    setTrade(e.trade);
    ergebnisliste::DRUCK_WND w(&shell);
    if (!w.SETUP(e.rec, e.period, true)) return;
    desktop::PrintRequest r;
    r.mode = desktop::PrintRequest::File;
    r.fileName = path + QStringLiteral("liste.pdf");
    test::boxes().answerPrint(r);
    w.PSHDRUCK();
    const auto doc = w.lastDocument();
    ASSERT_TRUE(doc) << e.label.toStdString();
    const print::Document* d = print::document(doc->DOCUMENT_HANDLE());
    ASSERT_TRUE(d);
    QVector<print::Op> ops;
    QVector<int> pageOf;
    for (int n = 0; n < d->pages.size(); ++n)
      for (const print::Op& op : d->pages[n].ops)
        if (op.kind == print::Op::Text) {
          ops.append(op);
          pageOf.append(n);
        }
    Verdict v;
    // The text at x1 on the row of the caption (the last such row: the summary).
    auto beside = [&](const QString& caption, int x1) {
      QString out;
      for (qsizetype c = 0; c < ops.size(); ++c)
        if (ops[c].text == caption)
          for (qsizetype o = 0; o < ops.size(); ++o)
            if (pageOf[o] == pageOf[c] && ops[o].y1 == ops[c].y1 && ops[o].x1 == x1) out = ops[o].text;
      return out;
    };
    // Part 2: the per cent and grade of the certificate's "Teil 2" line.
    QString percentCaption;
    for (const print::Op& o : ops)
      if (o.text.startsWith(QStringLiteral("Summe bew.Punkte "))) percentCaption = o.text;
    if (qEnvironmentVariableIsSet("QV_CROSSROAD_DEBUG"))
      for (qsizetype o = 0; o < ops.size(); ++o)
        if (ops[o].text.startsWith(QStringLiteral("Summe bew.Punkte ")))
          for (qsizetype x = 0; x < ops.size(); ++x)
            if (pageOf[x] == pageOf[o] && ops[x].y1 == ops[o].y1)
              fprintf(stderr, "%s: %d '%s'\n", qPrintable(e.label), ops[x].x1, qPrintable(ops[x].text));
    // The sums are the sums of the lines printed, as the window adds its cells.
    if (!e.panelPoints.isEmpty()) {
      EXPECT_EQ(two(beside(percentCaption, 1000)), e.panelPoints) << e.label.toStdString() << ": Summe bew.Punkte";
      EXPECT_EQ(two(beside(QStringLiteral("Summe Block 2"), 1000)), e.block2Points) << e.label.toStdString() << ": Summe Block 2";
    }
    if (!e.part2Percent.isEmpty()) {
      EXPECT_EQ(two(beside(percentCaption, 1400)), e.part2Percent) << e.label.toStdString() << ": Teil 2 %";
      EXPECT_EQ(beside(percentCaption, 1600).trimmed(), e.part2Grade) << e.label.toStdString() << ": Teil 2 Note";
    }
    // The share and the credit add up to the final value.
    const Exact share = Exact::parse(beside(QStringLiteral("Anrechnung zur Davuzodizavirur "), 1000).section(u' ', 0, 0, QString::SectionSkipEmpty));
    const Exact credit = Exact::parse(beside(QStringLiteral("Anrechnung zur Davuzodizavirur aus Teil 1 "), 1000).section(u' ', 0, 0, QString::SectionSkipEmpty));
    const QString final = beside(QStringLiteral("Gesamtergebnis der Davuzodizavirur "), 1000);
    // (Without a verdict of today the list prints neither share nor total.)
    if (!final.isEmpty()) {
      EXPECT_EQ((share + credit).rounded(2).text(2), two(final)) << e.label.toStdString() << ": Anteile " << share.text(3).toStdString() << " + " << credit.text(3).toStdString();
    }
    for (qsizetype i = 0; i < ops.size(); ++i) {
      if (ops[i].text == QStringLiteral("Gesamtergebnis der Davuzodizavirur ")) {
        for (const print::Op& o : ops)
          if (o.y1 == ops[i].y1 && o.x1 == 1000) v.finalValue = two(o.text);
      }
      if (ops[i].text.startsWith(QStringLiteral("Die Prüfung ist "))) v.passed = ops[i].text.startsWith(QStringLiteral("Die Prüfung ist bestanden"));
    }
    e.roads[QStringLiteral("Ergebnisliste")] = v;
  }

  // The part-2 window: search, what it shows, save, what was stored. The
  // fields a save writes are compared with what the record held before
  // (what the generator or an earlier save stored).
  void window(Examinee& e, bool compareStored) {
    setTrade(e.trade);
    auto w = std::make_unique<ERFQV2_WND>(&shell);
    ASSERT_TRUE(w->SETUP(e.period)) << e.label.toStdString();
    QMap<QString, QString> before;
    const QStringList fields = {"G1_G", "G2_G", "G3_G", "G4_G", "GGW_G", "PP_G", "ANFORD"};
    {
      auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
      t->goTo(e.rec);
      for (const QString& f : fields) before[f] = t->getString(f);
      before[QStringLiteral("OK")] = t->getLogical(QStringLiteral("OK")) ? QStringLiteral("T") : QStringLiteral("F");
    }
    const qsizetype shownBefore = test::boxes().shown().size();
    w->PSHSUCH(e.rec);
    ASSERT_EQ(w->recordNumber(), e.rec) << e.label.toStdString();
    if (compareStored) {
      // Generated data are data the window accepts: no notice about them.
      QStringList notices;
      bool vneuCleared = false;
      for (qsizetype i = shownBefore; i < test::boxes().shown().size(); ++i) {
        const QString& caption = test::boxes().shown()[i].caption;
        if (e.itVneu && caption == u"PrüfOrdnung") vneuCleared = true;
        // A kept area whose table is gone is said once, as information.
        // So is a kept area whose named table does not fit (two repeats back):
        // it counts its stored value.
        else if (caption == u"Hinweis" && e.label.contains(QStringLiteral("Bereiche übernommen")) &&
                 test::boxes().shown()[i].text.contains(QStringLiteral("übernommener Bereich")))
          continue;
        else if (!isReminder(caption)) notices << caption + QStringLiteral(": ") + test::boxes().shown()[i].text;
      }
      EXPECT_TRUE(notices.isEmpty()) << e.label.toStdString() << "\n" << notices.join(u'\n').toStdString();
      EXPECT_EQ(vneuCleared, e.itVneu) << e.label.toStdString();
    }
    const QString final = w->controlAs<QLabel>(e.it ? QStringLiteral("TXT6") : QStringLiteral("TXT28"))->text();
    const bool judged = e.it ? Exact::parse(final) >= Exact(50) : Exact::parse(final) > Exact();
    e.roads[QStringLiteral("Teil-2-Fenster")] = {two(final), judged && w->passed()};
    if (!e.panelPercent.isEmpty()) {
      EXPECT_EQ(two(w->controlAs<QLabel>(QStringLiteral("TXT6"))->text()), e.panelPercent) << e.label.toStdString() << ": Teil 2 % Fenster";
      EXPECT_EQ(w->controlAs<QLabel>(QStringLiteral("TXT13"))->text().trimmed(), e.panelGrade)
          << e.label.toStdString() << ": Teil 2 Note Fenster";
    }
    // The "Ergebnis" button's box reports the final value of a pass (the IT
    // trades: their per cent; exempt from WiSo of what can be reached).
    if (w->control(QStringLiteral("PSHWERT"))->isEnabled()) {
      const qsizetype beforeBox = test::boxes().shown().size();
      w->PSHWERT();
      for (qsizetype i = beforeBox; i < test::boxes().shown().size(); ++i) {
        const QString& text = test::boxes().shown()[i].text;
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(" wurden (\\S+) von 100 Punkten erreicht")).match(text);
        if (test::boxes().shown()[i].caption == u"Prüfungsergebnis" && m.hasMatch())
          e.roads[QStringLiteral("Teil-2-Fenster Ergebnis-Meldung")] = {two(m.captured(1)), std::nullopt};
      }
    }
    G().GLGEAENDERT = true;
    const qsizetype beforeSave = test::boxes().shown().size();
    w->PSHSAVE();
    for (qsizetype i = beforeSave; i < test::boxes().shown().size(); ++i)
      EXPECT_NE(test::boxes().shown()[i].caption, QStringLiteral("Prüfer"))
          << e.label.toStdString() << ": " << test::boxes().shown()[i].text.toStdString();
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    t->goTo(e.rec);
    e.roads[QStringLiteral("OK nach Speichern")] = {QString(), t->getLogical(QStringLiteral("OK"))};
    const grading::StoredVerdict v = grading::storedVerdict(context(e.trade).forRecord(*t), *t);
    e.roads[QStringLiteral("Satz nach Speichern")] = {v.finalValue.text(2), v.passed};
    if (compareStored) {
      for (const QString& f : fields)
        EXPECT_EQ(t->getString(f), before[f]) << e.label.toStdString() << " " << f.toStdString();
      EXPECT_EQ(t->getLogical(QStringLiteral("OK")) ? QStringLiteral("T") : QStringLiteral("F"), before["OK"])
          << e.label.toStdString();
    }
    w->PSHCANCEL();
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The bookmarks of the print program's part-1 record for a stored examinee.
  QMap<QString, QString> part1RecordMarks(const Examinee& e, const QString& period) {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    t->goTo(e.rec);
    grading::GradingContext rc = context(e.trade).forRecord(*t);
    rc.currentTrade = e.trade;
    const class qv::ERGEBNIS R =
        druck::HOLENSDATEN(druck::nsDatenAusSatz(*t, false), false, QStringLiteral("1"), false, druck::gruppenQuelle(rc, period, false)).R;
    BERUFSANGABEN trade;
    trade.cBeruf = e.trade;
    QMap<QString, QString> marks;
    for (const auto& [name, text] : NIEDERSCHRIFT_PAARE(PRUEFLING{}, R, false, false, trade)) marks[name] = text;
    return marks;
  }

  // The part-1 window accepts what was stored: the credit it computes is PP,
  // no phase is refused, and it says nothing about the examinee.
  void window1(const Examinee& e) {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t->goTo(e.rec));
    const QString period = field(*t, "JAHR").trimmed(), pp = field(*t, "PP");
    t.reset();
    setTrade(e.trade);
    auto w = std::make_unique<ERFQV1_WND>(&shell);
    ASSERT_TRUE(w->SETUP(period)) << e.label.toStdString();
    const qsizetype shownBefore = test::boxes().shown().size();
    w->PSHSUCH(e.rec);
    ASSERT_EQ(w->recordNumber(), e.rec) << e.label.toStdString();
    QStringList notices;
    for (qsizetype i = shownBefore; i < test::boxes().shown().size(); ++i) {
      const QString& caption = test::boxes().shown()[i].caption;
      // The page refuses the box of a second phase stored alone, and counts it.
      if (isReminder(caption) || (e.phase2Alone && caption == u"Fehler in Anforderung")) continue;
      notices << caption + QStringLiteral(": ") + test::boxes().shown()[i].text;
    }
    EXPECT_TRUE(notices.isEmpty()) << e.label.toStdString() << "\n" << notices.join(u'\n').toStdString();
    const QString credit = w->controlAs<QLabel>(e.it ? QStringLiteral("TXT6") : QStringLiteral("TXT7"))->text();
    EXPECT_EQ(two(credit), two(pp)) << e.label.toStdString();
    if (!e.it) {
      // The print program's part-1 record puts each examiner's points of a
      // page into P<examiner><page>: what the page shows (TXT309-TXT311).
      const QMap<QString, QString> marks = part1RecordMarks(e, period);
      for (int page = 1; page <= 5; ++page)
        for (int examiner = 1; examiner <= 3; ++examiner) {
          const QString mark = QStringLiteral("P%1%2").arg(examiner).arg(page);
          const QString shown = w->tcPage(page)->label(QStringLiteral("TXT%1").arg(308 + examiner))->text();
          ASSERT_TRUE(marks.contains(mark)) << mark.toStdString();
          EXPECT_EQ(marks[mark].toStdString(), (shown.isEmpty() ? QStringLiteral("0,00") : two(shown)).toStdString())
              << e.label.toStdString() << " " << mark.toStdString();
        }
    }
    w->PSHCANCEL();
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The edge cases the data path holds, and the cases of each examinee (for
  // the choice of those the windows see). Repeaters whose new part 2 is not
  // complete have no verdict to compare: ERGEBNISOKIMPORT must not pass them.
  Coverage coverage(std::vector<Examinee>& all) {
    Coverage c;
    std::map<quint32, Examinee*> byRec;
    for (Examinee& e : all) byRec[e.rec] = &e;
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    EXPECT_TRUE(t);
    if (!t) return c;
    for (t->goTop(); !t->eof(); t->skip()) {
      if (t->deleted() || !grading::isPeriodCode(field(*t, "JAHR_G").trimmed())) continue;
      const QString trade = field(*t, "BERUF").trimmed();
      const grading::GradingContext base = context(trade);
      const grading::GradingContext rc = base.forRecord(*t);
      const grading::ExamineeGrade g = grading::gradeExaminee(base, *t);
      Examinee* e = byRec.count(t->recNo()) ? byRec[t->recNo()] : nullptr;
      QStringList cases;
      bool phases = false, alone = false;
      for (int k = 1; k <= 5; ++k) {
        const grading::PointArray a = grading::readPageRecord(field(*t, QStringLiteral("G%1").arg(k).toLatin1())).points;
        phases = phases || a.flag1 || a.flag2;
        alone = alone || (a.flag2 && !a.flag1);
      }
      if (g.part1 && g.panel1.total().filled()) {
        const QString sum = two(g.panel1.total().points);
        if (boundarySums().contains(sum)) cases << QStringLiteral("Teil 1 Summe ") + sum;
      }
      if (rc.itTrade() && phases) cases << QStringLiteral("IT mit Gesprächsphasen");
      if (rc.itTrade() && t->getLogical(QStringLiteral("VNEU"))) cases << QStringLiteral("IT mit VNEU");
      if (!rc.itTrade() && alone) cases << QStringLiteral("Phase 2 allein");
      const QString g5g = field(*t, "G5_G");
      if (rc.wisoFree && g.part2 && g.panel2.total().filled()) {
        // A part-2 result 0,01 below a grade limit of the 300-point scale: its
        // per cent rounds up to the limit's, its grade is the grade below.
        const Exact points = Exact::parse(g.panel2.total().points), max = Exact::parse(g.panel2.total().max);
        for (const auto& [limit, below] : exemptLimits()) {
          const Exact on300 = (points * Exact(300) / max).rounded(2);
          if (on300 != Exact(limit) - Exact::fraction(1, 100)) continue;
          cases << (rc.itTrade() ? QStringLiteral("WiSo-befreit IT an Grenze %1") : QStringLiteral("WiSo-befreit an Grenze %1"))
                       .arg(limit);
          EXPECT_EQ(Exact::parse(g.panel2.total().percent) * Exact(3), Exact(limit)) << "Satz " << t->recNo();
          EXPECT_EQ(g.panel2.total().grade.trimmed(), below) << "Satz " << t->recNo() << ", " << points.text(2).toStdString();
        }
      }
      if (rc.wisoFree) {
        cases << (rc.itTrade()    ? QStringLiteral("WiSo-befreit IT")
                  : g.kunden    ? QStringLiteral("WiSo-befreit VO2008")
                                : QStringLiteral("WiSo-befreit VO2003"));
        if (rc.itTrade() && (grading::repeatKept(g5g, 1) || grading::repeatKept(g5g, 2) || grading::repeatKept(g5g, 3)))
          cases << QStringLiteral("WiSo-befreit IT, Bereiche übernommen");
        bool oral = false;
        for (int k = 2; k <= 3; ++k) oral = oral || grading::readPageRecord(field(*t, QStringLiteral("G%1_G").arg(k).toLatin1())).points.flag1;
        if (rc.itTrade() && oral) cases << QStringLiteral("WiSo-befreit IT, mündliche Ergänzungsprüfung");
      }
      if (grading::repeatKept(g5g, 1)) {
        // Graded under another table: today's table does not give the stored value again.
        const QString record = field(*t, "G1_G");
        const grading::PageRecord page = grading::readPageRecord(record);
        const grading::TextRows view =
            grading::weightRows(rc, QStringLiteral("1"), false, field(*t, "JAHR_G").trimmed(), true, trade, g.kunden).rows;
        grading::PointArray a = page.points;
        a.flag1 = false;
        const grading::ResultArray r = grading::computePage(rc, a, view, true);
        if (grading::R2(r[25] * page.weightTextValue / 100) != page.value)
          cases << QStringLiteral("Bereich 1 übernommen, andere Tabelle");
      }
      // A kept area 2 to 4 examined 0,01 below a grade limit whose examiners'
      // values stored to the cent reach it: it carries the grade it was
      // examined with (below the limit) on every road.
      for (int k = 2; k <= 4 && g.part2; ++k) {
        if (!grading::repeatKept(g5g, k)) continue;
        const QString record = field(*t, QStringLiteral("G%1_G").arg(k).toLatin1());
        Exact parts;
        for (const auto& v : grading::readGgwBlock(field(*t, "GGW_G"), grading::ggwBlockColumn(k, true))) parts += v.value_or(Exact());
        for (const auto& [limit, below] : exemptLimits()) {
          if (parts != Exact(limit) || QString(grading::readPageTail(record).grade) != below) continue;
          cases << QStringLiteral("Bereich 2-4 übernommen, 0,01 unter Grenze");
          // Only under the table the record names; else its kept value counts.
          if (!grading::keptTable(rc, k, record, field(*t, "ANFORD"), field(*t, "GGW_G"), field(*t, "VPJAHR"),
                                  field(*t, "JAHR_G"), trade, g.kunden)
                   .fits)
            continue;
          EXPECT_EQ(g.panel2.page(k).grade.trimmed(), below) << "Satz " << t->recNo() << ", Bereich " << k;
          const grading::StoredVerdict v = grading::storedVerdict(rc, *t);
          EXPECT_EQ(v.pageGrades[static_cast<size_t>(k)], below) << "Satz " << t->recNo() << ", Bereich " << k;
          EXPECT_FALSE(v.areas[static_cast<size_t>(k)].stale) << "Satz " << t->recNo() << ", Bereich " << k;
        }
      }
      // Kept areas graded two repeats back (the record names the attempt in
      // between), and kept areas whose earlier period's folder is gone.
      bool anyKept = false;
      for (int k = 1; k <= 3; ++k) anyKept = anyKept || grading::repeatKept(g5g, k);
      if (anyKept && field(*t, "WH").trimmed() == u"22") cases << QStringLiteral("Bereiche übernommen, zwei Wiederholungen zurück");
      if (anyKept && !QDir(path).exists(field(*t, "VPJAHR").trimmed()))
        cases << QStringLiteral("Bereiche übernommen, Ordner fehlt");
      const bool repeater = field(*t, "WH").left(1).toInt() > 0;
      if (g.part2 && !g.panel2.totals() && repeater) {
        cases << QStringLiteral("Wiederholer, Teil 2 unvollständig");
        const bool ok = t->getLogical(QStringLiteral("OK"));
        t->putLogical(QStringLiteral("OK"), true);
        EXPECT_TRUE(grading::recomputeStoredPass(rc, t.get(), t->recNo()));
        EXPECT_FALSE(t->getLogical(QStringLiteral("OK"))) << "Satz " << t->recNo() << ": ERGEBNISOKIMPORT bei unvollständigem Teil 2";
        t->putLogical(QStringLiteral("OK"), ok);
      }
      if (g.part2 && g.panel2.totals() && !g.panel2.passed()) {
        static const std::pair<const char*, const char*> reasons[] = {
            {"noch keine Punkte erfasst", "nicht bestanden: keine Punkte im Auftrag"},
            {"4=AUSREICHEND= 50%", "nicht bestanden: Note im Auftrag"},
            {"muss 75 von 150", "nicht bestanden: Block 2 unter 75"},
            {"mindestens 2 AUSREICHENDE", "nicht bestanden: zwei Noten 5"},
            {"Note 6=UNGENÜGEND", "nicht bestanden: Note 6"},
            {"50 % der max. Punkte", "nicht bestanden: 50 % VO2008"},
            {"mindestens 50 von 100", "nicht bestanden: Summe unter 50"},
            {"im Teil A", "nicht bestanden: IT Teil A"},
            {"im Teil B", "nicht bestanden: IT Teil B"}};
        for (const auto& [fragment, name] : reasons)
          if (g.text.contains(QString::fromUtf8(fragment))) cases << QString::fromUtf8(name);
      }
      for (const QString& x : cases) c.add(x);
      if (e) e->cases = cases;
    }
    return c;
  }

  // The part-1 sums at the grade boundaries (0,01 below each boundary of the
  // 300-point scale and at it) with their grades from the grade key: 30, 50,
  // 67, 81 and 92 % of 300 are 90, 150, 201, 243 and 276 points.
  static const QMap<QString, QString>& boundarySums() {
    static const QMap<QString, QString> sums = {{"89,99", "6"},  {"90,00", "5"},  {"149,99", "5"}, {"150,00", "4"},
                                                {"200,99", "4"}, {"201,00", "3"}, {"242,99", "3"}, {"243,00", "2"},
                                                {"275,99", "2"}, {"276,00", "1"}};
    return sums;
  }

  // The grade limits of the 300-point scale (30, 50, 67, 81 and 92 %) with the
  // grade of a result 0,01 below them, from the grade key.
  static const std::map<int, QString>& exemptLimits() {
    static const std::map<int, QString> limits = {{90, "6"}, {150, "5"}, {201, "4"}, {243, "3"}, {276, "2"}};
    return limits;
  }

  static QStringList edgeCases() {
    QStringList boundaries;
    for (const QString& sum : boundarySums().keys()) boundaries << QStringLiteral("Teil 1 Summe ") + sum;
    for (const auto& [limit, below] : exemptLimits())
      boundaries << QStringLiteral("WiSo-befreit an Grenze %1").arg(limit) << QStringLiteral("WiSo-befreit IT an Grenze %1").arg(limit);
    return boundaries + QStringList{"IT mit Gesprächsphasen", "IT mit VNEU", "Phase 2 allein", "WiSo-befreit VO2003", "WiSo-befreit VO2008",
            "WiSo-befreit IT", "WiSo-befreit IT, Bereiche übernommen", "WiSo-befreit IT, mündliche Ergänzungsprüfung",
            "Bereich 2-4 übernommen, 0,01 unter Grenze",
            "Bereich 1 übernommen, andere Tabelle", "Bereiche übernommen, zwei Wiederholungen zurück",
            "Bereiche übernommen, Ordner fehlt", "Wiederholer, Teil 2 unvollständig",
            "nicht bestanden: keine Punkte im Auftrag", "nicht bestanden: Note im Auftrag", "nicht bestanden: Block 2 unter 75",
            "nicht bestanden: zwei Noten 5", "nicht bestanden: Note 6", "nicht bestanden: 50 % VO2008",
            "nicht bestanden: Summe unter 50", "nicht bestanden: IT Teil A", "nicht bestanden: IT Teil B"};
  }

  // Every road that needs a run, over all examinees; the windows and the
  // result list over those chosen.
  // A sample and the first few examinees of each edge case.
  static std::set<size_t> sample(const std::vector<Examinee>& all, size_t every, int perCase) {
    std::set<size_t> out;
    std::map<QString, int> seen;
    for (size_t i = 0; i < all.size(); ++i) {
      bool take = i % every == 0;
      for (const QString& c : all[i].cases) take = ++seen[c] <= perCase || take;
      if (take) out.insert(i);
    }
    return out;
  }

  QString allRoads(std::vector<Examinee>& all, const std::function<bool(size_t)>& chosen) {
    okImport(all);
    plausibility(all);
    csvExport(all);
    committee(all);
    odavExportRoad(all);
    archiveRoad(all);
    for (size_t i = 0; i < all.size(); ++i) {
      if (!chosen(i)) continue;
      resultList(all[i]);
      window(all[i], true);
    }
    // Every road has judged: a road that silently judged nobody would hide its faults.
    std::map<QString, int> judged;
    for (const Examinee& e : all)
      for (const auto& [road, v] : e.roads) judged[road] += v.passed || !v.finalValue.isEmpty();
    for (const char* road : {"Eingabefenster (Seiten und Tafel)", "Teil-2-Fenster", "OK nach Speichern",
                             "Satz nach Speichern", "gespeichertes OK", "gespeicherter Satz", "ERGEBNISOKIMPORT",
                             "Plausibilitätsprüfung", "Ergebnisliste", "Druckprogramm HOLENSDATENNEU",
                             "Druckprogramm Bestanden-Zeichen", "CSV-Ergebnisexport", "Druckprogramm Tabelle CSV",
                             "Teil-2-Fenster Ergebnis-Meldung", "ODAV BESTD", "Prüflingsfenster Best.",
                             "ODAV-Export (Datei)", "Auslagerung Bestandener (Auswahl)"})
      EXPECT_GT(judged[QString::fromUtf8(road)], 0) << road;
    return differences(all);
  }
};

// Three seeds of 2,000 generated examinees each: every road that needs no
// window over all of them, the window and the result list over a sample.
TEST_F(CrossRoad, GeneratedExamineesGetOneVerdictOnEveryRoad) {
  const int n = qEnvironmentVariableIntValue("QV_CROSSROAD_N") > 0 ? qEnvironmentVariableIntValue("QV_CROSSROAD_N") : 2000;
  for (const quint32 seed : {11u, 23u, 37u}) {
    SCOPED_TRACE(seed);
    ASSERT_TRUE(generate(n, seed));
    weights_ = std::make_shared<grading::CachedWeightSource>();
    std::vector<Examinee> all = examinees();
    ASSERT_GT(all.size(), size_t(n) / 2);
    const Coverage c = coverage(all);
    EXPECT_TRUE(c.missing(edgeCases()).isEmpty()) << "Saat " << seed << ": " << c.missing(edgeCases()).join(", ").toStdString();
    for (const size_t i : sample(all, 211, 2)) window1(all[i]);
    const std::set<size_t> chosen = sample(all, 97, 3);
    const QString diff = allRoads(all, [&](size_t i) { return chosen.count(i) > 0; });
    EXPECT_TRUE(diff.isEmpty()) << "Saat " << seed << ":\n" << diff.toStdString();
    DATABASECLOSE();
    QDir(path).removeRecursively();
    QDir().mkpath(G().GCTEMPPFAD);
    QDir().mkpath(G().GCPROGRAMMPFAD);
    os::reopenDataRoot();  // a data folder made anew, as a new start finds it
  }
}


// The part-1 grade at every grade boundary is one on every road that shows or
// sends it: the generated periods hold part-1 sums 0,01 below each boundary
// and at it (89,99 and 90,00 of 300 points and so on), and the grade of each
// is the grade of its points, whatever per cent is printed beside it (200,99
// points are 66,997 %, printed 67,00, and grade 4): the grading engine (the
// part-1 window's panel), the grade the part-1 save stored with the credit,
// the print program's part-1 table (record and certificate), its part-2
// table (the part-1 row of the part-2 record and certificate, and its CSV
// form), ODAV parts 1 and 2, and the committee report of part 1.
TEST_F(CrossRoad, PartOneGradeAtEveryBoundaryIsOneOnEveryRoad) {
  ASSERT_TRUE(generate(400, 13));
  struct Boundary {
    quint32 rec = 0;
    QString sum, trade, period1, period2, number;
    std::map<QString, QString> roads;
  };
  std::vector<Boundary> found;
  std::set<QString> sums;
  // A grade's name ("ausreichend") read back as its grade ("4").
  auto gradeOfText = [](const QString& text) {
    for (int g = 1; g <= 6; ++g)
      if (NOTETEXT(QString::number(g)) == text) return QString::number(g);
    return text;
  };
  {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t);
    const odav::ExamineeFields fields(*t);
    for (t->goTop(); !t->eof(); t->skip()) {
      if (t->deleted()) continue;
      Boundary b;
      b.trade = field(*t, "BERUF").trimmed();
      const grading::GradingContext base = context(b.trade);
      const grading::ExamineeGrade g = grading::gradeExaminee(base, *t);
      if (!g.part1 || !g.panel1.total().filled()) continue;
      b.sum = two(g.panel1.total().points);
      if (!boundarySums().contains(b.sum)) continue;
      sums.insert(b.sum);
      b.rec = t->recNo();
      b.period1 = field(*t, "JAHR").trimmed();
      b.period2 = field(*t, "JAHR_G").trimmed();
      b.number = field(*t, "PNR").trimmed();
      b.roads["Teil-1-Tafel (Eingabefenster)"] = g.panel1.total().grade.trimmed();
      b.roads["gespeicherte Note (G5_G)"] = QString(grading::readCredit(field(*t, "G5_G")).grade);
      const grading::GradingContext rc = base.forRecord(*t);
      // The print program: the part-1 record and certificate.
      const druck::NSERGEBNIS p1 = druck::HOLENSDATEN(druck::nsDatenAusSatz(*t, false), false, b.trade, false,
                                                      druck::gruppenQuelle(rc, b.period1, false));
      b.roads["Druckprogramm Teil 1"] = p1.R(11, 13).trimmed();
      b.roads["Druckprogramm Teil 1 Notentext"] = gradeOfText(p1.R(11, 14));
      // The part-2 record and certificate, and the CSV form of that table.
      if (!rc.itTrade() && g.part2) {
        const druck::NSERGEBNIS p2 = druck::HOLENSDATEN(druck::nsDatenAusSatz(*t, true), true, b.trade, false,
                                                        druck::gruppenQuelle(rc, b.period2, true));
        b.roads["Druckprogramm Teil 2, Zeile Teil 1"] = p2.R(12, 13).trimmed();
        BERUFSANGABEN trade;
        trade.cBeruf = b.trade;
        QMap<QString, QString> marks;
        for (const auto& [name, text] : ZEUGNIS_PAARE(PRUEFLING{}, p2.R, true, true, trade)) marks[name] = text;
        b.roads["Zeugnis Teil 2 NOTET1"] = gradeOfText(marks["NOTET1"]);
        const QStringList row12 = druck::csvZeilen(druck::CSVART::Tabelle, p2.R, true).value(11).split(u';');
        b.roads["Tabelle CSV Teil 2, Zeile Teil 1"] = row12.value(12).trimmed();
      }
      // ODAV, both parts.
      const odav::ExamineeRecord r = odav::readExaminee(*t, fields);
      for (int part : {1, 2}) {
        odav::OdavExportOptions o;
        o.part = part;
        o.trade = b.trade;
        o.weights = weights_;
        const odav::ExamineeResult v = odav::computeExaminee(r, o);
        const odav::ResultLine line = odav::resultLine(r, v, o);
        if (v.wisoFree) {
          // Exempt from WiSo ODAV sends the part-1 value divided by what can
          // be reached, with the grade of the value it sends (the grade key
          // on the per cent of PUNKTE_G); the other roads keep the grade of
          // the points.
          const QString sent = QString(line.get(odav::Result::PUNKTE_G)).replace(u'.', u',');
          EXPECT_EQ(line.get(odav::Result::NOTE_G), NOTE(Exact::parse(sent), 1))
              << "Satz " << b.rec << " ODAV Teil " << part << " NOTE_G zu " << sent.toStdString();
          continue;
        }
        b.roads[QStringLiteral("ODAV Teil %1 NOTE_G").arg(part)] = line.get(odav::Result::NOTE_G);
      }
      found.push_back(b);
    }
  }
  for (const QString& sum : boundarySums().keys())
    EXPECT_TRUE(sums.count(sum)) << "keine Teil-1-Summe " << sum.toStdString() << " erzeugt";
  // The committee report of part 1, one run per period and trade.
  {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    std::vector<xbase::TagDefinition> tags;
    for (const TagSpec& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) tags.push_back({path + tag.name, tag.expression});
    ASSERT_TRUE(t->createTags(tags)) << t->lastError().toStdString();
  }
  std::map<std::pair<QString, QString>, std::vector<Boundary*>> runs;
  for (Boundary& b : found) runs[{b.period1, b.trade}].push_back(&b);
  for (auto& [key, list] : runs) {
    setTrade(key.second);
    lists::STAT_WND w(&shell);
    ASSERT_FALSE(w.part2());
    const QVector<lists::ExamineeGrades> rows = w.HOLERESULT_LISTE(key.first);
    QMultiMap<QString, qsizetype> rowOf;
    for (qsizetype i = 0; i < rows.size(); ++i) rowOf.insert(rows[i].number.left(5).trimmed(), i);
    for (Boundary* b : list)
      if (rowOf.count(b->number) == 1)
        b->roads["Berichtsbogen Teil 1"] = QString::number(rows[rowOf.value(b->number)].overall);
  }
  for (const Boundary& b : found) {
    const QString want = boundarySums().value(b.sum);
    for (const auto& [road, grade] : b.roads)
      EXPECT_EQ(grade, want) << "Satz " << b.rec << " (Beruf " << b.trade.toStdString() << ", Teil-1-Summe "
                             << b.sum.toStdString() << "): " << road.toStdString();
  }
}

// What the exports send of a generated period, against the grading engine's
// verdict on each stored record: the ODAV line (page-1 points and the final
// value), the CSV result export's line (page 1's per cent, the part-2 per cent
// and the share) and the xHandwerk message of the 2008 trades (a block for
// every complete examinee, the areas' results). Examinees exempt from WiSo and
// of the IT trades are among them.
class CrossRoadExports : public CrossRoad {
protected:
  // The engine's values of one stored examinee.
  struct Want {
    quint32 rec = 0;
    QString label, period, trade;
    bool it = false, exempt = false, kunden = false, complete = false;
    grading::StoredVerdict verdict;
    QString page1Percent;
    std::array<QString, 4> pagePercent;
    grading::PanelRow total;  // the window's "bew.A1+B2": points, per cent and its grade
    QString page1Grade, block2Grade;  // the window's grades of area 1 and of block 2
    QString g5g, wh;
  };
  std::map<QString, Want> wants;  // by AVNR
  std::map<QString, int> compared, differ;
  QStringList report;

  void collect() {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t);
    for (t->goTop(); !t->eof(); t->skip()) {
      if (t->deleted() || !grading::isPeriodCode(field(*t, "JAHR_G").trimmed())) continue;
      if (!(grading::readShare(field(*t, "PP_G")) > Exact())) continue;
      Want w;
      w.rec = t->recNo();
      w.trade = field(*t, "BERUF").trimmed();
      w.period = field(*t, "JAHR_G").trimmed();
      const grading::GradingContext rc = context(w.trade).forRecord(*t);
      const grading::ExamineeGrade g = grading::gradeExaminee(context(w.trade), *t);
      w.it = rc.itTrade();
      w.exempt = rc.wisoFree;
      w.kunden = grading::recordKunden(*t, rc);
      w.verdict = grading::storedVerdict(rc, *t);
      w.page1Percent = g.pages2[0].percent;
      w.total = g.panel2.total();
      w.page1Grade = g.panel2.page(1).grade;
      w.block2Grade = g.panel2.block2().grade;
      for (size_t k = 0; k < 4; ++k) w.pagePercent[k] = g.pages2[k].percent;
      w.g5g = field(*t, "G5_G");
      w.wh = field(*t, "WH");
      w.complete = g.part2 && g.panel2.totals() && g.panel2.page(1).filled() &&
                   !(t->getLogical(QStringLiteral("ZU1")) && t->getLogical(QStringLiteral("ZU2"))) &&
                   (grading::readShare(field(*t, "PP100")) > Exact() || grading::readShare(field(*t, "PP")) > Exact()) &&
                   !field(*t, "GGW_G").trimmed().isEmpty();
      w.label = QStringLiteral("Satz %1 %2 (Beruf %3, %4%5%6)")
                    .arg(w.rec)
                    .arg(field(*t, "NAME").trimmed(), w.trade, w.period, w.kunden ? QStringLiteral(", VO2008") : QString(),
                         w.exempt ? QStringLiteral(", WiSo-befreit") : QString());
      wants[field(*t, "AVNR").trimmed()] = w;
    }
  }
  void check(const QString& road, const Want& w, const QString& what, const QString& sent, const QString& engine) {
    QString a = sent.trimmed(), b = engine.trimmed();
    a.replace(u'.', u',');
    b.replace(u'.', u',');
    const QString x = Exact::parse(a).text(2), y = Exact::parse(b).text(2);
    ++compared[road + (w.exempt ? QStringLiteral(" WiSo-befreit") : w.it ? QStringLiteral(" IT") : QString())];
    if (x == y) return;
    ++differ[road];
    if (report.size() < 30)
      report << w.label + QStringLiteral(": ") + road + u' ' + what + QStringLiteral(" gesendet ") + x +
                    QStringLiteral(", Bewertung ") + y;
  }
  std::map<std::pair<QString, QString>, QVector<quint32>> runs() const {
    std::map<std::pair<QString, QString>, QVector<quint32>> out;
    for (const auto& [avnr, w] : wants) out[{w.period, w.trade}].append(w.rec);
    for (auto& [key, recs] : out) std::sort(recs.begin(), recs.end());
    return out;
  }

  void odav() {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t);
    int n = 0;
    for (const auto& [key, recs] : runs()) {
      setTrade(key.second);
      odav::OdavExportOptions o;
      o.part = 2;
      o.period = key.first;
      o.trade = key.second;
      o.avKey = true;
      o.examDay = QDate(2024, 6, 3);
      const QString file = path + QStringLiteral("odav%1.txt").arg(n++);
      const odav::OdavExportResult r = odav::odavExport(nullptr, t.get(), recs, o, file, QDateTime(QDate(2024, 7, 1), QTime(8, 0)));
      ASSERT_TRUE(r.fileMade);
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      for (const QString& line : base::decode(f.readAll(), base::CodePage::Ansi1252).split(QStringLiteral("\r\n"))) {
        const QStringList c = line.split(u'|');
        if (c.size() < odav::Result::kFields) continue;
        auto it = wants.find(c[odav::Result::VTNR - 1]);
        if (it == wants.end()) continue;
        const Want& w = it->second;
        check(QStringLiteral("ODAV"), w, QStringLiteral("PUNKTE"), c[odav::Result::PUNKTE - 1], w.verdict.finalValue.text(2));
        if (!grading::repeatKept(w.g5g, 1) && !c[odav::Result::PUNKTE_F - 1].isEmpty())
          check(QStringLiteral("ODAV"), w, QStringLiteral("PUNKTE_F"), c[odav::Result::PUNKTE_F - 1], w.verdict.pass[5].text(2));
        // The grades of area 1 and of block 2 are the window's, the grades of
        // their exact values, whatever per cent is sent beside them.
        if (!c[odav::Result::NOTE_F - 1].trimmed().isEmpty() && !w.page1Grade.trimmed().isEmpty())
          check(QStringLiteral("ODAV"), w, QStringLiteral("NOTE_F"), c[odav::Result::NOTE_F - 1], w.page1Grade);
        if (!c[odav::Result::NOTE_K - 1].trimmed().isEmpty() && !w.block2Grade.trimmed().isEmpty())
          check(QStringLiteral("ODAV"), w, QStringLiteral("NOTE_K"), c[odav::Result::NOTE_K - 1], w.block2Grade);
      }
    }
  }

  void csv() {
    int n = 0;
    for (const auto& [key, recs] : runs()) {
      setTrade(key.second);
      const interfaces::ErgebRun run = interfaces::ergebExport(nullptr, key.first, true, false, recs,
                                                               QDateTime(QDate(2024, 7, 2), QTime(8, 0, n++ % 60)));
      ASSERT_TRUE(run.created);
      G().GLABBRUCH = false;
      QFile f(run.file);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      for (const QString& line : base::decode(f.readAll(), base::CodePage::Ansi1252).split(QStringLiteral("\r\n"))) {
        const QStringList c = line.split(u';');
        if (c.size() != 37 || !c[0].startsWith(u'\'')) continue;
        auto it = wants.find(c[0].mid(1));
        if (it == wants.end()) continue;
        const Want& w = it->second;
        const QString road = QStringLiteral("CSV-Ergebnisexport");
        check(road, w, QStringLiteral("G1_PROZ"), c[9], w.page1Percent);
        // The window's part-2 result: total points, per cent and the grade of its points.
        if (w.total.filled()) {
          check(road, w, QStringLiteral("PU_SUMME"), c[33], w.total.points);
          check(road, w, QStringLiteral("PR_SUMME"), c[34], w.total.percent);
          check(road, w, QStringLiteral("NOTE"), c[35], w.total.grade);
        } else {
          check(road, w, QStringLiteral("PR_SUMME"), c[34], (w.it ? w.verdict.finalValue : w.verdict.percent).text(2));
        }
        check(road, w, QStringLiteral("QV2_RESULT"), c[36], w.verdict.share.text(2));
      }
      f.close();
      QFile::remove(run.file);
    }
  }

  // The xHandwerk export of each period of the 2008 trades: a block for every
  // complete examinee of that regulation, and each area's result as the engine's.
  void xhandwerk() {
    G().GCIMEXPORTPFAD = path + QStringLiteral("io/");
    QDir().mkpath(G().GCIMEXPORTPFAD);
    std::set<std::pair<QString, QString>> done;
    int blocks = 0;
    for (const auto& [key, recs] : runs()) {
      if (key.second > QStringLiteral("5")) continue;
      setTrade(key.second);
      xhw::ExportOptions o;
      o.period = key.first;
      o.part2 = true;
      o.place = QStringLiteral("Köln");
      o.examDate = QDate(2024, 6, 3);
      base::setFixedNow(QDateTime(QDate(2024, 7, 3), QTime(8, 0)).addSecs(blocks++));
      const QVector<quint32> list = xhw::exportSelection(nullptr, o.period, true, QString());
      lists::GroupTable groups;
      const xhw::ExportResult r = xhw::exportRun(nullptr, o, list, groups);
      base::setFixedNow(QDateTime());
      ASSERT_TRUE(r.ran) << key.first.toStdString();
      EXPECT_TRUE(r.wellFormed);
      QFile f(r.resultFile);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QString text = QString::fromUtf8(f.readAll());
      std::set<QString> written;
      static const QRegularExpression item(
          QStringLiteral("referenz=\"[^\"]*/PR/(\\d)(?:/(\\d))?\">\\s*(?:<!--[^>]*-->\\s*)*<xhwk:Punkte>([^<]*)</xhwk:Punkte>"));
      for (const QString& block : text.split(QStringLiteral("<xhwk:Prüfling quellreferenz=\"")).mid(1)) {
        const QString avnr = block.section(u'"', 0, 0);
        written.insert(avnr);
        auto it = wants.find(avnr);
        if (it == wants.end()) continue;
        const Want& w = it->second;
        for (auto m = item.globalMatch(block); m.hasNext();) {
          const auto x = m.next();
          const int i = x.captured(1).toInt();
          if (i >= 3 && i <= 5)
            check(QStringLiteral("xHandwerk"), w, QStringLiteral("Bereich %1").arg(i), x.captured(3),
                  w.pagePercent[size_t(i - 2)]);
        }
      }
      for (const auto& [avnr, w] : wants) {
        if (w.period != key.first || w.trade != key.second || !w.kunden || !w.complete) continue;
        ++compared[QStringLiteral("xHandwerk vollständig")];
        if (!written.count(avnr)) {
          ++differ[QStringLiteral("xHandwerk ohne Block")];
          if (report.size() < 30) report << w.label + QStringLiteral(": xHandwerk schreibt keinen Block");
        }
      }
    }
  }
};

TEST_F(CrossRoadExports, ExportsSendTheEnginesValues) {
  const int n = qEnvironmentVariableIntValue("QV_CROSSROAD_N") > 0 ? qEnvironmentVariableIntValue("QV_CROSSROAD_N") : 2000;
  ASSERT_TRUE(generate(n, 11));
  collect();
  ASSERT_GT(wants.size(), size_t(n) / 4);
  odav();
  csv();
  xhandwerk();
  QString counts;
  for (const auto& [road, k] : compared) counts += road + QStringLiteral(" %1\n").arg(k);
  // Every road compared exempt and IT examinees too.
  for (const char* road : {"ODAV", "ODAV WiSo-befreit", "ODAV IT", "CSV-Ergebnisexport", "CSV-Ergebnisexport WiSo-befreit",
                           "CSV-Ergebnisexport IT", "xHandwerk", "xHandwerk WiSo-befreit", "xHandwerk vollständig"})
    EXPECT_GT(compared[QString::fromUtf8(road)], 0) << road << "\n" << counts.toStdString();
  EXPECT_TRUE(differ.empty()) << report.join(u'\n').toStdString() << "\n" << counts.toStdString();
}

// --one-period moves every examinee into one period and trade: they are graded
// again under its weights, so the stored results stay the windows' (and the
// part-1 group weights add up to 100 in every page record).
TEST_F(CrossRoad, ExamineesMovedIntoOnePeriodAreGradedAgain) {
  ASSERT_TRUE(generate(300, 5));
  QString error;
  bench::GradingOptions o;
  o.seed = 5;
  o.edgeCases = true;
  ASSERT_TRUE(bench::moveToOnePeriod({dir.path(), xbase::Driver::Cdx, 300}, QStringLiteral("2020SO"), QStringLiteral("2"),
                                     o, &error))
      << error.toStdString();
  {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    for (t->goTop(); !t->eof(); t->skip()) {
      if (t->deleted()) continue;
      int sum = 0;
      for (int k = 1; k <= 5; ++k)
        sum += int(Exact::parse(t->getString(QStringLiteral("G%1").arg(k)).mid(grading::kWeightCol - 1, grading::kWeightWidth)).whole());
      ASSERT_EQ(sum, 100) << "Satz " << t->recNo();
    }
  }
  std::vector<Examinee> all = examinees();
  ASSERT_GT(all.size(), 100u);
  for (size_t i = 0; i < all.size(); i += 37) window1(all[i]);
  const QString diff = allRoads(all, [](size_t i) { return i % 23 == 0; });
  EXPECT_TRUE(diff.isEmpty()) << diff.toStdString();
}

// The named edge cases, each entered and saved through the part-2 window
// (what is stored is the window's), then judged on every road.
TEST_F(CrossRoad, NamedEdgeCasesGetOneVerdictOnEveryRoad) {
  ASSERT_TRUE(generate(400, 3));
  std::map<quint32, QString> cases;
  std::vector<quint32> order;
  auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
  ASSERT_TRUE(t);
  // Examinees with a part-2 period of a trade, not yet used for a case.
  std::set<quint32> used;
  auto pick = [&](bool it) -> quint32 {
    for (t->goTop(); !t->eof(); t->skip()) {
      const quint32 r = t->recNo();
      if (t->deleted() || used.count(r) || field(*t, "JAHR_G").trimmed().isEmpty() || field(*t, "PP_G").trimmed().isEmpty())
        continue;
      if (!field(*t, "WH").trimmed().isEmpty() || t->getLogical(QStringLiteral("ZU2")) ||
          field(*t, "G4_G").startsWith(u'F'))
        continue;
      if ((field(*t, "BERUF").trimmed() > QStringLiteral("5")) != it) continue;
      used.insert(r);
      return r;
    }
    ADD_FAILURE() << "kein Prüfling frei";
    return 0;
  };
  auto view = [&](int k) {
    const QString trade = field(*t, "BERUF").trimmed();
    grading::GradingContext c = context(trade);
    c.wisoFree = field(*t, "G4_G").startsWith(u'F');
    return grading::weightRows(c, QString::number(k), false, field(*t, "JAHR_G").trimmed(), true, trade,
                               c.itTrade() ? false : t->getLogical(QStringLiteral("VNEU")))
        .rows;
  };
  // Page k with every examiner's points of every row p (oral: the points of the oral examination).
  auto setPage = [&](int k, const std::vector<int>& points, std::optional<int> oral = std::nullopt) {
    const grading::TextRows v = view(k);
    const int n = int(Exact::parse(v[6][2]).whole());
    grading::PointArray a;
    for (int r = 0; r < n; ++r)
      for (int e = 0; e < 3; ++e) a.at(3 * r + 1 + e) = QString::number(points[size_t((3 * r + e) % points.size())]);
    if (oral) {
      a.flag1 = true;
      for (int e = 0; e < 3; ++e) a.at(16 + e) = QString::number(*oral);
    }
    ASSERT_TRUE(t->putString(QStringLiteral("G%1_G").arg(k), grading::buildPage2Record(a, Exact::parse(v[7][2]), std::nullopt, "")));
  };
  // Fifteen points around 50, one per row and examiner.
  auto spread = [](std::mt19937& rng) {
    std::vector<int> p;
    for (int i = 0; i < 15; ++i) p.push_back(int(44 + rng() % 13));
    return p;
  };
  auto setCredit = [&](const Exact& pp) {
    ASSERT_TRUE(t->putString(QStringLiteral("PP"), pp.isZero() ? QString() : pp.text(2)));
    ASSERT_TRUE(t->putString(QStringLiteral("PP100"), pp.isZero() ? QString() : (pp * Exact::fraction(5, 2)).text(3)));
  };
  auto exempt = [&] {
    ASSERT_TRUE(t->putString(QStringLiteral("G4_G"), grading::buildPage2Record(grading::PointArray{}, Exact(), std::nullopt, "x", true)));
  };
  auto name = [&](quint32 r, const QString& c) {
    cases[r] = c;
    order.push_back(r);
  };
  // The share the panel shows for the record as it stands.
  auto share = [&]() {
    const grading::ExamineeGrade g = grading::gradeExaminee(context(field(*t, "BERUF").trimmed()), *t);
    return Exact::parse(g.panel2.part2Share());
  };
  auto regulation = [&](bool kunden) { ASSERT_TRUE(t->putLogical(QStringLiteral("VNEU"), kunden)); };

  // Final values 49,995 to 50,005: the credit set against the shown share,
  // under both regulations and exempt from WiSo.
  for (int variant = 0; variant < 6; ++variant) {
    const quint32 r = pick(false);
    ASSERT_TRUE(t->goTo(r));
    regulation(variant % 2 == 1);
    if (variant >= 4) exempt();
    std::mt19937 rng(r);
    Exact x;
    for (int tries = 0; tries < 200; ++tries) {
      for (int k = 1; k <= 4; ++k)
        if (!(k == 4 && variant >= 4)) setPage(k, {int(55 + rng() % 30), int(55 + rng() % 30), int(55 + rng() % 30)});
      x = share();
      if (!x.isZero() && x.rounded(2) != x) break;
    }
    const Exact d = variant >= 4 ? Exact::fraction(9, 10) : Exact(1);
    // The credit that brings the sum nearest below 50 (and one step above on every other case).
    Exact pp = ((Exact(50) - x) * d).rounded(2);
    if (variant % 2 == 1) pp = pp + Exact::fraction(1, 100);
    setCredit(pp);
    name(r, QStringLiteral("Endwert um 50, Anteil %1").arg(x.text(3)));
  }
  // Block 2 of the 2003 regulation at 74,99 and 75: points searched until the block sums so.
  // (Some weight layouts cannot make every sum: the next examinee is tried.)
  for (const QString& target : {QStringLiteral("74,99"), QStringLiteral("75,00")}) {
    bool hit = false;
    quint32 r = 0;
    for (int candidate = 0; candidate < 12 && !hit; ++candidate) {
      r = pick(false);
      ASSERT_TRUE(t->goTo(r));
      regulation(false);
      const QString g4 = field(*t, "G4_G"), g2 = field(*t, "G2_G"), g3 = field(*t, "G3_G");
      std::mt19937 rng(r);
      for (int tries = 0; tries < 1500 && !hit; ++tries) {
        for (int k = 2; k <= 4; ++k) setPage(k, spread(rng));
        const grading::ExamineeGrade g = grading::gradeExaminee(context(field(*t, "BERUF").trimmed()), *t);
        hit = two(g.panel2.block2().points) == target;
      }
      if (!hit) {
        ASSERT_TRUE(t->putString(QStringLiteral("G2_G"), g2) && t->putString(QStringLiteral("G3_G"), g3) &&
                    t->putString(QStringLiteral("G4_G"), g4));
      }
    }
    ASSERT_TRUE(hit) << target.toStdString();
    name(r, QStringLiteral("Block 2 = ") + target);
  }
  // The IT trades: part A at 74,99 and 75, and full marks.
  for (const QString& target : {QStringLiteral("74,99"), QStringLiteral("75,00"), QStringLiteral("volle Punktzahl")}) {
    bool hit = false;
    quint32 r = 0;
    for (int candidate = 0; candidate < 12 && !hit; ++candidate) {
      r = pick(true);
      ASSERT_TRUE(t->goTo(r));
      if (target == u"volle Punktzahl") {
        for (int k = 1; k <= 4; ++k) setPage(k, {100});
        hit = true;
        break;
      }
      const QString g1 = field(*t, "G1_G");
      std::mt19937 rng(r);
      for (int tries = 0; tries < 1500 && !hit; ++tries) {
        setPage(1, spread(rng));
        const grading::ExamineeGrade g = grading::gradeExaminee(context(field(*t, "BERUF").trimmed()), *t);
        // Just below 75: the finest step a layout of whole per cents allows.
        const Exact a = Exact::parse(g.panel2.page(1).points);
        hit = target == u"75,00" ? a == Exact(75) : a >= Exact::parse("74,95") && a < Exact(75);
      }
      if (!hit) { ASSERT_TRUE(t->putString(QStringLiteral("G1_G"), g1)); }
    }
    ASSERT_TRUE(hit) << target.toStdString();
    name(r, QStringLiteral("IT, Teil A = ") + target);
  }
  // Full marks: both regulations, with and without WiSo.
  for (int variant = 0; variant < 3; ++variant) {
    const quint32 r = pick(false);
    ASSERT_TRUE(t->goTo(r));
    regulation(variant != 0);
    if (variant == 2) exempt();
    for (int k = 1; k <= (variant == 2 ? 3 : 4); ++k) setPage(k, {100});
    setCredit(Exact(40));
    name(r, QStringLiteral("volle Punktzahl") + (variant == 2 ? QStringLiteral(", WiSo-befreit") : QString()));
  }
  // Oral examinations: page 2 at grade 5 rescued, under both regulations.
  for (int variant = 0; variant < 2; ++variant) {
    const quint32 r = pick(false);
    ASSERT_TRUE(t->goTo(r));
    regulation(variant == 1);
    setPage(1, {70});
    setPage(2, {40}, 70);
    setPage(3, {60});
    setPage(4, {60});
    name(r, QStringLiteral("mündliche Ergänzungsprüfung"));
  }
  // Kept areas: page 2, and pages 1 and 3, carried over from the earlier attempt.
  for (const QString& flags : {QStringLiteral(" 1  "), QStringLiteral("1 1 ")}) {
    const quint32 r = pick(false);
    ASSERT_TRUE(t->goTo(r));
    ASSERT_TRUE(t->putString(QStringLiteral("G5_G"), flags + field(*t, "G5_G").mid(4)));
    ASSERT_TRUE(t->putString(QStringLiteral("WH"), QStringLiteral("21")));
    name(r, QStringLiteral("übernommene Bereiche ") + flags);
  }
  // No part 1: neither points nor a credit.
  {
    const quint32 r = pick(false);
    ASSERT_TRUE(t->goTo(r));
    for (int k = 1; k <= 5; ++k) ASSERT_TRUE(t->putString(QStringLiteral("G%1").arg(k), QString()));
    ASSERT_TRUE(t->putString(QStringLiteral("PP"), QStringLiteral("0,00")));
    ASSERT_TRUE(t->putString(QStringLiteral("PP100"), QString()));
    ASSERT_TRUE(t->putString(QStringLiteral("GGW"), QString()));
    name(r, QStringLiteral("ohne Teil 1"));
  }
  t->close();
  t.reset();

  // Entered and saved through the part-2 window.
  for (const quint32 r : order) {
    Examinee e;
    e.rec = r;
    auto s = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    s->goTo(r);
    e.period = field(*s, "JAHR_G").trimmed();
    e.trade = field(*s, "BERUF").trimmed();
    e.it = e.trade > QStringLiteral("5");
    e.label = QStringLiteral("Satz %1 \"%2\"").arg(r).arg(cases[r]);
    s.reset();
    window(e, false);
  }
  std::vector<Examinee> all = examinees(QString(), cases);
  std::vector<Examinee> edge;
  for (Examinee& e : all)
    if (cases.count(e.rec)) edge.push_back(e);
  QStringList missing;
  for (const quint32 r : order) {
    bool found = false;
    for (const Examinee& e : edge) found = found || e.rec == r;
    if (!found) missing << QStringLiteral("Satz %1 \"%2\"").arg(r).arg(cases[r]);
  }
  EXPECT_TRUE(missing.isEmpty()) << "ohne Ergebnis nach dem Speichern: " << missing.join(", ").toStdString();
  const QString diff = allRoads(edge, [](size_t) { return true; });
  EXPECT_TRUE(diff.isEmpty()) << diff.toStdString();
}

// Kept areas written by hand, apart from the engine: each graded in 2025SO
// under a table of another layout (and another page-1 weight) than today's
// of 2025WI, the values worked out by hand from the rules.
//
// Trade 1, 2008 regulation: graded with page 1 in four rows 20/25/25 and the
// discussion in row 4 (30) at page weight 50; today five rows and page 1 40
// (WiSo 20). Points 60, 80, 70, 90 in rows 1-4 for every examiner: each
// examiner (60 x 20 + 80 x 25 + 70 x 25 + 90 x 30) / 100 = 76,5, sum 229,5,
// 114,75 of 150; GGW_G keeps the task value (60 x 20 + 80 x 25 + 70 x 25) /
// 70 = 70,71 and no row-5 points. Pages 2-4 today: 60 each, 36 of 60 (grade
// 4). Part 2: 222,75 of 330 = 67,5 %, grade 3; share 40,5, credit 30, final
// 70,5. The print table's "Fachgespräch": 90 each, 270, x 0,30 = 81 of 90,
// x 2,5 = 202,5 of 225, 90 % (grade 2).
// IT trade 6: part A graded with three rows 25/25/50, today four rows
// 20/20/20/40, page weights 50/20/20/10. Points 60, 90, 80: each examiner
// 77,5, sum 232,5, 116,25 of 150; pages 2-4 36, 36, 18: 206,25 of 300 =
// 68,75 %. "Fachgespräch": row 3, 80 each, x 0,50 = 120 of 150, 80 %, grade 3
// ("befriedigend" on the certificate).
TEST_F(CrossRoad, KeptAreasWrittenByHandOnEveryRoad) {
  ASSERT_TRUE(generate(120, 5));
  auto table = [&](const QString& period, const QString& trade, const QStringList& page1, const QStringList& groups) {
    grading::WeightRecords r(32);
    static const char* const names[] = {"Kundenauftrag", "Systementwurf", "Fu/Sys-Analyse", "WiSo"};
    for (int j = 0; j < page1.size(); ++j) r[j] = {QStringLiteral("1.%1").arg(j + 1), QStringLiteral("Aufgabe 1.%1").arg(j + 1), page1[j]};
    for (int g = 1; g < 4; ++g) r[g * 5] = {QStringLiteral("%1.1").arg(g + 1), QStringLiteral("Aufgabe %1.1").arg(g + 1), "100"};
    r[25] = {"", "situative Gesprächsphase", ""};
    r[26] = {"", "situative Gesprächsphase", ""};
    for (int g = 0; g < 4; ++g) r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), QString::fromUtf8(names[g]), groups[g]};
    r[31] = {"GR5", "", ""};
    ASSERT_TRUE(grading::testkit::writeWeightTable(path + period + u'/' + QStringLiteral("G2") + period + trade + ".DBF", r));
  };
  for (const QString& trade : {QStringLiteral("1"), QStringLiteral("1A")}) {
    table("2025WI", trade, {"14", "14", "14", "28", "30"}, {"40", "20", "20", "20"});
    table("2025SO", trade, {"20", "25", "25", "30"}, {"50", "20", "20", "10"});
  }
  table("2025WI", "6", {"20", "20", "20", "40"}, {"50", "20", "20", "10"});
  table("2025SO", "6", {"25", "25", "50"}, {"50", "20", "20", "10"});

  auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
  ASSERT_TRUE(t);
  // An examinee of the trade with both parts entered, no repeater yet.
  auto pick = [&](bool it, quint32 after) -> quint32 {
    for (t->goTop(); !t->eof(); t->skip())
      if (!t->deleted() && t->recNo() > after && field(*t, "BERUF").trimmed() == (it ? "6" : "1") &&
          !field(*t, "PP").trimmed().isEmpty() && !field(*t, "PP_G").trimmed().isEmpty() &&
          !field(*t, "P1_G").trimmed().isEmpty() && field(*t, "WH").trimmed().isEmpty() &&
          !t->getLogical(QStringLiteral("ZU2")))
        return t->recNo();
    return 0;
  };
  auto points = [](const QVector<int>& rows) {
    grading::PointArray a;
    for (int r = 0; r < rows.size(); ++r)
      for (int e = 1; e <= 3; ++e) a.at(3 * r + e) = QString::number(rows[r]);
    return a;
  };
  auto block = [](const char* v) {
    return grading::buildGgwBlock({Exact::parse(v), Exact::parse(v), Exact::parse(v)});
  };
  struct Fall {
    bool it;
    QVector<int> kept;
    const char *value, *task;
    QStringList weights;  // today's weights of pages 2-4
    QString anford, ppg, final, row, certificate;
    int discussionRow;
  };
  const Fall faelle[] = {
      {false, {60, 80, 70, 90}, "114,75", "70,71", {"20", "20", "20"}, "4111", "40,5", "70,50",
       "Fachgespräch|90,00|90,00|90,00|270,00|0,30|81,00|90,00|2,50|202,50|225,00|90,00|2|gut|X", QString(), 2},
      {true, {60, 90, 80}, "116,25", "75,00", {"20", "20", "10"}, "3111", "68,75", "68,75",
       "Fachgespräch|80,00|80,00|80,00|240,00|0,50|120,00|150,00|1,00|120,00|150,00|80,00|3|befriedigend|X",
       QStringLiteral("befriedigend"), 3},
  };
  std::map<quint32, const Fall*> made;
  quint32 after = 0;
  for (const Fall& f : faelle) {
    const quint32 r = pick(f.it, after);
    ASSERT_GT(r, 0u);
    after = r;
    ASSERT_TRUE(t->goTo(r));
    QString ggw = grading::replaceGgwBlock(QString(105, u' '), 1, block(f.task));
    for (int k = 2; k <= 4; ++k) {
      ggw = grading::replaceGgwBlock(ggw, grading::ggwBlockColumn(k, true), block("60"));
      ASSERT_TRUE(t->putString(QStringLiteral("G%1_G").arg(k),
                               grading::buildPage2Record(points({60}), Exact::parse(f.weights[k - 2]),
                                                         Exact::parse(f.weights[k - 2]) * Exact::fraction(9, 5), "4")));
    }
    ASSERT_TRUE(t->putString("G1_G", grading::buildPage2Record(points(f.kept), Exact(50), Exact::parse(f.value), "3")));
    ASSERT_TRUE(t->putString("GGW_G", ggw));
    ASSERT_TRUE(t->putString("JAHR_G", "2025WI"));
    ASSERT_TRUE(t->putString("VPJAHR", "2025SO"));
    ASSERT_TRUE(t->putString("WH", "21"));
    ASSERT_TRUE(t->putString("G5_G", QStringLiteral("1   ") + field(*t, "G5_G").mid(4)));
    ASSERT_TRUE(t->putString("ANFORD", field(*t, "ANFORD").leftJustified(9).left(5) + f.anford));
    ASSERT_TRUE(t->putString("PP_G", f.ppg));
    if (!f.it) {
      ASSERT_TRUE(t->putString("PP", "30,00"));
    }
    ASSERT_TRUE(t->putLogical("VNEU", !f.it));
    ASSERT_TRUE(t->putLogical("OK", true));
    made[r] = &f;
  }
  t->close();
  t.reset();

  std::vector<Examinee> all;
  for (Examinee& e : examinees())
    if (made.count(e.rec)) all.push_back(e);
  if (all.size() != made.size()) {
    auto s = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    for (const auto& [rec, f] : made) {
      s->goTo(rec);
      const grading::ExamineeGrade g = grading::gradeExaminee(context(field(*s, "BERUF").trimmed()), *s);
      ADD_FAILURE() << "Satz " << rec << " Beruf " << field(*s, "BERUF").toStdString() << ": "
                    << grading::gradeLine(g).toStdString() << " | " << test::boxes().captions().join(" / ").toStdString();
    }
  }
  ASSERT_EQ(all.size(), made.size());
  for (Examinee& e : all) {
    const Fall& f = *made[e.rec];
    EXPECT_EQ(e.roads[kPanel].finalValue, f.final) << e.label.toStdString();
    EXPECT_TRUE(e.complete) << e.label.toStdString();
    // The print program's page rows and the certificate.
    auto s = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(s->goTo(e.rec));
    grading::GradingContext rc = context(e.trade).forRecord(*s);
    const druck::NSERGEBNIS out =
        druck::HOLENSDATEN(druck::nsDatenAusSatz(*s, true), true, e.trade, false, druck::gruppenQuelle(rc, e.period, true));
    QStringList row;
    for (int c = 1; c <= 15; ++c) row << out.R(f.discussionRow, c);
    EXPECT_EQ(row.join(u'|'), f.row) << e.label.toStdString();
    if (f.it) {
      BERUFSANGABEN trade;
      trade.cBeruf = e.trade;
      QMap<QString, QString> marks;
      for (const auto& [name, text] : ZEUGNIS_IT_PAARE(PRUEFLING{}, out.R, true, true, trade)) marks[name] = text;
      EXPECT_EQ(marks.value(QStringLiteral("N3")), f.certificate) << e.label.toStdString();
    }
  }
  okImport(all);
  plausibility(all);
  csvExport(all);
  committee(all);
  for (Examinee& e : all) {
    resultList(e);
    const qsizetype before = test::boxes().shown().size();
    window(e, false);
    // Loading asks nothing about the kept area's rows or weight.
    for (qsizetype i = before; i < test::boxes().shown().size(); ++i) {
      const QString& caption = test::boxes().shown()[i].caption;
      EXPECT_NE(caption, QStringLiteral("Problem")) << e.label.toStdString() << ": " << test::boxes().shown()[i].text.toStdString();
      EXPECT_NE(caption, QStringLiteral("Achtung !")) << e.label.toStdString() << ": " << test::boxes().shown()[i].text.toStdString();
    }
  }
  for (const Examinee& e : all)
    for (const char* road : {"Plausibilitätsprüfung", "Berichtsbogen", "Teil-2-Fenster", "CSV-Ergebnisexport"})
      EXPECT_TRUE(e.roads.count(QString::fromUtf8(road))) << e.label.toStdString() << ": " << road;
  const QString diff = differences(all);
  EXPECT_TRUE(diff.isEmpty()) << diff.toStdString();
}

// An IT examinee exempt from WiSo, written by hand, the values worked out
// from the rules. Trade 6, page weights 50/20/20/10; page 1 in three rows
// 25/25/50, pages 2 to 4 one row each.
// Part A: points 80, 82, 88 for every examiner: 0,25 x 80 + 0,25 x 82 +
// 0,50 x 88 = 84,5 each, 253,5 of 300, x 50 / 100 = 126,75 of 150.
// Part B: page 2 70 each: 210 x 20 / 100 = 42,00 of 60; page 3 68 each:
// 204 x 20 / 100 = 40,80 of 60; WiSo exempt: B = 82,80.
// Final result: 126,75 + 82,80 = 209,55 of 150 + 60 + 60 = 270 points:
// 209,55 / 270 = 0,776111, 77,61 % (x 3 = 232,83 on the 300-point scale,
// grade 3). The older reading (A + B) / 3 gave 209,55 / 3 = 69,85.
// Passed: A 126,75 and B 82,80 each at least 75 of 150.
// One record stores 77,61 (as the window saves it); another 69,85, stored
// under the older reading: the plausibility check and the ODAV protocol name
// both values, the result list names the stored one, and a save through the
// window stores 77,61.
// Exempt from WiSo, part 2 at 0,01 below every grade limit, for trade 1 and
// an IT trade, written by hand: the grade is the grade of the points on every
// road, whatever rounded per cent is printed beside it. A table of its own
// (2025WI, trades 1 and 6): page 1 three rows weighing 33/33/34, pages 2 to 4
// one row; pages weigh 50, 20, 20 and 10 (WiSo exempt: 150 + 60 + 60 = 270
// can be reached). Every examiner gives a in rows 1 and 2 and c1, c2, c3 in
// row 3, q on pages 2 and 3. By hand:
//   a  c          q   page 1 (x 0,5)            pages 2, 3       of 270   per cent       of 300  grade
//   30 32,32,33   29  1,98x30 + 0,34x97  = 92,38: 46,19   87 x 0,2 = 17,40   80,99   29,996 -> 30,00  89,99  6
//   50 52,52,53   49  99 + 53,38 = 152,38: 76,19 147 x 0,2 = 29,40  134,99   49,996 -> 50,00 149,99  5
//   67 69,69,70   66  132,66 + 70,72 = 203,38: 101,69  39,60     180,89   66,996 -> 67,00 200,99  4
//   81 83,83,84   80  160,38 + 85 = 245,38: 122,69     48,00     218,69   80,996 -> 81,00 242,99  3
//   92 94,94,95   91  182,16 + 96,22 = 278,38: 139,19  54,60     248,39   91,996 -> 92,00 275,99  2
// Trade 1 stores the share of all 300 points / 0,9: 80,99 / 3 = 27,00 x 0,6 /
// 0,9 = 18,000 ("18,00"), then 30,00, 40,20, 48,60 and 55,20; the IT trade
// the per cent itself. Trade 1's part-1 credit PP 27,00 counts 27,00 / 0,9 =
// 30,000, so that the final values are 48,00, 60,00, 70,20, 78,60 and 85,20.
TEST_F(CrossRoad, ExemptPartTwoAtEveryGradeLimitOnEveryRoad) {
  ASSERT_TRUE(generate(400, 13));
  const QString period = QStringLiteral("2025WI");
  for (const char* trade : {"1", "6"}) {
    grading::WeightRecords r(32);
    static const char* const names[] = {"Arbeitsauftrag", "Systementwurf", "Fu/Sys-Analyse", "WiSo"};
    const QStringList page1 = {"33", "33", "34"}, groups = {"50", "20", "20", "10"};
    for (int j = 0; j < page1.size(); ++j) r[j] = {QStringLiteral("1.%1").arg(j + 1), QStringLiteral("Aufgabe 1.%1").arg(j + 1), page1[j]};
    for (int g = 1; g < 4; ++g) r[g * 5] = {QStringLiteral("%1.1").arg(g + 1), QStringLiteral("Aufgabe %1.1").arg(g + 1), "100"};
    r[25] = {"", "situative Gesprächsphase", ""};
    r[26] = {"", "situative Gesprächsphase", ""};
    for (int g = 0; g < 4; ++g) r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), QString::fromUtf8(names[g]), groups[g]};
    r[31] = {"GR5", "", ""};
    ASSERT_TRUE(grading::testkit::writeWeightTable(path + period + QStringLiteral("/G2") + period + QLatin1String(trade) +
                                                   QStringLiteral(".DBF"), r));
    // The window of trade 1 opens on the period's table of 2008 too.
    if (QLatin1String(trade) == u"1") {
      ASSERT_TRUE(grading::testkit::writeWeightTable(path + period + QStringLiteral("/G2") + period + QStringLiteral("1A.DBF"), r));
    }
  }
  struct Case {
    int a, c[3], q;
    const char *pointsA, *pointsB, *total, *percent, *grade, *share, *final;
  };
  // Trade 1 under the 2003 rules: share and credit are divided by what the
  // examinee can reach, 1 - 0,6 x 10 / 100 = 0,94 (WiSo is a tenth of part 2,
  // 6 % of the total). By hand: 80,99 of 270 points are 27,00 % of all 300;
  // 27,00 x 0,6 / 0,94 = 17,234; the credit 27,00 / 0,94 = 28,723; together
  // 45,957, the final value 45,96. And so on for the other limits.
  const Case cases[] = {{30, {32, 32, 33}, 29, "46,19", "17,4", "80,99", "30,00", "6", "17,234", "45,96"},
                        {50, {52, 52, 53}, 49, "76,19", "29,4", "134,99", "50,00", "5", "28,723", "57,45"},
                        {67, {69, 69, 70}, 66, "101,69", "39,6", "180,89", "67,00", "4", "38,489", "67,21"},
                        {81, {83, 83, 84}, 80, "122,69", "48", "218,69", "81,00", "3", "46,532", "75,26"},
                        {92, {94, 94, 95}, 91, "139,19", "54,6", "248,39", "92,00", "2", "52,851", "81,57"}};
  struct Written {
    quint32 rec;
    QString trade;
    const Case* c;
  };
  std::vector<Written> written;
  {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (const char* trade : {"1", "6"}) {
      quint32 after = 0;
      for (const Case& c : cases) {
        quint32 rec = 0;
        for (t->goTop(); !t->eof() && !rec; t->skip())
          if (!t->deleted() && t->recNo() > after && field(*t, "BERUF").trimmed() == QLatin1String(trade) &&
              field(*t, "WH").trimmed().isEmpty() && !t->getLogical(QStringLiteral("ZU2")) &&
              !field(*t, "PNR_G").trimmed().isEmpty())
            rec = t->recNo();
        ASSERT_GT(rec, 0u) << trade;
        after = rec;
        ASSERT_TRUE(t->goTo(rec));
        grading::PointArray one, two23;
        for (int e = 1; e <= 3; ++e) {
          one.at(e) = one.at(3 + e) = QString::number(c.a);
          one.at(6 + e) = QString::number(c.c[e - 1]);
          two23.at(e) = QString::number(c.q);
        }
        ASSERT_TRUE(t->putString("G1_G", grading::buildPage2Record(one, Exact(50), Exact::parse(c.pointsA), " ")));
        ASSERT_TRUE(t->putString("G2_G", grading::buildPage2Record(two23, Exact(20), Exact::parse(c.pointsB), " ")));
        ASSERT_TRUE(t->putString("G3_G", grading::buildPage2Record(two23, Exact(20), Exact::parse(c.pointsB), " ")));
        ASSERT_TRUE(t->putString("G4_G", grading::buildPage2Record(grading::PointArray{}, Exact(), std::nullopt, "x", true)));
        ASSERT_TRUE(t->putString("GGW_G", QString(105, u' ')));
        ASSERT_TRUE(t->putString("JAHR_G", period));
        ASSERT_TRUE(t->putString("G5_G", QStringLiteral("    ") + field(*t, "G5_G").mid(4)));
        ASSERT_TRUE(t->putString("ANFORD", field(*t, "ANFORD").leftJustified(9).left(5) + "3111"));
        ASSERT_TRUE(t->putString("PP_G", QLatin1String(trade) == u"6" ? QLatin1String(c.percent)
                                                                       : QString(QLatin1String(c.share)).left(5)));
        ASSERT_TRUE(t->putString("PP", QStringLiteral("27,00")));
        ASSERT_TRUE(t->putString("PP100", QStringLiteral("67,50")));
        ASSERT_TRUE(t->putLogical("VNEU", false));
        written.push_back({rec, QLatin1String(trade), &c});
      }
    }
  }
  std::vector<Examinee> all;
  for (Examinee& e : examinees())
    for (const Written& w : written)
      if (e.rec == w.rec) all.push_back(e);
  ASSERT_EQ(all.size(), written.size());
  auto caseOf = [&](const Examinee& e) -> const Case& {
    for (const Written& w : written)
      if (w.rec == e.rec) return *w.c;
    return cases[0];
  };
  // The panel, the stored record and the print program's table with its CSV
  // form (compared with the panel by examinees()).
  for (const Examinee& e : all) {
    const Case& c = caseOf(e);
    SCOPED_TRACE(e.label.toStdString() + ", " + c.total);
    EXPECT_EQ(e.panelPoints, QLatin1String(c.total));
    if (e.it) {
      EXPECT_EQ(e.roads.at(kPanel).finalValue, QLatin1String(c.percent));
      EXPECT_EQ(e.itGrade, QLatin1String(c.grade));
    } else {
      EXPECT_EQ(e.panelPercent, QLatin1String(c.percent));
      EXPECT_EQ(e.panelGrade, QLatin1String(c.grade));
      EXPECT_EQ(e.part2Grade, QLatin1String(c.grade));
    }
    auto s = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(s->goTo(e.rec));
    const grading::StoredVerdict v = grading::storedVerdict(context(e.trade).forRecord(*s), *s);
    EXPECT_TRUE(v.shareFollows);
    EXPECT_EQ(v.percent.text(2), QLatin1String(c.percent));
    EXPECT_EQ(v.grade, QLatin1String(c.grade));
    if (e.it) {
      EXPECT_EQ(v.finalGrade, QLatin1String(c.grade));
    } else {
      // The share and the part-1 credit by hand, on the panel, the stored
      // record and the print program's table.
      EXPECT_EQ(v.share.text(3), QLatin1String(c.share));
      EXPECT_EQ(v.credit.text(3), QStringLiteral("28,723"));
      EXPECT_EQ(v.finalValue.text(2), QLatin1String(c.final));
      EXPECT_EQ(e.roads.at(kPanel).finalValue, QLatin1String(c.final));
      const druck::NSERGEBNIS p = druck::HOLENSDATEN(druck::nsDatenAusSatz(*s, true), true, e.trade, false,
                                                     druck::gruppenQuelle(context(e.trade), e.period, true));
      // The rows add up to the final value: the credit to the cent, 28,72,
      // and the part-2 share the rest (45,96 - 28,72 = 17,24, where the share
      // 17,234 alone would print 17,23 and the rows 45,95).
      EXPECT_EQ(QStringList({p.R(12, 3), p.R(13, 3), p.R(13, 12)}),
                QStringList({QStringLiteral("28,72"), (Exact::parse(QLatin1String(c.final)) - Exact::parse("28,72")).text(2),
                             QLatin1String(c.final)}));
    }
    // ODAV sends the IT trades' final grade.
    if (e.it) {
      odav::OdavExportOptions o;
      o.part = 2;
      o.trade = e.trade;
      o.weights = weights_;
      const odav::ExamineeFields fields(*s);
      const odav::ExamineeRecord r = odav::readExaminee(*s, fields);
      EXPECT_EQ(odav::resultLine(r, odav::computeExaminee(r, o), o).get(odav::Result::NOTE), QLatin1String(c.grade));
    }
  }
  // The committee report (the IT trades' final grade), the CSV result export
  // (trade 1's part-2 grade against the panel's).
  committee(all);
  csvExport(all);
  for (Examinee& e : all) {
    const Case& c = caseOf(e);
    SCOPED_TRACE(e.label.toStdString() + ", " + c.total);
    // The part-2 window: "bew.A1+B2" and its grade.
    setTrade(e.trade);
    {
      auto w = std::make_unique<ERFQV2_WND>(&shell);
      ASSERT_TRUE(w->SETUP(period));
      w->PSHSUCH(e.rec);
      ASSERT_EQ(w->recordNumber(), e.rec);
      EXPECT_EQ(two(w->controlAs<QLabel>(QStringLiteral("TXT6"))->text()), QLatin1String(c.percent));
      EXPECT_EQ(w->controlAs<QLabel>(QStringLiteral("TXT13"))->text().trimmed(), QLatin1String(c.grade));
    }
    // The result list's summary line: per cent of 270 and its grade.
    ergebnisliste::DRUCK_WND w(&shell);
    ASSERT_TRUE(w.SETUP(e.rec, e.period, true));
    desktop::PrintRequest pr;
    pr.mode = desktop::PrintRequest::File;
    pr.fileName = path + QStringLiteral("liste.pdf");
    test::boxes().answerPrint(pr);
    w.PSHDRUCK();
    const auto doc = w.lastDocument();
    ASSERT_TRUE(doc);
    const print::Document* d = print::document(doc->DOCUMENT_HANDLE());
    ASSERT_TRUE(d);
    auto beside = [&](const QString& caption, int x1) {
      QString out;
      for (const print::Page& page : d->pages)
        for (const print::Op& o : page.ops)
          if (o.kind == print::Op::Text && o.text == caption)
            for (const print::Op& x : page.ops)
              if (x.kind == print::Op::Text && x.y1 == o.y1 && x.x1 == x1) out = x.text;
      return out;
    };
    const QString total = QStringLiteral("Summe bew.Punkte 270/ % / Note");
    EXPECT_EQ(two(beside(total, 1400)), QLatin1String(c.percent));
    EXPECT_EQ(beside(total, 1600).trimmed(), QLatin1String(c.grade));
    if (!e.it) {
      // The share, the credit and the final value by hand.
      EXPECT_EQ(beside(QStringLiteral("Anrechnung zur Davuzodizavirur "), 1000).trimmed(),
                QLatin1String(c.share) + QStringLiteral(" von 60 %"));
      EXPECT_EQ(beside(QStringLiteral("Anrechnung zur Davuzodizavirur aus Teil 1 "), 1000).trimmed(),
                QStringLiteral("28,723 von 40 % - (27,00) /0,94 aus WiSo"));
      EXPECT_EQ(two(beside(QStringLiteral("Gesamtergebnis der Davuzodizavirur "), 1000).section(u' ', 0, 0, QString::SectionSkipEmpty)),
                QLatin1String(c.final));
    }
  }
}

// An examinee exempt from WiSo under the 2003 rules can reach 94 % of the
// total: WiSo is a tenth of part 2 (pages 50/20/20/10), part 2 weighs 60 %,
// so 1 - 0,6 x 10 / 100 = 0,94. Share and credit are divided by 0,94 (0,9
// belongs to the 2008 rules, where WiSo is a tenth of the total). Final
// values at every grade limit, 0,01 below and on it, and E7, worked out by
// hand (share: the per cent of all 300 points x 0,6 / 0,94 to three
// decimals; credit: PP / 0,94 to three decimals; final: their sum to two):
//   80,99 of 270: 27,00 % of 300, share 16,2 / 0,94 = 17,234
//     PP 12,00: credit 12,766, final 30,00, grade 5; PP 11,99: 12,755, 29,99, grade 6
//   180,89 of 270: 60,30 %, share 36,18 / 0,94 = 38,489
//     PP 10,82: 11,511, 50,00, grade 4, passed; PP 10,81: 11,500, 49,99, grade 5, failed
//     PP 26,80: 28,511, 67,00, grade 3;          PP 26,79: 28,500, 66,99, grade 4
//   218,69 of 270: 72,90 %, share 43,74 / 0,94 = 46,532
//     PP 32,40: 34,468, 81,00, grade 2;          PP 32,39: 34,457, 80,99, grade 3
//   248,39 of 270: 82,80 %, share 49,68 / 0,94 = 52,851
//     PP 36,80: 39,149, 92,00, grade 1;          PP 36,79: 39,138, 91,99, grade 2
//   E7, trade 2: area 1 210,60 of 300 = 105,30, areas 2 and 3 189 of 300 =
//     37,80 each: 180,90 of 270 = 67,00 %, 60,30 % of 300: share 38,489;
//     PP 26,00 (65 % x 0,4): credit 27,660; final 66,15, grade 4 (with 0,9
//     it would be 40,20 + 28,889 = 69,09, grade 3).
// The print table's "Teil 1" row: 0,40 / 0,94 = 0,4255 beside the part-1
// per cent (PP / 0,4) gives the credit; ODAV's part-1 value is that per
// cent divided by 0,94.
TEST_F(CrossRoad, AnExempt2003ExamineeAtEveryLimitOfTheFinalValueOnEveryRoad) {
  ASSERT_TRUE(generate(400, 17));
  const QString period = QStringLiteral("2025WI");
  for (const char* trade : {"1", "2"}) {
    grading::WeightRecords r(32);
    static const char* const names[] = {"Arbeitsauftrag", "Systementwurf", "Fu/Sys-Analyse", "WiSo"};
    const QStringList page1 = {"33", "33", "34"}, groups = {"50", "20", "20", "10"};
    for (int j = 0; j < page1.size(); ++j) r[j] = {QStringLiteral("1.%1").arg(j + 1), QStringLiteral("Aufgabe 1.%1").arg(j + 1), page1[j]};
    for (int g = 1; g < 4; ++g) r[g * 5] = {QStringLiteral("%1.1").arg(g + 1), QStringLiteral("Aufgabe %1.1").arg(g + 1), "100"};
    r[25] = {"", "situative Gesprächsphase", ""};
    r[26] = {"", "situative Gesprächsphase", ""};
    for (int g = 0; g < 4; ++g) r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), QString::fromUtf8(names[g]), groups[g]};
    r[31] = {"GR5", "", ""};
    // The 2003 table alone: the period's examinees are all 2003 examinees.
    ASSERT_TRUE(grading::testkit::writeWeightTable(path + period + QStringLiteral("/G2") + period + QLatin1String(trade) +
                                                   QStringLiteral(".DBF"), r));
  }
  struct Case {
    const char* trade;
    int a, c[3], q;
    const char *pointsA, *pointsB, *total, *pp, *pp100, *share, *credit, *final, *grade;
    bool passed;
    const char *part1Value, *weight;
  };
  const Case cases[] = {
      {"1", 30, {32, 32, 33}, 29, "46,19", "17,4", "80,99", "12,00", "30,00", "17,234", "12,766", "30,00", "5", false, "31.91", "0,4255"},
      {"1", 30, {32, 32, 33}, 29, "46,19", "17,4", "80,99", "11,99", "29,98", "17,234", "12,755", "29,99", "6", false, "31.89", "0,4255"},
      {"1", 67, {69, 69, 70}, 66, "101,69", "39,6", "180,89", "10,82", "27,05", "38,489", "11,511", "50,00", "4", true, "28.78", "0,4255"},
      {"1", 67, {69, 69, 70}, 66, "101,69", "39,6", "180,89", "10,81", "27,03", "38,489", "11,500", "49,99", "5", false, "28.76", "0,4255"},
      {"1", 67, {69, 69, 70}, 66, "101,69", "39,6", "180,89", "26,80", "67,00", "38,489", "28,511", "67,00", "3", true, "71.28", "0,4255"},
      {"1", 67, {69, 69, 70}, 66, "101,69", "39,6", "180,89", "26,79", "66,98", "38,489", "28,500", "66,99", "4", true, "71.26", "0,4255"},
      {"1", 81, {83, 83, 84}, 80, "122,69", "48", "218,69", "32,40", "81,00", "46,532", "34,468", "81,00", "2", true, "86.17", "0,4255"},
      {"1", 81, {83, 83, 84}, 80, "122,69", "48", "218,69", "32,39", "80,98", "46,532", "34,457", "80,99", "3", true, "86.15", "0,4255"},
      {"1", 92, {94, 94, 95}, 91, "139,19", "54,6", "248,39", "36,80", "92,00", "52,851", "39,149", "92,00", "1", true, "97.87", "0,4255"},
      {"1", 92, {94, 94, 95}, 91, "139,19", "54,6", "248,39", "36,79", "91,98", "52,851", "39,138", "91,99", "2", true, "97.85", "0,4255"},
      {"2", 60, {70, 100, 100}, 63, "105,3", "37,8", "180,9", "26,00", "65,00", "38,489", "27,660", "66,15", "4", true, "69.15", "0,4255"},
  };
  std::map<quint32, const Case*> written;
  {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    quint32 after = 0;
    for (const Case& c : cases) {
      quint32 rec = 0;
      for (t->goTop(); !t->eof() && !rec; t->skip())
        if (!t->deleted() && t->recNo() > after && field(*t, "BERUF").trimmed() == QLatin1String(c.trade) &&
            field(*t, "WH").trimmed().isEmpty() && !t->getLogical(QStringLiteral("ZU2")) &&
            !field(*t, "PNR_G").trimmed().isEmpty() && !field(*t, "P1_G").trimmed().isEmpty() &&
            !field(*t, "P2_G").trimmed().isEmpty() && !field(*t, "P3_G").trimmed().isEmpty())
          rec = t->recNo();
      ASSERT_GT(rec, 0u) << c.trade;
      after = QLatin1String(c.trade) == u"1" ? rec : 0;
      ASSERT_TRUE(t->goTo(rec));
      grading::PointArray one, two23;
      for (int e = 1; e <= 3; ++e) {
        one.at(e) = one.at(3 + e) = QString::number(c.a);
        one.at(6 + e) = QString::number(c.c[e - 1]);
        two23.at(e) = QString::number(c.q);
      }
      ASSERT_TRUE(t->putString("G1_G", grading::buildPage2Record(one, Exact(50), Exact::parse(c.pointsA), " ")));
      ASSERT_TRUE(t->putString("G2_G", grading::buildPage2Record(two23, Exact(20), Exact::parse(c.pointsB), " ")));
      ASSERT_TRUE(t->putString("G3_G", grading::buildPage2Record(two23, Exact(20), Exact::parse(c.pointsB), " ")));
      ASSERT_TRUE(t->putString("G4_G", grading::buildPage2Record(grading::PointArray{}, Exact(), std::nullopt, "x", true)));
      ASSERT_TRUE(t->putString("GGW_G", QString(105, u' ')));
      ASSERT_TRUE(t->putString("JAHR_G", period));
      ASSERT_TRUE(t->putString("G5_G", QStringLiteral("    ") + field(*t, "G5_G").mid(4)));
      ASSERT_TRUE(t->putString("ANFORD", field(*t, "ANFORD").leftJustified(9).left(5) + "3111"));
      ASSERT_TRUE(t->putString("PP_G", QString(QLatin1String(c.share)).left(5)));
      ASSERT_TRUE(t->putString("PP", QLatin1String(c.pp)));
      ASSERT_TRUE(t->putString("PP100", QLatin1String(c.pp100)));
      ASSERT_TRUE(t->putLogical("VNEU", false));
      ASSERT_TRUE(t->putLogical("OK", c.passed));
      written[rec] = &c;
    }
  }
  std::vector<Examinee> all;
  for (Examinee& e : examinees())
    if (written.count(e.rec)) all.push_back(e);
  ASSERT_EQ(all.size(), written.size());
  // The panel, the stored record, the print program's table with its CSV
  // form, and ODAV's line and protocol.
  for (const Examinee& e : all) {
    const Case& c = *written.at(e.rec);
    SCOPED_TRACE(e.label.toStdString() + ", PP " + c.pp);
    EXPECT_EQ(e.panelPoints, two(QLatin1String(c.total)));
    EXPECT_EQ(e.roads.at(kPanel).finalValue, QLatin1String(c.final));
    EXPECT_EQ(e.roads.at(kPanel).passed, std::optional<bool>(c.passed));
    auto s = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(s->goTo(e.rec));
    const grading::StoredVerdict v = grading::storedVerdict(context(e.trade).forRecord(*s), *s);
    EXPECT_EQ(v.reach, Exact::fraction(94, 100));
    EXPECT_TRUE(v.shareFollows);
    EXPECT_EQ(v.share.text(3), QLatin1String(c.share));
    EXPECT_EQ(v.credit.text(3), QLatin1String(c.credit));
    EXPECT_EQ(v.finalValue.text(2), QLatin1String(c.final));
    EXPECT_EQ(v.finalGrade, QLatin1String(c.grade));
    EXPECT_EQ(v.passed, c.passed);
    const druck::NSERGEBNIS p = druck::HOLENSDATEN(druck::nsDatenAusSatz(*s, true), true, e.trade, false,
                                                   druck::gruppenQuelle(context(e.trade), e.period, true));
    EXPECT_EQ(QStringList({p.R(12, 2), p.R(12, 12), p.R(12, 3), p.R(13, 3), p.R(13, 12), p.R(13, 13).trimmed()}),
              QStringList({QLatin1String(c.weight), QLatin1String(c.pp100), Exact::parse(QLatin1String(c.credit)).text(2),
                           Exact::parse(QLatin1String(c.share)).text(2), QLatin1String(c.final), QLatin1String(c.grade)}));
    // The row's weight times its per cent gives its credit.
    EXPECT_EQ((Exact::parse(p.R(12, 2)) * Exact::parse(p.R(12, 12))).rounded(2).text(2), p.R(12, 3));
    const QStringList rows = druck::csvZeilen(druck::CSVART::Tabelle, p.R, true);
    EXPECT_EQ(rows.value(11).section(u';', 0, 2), QStringLiteral("Teil 1;") + QLatin1String(c.weight) + u';' +
                                                      Exact::parse(QLatin1String(c.credit)).text(2));
    EXPECT_EQ(rows.value(12).section(u';', 11, 12), QLatin1String(c.final) + u';' + QLatin1String(c.grade));
    odav::OdavExportOptions o;
    o.part = 2;
    o.trade = e.trade;
    o.weights = weights_;
    const odav::ExamineeFields fields(*s);
    const odav::ExamineeRecord r = odav::readExaminee(*s, fields);
    const odav::ExamineeResult res = odav::computeExaminee(r, o);
    EXPECT_EQ(res.reach, Exact::fraction(94, 100));
    const odav::ResultLine line = odav::resultLine(r, res, o);
    EXPECT_EQ(line.get(odav::Result::NOTE), QLatin1String(c.grade));
    EXPECT_EQ(line.get(odav::Result::PUNKTE), QString(QLatin1String(c.final)).replace(u',', u'.'));
    EXPECT_EQ(line.get(odav::Result::PUNKTE_G), QLatin1String(c.part1Value));
  }
  // The committee report (the grade of the final value, the pass decision),
  // the CSV result export, the result list, ERGEBNISOKIMPORT and the
  // plausibility check; then one verdict on every road.
  committee(all);
  csvExport(all);
  okImport(all);
  plausibility(all);
  for (Examinee& e : all) {
    const Case& c = *written.at(e.rec);
    SCOPED_TRACE(e.label.toStdString() + ", PP " + c.pp);
    resultList(e);
    EXPECT_EQ(e.roads[QStringLiteral("Ergebnisliste")].finalValue, QLatin1String(c.final));
    // The part-2 window: credit, share and final value; then its save.
    setTrade(e.trade);
    {
      auto w = std::make_unique<ERFQV2_WND>(&shell);
      ASSERT_TRUE(w->SETUP(period));
      w->PSHSUCH(e.rec);
      ASSERT_EQ(w->recordNumber(), e.rec);
      EXPECT_EQ(Exact::parse(w->controlAs<QLabel>(QStringLiteral("TXT27"))->text()).text(3), QLatin1String(c.credit));
      EXPECT_EQ(Exact::parse(w->controlAs<QLabel>(QStringLiteral("TXT7"))->text()).text(3), QLatin1String(c.share));
      EXPECT_EQ(w->controlAs<QLabel>(QStringLiteral("TXT28"))->text().trimmed(), QLatin1String(c.final));
    }
    window(e, false);
  }
  // ODAV's protocol names the divisor it used (after the window's saves,
  // which wrote the examiners' weighted sums the export needs).
  {
    setTrade(QStringLiteral("1"));
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    QVector<quint32> list;
    for (const Examinee& e : all)
      if (e.trade == u"1") list << e.rec;
    odav::OdavExportOptions o;
    o.part = 2;
    o.trade = QStringLiteral("1");
    o.period = period;
    const odav::OdavExportResult run =
        odav::odavExport(nullptr, t.get(), list, o, path + QStringLiteral("odav.txt"), QDateTime(QDate(2025, 12, 1), QTime(9, 0)));
    EXPECT_EQ(run.rated, int(list.size())) << run.protocol.toStdString();
    EXPECT_TRUE(run.protocol.contains(QStringLiteral("T1-Anteil /0,94 aus WiSo  71,28|"))) << run.protocol.toStdString();
    EXPECT_FALSE(run.protocol.contains(QStringLiteral("/0,9 aus WiSo")));
  }
  EXPECT_EQ(differences(all), QString());
  // The result list's lines by hand for E7.
  for (Examinee& e : all) {
    if (e.trade != u"2") continue;
    setTrade(e.trade);
    ergebnisliste::DRUCK_WND w(&shell);
    ASSERT_TRUE(w.SETUP(e.rec, e.period, true));
    desktop::PrintRequest pr;
    pr.mode = desktop::PrintRequest::File;
    pr.fileName = path + QStringLiteral("liste.pdf");
    test::boxes().answerPrint(pr);
    w.PSHDRUCK();
    const auto doc = w.lastDocument();
    ASSERT_TRUE(doc);
    const print::Document* d = print::document(doc->DOCUMENT_HANDLE());
    ASSERT_TRUE(d);
    auto beside = [&](const QString& caption, int x1) {
      QString out;
      for (const print::Page& page : d->pages)
        for (const print::Op& o : page.ops)
          if (o.kind == print::Op::Text && o.text == caption)
            for (const print::Op& x : page.ops)
              if (x.kind == print::Op::Text && x.y1 == o.y1 && x.x1 == x1) out = x.text;
      return out;
    };
    EXPECT_EQ(beside(QStringLiteral("Anrechnung zur Davuzodizavirur "), 1000).trimmed(), QStringLiteral("38,489 von 60 %"));
    EXPECT_EQ(beside(QStringLiteral("Anrechnung zur Davuzodizavirur aus Teil 1 "), 1000).trimmed(),
              QStringLiteral("27,660 von 40 % - (26,00) /0,94 aus WiSo"));
    EXPECT_EQ(beside(QStringLiteral("Gesamtergebnis der Davuzodizavirur "), 1000).trimmed(), QStringLiteral("66,15 von 100 %"));
    EXPECT_EQ(beside(QStringLiteral("Gesamt-Note der Davuzodizavirur "), 1000).trimmed(), QStringLiteral("4"));
  }
}

// One grade per area on every road (trade 1, 2008 rules, pages 50/20/20/10,
// every page examined now with 85 points from every examiner: 255 of 300,
// grade 2). By hand:
//  "136": area 4 kept, examined as 26,825 + 13,52 + 49,645 = 89,99 of 300
//    (grade 6) and stored as 9,00 (8,999) of 30 with its grade 6; its page
//    holds no examiner points, only their values stored to the cent, which
//    add up to 90,00 (grade 5). A kept grade never contradicts its kept
//    value: 9,00 of 30 is exactly 30 %, grade 5 on every road, the stored 6
//    stale (named by ODAV); one 5 in areas 2 to 4: 127,50 + 51 + 51 + 9 =
//    238,50 of 300 (79,5 % >= 50), share 47,70, final 77,70 (grade 3), passed.
//  "136 mit Punkten": as "136", but its page holds the examiner points 30,
//    30, 30 (one row of 100 under 2025SO): exactly 90,00 of 300, weighted
//    9,00 as stored: grade 5 on every road, the stored 6 stale (named by
//    ODAV); one 5 in areas 2 to 4, 238,50 of 300 (79,5 % >= 50): passed.
//  "133": area 2 kept, examined as 242,99 (grade 3), stored 48,60 of 60 with
//    its grade 3; its parts 81,00 + 80,00 + 82,00 give 243,00 (grade 2). Its
//    kept value 48,60 of 60 is 81 % (243,00 of 300): grade 2, the stored 3
//    stale: 127,50 + 48,60 + 51 + 25,50 = 252,60, share 50,52, final 80,52, passed.
//  "1 statt 2": no kept area; area 1 stores grade 1 where its 255 points give
//    2: every road shows and sends 2, the committee report and the ODAV
//    protocol name the stored 1. 127,50 + 51 + 51 + 25,50 = 255: share 51,
//    final 81,00, passed.
//  "136 bestanden": as "136", stored by an earlier version as passed (it
//    graded the rounded 90,00 as 5): every road says passed as stored.
TEST_F(CrossRoad, OneGradePerAreaOnEveryRoadKeptAtALimitAndStoredStale) {
  ASSERT_TRUE(generate(120, 9));
  const QString period = QStringLiteral("2025WI"), earlier = QStringLiteral("2025SO");
  for (const QString& p : {period, earlier}) writePart2Table(p, QStringLiteral("1A"), {"20", "25", "25", "30"}, {"100"});
  struct Fall {
    const char* name;
    int kept;  // the kept area, 0: none
    const char *keptValue, *keptGrade, *parts[3];
    const char* grade1;  // area 1's stored grade
    const char* grades;  // areas 1-4 on every road
    const char* final;
    bool passed;
    bool storedOk = false;        // OK as stored, where an earlier version stored another decision
    bool keptPoints = true;       // the kept page holds its examiner points (30, 30, 30)
    const char* staleKept = "";   // the stale stored grade of the kept area ODAV names
  };
  const Fall faelle[] = {
      {"136", 4, "9", "6", {"26,83", "13,52", "49,65"}, "2", "2225", "77,70", true, false, false, "4:6|5"},
      {"133", 2, "48,6", "3", {"81", "80", "82"}, "2", "2222", "80,52", true, false, true, "2:3|2"},
      {"1 statt 2", 0, "", "", {"", "", ""}, "1", "2222", "81,00", true},
      {"136 bestanden", 4, "9", "6", {"26,83", "13,52", "49,65"}, "2", "2225", "77,70", true, true, false, "4:6|5"},
      {"136 mit Punkten", 4, "9", "6", {"26,83", "13,52", "49,65"}, "2", "2225", "77,70", true, false, true, "4:6|5"},
  };
  std::map<quint32, const Fall*> made;
  {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    quint32 after = 0;
    for (const Fall& f : faelle) {
      const quint32 rec = pickRecord(*t, after, [](Table& r) {
        return field(r, "BERUF").trimmed() == u"1" && field(r, "WH").trimmed().isEmpty() &&
               !r.getLogical(QStringLiteral("ZU2")) && !field(r, "PNR_G").trimmed().isEmpty() &&
               !field(r, "P1_G").trimmed().isEmpty();
      });
      ASSERT_GT(rec, 0u) << f.name;
      after = rec;
      ASSERT_TRUE(t->goTo(rec));
      grading::PointArray thirty;
      for (int e = 1; e <= 3; ++e) thirty.at(e) = QStringLiteral("30");
      writePart2Pages(*t, {f.kept, f.keptPoints ? thirty : grading::PointArray{}, QLatin1String(f.keptValue), QLatin1String(f.keptGrade),
                           {QLatin1String(f.parts[0]), QLatin1String(f.parts[1]), QLatin1String(f.parts[2])}},
                      QLatin1String(f.grade1));
      ASSERT_TRUE(t->putString("JAHR_G", period));
      ASSERT_TRUE(t->putString("VPJAHR", f.kept ? earlier : QString()));
      ASSERT_TRUE(t->putString("WH", f.kept ? QStringLiteral("21") : QString()));
      ASSERT_TRUE(t->putString("ANFORD", field(*t, "ANFORD").leftJustified(9).left(5) + "4111"));
      ASSERT_TRUE(t->putString("PP", QStringLiteral("30,00")));
      // The share as the window stores it: the final value less the credit 30.
      ASSERT_TRUE(t->putString("PP_G", (Exact::parse(QLatin1String(f.final)) - Exact(30)).text(2)));
      ASSERT_TRUE(t->putLogical("VNEU", true));
      ASSERT_TRUE(t->putLogical("OK", f.passed || f.storedOk));
      made[rec] = &f;
    }
  }
  std::vector<Examinee> all;
  for (Examinee& e : examinees())
    if (made.count(e.rec)) all.push_back(e);
  ASSERT_EQ(all.size(), made.size());
  for (const Examinee& e : all) {
    const Fall& f = *made.at(e.rec);
    SCOPED_TRACE(f.name);
    EXPECT_EQ(e.roads.at(kPanel).finalValue, QLatin1String(f.final));
    EXPECT_EQ(e.roads.at(kPanel).passed, std::optional<bool>(f.passed));
    auto s = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(s->goTo(e.rec));
    const grading::GradingContext rc = context(e.trade).forRecord(*s);
    // The panel (window, print table, certificate, CSV forms) and the stored record.
    const grading::ExamineeGrade g = grading::gradeExaminee(context(e.trade), *s);
    const grading::StoredVerdict v = grading::storedVerdict(rc, *s);
    QString panel, stored;
    for (int k = 1; k <= 4; ++k) {
      panel += g.panel2.page(k).grade.trimmed();
      stored += v.pageGrades[static_cast<size_t>(k)].trimmed();
    }
    EXPECT_EQ(panel, QLatin1String(f.grades));
    EXPECT_EQ(stored, QLatin1String(f.grades));
    EXPECT_EQ(v.areas[1].stale, QLatin1String(f.grade1) != u"2");
    // The print program's page rows take the panel's grades.
    const druck::NSERGEBNIS p = druck::HOLENSDATEN(druck::nsDatenAusSatz(*s, true), true, e.trade, false,
                                                   druck::gruppenQuelle(context(e.trade), e.period, true));
    EXPECT_EQ(p.R(13, 12), QLatin1String(f.final));
    // ODAV: area 1 and the pages 2 to 4.
    odav::OdavExportOptions o;
    o.part = 2;
    o.trade = e.trade;
    o.weights = weights_;
    const odav::ExamineeFields fields(*s);
    const odav::ExamineeRecord r = odav::readExaminee(*s, fields);
    const odav::ExamineeResult res = odav::computeExaminee(r, o);
    QString sent = res.kaGrade;
    for (const odav::ExamineeResult::Page& page : res.pages) sent += page.grade;
    EXPECT_EQ(sent, QLatin1String(f.grades));
    EXPECT_EQ(odav::resultLine(r, res, o).get(odav::Result::NOTE_F), QString(QLatin1Char(f.grades[0])));
    QStringList staleGrades;
    if (QLatin1String(f.grade1) != u"2") staleGrades << QStringLiteral("1:1|2");
    if (*f.staleKept) staleGrades << QLatin1String(f.staleKept);
    EXPECT_EQ(res.staleGrades, staleGrades);
    // The part-2 window's rows.
    setTrade(e.trade);
    auto w = std::make_unique<ERFQV2_WND>(&shell);
    ASSERT_TRUE(w->SETUP(period));
    w->PSHSUCH(e.rec);
    ASSERT_EQ(w->recordNumber(), e.rec);
    QString shown;
    for (int k = 1; k <= 4; ++k) shown += w->controlAs<QLabel>(QStringLiteral("TXT%1").arg(7 + k))->text().trimmed();
    EXPECT_EQ(shown, QLatin1String(f.grades));
    EXPECT_EQ(w->passed(), f.passed);
    w->PSHCANCEL();
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The committee report counts the same grades and names the stale one.
  committee(all);
  csvExport(all);
  {
    setTrade(QStringLiteral("1"));
    {
      auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
      // ERGEBNISOKIMPORT among the roads above stored today's decision of the
      // repeaters: the earlier version's "passed" is stored again.
      for (const auto& [rec, f] : made)
        if (f->storedOk) {
          ASSERT_TRUE(t->goTo(rec));
          ASSERT_TRUE(t->putLogical("OK", true));
        }
      std::vector<xbase::TagDefinition> tags;
      for (const TagSpec& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) tags.push_back({path + tag.name, tag.expression});
      ASSERT_TRUE(t->createTags(tags));
    }
    lists::STAT_WND w(&shell);
    w.controlAs<QCheckBox>(QStringLiteral("CHK4"))->setChecked(true);
    const QVector<lists::ExamineeGrades> rows = w.HOLERESULT_LISTE(period);
    const lists::GradeStatistics st = w.HOLERESULT(period);
    for (const Examinee& e : all) {
      const Fall& f = *made.at(e.rec);
      SCOPED_TRACE(f.name);
      auto s = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
      ASSERT_TRUE(s->goTo(e.rec));
      const QString number = field(*s, "PNR_G").trimmed();
      int found = 0;
      for (const lists::ExamineeGrades& row : rows) {
        if (row.number.left(5).trimmed() != number) continue;
        ++found;
        QString counted;
        for (int a : row.areas) counted += QString::number(a);
        EXPECT_EQ(counted, QLatin1String(f.grades));
      }
      EXPECT_EQ(found, 1);
      bool named = false;
      for (const QString& line : st.storedDiffers)
        named = named || line == QStringLiteral("Prüfnr. ") + number +
                                     QStringLiteral(": gespeicherte Note 1 im Bereich 1 passt nicht zu den Punkten (Note 2): im T2-Dialog neu speichern.");
      EXPECT_EQ(named, QLatin1String(f.grade1) != u"2");
      for (const lists::ExamineeGrades& row : rows) {
        if (row.number.left(5).trimmed() == number) {
          EXPECT_EQ(row.result, f.passed ? QStringLiteral("bestanden") : QStringLiteral("nicht bestanden"));
        }
      }
      EXPECT_EQ(st.storedDiffers.contains(QStringLiteral("Prüfnr. ") + number + (f.kept ? QStringLiteral(" W") : QString()) +
                                          QStringLiteral(": gespeichert \"bestanden\" passt nicht zu den Punkten (heute "
                                                         "\"nicht bestanden\"): im T2-Dialog neu speichern.")),
                f.storedOk && !f.passed);
    }
  }
  // ODAV's protocol names the stale stored grade and sends today's.
  {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    QVector<quint32> list;
    for (const Examinee& e : all) list << e.rec;
    odav::OdavExportOptions o;
    o.part = 2;
    o.trade = QStringLiteral("1");
    o.period = period;
    const odav::OdavExportResult run =
        odav::odavExport(nullptr, t.get(), list, o, path + QStringLiteral("odav.txt"), QDateTime(QDate(2025, 12, 1), QTime(9, 0)));
    EXPECT_EQ(run.rated, int(list.size())) << run.protocol.toStdString();
    EXPECT_EQ(run.protocol.count(QStringLiteral("gespeicherte Note 1 Bereich 1 weicht von der heutigen Berechnung ab (2), "
                                                "übergeben wird die heutige; im T2-Dialog neu speichern | ")),
              1)
        << run.protocol.toStdString();
    // Today's decision is sent (BESTD "N" for every failed one); a stored
    // "passed" beside today's failure is named (none is left: 9,00 of 30 is
    // grade 5, so "136 bestanden" is passed as stored).
    EXPECT_EQ(run.protocol.count(QStringLiteral("gespeichert bestanden, heute nicht bestanden, übergeben wird das heutige")), 0)
        << run.protocol.toStdString();
    QFile file(path + QStringLiteral("odav.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int failed = 0;
    for (const QString& line : QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n")))
      failed += line.split(u'|').value(odav::Result::BESTD - 1) == u"N";
    EXPECT_EQ(failed, 0);
  }
  // The stored decision an earlier version wrote is the one road that differs.
  for (Examinee& e : all)
    if (made.at(e.rec)->storedOk != made.at(e.rec)->passed) e.roads.erase(QStringLiteral("gespeichertes OK"));
  EXPECT_EQ(differences(all), QString());
}

// The ODAV export as the user runs it grades a kept area under the table it
// was graded with, the earlier period's that VPJAHR and ANFORD name, read
// from the data path as the entry window reads it, with and without worker
// threads, before and after the part-2 window's save (F6). Today's tables
// (2025WI) weigh pages 2 to 4 in one row of 100; the earlier period's
// (2025SO) in two rows of 33 and 67; pages weigh 50/20/20/10, page 1 four
// rows of 20/25/25/30 in both. Examined areas: every examiner 85 on every
// row, 255 of 300 (grade 2). Worked out by hand:
//  trade 1 under the regulation of July 2008, WiSo kept (ANFORD 4112): rows
//    8/8/9 and 40/41/41 give 29,44 + 30,11 + 30,44 = 89,99 of 300 (grade 6),
//    stored 9,00 of 30 with a blank grade and the examiner values 26,83 +
//    13,52 + 49,65 (re-added 90,00, grade 5). Grades 2 2 2 6; 127,50 + 51 +
//    51 + 9 = 238,50: share 47,70, final 77,70 (grade 3), block 2 111 of 150
//    (74 %, grade 3); a 6 in areas 2 to 4: not passed, BESTD "N".
//  trade 4 under the regulation of 2003, area 2 kept (ANFORD 4211): rows
//    59/59/60 and 91/92/92 give 80,44 + 81,11 + 81,44 = 242,99 (grade 3),
//    stored 48,60 of 60 with a stale grade 1 and the examiner values 81 + 80
//    + 82 (re-added 243,00, grade 2). Grades 2 3 2 2; 127,50 + 48,60 + 51 +
//    25,50 = 252,60: share 50,52, final 80,52 (grade 3), block 2 125,10 of
//    150 (83,4 %, grade 2); passed, BESTD "J"; the protocol names the stale 1.
TEST_F(CrossRoad, TheOdavExportGradesAKeptAreaUnderTheTableItWasGradedWith) {
  ASSERT_TRUE(generate(120, 21));
  const QString period = QStringLiteral("2025WI"), earlier = QStringLiteral("2025SO");
  for (const QString& trade : {QStringLiteral("1A"), QStringLiteral("4")}) {
    writePart2Table(period, trade, {"20", "25", "25", "30"}, {"100"});
    writePart2Table(earlier, trade, {"20", "25", "25", "30"}, {"33", "67"});
  }
  auto points = [](const std::vector<std::array<int, 3>>& rows) {
    grading::PointArray a;
    for (size_t r = 0; r < rows.size(); ++r)
      for (int e = 1; e <= 3; ++e) a.at(3 * int(r) + e) = QString::number(rows[r][size_t(e - 1)]);
    return a;
  };
  struct Fall {
    const char* trade;
    bool vneu;
    int kept;
    std::vector<std::array<int, 3>> keptRows;
    const char *keptValue, *keptGrade, *parts[3], *anford, *ppg;
    // By hand: the area grades, the final value, its grade, block 2's grade, BESTD.
    const char *grades, *final, *finalGrade, *block2Grade, *bestd;
    bool stale;
  };
  const Fall faelle[] = {
      {"1", true, 4, {{8, 8, 9}, {40, 41, 41}}, "9", " ", {"26,83", "13,52", "49,65"}, "4112", "47,70",
       "2226", "77.70", "3", "3", "N", false},
      {"4", false, 2, {{59, 59, 60}, {91, 92, 92}}, "48,6", "1", {"81", "80", "82"}, "4211", "50,52",
       "2322", "80.52", "3", "2", "J", true},
  };
  std::map<quint32, const Fall*> made;
  {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    quint32 after = 0;
    for (const Fall& f : faelle) {
      const quint32 rec = pickRecord(*t, after, [](Table& r) {
        return field(r, "WH").trimmed().isEmpty() && !r.getLogical(QStringLiteral("ZU1")) &&
               !r.getLogical(QStringLiteral("ZU2")) && !field(r, "PNR_G").trimmed().isEmpty() &&
               !field(r, "P1_G").trimmed().isEmpty() && !field(r, "G4_G").startsWith(grading::kExemptMark);
      });
      ASSERT_GT(rec, 0u) << f.trade;
      after = rec;
      ASSERT_TRUE(t->goTo(rec));
      writePart2Pages(*t, {f.kept, points(f.keptRows), QLatin1String(f.keptValue), QLatin1String(f.keptGrade),
                           {QLatin1String(f.parts[0]), QLatin1String(f.parts[1]), QLatin1String(f.parts[2])}});
      ASSERT_TRUE(t->putString("BERUF", QLatin1String(f.trade)));
      ASSERT_TRUE(t->putString("JAHR_G", period));
      ASSERT_TRUE(t->putString("VPJAHR", earlier));
      ASSERT_TRUE(t->putString("WH", QStringLiteral("21")));
      ASSERT_TRUE(t->putString("ANFORD", field(*t, "ANFORD").leftJustified(9).left(5) + QLatin1String(f.anford)));
      ASSERT_TRUE(t->putString("PP", QStringLiteral("30,00")));
      ASSERT_TRUE(t->putString("PP100", QStringLiteral("75,00")));
      ASSERT_TRUE(t->putString("PP_G", QLatin1String(f.ppg)));
      ASSERT_TRUE(t->putLogical("VNEU", f.vneu));
      ASSERT_TRUE(t->putLogical("OK", QLatin1String(f.bestd) == u"J"));
      made[rec] = &f;
    }
  }
  // The area grades the protocol block of an examinee names ("KA ", "2: ",
  // "3: ", "4: " each with its per cent, 100 and the grade).
  const auto protocolGrades = [](const QString& block) {
    QString out;
    const QRegularExpression row(QStringLiteral("(?:^|\r\n)(?:KA|[234]:) *[0-9,]+\\|100\\|([1-6 ])\\|"));
    for (auto m = row.globalMatch(block); m.hasNext();) out += m.next().captured(1);
    return out;
  };
  const auto check = [&](const char* when) {
    for (const auto& [rec, f] : made) {
      auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
      ASSERT_TRUE(t->goTo(rec));
      const QString avnr = field(*t, "AVNR").trimmed();
      t.reset();
      for (const int workers : {0, 3}) {
        SCOPED_TRACE(std::string(when) + ", Beruf " + f->trade + ", Arbeiter " + std::to_string(workers));
        const std::map<QString, OdavSent> sent = odavRun(period, QLatin1String(f->trade), {rec}, workers);
        ASSERT_TRUE(sent.count(avnr));
        const QStringList& c = sent.at(avnr).line;
        ASSERT_GE(c.size(), odav::Result::kFields) << sent.at(avnr).block.toStdString();
        EXPECT_EQ(c[odav::Result::NOTE_F - 1], QStringLiteral("2"));
        EXPECT_EQ(c[odav::Result::NOTE_K - 1], QLatin1String(f->block2Grade));
        EXPECT_EQ(c[odav::Result::NOTE - 1], QLatin1String(f->finalGrade));
        EXPECT_EQ(c[odav::Result::PUNKTE - 1], QLatin1String(f->final));
        EXPECT_EQ(c[odav::Result::BESTD - 1], QLatin1String(f->bestd));
        const QString& block = sent.at(avnr).block;
        EXPECT_EQ(protocolGrades(block), QLatin1String(f->grades)) << block.toStdString();
        EXPECT_EQ(block.contains(QStringLiteral("gespeicherte Note 1 Bereich 2 weicht von der heutigen Berechnung ab (3)")), f->stale)
            << block.toStdString();
        EXPECT_TRUE(block.contains(QStringLiteral("Übergabe - OK"))) << block.toStdString();
      }
    }
  };
  check("vor dem Speichern");
  // The part-2 window shows the same grades and saves (F6) what it shows.
  for (const auto& [rec, f] : made) {
    Examinee e;
    e.rec = rec;
    e.trade = QLatin1String(f->trade);
    e.period = period;
    e.label = QStringLiteral("Satz %1 Beruf %2").arg(rec).arg(e.trade);
    window(e, false);
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t->goTo(rec));
    EXPECT_EQ(Exact::parse(field(*t, "PP_G")), Exact::parse(QLatin1String(f->ppg))) << e.label.toStdString();
    EXPECT_EQ(t->getLogical(QStringLiteral("OK")), QLatin1String(f->bestd) == u"J") << e.label.toStdString();
    EXPECT_EQ(e.roads[QStringLiteral("Teil-2-Fenster")].finalValue, QString(QLatin1String(f->final)).replace(u'.', u','));
  }
  check("nach dem Speichern");
}

// "Without totals" is one rule on every road: an area of block 2 whose
// points are blank or add up to 0 gives no verdict of today, whatever an
// earlier save left in the record (its weighted points, grade, share and OK
// "bestanden"); so does area 1 without points (its save stores no points
// sum). Period 2019SO, pages weighing 50/20/20/10 in one row (page 1 four
// rows), every other examiner point 85 (255 of 300, grade 2):
//  "Bestanden" (trade 1, 2008): every area 85: 127,50 + 51 + 51 + 25,50 =
//    255, share 51,00, credit 30,00, final 81,00, grade 2, passed;
//  "Bereich 3 null" (trade 1, 2008, a repeater): every point of area 3 is 0,
//    an earlier save's 51,00 and grade 2 stored: not complete;
//  "IT Bereich 4 null" (trade 6): every point of area 4 is 0, 25,50 stored:
//    not complete;
//  "alles null" (trade 1): every point of every area 0: not complete;
//  "Bereich 1 null" (trade 1): every point of area 1 0: no part-2 result
//    (the window's save stores no points sum): not complete.
// The records without a verdict are named incomplete by the plausibility
// check, never "-BESTANDEN." or " - OK - "; the committee
// report counts one complete examination of trade 1 (grade 2, passed) and
// none of trade 6; ODAV writes the one line; the archive takes the one;
// both windows' saves store OK "F"; and after the part-2 save every road
// answers as before.
TEST_F(CrossRoad, AreaPointsAddingUpToZeroGiveNoVerdictOnAnyRoad) {
  ASSERT_TRUE(generate(120, 17));
  const QString period = QStringLiteral("2019SO");
  for (const QString& trade : {QStringLiteral("1A"), QStringLiteral("6")}) writePart2Table(period, trade, {"20", "25", "25", "30"}, {"100"});
  struct Fall {
    const char *name, *trade;
    int zero;  // the area whose points are all 0; 5: every area; 0: none
    const char* ppg;
    bool repeater;
    const char* plaus;   // what the plausibility check says
    const char* result;  // the committee report's line
  };
  const Fall faelle[] = {
      {"Bestanden", "1", 0, "51,00", false, "-BESTANDEN.", "bestanden"},
      {"Bereich 3 null", "1", 3, "51,00", true, "die Datenerfassung Teil2 ist unvollständig", "nicht kpl. erfasst"},
      {"IT Bereich 4 null", "6", 4, "85,00", false, "die Datenerfassung Teil2 ist unvollständig", "nicht kpl. erfasst"},
      {"alles null", "1", 5, "51,00", false, "die Datenerfassung Teil2 ist unvollständig", "nicht kpl. erfasst"},
      {"Bereich 1 null", "1", 1, "51,00", false, "die Datenerfassung Teil2 ist unvollständig", "nicht kpl. erfasst"},
  };
  std::map<quint32, const Fall*> made;
  std::map<quint32, QString> avnrOf, numberOf, part1Of;
  {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    quint32 after = 0;
    int n = 0;
    for (const Fall& f : faelle) {
      const quint32 rec = pickRecord(*t, after, [&](Table& r) {
        // (No follow-up record: the check names the record it follows in its line.)
        return field(r, "BERUF").trimmed() == QLatin1String(f.trade) && field(r, "WH").trimmed().isEmpty() &&
               !r.getLogical(QStringLiteral("ZU1")) && !r.getLogical(QStringLiteral("ZU2")) &&
               !field(r, "PP").trimmed().isEmpty() && !field(r, "JAHR").trimmed().isEmpty() &&
               Exact::parse(field(r, "VRECNO")).isZero() && !field(r, "P1_G").trimmed().isEmpty() &&
               !field(r, "P2_G").trimmed().isEmpty() && !field(r, "P3_G").trimmed().isEmpty();
      });
      ASSERT_GT(rec, 0u) << f.name;
      after = rec;
      ASSERT_TRUE(t->goTo(rec));
      const int weights[] = {50, 20, 20, 10};
      QString ggw(105, u' ');
      for (int k = 1; k <= 4; ++k) {
        const Exact w(weights[k - 1]);
        const bool zero = f.zero == k || f.zero == 5;
        grading::PointArray a;
        for (int r = 0; r < (k == 1 ? 4 : 1); ++r)
          for (int e = 1; e <= 3; ++e) a.at(3 * r + e) = zero ? QStringLiteral("0") : QStringLiteral("85");
        // What an earlier save with points left: 255 of 300, grade 2.
        ASSERT_TRUE(t->putString(QStringLiteral("G%1_G").arg(k), grading::buildPage2Record(a, w, Exact(255) * w / Exact(100), "2")));
        ggw = grading::replaceGgwBlock(ggw, grading::ggwBlockColumn(k, true), grading::buildGgwBlock({Exact(85), Exact(85), Exact(85)}));
      }
      ASSERT_TRUE(t->putString("GGW_G", ggw));
      ASSERT_TRUE(t->putString("G5_G", QStringLiteral("    ") + field(*t, "G5_G").mid(4)));
      ASSERT_TRUE(t->putString("JAHR_G", period));
      ASSERT_TRUE(t->putString("PNR_G", QString::number(9000 + ++n)));
      ASSERT_TRUE(t->putString("AVNR", QString::number(880000 + n)));
      ASSERT_TRUE(t->putString("VPJAHR", QString()));
      ASSERT_TRUE(t->putString("WH", f.repeater ? QStringLiteral("21") : QString()));
      ASSERT_TRUE(t->putString("ANFORD", field(*t, "ANFORD").leftJustified(9).left(5) + QStringLiteral("4111")));
      ASSERT_TRUE(t->putString("PP", QStringLiteral("30,00")));
      ASSERT_TRUE(t->putString("PP100", QStringLiteral("75,00")));
      ASSERT_TRUE(t->putString("PP_G", QLatin1String(f.ppg)));
      ASSERT_TRUE(t->putLogical("VNEU", QLatin1String(f.trade) == u"1"));
      ASSERT_TRUE(t->putLogical("OK", true));
      made[rec] = &f;
      avnrOf[rec] = field(*t, "AVNR").trimmed();
      numberOf[rec] = field(*t, "PNR_G").trimmed();
      part1Of[rec] = field(*t, "JAHR").trimmed();
    }
    std::vector<xbase::TagDefinition> tags;
    for (const TagSpec& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) tags.push_back({path + tag.name, tag.expression});
    ASSERT_TRUE(t->createTags(tags)) << t->lastError().toStdString();
  }
  const auto noVerdict = [](const Fall& f) { return f.zero != 0; };
  const auto roads = [&](const char* when) {
    SCOPED_TRACE(when);
    // The plausibility check.
    const std::map<quint32, QString> chunks = plausibilityChunks();
    for (const auto& [rec, f] : made) {
      ASSERT_TRUE(chunks.count(rec)) << f->name;
      const QString& s = chunks.at(rec);
      EXPECT_TRUE(s.contains(QString::fromUtf8(f->plaus))) << f->name << "\n" << s.toStdString();
      EXPECT_EQ(s.contains(QStringLiteral("-BESTANDEN.")), !noVerdict(*f)) << f->name << "\n" << s.toStdString();
      EXPECT_EQ(s.contains(QStringLiteral(" - OK - ")), !noVerdict(*f)) << f->name << "\n" << s.toStdString();
    }
    // The committee report of each trade: its lines, its complete examinations and its grade table.
    for (const QString& trade : {QStringLiteral("1"), QStringLiteral("6")}) {
      setTrade(trade);
      lists::STAT_WND w(&shell);
      w.controlAs<QCheckBox>(QStringLiteral("CHK4"))->setChecked(true);
      const QVector<lists::ExamineeGrades> rows = w.HOLERESULT_LISTE(period);
      const lists::GradeStatistics st = w.HOLERESULT(period);
      int mine = 0;
      for (const auto& [rec, f] : made) {
        if (QLatin1String(f->trade) != trade) continue;
        ++mine;
        int found = 0;
        for (const lists::ExamineeGrades& row : rows)
          if (row.number.left(5).trimmed() == numberOf[rec]) {
            ++found;
            EXPECT_EQ(row.result, QString::fromUtf8(f->result)) << f->name;
            EXPECT_EQ(row.overall, noVerdict(*f) ? 0 : 2) << f->name;
          }
        EXPECT_EQ(found, 1) << f->name;
      }
      ASSERT_EQ(rows.size(), mine) << trade.toStdString();
      const int complete = trade == u"1" ? 1 : 0;
      EXPECT_EQ(mine - st.counts[0][7], complete) << trade.toStdString();
      for (int g = 1; g <= 6; ++g) EXPECT_EQ(st.counts[0][g], g == 2 ? complete : 0) << trade.toStdString() << " Note " << g;
      EXPECT_EQ(st.passed, complete) << trade.toStdString();
    }
    // The ODAV export as the user runs it: one line, the others named.
    for (const QString& trade : {QStringLiteral("1"), QStringLiteral("6")}) {
      QVector<quint32> recs;
      for (const auto& [rec, f] : made)
        if (QLatin1String(f->trade) == trade) recs << rec;
      odav::OdavExportResult run;
      const std::map<QString, OdavSent> sent = odavRun(period, trade, recs, -1, &run);
      for (const auto& [rec, f] : made) {
        if (QLatin1String(f->trade) != trade) continue;
        ASSERT_TRUE(sent.count(avnrOf[rec])) << f->name << run.protocol.toStdString();
        const OdavSent& x = sent.at(avnrOf[rec]);
        EXPECT_EQ(x.line.isEmpty(), noVerdict(*f)) << f->name << "\n" << x.block.toStdString();
        EXPECT_EQ(x.block.contains(QStringLiteral("*** keine Übergabe")), noVerdict(*f)) << f->name << "\n" << x.block.toStdString();
        if (!noVerdict(*f)) {
          EXPECT_EQ(x.line.value(odav::Result::PUNKTE - 1), QStringLiteral("81.00"));
          EXPECT_EQ(x.line.value(odav::Result::BESTD - 1), QStringLiteral("J"));
        }
      }
    }
    // The archive's choice.
    {
      auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
      std::map<quint32, bool> taken;
      for (const ArchiveCandidate& c : archiveSelection(*t, period)) taken[c.recNo] = c.passed;
      for (const auto& [rec, f] : made) EXPECT_EQ(taken[rec], !noVerdict(*f)) << f->name;
    }
    // The print program's table, its "Tabelle CSV" form and the examination
    // record: without a verdict the sums their rows give and no part result,
    // final value, grade or decision. By hand (85 on every row; trade 1 under
    // the 2008 regulation, factors 1,25/1,25/1: areas 2 and 3 637,50 of 750,
    // WiSo 510,00 of 600; the IT trade 510 of 600, 510 of 600 and WiSo 255 x
    // 2 x 0,5 of 300): block 2 (the IT trades' part 2) with its per cent and
    // grade where its areas have points, and "Teil 2" and "Gesamtergebnis".
    {
      struct Druck {
        const char* name;
        const char* block;   // columns 10 to 13 of "Ergebnis Block 2" / "Ergebnis Teil 2"
        const char* teil2;   // columns 12 to 14 of "Teil 2" (IT: "Gesamtergebnis")
        const char* gesamt;  // columns 12 to 14 of "Gesamtergebnis" (trades 1 to 5)
        const char* marks;   // N8 (IT: NG), X, Y of the record
      };
      const Druck druck[] = {
          {"Bestanden", "1785,00|2100,00|85,00|2", "85,00|2|gut", "81,00|2|gut", "2|X| "},
          {"Bereich 3 null", "1147,50|2100,00| | ", " | |nicht kpl. erfasst", " | |nicht kpl. erfasst", " | | "},
          {"IT Bereich 4 null", "1020,00|1500,00| | ", " | |nicht kpl. erfasst", "", " | | "},
          {"alles null", "0,00|2100,00| | ", " | |nicht kpl. erfasst", " | |nicht kpl. erfasst", " | | "},
          {"Bereich 1 null", "1785,00|2100,00|85,00|2", " | |nicht kpl. erfasst", " | |nicht kpl. erfasst", " | | "},
      };
      auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
      for (const auto& [rec, f] : made) {
        const Druck* d = nullptr;
        for (const Druck& x : druck)
          if (QLatin1String(x.name) == QLatin1String(f->name)) d = &x;
        ASSERT_TRUE(d) << f->name;
        ASSERT_TRUE(t->goTo(rec));
        const QString trade = QLatin1String(f->trade);
        const bool it = trade == u"6";
        const druck::NSERGEBNIS out = druck::HOLENSDATEN(druck::nsDatenAusSatz(*t, true), true, trade, false,
                                                       druck::gruppenQuelle(context(trade), period, true));
        const class qv::ERGEBNIS& R = out.R;
        const auto cells = [&](int row, int from, int to) {
          QStringList c;
          for (int col = from; col <= to; ++col) c << R(row, col);
          return c.join(u'|');
        };
        const int block = it ? 11 : 10;
        EXPECT_EQ(cells(block, 10, 13), QLatin1String(d->block)) << f->name;
        EXPECT_EQ(cells(block + 1, 12, 14), QLatin1String(d->teil2)) << f->name;
        if (!it) {
          EXPECT_EQ(cells(13, 12, 14), QLatin1String(d->gesamt)) << f->name;
        }
        EXPECT_EQ(out.lOhneEntscheidung, noVerdict(*f)) << f->name;
        // No pass mark on a result the record does not have.
        if (noVerdict(*f)) {
          for (int row : {block, block + 1, 13}) EXPECT_EQ(R(row, 15), " ") << f->name << " " << row;
        }
        const QStringList csv = druck::csvZeilen(druck::CSVART::Tabelle, R, true);
        for (int row : {block, block + 1, 13}) {
          QStringList c;
          for (int col = 1; col <= 15; ++col) c << R(row, col);
          EXPECT_EQ(csv.value(row - 1), c.join(u';')) << f->name << " " << row;
        }
        QMap<QString, QString> marks;
        const BERUFSANGABEN b{trade, test::tradeNames()};
        for (const auto& [name, text] : it ? NIEDERSCHRIFT_IT_PAARE(PRUEFLING{}, R, true, out.lGesamtBestanden, b)
                                           : NIEDERSCHRIFT_PAARE(PRUEFLING{}, R, true, out.lGesamtBestanden, b))
          marks[name] = text;
        EXPECT_EQ(QStringList({marks[it ? "NG" : "N8"], marks["X"], marks["Y"]}).join(u'|'), QLatin1String(d->marks))
            << f->name;
      }
    }
  };
  roads("vor dem Speichern");
  // The part-1 window's save of the repeater: no "bestanden" without today's totals.
  for (const auto& [rec, f] : made) {
    if (!f->repeater) continue;
    savePart1AsItStands(rec, QLatin1String(f->trade), part1Of[rec]);
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t->goTo(rec));
    EXPECT_FALSE(t->getLogical(QStringLiteral("OK"))) << f->name << ": OK nach dem Speichern in Teil 1";
    t.reset();
    auto u = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(u->goTo(rec));
    ASSERT_TRUE(u->putLogical("OK", true));
  }
  // The part-2 window's save (F6) of each record as it stands.
  for (const auto& [rec, f] : made) {
    Examinee e;
    e.rec = rec;
    e.trade = QLatin1String(f->trade);
    e.period = period;
    e.it = e.trade == u"6";
    e.label = QString::fromUtf8(f->name);
    window(e, false);
    EXPECT_EQ(e.roads[QStringLiteral("OK nach Speichern")].passed, std::optional<bool>(!noVerdict(*f))) << f->name;
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t->goTo(rec));
    EXPECT_EQ(grading::storedVerdict(context(e.trade).forRecord(*t), *t).today(), !noVerdict(*f)) << f->name;
  }
  roads("nach dem Speichern");
}

// An examinee of trade 1 under the 2008 regulation, exempt from WiSo, whose
// exempt page keeps its page weight 10 (as the window's save writes it):
// areas 1 to 3 at 52 % of what can be reached pass on every road. By hand
// (pages 50/20/20/10, page 1 rows 33/33/34, every examiner 52 on every row):
// area 1 156 x 0,5 = 78 of 150, areas 2 and 3 156 x 0,2 = 31,20 of 60 each:
// 140,40 of 270 = 52,00 % >= 50 (counting the exempt page's 30 it would be
// 46,80 % of 300, below 50); area grades 4; share 46,80 x 0,6 / 0,9 = 31,20,
// credit 27,00 / 0,9 = 30,00, final value 61,20.
TEST_F(CrossRoad, AnExempt2008ExamineeWhosePageKeepsItsWeightPassesOnEveryRoad) {
  ASSERT_TRUE(generate(120, 7));
  const QString period = QStringLiteral("2025WI");
  {
    grading::WeightRecords r(32);
    static const char* const names[] = {"Kundenauftrag", "Systementwurf", "Fu/Sys-Analyse", "WiSo"};
    const QStringList page1 = {"33", "33", "34"}, groups = {"50", "20", "20", "10"};
    for (int j = 0; j < page1.size(); ++j) r[j] = {QStringLiteral("1.%1").arg(j + 1), QStringLiteral("Aufgabe 1.%1").arg(j + 1), page1[j]};
    for (int g = 1; g < 4; ++g) r[g * 5] = {QStringLiteral("%1.1").arg(g + 1), QStringLiteral("Aufgabe %1.1").arg(g + 1), "100"};
    r[25] = {"", "situative Gesprächsphase", ""};
    r[26] = {"", "situative Gesprächsphase", ""};
    for (int g = 0; g < 4; ++g) r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), QString::fromUtf8(names[g]), groups[g]};
    r[31] = {"GR5", "", ""};
    ASSERT_TRUE(grading::testkit::writeWeightTable(path + period + QStringLiteral("/G2") + period + QStringLiteral("1A.DBF"), r));
  }
  quint32 rec = 0;
  {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (t->goTop(); !t->eof() && !rec; t->skip())
      if (!t->deleted() && field(*t, "BERUF").trimmed() == u"1" && field(*t, "WH").trimmed().isEmpty() &&
          !t->getLogical(QStringLiteral("ZU2")) && !field(*t, "PNR_G").trimmed().isEmpty())
        rec = t->recNo();
    ASSERT_GT(rec, 0u);
    ASSERT_TRUE(t->goTo(rec));
    grading::PointArray one, other;
    for (int i = 1; i <= 9; ++i) one.at(i) = QStringLiteral("52");
    for (int e = 1; e <= 3; ++e) other.at(e) = QStringLiteral("52");
    ASSERT_TRUE(t->putString("G1_G", grading::buildPage2Record(one, Exact(50), Exact(78), "4")));
    ASSERT_TRUE(t->putString("G2_G", grading::buildPage2Record(other, Exact(20), Exact::parse("31,2"), "4")));
    ASSERT_TRUE(t->putString("G3_G", grading::buildPage2Record(other, Exact(20), Exact::parse("31,2"), "4")));
    ASSERT_TRUE(t->putString("G4_G", grading::buildPage2Record(grading::PointArray{}, Exact(10), std::nullopt, "x", true)));
    ASSERT_TRUE(t->putString("GGW_G", QString(105, u' ')));
    ASSERT_TRUE(t->putString("JAHR_G", period));
    ASSERT_TRUE(t->putString("G5_G", QStringLiteral("    ") + field(*t, "G5_G").mid(4)));
    ASSERT_TRUE(t->putString("ANFORD", field(*t, "ANFORD").leftJustified(9).left(5) + "3111"));
    ASSERT_TRUE(t->putString("PP", QStringLiteral("27,00")));
    ASSERT_TRUE(t->putString("PP100", QStringLiteral("67,50")));
    ASSERT_TRUE(t->putString("PP_G", QStringLiteral("31,20")));
    ASSERT_TRUE(t->putLogical("VNEU", true));
    ASSERT_TRUE(t->putLogical("OK", true));
  }
  std::vector<Examinee> all;
  for (Examinee& e : examinees())
    if (e.rec == rec) all.push_back(e);
  ASSERT_EQ(all.size(), 1u);
  Examinee& e = all[0];
  EXPECT_EQ(e.panelPoints, "140,40");
  EXPECT_EQ(e.panelPercent, "52,00");
  // The window loads and passes the examinee, and its save writes the
  // weighted sums the other roads read; the exempt page is then written back
  // with its page weight kept.
  window(e, false);
  {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t && t->goTo(rec));
    EXPECT_FALSE(field(*t, "GGW_G").trimmed().isEmpty());
    EXPECT_EQ(Exact::parse(field(*t, "PP_G")), Exact::parse("31,2"));
    ASSERT_TRUE(t->putString("G4_G", grading::buildPage2Record(grading::PointArray{}, Exact(10), std::nullopt, "x", true)));
    EXPECT_EQ(grading::readPageRecord(field(*t, "G4_G")).weightTextValue, Exact(10));
  }
  okImport(all);
  plausibility(all);
  csvExport(all);
  committee(all);
  resultList(e);
  for (const char* road : {"Eingabefenster (Seiten und Tafel)", "gespeichertes OK", "gespeicherter Satz", "ERGEBNISOKIMPORT",
                           "Plausibilitätsprüfung", "Berichtsbogen", "Ergebnisliste", "Druckprogramm Bestanden-Zeichen",
                           "Druckprogramm Tabelle CSV", "CSV-Ergebnisexport", "Teil-2-Fenster"}) {
    const auto it = e.roads.find(QString::fromUtf8(road));
    ASSERT_NE(it, e.roads.end()) << road;
    if (it->second.passed) {
      EXPECT_TRUE(*it->second.passed) << road;
    }
    if (!it->second.finalValue.isEmpty()) {
      EXPECT_EQ(it->second.finalValue, "61,20") << road;
    }
  }
  EXPECT_TRUE(differences(all).isEmpty()) << differences(all).toStdString();
}

TEST_F(CrossRoad, ExemptItExamineeWrittenByHandOnEveryRoad) {
  ASSERT_TRUE(generate(120, 7));
  {
    grading::WeightRecords r(32);
    static const char* const names[] = {"Kundenauftrag", "Systementwurf", "Fu/Sys-Analyse", "WiSo"};
    const QStringList page1 = {"25", "25", "50"}, groups = {"50", "20", "20", "10"};
    for (int j = 0; j < page1.size(); ++j) r[j] = {QStringLiteral("1.%1").arg(j + 1), QStringLiteral("Aufgabe 1.%1").arg(j + 1), page1[j]};
    for (int g = 1; g < 4; ++g) r[g * 5] = {QStringLiteral("%1.1").arg(g + 1), QStringLiteral("Aufgabe %1.1").arg(g + 1), "100"};
    r[25] = {"", "situative Gesprächsphase", ""};
    r[26] = {"", "situative Gesprächsphase", ""};
    for (int g = 0; g < 4; ++g) r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), QString::fromUtf8(names[g]), groups[g]};
    r[31] = {"GR5", "", ""};
    ASSERT_TRUE(grading::testkit::writeWeightTable(path + QStringLiteral("2025WI/G22025WI6.DBF"), r));
  }
  auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
  ASSERT_TRUE(t);
  auto pick = [&](quint32 after) -> quint32 {
    for (t->goTop(); !t->eof(); t->skip())
      if (!t->deleted() && t->recNo() > after && field(*t, "BERUF").trimmed() == "6" &&
          !field(*t, "PP").trimmed().isEmpty() && !field(*t, "P1_G").trimmed().isEmpty() &&
          field(*t, "WH").trimmed().isEmpty() && !t->getLogical(QStringLiteral("ZU2")))
        return t->recNo();
    return 0;
  };
  auto points = [](const QVector<int>& rows) {
    grading::PointArray a;
    for (int r = 0; r < rows.size(); ++r)
      for (int e = 1; e <= 3; ++e) a.at(3 * r + e) = QString::number(rows[r]);
    return a;
  };
  const QString stored[] = {QStringLiteral("77,61"), QStringLiteral("69,85")};
  quint32 recs[2] = {0, 0};
  for (int c = 0; c < 2; ++c) {
    recs[c] = pick(c > 0 ? recs[c - 1] : 0);
    ASSERT_GT(recs[c], 0u);
    ASSERT_TRUE(t->goTo(recs[c]));
    ASSERT_TRUE(t->putString("G1_G", grading::buildPage2Record(points({80, 82, 88}), Exact(50), Exact::parse("126,75"), "2")));
    ASSERT_TRUE(t->putString("G2_G", grading::buildPage2Record(points({70}), Exact(20), Exact::parse("42"), "3")));
    ASSERT_TRUE(t->putString("G3_G", grading::buildPage2Record(points({68}), Exact(20), Exact::parse("40,8"), "3")));
    ASSERT_TRUE(t->putString("G4_G", grading::buildPage2Record(grading::PointArray{}, Exact(), std::nullopt, "x", true)));
    QString ggw(105, u' ');
    ggw = grading::replaceGgwBlock(ggw, grading::ggwBlockColumn(2, true), grading::buildGgwBlock({Exact(70), Exact(70), Exact(70)}));
    ggw = grading::replaceGgwBlock(ggw, grading::ggwBlockColumn(3, true), grading::buildGgwBlock({Exact(68), Exact(68), Exact(68)}));
    ASSERT_TRUE(t->putString("GGW_G", ggw));
    ASSERT_TRUE(t->putString("JAHR_G", "2025WI"));
    ASSERT_TRUE(t->putString("G5_G", QStringLiteral("    ") + field(*t, "G5_G").mid(4)));
    ASSERT_TRUE(t->putString("ANFORD", field(*t, "ANFORD").leftJustified(9).left(5) + "3111"));
    ASSERT_TRUE(t->putString("PP_G", stored[c]));
    ASSERT_TRUE(t->putLogical("VNEU", false));
    ASSERT_TRUE(t->putLogical("OK", true));
  }
  t->close();
  t.reset();

  std::vector<Examinee> all;
  for (Examinee& e : examinees())
    if (e.rec == recs[0] || e.rec == recs[1]) all.push_back(e);
  ASSERT_EQ(all.size(), 2u);
  for (Examinee& e : all) {
    EXPECT_EQ(e.roads[kPanel].finalValue, "77,61") << e.label.toStdString();
    EXPECT_TRUE(e.complete) << e.label.toStdString();
    EXPECT_EQ(e.panelPoints, "209,55") << e.label.toStdString();
    // The print program's "Gesamtergebnis" and the certificate's grade text.
    auto s = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(s->goTo(e.rec));
    grading::GradingContext rc = context(e.trade).forRecord(*s);
    const druck::NSERGEBNIS out =
        druck::HOLENSDATEN(druck::nsDatenAusSatz(*s, true), true, QStringLiteral("6"), false, druck::gruppenQuelle(rc, e.period, true));
    EXPECT_EQ(QStringList({out.R(12, 12), out.R(12, 13), out.R(12, 14)}), QStringList({"77,61", "3", "befriedigend"}))
        << e.label.toStdString();
  }
  Examinee& fresh = all[0].rec == recs[0] ? all[0] : all[1];
  Examinee& older = all[0].rec == recs[0] ? all[1] : all[0];
  // The stored record's verdict counts today's per cent and keeps the stored one to be named.
  EXPECT_EQ(fresh.roads[QStringLiteral("gespeicherter Satz")].finalValue, "77,61");
  EXPECT_EQ(older.roads[QStringLiteral("gespeicherter Satz")].finalValue, "77,61");

  // The plausibility check: the stored 77,61 is right; 69,85 is named with today's value.
  {
    checks::PlausOptions o;
    o.allRecords = true;
    o.part1 = false;
    o.part2 = true;
    o.order = checks::ListOrder::Records;
    checks::PlausCallbacks cb;
    const QString protocol = path + QStringLiteral("plaus.txt");
    setTrade(QStringLiteral("6"));
    ASSERT_TRUE(checks::runPlausibility(o, cb, protocol).opened);
    QFile f(protocol);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = base::decode(f.readAll(), base::CodePage::Ansi1252);
    auto chunk = [&](quint32 rec) {
      for (const QString& p : text.split(QStringLiteral("Satz >")))
        if (p.section(u'<', 0, 0).trimmed().toUInt() == rec) return p;
      return QString();
    };
    EXPECT_TRUE(chunk(recs[0]).contains(QStringLiteral("-BESTANDEN."))) << chunk(recs[0]).toStdString();
    EXPECT_FALSE(chunk(recs[0]).contains(QStringLiteral("Gespeichertes Ergebnis"))) << chunk(recs[0]).toStdString();
    EXPECT_TRUE(chunk(recs[1]).contains(QStringLiteral(
        " - Gespeichertes Ergebnis Teil 2 >69,85< weicht von der Berechnung >77,61< ab. Bitte im T2-Dialog neu rechnen "
        "und abspeichern.")))
        << chunk(recs[1]).toStdString();
  }
  // ODAV: the line sends today's value; the protocol names the stored 69,85 beside it.
  {
    setTrade(QStringLiteral("6"));
    auto s = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(s);
    odav::OdavExportOptions o;
    o.part = 2;
    o.period = QStringLiteral("2025WI");
    o.trade = QStringLiteral("6");
    o.avKey = true;
    o.examDay = QDate(2025, 12, 3);
    const QString file = path + QStringLiteral("odav.txt");
    const odav::OdavExportResult r =
        odav::odavExport(nullptr, s.get(), {recs[0], recs[1]}, o, file, QDateTime(QDate(2025, 12, 4), QTime(8, 0)));
    ASSERT_TRUE(r.fileMade);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = base::decode(f.readAll(), base::CodePage::Ansi1252).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].split(u'|').value(odav::Result::PUNKTE - 1), "77.61");
    EXPECT_EQ(lines[0].split(u'|').value(odav::Result::NOTE - 1), "3");
    EXPECT_EQ(lines[1].split(u'|').value(odav::Result::PUNKTE - 1), "77.61");
    EXPECT_EQ(lines[1].split(u'|').value(odav::Result::NOTE - 1), "3");
    const QStringList blocks = r.protocol.split(QStringLiteral("\r\n\r\n"));
    int named = 0;
    for (const QString& b : blocks)
      named += b.contains(QStringLiteral("gespeichertes Ergebnis 69,85 weicht von der heutigen Berechnung ab (Gesamt "
                                         "77,61|3), übergeben wird das heutige"));
    EXPECT_EQ(named, 1) << r.protocol.toStdString();
  }
  // The result list prints today's per cent and names the stored 69,85; the
  // window shows 77,61 and reports it in its "Ergebnis" box, and its save
  // stores it.
  csvExport(all);
  committee(all);
  // The CSV result export's line: total points, per cent, grade and the
  // result as today's grading gives them, for the older record too.
  {
    setTrade(QStringLiteral("6"));
    const interfaces::ErgebRun run = interfaces::ergebExport(nullptr, QStringLiteral("2025WI"), true, false,
                                                             {recs[0], recs[1]}, QDateTime(QDate(2025, 12, 4), QTime(9, 0)));
    ASSERT_TRUE(run.created);
    QFile f(run.file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int lines = 0;
    for (const QString& line : base::decode(f.readAll(), base::CodePage::Ansi1252).split(QStringLiteral("\r\n"))) {
      const QStringList c = line.split(u';');
      if (c.size() != 37 || !c[0].startsWith(u'\'')) continue;
      ++lines;
      EXPECT_EQ(c.mid(33).join(u';'), "209,55;77,61;3;77,61") << line.toStdString();
    }
    EXPECT_EQ(lines, 2);
  }
  for (Examinee* e : {&fresh, &older}) {
    setTrade(e->trade);
    ergebnisliste::DRUCK_WND w(&shell);
    ASSERT_TRUE(w.SETUP(e->rec, e->period, true));
    desktop::PrintRequest pr;
    pr.mode = desktop::PrintRequest::File;
    pr.fileName = path + QStringLiteral("liste.pdf");
    test::boxes().answerPrint(pr);
    w.PSHDRUCK();
    const print::Document* d = print::document(w.lastDocument()->DOCUMENT_HANDLE());
    ASSERT_TRUE(d);
    bool percent = false, named = false;
    for (const auto& page : d->pages)
      for (const print::Op& op : page.ops) {
        percent = percent || (op.kind == print::Op::Text && op.x1 == 1400 && op.text.trimmed() == u"77,61");
        named = named || op.text.contains(QStringLiteral("Gespeichertes Ergebnis Teil 2 (69,85) passt nicht zu den Seiten"));
      }
    EXPECT_TRUE(percent) << e->label.toStdString();
    EXPECT_EQ(named, e == &older) << e->label.toStdString();
    window(*e, false);
    EXPECT_EQ(e->roads[QStringLiteral("Teil-2-Fenster Ergebnis-Meldung")].finalValue, "77,61") << e->label.toStdString();
    auto s = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(s->goTo(e->rec));
    EXPECT_EQ(field(*s, "PP_G"), "77,61") << e->label.toStdString();
    EXPECT_TRUE(s->getLogical(QStringLiteral("OK"))) << e->label.toStdString();
  }
  for (const char* road : {"Teil-2-Fenster", "Satz nach Speichern", "CSV-Ergebnisexport", "Berichtsbogen",
                           "Druckprogramm HOLENSDATENNEU", "Druckprogramm Tabelle CSV"}) {
    EXPECT_EQ(fresh.roads[QString::fromUtf8(road)].finalValue.isEmpty() ? QStringLiteral("77,61")
                                                                        : fresh.roads[QString::fromUtf8(road)].finalValue,
              "77,61")
        << road;
    EXPECT_TRUE(fresh.roads.count(QString::fromUtf8(road))) << road;
  }
  // After the save the older record is one with its pages on every road.
  for (Examinee& e : all) e.roads.erase(QStringLiteral("gespeicherter Satz"));
  const QString diff = differences(all);
  EXPECT_TRUE(diff.isEmpty()) << diff.toStdString();
}

} // namespace

// Every list and export and the repeat dialog's proposal on the verdict of
// today, the same before and after a save of unchanged pages. Period 2019SO,
// trade 1 under the 2008 regulation, pages 50/20/20/10 (page 1 rows
// 20/25/25/30, the others one row), every examiner point 85 where entered:
// 255 of 300 (grade 2) per area, weighted 127,50 + 51 + 51 + 25,50 = 255,
// share 51,00, credit 30,00, final value 81,00, grade 2, passed.
//  "Bestanden": every area so; PP_G 51,00.
//  "Bereich 3 null": every point of area 3 is 0 beside the 51,00 and grade 2
//    an earlier save left, PP_G 51,00 and OK "bestanden" stored: no verdict
//    of today. No export sends it, the CSV result export has no row, the
//    result list prints neither a total nor a decision ("keine
//    Entscheidung"), the ranking shows no part-2 points, the part-1 credit
//    alone (30) and no grade, and the repeat dialog shows
//    area 3 without points and proposes it for the repeat.
//  "Bereich 1 ohne Werte": area 1's points entered (85 everywhere) but its
//    stored weighted points and weight 0: it has its points, as the part-2
//    window shows them, so the record is "Bestanden" on every road that
//    judges it already before the save: plausibility check, committee
//    report, ODAV (customer order 127,50 weighed with the table's 50, BESTD
//    J), xHandwerk, ranking (51,00, 81, 2, ja), the repeat dialog, and the
//    CSV result export and the result list, whose weight check takes a
//    stored weight of 0 for none (the page weighs with its table).
TEST_F(CrossRoad, ListsExportsAndTheRepeatDialogFollowTheVerdictOfTodayBeforeAndAfterTheSave) {
  ASSERT_TRUE(generate(120, 19));
  const QString period = QStringLiteral("2019SO");
  writePart2Table(period, QStringLiteral("1A"), {"20", "25", "25", "30"}, {"100"});
  struct Fall {
    const char* name;
    int zero;        // the area whose points are all 0 (0: none)
    bool area1Bare;  // area 1 stored with weighted points and weight 0
    bool verdict;    // a verdict of today (then 81,00, passed)
  };
  const Fall faelle[] = {
      {"Kreuz, Bestanden", 0, false, true},
      {"Kreuz, Bereich Drei", 3, false, false},
      {"Kreuz, Bereich Eins", 0, true, true},
  };
  std::vector<Part2Examinee> people;
  for (const Fall& f : faelle) people.push_back({QLatin1String(f.name), QStringLiteral("51,00")});
  Part2Made m;
  ASSERT_NO_FATAL_FAILURE(makePart2Examinees(
      period, people, false, 9100, 881000,
      [&](size_t i, int k, const Exact& w, grading::PointArray& a, QString& record, std::array<std::optional<Exact>, 3>&) {
        const Fall& f = faelle[i];
        if (f.zero == k) {
          for (int r = 0; r < (k == 1 ? 4 : 1); ++r)
            for (int e = 1; e <= 3; ++e) a.at(3 * r + e) = QStringLiteral("0");
          record = grading::buildPage2Record(a, w, Exact(255) * w / Exact(100), "2");
        }
        if (k == 1 && f.area1Bare) record = grading::buildPage2Record(a, Exact(0), Exact(0), " ");
      },
      [](size_t, Table&) {}, m));
  std::map<quint32, const Fall*> made;
  for (size_t i = 0; i < m.recs.size(); ++i) made[m.recs[i]] = &faelle[i];
  std::map<quint32, QString>& avnrOf = m.avnrOf;
  std::map<quint32, QString>& numberOf = m.numberOf;
  int run = 0;
  const auto roads = [&](const char* when, bool beforeSave) {
    SCOPED_TRACE(when);
    setTrade(QStringLiteral("1"));
    // The xHandwerk result message: a block for each record with a verdict.
    {
      QString text;
      ASSERT_NO_FATAL_FAILURE(xhwResultText(period, run, text));
      for (const auto& [rec, f] : made)
        EXPECT_EQ(text.contains(QStringLiteral("quellreferenz=\"") + avnrOf[rec] + u'"'), f->verdict) << f->name << ": xHandwerk";
    }
    // The CSV result export: its choice and its rows.
    {
      const std::optional<QVector<quint32>> chosen = interfaces::ergebSelection(period, true);
      ASSERT_TRUE(chosen);
      QVector<quint32> recs;
      for (const auto& [rec, f] : made) recs << rec;
      std::sort(recs.begin(), recs.end());
      const interfaces::ErgebRun r =
          interfaces::ergebExport(nullptr, period, true, false, recs, QDateTime(QDate(2019, 7, 2), QTime(8, 0, run++)));
      ASSERT_TRUE(r.created);
      QFile f(r.file);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QString text = base::decode(f.readAll(), base::CodePage::Ansi1252);
      for (const auto& [rec, f] : made) {
        EXPECT_EQ(chosen->contains(rec), f->verdict) << f->name << ": CSV-Ergebnisexport, Auswahl";
        // (A stored weight of 0 is no weight against the table's 50: the page
        // counts with the table's, as on every road.)
        EXPECT_EQ(text.contains(QStringLiteral("\r\n'") + avnrOf[rec] + u';'), f->verdict)
            << f->name << ": CSV-Ergebnisexport\n" << text.toStdString();
      }
    }
    // The result list of each record.
    for (const auto& [rec, f] : made) {
      ergebnisliste::DRUCK_WND w(&shell);
      ASSERT_TRUE(w.SETUP(rec, period, true));
      desktop::PrintRequest p;
      p.mode = desktop::PrintRequest::File;
      p.fileName = path + QStringLiteral("liste%1.pdf").arg(run++);
      test::boxes().answerPrint(p);
      w.PSHDRUCK();
      const auto doc = w.lastDocument();
      ASSERT_TRUE(doc) << f->name;
      const print::Document* d = print::document(doc->DOCUMENT_HANDLE());
      ASSERT_TRUE(d);
      QStringList texts;
      QString total;
      for (const print::Page& page : d->pages)
        for (const print::Op& op : page.ops)
          if (op.kind == print::Op::Text) texts << op.text;
      for (qsizetype i = 0; i + 1 < texts.size(); ++i)
        if (texts[i] == QStringLiteral("Gesamtergebnis der Davuzodizavirur ")) total = texts[i + 1].trimmed();
      const QString all = texts.join(u' ');
      if (f->verdict) {
        EXPECT_EQ(total, QStringLiteral("81,00 von 100 %")) << f->name << ": Ergebnisliste";
        EXPECT_TRUE(all.contains(QStringLiteral("Die Prüfung ist bestanden"))) << f->name << ": Ergebnisliste";
      } else {
        EXPECT_TRUE(total.isEmpty()) << f->name << ": Ergebnisliste zeigt " << total.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("keine Entscheidung über das Bestehen"))) << f->name << ": Ergebnisliste";
        EXPECT_FALSE(all.contains(QStringLiteral("51,000 von 60 %"))) << f->name << ": Ergebnisliste";
      }
    }
    // The ranking of all examinees: Teil2, Teil1+2, Note and "bestanden" of each record.
    {
      std::map<quint32, std::map<int, QString>> ranked;
      ASSERT_NO_FATAL_FAILURE(rankingOf(run, made, ranked));
      for (const auto& [rec, f] : made) {
        std::map<int, QString> cells = ranked[rec];
        ASSERT_FALSE(cells.empty()) << f->name << ": Rangliste";
        if (f->verdict) {
          EXPECT_EQ(Exact::parse(cells[850]), Exact(51)) << f->name << ": Rangliste Teil2 " << cells[850].toStdString();
          EXPECT_EQ(cells[1050], QStringLiteral("81")) << f->name << ": Rangliste Teil1+2";
          EXPECT_EQ(cells[1250], QStringLiteral("2")) << f->name << ": Rangliste Note";
          EXPECT_EQ(cells[1450], QStringLiteral("ja")) << f->name << ": Rangliste bestanden";
        } else {
          expectRankedWithoutVerdict(cells, f->name, beforeSave);
        }
      }
    }
    // The repeat dialog's proposal: an area without points shown without
    // them, proposed for the repeat; an area with points shows today's.
    for (const auto& [rec, f] : made) {
      checks::RepeatSetup s;
      ASSERT_NO_FATAL_FAILURE(repeatProposal(rec, f->name, s));
      for (int k = 1; k <= 4; ++k) {
        const checks::AreaRow& a = s.areas[size_t(k - 1)];
        EXPECT_EQ(a.withoutPoints, f->zero == k) << f->name << ": Wiederholung Bereich " << k;
        if (f->zero == k) {
          EXPECT_TRUE(a.points.isEmpty() && a.grade.isEmpty()) << f->name << ": " << a.points.toStdString();
        } else {
          const char* points[] = {"127,50", "51,00", "51,00", "25,50"};
          EXPECT_EQ(a.points.trimmed(), QLatin1String(points[k - 1])) << f->name << ": Wiederholung Bereich " << k;
          EXPECT_EQ(a.grade, QStringLiteral("2")) << f->name << ": Wiederholung Bereich " << k;
        }
      }
      EXPECT_EQ(s.ppG.isEmpty(), !f->verdict) << f->name << ": Wiederholung bisherige Punkte " << s.ppG.toStdString();
    }
    // The roads that already followed the verdict: the plausibility check,
    // the committee report and ODAV (area 1 with its examiner points).
    const std::map<quint32, QString> chunks = plausibilityChunks();
    for (const auto& [rec, f] : made) {
      ASSERT_TRUE(chunks.count(rec)) << f->name;
      EXPECT_EQ(chunks.at(rec).contains(QStringLiteral("-BESTANDEN.")), f->verdict) << f->name << "\n"
                                                                                   << chunks.at(rec).toStdString();
    }
    {
      lists::STAT_WND w(&shell);
      w.controlAs<QCheckBox>(QStringLiteral("CHK4"))->setChecked(true);
      const QVector<lists::ExamineeGrades> rows = w.HOLERESULT_LISTE(period);
      for (const auto& [rec, f] : made) {
        int found = 0;
        for (const lists::ExamineeGrades& row : rows)
          if (row.number.left(5).trimmed() == numberOf[rec]) {
            ++found;
            EXPECT_EQ(row.result, f->verdict ? QStringLiteral("bestanden") : QStringLiteral("nicht kpl. erfasst")) << f->name;
          }
        EXPECT_EQ(found, 1) << f->name;
      }
    }
    {
      std::map<quint32, OdavSent> sent;
      ASSERT_NO_FATAL_FAILURE(odavSentOf(period, avnrOf, sent));
      for (const auto& [rec, f] : made) {
        const OdavSent& x = sent.at(rec);
        EXPECT_EQ(x.line.isEmpty(), !f->verdict) << f->name << "\n" << x.block.toStdString();
        if (f->verdict) {
          EXPECT_EQ(x.line.value(odav::Result::PUNKTE_F - 1), QStringLiteral("127.50")) << f->name;
          EXPECT_EQ(x.line.value(odav::Result::PUNKTE - 1), QStringLiteral("81.00")) << f->name;
          EXPECT_EQ(x.line.value(odav::Result::BESTD - 1), QStringLiteral("J")) << f->name;
        }
      }
    }
  };
  roads("vor dem Speichern", true);
  // The part-2 window's save (F6) of each record as it stands.
  for (const auto& [rec, f] : made) {
    Examinee e;
    saveAsItStands(rec, period, QLatin1String(f->name), e);
    EXPECT_EQ(e.roads[QStringLiteral("OK nach Speichern")].passed, std::optional<bool>(f->verdict)) << f->name;
  }
  roads("nach dem Speichern", false);
}

// Every figure of the roads that send or print an examiner's value, an
// area's result or part 2's points comes from the graded record, before and
// after the part-2 window's save of the unchanged pages. Period 2019SO,
// trade 1 under the 2008 regulation, pages 50/20/20/10; page 1 in four rows
// 20/25/25/30, pages 2 to 4 in two rows weighing today 56,783 / 43,217;
// every examiner 85 where not said otherwise; part-1 credit PP 30,00.
//  "Gewichte gedreht": area 2's examiners 90 on row 1 and 40 on row 2, saved
//    while the rows weighed 43,217 / 56,783: stored 61,61 per examiner
//    (90 x 0,43217 + 40 x 0,56783 = 61,6085), 184,83 of 300, 36,97 of 60,
//    grade 4, PP_G 48,19 (the total 240,97 of 300 = 80,32 % x 0,6).
//    Today each examiner has 90 x 0,56783 + 40 x 0,43217 = 68,3915: 68,39,
//    the area 205,17 of 300 (68,39 %, grade 3), 41,03 of 60; block 2 41,03 +
//    51,00 + 25,50 = 117,53 of 150; part 2 127,50 + 117,53 = 245,03 of 300 =
//    81,68 % (grade 2), share 81,68 x 0,6 = 49,008, shown 49,01; final value
//    49,008 + 30,00 = 79,01, grade 3, passed.
//  "Gewichte gleich": every examiner 85 on every row: 85,00 per examiner in
//    every table, 255 of 300 per area, 51,00 of 60, share 51,00, 81,00,
//    grade 2, passed (nothing stale).
// The xHandwerk message sends for "Systementwurf" the item value 68.39 with
// three examiner values 68.39 (it sent 61.61 beside 68.39); the CSV result
// export writes G2_P1..G2_P3 68,39, G2_SU_300 205,17, G2_PROZ 68,39 beside
// G2_NO 3 (it wrote 184,83 and 61,61 beside 3) and the part-2 result 245,03
// / 81,68 / 2 / 49,01; the ranking's "Teil2" 49,01 beside "Teil1" 30,00 and
// the total 79,01 (it printed the stored 48,19); the repeat dialog's
// "bisherige Punkte" 49,01 and its create of a part-1 repeater carries PP_G
// 49,00, as the save stores it (it copied 48,19; the save stores "51" for
// 51,000).
TEST_F(CrossRoad, EveryRoadSendsTheGradedRecordsFiguresBeforeAndAfterTheSave) {
  ASSERT_TRUE(generate(120, 29));
  const QString period = QStringLiteral("2019SO");
  writePart2Table(period, QStringLiteral("1A"), {"20", "25", "25", "30"}, {"56,783", "43,217"});
  struct Fall {
    const char* name;
    bool turned;          // area 2 saved under the rows' former weights
    const char* ppg;      // PP_G of that save
    const char* examiner; // area 2: each examiner's value of today
    const char* sum;      // area 2: its sum of 300 and per cent
    const char* percent;
    const char* grade;    // area 2's grade
    const char* points;   // part 2's points, per cent and grade
    const char* p2percent;
    const char* p2grade;
    const char* share;    // part 2's share as shown
    const char* total;    // the final value and its grade
    const char* totalGrade;
    const char* stored;   // PP_G as a save of the pages stores it
  };
  const Fall faelle[] = {
      {"Kreuz, Gewichte gedreht", true, "48,19", "68.39", "205,17", "68,39", "3", "245,03", "81,68", "2", "49,01",
       "79,01", "3", "49,00"},
      {"Kreuz, Gewichte gleich", false, "51", "85.00", "255,00", "85,00", "2", "255,00", "85,00", "2", "51,00",
       "81", "2", "51"},
  };
  std::vector<Part2Examinee> people;
  for (const Fall& f : faelle) people.push_back({QLatin1String(f.name), QLatin1String(f.ppg)});
  Part2Made m;
  ASSERT_NO_FATAL_FAILURE(makePart2Examinees(
      period, people, true, 9300, 883000,
      [&](size_t i, int k, const Exact& w, grading::PointArray& a, QString& record, std::array<std::optional<Exact>, 3>& parts) {
        if (k == 1) return;
        for (int e = 4; e <= 6; ++e) a.at(e) = QStringLiteral("85");
        record = grading::buildPage2Record(a, w, Exact(255) * w / Exact(100), "2");
        if (k != 2 || !faelle[i].turned) return;
        for (int e = 1; e <= 3; ++e) {
          a.at(e) = QStringLiteral("90");
          a.at(3 + e) = QStringLiteral("40");
        }
        record = grading::buildPage2Record(a, w, Exact::parse(QStringLiteral("36,97")), "4");
        parts = {Exact::parse(QStringLiteral("61,61")), Exact::parse(QStringLiteral("61,61")),
                 Exact::parse(QStringLiteral("61,61"))};
      },
      [](size_t, Table& t) {
        ASSERT_TRUE(t.putString("ANFORD", field(t, "ANFORD").leftJustified(9).left(5) + QStringLiteral("4222")));
      },
      m));
  std::map<quint32, const Fall*> made;
  for (size_t i = 0; i < m.recs.size(); ++i) made[m.recs[i]] = &faelle[i];
  int run = 0;
  const auto roads = [&](const char* when) {
    SCOPED_TRACE(when);
    setTrade(QStringLiteral("1"));
    // xHandwerk: item 3 ("Systementwurf", area 2), its value and each examiner's.
    {
      QString text;
      ASSERT_NO_FATAL_FAILURE(xhwResultText(period, run, text));
      for (const auto& [rec, f] : made) {
        const QString block = text.section(QStringLiteral("quellreferenz=\"") + m.avnrOf[rec] + u'"', 1, 1)
                                  .section(QStringLiteral("</xhwk:Prüfling>"), 0, 0);
        ASSERT_FALSE(block.isEmpty()) << f->name << ": xHandwerk\n" << text.toStdString();
        const QString item = block.section(QStringLiteral("/PR/3\">"), 1, 1).section(QStringLiteral("</xhwk:Teilablegung>"), 0, 0);
        EXPECT_TRUE(item.contains(QStringLiteral("<xhwk:Punkte>") + QLatin1String(f->examiner) + QStringLiteral("</xhwk:Punkte>")))
            << f->name << ": xHandwerk Systementwurf\n" << item.toStdString();
        EXPECT_EQ(item.count(QStringLiteral("punkte=\"") + QLatin1String(f->examiner) + u'"'), 3)
            << f->name << ": xHandwerk Teilergebnisse\n" << item.toStdString();
      }
    }
    // The CSV result export's line of each record.
    {
      QVector<quint32> recs;
      for (const auto& [rec, f] : made) recs << rec;
      const interfaces::ErgebRun r =
          interfaces::ergebExport(nullptr, period, true, false, recs, QDateTime(QDate(2019, 7, 2), QTime(9, 0, run++)));
      ASSERT_TRUE(r.created);
      QFile file(r.file);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      const QStringList lines = base::decode(file.readAll(), base::CodePage::Ansi1252).split(QStringLiteral("\r\n"));
      for (const auto& [rec, f] : made) {
        QStringList cells;
        for (const QString& line : lines)
          if (line.startsWith(u'\'' + m.avnrOf[rec] + u';')) cells = line.split(u';');
        ASSERT_EQ(cells.size(), 37) << f->name << ": CSV-Ergebnisexport";
        // G2_P1..G2_P3, G2_SU_300, G2_PROZ, G2_NO; the part-2 result.
        for (int e = 12; e <= 14; ++e)
          EXPECT_EQ(Exact::parse(cells[e]), Exact::parse(QLatin1String(f->examiner))) << f->name << ": G2_P" << e - 11;
        EXPECT_EQ(cells[15], QLatin1String(f->sum)) << f->name << ": G2_SU_300";
        EXPECT_EQ(cells[16], QLatin1String(f->percent)) << f->name << ": G2_PROZ";
        EXPECT_EQ(cells[17], QLatin1String(f->grade)) << f->name << ": G2_NO";
        EXPECT_EQ(cells[33], QLatin1String(f->points)) << f->name << ": PU_SUMME";
        EXPECT_EQ(cells[34], QLatin1String(f->p2percent)) << f->name << ": PR_SUMME";
        EXPECT_EQ(cells[35], QLatin1String(f->p2grade)) << f->name << ": NOTE";
        EXPECT_EQ(cells[36], QLatin1String(f->share)) << f->name << ": QV2_RESULT";
      }
    }
    // The ranking: Teil1 and Teil2 add up to the total printed beside them.
    {
      std::map<quint32, std::map<int, QString>> ranked;
      ASSERT_NO_FATAL_FAILURE(rankingOf(run, made, ranked));
      for (const auto& [rec, f] : made) {
        std::map<int, QString> cells = ranked[rec];
        ASSERT_FALSE(cells.empty()) << f->name << ": Rangliste";
        EXPECT_EQ(Exact::parse(cells[650]), Exact(30)) << f->name << ": Rangliste Teil1";
        EXPECT_EQ(cells[850], QLatin1String(f->share)) << f->name << ": Rangliste Teil2";
        EXPECT_EQ(cells[1050], QLatin1String(f->total)) << f->name << ": Rangliste Teil1+2";
        EXPECT_EQ(cells[1250], QLatin1String(f->totalGrade)) << f->name << ": Rangliste Note";
        EXPECT_EQ(cells[1450], QStringLiteral("ja")) << f->name << ": Rangliste bestanden";
      }
    }
    // The repeat dialog: part 2's points and area 2 as today's grading gives them.
    for (const auto& [rec, f] : made) {
      checks::RepeatSetup s;
      ASSERT_NO_FATAL_FAILURE(repeatProposal(rec, f->name, s));
      EXPECT_EQ(s.ppG, QLatin1String(f->share)) << f->name << ": Wiederholung bisherige Punkte";
      EXPECT_EQ(s.areas[1].grade, QLatin1String(f->grade)) << f->name << ": Wiederholung Bereich 2";
    }
  };
  roads("vor dem Speichern");
  // The records as they stand before the save, for the repeat dialog's create below.
  static const char* const kept[] = {"G1_G", "G2_G", "G3_G", "G4_G", "GGW_G", "PP_G"};
  std::map<quint32, std::map<QString, QString>> before;
  {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    for (const auto& [rec, f] : made) {
      ASSERT_TRUE(t && t->goTo(rec));
      for (const char* name : kept) before[rec][QLatin1String(name)] = field(*t, name);
    }
  }
  // The part-2 window's save (F6) of each record as it stands.
  for (const auto& [rec, f] : made) {
    Examinee e;
    saveAsItStands(rec, period, QLatin1String(f->name), e);
    EXPECT_EQ(e.roads[QStringLiteral("OK nach Speichern")].passed, std::optional<bool>(true)) << f->name;
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t && t->goTo(rec));
    EXPECT_EQ(field(*t, "PP_G").trimmed(), QLatin1String(f->stored)) << f->name << ": PP_G nach Speichern";
  }
  roads("nach dem Speichern");
  // The repeat dialog's create of a part-1 repeater (part 2 carried whole)
  // of each record as it stood before the save.
  for (const auto& [rec, f] : made) {
    {
      auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
      ASSERT_TRUE(t && t->goTo(rec));
      for (const auto& [name, value] : before[rec]) ASSERT_TRUE(t->putString(name, value));
    }
    checks::RepeatRequest rq;
    rq.previous = rec;
    rq.mode = checks::RepeatMode::Part1;
    rq.newPeriod = QStringLiteral("2020SO");
    rq.pnr = QStringLiteral("77");
    rq.pgrp = QStringLiteral("1");
    rq.repeatNumber = QStringLiteral("1");
    const checks::RepeatResult r = checks::createRepeatRecord(nullptr, rq);
    ASSERT_EQ(r.outcome, checks::RepeatOutcome::Created) << f->name << test::boxes().captions().join(u'|').toStdString();
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t && t->goTo(r.newRecord));
    EXPECT_EQ(field(*t, "PP_G").trimmed(), QLatin1String(f->stored)) << f->name << ": Wiederholer PP_G";
  }
}

// One rule for a page on every road: where a page holds examiner points they
// count, under the table it was examined with and with that table's weight,
// whatever the record stores beside them; a page whose examiner points add
// up to 0 is without points (on every area, as its tab page shows it and its
// save stores it); a kept area carries the grade of its kept
// value; no list prints a grade without a verdict. Period 2019SO, trade 1
// under the 2008 regulation, pages 50/20/20/10 (page 1 rows 20/25/25/30, the
// others one row), every examiner point 85 where entered: 255 of 300 (grade 2)
// per area, weighted 127,50 + 51,00 + 51,00 + 25,50 = 255,00, 85 %, share
// 85 x 0,6 = 51,00, credit PP 30,00, final value 81,00 (243 of 300: grade 2),
// passed. Each record spoils one page's stored figures (a hand edit, foreign
// data, an earlier version), an earlier save's PP_G and OK "bestanden" beside:
//  "Eins Gewicht null": area 1 stored 40,20 with the weight 0 beside its
//    points: weighed with the table's 50, 127,50 of 150: 81,00, grade 2, J
//    (40,20 counted with a maximum of 0 made a total above 90 on the lists);
//  "Eins Gewicht leer": area 1's weight columns blank: the same;
//  "Zwei Gewicht null", "Zwei Gewicht leer": area 2 the same (51,00 of 60);
//  "Drei neben Nullen": area 3's examiner points beside stored zeros and the
//    weight 0: its points count (not "without points"): 81,00, J;
//  "Zwei übernommen": area 2 kept from the attempt before (2019SO), stored
//    18,00 of 60 = exactly 30 % (90,00 of 300, grade 5) beside a stored grade
//    6; its examiners' points 30 + 30 + 35 = 95,00 would weigh 19,00, so they
//    are not the ones it was graded with: grade 5 (not 6). 127,50 + 18,00 +
//    51,00 + 25,50 = 222,00 of 300 = 74 % >= 50 %, share 44,40 + 30,00 =
//    74,40 (223,20 of 300: grade 3); areas 2 to 4 grades 5, 2, 2 (one below
//    4, no 6): passed, J (with the 6 it failed on every road);
//  "Drei null": every point of area 3 is 0 beside an earlier 51,00 and
//    grade 2: no verdict; the ranking prints the credit 30 alone and no grade
//    (it printed 5);
//  "Eins ohne Punkte": area 1 without examiner points, stored 40,20 with the
//    weight 0, areas 2 to 4 entered (51,00 + 51,00 + 25,50 = 127,50 of 150,
//    85 %, grades 2, 2, 2): the window shows no part-2 result ("keine Punkte
//    erfasst") and its save stores 0,00 for area 1: no verdict on any road,
//    area 1 without points in the repeat dialog, no grade of area 1 in the
//    committee report (weighed with the table's 50 the stored 40,20 once
//    counted: 40,20 + 127,50 = 167,70 of 300 = 55,9 %, share 33,54 + 30,00 =
//    63,54 on the lists and exports, while the window showed none);
//  "Eins ohne Punkte leer": the same with the weight columns blank;
//  "Eins veraltet": area 1's examiner points beside a stored 40,20 of weight
//    50 and grade 4 that do not follow from them: the points count, 127,50
//    of 150, grade 2: 81,00, J (read as saved, 40,20 + 51,00 + 51,00 + 25,50
//    = 167,70 of 300 = 55,9 %, share 33,54 + 30,00 = 63,54 on every road but
//    the window, and 81,00 after its save);
//  "Zwei veraltet": area 2's examiner points beside a stored 30,00 of weight
//    20 (today's) and grade 4: they count, 51,00 of 60, grade 2: 81,00, J
//    (read as saved, 127,50 + 30,00 + 51,00 + 25,50 = 234,00 of 300 = 78 %,
//    share 46,80 + 30,00 = 76,80 with the grade 4 of area 2).
// Every road answers so before and after the part-2 window's save of the
// unchanged pages: the window, its panel, the stored record and OK, the
// examinee window's "Best.", ERGEBNISOKIMPORT, the plausibility check, the
// committee report and its statistics, the result list, the ranking, the CSV
// result export, ODAV (line and file), xHandwerk, the archive's choice, the
// repeat dialog's proposal and the print program's table. At the end the
// repeat dialog creates the repeaters of "Drei neben Nullen" and "Zwei
// veraltet", each as it stood before the save, with area 1 repeated: area 3
// (area 2) is kept with its points, the weighted points 51,00, the weight 20
// and the grade 2 they give, neither emptied nor with the stale 30,00 and
// grade 4.
TEST_F(CrossRoad, EveryPageIsReadByOneRuleOnEveryRoadBeforeAndAfterTheSave) {
  ASSERT_TRUE(generate(300, 29));
  const QString period = QStringLiteral("2019SO");
  writePart2Table(period, QStringLiteral("1A"), {"20", "25", "25", "30"}, {"100"});
  enum class Shape { Weight0, WeightBlank, StoredZeros, Kept, NoExaminerPoints, NoExaminerPointsBlank, AllZero, Stale };
  struct Fall {
    const char* name;
    int page;
    Shape shape;
    const char* final;  // by hand; "" without a verdict
    const char* grade;  // of the final value
    const char* ppg;    // stored by an earlier save
  };
  const Fall faelle[] = {
      {"Eins Gewicht null", 1, Shape::Weight0, "81,00", "2", "51,00"},
      {"Eins Gewicht leer", 1, Shape::WeightBlank, "81,00", "2", "51,00"},
      {"Zwei Gewicht null", 2, Shape::Weight0, "81,00", "2", "51,00"},
      {"Zwei Gewicht leer", 2, Shape::WeightBlank, "81,00", "2", "51,00"},
      {"Drei neben Nullen", 3, Shape::StoredZeros, "81,00", "2", "51,00"},
      {"Zwei übernommen", 2, Shape::Kept, "74,40", "3", "44,40"},
      {"Drei null", 3, Shape::AllZero, "", "", "51,00"},
      {"Eins ohne Punkte", 1, Shape::NoExaminerPoints, "", "", "51,00"},
      {"Eins ohne Punkte leer", 1, Shape::NoExaminerPointsBlank, "", "", "51,00"},
      {"Eins veraltet", 1, Shape::Stale, "81,00", "2", "51,00"},
      {"Zwei veraltet", 2, Shape::Stale, "81,00", "2", "51,00"},
  };
  // The page of a stale shape as it stands before the save: its examiner
  // points a beside stored figures that do not follow from them.
  const auto stalePage = [](int k, const grading::PointArray& a) {
    return k == 1 ? grading::buildPage2Record(a, Exact(50), Exact::parse("40,2"), "4")
                  : grading::buildPage2Record(a, Exact(20), Exact(30), "4");
  };
  const auto verdict = [](const Fall& f) { return *f.final != 0; };
  // The area points and grades of today (empty: the area has none).
  const auto areaPoints = [](const Fall& f, int k) -> QString {
    if ((f.shape == Shape::NoExaminerPoints || f.shape == Shape::NoExaminerPointsBlank || f.shape == Shape::AllZero) &&
        k == f.page)
      return QString();
    if (f.shape == Shape::Kept && k == f.page) return QStringLiteral("18,00");
    const char* points[] = {"127,50", "51,00", "51,00", "25,50"};
    return QLatin1String(points[k - 1]);
  };
  const auto areaGrade = [&](const Fall& f, int k) -> QString {
    if (areaPoints(f, k).isEmpty()) return QString();
    return f.shape == Shape::Kept && k == f.page ? QStringLiteral("5") : QStringLiteral("2");
  };
  std::vector<Part2Examinee> people;
  for (const Fall& f : faelle) people.push_back({QString::fromUtf8(f.name), QLatin1String(f.ppg)});
  Part2Made m;
  ASSERT_NO_FATAL_FAILURE(makePart2Examinees(
      period, people, true, 9200, 882000,
      [&](size_t i, int k, const Exact& w, grading::PointArray& a, QString& record, std::array<std::optional<Exact>, 3>& parts) {
        const Fall& f = faelle[i];
        if (k != f.page) return;
        switch (f.shape) {
          case Shape::Weight0:
            record = grading::buildPage2Record(a, Exact(0), k == 1 ? Exact::parse("40,2") : Exact(51), k == 1 ? "4" : "2");
            break;
          case Shape::WeightBlank:
            record = grading::replacePage2Weight(record, QString(), QString());
            break;
          case Shape::StoredZeros:
            record = grading::buildPage2Record(a, Exact(0), Exact(0), " ");
            break;
          case Shape::Kept: {
            grading::PointArray kept;
            kept.at(1) = QStringLiteral("30");
            kept.at(2) = QStringLiteral("30");
            kept.at(3) = QStringLiteral("35");
            record = grading::buildPage2Record(kept, w, Exact(18), "6");
            parts = {Exact(30), Exact(30), Exact(35)};
            break;
          }
          case Shape::NoExaminerPoints:
            record = grading::buildPage2Record(grading::PointArray{}, Exact(0), Exact::parse("40,2"), " ");
            parts = {};
            break;
          case Shape::NoExaminerPointsBlank:
            record = grading::replacePage2Weight(grading::buildPage2Record(grading::PointArray{}, w, Exact::parse("40,2"), "4"),
                                                 QString(), QString());
            parts = {};
            break;
          case Shape::AllZero:
            for (int e = 1; e <= 3; ++e) a.at(e) = QStringLiteral("0");
            record = grading::buildPage2Record(a, w, Exact(51), "2");
            break;
          case Shape::Stale:
            record = stalePage(k, a);
            break;
        }
      },
      [&](size_t i, Table& t) {
        const bool kept = faelle[i].shape == Shape::Kept;
        if (kept) {
          ASSERT_TRUE(t.putString("G5_G", QStringLiteral(" 1  ") + field(t, "G5_G").mid(4)));
          ASSERT_TRUE(t.putString("VPJAHR", period));
        }
        ASSERT_TRUE(t.putString("WH", kept ? QStringLiteral("21") : QString()));
      },
      m));
  std::map<quint32, const Fall*> made;
  for (size_t i = 0; i < m.recs.size(); ++i) made[m.recs[i]] = &faelle[i];
  std::map<quint32, QString>& avnrOf = m.avnrOf;
  std::map<quint32, QString>& numberOf = m.numberOf;
  int run = 0;
  const auto roads = [&](const char* when, bool beforeSave) {
    SCOPED_TRACE(when);
    setTrade(QStringLiteral("1"));
    // The roads that judge a record by its final value and pass decision: the
    // window's panel, the stored record and OK, the examinee window's "Best.",
    // ODAV's line, the print program's table and its CSV form, ERGEBNISOKIMPORT,
    // the plausibility check, the CSV result export, the committee report,
    // the ODAV file, the archive's choice and the result list.
    std::vector<Examinee> all;
    for (Examinee& e : examinees())
      if (made.count(e.rec)) {
        e.label = QString::fromUtf8(made.at(e.rec)->name);
        all.push_back(e);
      }
    okImport(all);
    plausibility(all);
    csvExport(all);
    committee(all);
    odavExportRoad(all);
    archiveRoad(all);
    for (Examinee& e : all) resultList(e);
    // (A record without a verdict keeps an earlier save's OK "bestanden"
    // until it is saved again: it is named beside, never used.)
    for (Examinee& e : all)
      if (!verdict(*made.at(e.rec))) e.roads.erase(QStringLiteral("gespeichertes OK"));
    EXPECT_EQ(differences(all).toStdString(), "");
    for (const Examinee& e : all) {
      const Fall& f = *made.at(e.rec);
      for (const auto& [road, v] : e.roads) {
        if (!v.finalValue.isEmpty() && verdict(f)) {
          EXPECT_EQ(v.finalValue, QLatin1String(f.final)) << f.name << ": " << road.toStdString();
        }
        // (The stored OK is "bestanden" before the save whatever the pages give.)
        if (v.passed && road != QStringLiteral("gespeichertes OK")) {
          EXPECT_EQ(*v.passed, verdict(f)) << f.name << ": " << road.toStdString();
        }
      }
    }
    for (const char* road : {"Eingabefenster (Seiten und Tafel)", "gespeicherter Satz", "Prüflingsfenster Best.",
                             "ODAV BESTD", "Druckprogramm HOLENSDATENNEU", "ERGEBNISOKIMPORT", "CSV-Ergebnisexport",
                             "Berichtsbogen", "ODAV-Export (Datei)", "Auslagerung Bestandener (Auswahl)", "Ergebnisliste"}) {
      int judged = 0;
      for (const Examinee& e : all) judged += e.roads.count(QString::fromUtf8(road));
      EXPECT_GE(judged, 5) << road;
    }
    // The plausibility check: the records without a verdict named incomplete.
    const std::map<quint32, QString> chunks = plausibilityChunks();
    for (const auto& [rec, f] : made) {
      ASSERT_TRUE(chunks.count(rec)) << f->name;
      const QString& s = chunks.at(rec);
      EXPECT_EQ(s.contains(QStringLiteral("-BESTANDEN.")), verdict(*f)) << f->name << "\n" << s.toStdString();
      EXPECT_EQ(s.contains(QStringLiteral("die Datenerfassung Teil2 ist unvollständig")), !verdict(*f))
          << f->name << "\n" << s.toStdString();
    }
    // The committee report: each record's line and overall grade, the
    // statistics' grade table and passes.
    {
      lists::STAT_WND w(&shell);
      w.controlAs<QCheckBox>(QStringLiteral("CHK4"))->setChecked(true);
      const QVector<lists::ExamineeGrades> rows = w.HOLERESULT_LISTE(period);
      const lists::GradeStatistics st = w.HOLERESULT(period);
      std::map<int, int> grades;
      int passed = 0;
      for (const auto& [rec, f] : made) {
        int found = 0;
        for (const lists::ExamineeGrades& row : rows)
          if (row.number.left(5).trimmed() == numberOf[rec]) {
            ++found;
            EXPECT_EQ(row.result, verdict(*f) ? QStringLiteral("bestanden") : QStringLiteral("nicht kpl. erfasst")) << f->name;
            EXPECT_EQ(row.overall, verdict(*f) ? QString::fromLatin1(f->grade).toInt() : 0) << f->name;
            for (int k = 1; k <= 4; ++k)
              EXPECT_EQ(row.areas[k - 1], areaGrade(*f, k).isEmpty() ? 0 : areaGrade(*f, k).toInt()) << f->name << " Bereich " << k;
          }
        EXPECT_EQ(found, 1) << f->name;
        if (verdict(*f)) {
          ++grades[QString::fromLatin1(f->grade).toInt()];
          ++passed;
        }
      }
      ASSERT_EQ(rows.size(), qsizetype(made.size()));
      for (int g = 1; g <= 6; ++g) EXPECT_EQ(st.counts[0][g], grades[g]) << "Note " << g;
      EXPECT_EQ(st.passed, passed);
    }
    // ODAV as the user runs it: the customer order, the final value and BESTD,
    // no line without a verdict.
    {
      std::map<quint32, OdavSent> sent;
      ASSERT_NO_FATAL_FAILURE(odavSentOf(period, avnrOf, sent));
      for (const auto& [rec, f] : made) {
        const OdavSent& x = sent.at(rec);
        EXPECT_EQ(x.line.isEmpty(), !verdict(*f)) << f->name << "\n" << x.block.toStdString();
        if (!verdict(*f)) continue;
        EXPECT_EQ(x.line.value(odav::Result::PUNKTE_F - 1), QStringLiteral("127.50")) << f->name;
        EXPECT_EQ(x.line.value(odav::Result::PUNKTE - 1), QString::fromLatin1(f->final).replace(u',', u'.')) << f->name;
        EXPECT_EQ(x.line.value(odav::Result::NOTE - 1), QLatin1String(f->grade)) << f->name;
        EXPECT_EQ(x.line.value(odav::Result::BESTD - 1), QStringLiteral("J")) << f->name;
      }
    }
    // xHandwerk: a block for each record with a verdict.
    {
      QString text;
      ASSERT_NO_FATAL_FAILURE(xhwResultText(period, run, text));
      for (const auto& [rec, f] : made)
        EXPECT_EQ(text.contains(QStringLiteral("quellreferenz=\"") + avnrOf[rec] + u'"'), verdict(*f)) << f->name << ": xHandwerk";
    }
    // The CSV result export's choice.
    {
      const std::optional<QVector<quint32>> chosen = interfaces::ergebSelection(period, true);
      ASSERT_TRUE(chosen);
      for (const auto& [rec, f] : made) EXPECT_EQ(chosen->contains(rec), verdict(*f)) << f->name << ": CSV-Ergebnisexport, Auswahl";
    }
    // The ranking: Teil1+2, Note and "bestanden"; without a verdict the
    // credit alone and no grade.
    {
      QStringList names;
      for (const auto& [rec, f] : made) names << QString::fromUtf8(f->name);
      std::map<QString, std::map<int, QString>> ranked;
      ASSERT_NO_FATAL_FAILURE(rankingCells(run, names, ranked));
      for (const auto& [rec, f] : made) {
        std::map<int, QString> cells = ranked[QString::fromUtf8(f->name)];
        ASSERT_FALSE(cells.empty()) << f->name << ": Rangliste";
        if (verdict(*f)) {
          EXPECT_EQ(Exact::parse(cells[1050]), Exact::parse(QLatin1String(f->final))) << f->name << ": Rangliste Teil1+2";
          EXPECT_EQ(cells[1250], QLatin1String(f->grade)) << f->name << ": Rangliste Note";
          EXPECT_EQ(cells[1450], QStringLiteral("ja")) << f->name << ": Rangliste bestanden";
        } else {
          expectRankedWithoutVerdict(cells, f->name, beforeSave);
        }
      }
    }
    // The repeat dialog's proposal: today's points and grade of each area.
    for (const auto& [rec, f] : made) {
      checks::RepeatSetup s;
      ASSERT_NO_FATAL_FAILURE(repeatProposal(rec, f->name, s));
      for (int k = 1; k <= 4; ++k) {
        const checks::AreaRow& a = s.areas[size_t(k - 1)];
        EXPECT_EQ(a.withoutPoints, areaPoints(*f, k).isEmpty()) << f->name << ": Wiederholung Bereich " << k;
        EXPECT_EQ(a.points.trimmed(), areaPoints(*f, k)) << f->name << ": Wiederholung Bereich " << k;
        EXPECT_EQ(a.grade, areaGrade(*f, k)) << f->name << ": Wiederholung Bereich " << k;
      }
    }
  };
  roads("vor dem Speichern", true);
  // The part-2 window's save (F6) of each record as it stands.
  for (const auto& [rec, f] : made) {
    Examinee e;
    saveAsItStands(rec, period, QString::fromUtf8(f->name), e);
    EXPECT_EQ(e.roads[QStringLiteral("OK nach Speichern")].passed, std::optional<bool>(verdict(*f))) << f->name;
    if (verdict(*f)) {
      EXPECT_EQ(e.roads[QStringLiteral("Teil-2-Fenster")].finalValue, QLatin1String(f->final)) << f->name;
      EXPECT_EQ(e.roads[QStringLiteral("Satz nach Speichern")].finalValue, QLatin1String(f->final)) << f->name;
    }
  }
  roads("nach dem Speichern", false);
  // The repeats of "Drei neben Nullen" and "Zwei veraltet" (their saves
  // stored the page as it counts): area 1 repeated, the other page kept
  // with its points and its result.
  for (const auto& [rec, f] : made) {
    if (f->shape != Shape::StoredZeros && !(f->shape == Shape::Stale && f->page == 2)) continue;
    SCOPED_TRACE(f->name);
    const int k = f->page;
    const QByteArray pageField = QStringLiteral("G%1_G").arg(k).toLatin1();
    // Its record as it stood before the save, the stored zeros or the stale
    // figures beside the points.
    {
      auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
      ASSERT_TRUE(t && t->goTo(rec));
      grading::PointArray a;
      for (int e = 1; e <= 3; ++e) a.at(e) = QStringLiteral("85");
      ASSERT_TRUE(t->putString(pageField.constData(), f->shape == Shape::Stale ? stalePage(k, a)
                                                                                : grading::buildPage2Record(a, Exact(0), Exact(0), " ")));
    }
    const quint32 before = [&] {
      auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
      return t->recCount();
    }();
    WIEDER_WND w(&shell);
    ASSERT_TRUE(w.SETUP(QString::number(rec), QStringLiteral("777"))) << test::boxes().captions().join(u'|').toStdString();
    w.controlAs<QAbstractButton>(QStringLiteral("RDB2"))->click();
    const QString box = QStringLiteral("CHK%1").arg(k);
    EXPECT_FALSE(w.controlAs<QAbstractButton>(box)->isChecked()) << "the area has points";
    EXPECT_TRUE(w.control(box)->isEnabled());
    if (!w.controlAs<QAbstractButton>(QStringLiteral("CHK1"))->isChecked())
      w.controlAs<QAbstractButton>(QStringLiteral("CHK1"))->click();
    ASSERT_TRUE(w.control(QStringLiteral("PSHOK"))->isEnabled());
    w.controlAs<QAbstractButton>(QStringLiteral("PSHOK"))->click();
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    ASSERT_EQ(t->recCount(), before + 1) << test::boxes().captions().join(u'|').toStdString();
    ASSERT_TRUE(t->goTo(before + 1));
    EXPECT_EQ(field(*t, "G5_G").left(4), QStringLiteral(" 111"));
    const QString page = field(*t, pageField.constData());
    EXPECT_TRUE(grading::holdsPoints(page)) << page.toStdString();
    const grading::PageRecord stored = grading::readPageRecord(page);
    EXPECT_EQ(stored.value, Exact(51));
    EXPECT_EQ(stored.weightTextValue, Exact(20));
    EXPECT_EQ(stored.weight, Exact(20));
    EXPECT_EQ(stored.grade, QLatin1Char('2'));
    // The repeater's kept area as every road reads it.
    const grading::StoredVerdict v = grading::storedVerdict(context(QStringLiteral("1")).forRecord(*t), *t);
    EXPECT_EQ(v.pass[4 + k], Exact(51));
    EXPECT_EQ(v.weights[size_t(k)], Exact(20));
    EXPECT_EQ(v.pageGrades[size_t(k)], QStringLiteral("2"));
  }
}

// The part-1 page with both conversation phases, on every road that shows,
// stores or reads its total, before and after a save of the pages as they
// stand: the part-1 window, the stored record, the print program's record
// (its bookmarks) and its "Tabelle CSV" run (read back with Python's csv),
// and the part-1 credit. By hand (weights 10, 20, 25, 20, 25; every page
// rows 50/50 with each examiner the same points on both, phases weighing 20
// and 25):
// - pages 1 to 3: examiners 70, 73, 76, phase 1 79, 80, 80 and phase 2 80,
//   80, 80: work 219,00 of 300; the conversation row (79 x 20 + 80 x 25) /
//   45 = 79,56, 80,00, 80,00: 239,56 x 0,45 = 107,80 of 135,00; the page
//   (219,00 + 107,80) / 1,45 = 225,3793, reported as 225,38 (the examiners
//   (70 + 79 x 0,20 + 80 x 0,25) / 1,45 = 72,97, 109 / 1,45 = 75,17, 112 /
//   1,45 = 77,24), 75,13 %, grade 3; the totals 225,38 x 0,10 = 22,54 of
//   30, x 0,20 = 45,08 of 60, x 0,25 = 56,345, 56,35 of 75 (not the 56,34
//   of the unrounded 225,3793);
// - page 4: examiners 74, 75, 75, phase 1 50, 50, 59 and phase 2 56, 58,
//   67: work 224,00; the examiners' conversation 24,00, 24,50, 28,55 =
//   77,05, their averages / 0,45 53,333, 54,444, 63,444 printed 53,33,
//   54,45, 63,44 = 171,22 (each rounded alone 171,21 x 0,45 = 77,04),
//   x 0,45 = 77,05; the page (224,00 + 77,05) / 1,45 = 207,62 (the
//   examiners 98,00 / 1,45 = 67,59, 99,50 / 1,45 = 68,62, 103,55 / 1,45 =
//   71,41); x 0,20 = 41,52 of 60, 69,20 %, grade 3;
// - page 5: examiners 69, 70, 70, phase 1 50, 50, 62 and phase 2 56, 58,
//   70: work 209,00; conversation 24,00 + 24,50 + 29,90 = 78,40, averages
//   printed 53,33, 54,45, 66,44 = 174,22 (alone 174,21 x 0,45 = 78,39),
//   x 0,45 = 78,40; the page (209,00 + 78,40) / 1,45 = 198,21 (the
//   examiners 93,00 / 1,45 = 64,14, 94,50 / 1,45 = 65,17, 99,90 / 1,45 =
//   68,90); x 0,25 = 49,5525, 49,55 of 75, 66,07 %, grade 4;
// - part 1: 22,54 + 45,08 + 56,35 + 41,52 + 49,55 = 215,04 of 300 = 71,68 %,
//   grade 3, credit 71,68 x 0,4 = 28,672 = 28,67.
TEST_F(CrossRoad, ThePartOnePageWithBothConversationPhasesAddsUpOnEveryRoadBeforeAndAfterTheSave) {
  if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3"))) GTEST_SKIP() << "python3 is missing";
  ASSERT_TRUE(generate(30, 37));
  const QString period = QStringLiteral("2012SO");
  const QStringList names = {"Planung", "Montage", "Sicherheit", "Fehlersuche", "Übergabe"};
  const QStringList weights = {"10", "20", "25", "20", "25"};
  struct Seite {
    std::array<int, 3> arbeit, phase1, phase2;
    const char *faktor, *punkte, *hoechst;
    QStringList pruefer;  // the examiners' points and the page's points of 300
    const char *prozent, *note;
    const char* gespraech;  // the conversation row's columns 2 to 8
  };
  const QStringList vorne = {"72,97", "75,17", "77,24", "225,38"};
  const char* vorneGespraech = "79,56|80,00|80,00|239,56|0,45|107,80|135,00";
  const Seite seiten[] = {
      {{70, 73, 76}, {79, 80, 80}, {80, 80, 80}, "0,10", "22,54", "30,00", vorne, "75,13", "3", vorneGespraech},
      {{70, 73, 76}, {79, 80, 80}, {80, 80, 80}, "0,20", "45,08", "60,00", vorne, "75,13", "3", vorneGespraech},
      {{70, 73, 76}, {79, 80, 80}, {80, 80, 80}, "0,25", "56,35", "75,00", vorne, "75,13", "3", vorneGespraech},
      {{74, 75, 75}, {50, 50, 59}, {56, 58, 67}, "0,20", "41,52", "60,00", {"67,59", "68,62", "71,41", "207,62"},
       "69,20", "3", "53,33|54,45|63,44|171,22|0,45|77,05|135,00"},
      {{69, 70, 70}, {50, 50, 62}, {56, 58, 70}, "0,25", "49,55", "75,00", {"64,14", "65,17", "68,90", "198,21"},
       "66,07", "4", "53,33|54,45|66,44|174,22|0,45|78,40|135,00"}};
  const auto noteText = [](const char* note) { return QString(qstrcmp(note, "3") == 0 ? "befriedigend" : "ausreichend"); };
  {
    grading::WeightRecords r(32);
    for (int g = 0; g < 5; ++g)
      for (int j = 0; j < 2; ++j)
        r[g * 5 + j] = {QStringLiteral("%1.%2").arg(g + 1).arg(j + 1), QStringLiteral("Teilbereich %1.%2").arg(g + 1).arg(j + 1), "50"};
    r[25] = {"", "situative Gesprächsphase", "20"};
    r[26] = {"", "situative Gesprächsphase", "25"};
    for (int g = 0; g < 5; ++g) r[27 + g] = {QStringLiteral("GR%1").arg(g + 1), names[g], weights[g]};
    QDir().mkpath(path + period);
    ASSERT_TRUE(grading::testkit::writeWeightTable(path + period + QStringLiteral("/G1") + period + QStringLiteral("1.DBF"), r));
  }
  // The examinee as an earlier save left it (the same values as today's).
  const auto punkte = [](const Seite& s) {
    grading::PointArray a;
    for (int e = 0; e < 3; ++e) {
      a.at(e + 1) = a.at(e + 4) = QString::number(s.arbeit[size_t(e)]);
      a.at(16 + e) = QString::number(s.phase1[size_t(e)]);
      a.at(19 + e) = QString::number(s.phase2[size_t(e)]);
    }
    a.flag1 = a.flag2 = true;
    return a;
  };
  quint32 rec = 0;
  {
    auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    rec = pickRecord(*t, 0, [](Table& r) {
      return field(r, "BERUF").trimmed() == u"1" && field(r, "WH").trimmed().isEmpty() &&
             !r.getLogical(QStringLiteral("ZU1")) && !field(r, "P1").trimmed().isEmpty() &&
             !field(r, "P2").trimmed().isEmpty() && !field(r, "P3").trimmed().isEmpty();
    });
    ASSERT_GT(rec, 0u);
    ASSERT_TRUE(t->goTo(rec));
    QString ggw;
    for (int k = 1; k <= 5; ++k) {
      const Seite& s = seiten[k - 1];
      ASSERT_TRUE(t->putString(QStringLiteral("G%1").arg(k),
                               grading::buildPage1Record(punkte(s), Exact::parse(weights[k - 1]), Exact::parse(QLatin1String(s.punkte)), s.note)));
      ggw += grading::buildGgwBlock({Exact::parse(s.pruefer[0]), Exact::parse(s.pruefer[1]), Exact::parse(s.pruefer[2])});
    }
    ASSERT_TRUE(t->putString("GGW", ggw));
    ASSERT_TRUE(t->putString("JAHR", period));
    ASSERT_TRUE(t->putString("PNR", QStringLiteral("77")));
    ASSERT_TRUE(t->putString("AVNR", QStringLiteral("770077")));
    ASSERT_TRUE(t->putString("NAME", QStringLiteral("Beidephasen, Berta")));
    ASSERT_TRUE(t->putString("ANFORD", QStringLiteral("22222") + field(*t, "ANFORD").leftJustified(9).mid(5)));
    ASSERT_TRUE(t->putString("PP100", QStringLiteral("71,68")));
    ASSERT_TRUE(t->putString("PP", QStringLiteral("28,67")));
    ASSERT_TRUE(t->putString("G5_G", grading::buildCreditSaved(field(*t, "G5_G"), Exact::parse("28,67"), "3")));
    std::vector<xbase::TagDefinition> tags;
    for (const TagSpec& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) tags.push_back({path + tag.name, tag.expression});
    ASSERT_TRUE(t->createTags(tags)) << t->lastError().toStdString();
  }
  G().GCZEITQV1 = QStringLiteral("2005SO");
  QStringList opened;
  const os::OpenHook hook = os::setOpenHook([&](const QString& p) { opened << p; return true; });
  int run = 0;
  const auto roads = [&](const char* when) {
    SCOPED_TRACE(when);
    setTrade(QStringLiteral("1"));
    // The part-1 window: each page's points (its "Summe bereinigt" row) and
    // its row in the result table, the part's total and credit.
    {
      auto w = std::make_unique<ERFQV1_WND>(&shell);
      ASSERT_TRUE(w->SETUP(period));
      w->PSHSUCH(rec);
      ASSERT_EQ(w->recordNumber(), rec);
      for (int p = 1; p <= 5; ++p) {
        SCOPED_TRACE(p);
        const auto* page = w->tcPage(p);
        EXPECT_EQ(QStringList({two(page->label("TXT309")->text()), two(page->label("TXT310")->text()),
                               two(page->label("TXT311")->text()), two(page->label("TXT312")->text())}),
                  seiten[p - 1].pruefer);
        EXPECT_EQ(two(w->controlAs<QLabel>(QStringLiteral("TXT%1").arg(13 + p))->text()), QLatin1String(seiten[p - 1].punkte));
        EXPECT_EQ(two(w->controlAs<QLabel>(QStringLiteral("TXT%1").arg(29 + p))->text()), QLatin1String(seiten[p - 1].hoechst));
        EXPECT_EQ(w->controlAs<QLabel>(QStringLiteral("TXT%1").arg(7 + p))->text(), QLatin1String(seiten[p - 1].note));
      }
      EXPECT_EQ(QStringList({two(w->controlAs<QLabel>(QStringLiteral("TXT19"))->text()),
                             two(w->controlAs<QLabel>(QStringLiteral("TXT35"))->text()),
                             two(w->controlAs<QLabel>(QStringLiteral("TXT6"))->text()),
                             w->controlAs<QLabel>(QStringLiteral("TXT13"))->text(),
                             two(w->controlAs<QLabel>(QStringLiteral("TXT7"))->text())}),
                QStringList({"215,04", "300,00", "71,68", "3", "28,67"}));
      w->PSHCANCEL();
      w.reset();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The stored record: each page's total and grade, the credit.
    {
      auto t = Table::open(path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
      ASSERT_TRUE(t->goTo(rec));
      for (int p = 1; p <= 5; ++p) {
        const grading::PageRecord stored = grading::readPageRecord(field(*t, QStringLiteral("G%1").arg(p).toLatin1()));
        EXPECT_EQ(stored.value.text(2), QLatin1String(seiten[p - 1].punkte)) << "G" << p;
        EXPECT_EQ(stored.grade, QLatin1Char(*seiten[p - 1].note)) << "G" << p;
      }
      EXPECT_EQ(two(field(*t, "PP")), QStringLiteral("28,67"));
      EXPECT_EQ(two(field(*t, "PP100")), QStringLiteral("71,68"));
      const grading::Credit credit = grading::readCredit(field(*t, "G5_G"));
      EXPECT_EQ(credit.value.text(2), QStringLiteral("28,67"));
      EXPECT_EQ(credit.grade, QLatin1Char('3'));
      // The part-1 grade the other roads read beside part 2: that of the stored totals.
      EXPECT_EQ(grading::storedPart1Grade(*t), QStringLiteral("3"));
    }
    // The print program's part-1 record: points, factor, total, maximum, per
    // cent and grade of each page, the examiners adding up to the page, the
    // part and its credit.
    {
      Examinee e;
      e.rec = rec;
      e.trade = QStringLiteral("1");
      const QMap<QString, QString> marks = part1RecordMarks(e, period);
      for (int p = 1; p <= 5; ++p) {
        const QString n = QString::number(p);
        const Seite& s = seiten[p - 1];
        EXPECT_EQ(QStringList({marks["P1" + n], marks["P2" + n], marks["P3" + n], marks["S" + n], marks["F" + n],
                               marks["SF" + n], marks["M" + n], marks["XP" + n], marks["N" + n]}),
                  s.pruefer.mid(0, 4) + QStringList({s.faktor, s.punkte, s.hoechst, s.prozent, s.note}))
            << "Seite " << p;
      }
      EXPECT_EQ(QStringList({marks["SF6"], marks["M6"], marks["XP6"], marks["N6"], marks["P40"]}),
                QStringList({"215,04", "300,0", "71,68", "3", "28,67"}));
    }
    // The print program's "Tabelle CSV" of the period as the user runs it,
    // read back with Python's csv module.
    {
      base::setFixedNow(QDateTime(QDate(2012, 8, 15), QTime(10, 0, run++)));
      opened.clear();
      test::boxes().clear();
      druck::DRUCK_WND w(&shell);
      ASSERT_TRUE(w.SETUP());
      ASSERT_EQ(w.period(), period);
      ASSERT_FALSE(w.part2());
      w.PSHDRUCK();
      base::setFixedNow(QDateTime());
      ASSERT_EQ(test::boxes().captions(), QStringList{"Fertig"}) << test::boxes().shown().value(0).text.toStdString();
      ASSERT_EQ(opened.size(), 1);
      QProcess py;
      py.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import csv,sys\n"
                               "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),delimiter=';',strict=True))\n"
                               "i=[k for k,r in enumerate(rows) if r[0]=='770077'][0]\n"
                               "for r in rows[i+2:i+13]: print('|'.join(r))\n"),
                opened[0]});
      ASSERT_TRUE(py.waitForFinished(60000));
      ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
      const QStringList rows = QString::fromUtf8(py.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
      ASSERT_EQ(rows.size(), 11) << rows.join(u'\n').toStdString();
      for (int p = 1; p <= 5; ++p) {
        const Seite& s = seiten[p - 1];
        const int work = s.arbeit[0] + s.arbeit[1] + s.arbeit[2];
        EXPECT_EQ(rows[2 * p - 2], QStringLiteral("%1|%2,00|%3,00|%4,00|%5,00|1,00|%5,00|300,00| |%6| | | | | ")
                                       .arg(names[p - 1])
                                       .arg(s.arbeit[0])
                                       .arg(s.arbeit[1])
                                       .arg(s.arbeit[2])
                                       .arg(work)
                                       .arg(s.pruefer[3]));
        EXPECT_EQ(rows[2 * p - 1], QStringLiteral("sit.GesprPhase|%1|%2|%3|%4|%5|%6|%7| ")
                                       .arg(QLatin1String(s.gespraech), QLatin1String(s.faktor), QLatin1String(s.punkte),
                                            QLatin1String(s.hoechst), QLatin1String(s.prozent), QLatin1String(s.note),
                                            noteText(s.note)));
      }
      EXPECT_EQ(rows[10], QStringLiteral("Teil 1|0,40|28,67| | | | | | |215,04|300,00|71,68|3|befriedigend| "));
      QFile::remove(opened[0]);
    }
  };
  roads("vor dem Speichern");
  // The part-1 window's save of the pages as they stand.
  savePart1AsItStands(rec, QStringLiteral("1"), period);
  roads("nach dem Speichern");
  os::setOpenHook(hook);
}
