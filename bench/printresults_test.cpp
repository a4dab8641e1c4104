// The print program's result table (HOLENSDATEN) against the grading engine
// of the entry windows, for every examinee of generated periods: page rows,
// part results, the final value and the pass marks.
// The print program's table first: the pass decision's ERGEBNIS function would hide its name.
#include "printprogram/holensdaten.h"
#include "printprogram/fillers.h"

#include "gradingdata.h"

#include "grading/examinee.h"
#include "grading/grades.h"
#include "grading/pagerecords.h"
#include "grading/weights.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

using qv::grading::Exact;

// A number text as the result table writes it: two decimals ("" and "x" are 0).
QString zwei(const QString& text) { return Exact::parse(text).text(2); }

// What a row's per cent must be beside the engine's per cent: that of the
// row's points and maximum as printed, where it reads as the grade printed
// beside it; at a grade limit, where it would read as another grade, the
// engine's. Either way within two cents of the engine's.
QString prozentDerZeile(const class qv::ERGEBNIS& R, int r, const QString& engine) {
  const Exact max = Exact::parse(R(r, 11)), exakt = Exact::parse(engine);
  if (!(max > Exact())) return zwei(engine);
  const Exact gezeigt = (Exact::parse(R(r, 10)) * Exact(100) / max).rounded(2);
  const Exact abstand = gezeigt - exakt;
  if (abstand > Exact::fraction(2, 100) || abstand < -Exact::fraction(2, 100)) return QStringLiteral("weiter als 0,02");
  const QString note = R(r, 13).trimmed();
  return note.isEmpty() || qv::NOTE(gezeigt, 1).trimmed() == note ? gezeigt.text(2) : zwei(engine);
}

struct Abdeckung {
  int teil1 = 0, teil2 = 0, befreit = 0, behalten = 0, muendlich = 0, kunden = 0, alt = 0;
  int bestanden = 0, durchgefallen = 0;
  int befreitZeilen = 0;  // weighted rows of exempt examinees checked
  int befreitEndwerte = 0;  // exempt examinees of trades 1 to 5 whose rows 12 + 13 were added up
  std::array<int, 8> berufe{};
  std::array<int, 4> phasen{};  // part-1 pages by conversation flags: FF, TF, FT, TT
};

class Vergleich {
public:
  Vergleich(int seed, Abdeckung* abdeckung) : seed_(seed), a_(abdeckung) {}

  void examinee(const qv::grading::GradingContext& base, const qv::xbase::Table& t) {
    using namespace qv;
    const grading::ExamineeGrade g = grading::gradeExaminee(base, t);
    // The print program grades with the program's trade: here the examinee's.
    grading::GradingContext rc = base.forRecord(t);
    rc.currentTrade = g.trade;
    wer_ = QStringLiteral("Lauf %1, Satz %2 (%3, Beruf %4)").arg(seed_).arg(g.recNo).arg(g.name, g.trade);
    const bool it = rc.itTrade();
    ++a_->berufe[static_cast<size_t>(g.trade.toInt())];

    if (g.part1 && g.panel1.total().filled()) {
      ++a_->teil1;
      const druck::NSDATEN d = druck::nsDatenAusSatz(t, false);
      for (const QString& s : d.SEITE)
        if (s.size() >= grading::kFlag2Col)
          ++a_->phasen[static_cast<size_t>((s[grading::kFlag1Col - 1] == u'T') + 2 * (s[grading::kFlag2Col - 1] == u'T'))];
      const class qv::ERGEBNIS R =
          druck::HOLENSDATEN(d, false, it ? QStringLiteral("6") : QStringLiteral("1"), false,
                             druck::gruppenQuelle(rc, t.getString(QStringLiteral("JAHR")).trimmed(), false))
              .R;
      for (int k = 1; k <= 5; ++k) {
        const grading::PanelRow& p = g.panel1.page(k);
        const QString seite = QStringLiteral("Teil 1 Seite %1 ").arg(k);
        gleich(seite + "Punkte", R(2 * k, 10), zwei(p.points));
        gleich(seite + "Höchstpunkte", R(2 * k, 11), zwei(p.max));
        gleich(seite + "%Punkte", R(2 * k, 12), prozentDerZeile(R, 2 * k, g.pages1[static_cast<size_t>(k - 1)].percent));
        gleich(seite + "Note", R(2 * k, 13), p.grade);
      }
      // The record's page points ("S1".."S5") as the fillers put them into the document.
      if (!it) {
        BERUFSANGABEN beruf;
        beruf.cBeruf = g.trade;
        const TEXTMARKEN marken = NIEDERSCHRIFT_PAARE(PRUEFLING{}, R, false, false, beruf);
        for (int k = 1; k <= 5; ++k) {
          const QString name = QStringLiteral("S%1").arg(k);
          QString text;
          for (const auto& m : marken)
            if (m.first == name) text = m.second;
          const QString sum = g.pages1[static_cast<size_t>(k - 1)].sum;
          if (!sum.trimmed().isEmpty()) gleich(QStringLiteral("Niederschrift Teil 1 ") + name, text, zwei(sum));
          // Each examiner's points of the page ("P<examiner><page>") as the page shows them.
          for (int e = 1; e <= 3; ++e) {
            const QString pruefer = QStringLiteral("P%1%2").arg(e).arg(k);
            QString wert;
            for (const auto& m : marken)
              if (m.first == pruefer) wert = m.second;
            gleich(QStringLiteral("Niederschrift Teil 1 ") + pruefer, wert,
                   g.pages1[static_cast<size_t>(k - 1)].result[44 + e].text(2));
          }
        }
      }
      gleich("Teil 1 Punkte", R(11, 10), zwei(g.panel1.total().points));
      gleich("Teil 1 %Punkte", R(11, 12), zwei(g.panel1.total().percent));
      gleich("Teil 1 Note", R(11, 13), g.panel1.total().grade);
      gleich("Teil 1 Anrechnung", R(11, 3), zwei(g.credit));
    }

    if (g.part2 && g.panel2.totals()) {
      ++a_->teil2;
      const druck::NSDATEN d = druck::nsDatenAusSatz(t, true);
      if (g.exempt) ++a_->befreit;
      if (g.kunden && !it) ++a_->kunden;
      else ++a_->alt;
      for (int k = 1; k <= 4; ++k) {
        if (grading::repeatKept(d.G5_G, k)) ++a_->behalten;
        if (d.SEITE[static_cast<size_t>(k - 1)].mid(grading::kFlag1Col - 1, 1) == u"T") ++a_->muendlich;
      }
      const druck::NSERGEBNIS out = druck::HOLENSDATEN(
          d, true, it ? QStringLiteral("6") : QStringLiteral("1"), false, druck::gruppenQuelle(rc, t.getString(QStringLiteral("JAHR_G")).trimmed(), true));
      const class qv::ERGEBNIS& R = out.R;
      const grading::Part2Panel& p = g.panel2;
      for (int k = 1; k <= 4; ++k) {
        const int zeile = k == 1 ? (it ? 4 : 3) : (it ? 2 * k + 2 : 2 * k + 1);
        const QString seite = QStringLiteral("Teil 2 Seite %1 ").arg(k);
        if (k == 4 && g.exempt) {
          gleich(seite + "Note", R(zeile, 13), QStringLiteral("X"));
          continue;
        }
        gleich(seite + "%Punkte", R(zeile, 12), prozentDerZeile(R, zeile, g.pages2[static_cast<size_t>(k - 1)].percent));
        gleich(seite + "Note", R(zeile, 13), p.page(k).grade);
      }
      const int teil2 = it ? 12 : 11;
      // The per cent of the part-2 window with the grade of its points (exempt
      // from WiSo: of what can be reached), whatever per cent is printed
      // beside it: the grade key over the points of 300.
      const grading::PanelRow& teil2Zeile = p.total();
      // Area 1 without points: no verdict, no part-2 result and no final
      // value printed (the rows' sums alone).
      const bool ohne = !p.page(1).filled();
      gleich("Teil 2 %Punkte", R(teil2, 12), ohne ? QStringLiteral(" ") : zwei(teil2Zeile.percent));
      gleich("Teil 2 Note", R(teil2, 13), teil2Zeile.grade);
      if (g.exempt && teil2Zeile.filled())
        gleich("Teil 2 Note zu den Punkten", R(teil2, 13),
               NOTE(Exact::parse(teil2Zeile.points) * Exact(300) / Exact::parse(teil2Zeile.max)));
      const bool bestanden = p.passed();
      ++(bestanden ? a_->bestanden : a_->durchgefallen);
      gleich("bestanden", out.lGesamtBestanden ? "ja" : "nein", bestanden ? "ja" : "nein");
      if (!it) {
        // The two shares add up to the final value printed (Teil 1 + Gesamtergebnis
        // column 3 = column 12). Exempt from WiSo both have three decimals: the
        // part-2 share printed is the rest of the final value, at most a cent
        // beside the share rounded alone; otherwise the share rounded.
        if (!ohne) gleich("Zeilen 12 + 13 = Endwert", (Exact::parse(R(12, 3)) + Exact::parse(R(13, 3))).text(2), R(13, 12));
        if (g.exempt && !ohne) {
          const Exact beside = Exact::parse(R(13, 3)) - Exact::parse(p.part2Share()).rounded(2);
          gleich("Anteil Teil 2 (auf den Cent)", beside <= Exact::fraction(1, 100) && beside >= -Exact::fraction(1, 100)
                                                     ? QStringLiteral("ja") : R(13, 3),
                 QStringLiteral("ja"));
          ++a_->befreitEndwerte;
        } else {
          gleich("Anteil Teil 2", R(13, 3), ohne ? QStringLiteral(" ") : zwei(p.part2Share()));
        }
        gleich("Anrechnung Teil 1", R(12, 3), zwei(grading::part2Credit(t.getString(QStringLiteral("PP")),
                                                                          grading::storedVerdict(rc, t).reach)));
        gleich("Endwert", R(13, 12), ohne ? QStringLiteral(" ") : zwei(p.finalValue()));
        gleich("Teil 2 bestanden", out.lTeil2Bestanden ? "ja" : "nein", g.pass.part2Passed() ? "ja" : "nein");
        // Without totals (an area of block 2 without points) or without
        // points in area 1 there is no verdict of today: "nicht kpl.
        // erfasst", not "nicht bestanden".
        const QString nicht =
            p.totals() && p.page(1).filled() ? QStringLiteral("nicht bestanden") : QStringLiteral("nicht kpl. erfasst");
        gleich("Teil 2 Text", R(11, 14), g.pass.part2Passed() ? NOTETEXT(teil2Zeile.grade) : nicht);
        gleich("Teil 2 NW", R(11, 15), g.pass.part2Passed() && teil2Zeile.grade.toInt() < 5 ? "X" : " ");
        gleich("Gesamt Text", R(13, 14), bestanden ? NOTETEXT(R(13, 13)) : nicht);
        gleich("Gesamt NW", R(13, 15), bestanden ? "X" : " ");
        // The customer order's marks follow its criterion.
        if (!g.pass.order)
          for (int r = 1; r <= 3; ++r) gleich(QStringLiteral("NW Zeile %1").arg(r), R(r, 15), " ");
      } else {
        gleich("Gesamt Text", R(12, 14),
               bestanden ? NOTETEXT(p.total().grade)
                         : (p.totals() && p.page(1).filled() ? QStringLiteral("nicht bestanden")
                                                              : QStringLiteral("nicht kpl. erfasst")));
      }
      // Exempt from WiSo every weighted row multiplies out as printed: its
      // weight (at most four decimals) times its value gives its share at
      // 0,01 (the Gesamtergebnis row's value is the part-2 per cent of row 11).
      if (g.exempt) {
        struct Zeile {
          int zeile, wert;
        };
        const std::vector<Zeile> zeilen = it ? std::vector<Zeile>{{4, 4}, {11, 11}}
                                             : std::vector<Zeile>{{3, 3}, {10, 10}, {12, 12}, {13, 11}};
        for (const Zeile& z : zeilen) {
          const QString gewicht = R(z.zeile, 2).trimmed(), wert = R(z.wert, 12).trimmed(), anteil = R(z.zeile, 3).trimmed();
          if (gewicht.isEmpty() || wert.isEmpty() || anteil.isEmpty()) continue;
          ++a_->befreitZeilen;
          const QString was = QStringLiteral("Zeile %1: %2 x %3 = %4").arg(z.zeile).arg(gewicht, wert, anteil);
          const qsizetype stellen = gewicht.contains(u',') ? gewicht.size() - gewicht.indexOf(u',') - 1 : 0;
          gleich(was + " (Stellen)", stellen <= 4 ? QStringLiteral("höchstens 4") : QString::number(stellen),
                 QStringLiteral("höchstens 4"));
          gleich(was, (Exact::parse(gewicht) * Exact::parse(wert)).text(2), Exact::parse(anteil).text(2));
        }
      }
    }
  }

  int fehler() const { return fehler_; }

private:
  void gleich(const QString& was, const QString& druck, const QString& bewertung) {
    const QString b = bewertung.isEmpty() ? QStringLiteral(" ") : bewertung;
    if (druck == b) return;
    if (++fehler_ <= 25)
      ADD_FAILURE() << qPrintable(wer_) << ": " << qPrintable(was) << " Druck \"" << qPrintable(druck)
                    << "\", Bewertung \"" << qPrintable(b) << "\"";
  }

  int seed_;
  Abdeckung* a_;
  QString wer_;
  int fehler_ = 0;
};

// Only the second conversation phase on a page: every fourth page that had
// both loses its first phase, so that all four pairs of flags occur whatever
// the generator writes. Both roads grade the changed record.
bool nurZweitePhase(const QString& dbf, QString* error) {
  auto t = qv::xbase::Table::open(dbf, {qv::xbase::Driver::Cdx, true, false}, error);
  if (!t) return false;
  int n = 0;
  for (t->goTop(); !t->eof(); t->skip())
    for (int k = 1; k <= 5; ++k) {
      const QString field = QStringLiteral("G%1").arg(k);
      const qv::grading::PageRecord r = qv::grading::readPageRecord(t->getString(field));
      if (!r.points.flag1 || !r.points.flag2 || ++n % 4 != 0) continue;
      qv::grading::PointArray p = r.points;
      p.flag1 = false;
      for (int i = 16; i <= 18; ++i) p.at(i).clear();
      if (!t->putString(field, qv::grading::buildPage1Record(p, r.weight, r.value, QString(r.grade)))) {
        if (error) *error = t->lastError();
        return false;
      }
    }
  return true;
}

// Three generated periods of examinees: every one of them as the print
// program computes it and as the entry grading does.
TEST(DruckErgebnisse, GleichDerBewertungDerErfassung) {
  Abdeckung abdeckung;
  for (int seed = 1; seed <= 3; ++seed) {
    qv::resetGlobals();
    qv::SETDEFAULTDRIVER("DBFCDX");
    // The generator writes some 400 weighting tables a run, each synced to
    // disk: in memory where the system offers a memory file system.
    const bool shm = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    QTemporaryDir dir(shm ? QStringLiteral("/dev/shm/qv_druck_XXXXXX") : QDir::tempPath() + "/qv_druck_XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const qv::bench::DataPath target{dir.path(), qv::xbase::Driver::Cdx, 400};
    QString error;
    ASSERT_TRUE(qv::bench::generateDataPath(target, &error, false)) << qPrintable(error);
    qv::bench::GradingOptions options;
    options.seed = static_cast<quint32>(seed);
    options.edgeCases = true;
    ASSERT_TRUE(qv::bench::generateGradingData(target, options, &error)) << qPrintable(error);
    ASSERT_TRUE(nurZweitePhase(dir.filePath("DEVUDAZI.DBF"), &error)) << qPrintable(error);
    qv::G().GCDATENPFAD = dir.path() + u'/';

    qv::grading::GradingContext ctx;
    ctx.dataPath = qv::G().GCDATENPFAD;
    ctx.weights = std::make_shared<qv::grading::CachedWeightSource>();
    auto t = qv::xbase::Table::open(dir.filePath("DEVUDAZI.DBF"), {qv::xbase::Driver::Cdx, false, true});
    ASSERT_TRUE(t);
    Vergleich v(seed, &abdeckung);
    for (t->goTop(); !t->eof(); t->skip()) v.examinee(ctx, *t);
    EXPECT_EQ(v.fehler(), 0) << "Lauf " << seed;
    EXPECT_TRUE(qv::test::boxes().shown().isEmpty()) << qPrintable(qv::test::boxes().shown().front().text);
  }
  // What the periods hold: both parts, every trade, the exemption, kept
  // areas, oral examinations, both regulations, both decisions and the four
  // pairs of conversation flags.
  EXPECT_GT(abdeckung.teil1, 300);
  EXPECT_GT(abdeckung.teil2, 300);
  for (int b = 1; b <= 7; ++b) EXPECT_GT(abdeckung.berufe[static_cast<size_t>(b)], 0) << b;
  EXPECT_GT(abdeckung.befreit, 0);
  EXPECT_GT(abdeckung.befreitZeilen, 3 * abdeckung.befreit);
  EXPECT_GT(abdeckung.befreitEndwerte, 0);
  EXPECT_GT(abdeckung.behalten, 0);
  EXPECT_GT(abdeckung.muendlich, 0);
  EXPECT_GT(abdeckung.kunden, 0);
  EXPECT_GT(abdeckung.alt, 0);
  EXPECT_GT(abdeckung.bestanden, 0);
  EXPECT_GT(abdeckung.durchgefallen, 0);
  for (int f = 0; f < 4; ++f) EXPECT_GT(abdeckung.phasen[static_cast<size_t>(f)], 0) << f;
}

} // namespace
