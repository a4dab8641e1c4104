// Tags on tables: build with a progress step, seek, walk in key order, and
// tags kept current by writes through any table object.
#include "platform/xbase/table.h"

#include "platform/base/threads.h"
#include "platform/xbase/keyexpr.h"
#include "platform/xbase/swapnote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

using namespace qv::xbase;

namespace {

class TableTags : public ::testing::TestWithParam<Driver> {
protected:
  QTemporaryDir dir;
  QString dbf, tag;
  void SetUp() override {
    dbf = dir.filePath("PERS.DBF");
    tag = dir.filePath("INNAME");
    ASSERT_TRUE(Table::create(dbf, {{"NAME", 'C', 12, 0}, {"JAHR", 'C', 6, 0}, {"PNR", 'C', 5, 0}, {"NOTIZ", 'M', 10, 0}}, GetParam()));
    auto t = open(true);
    const char* rows[][3] = {{"Meier", "2023SO", "7"}, {"adam", "2023WI", "12"}, {"Zorn", "2023SO", "3"},
                             {"berg", "2024SO", "1"},  {"Meier", "2024SO", "2"}};
    for (auto& r : rows) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("NAME", r[0]);
      t->putString("JAHR", r[1]);
      t->putString("PNR", r[2]);
    }
  }
  std::shared_ptr<Table> open(bool exclusive) {
    QString err;
    auto t = Table::open(dbf, OpenOptions{GetParam(), exclusive, false}, &err);
    EXPECT_TRUE(t) << err.toStdString();
    return t;
  }
  static QList<quint32> order(Table& t) {
    QList<quint32> out;
    for (t.goTop(); !t.eof(); t.skip()) out << t.recNo();
    return out;
  }
  static QList<quint32> backwards(Table& t) {
    QList<quint32> out;
    for (t.goBottom(); !t.bof(); t.skip(-1)) {
      out << t.recNo();
      if (out.size() > 100) break;
    }
    return out;
  }
};

TEST_P(TableTags, BuildCallsTheStepPerRecordAndCanBeCancelled) {
  auto t = open(true);
  QList<qint64> steps;
  ASSERT_TRUE(t->createTag(tag, "Upper(NAME)", [&](qint64 done, qint64 total) {
    steps << done;
    EXPECT_EQ(total, 5);
    return true;
  })) << t->lastError().toStdString();
  EXPECT_EQ(steps, QList<qint64>({1, 2, 3, 4, 5}));
  EXPECT_TRUE(QFileInfo::exists(tag + tagExtension(GetParam())));
  EXPECT_EQ(t->order(), "INNAME");

  const QString other = dir.filePath("INNR");
  EXPECT_FALSE(t->createTag(other, "JAHR+PNR", [](qint64 done, qint64) { return done < 3; }));
  EXPECT_TRUE(t->lastError().contains("abgebrochen"));
  EXPECT_FALSE(QFileInfo::exists(other + tagExtension(GetParam())));
  EXPECT_FALSE(t->createTag(other, "JAHR+FEHLT"));
}

TEST_P(TableTags, WalksAndSeeksInKeyOrder) {
  auto t = open(true);
  ASSERT_TRUE(t->createTag(tag, "Upper(NAME)"));
  EXPECT_EQ(order(*t), QList<quint32>({2, 4, 1, 5, 3}));
  EXPECT_EQ(backwards(*t), QList<quint32>({3, 5, 1, 4, 2}));

  struct Case {
    const char* key;
    bool soft, found;
    quint32 recno;  // 0: eof
  } cases[] = {
      {"MEIER", false, true, 1},  {"MEI", false, true, 1},     {"MEIER       ", false, true, 1},
      {"MEIERX", false, false, 0}, {"MEIERX", true, false, 3}, {"AAA", true, false, 2},
      {"ZZZ", true, false, 0},     {"meier", false, false, 0}, {"B", false, true, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(t->seek(c.key, c.soft), c.found);
    EXPECT_EQ(t->found(), c.found);
    if (c.recno == 0) EXPECT_TRUE(t->eof());
    else EXPECT_EQ(t->recNo(), c.recno);
  }
  // After a seek the walk goes on in key order.
  t->seek("MEIER");
  t->skip();
  EXPECT_EQ(t->recNo(), 5u);
  t->skip();
  EXPECT_EQ(t->recNo(), 3u);
  t->skip();
  EXPECT_TRUE(t->eof());

  ASSERT_TRUE(t->setOrder(""));
  EXPECT_EQ(order(*t), QList<quint32>({1, 2, 3, 4, 5}));
  EXPECT_FALSE(t->setOrder("GIBTESNICHT"));
}

TEST_P(TableTags, DeletedRecordsAreSkippedInKeyOrderWhenHidden) {
  auto t = open(true);
  ASSERT_TRUE(t->createTag(tag, "Upper(NAME)"));
  t->goTo(1);
  ASSERT_TRUE(t->deleteRecord());
  t->setDeletedFilter(true);
  EXPECT_EQ(order(*t), QList<quint32>({2, 4, 5, 3}));
  EXPECT_TRUE(t->seek("MEIER"));
  EXPECT_EQ(t->recNo(), 5u);
}

// A walk in key order over many records (reading the tag ahead) lists the
// rows the key order gives, with deleted records hidden, from the top and
// from a seek.
TEST_P(TableTags, LongWalksInKeyOrderListTheRowsOfTheKeyOrder) {
  auto t = open(true);
  std::vector<std::pair<QByteArray, quint32>> model;
  for (quint32 r = 6; r <= 3000; ++r) {
    ASSERT_TRUE(t->appendBlank());
    const QByteArray jahr = r % 3 ? "2020SO" : "2021WI";
    const QByteArray pnr = QByteArray::number((r * 7919) % 4000).leftJustified(5, ' ');
    t->putString("JAHR", QString::fromLatin1(jahr));
    t->putString("PNR", QString::fromLatin1(pnr));
    if (r % 10 == 4) ASSERT_TRUE(t->deleteRecord());
    else model.emplace_back(jahr + pnr, r);
  }
  const char* rows[][2] = {{"2023SO", "7    "}, {"2023WI", "12   "}, {"2023SO", "3    "}, {"2024SO", "1    "}, {"2024SO", "2    "}};
  for (quint32 r = 1; r <= 5; ++r) model.emplace_back(QByteArray(rows[r - 1][0]) + rows[r - 1][1], r);
  std::sort(model.begin(), model.end());
  ASSERT_TRUE(t->createTag(dir.filePath("INNR"), "JAHR+PNR"));
  t->setDeletedFilter(true);
  QList<quint32> want;
  for (const auto& m : model) want << m.second;
  EXPECT_EQ(order(*t), want);
  ASSERT_TRUE(t->seek("2021WI"));
  QList<quint32> period;
  for (; !t->eof() && t->getString("JAHR") == "2021WI"; t->skip()) period << t->recNo();
  QList<quint32> wantPeriod;
  for (const auto& m : model)
    if (m.first.startsWith("2021WI")) wantPeriod << m.second;
  EXPECT_EQ(period, wantPeriod);

  // A walk that moves the record it stands on behind the end goes with it.
  QList<quint32> met;
  for (t->goTop(); !t->eof() && met.size() < 10000; t->skip()) {
    met << t->recNo();
    if (t->getString("JAHR") != "2025SO") { ASSERT_TRUE(t->putString("JAHR", "2025SO")); }
  }
  EXPECT_EQ(met, QList<quint32>({want.front()}));
}

TEST_P(TableTags, WritesOfAnyTableObjectKeepEveryOpenTagCurrent) {
  {
    auto t = open(true);
    ASSERT_TRUE(t->createTag(tag, "Upper(NAME)"));
    ASSERT_TRUE(t->createTag(dir.filePath("INNR"), "JAHR+PNR"));
  }
  auto a = open(false);
  auto b = open(false);
  for (auto* t : {a.get(), b.get()}) {
    ASSERT_TRUE(t->openTag(tag)) << t->lastError().toStdString();
    ASSERT_TRUE(t->openTag(dir.filePath("INNR")));
    ASSERT_TRUE(t->setOrder("INNAME"));
  }
  EXPECT_EQ(a->tagNames(), QStringList({"INNAME", "INNR"}));
  // a changes a name and appends; b sees both through its own tag objects.
  a->goTo(3);
  ASSERT_TRUE(a->lockRecord());
  ASSERT_TRUE(a->putString("NAME", "Albers"));
  ASSERT_TRUE(a->putString("PNR", "9"));
  a->unlock();
  ASSERT_TRUE(a->appendBlank());
  ASSERT_TRUE(a->lockRecord());
  ASSERT_TRUE(a->putString("NAME", "Yilmaz"));
  a->unlock();
  EXPECT_TRUE(b->seek("ALBERS"));
  EXPECT_EQ(b->recNo(), 3u);
  EXPECT_FALSE(b->seek("ZORN"));
  EXPECT_TRUE(b->seek("YILMAZ"));
  EXPECT_EQ(b->recNo(), 6u);
  EXPECT_EQ(order(*b), QList<quint32>({2, 3, 4, 1, 5, 6}));
  ASSERT_TRUE(b->setOrder("INNR"));
  EXPECT_TRUE(b->seek("2023SO9"));
  EXPECT_EQ(b->recNo(), 3u);
  // A table object opened later reads the same tag file.
  auto c = open(false);
  ASSERT_TRUE(c->openTag(tag));
  EXPECT_EQ(order(*c), QList<quint32>({2, 3, 4, 1, 5, 6}));
}

// Tags opened at the first write: none is open before it; then each file
// that opens follows that write (one that does not, here cut short, is left
// out), and the table keeps the order it had.
TEST_P(TableTags, TagsOpenedAtTheFirstWriteFollowItAndKeepTheOrder) {
  {
    auto t = open(true);
    ASSERT_TRUE(t->createTag(tag, "Upper(NAME)"));
    ASSERT_TRUE(t->createTag(dir.filePath("INNR"), "JAHR+PNR"));
  }
  QFile f(dir.filePath("INNR") + tagExtension(GetParam()));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.resize(100));
  f.close();
  auto a = open(false);
  a->openTagsAtFirstWrite({tag, dir.filePath("INNR")});
  EXPECT_EQ(a->tagNames(), QStringList());
  a->goTo(3);
  ASSERT_TRUE(a->lockRecord());
  EXPECT_TRUE(a->putString("NAME", "Albers")) << a->lastError().toStdString();
  a->unlock();
  EXPECT_EQ(a->tagNames(), QStringList({"INNAME"}));
  EXPECT_EQ(a->order(), QString());
  EXPECT_EQ(order(*a), QList<quint32>({1, 2, 3, 4, 5}));
  auto b = open(false);
  ASSERT_TRUE(b->openTag(tag));
  EXPECT_EQ(order(*b), QList<quint32>({2, 3, 4, 1, 5}));
}

// Shadow writes suspended: a record the shadow does not hold goes to the
// file and its key to the tag at once, the shadow's records stay in memory
// only (and are answered at the end), and a record the shadow holds is not
// written past it.
TEST_P(TableTags, ARecordWrittenWhileShadowWritesAreSuspendedGoesToTheFileAndTheTag) {
  {
    auto t = open(true);
    ASSERT_TRUE(t->createTag(tag, "Upper(NAME)"));
    t->beginShadowWrites();
    t->goTo(1);
    ASSERT_TRUE(t->putString("NAME", "Kern"));
    t->suspendShadowWrites();
    EXPECT_FALSE(t->shadowWritesActive());
    t->goTo(3);
    ASSERT_TRUE(t->putString("NAME", "Albers"));
    EXPECT_TRUE(t->seek("ALBERS"));
    EXPECT_EQ(t->recNo(), 3u);
    EXPECT_FALSE(t->seek("ZORN"));
    t->setOrder("");
    t->goTo(1);
    EXPECT_FALSE(t->putString("NAME", "Lang"));
    t->resumeShadowWrites();
    EXPECT_TRUE(t->shadowWritesActive());
    t->goTo(1);
    EXPECT_EQ(t->getString("NAME").trimmed(), "Kern");
    const std::map<quint32, QByteArray> shadow = t->endShadowWrites();
    ASSERT_EQ(shadow.size(), 1u);
    EXPECT_EQ(shadow.begin()->first, 1u);
  }
  auto c = open(false);
  ASSERT_TRUE(c->openTag(tag));
  const QStringList names{"Meier", "adam", "Albers", "berg", "Meier"};
  for (quint32 r = 1; r <= 5; ++r) {
    c->goTo(r);
    EXPECT_EQ(c->getString("NAME").trimmed(), names[int(r - 1)]) << r;
  }
  EXPECT_EQ(order(*c), QList<quint32>({2, 3, 4, 1, 5}));
  EXPECT_FALSE(c->seek("KERN"));
}

TEST_P(TableTags, PackAndZapRebuildTheOpenTags) {
  auto t = open(true);
  ASSERT_TRUE(t->createTag(tag, "Upper(NAME)"));
  t->goTo(2);
  t->deleteRecord();
  ASSERT_TRUE(t->pack());
  EXPECT_EQ(order(*t), QList<quint32>({3, 1, 4, 2}));  // berg, Meier, Meier, Zorn
  EXPECT_TRUE(t->seek("ZORN"));
  EXPECT_EQ(t->recNo(), 2u);
  ASSERT_TRUE(t->zap());
  t->goTop();
  EXPECT_TRUE(t->eof());
  EXPECT_FALSE(t->seek("ZORN"));
}

// Several tags checked against their table in one read of it: a tag fits
// when it lists every record (a deleted one too) once under its key; a record
// changed or added without the tags open leaves exactly the tags over what
// changed unfit, equal keys in any order fit, and a missing file is no fit.
TEST_P(TableTags, SeveralTagsAreCheckedAgainstTheirTableAtOnce) {
  const QString byNumber = dir.filePath("INNR"), byPnr = dir.filePath("INPNR");
  {
    auto t = open(true);
    t->goTo(3);
    ASSERT_TRUE(t->deleteRecord());
    ASSERT_TRUE(t->createTag(tag, "Upper(NAME)"));  // "MEIER" twice
    ASSERT_TRUE(t->createTag(byNumber, "JAHR+PNR"));
    ASSERT_TRUE(t->createTag(byPnr, "PNR"));
  }
  const auto check = [&] {
    auto t = open(false);
    std::vector<TagFit> fits{{tag, "Upper(NAME)"},
                             {byNumber, "JAHR+PNR"},
                             {byPnr, "PNR"},
                             {dir.filePath("INKEIN"), "NAME"}};
    tagsFitTable(*t, fits);
    // No thread to be had: the same answers, each tag checked on the calling thread.
    std::vector<TagFit> alone = fits;
    {
      qv::base::ThreadsRefusedAfter none(0);
      tagsFitTable(*t, alone);
    }
    // The tags that do not fit by their places; the one without a file only when missing ones count.
    std::vector<size_t> unfit;
    for (size_t i = 0; i + 1 < fits.size(); ++i)
      if (!fits[i].fits) unfit.push_back(i);
    std::vector<TagFit> again = fits;
    EXPECT_EQ(unfitTags(*t, again, false), unfit);
    unfit.push_back(fits.size() - 1);
    EXPECT_EQ(unfitTags(*t, again, true), unfit);
    std::vector<bool> out;
    for (size_t i = 0; i < fits.size(); ++i) {
      const TagFit& f = fits[i];
      EXPECT_EQ(alone[i].fits, f.fits) << f.tagPath.toStdString();
      out.push_back(f.fits);
      EXPECT_EQ(f.why.isEmpty(), f.fits) << f.tagPath.toStdString();
      // The same answer for the tag alone.
      QString why;
      EXPECT_EQ(tagFitsTable(*t, f.tagPath, f.keyExpression, &why), f.fits) << f.tagPath.toStdString();
    }
    return out;
  };
  EXPECT_EQ(check(), (std::vector<bool>{true, true, true, false}));
  {
    // "adam" becomes "Meier" (a third equal key) behind the tags' backs: only the name tag is outdated.
    auto t = open(true);
    t->goTo(2);
    t->putString("NAME", "Meier");
  }
  EXPECT_EQ(check(), (std::vector<bool>{false, true, true, false}));
  {
    // Back to its key under another case: the name tag's key is upper case, so it fits again.
    auto t = open(true);
    t->goTo(2);
    t->putString("NAME", "ADAM");
  }
  EXPECT_EQ(check(), (std::vector<bool>{true, true, true, false}));
  {
    // The deleted record's number changes: the tags over it no longer fit.
    auto t = open(true);
    t->goTo(3);
    t->putString("PNR", "9");
  }
  EXPECT_EQ(check(), (std::vector<bool>{true, false, false, false}));
  {
    // A record added without the tags: none of them lists it.
    auto t = open(true);
    t->goTo(3);
    t->putString("PNR", "3");
    ASSERT_TRUE(t->appendBlank());
  }
  EXPECT_EQ(check(), (std::vector<bool>{false, false, false, false}));
}

TEST_P(TableTags, ADamagedTagFileIsRefusedWithAReason) {
  {
    auto t = open(true);
    ASSERT_TRUE(t->createTag(tag, "Upper(NAME)"));
  }
  QFile f(tag + tagExtension(GetParam()));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const QByteArray bytes = f.readAll();
  f.resize(0);
  f.write(bytes.left(100));
  f.close();
  auto t = open(false);
  EXPECT_FALSE(t->openTag(tag));
  EXPECT_FALSE(t->lastError().isEmpty());
  EXPECT_EQ(t->order(), QString());
}

// Another program damages a tag while it is open: its root page zeroed, its
// change counter moved on. Every movement through the tag reports it; the
// table never looks empty, and the next open refuses the tag (to be rebuilt).
TEST_P(TableTags, ATagDamagedWhileOpenIsAnErrorNotAnEmptyTable) {
  auto damage = [&] {
    QFile f(tag + tagExtension(GetParam()));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray b = f.readAll();
    if (GetParam() == Driver::Ntx) {
      const quint32 root = qFromLittleEndian<quint32>(b.constData() + 4);
      b.replace(int(root), 1024, QByteArray(1024, '\0'));
      qToLittleEndian<quint16>(quint16(qFromLittleEndian<quint16>(b.constData() + 2) + 1), b.data() + 2);
    } else {
      const quint32 tagHeader = 1536;  // behind the file header and the tag directory
      const quint32 root = qFromLittleEndian<quint32>(b.constData() + tagHeader);
      b.replace(int(root), 512, QByteArray(512, '\0'));
      qToBigEndian<quint32>(qFromBigEndian<quint32>(b.constData() + 8) + 1, b.data() + 8);
    }
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(b), b.size());
  };
  struct Case {
    const char* what;
    std::function<void(Table&)> before;  // the position the damage meets
    std::function<bool(Table&)> move;
  } cases[] = {
      {"skip", [](Table& x) { x.goTop(); }, [](Table& x) { return x.skip(); }},
      {"skip back from the end", [](Table& x) { x.goBottom(), x.skip(); }, [](Table& x) { return x.skip(-1); }},
      {"goTop", [](Table&) {}, [](Table& x) { return x.goTop(); }},
      {"goBottom", [](Table&) {}, [](Table& x) { return x.goBottom(); }},
      {"seek", [](Table&) {}, [](Table& x) { return x.seek("MEIER"); }},
      {"soft seek", [](Table&) {}, [](Table& x) { return x.seek("A", true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = open(false);
    ASSERT_TRUE(t->createTag(tag, "Upper(NAME)"));
    ASSERT_TRUE(t->seek("MEIER")) << "found before the damage";
    ASSERT_EQ(t->recNo(), 1u);
    c.before(*t);
    ASSERT_TRUE(t->lastError().isEmpty()) << t->lastError().toStdString();
    damage();
    EXPECT_FALSE(c.move(*t));
    EXPECT_TRUE(t->lastError().contains(u"INNAME")) << t->lastError().toStdString();
    EXPECT_TRUE(t->lastError().contains(u"beschädigt")) << t->lastError().toStdString();
    auto again = open(false);
    EXPECT_FALSE(again->openTag(tag)) << "refused on the next open, to be rebuilt";
    EXPECT_TRUE(again->lastError().contains(u"beschädigt")) << again->lastError().toStdString();
  }
}

// Several tags in one walk: a table larger than one read block, keys of every
// type, ties, deleted records, a unique tag.
class TableTagsBulk : public ::testing::TestWithParam<Driver> {
protected:
  QTemporaryDir dir;
  QString dbf;
  const std::vector<TagDefinition> defs = {
      {"INNR", "JAHR+PNR", false},        {"INNAME", "Upper(NAME)", false},
      {"INDATUM", "DATUM", false},        {"INBETRAG", "BETRAG", false},
      {"INJAHR", "JAHR", true},           {"INMIX", "Str(BETRAG,8,2)+Dtos(DATUM)+Lower(Left(NAME,3))", false},
  };

  void SetUp() override {
    dbf = dir.filePath("PERS.DBF");
    ASSERT_TRUE(Table::create(dbf, {{"NAME", 'C', 30, 0}, {"JAHR", 'C', 6, 0}, {"PNR", 'C', 5, 0}, {"DATUM", 'D', 8, 0},
                                    {"BETRAG", 'N', 8, 2}, {"FUELL", 'C', 250, 0}, {"REST", 'C', 250, 0}},
                                GetParam()));
    auto t = open();
    std::mt19937 rng(11);
    const char* names[] = {"M\x81ller", "Meier", "adam", "\x8E\x84rger", "Zorn", "berg", ""};
    for (int i = 1; i <= 2600; ++i) {  // about 1.4 MB of records
      ASSERT_TRUE(t->appendBlank());
      t->putString("NAME", QString::fromLatin1(names[rng() % 7]) + QString::number(rng() % 40));
      t->putString("JAHR", QStringLiteral("20%1%2").arg(15 + rng() % 10).arg(rng() % 2 ? "SO" : "WI"));
      t->putString("PNR", QString::number(rng() % 500));
      if (rng() % 5) t->putDate("DATUM", QDate(2000, 1, 1).addDays(rng() % 3000));
      t->putNumber("BETRAG", (static_cast<int>(rng() % 20000) - 10000) / 100.0);
      t->putString("FUELL", QString::number(i));
      if (i % 13 == 0) t->deleteRecord();
    }
  }
  std::shared_ptr<Table> open() {
    QString err;
    auto t = Table::open(dbf, OpenOptions{GetParam(), true, false}, &err);
    EXPECT_TRUE(t) << err.toStdString();
    return t;
  }
  std::vector<TagDefinition> in(const QString& folder) const {
    QDir().mkpath(dir.filePath(folder));
    std::vector<TagDefinition> out = defs;
    for (auto& d : out) d.tagPath = dir.filePath(folder + "/" + d.tagPath);
    return out;
  }
  QByteArray bytes(const QString& tagPath) const {
    QFile f(tagPath + tagExtension(GetParam()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QStringList files() const {
    QStringList out;
    QDir d(dir.path());
    for (const QString& sub : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      for (const QString& f : QDir(d.filePath(sub)).entryList(QDir::Files | QDir::Hidden)) out << sub + "/" + f;
    return out;
  }
};

TEST_P(TableTagsBulk, OneWalkWritesTheFilesEachTagAloneWrites) {
  auto t = open();
  const auto alone = in("einzeln"), together = in("zusammen");
  for (const auto& d : alone) ASSERT_TRUE(t->createTag(d.tagPath, d.keyExpression, {}, d.unique)) << t->lastError().toStdString();
  t->closeTags();
  qint64 steps = 0, last = 0;
  ASSERT_TRUE(t->createTags(together, [&](qint64 done, qint64 total) {
    ++steps;
    last = done;
    EXPECT_EQ(total, 2600);
    return true;
  })) << t->lastError().toStdString();
  EXPECT_EQ(steps, 2600) << "one step per record, one walk for all tags";
  EXPECT_EQ(last, 2600);
  EXPECT_EQ(t->tagNames(), QStringList({"INNR", "INNAME", "INDATUM", "INBETRAG", "INJAHR", "INMIX"}));
  EXPECT_EQ(t->order(), "INMIX");
  for (size_t k = 0; k < defs.size(); ++k) {
    SCOPED_TRACE(defs[k].tagPath.toStdString());
    const QByteArray a = bytes(alone[k].tagPath), b = bytes(together[k].tagPath);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_TRUE(a == b) << "the files differ";
  }
  EXPECT_EQ(files().size(), 12) << files().join(", ").toStdString();

  // Each tag walks the records in the order of their keys (evaluated one by
  // one here), ties by record number; the unique tag keeps a key's first record.
  for (const auto& d : defs) {
    SCOPED_TRACE(d.tagPath.toStdString());
    auto expr = KeyExpression::compile(d.keyExpression, *t, nullptr);
    ASSERT_TRUE(expr);
    std::vector<std::pair<QByteArray, quint32>> want;
    std::set<QByteArray> seen;
    ASSERT_TRUE(t->setOrder(""));
    for (t->goTop(); !t->eof(); t->skip()) {
      const QByteArray key = expr->evaluate(*t);
      if (!d.unique || seen.insert(key).second) want.emplace_back(key, t->recNo());
    }
    ASSERT_EQ(want.size(), d.unique ? seen.size() : 2600u);
    if (expr->keyType() == 'N') {  // by value
      std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
        return a.first.trimmed().toDouble() < b.first.trimmed().toDouble();
      });
    } else {  // texts and dates ("YYYYMMDD", blanks first) bytewise
      std::sort(want.begin(), want.end());
    }
    std::vector<std::pair<QByteArray, quint32>> got;
    ASSERT_TRUE(t->setOrder(d.tagPath));
    for (t->goTop(); !t->eof(); t->skip()) got.emplace_back(t->currentKey(), t->recNo());
    EXPECT_TRUE(got == want);
  }
}

TEST_P(TableTagsBulk, CancelledOrRefusedBuildsChangeNoTagFile) {
  auto t = open();
  const auto tags = in("idx");
  ASSERT_TRUE(t->createTag(tags[1].tagPath, tags[1].keyExpression));
  const QByteArray before = bytes(tags[1].tagPath);
  const QStringList filesBefore = files();

  // Cancelled in the walk: the new INNAME and INNR files are not written.
  ASSERT_FALSE(t->createTags({tags[0], {tags[1].tagPath, "Lower(NAME)"}}, [](qint64 done, qint64) { return done < 1000; }));
  EXPECT_TRUE(t->lastError().contains("abgebrochen")) << t->lastError().toStdString();
  // Refused before the walk: an unknown field, the same tag twice.
  EXPECT_FALSE(t->createTags({tags[0], {tags[2].tagPath, "FEHLT"}}));
  EXPECT_FALSE(t->createTags({tags[0], tags[1], {tags[0].tagPath, "PNR"}}));
  EXPECT_TRUE(t->lastError().contains("doppelt")) << t->lastError().toStdString();

  EXPECT_EQ(files(), filesBefore);
  EXPECT_TRUE(bytes(tags[1].tagPath) == before);
  EXPECT_EQ(t->tagNames(), QStringList({"INNAME"}));
  EXPECT_EQ(t->order(), "INNAME");
  EXPECT_TRUE(t->seek("ZORN"));
}

TEST_P(TableTagsBulk, PackingWithTagsWritesWhatPackThenCreateTagsWrites) {
  auto fileBytes = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray original = fileBytes(dbf);
  const QString apart = dir.filePath("apart.dbf");
  ASSERT_TRUE(QFile::copy(dbf, apart));
  const auto first = in("erst"), together = in("zugleich");
  {
    QString err;
    auto t = Table::open(apart, OpenOptions{GetParam(), true, false}, &err);
    ASSERT_TRUE(t) << err.toStdString();
    ASSERT_TRUE(t->pack());
    ASSERT_TRUE(t->createTags(first)) << t->lastError().toStdString();
  }
  auto t = open();
  ASSERT_TRUE(t->createTag(together[1].tagPath, together[1].keyExpression));  // open: rebuilt as well
  std::vector<TagDefinition> rest = together;
  rest.erase(rest.begin() + 1);
  const QStringList rootBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

  // Cancelled in the walk: table, tags and folder as they were.
  bool packed = true;
  EXPECT_FALSE(t->packAndCreateTags(rest, [](qint64 done, qint64) { return done < 1000; }, {}, &packed));
  EXPECT_FALSE(packed);
  EXPECT_TRUE(t->lastError().contains("abgebrochen")) << t->lastError().toStdString();
  EXPECT_TRUE(fileBytes(dbf) == original);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), rootBefore);
  EXPECT_EQ(files().filter("zugleich/").size(), 1) << files().join(", ").toStdString();

  // The table file is in place when the tag files are not yet: the open
  // tag's file is the old one, the new tags have none.
  const QByteArray oldTag = bytes(together[1].tagPath);
  qint64 steps = 0;
  QStringList tagFilesWhenPacked;
  bool oldTagWhenPacked = false;
  quint32 countWhenPacked = 0;
  ASSERT_TRUE(t->packAndCreateTags(
      rest, [&](qint64, qint64 total) { ++steps; return total == 2600; },
      [&] {
        countWhenPacked = qFromLittleEndian<quint32>(fileBytes(dbf).constData() + 4);
        tagFilesWhenPacked = QDir(dir.filePath("zugleich")).entryList({"*" + tagExtension(GetParam())}, QDir::Files);
        oldTagWhenPacked = bytes(together[1].tagPath) == oldTag;
      },
      &packed))
      << t->lastError().toStdString();
  EXPECT_TRUE(packed);
  EXPECT_EQ(steps, 2600) << "one walk";
  EXPECT_EQ(countWhenPacked, 2400u);
  EXPECT_EQ(tagFilesWhenPacked, QStringList({"INNAME" + tagExtension(GetParam())}));
  EXPECT_TRUE(oldTagWhenPacked);
  EXPECT_EQ(t->recCount(), 2400u);
  EXPECT_TRUE(fileBytes(dbf) == fileBytes(apart)) << "the same packed table";
  for (size_t k = 0; k < defs.size(); ++k) {
    SCOPED_TRACE(defs[k].tagPath.toStdString());
    EXPECT_TRUE(bytes(first[k].tagPath) == bytes(together[k].tagPath)) << "the tag files differ";
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), rootBefore) << "no file left beside";
  ASSERT_TRUE(t->setOrder("INNAME"));
  t->goTop();
  EXPECT_FALSE(t->eof());
}

INSTANTIATE_TEST_SUITE_P(Drivers, TableTagsBulk, ::testing::Values(Driver::Ntx, Driver::Cdx),
                         [](const auto& info) { return driverName(info.param).toStdString(); });

INSTANTIATE_TEST_SUITE_P(Drivers, TableTags, ::testing::Values(Driver::Ntx, Driver::Cdx),
                         [](const auto& info) { return driverName(info.param).toStdString(); });

} // namespace

namespace {

TEST(TableTagsNumeric, NumericKeysSeekExactly) {
  QTemporaryDir dir;
  const QString dbf = dir.filePath("NUM.DBF");
  ASSERT_TRUE(Table::create(dbf, {{"VRECNO", 'N', 6, 0}}, Driver::Cdx));
  auto t = Table::open(dbf, OpenOptions{Driver::Cdx, true, false});
  for (int v : {30, 5, 12, 5}) {
    ASSERT_TRUE(t->appendBlank());
    ASSERT_TRUE(t->putNumber("VRECNO", v));
  }
  ASSERT_TRUE(t->createTag(dir.filePath("INV"), "VRECNO")) << t->lastError().toStdString();
  EXPECT_TRUE(t->seek("     5"));
  EXPECT_EQ(t->recNo(), 2u);
  t->goTo(2);
  ASSERT_TRUE(t->deleteRecord());
  t->setDeletedFilter(true);
  EXPECT_TRUE(t->seek("     5")) << "the next visible record with the same key";
  EXPECT_EQ(t->recNo(), 4u);
  EXPECT_FALSE(t->seek("     7"));
  EXPECT_TRUE(t->eof());
  EXPECT_FALSE(t->seek("     7", true));
  EXPECT_EQ(t->recNo(), 3u);
}

} // namespace
