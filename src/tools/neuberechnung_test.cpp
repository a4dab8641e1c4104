// The recalculation protocol: which examinees of a period and part are
// listed and with which findings, the weighting table of each record's own
// trade and regulation, one notice per missing table, no write to the
// examinee table, a stale cancel flag and a cancel during the run.
#include "grading/grading_testing.h"
#include "platform/base/clock.h"
#include "shell/shell_testing.h"
#include "tools/neuberechnung.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTimer>

using namespace qv;
using grading::WeightRecords;

namespace {

// Points "10" in the first n slots, the rest empty.
QString page(int n) {
  // Each of the 21 slots is three characters wide. A filled slot is " 10" and an empty one is
  // three spaces, so page(3) is nine filled characters followed by 54 spaces.
  QString r;
  for (int i = 0; i < 21; ++i) r += (i < n ? QStringLiteral("10") : QString()).rightJustified(3);
  return r;
}

class Recalc : public grading::testkit::DataPathTest {
protected:
  std::shared_ptr<xbase::Table> table;
  QStringList controls;
  bool busy = false;
  void SetUp() override {
    DataPathTest::SetUp();
    G().GCBERUF = QStringLiteral("2");
    G().GCTEMPPFAD = dir.path() + QStringLiteral("/tmp/");
    QDir().mkpath(G().GCTEMPPFAD);
    // A fixed clock makes the protocol's file name and header date predictable.
    base::setFixedNow(QDateTime(QDate(2026, 5, 4), QTime(9, 8, 7)));
    // Group 1 weighs three sub-areas, groups 2 to 5 one each.
    for (const char* name : {"2024SO/G12024SO2", "2024SO/G22024SO2A"}) {
      // 32 rows pass the at-least-31 check in RecalcWeights::of.
      WeightRecords r(32);
      for (int i = 0; i < 3; ++i) r[i][2] = QStringLiteral("30");
      for (int g = 2; g <= 5; ++g) r[5 * g - 5][2] = QStringLiteral("100");
      for (int g = 0; g < 5; ++g) r[27 + g][2] = QStringLiteral("20");
      ASSERT_TRUE(grading::testkit::writeWeightTable(dir.filePath(QString::fromLatin1(name) + ".DBF"), r));
    }
    // The fixture keeps DEVUDAZI open for add(); run() closes it before the tool opens its own
    // copy.
    table = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
  }
  void TearDown() override {
    if (table) table->close();
    base::setFixedNow({});
    DataPathTest::TearDown();
  }
  void add(const char* name, const char* trade, const QStringList& pages, const char* ggw, const char* pp,
           const char* pp100 = "", const char* jahr = "2024SO", bool part2 = false, bool vneu = true) {
    ASSERT_TRUE(table->appendBlank());
    table->putString("NAME", name);
    table->putString("AVNR", QStringLiteral("A-%1").arg(table->recNo()));
    table->putString("BERUF", trade);
    table->putLogical("VNEU", vneu);
    table->putString(part2 ? "JAHR_G" : "JAHR", jahr);
    for (int i = 0; i < pages.size(); ++i)
      table->putString(QStringLiteral("G%1%2").arg(i + 1).arg(part2 ? "_G" : ""), pages[i]);
    table->putString(part2 ? "GGW_G" : "GGW", ggw);
    table->putString(part2 ? "PP_G" : "PP", pp);
    table->putString("PP100", pp100);
  }
  // The callback logs "aus" and "an", so the test can check that controls were disabled and
  // re-enabled exactly once.
  RecalcRun run(const QString& period, bool part2, test::StandInShell& shell) {
    if (table) table->close();
    table.reset();
    return PSHERGEBNISSE(&shell, period, part2, [this](bool on) { controls << (on ? "an" : "aus"); }, busy);
  }
  static QString read(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(f.readAll());  // the expected texts are plain ASCII apart from ü and ä
  }
  // A SHA-1 of the table file taken before and after shows the run wrote nothing to it.
  QByteArray digest() {
    QFile f(dir.filePath("DEVUDAZI.DBF"));
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
  }
};

TEST_F(Recalc, ListsIncompleteAndUncalculatedExamineesOfPartOne) {
  const QStringList full = {page(9), page(3), page(3), page(3), page(3)};
  QStringList gap = full;
  gap[1] = page(2);
  add("Voll", "2", full, "x", "50,00", "80,00");   // nothing missing
  add("Luecke", "2", gap, "", "");                 // page 2 incomplete
  add("Ohne", "2", full, "", "");                  // sums and points missing
  add("Hundert", "2", full, "", "55,00");          // sums and the full-scale result missing
  add("Fremd", "3", full, "", "");                 // trade 3 has no table
  add("Fremd2", "3", full, "", "");
  add("Anders", "2", gap, "", "", "", "2024WI");   // another period
  const QByteArray before = digest();
  test::StandInShell shell;
  const RecalcRun r = run(QStringLiteral("2024SO"), false, shell);
  ASSERT_TRUE(r.ran);
  // The five entries are Luecke, Ohne, Hundert, Fremd and Fremd2. Voll has GGW filled, and Anders
  // belongs to 2024WI.
  EXPECT_EQ(r.entries, 5);
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(QFileInfo(r.protocol).fileName(), "Prot_Neuberechnung_20260504_09_08_07.txt");
  const QString expected = QString::fromUtf8(
      "Die Neuberechnung in dieser Methode ist noch in der Entwicklung, bitte rechnen Sie auf Grundlage des "
      "Protokolls derweil noch einzeln über T1/T2 Dialog !\r\n\r\n"
      "Protokoll zur Neuberechnung\r\n04.05.2026 Zeit:09:08:07\r\n2024SO Teil 1\r\n"
      "\r\nPrüfling >Luecke< mit AVNr. >A-2<  - die Datenerfassung Teil1 ist unvollständig. Keine Berechnung möglich."
      "\r\nPrüfling >Ohne< mit AVNr. >A-3<  - Datenerfassung komplett, die Teil1-Ergebnisse im Feld GGW fehlen. "
      "Berechnung möglich. , Punkte Teil1 fehlen."
      "\r\nPrüfling >Hundert< mit AVNr. >A-4<  - Datenerfassung komplett, die Teil1-Ergebnisse im Feld GGW fehlen. "
      "Berechnung möglich. , 100 Punkte-Ergebnis Teil1 fehlt."
      "\r\nPrüfling >Fremd< mit AVNr. >A-5<  - Gruppendefinitionsdatei fehlt für den Zeitraum der Prüfung. "
      "\r\nPrüfling >Fremd2< mit AVNr. >A-6<  - Gruppendefinitionsdatei fehlt für den Zeitraum der Prüfung. "
      "\r\n\r\nEs wurden im Zeitraum 2024SO im Teil1 >5< Prüflinge mit unberechneten Werten gefunden.");
  // read() decodes one byte per character, so this comparison holds only when the protocol stores
  // ü and ä as Latin-1 bytes.
  EXPECT_EQ(QString::fromLatin1(expected.toLatin1()), read(r.protocol));
  // One notice for the missing table although two records need it.
  EXPECT_EQ(test::boxes().captions().count("HoleGruppe"), 1);
  EXPECT_EQ(digest(), before) << "the tool writes nothing into the examinee table";
  // Controls go off once at the start and on once at the end.
  EXPECT_EQ(controls, (QStringList{"aus", "an"}));
  EXPECT_FALSE(busy);
  EXPECT_FALSE(G().GLABBRUCH) << "a missing table does not stop the run";
}

// Befreit has sums set and is not listed. Alt has VNEU false, needs a 2025WI table without "A"
// that does not exist, and gets the missing-table notice. Befreit2's exempt page passes, but its
// empty GGW_G lists it, for two entries in all.
TEST_F(Recalc, PartTwoPassesExemptPagesAndUsesTheRecordsRegulation) {
  const QStringList full = {page(9), page(3), page(3), page(3)};
  QStringList exempt = full;
  exempt[1] = QStringLiteral("F");
  add("Befreit", "2", exempt, "x", "60,00", "", "2025WI", true);
  add("Alt", "2", full, "x", "60,00", "", "2025WI", true, false);  // regulation 2003: no table without "A"
  add("Befreit2", "2", exempt, "", "", "", "2025WI", true);
  // Only the "A" table is written, so only records with VNEU set find one.
  for (const char* name : {"2025WI/G22025WI2A"}) {
    WeightRecords w(32);
    for (int i = 0; i < 3; ++i) w[i][2] = QStringLiteral("30");
    for (int g = 2; g <= 4; ++g) w[5 * g - 5][2] = QStringLiteral("100");
    ASSERT_TRUE(grading::testkit::writeWeightTable(dir.filePath(QString::fromLatin1(name) + ".DBF"), w));
  }
  G().GLABBRUCH = true;  // left over from an earlier cancel: the run still goes through
  test::StandInShell shell;
  const RecalcRun r = run(QStringLiteral("2025WI"), true, shell);
  EXPECT_EQ(r.entries, 2);
  const QString text = read(r.protocol);
  EXPECT_TRUE(text.contains(QString::fromLatin1(QString::fromUtf8("Prüfling >Alt< mit AVNr. >A-2<  - Gruppendefinitionsdatei").toLatin1())));
  EXPECT_TRUE(text.contains(QString::fromLatin1(QString::fromUtf8(
      "Prüfling >Befreit2< mit AVNr. >A-3<  - Datenerfassung komplett, die Teil2-Ergebnisse im Feld GGW_G fehlen. "
      "Berechnung möglich. , Punkte Teil2 fehlen.\r\n").toLatin1())));
  EXPECT_FALSE(text.contains(QStringLiteral(">Befreit<")));
}

TEST_F(Recalc, CancelDuringTheRunSaysSoAndNoPeriodGivesKeine) {
  add("Ohne", "2", {page(9), page(3), page(3), page(3), page(3)}, "", "");
  test::StandInShell shell;
  // The zero-delay timer fires in the first pumpEvents call, before the only record is checked.
  // The count therefore stays 0, the summary says "keine", and the cancel line follows.
  QTimer::singleShot(0, [] { G().GLABBRUCH = true; });
  const RecalcRun r = run(QStringLiteral("2024SO"), false, shell);
  EXPECT_TRUE(r.cancelled);
  EXPECT_TRUE(read(r.protocol).endsWith(QString::fromLatin1(QString::fromUtf8(
      "Es wurden im Zeitraum 2024SO im Teil1 keine Prüflinge mit unberechneten Werten gefunden.\r\n"
      "Der Lauf wurde abgebrochen: die folgenden Prüflinge wurden nicht mehr geprüft.").toLatin1())));
  // The flag is cleared for the second run. No record has period 2019SO, so that run lists nobody.
  G().GLABBRUCH = false;
  EXPECT_EQ(run(QStringLiteral("2019SO"), false, shell).entries, 0);
}

} // namespace
