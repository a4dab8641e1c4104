// Tables written by other programs: Visual FoxPro with its binary field types
// and FPT memo, dBASE IV with block-headed DBT memo, code-page marks.
#include "testsupport/testenv.h"
#include "platform/xbase/dbfformat.h"
#include "platform/xbase/memofile.h"
#include "platform/xbase/memolimit.h"
#include "platform/xbase/table.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>

using namespace qv::xbase;

namespace {

using qv::test::writeFile;

QByteArray le32(qint32 v) {
  QByteArray b(4, '\0');
  qToLittleEndian<qint32>(v, b.data());
  return b;
}
QByteArray le64(qint64 v) {
  QByteArray b(8, '\0');
  qToLittleEndian<qint64>(v, b.data());
  return b;
}

DbfHeader headerOf(quint8 version, quint8 ld, const QVector<FieldDef>& defs) {
  DbfHeader h;
  h.version = version;
  h.languageDriver = ld;
  h.lastUpdate = QDate(2020, 5, 6);
  int offset = 1;
  for (const auto& d : defs) {
    FieldLayout f;
    f.def = d;
    f.offset = offset;
    offset += d.length;
    h.fields << f;
  }
  h.recordLength = quint16(offset);
  return h;
}

TEST(ForeignTables, VisualFoxProTypesAndBinaryMemoPointer) {
  QTemporaryDir dir;
  DbfHeader h = headerOf(0x30, 0x03, {{"NAME", 'C', 10, 0}, {"ANZ", 'I', 4, 0}, {"PREIS", 'Y', 8, 4}, {"WERT", 'B', 8, 2},
                                      {"ZEIT", 'T', 8, 0}, {"NOTIZ", 'M', 4, 0}});
  h.recordCount = 1;
  QByteArray file = serializeHeader(h);
  ASSERT_EQ(file.size(), 32 + 6 * 32 + 1 + 263);
  double wert = 2.5;
  QByteArray wertBytes(8, '\0');
  std::memcpy(wertBytes.data(), &wert, 8);
  const qint32 jd = qint32(QDate(2021, 7, 8).toJulianDay());
  file += " " + QByteArray("K\xE4se      ") + le32(-42) + le64(123456) + wertBytes + le32(jd) + le32((13 * 3600 + 5) * 1000) +
          le32(8);
  file += '\x1A';
  writeFile(dir.filePath("VFP.DBF"), file);
  QByteArray memo(512, '\0');
  qToBigEndian<quint32>(9, memo.data());
  qToBigEndian<quint16>(64, memo.data() + 6);
  QByteArray block(64, '\0');
  qToBigEndian<quint32>(1, block.data());
  qToBigEndian<quint32>(13, block.data() + 4);
  std::memcpy(block.data() + 8, "Gr\xFC\xDF" "e aus VFP", 13);
  writeFile(dir.filePath("VFP.FPT"), memo + block);

  QString err;
  auto t = Table::open(dir.filePath("VFP.DBF"), {Driver::Cdx, false, true}, &err);
  ASSERT_TRUE(t) << err.toStdString();
  EXPECT_TRUE(t->isAnsi());
  t->goTop();
  EXPECT_EQ(t->getString("NAME").trimmed(), QString::fromUtf8("Käse"));
  EXPECT_DOUBLE_EQ(t->getNumber("ANZ"), -42);
  EXPECT_DOUBLE_EQ(t->getNumber("PREIS"), 12.3456);
  EXPECT_DOUBLE_EQ(t->getNumber("WERT"), 2.5);
  EXPECT_EQ(t->getDate("ZEIT"), QDate(2021, 7, 8));
  EXPECT_EQ(t->getString("ZEIT"), "2021-07-08 13:00:05");
  EXPECT_EQ(t->getString("NOTIZ"), QString::fromUtf8("Grüße aus VFP"));
  EXPECT_EQ(t->get("ANZ").toDouble(), -42);
}

TEST(ForeignTables, DbaseFourMemoIsReadAndWrittenInItsOwnLayout) {
  QTemporaryDir dir;
  DbfHeader h = headerOf(0x8B, 0x01, {{"NAME", 'C', 10, 0}, {"NOTIZ", 'M', 10, 0}});
  h.recordCount = 1;
  QByteArray file = serializeHeader(h) + " " + QByteArray("\x84rger     ") + QByteArray("         1") + '\x1A';
  writeFile(dir.filePath("D4.DBF"), file);
  QByteArray memo = MemoFile::emptyFile(MemoKind::Dbt4);
  qToLittleEndian<quint32>(2, memo.data());
  QByteArray block(512, '\0');
  block[0] = char(0xFF); block[1] = char(0xFF); block[2] = 0x08;
  qToLittleEndian<quint32>(8 + 5, block.data() + 4);
  std::memcpy(block.data() + 8, "Hallo", 5);
  writeFile(dir.filePath("D4.DBT"), memo + block);

  QString err;
  auto t = Table::open(dir.filePath("D4"), {Driver::Ntx, true, false}, &err);
  ASSERT_TRUE(t) << err.toStdString();
  t->goTop();
  EXPECT_EQ(t->getString("NAME").trimmed(), QString::fromUtf8("ärger"));  // code page 437
  EXPECT_EQ(t->getString("NOTIZ"), "Hallo");
  ASSERT_TRUE(t->putString("NOTIZ", QString(600, u'z')));
  EXPECT_EQ(t->getString("NOTIZ"), QString(600, u'z'));
  QFile f(dir.filePath("D4.DBT"));
  f.open(QIODevice::ReadOnly);
  const QByteArray all = f.readAll();
  const qint64 at = t->rawField(1).trimmed().toLongLong() * 512;
  EXPECT_EQ(all.mid(at, 4), QByteArray("\xFF\xFF\x08\x00", 4));
  EXPECT_EQ(qFromLittleEndian<quint32>(all.constData() + at + 4), 608u);
}

TEST(ForeignTables, CodePageMarksDecideTheTextConversion) {
  struct Case {
    quint8 mark;
    QByteArray bytes;
    const char* text;
  } cases[] = {{0x02, "\x81\xE1", "üß"}, {0x01, "\x81\xE1", "üß"}, {0x03, "\xFC\xDF", "üß"},
               {0x57, "\xFC\xDF", "üß"}, {0x00, "\x81\xE1", "üß"}, {0x02, "\x9B\x9D", "øØ"}};
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mark));
    DbfHeader h = headerOf(0x03, c.mark, {{"T", 'C', 2, 0}});
    h.recordCount = 1;
    writeFile(dir.filePath("CP.DBF"), serializeHeader(h) + " " + c.bytes + '\x1A');
    auto t = Table::open(dir.filePath("CP.DBF"), {Driver::Ntx, true, false});
    ASSERT_TRUE(t);
    t->goTop();
    EXPECT_EQ(t->getString("T"), QString::fromUtf8(c.text));
    ASSERT_TRUE(t->putString("T", QString::fromUtf8(c.text)));
    EXPECT_EQ(t->rawField(0), c.bytes) << "written back in the table's own code page";
  }
}

TEST(ForeignTables, MemoReaderRefusesLengthsBeyondTheFile) {
  QByteArray fpt = MemoFile::emptyFile(MemoKind::Fpt);
  QByteArray block(64, '\0');
  qToBigEndian<quint32>(1, block.data());
  qToBigEndian<quint32>(0x7FFFFFFF, block.data() + 4);
  fpt += block;
  QString err;
  EXPECT_FALSE(readMemoFromBytes(fpt, MemoKind::Fpt, 8, &err));
  EXPECT_TRUE(err.contains("Ende der Memo-Datei"));
  EXPECT_FALSE(readMemoFromBytes(fpt, MemoKind::Fpt, 3, &err)) << "inside the header";
  EXPECT_FALSE(readMemoFromBytes(fpt, MemoKind::Fpt, 100, &err));
  EXPECT_TRUE(err.contains("außerhalb"));
  EXPECT_EQ(readMemoFromBytes(fpt, MemoKind::Fpt, 0, &err), QByteArray());
  EXPECT_FALSE(readMemoFromBytes(QByteArray(10, '\0'), MemoKind::Dbt4, 1, &err));
  // A DBT text without end mark ends with the file.
  QByteArray dbt = MemoFile::emptyFile(MemoKind::Dbt3) + "ohne Ende";
  EXPECT_EQ(readMemoFromBytes(dbt, MemoKind::Dbt3, 1, &err), QByteArray("ohne Ende"));
}

// A memo with its end within the file is read whole, whatever its length;
// only a DBT text without any end mark up to the end of its file is cut at
// kMemoMaxBytes (and counted), so that it is not read to the end of the file
// for every record.
TEST(ForeignTables, OnlyAMemoWithoutItsEndIsCutAt64KB) {
  const qint64 k64 = 64 * 1024;
  ASSERT_EQ(kMemoMaxBytes, k64);
  const auto fpt = [](qint64 length) {
    QByteArray f = MemoFile::emptyFile(MemoKind::Fpt);
    QByteArray head(8, '\0');
    qToBigEndian<quint32>(1, head.data());
    qToBigEndian<quint32>(quint32(length), head.data() + 4);
    return f + head + QByteArray(length, 'f');
  };
  const QByteArray dbtHead = MemoFile::emptyFile(MemoKind::Dbt3);
  const struct Case {
    const char* what;
    QByteArray file;
    MemoKind kind;
    quint32 block;
    qint64 size;
    bool cut;
  } cases[] = {
      {"DBT without end marks, 1 MB", dbtHead + QByteArray(1 << 20, 'x'), MemoKind::Dbt3, 1, k64, true},
      {"DBT without end marks, 1000 bytes to the end of the file", dbtHead + QByteArray(1000, 'x'), MemoKind::Dbt3, 1,
       1000, false},
      {"DBT of 64 KB with its end mark", dbtHead + QByteArray(k64, 'x') + "\x1A\x1A" + QByteArray(4096, 'y'),
       MemoKind::Dbt3, 1, k64, false},
      {"DBT one byte longer with its end mark", dbtHead + QByteArray(k64 + 1, 'x') + "\x1A\x1A", MemoKind::Dbt3, 1,
       k64 + 1, false},
      {"DBT of 79,800 bytes with a single end mark", dbtHead + QByteArray(79800, 'x') + "\x1A" + QByteArray(1 << 20, 'y'),
       MemoKind::Dbt3, 1, 79800, false},
      {"DBT, a short text", dbtHead + "kurz\x1A\x1A" + QByteArray(1 << 20, 'x'), MemoKind::Dbt3, 1, 4, false},
      {"FPT of 200 KB", fpt(200 * 1024), MemoKind::Fpt, 8, 200 * 1024, false},
      {"FPT of 1000 bytes", fpt(1000), MemoKind::Fpt, 8, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString err;
    takeMemoCuts();
    const auto text = readMemoFromBytes(c.file, c.kind, c.block, &err);
    ASSERT_TRUE(text) << err.toStdString();
    EXPECT_EQ(text->size(), c.size);
    EXPECT_EQ(takeMemoCuts(), c.cut ? 1 : 0);
    EXPECT_EQ(takeMemoCuts(), 0);
  }
}

} // namespace
