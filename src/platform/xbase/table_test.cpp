// Tables of both drivers: writing, reading back, navigation, puts, records,
// pack/zap, copies, tags kept current, and damaged files.
#include "testsupport/testenv.h"
#include "platform/base/clock.h"
#include "platform/base/threads.h"
#include "platform/os/folder.h"
#include "platform/xbase/dbfformat.h"
#include "platform/xbase/table.h"
#include "platform/xbase/xbase_testing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>


using namespace qv::xbase;

namespace {

using qv::test::readFile;
using qv::test::writeFile;

QVector<FieldDef> sampleFields() {
  return {{"NAME", 'C', 20, 0}, {"BETRAG", 'N', 8, 2}, {"GEBDATUM", 'D', 8, 0},
          {"OK", 'L', 1, 0},    {"NOTIZ", 'M', 10, 0}, {"ZAEHLER", 'N', 6, 0}};
}

class TableTest : public ::testing::TestWithParam<Driver> {
protected:
  QTemporaryDir dir;
  QString path(const QString& name) const { return dir.filePath(name); }
  Driver driver() const { return GetParam(); }

  std::shared_ptr<Table> make(const QString& name, const QVector<FieldDef>& fields = sampleFields(), bool exclusive = true) {
    QString err;
    EXPECT_TRUE(Table::create(path(name), fields, driver(), &err)) << err.toStdString();
    return openT(name, exclusive);
  }
  std::shared_ptr<Table> openT(const QString& name, bool exclusive = true, bool readOnly = false) {
    QString err;
    auto t = Table::open(path(name), OpenOptions{driver(), exclusive, readOnly}, &err);
    EXPECT_TRUE(t) << err.toStdString();
    return t;
  }
  // Appends records named by the list, ZAEHLER counting from 1.
  void fill(Table& t, const QStringList& names) {
    int n = 0;
    for (const QString& name : names) {
      ASSERT_TRUE(t.appendBlank()) << t.lastError().toStdString();
      ASSERT_TRUE(t.putString("NAME", name));
      ASSERT_TRUE(t.putNumber("ZAEHLER", ++n));
    }
  }
  QStringList walk(Table& t) {
    QStringList out;
    for (t.goTop(); !t.eof(); t.skip()) out << t.getString("NAME").trimmed();
    return out;
  }
};

TEST_P(TableTest, WritesFilesOtherToolsReadAndReadsThemBack) {
  qv::base::setFixedNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
  {
    auto t = make("PRUEF");
    ASSERT_TRUE(t->appendBlank());
    EXPECT_TRUE(t->putString("NAME", QString::fromUtf8("Müller, Jörg ß")));
    EXPECT_TRUE(t->putNumber("BETRAG", 1234.567));
    EXPECT_TRUE(t->putDate("GEBDATUM", QDate(2001, 12, 24)));
    EXPECT_TRUE(t->putLogical("OK", true));
    EXPECT_TRUE(t->putString("NOTIZ", QString::fromUtf8("Zeile eins\r\nZweite Zeile mit Ä")));
    ASSERT_TRUE(t->appendBlank());
    EXPECT_TRUE(t->putString("NOTIZ", QString(3000, u'x')));  // several blocks
    EXPECT_TRUE(t->putString("NAME", "Zweiter"));
  }
  const QByteArray dbf = readFile(path("PRUEF.DBF"));
  EXPECT_EQ(quint8(dbf[0]), driver() == Driver::Ntx ? 0x83 : 0xF5);
  EXPECT_EQ(quint8(dbf[29]), 0x02);  // OEM 850 mark
  EXPECT_EQ(dbf[1], char(124));
  EXPECT_EQ(dbf[2], char(3));
  EXPECT_EQ(dbf[3], char(15));
  EXPECT_EQ(dbf.back(), char(0x1A));
  EXPECT_TRUE(QFileInfo::exists(path(driver() == Driver::Ntx ? "PRUEF.DBT" : "PRUEF.FPT")));
  EXPECT_FALSE(QFileInfo::exists(path(driver() == Driver::Ntx ? "PRUEF.FPT" : "PRUEF.DBT")));
  // Text on disk is OEM 850: "ü" is 0x81.
  EXPECT_TRUE(dbf.contains(QByteArray("M\x81ller, J\x94rg \xE1", 14)));

  auto t = openT("PRUEF", false, true);
  ASSERT_EQ(t->recCount(), 2u);
  EXPECT_EQ(t->lastUpdate(), QDate(2024, 3, 15));
  t->goTop();
  EXPECT_EQ(t->getString("name"), QString::fromUtf8("Müller, Jörg ß").leftJustified(20));
  EXPECT_DOUBLE_EQ(t->getNumber("BETRAG"), 1234.57);
  EXPECT_EQ(t->getDate("GEBDATUM"), QDate(2001, 12, 24));
  EXPECT_TRUE(t->getLogical("OK"));
  EXPECT_EQ(t->getString("NOTIZ"), QString::fromUtf8("Zeile eins\r\nZweite Zeile mit Ä"));
  t->skip();
  EXPECT_EQ(t->getString("NOTIZ"), QString(3000, u'x'));
  EXPECT_FALSE(t->getLogical("OK"));
  EXPECT_FALSE(t->getDate("GEBDATUM").isValid());
  qv::base::setFixedNow(QDateTime());
}

// A table made in a held folder: its files made new there (a memo file's
// name that stands is not taken, and nothing of the table is left), the
// table open on them whatever becomes of the folder's name, and readable
// like any other under the name it ends up with.
TEST_P(TableTest, MadeInAHeldFolderStaysWithItsFiles) {
  ASSERT_TRUE(QDir().mkdir(path("Lauf")));
  const qv::os::Folder held = qv::os::Folder::open(path("Lauf"));
  ASSERT_TRUE(held.valid());
  const QString memo = driver() == Driver::Ntx ? "FREMD.DBT" : "FREMD.FPT";
  writeFile(path("Lauf/" + memo), "fremd");
  QString err;
  EXPECT_FALSE(Table::createIn(held, "FREMD", sampleFields(), OpenOptions{driver(), true, false}, &err));
  EXPECT_TRUE(err.contains(memo)) << err.toStdString();
  EXPECT_EQ(readFile(path("Lauf/" + memo)), "fremd");
  EXPECT_FALSE(QFile::exists(path("Lauf/FREMD.DBF")));

  auto t = Table::createIn(held, "ARCHIV", sampleFields(), OpenOptions{driver(), true, false}, &err);
  ASSERT_TRUE(t) << err.toStdString();
  ASSERT_TRUE(QDir().rename(path("Lauf"), path("Lauf_fertig")));
  ASSERT_TRUE(QDir().mkdir(path("Lauf")));
  fill(*t, {"Anna", "Bernd"});
  ASSERT_TRUE(t->goTo(2));
  ASSERT_TRUE(t->putString("NOTIZ", "zweite Notiz"));
  t->close();
  EXPECT_TRUE(QDir(path("Lauf")).isEmpty());
  auto back = Table::open(path("Lauf_fertig/ARCHIV"), OpenOptions{driver(), false, true}, &err);
  ASSERT_TRUE(back) << err.toStdString();
  EXPECT_EQ(walk(*back), (QStringList{"Anna", "Bernd"}));
  ASSERT_TRUE(back->goTo(2));
  EXPECT_EQ(back->getString("NOTIZ"), "zweite Notiz");
}

TEST_P(TableTest, WritesSetTheHeaderDateReadsDoNot) {
  qv::base::setFixedNow(QDateTime(QDate(2023, 1, 2), QTime(8, 0)));
  make("DAT")->close();
  qv::base::setFixedNow(QDateTime(QDate(2023, 6, 7), QTime(8, 0)));
  {
    auto t = openT("DAT");
    t->goTop();
    (void)t->getString("NAME");
    EXPECT_EQ(t->lastUpdate(), QDate(2023, 1, 2));
    ASSERT_TRUE(t->appendBlank());
    EXPECT_EQ(t->lastUpdate(), QDate(2023, 6, 7));
  }
  qv::base::setFixedNow(QDateTime(QDate(2023, 9, 1), QTime(8, 0)));
  {
    auto t = openT("DAT");
    t->goTo(1);
    ASSERT_TRUE(t->putLogical("OK", true));
    EXPECT_EQ(t->lastUpdate(), QDate(2023, 9, 1));
  }
  qv::base::setFixedNow(QDateTime());
}

TEST_P(TableTest, TableWithoutMemoIsMarkedDbase3) {
  make("PLAIN", {{"UG", 'C', 5, 0}});
  EXPECT_EQ(quint8(readFile(path("PLAIN.DBF"))[0]), 0x03);
  EXPECT_FALSE(QFileInfo::exists(path("PLAIN.DBT")));
  EXPECT_FALSE(QFileInfo::exists(path("PLAIN.FPT")));
}

TEST_P(TableTest, PutsPadCutAndRefuseWhatDoesNotFit) {
  auto t = make("PUT");
  ASSERT_TRUE(t->appendBlank());
  struct Case {
    const char* field;
    QVariant value;
    bool ok;
    const char* stored;  // raw bytes after the put (when ok)
  } cases[] = {
      {"NAME", QString("kurz"), true, "kurz                "},
      {"NAME", QString("ein viel zu langer Name mit Rest"), true, "ein viel zu langer N"},
      {"BETRAG", 3.14159, true, "    3.14"},
      {"BETRAG", -2.675, true, "   -2.68"},
      {"BETRAG", 123456.0, false, nullptr},
      {"ZAEHLER", 999999.0, true, "999999"},
      {"ZAEHLER", 1000000.0, false, nullptr},
      {"GEBDATUM", QDate(1999, 1, 2), true, "19990102"},
      {"GEBDATUM", QDate(), true, "        "},
      {"OK", true, true, "T"},
      {"OK", false, true, "F"},
      {"FEHLT", QString("x"), false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const QByteArray before = t->rawField(t->fieldIndex(c.field));
    EXPECT_EQ(t->put(c.field, c.value), c.ok) << t->lastError().toStdString();
    if (c.ok) EXPECT_EQ(t->rawField(t->fieldIndex(c.field)), QByteArray(c.stored));
    else {
      EXPECT_EQ(t->rawField(t->fieldIndex(c.field)), before);
      EXPECT_FALSE(t->lastError().isEmpty());
    }
  }
}

TEST_P(TableTest, SharedWritesNeedALockAndReadOnlyRefusesThem) {
  make("LCK")->close();
  auto t = openT("LCK", false);
  ASSERT_TRUE(t->appendBlank());  // takes the append lock itself
  EXPECT_FALSE(t->putString("NAME", "ohne Sperre"));
  EXPECT_TRUE(t->lastError().contains("nicht gesperrt"));
  EXPECT_FALSE(t->deleteRecord());
  ASSERT_TRUE(t->lockRecord());
  EXPECT_TRUE(t->putString("NAME", "mit Sperre"));
  t->unlock();
  EXPECT_FALSE(t->putString("NAME", "wieder ohne"));
  ASSERT_TRUE(t->lockFile());
  EXPECT_TRUE(t->putString("NAME", "Dateisperre"));
  t->unlock();
  t->close();

  auto ro = openT("LCK", false, true);
  ro->goTop();
  EXPECT_EQ(ro->getString("NAME").trimmed(), "Dateisperre");
  ASSERT_TRUE(ro->lockRecord());
  EXPECT_FALSE(ro->putString("NAME", "x"));
  EXPECT_FALSE(ro->appendBlank());
}

TEST_P(TableTest, LocksAndOpenModesExcludeEachOtherBetweenTableObjects) {
  make("EXC")->close();
  {
    auto a = openT("EXC", false);
    auto b = openT("EXC", false);
    ASSERT_TRUE(a->appendBlank());
    ASSERT_TRUE(b->goTo(1));
    ASSERT_TRUE(a->lockRecord(1));
    EXPECT_FALSE(b->lockRecord(1));
    EXPECT_FALSE(b->lockFile());
    a->unlock();
    EXPECT_TRUE(b->lockRecord(1));
    EXPECT_FALSE(a->lockFile());
    b->unlock();
    ASSERT_TRUE(a->lockFile());
    EXPECT_FALSE(b->lockRecord(1));
    EXPECT_FALSE(b->appendBlank());  // the file lock covers the append lock
    EXPECT_TRUE(a->appendBlank());   // the holder may append
    a->unlock();
    EXPECT_TRUE(b->appendBlank());
    EXPECT_EQ(a->recCount(), 3u);

    QString err;
    EXPECT_FALSE(Table::open(path("EXC"), OpenOptions{driver(), true, false}, &err));
    EXPECT_TRUE(err.contains("exklusiv"));
  }
  auto x = openT("EXC", true);
  QString err;
  EXPECT_FALSE(Table::open(path("EXC"), OpenOptions{driver(), false, false}, &err));
  EXPECT_FALSE(Table::open(path("EXC"), OpenOptions{driver(), false, true}, &err));
  EXPECT_FALSE(Table::create(path("EXC"), sampleFields(), driver(), &err)) << "a table in use is not replaced";
  x->close();
  EXPECT_TRUE(openT("EXC", false));
}

TEST_P(TableTest, AppendsOfTwoObjectsCountEveryRecord) {
  make("CNT")->close();
  auto a = openT("CNT", false);
  auto b = openT("CNT", false);
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(a->appendBlank());
    ASSERT_TRUE(b->appendBlank());
  }
  EXPECT_EQ(a->recNo(), 19u);
  EXPECT_EQ(b->recNo(), 20u);
  EXPECT_EQ(a->recCount(), 20u);
  EXPECT_EQ(readFile(path("CNT.DBF")).size(), a->fieldCount() * 0 + 32 * 7 + 1 + 20 * 1 + 20 * (20 + 8 + 8 + 1 + 10 + 6) + 1);
}

TEST_P(TableTest, NavigatesWithDeletedFilterAndFilter) {
  auto t = make("NAV");
  fill(*t, {"A", "B", "C", "D", "E"});
  t->goTo(2);
  ASSERT_TRUE(t->deleteRecord());
  EXPECT_TRUE(t->deleted());
  t->goTo(5);
  ASSERT_TRUE(t->deleteRecord());
  EXPECT_EQ(walk(*t), QStringList({"A", "B", "C", "D", "E"}));
  t->setDeletedFilter(true);
  EXPECT_EQ(walk(*t), QStringList({"A", "C", "D"}));
  t->goBottom();
  EXPECT_EQ(t->recNo(), 4u);
  t->skip(-1);
  EXPECT_EQ(t->recNo(), 3u);
  t->skip(-5);
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recNo(), 1u);
  t->goBottom();
  t->skip();
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recNo(), 6u);
  EXPECT_EQ(t->getString("NAME"), QString(20, u' '));
  t->skip(-1);
  EXPECT_EQ(t->recNo(), 4u);
  t->goTo(2);  // goTo reaches a hidden record
  EXPECT_EQ(t->recNo(), 2u);
  EXPECT_TRUE(t->deleted());
  t->setFilter([](const Table& x) { return x.getString("NAME").trimmed() != "C"; });
  EXPECT_EQ(walk(*t), QStringList({"A", "D"}));
  t->clearFilter();
  t->goTo(2);
  ASSERT_TRUE(t->recall());
  EXPECT_EQ(walk(*t), QStringList({"A", "B", "C", "D"}));
  t->goTo(99);
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recCount(), 5u);
}

TEST_P(TableTest, EmptyTableIsAtBothEnds) {
  auto t = make("LEER");
  t->goTop();
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recNo(), 1u);
  t->skip(-1);
  EXPECT_TRUE(t->bof());
}

TEST_P(TableTest, PackKeepsMemosAndNeedsExclusiveUse) {
  auto t = make("PCK");
  fill(*t, {"A", "B", "C"});
  for (quint32 r = 1; r <= 3; ++r) {
    t->goTo(r);
    ASSERT_TRUE(t->putString("NOTIZ", QStringLiteral("Notiz %1").arg(r)));
  }
  t->goTo(2);
  t->deleteRecord();
  t->close();

  auto shared = openT("PCK", false);
  EXPECT_FALSE(shared->pack());
  shared->close();

  t = openT("PCK", true);
  ASSERT_TRUE(t->pack()) << t->lastError().toStdString();
  EXPECT_EQ(t->recCount(), 2u);
  EXPECT_EQ(walk(*t), QStringList({"A", "C"}));
  t->goTo(2);
  EXPECT_EQ(t->getString("NOTIZ"), "Notiz 3");
  // Still exclusive after the file was replaced.
  QString err;
  EXPECT_FALSE(Table::open(path("PCK"), OpenOptions{driver(), false, false}, &err));
  ASSERT_TRUE(t->zap());
  EXPECT_EQ(t->recCount(), 0u);
  t->close();
  t = openT("PCK");
  EXPECT_EQ(t->recCount(), 0u);
  fill(*t, {"neu"});
  EXPECT_TRUE(t->putString("NOTIZ", "nach zap"));
  t->goTop();
  EXPECT_EQ(t->getString("NOTIZ"), "nach zap");
}

TEST_P(TableTest, PackOfATableLargerThanItsCopyBlocks) {
  auto t = make("GROSS", {{"T", 'C', 250, 0}, {"N", 'N', 6, 0}});
  for (int i = 1; i <= 6000; ++i) {
    ASSERT_TRUE(t->appendBlank());
    t->putNumber("N", i);
    if (i % 3 == 0) t->deleteRecord();
  }
  ASSERT_TRUE(t->pack());
  ASSERT_EQ(t->recCount(), 4000u);
  int expected = 1, checked = 0;
  for (t->goTop(); !t->eof(); t->skip(), ++checked) {
    if (expected % 3 == 0) ++expected;
    ASSERT_EQ(t->getNumber("N"), expected++);
  }
  EXPECT_EQ(checked, 4000);
  EXPECT_EQ(readFile(path("GROSS.DBF")).size(), 32 * 3 + 1 + 4000 * 257 + 1);
}

TEST_P(TableTest, PackNeverTouchesTheFileAnotherHolderStillSees) {
  auto t = make("REN");
  fill(*t, {"A", "B"});
  t->goTo(1);
  t->deleteRecord();
  // An inode held open elsewhere (here: a plain descriptor) keeps its content.
  QFile old(path("REN.DBF"));
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  const QByteArray before = old.readAll();
  ASSERT_TRUE(t->pack());
  old.seek(0);
  EXPECT_EQ(old.readAll(), before);
  EXPECT_NE(readFile(path("REN.DBF")), before);
  EXPECT_TRUE(QDir(dir.path()).entryList({"*.~*"}, QDir::Files).isEmpty());
}

TEST_P(TableTest, MemoRewriteInPlaceAndGrowth) {
  auto t = make("MEM");
  fill(*t, {"A", "B"});
  t->goTo(1);
  ASSERT_TRUE(t->putString("NOTIZ", "kurz"));
  const QByteArray ptr = t->rawField(t->fieldIndex("NOTIZ"));
  ASSERT_TRUE(t->putString("NOTIZ", "kürzer"));
  EXPECT_EQ(t->rawField(t->fieldIndex("NOTIZ")), ptr) << "a text that fits stays in its blocks";
  t->goTo(2);
  ASSERT_TRUE(t->putString("NOTIZ", "zwei"));
  t->goTo(1);
  ASSERT_TRUE(t->putString("NOTIZ", QString(2000, u'y')));
  EXPECT_NE(t->rawField(t->fieldIndex("NOTIZ")), ptr);
  t->goTo(2);
  EXPECT_EQ(t->getString("NOTIZ"), "zwei");
  t->goTo(1);
  EXPECT_EQ(t->getString("NOTIZ"), QString(2000, u'y'));
  ASSERT_TRUE(t->putString("NOTIZ", ""));
  EXPECT_EQ(t->rawField(t->fieldIndex("NOTIZ")).trimmed(), QByteArray());
  EXPECT_EQ(t->getString("NOTIZ"), "");
}

TEST_P(TableTest, MemoNextFreePointerBehindTheEndIsRepaired) {
  // The header's next-free block points far behind the end of the memo file
  // (8 GiB into an FPT, 4 GiB into a DBT): a new text goes to the real end.
  const bool fpt = driver() == Driver::Cdx;
  const QString memo = path(fpt ? "WEIT.FPT" : "WEIT.DBT");
  const int blockSize = fpt ? 64 : 512;
  {
    auto t = make("WEIT");
    fill(*t, {"A", "B"});
    t->goTo(2);
    ASSERT_TRUE(t->putString("NOTIZ", "Nachbar"));
  }
  QByteArray m = readFile(memo);
  const qint64 before = m.size();
  if (fpt) qToBigEndian<quint32>(0x08000000u, m.data());
  else qToLittleEndian<quint32>(0x00800000u, m.data());
  writeFile(memo, m);

  auto t = openT("WEIT");
  t->goTo(1);
  const QString text = QString(700, u'ä');
  ASSERT_TRUE(t->putString("NOTIZ", text)) << t->lastError().toStdString();
  EXPECT_EQ(t->getString("NOTIZ"), text);
  t->goTo(2);
  EXPECT_EQ(t->getString("NOTIZ"), "Nachbar");
  const qint64 after = QFileInfo(memo).size();
  const int stored = fpt ? 8 + 700 : 700 + 2;  // FPT block head; DBT end marks
  EXPECT_EQ(after, before + (stored + blockSize - 1) / blockSize * blockSize);
  // The pointer names the block behind the new text again.
  m = readFile(memo);
  const quint32 next = fpt ? qFromBigEndian<quint32>(m.constData()) : qFromLittleEndian<quint32>(m.constData());
  EXPECT_EQ(qint64(next) * blockSize, after);
}

TEST_P(TableTest, AppendFromMatchesFieldsByNameAcrossDrivers) {
  const Driver other = driver() == Driver::Ntx ? Driver::Cdx : Driver::Ntx;
  QString err;
  ASSERT_TRUE(Table::create(path("SRC"), {{"ZAEHLER", 'C', 4, 0}, {"NAME", 'C', 30, 0}, {"NOTIZ", 'M', 10, 0}, {"FREMD", 'C', 3, 0}},
                            other, &err));
  {
    auto s = Table::open(path("SRC"), OpenOptions{other, true, false}, &err);
    ASSERT_TRUE(s);
    for (int i = 1; i <= 3; ++i) {
      s->appendBlank();
      s->putString("ZAEHLER", QString::number(i * 10));
      s->putString("NAME", QStringLiteral("Name Nummer %1 mit Überlänge").arg(i));
      s->putString("NOTIZ", QStringLiteral("Memo %1").arg(i));
      s->putString("FREMD", "zzz");
    }
    s->goTo(2);
    s->deleteRecord();
  }
  auto t = make("DST");
  ASSERT_TRUE(t->appendFrom(path("SRC.DBF"), other)) << t->lastError().toStdString();
  ASSERT_EQ(t->recCount(), 3u);
  t->goTo(3);
  EXPECT_EQ(t->getString("NAME"), QStringLiteral("Name Nummer 3 mit Üb"));
  EXPECT_DOUBLE_EQ(t->getNumber("ZAEHLER"), 30);
  EXPECT_EQ(t->getString("NOTIZ"), "Memo 3");
  t->goTo(2);
  EXPECT_TRUE(t->deleted());
  EXPECT_EQ(t->getString("NOTIZ"), "Memo 2");
}

TEST_P(TableTest, SortToAndCopyStructure) {
  auto t = make("UNS");
  fill(*t, {"Meier", "adam", "Zorn", "Berg"});
  t->goTo(1);
  t->putString("NOTIZ", "gehört zu Meier");
  t->goTo(3);
  t->deleteRecord();
  t->setDeletedFilter(true);
  ASSERT_TRUE(t->sortTo(path("SRT"), {"NAME"}, driver())) << t->lastError().toStdString();
  auto s = openT("SRT");
  EXPECT_EQ(walk(*s), QStringList({"Berg", "Meier", "adam"}));
  s->goTo(2);
  EXPECT_EQ(s->getString("NOTIZ"), QString::fromUtf8("gehört zu Meier"));
  s->close();
  ASSERT_TRUE(t->sortTo(path("SRT2"), {"NAME/DC"}, driver()));
  EXPECT_EQ(walk(*openT("SRT2")), QStringList({"Meier", "Berg", "adam"}));
  ASSERT_TRUE(t->sortTo(path("SRT3"), {"ZAEHLER/D"}, driver()));
  EXPECT_EQ(walk(*openT("SRT3")), QStringList({"Berg", "adam", "Meier"}));

  ASSERT_TRUE(t->copyStructure(path("KOPIE"), driver()));
  auto k = openT("KOPIE");
  EXPECT_EQ(k->recCount(), 0u);
  ASSERT_EQ(k->fieldCount(), t->fieldCount());
  for (int i = 0; i < k->fieldCount(); ++i) {
    EXPECT_EQ(k->fieldDef(i).name, t->fieldDef(i).name);
    EXPECT_EQ(k->fieldDef(i).type, t->fieldDef(i).type);
    EXPECT_EQ(k->fieldDef(i).length, t->fieldDef(i).length);
  }
}

TEST_P(TableTest, FileNamesAreFoundWithoutRegardToCase) {
  make("lower")->close();  // created as lower.DBF
  ASSERT_TRUE(QFile::rename(path("lower.DBF"), path("lower.dbf")));
  ASSERT_TRUE(QFile::rename(path(driver() == Driver::Ntx ? "lower.DBT" : "lower.FPT"),
                            path(driver() == Driver::Ntx ? "LOWER.dbt" : "LOWER.fpt")));
  auto t = openT("LOWER.DBF");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->hasMemo());
}

TEST_P(TableTest, LatinLetterFieldNamesAreOneByteAndFoundByName) {
  // Result tables of Windows programs name fields with the byte 0xDC (Ü).
  const QString oral = QStringLiteral("M\u00dcNDL_J_N"), reason = QStringLiteral("m\u00fcnd_wegen");
  auto t = make("PZ", {{"NUM1", 'N', 2, 0}, {oral, 'C', 1, 0}, {reason, 'C', 20, 0}});
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->appendBlank());
  EXPECT_TRUE(t->putString(QStringLiteral("m\u00fcndl_j_n"), QStringLiteral("J")));
  EXPECT_TRUE(t->putString(QStringLiteral("M\u00dcND_WEGEN"), QStringLiteral("auf Beschlu\u00df")));
  t->close();
  const QByteArray bytes = readFile(path("PZ.DBF"));
  EXPECT_TRUE(bytes.contains(QByteArray("M\xDCNDL_J_N\0", 10)));
  EXPECT_TRUE(bytes.contains(QByteArray("M\xDCND_WEGEN", 10)));
  t = openT("PZ");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->fieldIndex(oral), 1);
  EXPECT_EQ(t->fields()[2].name, QStringLiteral("M\u00dcND_WEGEN"));
  t->goTop();
  EXPECT_EQ(t->getString(oral), QStringLiteral("J"));
  EXPECT_EQ(t->getString(reason).trimmed(), QStringLiteral("auf Beschlu\u00df"));
  // Characters without one byte of their own, and signs, stay refused.
  for (const QString& bad : {QStringLiteral("GEWICHT\u20ac"), QStringLiteral("A\u00d7B"), QStringLiteral("A-B"),
                             QStringLiteral("\u00ff")}) {
    QString err;
    EXPECT_FALSE(Table::create(path("BAD"), {{bad, 'C', 2, 0}}, driver(), &err)) << bad.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Feldname"))) << err.toStdString();
  }
}

// A record link field names the same record after a pack as before it: a
// link to a later record too, 0 for a record packed away, a number beyond
// the table left alone; a table of another name keeps its numbers.
TEST_P(TableTest, APackRenumbersTheRecordLinkFieldWithTheRecords) {
  setRecordLinkField("LINKS", "PREV");
  const QVector<FieldDef> fields{{"NAME", 'C', 4, 0}, {"PREV", 'N', 6, 0}};
  // name, link, deleted; by hand: A1 C2 D3 E4 F5 G6 after the pack.
  const struct {
    const char* name;
    int prev;
    bool deleted;
  } rows[] = {{"A", 0, false}, {"B", 0, true}, {"C", 1, false}, {"D", 2, false}, {"E", 6, false}, {"F", 3, false}, {"G", 99, false}};
  for (const char* table : {"LINKS", "OTHER"}) {
    SCOPED_TRACE(table);
    auto t = make(table, fields);
    for (const auto& r : rows)
      ASSERT_TRUE(t->appendWith([&](Table& n) { return n.putString("NAME", r.name) && n.putNumber("PREV", r.prev) && (!r.deleted || n.deleteRecord()); }));
    t->setDeletedFilter(false);
    ASSERT_TRUE(t->pack()) << t->lastError().toStdString();
    QStringList got;
    for (quint32 r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      got << t->getString("NAME").trimmed() + QString::number(qint64(t->getNumber("PREV")));
    }
    const QStringList expected = QString(table) == "LINKS" ? QStringList{"A0", "C1", "D0", "E5", "F2", "G99"}
                                                           : QStringList{"A0", "C1", "D2", "E6", "F3", "G99"};
    EXPECT_EQ(got, expected);
  }
  setRecordLinkField("LINKS", QString());
}

// Links to later records over more than one read of the pack: each link
// gets the new number of the record it names, and the keys of tags over the
// link field are those of the new numbers. Expected numbers by counting the
// records kept up to the one named.
TEST_P(TableTest, APackSetsLinksToLaterRecordsAndTheirKeys) {
  setRecordLinkField("LINKS", "PREV");
  const QVector<FieldDef> fields{{"NAME", 'C', 4, 0}, {"PREV", 'N', 6, 0}, {"FILL", 'C', 250, 0}};
  const int total = 9000;  // about 2.3 MB of records: the pack reads them in more than one piece
  const auto deleted = [](int r) { return r % 3 == 2; };
  // A later record (near and far), an earlier one, itself, a deleted one, none and one beyond the table.
  const auto linkOf = [&](int r) {
    switch (r % 7) {
      case 0: return std::min(r + 1, total);
      case 1: return r + 5000 <= total ? r + 5000 : r - 4000;
      case 2: return r > 10 ? r - 10 : 0;
      case 3: return r;
      case 4: return (r + 6) / 3 * 3 + 2 <= total ? (r + 6) / 3 * 3 + 2 : 0;
      case 5: return 0;
      default: return total + 17;
    }
  };
  std::vector<int> newNumber(total + 1, 0);
  for (int r = 1, n = 0; r <= total; ++r)
    if (!deleted(r)) newNumber[r] = ++n;
  auto t = make("LINKS", fields);
  for (int r = 1; r <= total; ++r)
    ASSERT_TRUE(t->appendWith([&](Table& n) {
      return n.putString("NAME", QString::number(r, 36)) && n.putNumber("PREV", linkOf(r)) && (!deleted(r) || n.deleteRecord());
    }));
  t->setDeletedFilter(false);
  ASSERT_TRUE(t->packAndCreateTags({{path("INPREV"), "PREV"}, {path("INMIX"), "STR(PREV,6)+NAME"}})) << t->lastError().toStdString();
  ASSERT_EQ(t->recCount(), quint32(newNumber[total]));
  QMap<QString, int> expected;  // name -> its link after the pack
  for (int r = 1; r <= total; ++r) {
    if (deleted(r)) continue;
    const int v = linkOf(r);
    expected[QString::number(r, 36)] = v >= 1 && v <= total ? newNumber[v] : v;
  }
  QMap<QString, int> got;
  for (quint32 r = 1; r <= t->recCount(); ++r) {
    t->goTo(r);
    got[t->getString("NAME").trimmed()] = int(t->getNumber("PREV"));
  }
  EXPECT_EQ(got, expected);
  // Each tag walks every record once, in the order of the links as they now stand.
  for (const char* tag : {"INPREV", "INMIX"}) {
    SCOPED_TRACE(tag);
    ASSERT_TRUE(t->setOrder(tag));
    int seen = 0, last = -1;
    bool ordered = true;
    for (t->goTop(); !t->eof(); t->skip(), ++seen) {
      const int v = int(t->getNumber("PREV"));
      ordered = ordered && v >= last;
      last = v;
    }
    EXPECT_EQ(seen, expected.size());
    EXPECT_TRUE(ordered);
  }
  // Record 22 ("m") names record 5022, the 3348th kept (1,674 of the first
  // 5,022 are deleted); record 7 names record 8, a deleted one: 0 now.
  ASSERT_TRUE(t->setOrder("INMIX"));
  EXPECT_TRUE(t->seek(QStringLiteral("  3348m")));
  EXPECT_TRUE(t->seek(QStringLiteral("     07")));
  t->close();
  setRecordLinkField("LINKS", QString());
}

INSTANTIATE_TEST_SUITE_P(Drivers, TableTest, ::testing::Values(Driver::Ntx, Driver::Cdx),
                         [](const auto& info) { return driverName(info.param).toStdString(); });

// ---- damaged files ------------------------------------------------------------------

class DamagedTable : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString dbf() const { return dir.filePath("BAD.DBF"); }
  QByteArray good() {
    EXPECT_TRUE(Table::create(dir.filePath("BAD"), sampleFields(), Driver::Cdx));
    {
      auto t = Table::open(dbf(), OpenOptions{Driver::Cdx, true, false});
      for (int i = 0; i < 3; ++i) {
        t->appendBlank();
        t->putString("NOTIZ", QStringLiteral("Text %1").arg(i));
      }
    }
    return readFile(dbf());
  }
};

TEST_F(DamagedTable, BrokenHeadersAreRefusedWithAGermanReason) {
  const QByteArray ok = good();
  struct Case {
    const char* what;
    std::function<QByteArray(QByteArray)> damage;
  } cases[] = {
      {"empty file", [](QByteArray) { return QByteArray(); }},
      {"ten bytes", [](QByteArray b) { return b.left(10); }},
      {"unknown version", [](QByteArray b) { b[0] = 0x42; return b; }},
      {"cut in descriptors", [](QByteArray b) { return b.left(70); }},
      {"record count too big", [](QByteArray b) { b[4] = char(0xFF); b[5] = char(0xFF); return b; }},
      {"record length too small", [](QByteArray b) { b[10] = 5; b[11] = 0; return b; }},
      {"header length tiny", [](QByteArray b) { b[8] = 4; b[9] = 0; return b; }},
      {"truncated records", [](QByteArray b) { return b.left(b.size() - 40); }},
      {"field of length 0", [](QByteArray b) { b[32 + 16] = 0; return b; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dbf(), c.damage(ok));
    QString err;
    EXPECT_FALSE(Table::open(dbf(), OpenOptions{Driver::Cdx, false, true}, &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_TRUE(err.contains(u"Datei") || err.contains(u"Tabelle") || err.contains(u"Feld")) << err.toStdString();
  }
}

TEST_F(DamagedTable, MemoPointerOutsideTheMemoFileIsAnError) {
  QByteArray b = good();
  writeFile(dbf(), b);
  auto t = Table::open(dbf(), OpenOptions{Driver::Cdx, true, false});
  ASSERT_TRUE(t);
  const int memoAt = 32 * 7 + 1 + 1 + 20 + 8 + 8 + 1;  // header + deleted flag + NAME..OK of record 1
  b.replace(memoAt, 10, "    999999");
  t->close();
  writeFile(dbf(), b);
  t = Table::open(dbf(), OpenOptions{Driver::Cdx, true, false});
  ASSERT_TRUE(t);
  t->goTo(1);
  EXPECT_EQ(t->getString("NOTIZ"), QString());
  EXPECT_TRUE(t->lastError().contains(u"außerhalb der Memo-Datei")) << t->lastError().toStdString();
  // Writing a new text does not write through the broken pointer.
  ASSERT_TRUE(t->putString("NOTIZ", "repariert"));
  EXPECT_EQ(t->getString("NOTIZ"), "repariert");
  t->goTo(2);
  EXPECT_EQ(t->getString("NOTIZ"), "Text 1");
}

TEST_F(DamagedTable, SortedCopyRefusesAMemoItCannotRead) {
  QByteArray b = good();
  const int memoAt = 32 * 7 + 1 + 1 + 20 + 8 + 8 + 1;  // memo field of record 1
  b.replace(memoAt, 10, "    999999");
  writeFile(dbf(), b);
  auto t = Table::open(dbf(), OpenOptions{Driver::Cdx, true, false});
  ASSERT_TRUE(t);
  // The copy would hold an empty note where the table has an unreadable one.
  EXPECT_FALSE(t->sortTo(dir.filePath("SORT"), {"NAME"}, Driver::Cdx));
  EXPECT_TRUE(t->lastError().contains(u"außerhalb der Memo-Datei")) << t->lastError().toStdString();
}

TEST(ForeignMemo, DbtMemoWithOneEndMarkKeepsItsNeighbourOnRewrite) {
  // Writers that end a DBT memo with a single end mark fill a block to the
  // last byte: 511 characters and the mark in block 1, the next memo in block 2.
  QTemporaryDir dir;
  ASSERT_TRUE(Table::create(dir.filePath("FREMD"), sampleFields(), Driver::Ntx));
  {
    auto t = Table::open(dir.filePath("FREMD"), OpenOptions{Driver::Ntx, true, false});
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->appendBlank());
  }
  QByteArray dbt = readFile(dir.filePath("FREMD.DBT"));
  dbt.resize(512);
  dbt += QByteArray(511, 'a') + '\x1A';
  dbt += QByteArray("Nachbar\x1A\x1A").leftJustified(512, '\0');
  dbt[0] = 3;  // next free block
  writeFile(dir.filePath("FREMD.DBT"), dbt);
  QByteArray dbf = readFile(dir.filePath("FREMD.DBF"));
  const int header = 32 * 7 + 1, recordLength = 1 + 20 + 8 + 8 + 1 + 10 + 6;
  const int memoAt = 1 + 20 + 8 + 8 + 1;
  dbf.replace(header + memoAt, 10, "         1");
  dbf.replace(header + recordLength + memoAt, 10, "         2");
  writeFile(dir.filePath("FREMD.DBF"), dbf);

  auto t = Table::open(dir.filePath("FREMD"), OpenOptions{Driver::Ntx, true, false});
  ASSERT_TRUE(t);
  t->goTo(1);
  ASSERT_EQ(t->getString("NOTIZ"), QString(511, u'a'));
  ASSERT_TRUE(t->putString("NOTIZ", QString(600, u'b')));
  t->goTo(2);
  EXPECT_EQ(t->getString("NOTIZ"), "Nachbar");
  t->goTo(1);
  EXPECT_EQ(t->getString("NOTIZ"), QString(600, u'b'));
}

TEST_F(DamagedTable, MissingMemoFileIsNamed) {
  good();
  QFile::remove(dir.filePath("BAD.FPT"));
  QString err;
  EXPECT_FALSE(Table::open(dbf(), OpenOptions{Driver::Cdx, false, true}, &err));
  EXPECT_TRUE(err.contains("BAD.FPT")) << err.toStdString();
}

} // namespace

namespace {

// The block reads give every record's bytes as goTo loads them: neighbours in
// one block, records far apart one by one, repeated numbers, 0 and numbers
// beyond the end, deleted records, alone and in parts side by side.
TEST(TableBlockReads, SameBytesAsGoTo) {
  QTemporaryDir dir;
  const QString path = dir.filePath("WIDE.DBF");
  QVector<FieldDef> fields;
  for (int i = 0; i < 16; ++i) fields.append({QStringLiteral("F%1").arg(i), 'C', 250, 0});  // 4,001 bytes a record
  ASSERT_TRUE(Table::create(path, fields, Driver::Cdx));
  auto t = Table::open(path, {Driver::Cdx, true, false});
  ASSERT_TRUE(t);
  const quint32 n = 2400;
  for (quint32 r = 1; r <= n; ++r) {
    ASSERT_TRUE(t->appendBlank());
    for (int i = 0; i < 16; i += 5) ASSERT_TRUE(t->putString(i, QStringLiteral("%1/%2").arg(r).arg(i)));
    if (r % 11 == 0) { ASSERT_TRUE(t->deleteRecord()); }
  }
  const int len = t->fieldDef(0).length * 16 + 1;
  const auto loaded = [&](quint32 r) {
    t->goTo(r);
    QByteArray b(1, t->deleted() ? '*' : ' ');
    for (int i = 0; i < 16; ++i) b += t->rawFieldView(i).toByteArray();
    return b;
  };
  const auto seen = [&](QByteArrayView record) {
    EXPECT_EQ(record.size(), len);
    QByteArray b(1, record.front());
    for (int i = 0; i < 16; ++i) b += t->fieldIn(record, i).toByteArray();
    return b;
  };
  QVector<quint32> list{0, 0, 1, 1, 2};
  quint32 seed = 5;
  for (quint32 r = 3; r <= n;) {
    list << r << r << r << r << r;  // long enough to be read in several parts
    seed = seed * 1103515245u + 12345u;
    const quint32 kind = (seed >> 16) % 8;
    r += kind == 0 ? 0 : kind <= 4 ? 1 : kind <= 6 ? 7 : 40 + (seed >> 20) % 90;  // equal, next, near, far
  }
  ASSERT_GT(list.size(), 6 * 4 * (128 * 1024 / len));
  list << n << n + 1 << n + 70;
  // Blocks as far as they reach, or only across gaps of at most 1 or 8 records.
  for (const auto& [workers, gap] : {std::pair{0, 0u}, {3, 0u}, {6, 0u}, {0, 1u}, {0, 8u}, {3, 1u}}) {
    SCOPED_TRACE(testing::Message() << workers << " workers, gap " << gap);
    std::vector<QByteArray> got(size_t(list.size()));
    std::atomic<int> calls{0};
    EXPECT_TRUE(t->readRecords(list, [&](qsizetype at, QByteArrayView record) {
      got[size_t(at)] = seen(record);
      ++calls;
      return true;
    }, workers, gap));
    for (qsizetype i = 0; i < list.size(); ++i) {
      if (list[i] == 0 || list[i] > n) EXPECT_TRUE(got[size_t(i)].isEmpty()) << list[i];
      else EXPECT_EQ(got[size_t(i)], loaded(list[i])) << list[i];
    }
    EXPECT_EQ(calls.load(), list.size() - 4);  // not the two 0 nor the two beyond the end
    std::vector<QByteArray> all(n + 1);
    EXPECT_TRUE(t->forEachRecord([&](quint32 r, QByteArrayView record) {
      all[r] = seen(record);
      return true;
    }, workers));
    for (quint32 r = 1; r <= n; ++r) ASSERT_EQ(all[r], loaded(r)) << r;
  }
  // Positioned with the bytes handed over, as goTo positions: the same
  // fields, mark and number; bytes of another length are read instead.
  const QVector<quint32> some{1, 11, 12, 999, n};
  std::vector<QByteArray> bytes(size_t(some.size()));
  EXPECT_TRUE(t->readRecords(some, [&](qsizetype at, QByteArrayView record) {
    bytes[size_t(at)] = record.toByteArray();
    return true;
  }));
  for (qsizetype at = 0; at < some.size(); ++at) {
    const quint32 r = some[at];
    const QByteArray expected = loaded(r);
    EXPECT_TRUE(t->goTo(some[(at + 1) % some.size()]));
    EXPECT_TRUE(t->goToWith(r, bytes[size_t(at)]));
    EXPECT_EQ(t->recNo(), r);
    EXPECT_FALSE(t->eof());
    QByteArray b(1, t->deleted() ? '*' : ' ');
    for (int i = 0; i < 16; ++i) b += t->rawFieldView(i).toByteArray();
    EXPECT_EQ(b, expected) << r;
    EXPECT_TRUE(t->goTo(1));
    EXPECT_TRUE(t->goToWith(r, QByteArrayView(bytes[size_t(at)]).first(10)));
    EXPECT_EQ(t->recNo(), r);
    EXPECT_EQ(t->getString(0), QStringLiteral("%1/0").arg(r).leftJustified(250));
  }
  // A visit that answers false ends the walk.
  int visited = 0;
  EXPECT_FALSE(t->forEachRecord([&](quint32, QByteArrayView) { return ++visited < 10; }));
  EXPECT_EQ(visited, 10);
}

} // namespace

namespace {

// A table of records of 1,001 bytes: a list over it is read in several parts.
std::shared_ptr<Table> wideTable(const QTemporaryDir& dir, quint32 n) {
  const QString path = dir.filePath("BREIT.DBF");
  QVector<FieldDef> fields;
  fields << FieldDef{"F0", 'C', 6, 0} << FieldDef{"F1", 'C', 4, 0} << FieldDef{"F2", 'C', 250, 0}
         << FieldDef{"F3", 'C', 250, 0} << FieldDef{"F4", 'C', 250, 0} << FieldDef{"F5", 'C', 240, 0};
  if (!Table::create(path, fields, Driver::Cdx)) return nullptr;
  auto t = Table::open(path, {Driver::Cdx, true, false});
  for (quint32 r = 1; t && r <= n; ++r) {
    t->appendBlank();
    t->putString(0, QStringLiteral("%1").arg(r, 6, 10, QLatin1Char('0')));
    t->putString(1, QStringLiteral("K%1").arg(r % 37));
    if (r % 9 == 0) t->deleteRecord();
  }
  return t;
}

// The record numbers 1 to n.
QVector<quint32> everyRecord(quint32 n) {
  QVector<quint32> all;
  for (quint32 r = 1; r <= n; ++r) all << r;
  return all;
}

// Threads the system refuses: the parts they would have read are read on the
// calling thread, every record once, and the pack's sync and tag builds do
// their work there too.
TEST(TableThreadsRefused, EveryPartIsReadAndEveryTagBuiltOnTheCallingThread) {
  QTemporaryDir dir;
  const quint32 n = 4000;
  auto t = wideTable(dir, n);
  ASSERT_TRUE(t);
  const QVector<quint32> all = everyRecord(n);
  for (const int granted : {0, 1, 2}) {
    SCOPED_TRACE(granted);
    qv::base::ThreadsRefusedAfter refuse(granted);
    std::vector<int> seen(n + 1, 0);
    bool right = true;
    EXPECT_TRUE(t->readRecords(all, [&](qsizetype at, QByteArrayView record) {
      ++seen[size_t(at) + 1];
      right = right && t->fieldIn(record, 0) == QByteArrayView(QByteArray::number(at + 1).rightJustified(6, '0'));
      return true;
    }, 6));
    EXPECT_TRUE(right);
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), qsizetype(n));
    EXPECT_GT(refuse.refused(), 0);
  }
  ASSERT_TRUE(t->createTags({{dir.filePath("NUMMER"), "F0"}, {dir.filePath("KLASSE"), "F1+F0"}}));
  {
    qv::base::ThreadsRefusedAfter refuse(0);
    ASSERT_TRUE(t->pack()) << t->lastError().toStdString();
    EXPECT_GE(refuse.refused(), 2);  // the table file's sync and the second tag
  }
  EXPECT_EQ(t->recCount(), n - n / 9);
  ASSERT_TRUE(t->setOrder("KLASSE"));
  ASSERT_TRUE(t->seek("K1  000001"));
  EXPECT_EQ(t->getString(0).trimmed(), "000001");
  ASSERT_TRUE(t->setOrder("NUMMER"));
  ASSERT_TRUE(t->seek("001999"));
  EXPECT_EQ(t->recNo(), 1999u - 1999u / 9);
}

// What a visit throws on a worker ends the reading as a failure of it, with
// the table's message; nothing leaves the thread.
TEST(TableThreadsRefused, AVisitThatThrowsOnAWorkerFailsTheRead) {
  QTemporaryDir dir;
  const quint32 n = 2000;
  auto t = wideTable(dir, n);
  ASSERT_TRUE(t);
  const QVector<quint32> all = everyRecord(n);
  for (const quint32 throwAt : {5u, n - 5}) {  // in the caller's part, in the last worker's
    SCOPED_TRACE(throwAt);
    EXPECT_FALSE(t->readRecords(all, [&](qsizetype at, QByteArrayView) {
      if (quint32(at) + 1 == throwAt) throw std::runtime_error("kaputt");
      return true;
    }, 4));
    EXPECT_TRUE(t->lastError().contains("kann nicht gelesen werden")) << t->lastError().toStdString();
  }
}

} // namespace

// A pack that cannot have the memory for its work says so as a memory
// failure (the callers name the cause first and give no other advice), not
// as any other failure; the table stays as it was. Run in a process of its
// own whose address space allows next to nothing beyond what it holds.
TEST(TablePack, MemoryThatCannotBeHadIsAMemoryFailure) {
  QTemporaryDir dir;
  const QString path = dir.filePath("T.DBF");
  ASSERT_TRUE(Table::create(path, {{"NAME", 'C', 40, 0}, {"NR", 'N', 6, 0}}, Driver::Cdx));
  {
    auto t = Table::open(path, {Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (int i = 1; i <= 20; ++i)
      ASSERT_TRUE(t->appendWith([i](Table& r) { return r.putString("NAME", QStringLiteral("Satz %1").arg(i)); }));
    t->goTo(3);
    ASSERT_TRUE(t->deleteRecord());
  }
  const QByteArray before = readFile(path);
  testkit::HelperProcess helper({"pack-short", path, "CDX", "256"});
  const QString line = helper.firstLine();
  helper.finish();
  EXPECT_TRUE(line.startsWith(QStringLiteral("failed: memory: "))) << line.toStdString();
  EXPECT_TRUE(line.contains(QStringLiteral("reicht der Speicher nicht"))) << line.toStdString();
  EXPECT_EQ(readFile(path), before);
}
