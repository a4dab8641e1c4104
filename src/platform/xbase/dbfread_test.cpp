// An independent reader agrees with our files: Python's dbfread reads our DBF
// with its DBT or FPT memo file. Skipped where python3 with dbfread is missing.
#include "platform/xbase/table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv::xbase;

namespace {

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

QString pythonWithDbfread() {
  for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
    QProcess p;
    p.start(candidate, {"-c", "import dbfread"});
    if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return candidate;
  }
  return QString();
}

struct Row {
  QString name;
  double amount;
  QDate date;
  bool flag;
  QString memo;
};

class IndependentReader : public ::testing::TestWithParam<Driver> {};

TEST_P(IndependentReader, DbfreadReadsOurTablesAndMemos) {
  const QString python = pythonWithDbfread();
  if (python.isEmpty()) GTEST_SKIP() << "python3 with dbfread is not installed";
  QTemporaryDir dir;
  const QString path = dir.filePath("DEVUDAZI.DBF");
  ASSERT_TRUE(Table::create(path, {{"NAME", 'C', 30, 0}, {"BETRAG", 'N', 10, 2}, {"DATUM", 'D', 8, 0}, {"OK", 'L', 1, 0},
                                   {"NOTIZ", 'M', 10, 0}, {"VRECNO", 'N', 6, 0}},
                            GetParam()));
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
      t->putNumber("VRECNO", t->recNo());
    }
    t->goTo(3);
    t->deleteRecord();
  }
  QProcess p;
  p.start(python, {"-c", kScript, path});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QJsonObject out = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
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
    EXPECT_EQ(rec["DATUM"].isNull() ? QString() : rec["DATUM"].toString(), r.date.isValid() ? r.date.toString(Qt::ISODate) : QString());
    EXPECT_EQ(rec["OK"].toBool(), r.flag);
    EXPECT_EQ(rec["NOTIZ"].isNull() ? QString() : rec["NOTIZ"].toString(), r.memo);
    EXPECT_EQ(rec["VRECNO"].toInt(), k + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, IndependentReader, ::testing::Values(Driver::Ntx, Driver::Cdx),
                         [](const auto& info) { return driverName(info.param).toStdString(); });

} // namespace
