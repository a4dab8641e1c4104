// What a change left standing holds, in one process: the examinee each of
// its record steps changes and nobody else (a save that changes the whole
// key included, before and after its step is taken), the same answer from
// the identities worked out once as from a look at every step, and one box
// when the table is closed that names every record it refused and the change.
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/changejournal.h"
#include "tables/copywaits.h"
#include "tables/loadedexaminee.h"
#include "tables/standing_testing.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <ranges>
#include <set>

using namespace qv;
using tables::testing::leaveChangeStanding;
using tables::testing::RecordChange;

namespace {

// An examinee's key: AVNR, NAME, JAHR, PNR, JAHR_G, PNR_G.
using Key = std::array<QString, 6>;
const std::array<const char*, 6> kKey{"AVNR", "NAME", "JAHR", "PNR", "JAHR_G", "PNR_G"};

class StandingHold : public ::testing::Test {
protected:
  QTemporaryDir dir;
  test::RegistrySandbox registry;
  QString folder;
  int fresh_ = 0;

  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    tables::holdStandingChanges();
  }
  void TearDown() override { resetGlobals(); }
  // A data folder of its own with the examinees of keys, in this order.
  void examinees(const std::vector<Key>& keys) {
    folder = dir.path() + QStringLiteral("/%1/").arg(++fresh_);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(xbase::Table::create(folder + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    auto t = open();
    for (const Key& k : keys)
      ASSERT_TRUE(t->appendWith([&](xbase::Table& r) {
        return std::ranges::all_of(std::views::iota(0, 6), [&](int i) { return r.putString(kKey[i], k[i]); });
      }));
    test::boxes().clear();
  }
  std::shared_ptr<xbase::Table> open() { return xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, false, false}); }
  // The records the guard refuses to write.
  std::set<quint32> held(xbase::Table& t) {
    std::set<quint32> out;
    for (quint32 r = 1; r <= t.recCount(); ++r)
      if (!t.writeRefused(r).isEmpty()) out.insert(r);
    return out;
  }
};

const std::vector<Key> kOffice{{"1001", "Adler, Anna", "2019WI", "11", "", ""},
                               {"1002", "Berg, Bert", "2019WI", "12", "", ""},
                               {"1003", "Cramer, Carl", "2019WI", "13", "2020SO", "21"},
                               {"1004", "Dietz, Dora", "2020WI", "14", "", ""}};

RecordChange puts(quint32 recno, std::vector<std::pair<const char*, const char*>> fields) {
  return {recno, [fields](xbase::Table& r) { return std::ranges::all_of(fields, [&](const auto& f) { return r.putString(f.first, f.second); }); }};
}

// A save holds the examinee it changes, whatever of his key it changes,
// before its step is taken and after (the note still standing), and
// nobody else: least of all every examinee not yet registered for part 2,
// whose blank JAHR_G and PNR_G are all a save of the rest of the key leaves
// unchanged.
TEST_F(StandingHold, AStepHoldsTheExamineeItChangesAndNobodyElse) {
  struct Case {
    const char* name;
    RecordChange change;
    std::set<quint32> held;
  } cases[] = {
      {"the whole key but the part-2 fields", puts(1, {{"AVNR", "1099"}, {"NAME", "Adler-Neu, Anna"}, {"JAHR", "2020WI"}, {"PNR", "31"}}), {1}},
      {"the period alone", puts(2, {{"JAHR", "2020WI"}}), {2}},
      {"the part-2 registration", puts(4, {{"JAHR_G", "2021SO"}, {"PNR_G", "41"}}), {4}},
      {"a field beside the key", puts(2, {{"P1", "Anna"}}), {2}},
      {"a deletion", {3, [](xbase::Table& r) { return r.deleteRecord(); }}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(examinees(kOffice));
    ASSERT_FALSE(leaveChangeStanding(folder, "Speichern eines Prüflings", {c.change}).records.empty());
    auto t = open();
    EXPECT_EQ(held(*t), c.held);
    // Its step taken (its run killed before its task tables moved): the same.
    {
      const xbase::GuardsOff own;
      ASSERT_TRUE(t->goTo(c.change.first) && t->lockRecord(c.change.first) && t->updateWith(c.change.second));
      t->unlock();
    }
    auto again = open();
    EXPECT_EQ(held(*again), c.held);
  }
}

// A step of an earlier release noted only the fields it changed (no key):
// it holds the record at its number, and a step of the program's form
// whose images lost a key field the same.
TEST_F(StandingHold, AStepWithoutTheWholeKeyHoldsItsNumber) {
  ASSERT_NO_FATAL_FAILURE(examinees(kOffice));
  tables::JournalContent note = leaveChangeStanding(folder, "Frühere Form", {puts(2, {{"NAME", "Berg-Neu, Bert"}})});
  ASSERT_EQ(note.records.size(), 1u);
  auto t = open();
  // Every field but NAME zero bytes (the deleted mark too), as the earlier release wrote it.
  for (QByteArray* image : {&note.records[0].before, &note.records[0].after}) (*image)[0] = '\0';
  int at = 1;
  for (int i = 0; i < t->fieldCount(); at += t->fieldDef(i++).length)
    if (t->fieldDef(i).name != "NAME")
      for (QByteArray* image : {&note.records[0].before, &note.records[0].after}) image->replace(at, t->fieldDef(i).length, QByteArray(t->fieldDef(i).length, '\0'));
  test::writeFile(tables::changeNotePath(folder, "DEVUDAZI"), tables::serializeJournal(note));
  auto reread = open();
  EXPECT_EQ(held(*reread), std::set<quint32>{2});
}

// The rule written out step by step, as the guard answered before it
// worked the held identities out once: a new record by its identity fields;
// a step whose images hold the whole key (none of its fields zero bytes)
// by that key before or after it; any other step by its number.
bool stepHolds(const tables::NotedRecord& s, quint32 recno, const QByteArray& now, const xbase::Table& t) {
  const auto field = [&](const QByteArray& image, const QString& name) {
    int at = 1;
    for (int i = 0; i < t.fieldIndex(name); ++i) at += t.fieldDef(i).length;
    return image.mid(at, t.fieldDef(t.fieldIndex(name)).length);
  };
  if (s.append) return std::ranges::all_of(s.identity, [&](const QString& f) { return field(s.after, f) == field(now, f); });
  const auto keyOf = [&](const QByteArray& image) {
    QByteArray k;
    for (const char* f : kKey) k += field(image, f) + '|';
    return k;
  };
  const bool whole = std::ranges::none_of(kKey, [&](const char* f) {
    return field(s.before, f) == QByteArray(field(s.before, f).size(), '\0') || field(s.after, f) == QByteArray(field(s.after, f).size(), '\0');
  });
  return whole ? keyOf(now) == keyOf(s.before) || keyOf(now) == keyOf(s.after) : s.recno == recno;
}

// Two changes standing over a table whose examinees share AVNRs, names and
// blank part-2 fields: every record is refused by the change the full look
// at every step finds first (or by none), and only so.
TEST_F(StandingHold, TheHeldIdentitiesWorkedOutOnceAnswerAsALookAtEveryStep) {
  std::vector<Key> keys;
  for (int i = 0; i < 90; ++i)
    keys.push_back({QString::number(1000 + i % 40), QStringLiteral("Name %1").arg(i % 30), i % 2 ? "2019WI" : "2020SO", QString::number(i % 7),
                    i % 3 ? "" : "2021SO", i % 3 ? "" : QString::number(i % 5)});
  ASSERT_NO_FATAL_FAILURE(examinees(keys));
  std::vector<RecordChange> first, second;
  for (quint32 r = 1; r <= 85; r += 4) {
    switch (r % 3) {
    case 0: first.push_back(puts(r, {{"AVNR", "2000"}, {"NAME", "Neu"}, {"JAHR", "2022WI"}, {"PNR", "9"}})); break;
    case 1: first.push_back(puts(r, {{"JAHR", "2022WI"}})); break;
    default: first.push_back({r, [](xbase::Table& t) { return t.deleteRecord(); }});
    }
    second.push_back(puts(r + 1 + r % 2, {{"P1", "Anna"}}));
  }
  second.push_back(puts(5, {{"P2", "Bert"}}));  // held by the first change already
  std::vector<tables::JournalContent> notes{leaveChangeStanding(folder, "Erste", first), leaveChangeStanding(folder, "Zweite", second)};
  ASSERT_FALSE(notes[0].records.empty() || notes[1].records.empty());
  // An earlier release's step by its number and a new record by its identity, in the second.
  auto t = open();
  ASSERT_TRUE(t->goTo(7));
  notes[1].records.push_back({7, false, QByteArray(t->recordImage().size(), '\0'), QByteArray(t->recordImage().size(), '\0'), {}});
  notes[1].records.back().after[1] = 'x';
  ASSERT_TRUE(t->goTo(10));
  notes[1].records.push_back({91, true, {}, t->recordImage(), {"AVNR", "NAME"}});
  test::writeFile(tables::journalNames(tables::changeNotePath(folder, "DEVUDAZI"))[1], tables::serializeJournal(notes[1]));
  auto guarded = open();
  int heldCount = 0;
  for (quint32 r = 1; r <= guarded->recCount(); ++r) {
    ASSERT_TRUE(t->goTo(r));
    QString expected;
    for (size_t n = 0; n < notes.size() && expected.isEmpty(); ++n)
      if (std::ranges::any_of(notes[n].records, [&](const tables::NotedRecord& s) { return stepHolds(s, r, t->recordImage(), *t); }))
        expected = n == 0 ? "»Erste«" : "»Zweite«";
    const QString refused = guarded->writeRefused(r);
    EXPECT_EQ(refused.isEmpty(), expected.isEmpty()) << r;
    EXPECT_TRUE(expected.isEmpty() || refused.contains(expected)) << r << ": " << refused.toStdString();
    heldCount += !expected.isEmpty();
  }
  // Neither everything nor nothing: the table tells the rule's cases apart.
  EXPECT_GT(heldCount, 30);
  EXPECT_LT(heldCount, 80);
}

// A road that writes many records (a bulk run) and meets several held ones
// says so in one box, when it closes the table: the change and each record
// it left with its examinee; a record asked for again (field by field) is
// named once. One held record: one box of it alone. No box asks to remove
// the note, which would leave the examinees half changed.
TEST_F(StandingHold, ATableNamesEveryRecordItRefusedInOneBoxWhenClosed) {
  ASSERT_NO_FATAL_FAILURE(examinees(kOffice));
  ASSERT_FALSE(leaveChangeStanding(folder, "Massenänderung", {puts(1, {{"JAHR", "2020WI"}}), puts(2, {{"JAHR", "2020WI"}}), puts(4, {{"PNR", "44"}})})
                   .records.empty());
  {
    auto t = open();
    for (quint32 r : {1u, 2u, 3u, 4u, 2u}) {
      const bool ok = t->goTo(r) && t->lockRecord(r) && t->updateWith([](xbase::Table& e) { return e.putString("P3", "Cora"); });
      t->unlock();
      EXPECT_EQ(ok, r == 3) << r;
    }
    EXPECT_TRUE(test::boxes().shown().isEmpty());
  }
  ASSERT_EQ(test::boxes().shown().size(), 1);
  const QString text = test::boxes().shown()[0].text;
  EXPECT_TRUE(text.startsWith("Diese 3 Sätze der Tabelle DEVUDAZI.DBF gehören zur unterbrochenen Änderung »Massenänderung« (Datei ") &&
              text.contains("die noch nicht abgeschlossen ist; bis dahin werden sie nicht verändert.\r\nSatz 1: Adler, Anna\r\nSatz 2: Berg, Bert\r\n"
                            "Satz 4: Dietz, Dora\r\nIhr Eigentümer schließt sie ab") &&
              text.contains("Bitte lassen Sie die Datei nicht entfernen"))
      << text.toStdString();
  test::boxes().clear();
  {
    auto t = open();
    EXPECT_FALSE(t->goTo(2) && t->lockRecord(2) && t->updateWith([](xbase::Table& e) { return e.putString("P3", "Cora"); }));
  }
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_TRUE(test::boxes().shown()[0].text.startsWith("Der Satz 2 der Tabelle DEVUDAZI.DBF gehört zur unterbrochenen Änderung »Massenänderung«"))
      << test::boxes().shown()[0].text.toStdString();
}

// A window loaded Adler before a save of his whole key was killed once its
// step was taken: the window's save finds him no more under his key, and
// says why: the change holds him (named), not that the table was
// reorganised or the record deleted.
TEST_F(StandingHold, AWindowOpenBeforeTheChangeNamesItAsTheCause) {
  ASSERT_NO_FATAL_FAILURE(examinees(kOffice));
  records::LoadedExaminee loaded;
  {
    auto t = open();
    ASSERT_TRUE(t->goTo(1));
    loaded.remember(*t);
  }
  const RecordChange save = puts(1, {{"AVNR", "1099"}, {"NAME", "Adler-Neu, Anna"}, {"JAHR", "2020WI"}, {"PNR", "31"}});
  ASSERT_FALSE(leaveChangeStanding(folder, "Speichern eines Prüflings", {save}).records.empty());
  auto t = open();
  {
    const xbase::GuardsOff own;
    ASSERT_TRUE(t->goTo(1) && t->lockRecord(1) && t->updateWith(save.second));
    t->unlock();
  }
  const records::SaveSeat seat = records::placeForSave(*t, loaded);
  EXPECT_FALSE(seat.ready());
  EXPECT_TRUE(seat.why.startsWith("Der Prüfling Adler, Anna (AVNR 1001) wurde seit dem Laden von einer unterbrochenen Änderung verändert. Der Satz 1 "
                                  "der Tabelle DEVUDAZI.DBF gehört zur unterbrochenen Änderung »Speichern eines Prüflings«") &&
              !seat.why.contains("reorganisiert"))
      << seat.why.toStdString();
}

} // namespace

// A change of more records than a note without its table may hold is seen
// standing while the table is held for itself (the restore holds it
// exclusively before it looks): the note is bounded by the table's file.
TEST_F(StandingHold, AChangeOfManyRecordsIsSeenStandingWhileTheTableIsHeldExclusively) {
  std::vector<Key> many;
  for (int i = 0; i < 100; ++i)
    many.push_back({QString::number(2000 + i), QStringLiteral("Prüfling %1").arg(i), "2019WI", QString::number(i), "", ""});
  ASSERT_NO_FATAL_FAILURE(examinees(many));
  std::vector<RecordChange> all;
  for (quint32 r = 1; r <= 100; ++r) all.push_back(puts(r, {{"JAHR", "2020WI"}}));
  ASSERT_EQ(leaveChangeStanding(folder, "Sammeländerung", all).records.size(), 100u);
  auto exclusive = xbase::Table::open(folder + "DEVUDAZI", {xbase::Driver::Cdx, true, false});
  ASSERT_TRUE(exclusive);
  const QStringList standing = tables::changesStanding(folder);
  ASSERT_EQ(standing.size(), 1);
  EXPECT_TRUE(standing.front().startsWith("»Sammeländerung«")) << standing.front().toStdString();
}
