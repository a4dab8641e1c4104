// The CSV import on a full disk (the table layer's growth budget): the run
// stops with a box that names the full disk and the examinees imported; no
// examinee is appended half, no bytes lie past the count, every tag holds
// every record.
#include "interfaces/csvrun.h"

#include "platform/base/clock.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "platform/xbase/tagfile.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "testsupport/fulldisk.h"
#include "testsupport/testenv.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::interfaces;
using xbase::Driver;

namespace {

TEST(CsvRunDiskFull, TheImportStopsWithNothingHalfAppendedAndSaysTheDiskIsFull) {
  base::setFixedNow(QDateTime(QDate(2026, 12, 10), QTime(23, 38, 12)));
  tables::setRetryWait([] {});
  G().GCBERUF = QStringLiteral("3");
  for (Driver driver : {Driver::Ntx, Driver::Cdx}) {
    SCOPED_TRACE(xbase::driverName(driver).toStdString());
    test::boxes().clear();
    QTemporaryDir dir;
    const QString path = dir.filePath("DEVUDAZI.DBF");
    ASSERT_TRUE(xbase::Table::create(path, DBSTRUC_DEVUDAZI(), driver));
    auto t = xbase::Table::open(path, {driver, false, false});
    ASSERT_TRUE(t);
    for (const auto& tag : INDEXTAGS(QStringLiteral("DEVUDAZI")))
      ASSERT_TRUE(t->createTag(dir.filePath(tag.name), tag.expression));
    QVector<QVector<QVariant>> rows;
    for (int i = 1; i <= 300; ++i)
      rows.append({QString("7%1").arg(i, 4, 10, QChar(u'0')), QString("Neu, Nummer %1").arg(i, 4, 10, QChar(u'0')),
                   QString("Bonn")});
    xbase::detail::setGrowthBudgetForTests(40 * t->recordLength());
    const CsvRunResult r = csvImportRows(nullptr, *t, {"AVNR", "NAME", "ORT"}, rows, CsvRunOptions{}, dir.path() + "/", {});
    xbase::detail::setGrowthBudgetForTests(-1);
    EXPECT_TRUE(r.failed);
    ASSERT_GT(r.inserted, 0);
    ASSERT_LT(r.inserted, 300);
    ASSERT_EQ(test::boxes().captions(), QStringList{"Fehler"});
    const QString text = test::boxes().shown()[0].text;
    EXPECT_TRUE(text.contains("der Datenträger ist voll")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString("Es wurden %1 von 300 Prüflingen übernommen.").arg(r.inserted))) << text.toStdString();
    EXPECT_TRUE(test::readFile(r.protocol).contains("konnte nicht \xFC" "bernommen werden !"));
    t->close();

    // Exactly the examinees counted, in order, whole; nothing behind them.
    auto check = xbase::Table::open(path, {driver, false, true});
    ASSERT_TRUE(check);
    ASSERT_EQ(check->recCount(), quint32(r.inserted));
    const QByteArray dbf = test::readFile(path);
    EXPECT_EQ(dbf.size(), qFromLittleEndian<quint16>(dbf.constData() + 8) + qint64(r.inserted) * check->recordLength() + 1);
    for (int i = 1; i <= r.inserted; ++i) {
      check->goTo(quint32(i));
      EXPECT_EQ(check->getString("AVNR").trimmed(), rows[i - 1][0].toString());
      EXPECT_EQ(check->getString("NAME").trimmed(), rows[i - 1][1].toString());
    }
    for (const auto& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) {
      ASSERT_TRUE(check->openTag(dir.filePath(tag.name)));
      check->setOrder(tag.name);
      QList<quint32> seen;
      for (check->goTop(); !check->eof(); check->skip()) seen << check->recNo();
      std::sort(seen.begin(), seen.end());
      EXPECT_EQ(seen.size(), r.inserted) << tag.name.toStdString();
      EXPECT_EQ(seen.value(0), 1u);
      EXPECT_EQ(seen.value(seen.size() - 1), quint32(r.inserted));
    }
  }
  base::setFixedNow(QDateTime());
  tables::setRetryWait({});
}

} // namespace

namespace {

// The memory runs out in a tag while an examinee is appended: that examinee
// is taken back out of the table and every tag, the box counts exactly the
// examinees stored, and importing the rest again stores each examinee once.
TEST(CsvRunDiskFull, AnAppendThatRunsOutOfMemoryInATagIsTakenBackAndNotCounted) {
  base::setFixedNow(QDateTime(QDate(2026, 12, 10), QTime(23, 38, 12)));
  tables::setRetryWait([] {});
  G().GCBERUF = QStringLiteral("3");
  const QVector<TagSpec> tags = INDEXTAGS(QStringLiteral("DEVUDAZI"));
  for (const xbase::TagFaultStep step : {xbase::TagFaultStep::Lock, xbase::TagFaultStep::Change, xbase::TagFaultStep::Written}) {
    SCOPED_TRACE(int(step));
    test::boxes().clear();
    QTemporaryDir dir;
    const QString path = dir.filePath("DEVUDAZI.DBF");
    ASSERT_TRUE(xbase::Table::create(path, DBSTRUC_DEVUDAZI(), Driver::Cdx));
    auto t = xbase::Table::open(path, {Driver::Cdx, false, false});
    ASSERT_TRUE(t);
    for (const auto& tag : tags) ASSERT_TRUE(t->createTag(dir.filePath(tag.name), tag.expression));
    QVector<QVector<QVariant>> rows;
    for (int i = 1; i <= 30; ++i)
      rows.append({QString("7%1").arg(i, 4, 10, QChar(u'0')), QString("Neu, Nummer %1").arg(i, 4, 10, QChar(u'0')),
                   QString("Bonn")});
    // The 21st examinee's second tag runs out of memory.
    xbase::setTagInsertFaultForTests(20 * int(tags.size()) + 1, step, xbase::TagFault::OutOfMemory);
    const CsvRunResult r = csvImportRows(nullptr, *t, {"AVNR", "NAME", "ORT"}, rows, CsvRunOptions{}, dir.path() + "/", {});
    xbase::setTagInsertFaultForTests(-1, xbase::TagFaultStep::Lock, xbase::TagFault::OutOfMemory);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.inserted, 20);
    EXPECT_EQ(t->recCount(), 20u);
    ASSERT_EQ(test::boxes().captions(), QStringList{"Fehler"});
    const QString text = test::boxes().shown()[0].text;
    EXPECT_TRUE(text.contains("Arbeitsspeicher")) << text.toStdString();
    EXPECT_TRUE(text.contains("Es wurden 20 von 30 Prüflingen übernommen.")) << text.toStdString();
    // The rest again: the ten missing examinees, each once.
    test::boxes().clear();
    const CsvRunResult again =
        csvImportRows(nullptr, *t, {"AVNR", "NAME", "ORT"}, rows, CsvRunOptions{}, dir.path() + "/", {});
    EXPECT_FALSE(again.failed);
    EXPECT_EQ(again.inserted, 10);
    t->close();
    auto check = xbase::Table::open(path, {Driver::Cdx, false, true});
    ASSERT_TRUE(check);
    ASSERT_EQ(check->recCount(), 30u);
    for (const auto& tag : tags) {
      ASSERT_TRUE(check->openTag(dir.filePath(tag.name)));
      check->setOrder(tag.name);
      QList<quint32> seen;
      for (check->goTop(); !check->eof(); check->skip()) seen << check->recNo();
      std::sort(seen.begin(), seen.end());
      QList<quint32> all;
      for (quint32 n = 1; n <= 30; ++n) all << n;
      EXPECT_EQ(seen, all) << tag.name.toStdString();
    }
    QStringList avnrs;
    for (quint32 n = 1; n <= 30; ++n) {
      check->goTo(n);
      avnrs << check->getString("AVNR").trimmed();
    }
    avnrs.removeDuplicates();
    EXPECT_EQ(avnrs.size(), 30) << "no examinee twice";
  }
  base::setFixedNow(QDateTime());
  tables::setRetryWait({});
}

// No room at all for the protocol (0 KB free): the run stops before any
// examinee, and both boxes name the full disk; no protocol is left behind.
TEST(CsvRunDiskFull, NoRoomForTheProtocolIsNamedAsAFullDisk) {
  base::setFixedNow(QDateTime(QDate(2026, 12, 10), QTime(23, 38, 12)));
  G().GCBERUF = QStringLiteral("3");
  test::boxes().clear();
  QTemporaryDir dir;
  const QString path = dir.filePath("DEVUDAZI.DBF");
  ASSERT_TRUE(xbase::Table::create(path, DBSTRUC_DEVUDAZI(), Driver::Cdx));
  auto t = xbase::Table::open(path, {Driver::Cdx, false, false});
  ASSERT_TRUE(t);
  const QVector<QVector<QVariant>> rows{{QString("70001"), QString("Neu, Anna"), QString("Bonn")}};
  CsvRunResult r;
  {
    test::FullDiskAfter full(0);
    r = csvImportRows(nullptr, *t, {"AVNR", "NAME", "ORT"}, rows, CsvRunOptions{}, dir.path() + "/", {});
  }
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.inserted, 0);
  EXPECT_EQ(t->recCount(), 0u);
  const QString protocol = dir.path() + "/Prot_CSV_IMP_20261210_233812_T1.txt";
  const QString full = "Die Datei " + protocol + " kann nicht geschrieben werden (der Datenträger ist voll).";
  ASSERT_EQ(test::boxes().captions(), (QStringList{"Fehler", "Fehler"}));
  EXPECT_EQ(test::boxes().shown()[0].text, "Die Anzahl der geschriebenen Bytes ist fehlerhaft !\r\n" + full);
  EXPECT_EQ(test::boxes().shown()[1].text, "Kann die Protokolldatei nicht erzeugen !\r\n" + full);
  EXPECT_FALSE(QFileInfo::exists(protocol));
  base::setFixedNow(QDateTime());
}

} // namespace

namespace {

// Room for the protocol's head only: the first examinee's line does not fit.
// The run stops as failed before the examinee is written, the box names the
// full disk, and no "FERTIG !" follows.
TEST(CsvRunDiskFull, AProtocolLineThatDoesNotFitStopsTheRunAndSaysWhy) {
  base::setFixedNow(QDateTime(QDate(2026, 12, 10), QTime(23, 38, 12)));
  G().GCBERUF = QStringLiteral("3");
  test::boxes().clear();
  QTemporaryDir dir;
  const QString path = dir.filePath("DEVUDAZI.DBF");
  ASSERT_TRUE(xbase::Table::create(path, DBSTRUC_DEVUDAZI(), Driver::Cdx));
  auto t = xbase::Table::open(path, {Driver::Cdx, false, false});
  ASSERT_TRUE(t);
  for (const auto& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) ASSERT_TRUE(t->createTag(dir.filePath(tag.name), tag.expression));
  const QVector<QVector<QVariant>> rows{{QString("70001"), QString("Neu, Anna"), QString("Bonn")},
                                        {QString("70002"), QString("Neu, Bert"), QString("Bonn")}};
  const QString head = QString::fromUtf8("Protokoll zum CSV-Import\r\n10.12.2026 Zeit:23:38:12\r\nImportierte Datei: \r\n\r\n"
                                         "Prüfzeitraum Teil1:\r\nPrüfzeitraum Teil2:\r\n2 Prüflinge einlesebereit.\r\n\r\n");
  CsvRunResult r;
  {
    // The head and the room the protocol keeps for its mark (128 bytes) from
    // its start on, and 10 bytes more.
    test::FullDiskAfter full(head.size() + 128 + 10);
    r = csvImportRows(nullptr, *t, {"AVNR", "NAME", "ORT"}, rows, CsvRunOptions{}, dir.path() + "/", {});
  }
  EXPECT_TRUE(r.failed);
  const QString protocol = dir.path() + "/Prot_CSV_IMP_20261210_233812_T1.txt";
  const QString full = "Die Datei " + protocol + " kann nicht geschrieben werden (der Datenträger ist voll).";
  EXPECT_FALSE(test::boxes().captions().contains("FERTIG !"));
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  EXPECT_EQ(test::boxes().shown().last().caption, "Fehler");
  // The room for the first examinee's line is asked before the record is
  // written: the run stops before it, and the table, the protocol and the
  // box tell of the same examinees (none), not the protocol of one fewer.
  EXPECT_EQ(r.inserted, 0);
  EXPECT_EQ(t->recCount(), 0u);
  EXPECT_EQ(test::boxes().shown().last().text, "Kann Datensatz nicht in die Protokolldatei schreiben !\r\n" + full +
                                                   QString::fromUtf8("\r\nEs wurden 0 von 2 Prüflingen übernommen."));
  // The head alone would pass for a protocol of an import that took nobody:
  // the file ends marked (its room was kept from the start).
  const QByteArray left = test::readFile(protocol);
  EXPECT_TRUE(left.endsWith("*** Protokoll unvollst\xE4ndig: der Datentr\xE4ger ist voll ***\r\n")) << left.toStdString();
  base::setFixedNow(QDateTime());
}

} // namespace
