// A long, honest foreign note through the dBASE take-over, in a second
// process whose address space is limited: taken piece by piece, the note
// arrives whole (read back by python3-dbfread) while the process may use only
// a fraction of the note's size beyond what it held before the run; with too
// little memory the run stops with its box naming the table and the record,
// and the data path holds what it held before, byte for byte.
#include "platform/base/codepage.h"
#include "platform/xbase/table.h"
#include "tables/structures.h"
#include "testsupport/testenv.h"

#include "interfaces/dbfread_testing.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// The note: numbered lines with umlauts, about chars characters.
QString longNote(qint64 chars) {
  QString note;
  note.reserve(chars + 64);
  for (int i = 0; note.size() < chars; ++i)
    note += QStringLiteral("Zeile %1: Prüfung für Jürgen Weiß, Bemerkung zur Arbeitsprobe.\r\n").arg(i, 7, 10, QChar(u'0'));
  return note;
}

struct Case {
  const char* name;
  xbase::Driver driver;  // of the source: FPT (FoxPro) or DBT (dBASE III)
  int rows;              // 0: the whole file into a recreated table; 1: the selection path
};

class LongNoteTakeOver : public ::testing::TestWithParam<Case> {
protected:
  QTemporaryDir dir;
  QString data, temp, backup, source;
  QString note;

  void SetUp() override {
    data = dir.path() + "/daten/";
    temp = dir.path() + "/temp/";
    backup = dir.path() + "/sicherung/";
    for (const QString& p : {data, temp, backup}) QDir().mkpath(p);
    // The data path: an examinee table with one examinee and its tags.
    ASSERT_TRUE(xbase::Table::create(data + "DEVUDAZI.DBF", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    {
      auto t = xbase::Table::open(data + "DEVUDAZI.DBF", {xbase::Driver::Cdx, true, false});
      ASSERT_TRUE(t);
      ASSERT_TRUE(t->appendWith([](xbase::Table& r) {
        return r.putString("NAME", "Alt, Anna") && r.putString("AVNR", "A1") && r.putString("NOTIZ", "kurz");
      }));
      for (const TagSpec& tag : INDEXTAGS("DEVUDAZI")) ASSERT_TRUE(t->createTag(data + tag.name, tag.expression));
    }
    // The foreign table: one examinee with a long note (32 MB), made by our writer.
    note = longNote(32 << 20);
    source = backup + "FREMD.DBF";
    ASSERT_TRUE(xbase::Table::create(source, DBSTRUC_DEVUDAZI(), GetParam().driver));
    auto s = xbase::Table::open(source, {GetParam().driver, true, false});
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->appendWith([&](xbase::Table& r) {
      return r.putString("NAME", "Neu, Norbert") && r.putString("AVNR", "N1") && r.putString("JAHR", "2024SO") &&
             r.putString("NOTIZ", note);
    }));
  }

  // Runs the take-over in the helper with budget megabytes of address space
  // beyond what it holds before the run; its output lines.
  QStringList run(int budget) {
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // One malloc arena: a thread's arena would reserve 64 MB of address space.
    env.insert("MALLOC_ARENA_MAX", "1");
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(QV_DBFIMPORT_HELPER),
                 {data, temp, "DBFCDX", source, "none", QString::number(budget), QString::number(GetParam().rows)});
    EXPECT_TRUE(helper.waitForFinished(300000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << helper.readAllStandardError().toStdString();
    return QString::fromUtf8(helper.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  }
};

// The note's length and SHA-256 in code page 850 as python3-dbfread reads
// them from the examinee named name.
QStringList readBack(const QString& dbf, const QString& name) {
  QProcess p;
  p.start(testkit::python3(),
          {"-c",
           "import sys, hashlib, dbfread\n"
           "for r in dbfread.DBF(sys.argv[1], encoding='cp850', char_decode_errors='strict'):\n"
           "    if r['NAME'].rstrip() == sys.argv[2]:\n"
           "        b = (r['NOTIZ'] or '').encode('cp850')\n"
           "        print(len(b), hashlib.sha256(b).hexdigest())\n",
           dbf, name});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

TEST_P(LongNoteTakeOver, ArrivesWholeWithinAFewPiecesOfMemory) {
  if (!testkit::dbfReadAvailable()) GTEST_SKIP() << "python3-dbfread is missing";
  // 24 MB beyond the helper's start for a note of 32 MB (64 MB as text in
  // memory): a copy that held the note whole would need several times that.
  const QStringList out = run(24);
  ASSERT_FALSE(out.isEmpty());
  EXPECT_EQ(out.first(), "done 1") << out.join('\n').toStdString();
  for (const QString& line : out) EXPECT_FALSE(line.startsWith("box Fehler")) << line.toStdString();
  const QByteArray bytes = base::encode(note, base::CodePage::Oem850);
  const QString expected =
      QString::number(bytes.size()) + ' ' +
      QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  EXPECT_EQ(readBack(data + "DEVUDAZI.DBF", "Neu, Norbert"), QStringList{expected});
  EXPECT_EQ(readBack(data + "DEVUDAZI.DBF", "Alt, Anna").size(), GetParam().rows > 0 ? 1 : 0);
}

TEST_P(LongNoteTakeOver, WithTooLittleMemoryStopsWithTheBoxAndChangesNothing) {
  const auto before = test::snapshotTree(data);
  const QStringList out = run(1);
  ASSERT_FALSE(out.isEmpty());
  EXPECT_EQ(out.first(), "done 0") << out.join('\n').toStdString();
  QString box;
  for (const QString& line : out)
    if (line.startsWith("box Fehler: ")) box = line;
  EXPECT_TRUE(box.contains("Arbeitsspeicher")) << out.join('\n').toStdString();
  EXPECT_TRUE(box.contains("FREMD.DBF", Qt::CaseInsensitive)) << box.toStdString();
  EXPECT_TRUE(box.contains("Satz 1")) << box.toStdString();
  // The cause comes first; nothing about the file's structure, no advice to
  // run it again, no working folder the run has already removed.
  EXPECT_TRUE(box.startsWith(QString::fromUtf8("box Fehler: Der "))) << box.toStdString();
  if (GetParam().rows == 0) {
    EXPECT_TRUE(box.section(" | ", 0, 0).contains("Arbeitsspeicher")) << box.toStdString();
  }
  for (const char* absent : {"Dateistruktur", "Versuchen Sie", ".DbfImport_"})
    EXPECT_FALSE(box.contains(QString::fromUtf8(absent))) << absent << ": " << box.toStdString();
  EXPECT_EQ(test::snapshotTree(data), before) << "nothing half written";
}

INSTANTIATE_TEST_SUITE_P(Paths, LongNoteTakeOver,
                         ::testing::Values(Case{"FptWholeFile", xbase::Driver::Cdx, 0},
                                           Case{"FptSelection", xbase::Driver::Cdx, 1},
                                           Case{"DbtSelection", xbase::Driver::Ntx, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The whole-file road with many small records on a machine short of memory:
// where the memory runs out while the new table is packed or its indexes
// are built, the box opens with the memory and names no working folder,
// blames no file structure and advises no second run; the data path is as
// it was. With a little more memory the take-over completes.
TEST(ShortMemoryTakeOver, PackingOrIndexingShortOfMemorySaysSoFirst) {
  QTemporaryDir dir;
  const QString data = dir.path() + "/daten/", temp = dir.path() + "/temp/", backup = dir.path() + "/sicherung/";
  for (const QString& p : {data, temp, backup}) QDir().mkpath(p);
  ASSERT_TRUE(xbase::Table::create(data + "DEVUDAZI.DBF", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  const QString source = backup + "VIELE.DBF";
  ASSERT_TRUE(xbase::Table::create(source, DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  {
    auto s = xbase::Table::open(source, {xbase::Driver::Cdx, true, false});
    for (int i = 0; i < 3000; ++i)
      ASSERT_TRUE(s->appendWith([&](xbase::Table& r) {
        return r.putString("NAME", QString("Neu %1").arg(i)) && r.putString("AVNR", QString::number(100000 + i));
      }));
  }
  const auto before = test::snapshotTree(data);
  int stoppedInTheWork = 0;
  bool completed = false;
  for (int budget = 1; budget <= 8 && !completed; ++budget) {
    SCOPED_TRACE(budget);
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MALLOC_ARENA_MAX", "1");
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(QV_DBFIMPORT_HELPER), {data, temp, "DBFCDX", source, "none", QString::number(budget), "0"});
    ASSERT_TRUE(helper.waitForFinished(300000));
    const QStringList out = QString::fromUtf8(helper.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(out.isEmpty());
    if (out.first() == "done 1") {
      completed = true;
      break;
    }
    ASSERT_EQ(out.first(), "done 0") << out.join('\n').toStdString();
    ASSERT_GE(out.size(), 2) << out.join('\n').toStdString();
    const QString box = out[1];
    EXPECT_TRUE(box.startsWith(QString::fromUtf8("box Fehler: Der Arbeitsspeicher reicht nicht aus, um die Datei ")))
        << box.toStdString();
    for (const char* absent : {"Dateistruktur", "Versuchen Sie", ".DbfImport_"})
      EXPECT_FALSE(box.contains(QString::fromUtf8(absent))) << absent << ": " << box.toStdString();
    if (box.contains(QString::fromUtf8("Für das Packen von DEVUDAZI.DBF reicht der Speicher nicht")) ||
        box.contains(QString::fromUtf8("Für den Aufbau der Indizes von DEVUDAZI.DBF reicht der Speicher nicht")))
      ++stoppedInTheWork;
    EXPECT_EQ(test::snapshotTree(data), before) << "nothing half written";
  }
  EXPECT_GT(stoppedInTheWork, 0) << "no budget stopped the pack or the index build";
  EXPECT_TRUE(completed);
}

} // namespace
