// The ranking of every examinee over a generated data path (several periods
// and trades, repeaters with kept areas, WiSo exemptions, failed and locked
// examinees): its rows, whether the examinees are graded on worker threads
// or by the walk itself, are the rows of the grading engine's verdict of
// each examinee taken one by one.
#include "datagen.h"
#include "gradingdata.h"

#include "grading/context.h"
#include "grading/passdecision.h"
#include "grading/weights.h"
#include "platform/base/clock.h"
#include "platform/base/threads.h"
#include "platform/print/engine.h"
#include "platform/print/model.h"
#include "platform/xbase/table.h"
#include "printing/listpage.h"
#include "printing/pliste_wnd.h"
#include "printing/printing_testing.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QAbstractButton>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace qv;

namespace {

// A document that composes and lets nothing out.
class Composing : public AUSGABE {
public:
  using AUSGABE::AUSGABE;
  bool ONDRUCKEN(const QString&, int) override { return false; }
};

struct Row {
  QString name, verdict;
  bool operator==(const Row& o) const { return name == o.name && verdict == o.verdict; }
};
std::ostream& operator<<(std::ostream& s, const Row& r) {
  return s << r.name.toStdString() << " [" << r.verdict.toStdString() << "]";
}

class RankingList : public ::testing::Test {
protected:
  QTemporaryDir dir;
  test::RegistrySandbox registry;
  test::PrintStandInShell shell;
  std::shared_ptr<Composing> doc;

  void SetUp() override {
    resetGlobals();
    test::boxes().clear();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    Globals& g = G();
    g.GCDATENPFAD = dir.path() + u'/';
    g.GCPROGRAMMPFAD = dir.filePath(QStringLiteral("prog/"));
    QDir().mkpath(g.GCPROGRAMMPFAD);
    g.GABERUFE = test::tradeNames();
    g.GCBERUF = QStringLiteral("1");
    g.GLWARNGRDAT = false;
    base::setFixedNow(QDateTime(QDate(2020, 8, 1), QTime(10, 0)));
    print::registerPreviewClasses();
    lists::setDocumentMaker([this](const QString& name) { return doc = std::make_shared<Composing>(name); });
  }
  void TearDown() override {
    lists::setDocumentMaker({});
    lists::setRankingThreads(-1);
    DATABASECLOSE();
    base::setFixedNow(QDateTime());
    resetGlobals();
  }

  bool generate(int n) {
    QString error;
    const bench::DataPath target{dir.path(), xbase::Driver::Cdx, n};
    bench::GradingOptions o;
    o.edgeCases = true;
    const bool ok = bench::generateDataPath(target, &error) && bench::generateGradingData(target, o, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
  }

  // The rows as the grading engine gives them examinee by examinee, each
  // with a context of its own that opens its tables anew: the records of
  // the walk in record order without the locked ones, highest total first,
  // equal totals in walk order.
  std::vector<Row> expectedRows() {
    struct Entry {
      Row row;
      grading::Exact total;
    };
    std::vector<Entry> entries;
    EXPECT_TRUE(lists::openExaminees(QString()));
    lists::CloseExaminees closer;
    xbase::Table& t = *G().GODEVUDAZI;
    for (t.goTop(); !t.eof(); t.skip()) {
      if (t.getLogical(QStringLiteral("ZU1")) && t.getLogical(QStringLiteral("ZU2"))) continue;
      const grading::StoredVerdict v =
          grading::storedVerdict(grading::GradingContext::fromGlobals().forRecord(t), t);
      const QString verdict = v.today() ? (v.passed ? QStringLiteral("ja") : QStringLiteral("nein"))
                                        : (v.storedOk ? QStringLiteral("(ja)") : QString());
      // The total is the final value of today's verdict; without one the
      // part-1 credit alone (a stored PP_G counts for nothing).
      entries.push_back({{t.getString(QStringLiteral("NAME")).trimmed(), verdict},
                         v.today() ? v.finalValue : grading::Exact::parse(t.getString(QStringLiteral("PP")))});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.total > b.total; });
    std::vector<Row> out;
    for (const Entry& e : entries) out.push_back(e.row);
    return out;
  }

  // The rows the ranking composed: per row its name column and its
  // "bestanden" column (nothing drawn there: empty).
  std::vector<Row> printedRows(int workers) {
    lists::setRankingThreads(workers);
    lists::PLISTE_WND w(&shell);
    EXPECT_TRUE(w.SETUP());
    w.controlAs<QAbstractButton>(QStringLiteral("RDB6"))->click();
    desktop::PrintRequest r;
    r.mode = desktop::PrintRequest::File;
    r.fileName = dir.filePath(QStringLiteral("rang.pdf"));
    test::boxes().answerPrint(r);
    doc.reset();
    w.PSHDRUCK();
    std::vector<Row> out;
    if (!doc) return out;
    const print::Document* d = print::document(doc->DOCUMENT_HANDLE());
    // A ranking row begins with its place ("   1.") at the left; the texts
    // drawn after it up to the next place are its cells (a long name set
    // on two lines: its parts one after the other; the company's line below
    // the row after its last cell).
    bool pastName = false;
    for (const print::Page& page : d->pages)
      for (const print::Op& op : page.ops) {
        if (op.kind != print::Op::Text) continue;
        if (op.x1 == 10 && op.text.trimmed().endsWith(u'.')) {
          out.push_back({});
          pastName = false;
        } else if (!out.empty() && op.x1 == 210 && !pastName) {
          out.back().name += op.text;
        } else if (!out.empty() && op.x1 > 210) {
          pastName = true;
          if (op.x1 == 1450) out.back().verdict += op.text;
        }
      }
    return out;
  }
};

} // namespace

TEST_F(RankingList, RowsOnWorkerThreadsAreThoseOfEachExamineesVerdict) {
  ASSERT_TRUE(generate(700));
  const std::vector<Row> expected = expectedRows();
  ASSERT_GT(expected.size(), 500u);
  // The data hold every kind of row: passed, failed, without a verdict of today.
  for (const char* kind : {"ja", "nein"})
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](const Row& r) { return r.verdict == kind; })) << kind;
  EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                          [](const Row& r) { return r.verdict != "ja" && r.verdict != "nein"; }));
  struct Case {
    const char* name;
    int workers, granted;  // granted: thread starts the system allows (-1: all)
  } cases[] = {
      {"the walk grades each examinee", 0, -1},
      {"three workers", 3, -1},
      {"one worker", 1, -1},
      {"two of five workers granted", 5, 2},
      {"no thread granted", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<base::ThreadsRefusedAfter> refused;
    if (c.granted >= 0) refused = std::make_unique<base::ThreadsRefusedAfter>(c.granted);
    const std::vector<Row> printed = printedRows(c.workers);
    ASSERT_EQ(printed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(printed[i], expected[i]) << "row " << i + 1;
  }
}
