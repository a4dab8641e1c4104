#pragma once
// The two users of the office's data folder in the tests of a change left
// standing: the clerk's examinee save killed with its note standing, each
// user's start, and the work of either after his start, each in a process of
// its own under his user id. Header only; nothing of it goes into the library.
#include "platform/os/folder.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/attempts_testing.h"
#include "tables/changejournal.h"
#include "tables/datpruef.h"
#include "tables/journal.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/linkkill.h"
#include "testsupport/otheruser.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace qv::tables::testing {

constexpr uid_t kClerk = test::kClerkUid;
constexpr uid_t kColleague = test::kColleagueUid;
constexpr gid_t kOffice = test::kOfficeGid;

// A list as one line, for readable failures.
inline std::string line(const QStringList& l) { return l.join(QStringLiteral(" ; ")).toStdString(); }

// Adler's task tables as they stand before the save, and after it.
inline const QStringList kTablesBefore{"2019WI/19WI1QV1_G1_Adler.TAB=G1", "2019WI/19WI1QV1_G2_Adler.TAB=G2"};
inline const QStringList kTablesAfter{"2020WI/20WI1QV1_G1_Adler.TAB=G1", "2020WI/20WI1QV1_G2_Adler.TAB=G2"};

// The office's data folder (root's, 2775) with the examinee table and the
// clerk's period folders 2019WI and 2020WI, each with its part-1 task table
// folder, everything as the data path's modes make it (the office writes
// it); the clerk and the colleague are two users who are not root, each
// with his private store and temp folder.
class TwoStarts : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString data;
  static constexpr const char* kOld = "2019WI/Tabellen/1_EnGeb/";
  static constexpr const char* kNew = "2020WI/Tabellen/1_EnGeb/";
  // What Adler's task tables bear after their period and page.
  QString stem = QStringLiteral("Adler");

  void SetUp() override {
    if (!test::canPlayOtherUser()) GTEST_SKIP() << "two users need root here";
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    data = dir.path() + "/Daten/";
    for (const uid_t u : {kClerk, kColleague})
      for (const QString& f : {store(u), temp(u)}) {
        ASSERT_TRUE(QDir().mkpath(f));
        ASSERT_EQ(::chown(QFile::encodeName(f).constData(), u, kOffice), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0700), 0);
      }
  }
  void TearDown() override { resetGlobals(); }
  QString store(uid_t u) const { return dir.path() + "/privat-" + QString::number(u); }
  QString temp(uid_t u) const { return dir.path() + "/temp-" + QString::number(u) + u'/'; }

  // Adler (2019WI) with her two part-1 task tables in 2019WI, as before the
  // save. With neighbours: a deleted record before her (a pack renumbers
  // her 1) and Berg of the same sitting after her (then 2).
  void fresh(bool neighbours = false) {
    QDir(data).removeRecursively();
    for (const char* f : {kOld, kNew}) ASSERT_TRUE(QDir().mkpath(data + f));
    ASSERT_TRUE(xbase::Table::create(data + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    {
      auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
      ASSERT_TRUE(t);
      const auto add = [&](const char* name) {
        return t->appendWith([&](xbase::Table& r) { return r.putString("NAME", name) && r.putString("JAHR", "2019WI"); });
      };
      ASSERT_TRUE(!neighbours || (add("Zander, Zoe") && t->goTo(1) && t->deleteRecord()));
      ASSERT_TRUE(add("Adler, Anna"));
      ASSERT_TRUE(!neighbours || add("Berg, Bert"));
    }
    ASSERT_TRUE(tables::testkit::buildExamineeTags(data));
    for (const char* page : {"G1", "G2"}) test::writeFile(data + kOld + "19WI1QV1_" + page + "_" + stem + ".TAB", page);
    QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QByteArray p = QFile::encodeName(it.next());
      ASSERT_EQ(::chown(p.constData(), kClerk, kOffice), 0);
      ASSERT_EQ(::chmod(p.constData(), it.fileInfo().isDir() ? 02775 : 0664), 0);
    }
    ASSERT_EQ(::chown(QFile::encodeName(data).constData(), 0, kOffice), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 02775), 0);
  }
  // The clerk's save of Adler's period 2020WI as the examinee window notes
  // it (her record, each of her part-1 task tables moved into the new
  // period's folder under its new name), killed right after its note took
  // its name; with firstMoved, killed once it has taken its record step and
  // its first table stands under its new name alone (right before its next
  // folder act).
  void clerkSavesAndIsKilled(quint32 recno = 1, const QString& home = QString(), bool firstMoved = false) {
    const QString movedFrom = data + kOld + "19WI1QV1_G1_" + stem + ".TAB", movedTo = data + kNew + "20WI1QV1_G1_" + stem + ".TAB";
    const int code = test::inChild(
        [&] {
          qputenv("QV_REGISTRY_DIR", QFile::encodeName(home.isEmpty() ? store(kClerk) : home));
          auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, false, false});
          QByteArray before, after;
          if (!t || !t->goTo(recno) || !t->lockRecord(recno) ||
              !t->stageUpdate([](xbase::Table& r) { return r.putString("JAHR", "2020WI"); }, &before, &after))
            return 1;
          tables::ChangeNote note(data, QStringLiteral("DEVUDAZI"), QStringLiteral("Speichern eines Prüflings"));
          note.change(recno, before, after);
          for (const QString page : {"G1", "G2"})
            note.move(QString(kOld) + "19WI1QV1_" + page + '_' + stem + ".TAB", QString(kNew) + "20WI1QV1_" + page + '_' + stem + ".TAB");
          if (firstMoved)
            os::detail::setBeforeFolderActForTests([&](const char*) {
              if (QFile::exists(movedTo) && !QFile::exists(movedFrom)) ::_exit(7);
            });
          else
            tables::detail::setAfterNoteNamedForTests([] { ::_exit(7); });
          QString why;
          if (note.write(*t, &why) && firstMoved) note.apply(*t);
          return 2;
        },
        kClerk, kOffice);
    ASSERT_EQ(code, 7);
    ASSERT_TRUE(QFile::exists(tables::changeNotePath(data, "DEVUDAZI")));
  }
  // The numbers of the table's deleted records, as "1,3".
  QString deletedRecords() {
    auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, false, true});
    QStringList out;
    for (quint32 r = 1; t && r <= t->recCount(); ++r)
      if (t->goTo(r) && t->deleted()) out << QString::number(r);
    return out.join(u',');
  }
  // The start of user (the start's settling of every journal), stopped after
  // its write limit or killed right before its folder act kill (-1: none).
  // 7 where it was stopped; else 10; *writes and *acts, where given, count
  // what it did.
  int startOf(uid_t user, qint64 limit = -1, int kill = -1, qint64* writes = nullptr, int* acts = nullptr, const QString& home = QString()) {
    const QString counted = temp(user) + "gezaehlt";
    const int code = test::inChild(
        [&] {
          qputenv("QV_REGISTRY_DIR", QFile::encodeName(home.isEmpty() ? store(user) : home));
          G().GCDATENPFAD = data;
          G().GCTEMPPFAD = temp(user);
          int n = 0;
          os::detail::setBeforeFolderActForTests([&](const char*) {
            if (n++ == kill) ::_exit(7);
          });
          xbase::detail::setWriteLimitForTests(limit < 0 ? 1 << 30 : limit);
          tables::settleJournalsAtStart();
          DATABASECLOSE();
          test::writeFile(counted, QByteArray::number(xbase::detail::writesForTests()) + ' ' + QByteArray::number(n));
          return limit >= 0 && xbase::detail::writesStoppedForTests() ? 7 : 10;
        },
        user, kOffice);
    const QList<QByteArray> c = test::readFile(counted).split(' ');
    if (writes) *writes = c.value(0).toLongLong();
    if (acts) *acts = c.value(1).toInt();
    return code;
  }
  // work as user (his private store: home where given), after his start,
  // in a child: its answer, and the boxes shown on the way (boxes).
  int as(uid_t user, const std::function<int()>& work, QString* boxes = nullptr, const QString& home = QString()) {
    const QString said = temp(user) + "boxen";
    const int code = test::inChild(
        [&] {
          qputenv("QV_REGISTRY_DIR", QFile::encodeName(home.isEmpty() ? store(user) : home));
          G().GCDATENPFAD = data;
          G().GCTEMPPFAD = temp(user);
          test::boxes().clear();
          tables::settleJournalsAtStart();
          DATABASECLOSE();
          const int c = work();
          QStringList shown;
          for (const auto& box : test::boxes().shown()) shown << box.text;
          test::writeFile(said, shown.join("\n---\n").toUtf8());
          return c;
        },
        user, kOffice);
    if (boxes) *boxes = QString::fromUtf8(test::readFile(said));
    return code;
  }
  // A save of record recno as a window's (its record lock, then its new
  // value of field staged): 0 saved; 1 refused, its reason in the table's error.
  static int save(quint32 recno, const char* field, const char* value, QString* why = nullptr) {
    auto t = xbase::Table::open(G().GCDATENPFAD + "DEVUDAZI", {xbase::Driver::Cdx, false, false});
    const bool ok = t && t->goTo(recno) && t->lockRecord(recno) && t->updateWith([&](xbase::Table& r) { return r.putString(field, value); });
    if (why && t) *why = t->lastError();
    return ok ? 0 : 1;
  }
  static int saveName(quint32 recno, const char* name, QString* why = nullptr) { return save(recno, "NAME", name, why); }
  // Adler's period and what stands in either period's task table folder
  // ("folder/name=content"), with the files of more than one name; with
  // neighbours, each record's name and period first.
  QStringList state(bool neighbours = false) {
    auto t = xbase::Table::open(data + "DEVUDAZI", {xbase::Driver::Cdx, false, true});
    QStringList out{t && t->goTo(1) ? t->getString("NAME").trimmed() + '|' + t->getString("JAHR") : QStringLiteral("<kein Satz>")};
    for (quint32 r = 2; neighbours && t && r <= t->recCount(); ++r)
      out << (t->goTo(r) ? t->getString("NAME").trimmed() + '|' + t->getString("JAHR") : QString());
    for (const char* f : {kOld, kNew})
      for (const QString& n : QDir(data + f).entryList(QDir::Files | QDir::Hidden))
        out << QString::fromLatin1(f).section(u'/', 0, 0) + u'/' + n + u'=' + QString::fromLatin1(test::readFile(data + f + n));
    for (const QString& n : test::manyNamed(data)) out << "zwei Namen: " + n;
    return out;
  }
};

} // namespace qv::tables::testing
