// The points import over a swap-out folder in the layout the examinee window
// writes, under both drivers: matching, the two result sets, the notes of a
// second run, the task tables (exact key, one question, bad periods) and the
// refusals before anything is written.
#include "interfaces/points/pointsimport.h"
#include "interfaces/points/punkteimp_wnd.h"

#include "interfaces/importlist.h"
#include "platform/base/clock.h"
#include "records/such_wnd.h"
#include "platform/xbase/table.h"
#include "platform/xbase/xbase_testing.h"
#include "settings/globals.h"
#include "settings/tradefiles.h"
#include "tables/attempts_testing.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "platform/os/datagate.h"
#include "testsupport/colleague.h"
#include "testsupport/screenshot.h"
#include "testsupport/otheruser.h"
#include "testsupport/testenv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::points;

namespace {

using Record = QMap<QString, QString>;

const QChar kDel(127);

class PointsImport : public ::testing::TestWithParam<xbase::Driver> {
protected:
  void SetUp() override {
    base::setFixedNow(QDateTime(QDate(2026, 12, 10), QTime(9, 5, 7)));
    tables::setRetryWait([] {});
    test::boxes().clear();
    SETDEFAULTDRIVER(GetParam() == xbase::Driver::Ntx ? QStringLiteral("DBFNTX") : QStringLiteral("DBFCDX"));
    G().GCDATENPFAD = dir.path() + QStringLiteral("/daten/");
    G().GCTEMPPFAD = dir.path() + QStringLiteral("/");
    G().GCBERUF = QStringLiteral("1");
    QDir().mkpath(G().GCDATENPFAD);
    // The examinee table with its tags.
    write(G().GCDATENPFAD + "DEVUDAZI.DBF",
          {{{"AVNR", "1234"}, {"NAME", "Adler, Anna"}, {"JAHR", "2024SO"}, {"PNR", "11"}, {"JAHR_G", "2025WI"}, {"PNR_G", "21"}},
           {{"AVNR", "7777"}, {"NAME", "Zu"}, {"JAHR", "2024SO"}, {"PNR", "13"}, {"ZU1", "T"}},
           {{"AVNR", "8888"}, {"NAME", "Anders"}, {"JAHR", "2024SO"}, {"PNR", "99"}},
           {{"AVNR", "9999"}, {"NAME", "Leer"}, {"JAHR", "2024SO"}, {"PNR", "16"}},
           {{"AVNR", "4444"}, {"NAME", "Pfad"}, {"JAHR", "../.."}, {"PNR", "17"}}},
          true);
    // The swap-out table "AUS_ALLE_T1" and its task tables.
    swap = dir.path() + QStringLiteral("/aus/AUS_ALLE_T1.DBF");
    QDir().mkpath(dir.path() + "/aus");
    write(swap,
          {{{"AVNR", "1234"}, {"NAME", "Adler, Anna"}, {"JAHR", "2024SO"}, {"PNR", "11"}, {"JAHR_G", "2025WI"}, {"PNR_G", "21"},
            {"P1", "Prüfer A"}, {"G1", "1111"}, {"PP100", "82,50"}, {"PP", "33,00"}, {"GGW", "12,50"},
            {"PP_G", "61,00"}, {"GGW_G", "7,00"}, {"OK", "T"}},
           {{"AVNR", "7777"}, {"NAME", "Zu"}, {"JAHR", "2024SO"}, {"PNR", "13"}, {"PP", "10"}},
           {{"AVNR", "123"}, {"NAME", "Kurz"}, {"JAHR", "2024SO"}, {"PNR", "12"}, {"PP", "10"}},
           {{"AVNR", "8888"}, {"NAME", "Anders"}, {"JAHR", "2024SO"}, {"PNR", "15"}, {"PP", "10"}},
           {{"AVNR", "9999"}, {"NAME", "Leer"}, {"JAHR", "2024SO"}, {"PNR", "16"}},
           {{"AVNR", "4444"}, {"NAME", "Pfad"}, {"JAHR", "../.."}, {"PNR", "17"}}},
          false);
    const QString tabs = dir.path() + "/aus/2024SO_AUS_ALLE_T1/Tabellen/1_EnGeb/";
    QDir().mkpath(tabs);
    own = QStringLiteral("P24SO1QV1S1_AdlerAnna") + kDel + QStringLiteral("1234.TAB");
    test::writeFile(tabs + own, "own");
    test::writeFile(tabs + QStringLiteral("P24SO1QV1S1_AdlerAnna") + kDel + QStringLiteral("12345.TAB"), "other");
    test::writeFile(tabs + QStringLiteral("P24SO1QV1_LEER.TAB"), "master");
    QDir().mkpath(dir.path() + "/aus/2025WI_AUS_ALLE_T1/Tabellen/1_EnGeb");
    test::writeFile(dir.path() + "/aus/2025WI_AUS_ALLE_T1/Tabellen/1_EnGeb/P25WI1QV2S1_AdlerAnna" + kDel + "1234.TAB", "t2");
  }
  void TearDown() override {
    base::setFixedNow(QDateTime());
    tables::setRetryWait({});
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    resetGlobals();
  }
  void write(const QString& path, const QVector<Record>& records, bool tags) {
    ASSERT_TRUE(xbase::Table::create(path, DBSTRUC_DEVUDAZI(), GetParam()));
    auto t = xbase::Table::open(path, {GetParam(), true, false});
    ASSERT_TRUE(t);
    for (const Record& r : records) {
      ASSERT_TRUE(t->appendBlank());
      for (auto it = r.begin(); it != r.end(); ++it) {
        if (it.key() == "OK" || it.key().startsWith("ZU")) { ASSERT_TRUE(t->putLogical(it.key(), it.value() == "T")); }
        else ASSERT_TRUE(t->putString(it.key(), it.value())) << it.key().toStdString();
      }
    }
    if (tags) {
      std::vector<xbase::TagDefinition> defs;
      for (const auto& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) defs.push_back({QFileInfo(path).path() + "/" + tag.name, tag.expression});
      ASSERT_TRUE(t->createTags(defs));
    }
    t->close();
  }
  QString field(quint32 recno, const char* name) {
    auto t = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI.DBF", {GetParam(), false, true});
    t->goTo(recno);
    return t->getString(QLatin1String(name)).trimmed();
  }
  PointsRequest request(QVector<quint32> records = {1, 2, 3, 4, 5, 6}) {
    return {swap, QStringLiteral("Punkte-Import aus Teil1 erkannt"), records};
  }
  QTemporaryDir dir;
  QString swap, own;
};

TEST_P(PointsImport, TakesPointsAndTablesOverAndReportsEveryRow) {
  QVector<int> shown;
  const PointsResult r = runPointsImport(nullptr, request(), [&](int written) { shown << written; });
  ASSERT_TRUE(r.ran);
  const QString expected = QStringLiteral(
      "Protokoll zum Import von Punkten aus einer Auslagerungsdatei\r\n10.12.2026 Zeit:09:05:07\r\n"
      "Dateiname: %1\r\n\r\n"
      "AVNummer 1234 ** Adler, Anna gefunden, T1-Eintrag [33,00] T2-Eintrag [61,00] Punkte an die Zieldatei übergeben.\r\n"
      "Tabelle %2 an Zielverzeichnis übergeben.\r\n"
      "Tabelle %3 an Zielverzeichnis übergeben.\r\n"
      "1 Datensätze mit AVNummer 7777 ** Zu zwar gefunden, aber darin keine inhaltlich identischen Daten.\r\n"
      "Möglicherweise wurde auf dem Rechner der Punkteerfassung eines der folgenden Felder geändert. * Zeitraum T1/T2, "
      "Prüfnummer T1/T2, WiederholerKZ *\r\n"
      "AVNummer 123 ** Kurz nicht im Datenbestand der Zieldatei gefunden !\r\n"
      "1 Datensätze mit AVNummer 8888 ** Anders zwar gefunden, aber darin keine inhaltlich identischen Daten.\r\n"
      "Möglicherweise wurde auf dem Rechner der Punkteerfassung eines der folgenden Felder geändert. * Zeitraum T1/T2, "
      "Prüfnummer T1/T2, WiederholerKZ *\r\n"
      "AVNummer 9999 ** Leer gefunden, keine Punkte an die Zieldatei übergeben.(T1-Summe ist 0)(T2-Summe ist 0)\r\n"
      "AVNummer 4444 ** Pfad gefunden, keine Punkte an die Zieldatei übergeben.(T1-Summe ist 0)(T2-Summe ist 0)\r\n"
      "Zeitraum >../..< ist ungültig, keine Tabellen übernommen.\r\n"
      "\r\nEs wurden 3 von 6 eingelesenen Datensätzen gefunden.\r\n"
      "Davon wurden 1 Ziel-Datensätze bearbeitet.\r\n"
      "Darin sind >1< Teil1 Ergebnisse und >1< Teil2 Ergebnisse eingetragen worden.\r\n"
      "Es wurden 1 zugehörige Teil1-Tabellen übernommen.\r\n"
      "Es wurden 1 zugehörige Teil2-Tabellen Übernommen.\r\n\r\n"
      "Hinweis: Erfassungs-Punkte werden nur übernommen, wenn die Punktesumme im QV-Programm des Erfassungs-Rechners "
      "berechnet wurde.\r\n"
      "Die Berechnung findet in Teil 1 nur bei kpl. ausgefüllten Feldern aller Anforderungen statt (alle TABS grün).\r\n"
      "Die Berechnung findet in Teil2 bereits nach kpl. Erfassung des theoretischen Teils statt.\r\n")
                               .arg(swap, own, QStringLiteral("P25WI1QV2S1_AdlerAnna") + kDel + QStringLiteral("1234.TAB"));
  EXPECT_EQ(r.protocol.toStdString(), expected.toStdString());
  EXPECT_EQ(shown, (QVector<int>{1, 1, 1}));
  EXPECT_FALSE(G().GODEVUDAZI);
  // The sets as copied; nothing else of the record changed.
  EXPECT_EQ(field(1, "PP"), "33,00");
  EXPECT_EQ(field(1, "PP100"), "82,50");
  EXPECT_EQ(field(1, "P1"), "Prüfer A");
  EXPECT_EQ(field(1, "G1"), "1111");
  EXPECT_EQ(field(1, "PP_G"), "61,00");
  EXPECT_EQ(field(1, "NAME"), "Adler, Anna");
  EXPECT_EQ(field(2, "PP"), "");  // closed for part 1
  // Only the examinee's own tables, none of 12345, no master; nothing outside the data path.
  const QString target = G().GCDATENPFAD + "2024SO/Tabellen/1_EnGeb/";
  EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{own});
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/Tabellen"));

  // A second run changes nothing and asks once about the existing tables.
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  const PointsResult again = runPointsImport(nullptr, request({1}));
  EXPECT_EQ(again.written, 0);
  EXPECT_TRUE(again.protocol.contains(
      "AVNummer 1234 ** Adler, Anna gefunden, keine Punkte an die Zieldatei übergeben.(T1-Summe [33,00] keine "
      "Änderung)(T2-Summe [61,00] keine Änderung)\r\n"
      "Tabelle " + own + " bereits im Zielverzeichnis vorhanden. Keine Kopie erfolgt.\r\n"));
  EXPECT_EQ(test::boxes().captions(), QStringList{"Achtung"});
}

// A trade folder of the data path that a colleague replaced by a link: the
// examinee's table is not copied through it, and the protocol line names the
// link (not only the box that the folder could not be made).
TEST_P(PointsImport, ATableCopyIntoALinkedTradeFolderNamesTheLinkInTheProtocol) {
  if (!test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a colleague";
  os::setDataRootProvider([] { return G().GCDATENPFAD; });
  const QString tables = G().GCDATENPFAD + "2024SO/Tabellen/";
  ASSERT_TRUE(QDir().mkpath(tables));
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::ExeOther));
  for (const QString& f : {G().GCDATENPFAD, G().GCDATENPFAD + "2024SO", tables}) ASSERT_TRUE(test::shareFolder(f));
  QTemporaryDir privat;
  test::writeFile(privat.filePath("mine.txt"), "privat");
  ASSERT_TRUE(test::plantLinkAsColleague(privat.path(), tables + "1_EnGeb"));
  const auto before = test::snapshotTree(privat.path());
  const PointsResult r = runPointsImport(nullptr, request({1}));
  ASSERT_TRUE(r.ran);
  const qsizetype at = r.protocol.indexOf("Tabelle " + own + " konnte nicht kopiert werden !");
  ASSERT_GE(at, 0) << r.protocol.toStdString();
  const QString line = r.protocol.mid(at, r.protocol.indexOf("\r\n", at) - at);
  EXPECT_TRUE(line.contains(QString::fromUtf8("Verknüpfung")) && line.contains("1_EnGeb")) << line.toStdString();
  EXPECT_EQ(test::snapshotTree(privat.path()), before);
}

// Control characters in the swap-out table's values reach the protocol as
// blanks with a note of what was replaced, as in every import's protocol;
// no line is broken or cut by them.
TEST_P(PointsImport, ControlCharactersOfTheSwapOutTableNeverBreakAProtocolLine) {
  const QString nul(QChar(0));
  auto t = xbase::Table::open(swap, {GetParam(), true, false});
  ASSERT_TRUE(t);
  t->goTo(3);  // "Kurz", 123: not in the data path
  ASSERT_TRUE(t->putString("NAME", "Ku\trz\r\nNeu" + nul + "e"));
  ASSERT_TRUE(t->putString("AVNR", "1" + nul + "23"));
  t->goTo(6);  // "Pfad": found with the same period, which is refused
  ASSERT_TRUE(t->putString("JAHR", "2\n24SO"));
  t->close();
  auto target = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI.DBF", {GetParam(), true, false});
  ASSERT_TRUE(target);
  target->goTo(5);
  ASSERT_TRUE(target->putString("JAHR", "2\n24SO"));
  target->close();
  const PointsResult r = runPointsImport(nullptr, request({3, 6}));
  ASSERT_TRUE(r.ran);
  const QString expected = QStringLiteral(
      "Das Feld AVNR enthielt Steuerzeichen (NUL), durch Leerzeichen ersetzt: >1 23<\r\n"
      "Das Feld NAME enthielt Steuerzeichen (TAB, CR, LF, NUL), durch Leerzeichen ersetzt: >Ku rz  Neu e<\r\n"
      "AVNummer 1 23 ** Ku rz  Neu e nicht im Datenbestand der Zieldatei gefunden !\r\n"
      "Das Feld JAHR enthielt Steuerzeichen (LF), durch Leerzeichen ersetzt: >2 24SO<\r\n"
      "AVNummer 4444 ** Pfad gefunden, keine Punkte an die Zieldatei übergeben.(T1-Summe ist 0)(T2-Summe ist 0)\r\n"
      "Zeitraum >2 24SO< ist ungültig, keine Tabellen übernommen.\r\n");
  EXPECT_TRUE(r.protocol.contains(expected)) << r.protocol.toStdString();
  // Every line ends in CR LF; no other control character is left.
  for (const QChar c : r.protocol) {
    if (c.unicode() < 0x20) {
      EXPECT_TRUE(c == u'\r' || c == u'\n') << int(c.unicode());
    }
  }
  EXPECT_FALSE(QString(r.protocol).remove(QStringLiteral("\r\n")).contains(QRegularExpression(QStringLiteral("[\r\n]"))));
}

// A header that counts four of the six records the file holds: the two beyond are named, not silently lost.
TEST_P(PointsImport, RecordsBeyondTheHeaderCountAreNamedInTheProtocol) {
  {
    QFile f(swap);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(4));
    ASSERT_EQ(f.write(QByteArray("\x04\0\0\0", 4)), 4);
  }
  const PointsResult r = runPointsImport(nullptr, request({1, 2, 3, 4}));
  ASSERT_TRUE(r.ran);
  EXPECT_EQ(r.fileRecords, 4);
  EXPECT_TRUE(r.protocol.contains(QStringLiteral("Dateiname: %1\r\n\r\nDie Datei enthält 6 Datensätze, ihr Dateikopf nennt "
                                                 "aber nur 4. Die übrigen 2 Datensätze wurden nicht gelesen; prüfen Sie "
                                                 "die Datei.\r\n")
                                      .arg(swap)))
      << r.protocol.toStdString();
}

TEST_P(PointsImport, ARecordLockedElsewhereGetsItsLineAndKeepsItsValues) {
  xbase::testkit::HelperProcess holder(
      {"hold-record", G().GCDATENPFAD + "DEVUDAZI.DBF", GetParam() == xbase::Driver::Ntx ? "NTX" : "CDX", "1"});
  ASSERT_EQ(holder.firstLine(), "ready");
  test::boxes().answer(desktop::No);  // stop trying the lock
  const PointsResult r = runPointsImport(nullptr, request({1}));
  holder.finish();
  EXPECT_TRUE(r.protocol.contains(
      "AVNummer 1234 ** Adler, Anna gefunden, Datensatz gesperrt ! Keine Punkte an die Zieldatei übergeben.\r\n"));
  EXPECT_EQ(r.written, 0);
  EXPECT_EQ(field(1, "PP"), "");
  EXPECT_EQ(field(1, "PP_G"), "");
}

// A repeat record gets its pass flag recomputed after each copied set; a
// first attempt keeps the flag the set brought.
TEST_P(PointsImport, RepeatRecordsHaveTheirPassFlagRecomputed) {
  const auto add = [&](const QString& path, const Record& r) {
    auto t = xbase::Table::open(path, {GetParam(), true, false});
    ASSERT_TRUE(t->appendBlank());
    for (auto it = r.begin(); it != r.end(); ++it)
      if (it.key() == "OK") t->putLogical(it.key(), it.value() == "T");
      else t->putString(it.key(), it.value());
    t->close();
  };
  add(G().GCDATENPFAD + "DEVUDAZI.DBF", {{"AVNR", "5555"}, {"NAME", "Wieder"}, {"WH", "21"}, {"JAHR", "2024SO"}, {"PNR", "18"}});
  add(swap, {{"AVNR", "5555"}, {"NAME", "Wieder"}, {"WH", "21"}, {"JAHR", "2024SO"}, {"PNR", "18"}, {"PP", "40,00"},
             {"PP_G", "20,00"}, {"OK", "T"}});
  // The tags take the appended record in.
  {
    auto t = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI.DBF", {GetParam(), true, false});
    std::vector<xbase::TagDefinition> defs;
    for (const auto& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) defs.push_back({G().GCDATENPFAD + tag.name, tag.expression});
    ASSERT_TRUE(t->createTags(defs));
  }
  const PointsResult r = runPointsImport(nullptr, request({7}));
  EXPECT_TRUE(r.protocol.contains("AVNummer 5555 ** Wieder gefunden, T1-Eintrag [40,00] (Bestanden-Berechnung 1) "
                                  "T2-Eintrag [20,00] (Bestanden-Berechnung 2) Punkte an die Zieldatei übergeben.\r\n"))
      << r.protocol.toStdString();
  EXPECT_EQ(field(6, "PP"), "40,00");
  auto t = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI.DBF", {GetParam(), false, true});
  t->goTo(6);
  EXPECT_FALSE(t->getLogical(QStringLiteral("OK")));  // 40 + 20 points do not pass
}

// A repeater's kept page, its block of weighted sums and the repeat flags
// stand byte for byte; the pages examined now are taken over.
TEST_P(PointsImport, AnImportStoppedAfterAnyWriteLeavesTheOldRecordOrTheNewOneWhole) {
  // Both parts of examinee 1, the pass flag and his task tables go into one
  // noted change: stopped after any write of the run (as a killed program
  // stops), the next start finds every old value with the old tables (none
  // here) or every new one with both new tables.
  const QString t1 = G().GCDATENPFAD + "2024SO/Tabellen/1_EnGeb/", t2 = G().GCDATENPFAD + "2025WI/Tabellen/1_EnGeb/";
  const auto stateOf = [&] {
    auto t = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI.DBF", {GetParam(), false, true});
    QStringList out;
    t->goTo(1);
    for (int i = 0; i < t->fieldCount(); ++i) out << t->getString(i);
    for (const QString& folder : {t1, t2})
      for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (!f.contains(".~qv")) out << f;  // a working copy left goes at its user's next start
    return out;
  };
  const auto start = test::snapshotTree(dir.path());
  const QStringList before = stateOf();
  xbase::detail::setWriteLimitForTests(1 << 30);
  ASSERT_TRUE(runPointsImport(nullptr, request({1})).ran);
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  DATABASECLOSE();
  const QStringList after = stateOf();
  ASSERT_NE(after, before);
  ASSERT_EQ(field(1, "PP"), "33,00");
  ASSERT_TRUE(after.contains(own));
  int olds = 0, news = 0;
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("stopped after write " + std::to_string(n));
    tables::testkit::restoreTree(dir.path(), start);
    xbase::detail::setWriteLimitForTests(n);
    runPointsImport(nullptr, request({1}));
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    tables::testkit::startUp(G().GCDATENPFAD);
    const QStringList now = stateOf();
    if (now == before) ++olds;
    else if (now == after) ++news;
    else ADD_FAILURE() << "neither old nor new: " << now.mid(now.size() - 3).join(' ').toStdString();
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

// The same import killed for real after each of its writes (its process
// ends there), then the start: the journal is settled before the start
// removes working copies of stopped runs, so the record has either its old
// values with the old tables or the new ones with both new tables, and no
// working copy is left.
TEST_P(PointsImport, AnImportKilledAfterAnyWriteHasEveryTableWithItsRecordAfterTheStart) {
  const QString t1 = G().GCDATENPFAD + "2024SO/Tabellen/1_EnGeb/", t2 = G().GCDATENPFAD + "2025WI/Tabellen/1_EnGeb/";
  const auto stateOf = [&] {
    auto t = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI.DBF", {GetParam(), false, true});
    QStringList out;
    t->goTo(1);
    for (int i = 0; i < t->fieldCount(); ++i) out << t->getString(i);
    for (const QString& folder : {t1, t2}) out << QDir(folder).entryList(QDir::Files | QDir::Hidden);
    return out;
  };
  const auto start = test::snapshotTree(dir.path());
  const QStringList before = stateOf();
  xbase::detail::setWriteLimitForTests(1 << 30);
  ASSERT_TRUE(runPointsImport(nullptr, request({1})).ran);
  const qint64 total = xbase::detail::writesForTests();
  xbase::detail::setWriteLimitForTests(-1);
  DATABASECLOSE();
  const QStringList after = stateOf();
  ASSERT_NE(after, before);
  int olds = 0, news = 0;
  for (qint64 n = 0; n < total; ++n) {
    SCOPED_TRACE("killed after write " + std::to_string(n));
    tables::testkit::restoreTree(dir.path(), start);
    ASSERT_EQ(test::inChild([&] {
                xbase::detail::setWriteLimitForTests(n);
                runPointsImport(nullptr, request({1}));
                return 0;
              }),
              0);
    tables::testkit::startUp(G().GCDATENPFAD);
    const QStringList now = stateOf();
    if (now == before) ++olds;
    else if (now == after) ++news;
    else ADD_FAILURE() << "neither old nor new: " << now.mid(now.size() - 4).join(' ').toStdString();
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

// Three examinees taken over in one run (in one batch): the one with both
// parts and two task tables, one with part 1 and one table, one with both
// parts and no table. Killed after each write of the run, then the start:
// each examinee has his old points with his old tables or his new points
// with his new tables, no working copy is left, and a second run completes
// what the first did not take.
TEST_P(PointsImport, SeveralExamineesKilledAfterAnyWriteAreEachOldOrNewAndARerunCompletesThem) {
  const auto add = [&](const QString& path, const Record& r) {
    auto t = xbase::Table::open(path, {GetParam(), true, false});
    ASSERT_TRUE(t->appendBlank());
    for (auto it = r.begin(); it != r.end(); ++it) ASSERT_TRUE(t->putString(it.key(), it.value()));
    t->close();
  };
  add(G().GCDATENPFAD + "DEVUDAZI.DBF", {{"AVNR", "5001"}, {"NAME", "Berg, Bea"}, {"JAHR", "2024SO"}, {"PNR", "31"}});
  add(G().GCDATENPFAD + "DEVUDAZI.DBF",
      {{"AVNR", "5002"}, {"NAME", "Cordes, Carl"}, {"JAHR", "2024SO"}, {"PNR", "32"}, {"JAHR_G", "2025WI"}, {"PNR_G", "42"}});
  add(swap, {{"AVNR", "5001"}, {"NAME", "Berg, Bea"}, {"JAHR", "2024SO"}, {"PNR", "31"}, {"PP100", "100,00"}, {"PP", "40,00"},
             {"GGW", "10,00"}});
  add(swap, {{"AVNR", "5002"}, {"NAME", "Cordes, Carl"}, {"JAHR", "2024SO"}, {"PNR", "32"}, {"JAHR_G", "2025WI"},
             {"PNR_G", "42"}, {"PP", "25,50"}, {"PP_G", "55,00"}, {"GGW_G", "3,00"}});
  {
    auto t = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI.DBF", {GetParam(), true, false});
    std::vector<xbase::TagDefinition> defs;
    for (const auto& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) defs.push_back({G().GCDATENPFAD + tag.name, tag.expression});
    ASSERT_TRUE(t->createTags(defs));
  }
  const QString berg = QStringLiteral("P24SO1QV1S1_BergBea") + kDel + QStringLiteral("5001.TAB");
  const QString adler2 = QStringLiteral("P25WI1QV2S1_AdlerAnna") + kDel + QStringLiteral("1234.TAB");
  test::writeFile(dir.path() + "/aus/2024SO_AUS_ALLE_T1/Tabellen/1_EnGeb/" + berg, "berg");
  const QString t1 = G().GCDATENPFAD + "2024SO/Tabellen/1_EnGeb/", t2 = G().GCDATENPFAD + "2025WI/Tabellen/1_EnGeb/";
  struct Examinee {
    quint32 recno;
    QString key;  // in the names of his tables
    QString pp, ppG;  // as the swap-out table holds them
  };
  const QVector<Examinee> examinees = {{1, kDel + QStringLiteral("1234.TAB"), "33,00", "61,00"},
                                       {6, kDel + QStringLiteral("5001.TAB"), "40,00", ""},
                                       {7, kDel + QStringLiteral("5002.TAB"), "25,50", "55,00"}};
  // An examinee's record with every field and his files in both folders.
  const auto stateOf = [&](const Examinee& e) {
    auto t = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI.DBF", {GetParam(), false, true});
    QStringList out;
    t->goTo(e.recno);
    for (int i = 0; i < t->fieldCount(); ++i) out << t->getString(i);
    for (const QString& folder : {t1, t2})
      for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (f.contains(e.key)) out << f;
    return out;
  };
  const auto states = [&] {
    QVector<QStringList> all;
    for (const Examinee& e : examinees) all << stateOf(e);
    return all;
  };
  const auto leftOver = [&] {
    QStringList names;
    for (const QString& folder : {t1, t2})
      for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!f.endsWith(".TAB")) names << f;
    return names;
  };
  const auto start = test::snapshotTree(dir.path());
  const QVector<QStringList> before = states();
  // The three in one batch; and with the first listed again at the end, so
  // that the run takes a second batch (the row finds the first one's points
  // unchanged and copies his tables again).
  for (const QVector<quint32>& rows : {QVector<quint32>{1, 7, 8}, QVector<quint32>{1, 7, 8, 1}}) {
    SCOPED_TRACE(rows.size());
    tables::testkit::restoreTree(dir.path(), start);
    xbase::detail::setWriteLimitForTests(1 << 30);
    const PointsResult whole = runPointsImport(nullptr, request(rows));
    const qint64 total = xbase::detail::writesForTests();
    xbase::detail::setWriteLimitForTests(-1);
    DATABASECLOSE();
    ASSERT_TRUE(whole.ran);
    ASSERT_EQ(whole.written, 3);
    if (rows.size() == 4) {
      EXPECT_TRUE(whole.protocol.contains(
          "AVNummer 1234 ** Adler, Anna gefunden, keine Punkte an die Zieldatei übergeben.(T1-Summe [33,00] keine "
          "Änderung)(T2-Summe [61,00] keine Änderung)\r\nTabelle " + own + " an Zielverzeichnis übergeben.\r\n"))
          << whole.protocol.toStdString();
    }
    const QVector<QStringList> after = states();
    // The uninterrupted run as the swap-out table says.
    for (const Examinee& e : examinees) {
      SCOPED_TRACE(e.recno);
      EXPECT_EQ(field(e.recno, "PP"), e.pp);
      EXPECT_EQ(field(e.recno, "PP_G"), e.ppG);
    }
    EXPECT_EQ(field(6, "PP100"), "100,00");
    EXPECT_EQ(field(7, "GGW_G"), "3,00");
    EXPECT_EQ(QDir(t1).entryList(QDir::Files | QDir::Hidden), (QStringList{own, berg}));
    EXPECT_EQ(QDir(t2).entryList(QDir::Files | QDir::Hidden), QStringList{adler2});
    EXPECT_EQ(test::readFile(t1 + berg), "berg");

    int olds = 0, news = 0;
    for (qint64 n = 0; n < total; ++n) {
      SCOPED_TRACE("killed after write " + std::to_string(n));
      tables::testkit::restoreTree(dir.path(), start);
      ASSERT_EQ(test::inChild([&] {
                  xbase::detail::setWriteLimitForTests(n);
                  runPointsImport(nullptr, request(rows));
                  return 0;
                }),
                0);
      tables::testkit::startUp(G().GCDATENPFAD);
      EXPECT_EQ(leftOver(), QStringList());
      const QVector<QStringList> now = states();
      for (int i = 0; i < examinees.size(); ++i) {
        if (now[i] == before[i]) ++olds;
        else if (now[i] == after[i]) ++news;
        else ADD_FAILURE() << "examinee " << i << " neither old nor new: " << now[i].join(' ').toStdString();
      }
      // The second run takes over what the first left (the question about
      // tables already there answered Yes).
      test::boxes().clear();
      const PointsResult rerun = runPointsImport(nullptr, request(rows));
      DATABASECLOSE();
      EXPECT_EQ(rerun.found, rows.size());
      EXPECT_EQ(states(), after);
      EXPECT_EQ(leftOver(), QStringList());
    }
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
  }
}

// The tables of the source folder are looked up by the text after their
// last character 127, listed once per run: the same tables as a look at
// every name for the ending "_" + name part + ".TAB" would take.
TEST_P(PointsImport, TheTablesTakenAreThoseWhoseNameEndsInTheExamineesNamePart) {
  const QString tabs = dir.path() + "/aus/2024SO_AUS_ALLE_T1/Tabellen/1_EnGeb/";
  struct Case {
    QString name;
    bool taken;
  };
  const QVector<Case> cases = {
      {QStringLiteral("P24SO1QV1S5_X_AdlerAnna") + kDel + QStringLiteral("1234.TAB"), true},
      {QStringLiteral("P24SO1QV1S4_BAdlerAnna") + kDel + QStringLiteral("1234.TAB"), false},
      {QStringLiteral("P24SO1QV1S6_AdlerAnna") + kDel + QStringLiteral("9") + kDel + QStringLiteral("1234.TAB"), false},
      {QStringLiteral("P24SO1QV1S7_AdlerAnna1234.TAB"), false},
      {QStringLiteral("P24SO1QV1S8_AdlerAnna") + kDel + QStringLiteral("123.TAB"), false},
  };
  QStringList expected{own};
  for (const Case& c : cases) {
    test::writeFile(tabs + c.name, c.name.toUtf8());
    if (c.taken) expected << c.name;
  }
  const PointsResult r = runPointsImport(nullptr, request({1}));
  ASSERT_TRUE(r.ran);
  EXPECT_EQ(r.tables1, expected.size());
  QStringList there = QDir(G().GCDATENPFAD + "2024SO/Tabellen/1_EnGeb/").entryList(QDir::Files | QDir::Hidden);
  there.sort();
  expected.sort();
  EXPECT_EQ(there, expected);
}

// An examinee listed twice: the second row finds what the first took over
// (its points unchanged, its tables there), as when the rows go one by one.
TEST_P(PointsImport, AnExamineeListedTwiceFindsWhatTheFirstRowTookOver) {
  test::boxes().answer(desktop::No);
  const PointsResult r = runPointsImport(nullptr, request({1, 3, 1}));
  const QString adler2 = QStringLiteral("P25WI1QV2S1_AdlerAnna") + kDel + QStringLiteral("1234.TAB");
  const QString expected =
      QStringLiteral("Dateiname: %1\r\n\r\n"
                     "AVNummer 1234 ** Adler, Anna gefunden, T1-Eintrag [33,00] T2-Eintrag [61,00] Punkte an die "
                     "Zieldatei übergeben.\r\n"
                     "Tabelle %2 an Zielverzeichnis übergeben.\r\n"
                     "Tabelle %3 an Zielverzeichnis übergeben.\r\n"
                     "AVNummer 123 ** Kurz nicht im Datenbestand der Zieldatei gefunden !\r\n"
                     "AVNummer 1234 ** Adler, Anna gefunden, keine Punkte an die Zieldatei übergeben.(T1-Summe [33,00] "
                     "keine Änderung)(T2-Summe [61,00] keine Änderung)\r\n"
                     "Tabelle %2 bereits im Zielverzeichnis vorhanden. Keine Kopie erfolgt.\r\n"
                     "Tabelle %3 bereits im Zielverzeichnis vorhanden. Keine Kopie erfolgt.\r\n"
                     "\r\nEs wurden 2 von 6 eingelesenen Datensätzen gefunden.\r\n"
                     "Davon wurden 1 Ziel-Datensätze bearbeitet.\r\n"
                     "Darin sind >1< Teil1 Ergebnisse und >1< Teil2 Ergebnisse eingetragen worden.\r\n"
                     "Es wurden 1 zugehörige Teil1-Tabellen übernommen.\r\n"
                     "Es wurden 1 zugehörige Teil2-Tabellen Übernommen.\r\n")
          .arg(swap, own, adler2);
  EXPECT_TRUE(r.protocol.contains(expected)) << r.protocol.toStdString();
  EXPECT_EQ(test::boxes().captions(), QStringList{"Achtung"});
}

// A run over more examinees than one batch holds: every row in list order,
// each examinee's points as his row of the swap-out table holds them, the
// count of records written told after each matched row.
TEST_P(PointsImport, ARunOverManyExamineesTakesEachRowInListOrder) {
  constexpr int kRows = 150;
  QVector<Record> target, swapped;
  for (int i = 1; i <= kRows; ++i) {
    const QString avnr = QString::number(7000 + i), name = QStringLiteral("Name %1").arg(i);
    target.push_back({{"AVNR", avnr}, {"NAME", name}, {"JAHR", "2024SO"}, {"PNR", QString::number(i)}});
    // Every third row brings no part-1 sum; the others (i mod 100),25 points.
    swapped.push_back({{"AVNR", avnr}, {"NAME", name}, {"JAHR", "2024SO"}, {"PNR", QString::number(i)},
                       {"PP", i % 3 == 0 ? QString() : QStringLiteral("%1,25").arg(i % 100)}});
  }
  write(G().GCDATENPFAD + "DEVUDAZI.DBF", target, true);
  write(swap, swapped, false);
  QVector<quint32> rows;
  for (int i = kRows; i >= 1; --i) rows << quint32(i);  // the list sorted the other way round
  QVector<int> shown;
  const PointsResult r = runPointsImport(nullptr, request(rows), [&](int written) { shown << written; });
  QString lines;
  QVector<int> counts;
  int written = 0;
  for (int i = kRows; i >= 1; --i) {
    const QString who = QStringLiteral("AVNummer %1 ** Name %2 gefunden, ").arg(7000 + i).arg(i);
    if (i % 3 == 0) {
      lines += who + QStringLiteral("keine Punkte an die Zieldatei übergeben.(T1-Summe ist 0)(T2-Summe ist 0)\r\n");
    } else {
      lines += who + QStringLiteral("T1-Eintrag [%1,25] (T2-Summe ist 0)Punkte an die Zieldatei übergeben.\r\n").arg(i % 100);
      ++written;
    }
    counts << written;
  }
  EXPECT_TRUE(r.protocol.contains(QStringLiteral("Dateiname: %1\r\n\r\n").arg(swap) + lines +
                                  QStringLiteral("\r\nEs wurden 150 von 150 eingelesenen Datensätzen gefunden.\r\n"
                                                 "Davon wurden 100 Ziel-Datensätze bearbeitet.\r\n")))
      << r.protocol.left(600).toStdString();
  EXPECT_EQ(shown, counts);
  for (const int i : {1, 2, 3, 64, 65, 100, 128, 129, 150}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(field(quint32(i), "PP"), i % 3 == 0 ? QString() : QStringLiteral("%1,25").arg(i % 100));
  }
  EXPECT_FALSE(QFileInfo::exists(G().GCDATENPFAD + "DEVUDAZI.AEN"));
}

TEST_P(PointsImport, KeptPagesOfARepeaterStandAsTheyWereGraded) {
  const QString kept2 = QString(" 70 70 70 72 72 72").leftJustified(63) + "F  20  42,75320,000";
  const QString ggwKept = QString(42, u' ') + "  71,25  71,25  71,25" + QString(42, u' ');
  const QString ggwSwap = "  50,00  50,00  50,00" + QString(21, u' ') + "  71,00  71,00  71,00" + QString(42, u' ');
  const QString new1 = QString(" 50 50 50").leftJustified(63) + "F  40  60,00340,000";
  const auto add = [&](const QString& path, const Record& r) {
    auto t = xbase::Table::open(path, {GetParam(), true, false});
    ASSERT_TRUE(t->appendBlank());
    for (auto it = r.begin(); it != r.end(); ++it) t->putString(it.key(), it.value());
    t->close();
  };
  add(G().GCDATENPFAD + "DEVUDAZI.DBF", {{"AVNR", "5555"}, {"NAME", "Wieder"}, {"WH", "21"}, {"JAHR", "2024SO"},
                                         {"PNR", "18"}, {"G5_G", " 111"}, {"G2_G", kept2}, {"GGW_G", ggwKept}});
  add(swap, {{"AVNR", "5555"}, {"NAME", "Wieder"}, {"WH", "21"}, {"JAHR", "2024SO"}, {"PNR", "18"}, {"PP_G", "20,00"},
             {"G5_G", "    "}, {"G1_G", new1}, {"G2_G", QString(" 71 71 71").leftJustified(63) + "F  20  42,60320,000"},
             {"GGW_G", ggwSwap}});
  {
    auto t = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI.DBF", {GetParam(), true, false});
    std::vector<xbase::TagDefinition> defs;
    for (const auto& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) defs.push_back({G().GCDATENPFAD + tag.name, tag.expression});
    ASSERT_TRUE(t->createTags(defs));
  }
  const PointsResult r = runPointsImport(nullptr, request({7}));
  EXPECT_TRUE(r.protocol.contains("T2-Eintrag [20,00]")) << r.protocol.toStdString();
  auto t = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI.DBF", {GetParam(), false, true});
  t->goTo(6);
  EXPECT_EQ(t->getString(QStringLiteral("G2_G")), kept2);
  EXPECT_EQ(t->getString(QStringLiteral("G1_G")), new1);
  EXPECT_EQ(t->getString(QStringLiteral("G5_G")).left(4), " 111");
  // Page 1's blocks (1-42) from the swap-out copy, page 2's (43-63) as kept.
  EXPECT_EQ(t->getString(QStringLiteral("GGW_G")), ggwSwap.left(42) + ggwKept.mid(42, 21) + QString(42, u' '));
}

TEST_P(PointsImport, RefusesBeforeWriting) {
  // No memo file beside the table.
  const QString memo = QFileInfo(swap).path() + "/AUS_ALLE_T1" + xbase::memoExtension(GetParam());
  ASSERT_TRUE(QFile::rename(memo, memo + ".weg"));
  EXPECT_FALSE(runPointsImport(nullptr, request()).ran);
  ASSERT_EQ(test::boxes().captions(), QStringList{"Fehler"});
  EXPECT_TRUE(test::boxes().shown()[0].text.startsWith("Zur Import-Datei AUS_ALLE_T1.DBF fehlt die gleichnamige MEMO-Datei"));
  ASSERT_TRUE(QFile::rename(memo + ".weg", memo));
  // A table of another structure: a clear box, nothing written.
  test::boxes().clear();
  const QString other = dir.path() + "/aus/KURZ_T1.DBF";
  ASSERT_TRUE(xbase::Table::create(other, {{"AVNR", 'C', 30, 0}, {"NAME", 'C', 40, 0}, {"NOTIZ", 'M', 10, 0}}, GetParam()));
  EXPECT_FALSE(runPointsImport(nullptr, {other, "Teil1", {1}}).ran);
  ASSERT_EQ(test::boxes().captions(), QStringList{"Fehler"});
  EXPECT_TRUE(test::boxes().shown()[0].text.contains("fehlt das Feld WH"));
  EXPECT_EQ(field(1, "PP"), "");
  EXPECT_FALSE(QFileInfo::exists(pointsProtocolFile()));
}

struct Host : QWidget, desktop::Window, ExplorerHost {
  QWidget* widget() override { return this; }
  int CALLEXPLORER(Window*, const QString& file) override {
    opened << file;
    return 42;
  }
  QStringList opened;
};

TEST_P(PointsImport, WindowListsMarksAndRuns) {
  // The viewer of the protocol closes as soon as it shows.
  QStringList viewed;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* w = dynamic_cast<desktop::Dialog*>(QApplication::activeModalWidget())) {
      viewed << w->resourceName();
      w->PSHCANCEL();
    }
  });
  closer.start(5);
  Host host;
  PUNKTEIMP_WND w(&host);
  ASSERT_TRUE(w.SETUP());
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
  // Lower-case part marks are not recognised: the list and the file field stay empty.
  const QString lower = dir.path() + "/aus/aus_alle_t1.DBF";
  ASSERT_TRUE(QFile::copy(swap, lower));
  QFile::copy(QFileInfo(swap).path() + "/AUS_ALLE_T1" + xbase::memoExtension(GetParam()),
              dir.path() + "/aus/aus_alle_t1" + xbase::memoExtension(GetParam()));
  test::boxes().answerFile(lower);
  w.PSHDATEI();
  EXPECT_EQ(test::boxes().captions().last(), "Problem");
  EXPECT_EQ(w.list()._ALIST().size(), 0);
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());

  test::boxes().answerFile(swap);
  w.PSHDATEI();
  EXPECT_EQ(w.controlAs<QLabel>("TXT104")->text(), "Punkte-Import aus Teil1 erkannt");
  EXPECT_EQ(w.list()._ALIST().size(), 6);
  EXPECT_EQ(w.list().markedCount(), 6);
  EXPECT_TRUE(w.control("PSHOK")->isEnabled());
  // A cancelled file choice keeps the file, the list with its marks and "Aus&führen".
  const QString chosenText = w.controlAs<QPlainTextEdit>("MLE1")->toPlainText();
  EXPECT_EQ(chosenText, swap);
  w.PSHDATEI();  // no file in the queue: the dialog is cancelled
  EXPECT_EQ(w.controlAs<QPlainTextEdit>("MLE1")->toPlainText(), chosenText);
  EXPECT_EQ(w.list()._ALIST().size(), 6);
  EXPECT_EQ(w.list().markedCount(), 6);
  EXPECT_TRUE(w.control("PSHOK")->isEnabled());
  // A file that cannot be taken empties the list and disables "Aus&führen" with it.
  test::boxes().answerFile(lower);
  w.PSHDATEI();
  EXPECT_EQ(w.list()._ALIST().size(), 0);
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
  test::boxes().answerFile(swap);
  w.PSHDATEI();
  ASSERT_TRUE(w.control("PSHOK")->isEnabled());
  test::screenshot(&w, QStringLiteral("punkteimp_wnd"));
  w.list().mark({0});
  w.PSHOK();
  EXPECT_EQ(w.lastRun().written, 1);
  EXPECT_EQ(w.controlAs<QLabel>("TXT105")->text(), "1");
  EXPECT_FALSE(w.control("PSHOK")->isEnabled());
  EXPECT_EQ(viewed, QStringList{"INFOMLE_WND"});
  EXPECT_EQ(host.opened, QStringList{pointsProtocolFile()});
  EXPECT_EQ(field(1, "PP"), "33,00");
}

// A file that is no table, and a damaged table: one box each, naming the real problem.
TEST_P(PointsImport, AGarbageOrDamagedTableGetsOneBoxNamingIt) {
  const QString garbage = dir.path() + "/muell/AUS_ALLE_T1.DBF";
  QDir().mkpath(dir.path() + "/muell");
  test::writeFile(garbage, QByteArray("Das ist keine Tabelle, nur Text.\r\n").repeated(4));
  const QString damaged = dir.path() + "/kaputt/AUS_ALLE_T1.DBF";
  QDir().mkpath(dir.path() + "/kaputt");
  ASSERT_TRUE(QFile::copy(QFileInfo(swap).path() + "/AUS_ALLE_T1" + xbase::memoExtension(GetParam()),
                          dir.path() + "/kaputt/AUS_ALLE_T1" + xbase::memoExtension(GetParam())));
  QByteArray bytes = test::readFile(swap);
  bytes.chop(bytes.size() / 3);  // the header still counts six records
  test::writeFile(damaged, bytes);
  struct Case {
    QString file;
    const char* told;
  };
  for (const Case& c : {Case{garbage, "keine lesbare dBASE-Tabelle"}, Case{damaged, "beschädigt"}}) {
    SCOPED_TRACE(c.file.toStdString());
    Host host;
    PUNKTEIMP_WND w(&host);
    ASSERT_TRUE(w.SETUP());
    test::boxes().clear();
    test::boxes().answerFile(c.file);
    w.PSHDATEI();
    // The file dialog, then one box.
    ASSERT_EQ(test::boxes().shown().size(), 2) << test::boxes().captions().join(u'|').toStdString();
    const QString text = test::boxes().shown()[1].text;
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.told))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("MEMO")));
    EXPECT_FALSE(text.contains(QStringLiteral("Struktur")));
    EXPECT_EQ(w.list()._ALIST().size(), 0);
    EXPECT_FALSE(w.control("PSHOK")->isEnabled());
  }
  // The run itself says the same of a file that is no table.
  test::boxes().clear();
  EXPECT_FALSE(runPointsImport(nullptr, {garbage, "Punkte-Import aus Teil1 erkannt", {1}}).ran);
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_TRUE(test::boxes().shown()[0].text.contains(QStringLiteral("keine lesbare dBASE-Tabelle")));
  EXPECT_FALSE(test::boxes().shown()[0].text.contains(QStringLiteral("MEMO")));
  EXPECT_FALSE(QFileInfo::exists(pointsProtocolFile()));
}


INSTANTIATE_TEST_SUITE_P(Drivers, PointsImport, ::testing::Values(xbase::Driver::Ntx, xbase::Driver::Cdx),
                         [](const auto& info) { return info.param == xbase::Driver::Ntx ? "DBFNTX" : "DBFCDX"; });

} // namespace
