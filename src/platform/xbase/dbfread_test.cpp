// An independent reader agrees with our files: Python's dbfread reads our DBF
// with its DBT or FPT memo file. Python's dbf writes a Visual FoxPro table for
// us to read, sort and append from. Skipped where python3 with dbfread (or
// dbf) is missing.
#include "platform/xbase/table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv::xbase;

namespace {

// dbfread loads every record, live and deleted, into lists. Dates become ISO strings through
// isoformat so they compare with QDate::toString(Qt::ISODate). The JSON holds the encoding, each
// field as [name, type, length, decimal count], the live records as name-to-value maps and the
// count of deleted ones.
const char* kScript = R"(
import sys, json, dbfread
t = dbfread.DBF(sys.argv[1], load=True)
def val(v):
    return v.isoformat() if hasattr(v, 'isoformat') else v
print(json.dumps({
    "encoding": t.encoding,
    "fields": [[f.name, f.type, f.length, f.decimal_count] for f in t.fields],
    "records": [{k: val(v) for k, v in r.items()} for r in t.records],
    "deleted": len(t.deleted),
}))
)";

// A python3 that has the modules; empty when none has.
QString pythonWith(const char* modules) {
  // The fixed path is tried before whatever python3 the search path finds. The first one whose
  // import of every listed module exits normally with code 0 wins, so "dbf, dbfread" needs one
  // interpreter that has both.
  for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
    QProcess p;
    p.start(candidate, {"-c", QStringLiteral("import %1").arg(QString::fromLatin1(modules))});
    // A timeout, crash or failed import falls through to the next candidate; with none left the
    // callers skip instead of failing.
    if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return candidate;
  }
  return QString();
}

QString pythonWithDbfread() { return pythonWith("dbfread"); }

// The table as dbfread reads it (see kScript).
QJsonObject readWithDbfread(const QString& python, const QString& path) {
  QProcess p;
  // The table path reaches the script as sys.argv[1].
  p.start(python, {"-c", kScript, path});
  // EXPECT rather than ASSERT because the function returns a value; on failure the output parses
  // to an empty object and the caller's later checks fail instead.
  EXPECT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// One record as written and as expected back: an invalid QDate stands for an empty date, an empty
// QString for an empty memo.
struct Row {
  QString name;
  double amount;
  QDate date;
  bool flag;
  QString memo;
};

// Instantiated below with Ntx and Cdx, so each test runs once per driver.
class IndependentReader : public ::testing::TestWithParam<Driver> {};

TEST_P(IndependentReader, DbfreadReadsOurTablesAndMemos) {
  const QString python = pythonWithDbfread();
  if (python.isEmpty()) GTEST_SKIP() << "python3 with dbfread is not installed";
  QTemporaryDir dir;
  const QString path = dir.filePath("DEVUDAZI.DBF");
  ASSERT_TRUE(Table::create(path, {{"NAME", 'C', 30, 0}, {"BETRAG", 'N', 10, 2}, {"DATUM", 'D', 8, 0}, {"OK", 'L', 1, 0},
                                   {"NOTIZ", 'M', 10, 0}, {"VRECNO", 'N', 6, 0}},
                            GetParam()));
  // The rows cover umlauts that must survive cp850, a negative amount, an empty date and memo, a
  // row to be deleted, and a long memo ending in a non-ASCII character.
  const QList<Row> rows = {
      {QString::fromUtf8("Müller-Lüdenscheidt"), 12.5, QDate(2001, 2, 3), true, QString::fromUtf8("Bemerkung über Prüfung\r\nzweite Zeile ÄÖÜß")},
      {"Zweiter", -3.25, QDate(), false, QString()},
      {QString::fromUtf8("Gelöscht"), 0, QDate(1999, 12, 31), true, "weg"},
      {"Lang", 99999.99, QDate(2024, 2, 29), false, QString(1500, u'L') + QString::fromUtf8("ä")},
  };
  {
    auto t = Table::open(path, OpenOptions{GetParam(), true, false});
    ASSERT_TRUE(t);
    for (const Row& r : rows) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("NAME", r.name);
      t->putNumber("BETRAG", r.amount);
      t->putDate("DATUM", r.date);
      t->putLogical("OK", r.flag);
      t->putString("NOTIZ", r.memo);
      // Each record stores its own number, 1 to 4, so the order dbfread reports can be checked
      // against the append order.
      t->putNumber("VRECNO", t->recNo());
    }
    // Record 3 is rows[2]; dbfread counts it under deleted, leaving three records that match rows
    // 0, 1 and 3.
    t->goTo(3);
    t->deleteRecord();
  }
  const QJsonObject out = readWithDbfread(python, path);
  // dbfread derives the encoding from the header's language-driver byte.
  EXPECT_EQ(out["encoding"].toString(), "cp850");
  const QJsonArray fields = out["fields"].toArray();
  ASSERT_EQ(fields.size(), 6);
  EXPECT_EQ(fields[1].toArray()[2].toInt(), 10);
  EXPECT_EQ(fields[1].toArray()[3].toInt(), 2);
  EXPECT_EQ(fields[4].toArray()[1].toString(), "M");
  EXPECT_EQ(out["deleted"].toInt(), 1);
  const QJsonArray recs = out["records"].toArray();
  ASSERT_EQ(recs.size(), 3);
  int i = 0;
  for (int k : {0, 1, 3}) {
    SCOPED_TRACE(k);
    const Row& r = rows[k];
    const QJsonObject rec = recs[i++].toObject();
    EXPECT_EQ(rec["NAME"].toString(), r.name);
    EXPECT_DOUBLE_EQ(rec["BETRAG"].toDouble(), r.amount);
    // dbfread answers null for an empty date, so both sides are turned into an empty QString
    // before comparing; NOTIZ below is handled the same way.
    EXPECT_EQ(rec["DATUM"].isNull() ? QString() : rec["DATUM"].toString(), r.date.isValid() ? r.date.toString(Qt::ISODate) : QString());
    EXPECT_EQ(rec["OK"].toBool(), r.flag);
    EXPECT_EQ(rec["NOTIZ"].isNull() ? QString() : rec["NOTIZ"].toString(), r.memo);
    // k indexes rows, so k + 1 is the record number VRECNO was given.
    EXPECT_EQ(rec["VRECNO"].toInt(), k + 1);
  }
}

// Python's dbf writes a Visual FoxPro table: binary 4-byte memo pointers into
// an FPT file with 128-byte blocks, code page 1252.
const char* kVfpWriter = R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'NAME C(10); NOTIZ M; ANZ N(5,0)', dbf_type='vfp', codepage='cp1252')
t.open(dbf.READ_WRITE)
for row in (('Zeta', 'Grüße aus Köln\r\nÄrger', 3), ('Alpha', '', 1), ('Mitte', None, 2)):
    t.append(row)
t.close()
)";

// The rows kVfpWriter appends, in its order; Mitte's None memo is expected back as empty text.
struct VfpRow {
  const char* name;
  const char* memo;
  int count;
};
const VfpRow kVfpRows[] = {{"Zeta", "Grüße aus Köln\r\nÄrger", 3}, {"Alpha", "", 1}, {"Mitte", "", 2}};

TEST_P(IndependentReader, VisualFoxProTableWithMemoIsReadSortedAndAppendedFrom) {
  const QString python = pythonWith("dbf, dbfread");
  if (python.isEmpty()) GTEST_SKIP() << "python3 with dbf and dbfread is not installed";
  QTemporaryDir dir;
  const QString vfp = dir.filePath("vfp.dbf");
  {
    QProcess p;
    p.start(python, {"-c", kVfpWriter, vfp});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  QString err;
  // The source is always opened with Cdx whatever the parameter, since the Python table carries an
  // FPT memo file.
  auto src = Table::open(vfp, OpenOptions{Driver::Cdx, false, true}, &err);
  ASSERT_TRUE(src) << err.toStdString();
  ASSERT_EQ(src->versionByte(), 0x30);
  // A 4-byte memo field, where tables made here declare NOTIZ with length 10.
  ASSERT_EQ(src->fieldDef(src->fieldIndex("NOTIZ")).length, 4) << "a binary memo pointer";
  {
    SCOPED_TRACE("read");
    int i = 0;
    for (src->goTop(); !src->eof(); src->skip(), ++i) {
      // Stops the loop should eof never become true.
      ASSERT_LT(i, 3);
      EXPECT_EQ(src->getString("NAME").trimmed(), QString::fromUtf8(kVfpRows[i].name));
      EXPECT_EQ(src->getString("NOTIZ"), QString::fromUtf8(kVfpRows[i].memo));
      EXPECT_DOUBLE_EQ(src->getNumber("ANZ"), kVfpRows[i].count);
    }
    EXPECT_EQ(i, 3);
  }
  // Our table, ours and dbfread reading it, holds the rows in the given order.
  auto expectRows = [&](const QString& path, const std::vector<int>& order) {
    auto t = Table::open(path, OpenOptions{GetParam(), false, true}, &err);
    ASSERT_TRUE(t) << err.toStdString();
    ASSERT_EQ(t->recCount(), order.size());
    const QJsonArray recs = readWithDbfread(python, path)["records"].toArray();
    ASSERT_EQ(recs.size(), qsizetype(order.size()));
    for (size_t k = 0; k < order.size(); ++k) {
      SCOPED_TRACE(k);
      const VfpRow& r = kVfpRows[order[k]];
      // The k-th record is compared with kVfpRows[order[k]], both as read here and as dbfread
      // reads it.
      t->goTo(quint32(k + 1));
      EXPECT_EQ(t->getString("NAME").trimmed(), QString::fromUtf8(r.name));
      EXPECT_EQ(t->getString("NOTIZ"), QString::fromUtf8(r.memo));
      EXPECT_DOUBLE_EQ(t->getNumber("ANZ"), r.count);
      const QJsonObject rec = recs[qsizetype(k)].toObject();
      EXPECT_EQ(rec["NAME"].toString(), QString::fromUtf8(r.name));
      EXPECT_EQ(rec["NOTIZ"].isNull() ? QString() : rec["NOTIZ"].toString(), QString::fromUtf8(r.memo));
      EXPECT_EQ(rec["ANZ"].toInt(), r.count);
    }
  };
  {
    SCOPED_TRACE("sorted");
    // The target name has no extension; the table file gets .DBF added, as the path checked next
    // shows. Sorted by NAME the rows come out Alpha, Mitte, Zeta: indexes 1, 2, 0.
    ASSERT_TRUE(src->sortTo(dir.filePath("SORTIERT"), {"NAME"}, GetParam())) << src->lastError().toStdString();
    expectRows(dir.filePath("SORTIERT.DBF"), {1, 2, 0});
  }
  {
    SCOPED_TRACE("appended from");
    const QString path = dir.filePath("ZIEL.DBF");
    // The target's fields are in another order than the source's, and its memo has length 10
    // against the source's 4, so the test expects values to land by field name.
    ASSERT_TRUE(Table::create(path, {{"ANZ", 'N', 5, 0}, {"NAME", 'C', 10, 0}, {"NOTIZ", 'M', 10, 0}}, GetParam()));
    {
      auto t = Table::open(path, OpenOptions{GetParam(), true, false}, &err);
      ASSERT_TRUE(t) << err.toStdString();
      ASSERT_TRUE(t->appendFrom(vfp, Driver::Cdx)) << t->lastError().toStdString();
    }
    // Appended rows keep the source's order.
    expectRows(path, {0, 1, 2});
  }
}

// Each Driver turns into the test-name suffix through driverName.
INSTANTIATE_TEST_SUITE_P(Drivers, IndependentReader, ::testing::Values(Driver::Ntx, Driver::Cdx),
                         [](const auto& info) { return driverName(info.param).toStdString(); });

} // namespace
