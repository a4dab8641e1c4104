// The dBASE take-over with "Datenbank löschen" stopped at each of its file
// changes (a second process killed there): after the next start the data
// path holds the old table or the new one, each with its own memo file and
// every note readable, tags that fit it, and nothing the stopped run left.
#include "interfaces/dbfimport.h"

#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/datpruef.h"
#include "tables/opendb.h"
#include "tables/rebuildjournal.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

using Notes = QMap<QString, QString>;

// count examinees "<prefix> nn" with notes of growing length (so that the
// memo blocks of two such tables lie at different places).
Notes makeExaminees(const QString& path, const QString& prefix, int count, int grow, bool tags) {
  Notes notes;
  EXPECT_TRUE(xbase::Table::create(path, DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  auto t = xbase::Table::open(path, {xbase::Driver::Cdx, true, false});
  EXPECT_TRUE(t);
  if (!t) return notes;
  for (int i = 1; i <= count; ++i) {
    const QString name = QString("%1 %2").arg(prefix).arg(i, 2, 10, QChar('0'));
    const QString note = QString("Notiz von %1: ").arg(name) + QString(i * grow, QChar(u'a' + i % 26));
    EXPECT_TRUE(t->appendWith([&](xbase::Table& r) {
      return r.putString("NAME", name) && r.putString("AVNR", QString("%1%2").arg(prefix.left(1)).arg(i)) &&
             r.putString("JAHR", "2024SO") && r.putString("PNR", QString::number(100 + i)) && r.putString("NOTIZ", note);
    }));
    notes[name] = note;
  }
  if (tags) {
    std::vector<xbase::TagDefinition> defs;
    const QString folder = QFileInfo(path).path() + '/';
    for (const TagSpec& tag : INDEXTAGS("DEVUDAZI")) defs.push_back({folder + tag.name, tag.expression});
    EXPECT_TRUE(t->createTags(defs));
  }
  return notes;
}

Notes notesOf(const QString& path) {
  Notes found;
  auto t = xbase::Table::open(path, {xbase::Driver::Cdx, false, true});
  EXPECT_TRUE(t);
  if (!t) return found;
  for (quint32 r = 1; r <= t->recCount(); ++r) {
    t->goTo(r);
    if (!t->deleted()) found[t->getString("NAME").trimmed()] = t->getString("NOTIZ");
  }
  return found;
}

class TakeOverKilled : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(TakeOverKilled, LeavesTheOldOrTheNewTableWithEveryNoteReadableAfterTheNextStart) {
  const QString step = QString::fromLatin1(GetParam());
  QTemporaryDir dir;
  const QString data = dir.path() + "/daten/", temp = dir.path() + "/temp/", backup = dir.path() + "/sicherung/";
  for (const QString& p : {data, temp, backup}) QDir().mkpath(p);
  const Notes old = makeExaminees(data + "DEVUDAZI.DBF", "Alt", 40, 7, true);
  const Notes fresh = makeExaminees(backup + "SICHERUNG.DBF", "Neu", 60, 11, false);

  QProcess helper;
  helper.start(QStringLiteral(QV_DBFIMPORT_HELPER), {data, temp, "DBFCDX", backup + "SICHERUNG.DBF", step});
  ASSERT_TRUE(helper.waitForFinished(60000));
  const QString out = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
  if (step == "none") {
    EXPECT_EQ(out, "done 1");
  } else {
    EXPECT_EQ(out, "killed at " + step);
    EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);
  }

  // The next start: the start-up's clean-up before its index check.
  resetGlobals();
  G().GCDATENPFAD = data;
  G().GCPROGRAMMPFAD = data;
  SETDEFAULTDRIVER("DBFCDX");
  tables::removeRebuildLeftovers();

  const Notes now = notesOf(data + "DEVUDAZI.DBF");
  const bool isOld = now == old, isNew = now == fresh;
  EXPECT_TRUE(isOld || isNew) << now.size() << " examinees, first " << now.firstKey().toStdString() << ": "
                              << now.first().left(40).toStdString();
  // Stopped after the new table stood: the new data; before: the old.
  const bool swapped = step == "none" || step == "takeover swapped" || step.startsWith("takeover put");
  EXPECT_EQ(isNew, swapped);
  EXPECT_EQ(tables::staleTags(data, "DEVUDAZI"), QStringList());
  for (const TagSpec& tag : INDEXTAGS("DEVUDAZI"))
    EXPECT_TRUE(QFile::exists(data + tag.name + ".CDX")) << tag.name.toStdString();
  // Nothing of the stopped run stays: no working folder, note, copy or file beside.
  static const QRegularExpression beside("\\.~[0-9a-f]{6}$");
  for (const QString& f : QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
    EXPECT_TRUE(!f.contains("DbfImport") && !f.endsWith(".alt") && !f.endsWith(".JNL") && !beside.match(f).hasMatch())
        << f.toStdString();
  EXPECT_TRUE(QFile::exists(backup + "SICHERUNG.DBF"));
  DATABASECLOSE();
  resetGlobals();
}

static std::string stepName(const ::testing::TestParamInfo<const char*>& info) {
  std::string s = info.param;
  for (char& c : s)
    if (c == ' ' || c == '.') c = '_';
  return s;
}

// Every file change of the swap, in order, and the run that is not stopped.
INSTANTIATE_TEST_SUITE_P(Steps, TakeOverKilled,
                         ::testing::Values("takeover staged", "takeover noted", "takeover put DEVUDAZI.DBF",
                                           "takeover put DEVUDAZI.FPT", "takeover put INNR.CDX", "takeover put INNRG2.CDX",
                                           "takeover put INNAME.CDX", "takeover put INAVNR.CDX", "takeover put INTIND.CDX",
                                           "takeover swapped", "none"),
                         stepName);
