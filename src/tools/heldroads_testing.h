#pragma once
// The fixture of the tests of roads against an examinee a change left
// standing holds (heldroads_test.cpp, heldfiles_test.cpp): the office's data
// folder with Adler's record and task tables, the clerk's save killed with
// its note standing, the colleague's roads each in a process of its own.
// Header only, for the tests.
#include "interfaces/dbfimport.h"
#include "interfaces/points/pointsimport.h"
#include "records/such_wnd.h"
#include "shell/shell_testing.h"
#include "tables/twostarts_testing.h"
#include "tools/zeitraum.h"

#include <QDirIterator>

using namespace qv;
using tables::testing::kClerk;
using tables::testing::kColleague;
using tables::testing::kOffice;
using tables::testing::line;

namespace {

// The main window's services, its file manager opening nothing.
struct Shell : test::StandInShell, ExplorerHost {
  int CALLEXPLORER(Window*, const QString&) override { return 0; }
};

class HeldRoads : public tables::testing::TwoStarts {
protected:
  void SetUp() override {
    TwoStarts::SetUp();
    // Her task tables named as the program names them: "_" + name part + ".TAB".
    stem = QStringLiteral("AdlerAnna") + QChar(127) + QStringLiteral("1234");
  }
  // fresh() with Adler's training-contract number and exam number, the
  // office's modes kept.
  void prepare(bool neighbours = false) {
    ASSERT_NO_FATAL_FAILURE(fresh(neighbours));
    {
      auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
      ASSERT_TRUE(t && t->goTo(neighbours ? 2 : 1));
      ASSERT_TRUE(t->putString("AVNR", "1234") && t->putString("PNR", "11"));
      ASSERT_TRUE(!neighbours || (t->goTo(3) && t->putString("AVNR", "5678")));
    }
    ASSERT_TRUE(tables::testkit::buildExamineeTags(data));
    QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QByteArray p = QFile::encodeName(it.next());
      ASSERT_EQ(::chown(p.constData(), kClerk, kOffice), 0);
      ASSERT_EQ(::chmod(p.constData(), it.fileInfo().isDir() ? 02775 : 0664), 0);
    }
  }
  // What stands in the period folders: "period/name=content".
  QString table(const char* period, const char* page, const char* content) const {
    return QString::fromLatin1(period) + u'/' + QString::fromLatin1(period).mid(2) + "1QV1_" + page + '_' + stem + ".TAB=" + content;
  }
  // The colleague's file: made here, his alone.
  void his(const QString& path) const {
    for (QString p = path; p.startsWith(dir.path() + "/aus") || p.startsWith(dir.path() + "/quelle"); p = QFileInfo(p).path())
      ASSERT_EQ(::chown(QFile::encodeName(p).constData(), kColleague, kOffice), 0);
  }
  // The swap-out of the points' workstation: Adler in 2020WI with her points
  // and both part-1 task tables.
  QString swapOut() {
    const QString swap = dir.path() + "/aus/AUS.DBF", tabs = dir.path() + "/aus/2020WI_AUS/Tabellen/1_EnGeb/";
    EXPECT_TRUE(QDir().mkpath(tabs));
    EXPECT_TRUE(xbase::Table::create(swap, DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    {
      auto t = xbase::Table::open(swap, {xbase::Driver::Cdx, true, false});
      EXPECT_TRUE(t && t->appendWith([](xbase::Table& r) {
        return r.putString("AVNR", "1234") && r.putString("NAME", "Adler, Anna") && r.putString("JAHR", "2020WI") &&
               r.putString("PNR", "11") && r.putString("PP100", "82,50") && r.putString("PP", "33,00");
      }));
    }
    for (const char* page : {"G1", "G2"}) test::writeFile(tabs + "20WI1QV1_" + page + '_' + stem + ".TAB", QByteArray("neu ") + page);
    QDirIterator it(dir.path() + "/aus", QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) his(it.next());
    return swap;
  }
  static int pointsImport(const QString& swap) {
    G().GCBERUF = QStringLiteral("1");
    return points::runPointsImport(nullptr, {swap, QStringLiteral("Punkte-Import aus Teil1 erkannt"), {1}}).ran ? 0 : 1;
  }
  // The colleague's dBASE import with "bestehende Datenbank löschen" of one
  // examinee: 0 imported, 1 not.
  QString source() {
    const QString src = dir.path() + "/quelle/NEU.DBF";
    EXPECT_TRUE(QDir().mkpath(dir.path() + "/quelle"));
    EXPECT_TRUE(xbase::Table::create(src, DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    {
      auto t = xbase::Table::open(src, {xbase::Driver::Cdx, true, false});
      EXPECT_TRUE(t && t->appendWith([](xbase::Table& r) { return r.putString("NAME", "Neu, Nina") && r.putString("JAHR", "2020WI"); }));
    }
    for (const QString& f : QDir(dir.path() + "/quelle").entryList(QDir::Files)) his(dir.path() + "/quelle/" + f);
    return src;
  }
  static int dbaseImportWithDelete(const QString& src) {
    G().GCPROGRAMMPFAD = G().GCTEMPPFAD;
    Shell shell;
    interfaces::DbfImportRequest req;
    req.source = src;
    req.allRows = req.recreate = true;
    req.unmarkedAs = base::CodePage::Oem850;
    test::boxes().answer(desktop::No);  // no task tables
    return interfaces::DBFIMPORTRUN(&shell, req).imported ? 0 : 1;
  }
  // The user's start from its index check (every journal settled first) to
  // the rebuild his settings or marker ask for: the rebuilds of the examinee
  // table it ran.
  int starts(uid_t user) {
    return as(user, [] {
      G().GCPROGRAMMPFAD = G().GCTEMPPFAD;
      SETDELETED(true);  // as the main window sets it
      test::StandInShell shell;
      test::ReportCloser reports;
      INDEX_PRUEF(shell);
      rebuildWhereMarked(shell);
      DATABASECLOSE();
      return int(shell.reindexCalls.filter(QStringLiteral("DEVUDAZI")).size());
    });
  }
  // prepare(true) with the training-contract numbers every import road
  // finds in the form ODAV's and ESCAPE's keys take (company number "_"
  // position): Adler (record 2) 1234_1, Berg (record 3) 5678_2.
  void prepareForImports() {
    stem = QStringLiteral("AdlerAnna") + QChar(127) + QStringLiteral("1234_1");
    ASSERT_NO_FATAL_FAILURE(prepare(true));
    {
      auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
      ASSERT_TRUE(t && t->goTo(2) && t->putString("AVNR", "1234_1") && t->goTo(3) && t->putString("AVNR", "5678_2"));
    }
    ASSERT_TRUE(tables::testkit::buildExamineeTags(data));
    for (const QString& f : QDir(data).entryList(QDir::Files)) {
      ASSERT_EQ(::chown(QFile::encodeName(data + f).constData(), kClerk, kOffice), 0);
      ASSERT_EQ(::chmod(QFile::encodeName(data + f).constData(), 0664), 0);
    }
  }
  // Record recno's bytes as they stand, its deletion mark included.
  QByteArray image(quint32 recno) {
    auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, false, true});
    return t && t->goTo(recno) ? t->recordImage() : QByteArray();
  }
  // The fields of record recno whose bytes differ from the image was, "*"
  // for its deletion mark.
  QString changedSince(quint32 recno, const QByteArray& was) {
    auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, false, true});
    if (!t || !t->goTo(recno)) return QStringLiteral("<kein Satz>");
    const QByteArray now = t->recordImage();
    QStringList out;
    if (now.left(1) != was.left(1)) out << QStringLiteral("*");
    for (int i = 0, at = 1; i < t->fieldCount(); at += t->fieldDef(i++).length)
      if (now.mid(at, t->fieldDef(i).length) != was.mid(at, t->fieldDef(i).length)) out << t->fieldDef(i).name;
    return out.join(u',');
  }
  QString fieldOf(quint32 recno, const char* field) {
    auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, false, true});
    return t && t->goTo(recno) ? t->getString(QString::fromLatin1(field)).trimmed() : QString();
  }
  quint32 records() {
    auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, false, true});
    return t ? t->recCount() : 0;
  }
  // Everything below the colleague's folder made his.
  void hisAll(const QString& folder) const {
    his(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) his(it.next());
  }
};

} // namespace
