// Every list of the main program written to PDF over one generated period
// and read back by poppler: the result lists of both parts (every examinee,
// only the summaries, one examinee with the page counter), the examinee list
// with every print parameter, the ranking, the run sheets of both parts and
// regulations, the committee report with its overview and the list prints
// of the examinee and examiner windows. The period holds
// 120 records of trade 1 in 2020SO: both parts, both regulations,
// conversation phases, kept areas, WiSo exemptions, repeaters, deleted
// records and attempt chains, as the bench generator writes them. The print
// program's certificates of the period, laid out by LibreOffice, get the same
// check.
#include "datagen.h"
#include "gradingdata.h"

#include "platform/base/clock.h"
#include "platform/print/engine.h"
#include "platform/xbase/table.h"
#include "printing/druck_wnd.h"
#include "printing/drucklz_wnd.h"
#include "printing/pliste_wnd.h"
#include "printing/printing_testing.h"
#include "printing/stat_wnd.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/word/word_testing.h"
#include "printprogram/druckprogramm_wnd.h"
#include "printprogram/vorlagen.h"
#include "records/examineelist.h"
#include "records/listprint.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/pdfcheck.h"
#include "testsupport/testenv.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace qv;

namespace {

const QString kPeriod = QStringLiteral("2020SO");
constexpr int kRecords = 120;

// The generated data path, made once for all tests of the file.
struct Period {
  QTemporaryDir dir;
  QString path;
  QString error;
  bool ok = false;
};

// The period of one trade: "1" unless said otherwise.
Period& period(const QString& trade = QStringLiteral("1")) {
  static std::map<QString, std::unique_ptr<Period>> all;
  std::unique_ptr<Period>& p = all[trade];
  if (!p) {
    p = std::make_unique<Period>();
    p->path = p->dir.path() + u'/';
    const bench::DataPath target{p->dir.path(), xbase::Driver::Cdx, kRecords};
    p->ok = bench::generatePeriodPath(target, kPeriod, trade, &p->error) &&
            bench::generateGradingData(target, bench::GradingOptions{}, &p->error);
  }
  return *p;
}

class PeriodLists : public ::testing::Test {
protected:
  test::RegistrySandbox registry;
  QTemporaryDir out;
  std::unique_ptr<test::PrintStandInShell> shell;

  void SetUp() override {
    Period& p = period();
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    resetGlobals();
    test::boxes().clear();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    Globals& g = G();
    g.GCDATENPFAD = p.path;
    g.GCPROGRAMMPFAD = out.filePath(QStringLiteral("prog/"));
    QDir().mkpath(g.GCPROGRAMMPFAD);
    test::writeLogo(g.GCPROGRAMMPFAD + QStringLiteral("jxco100.bmp"));
    g.GABERUFE = test::tradeNames();
    g.GCBERUF = QStringLiteral("1");
    g.GLWARNGRDAT = false;
    g.GCZEITQV1 = QStringLiteral("2015SO");
    base::setFixedNow(QDateTime(QDate(2020, 8, 1), QTime(10, 0)));
    print::registerPreviewClasses();
    shell = std::make_unique<test::PrintStandInShell>();
  }
  void TearDown() override {
    DATABASECLOSE();
    base::setFixedNow(QDateTime());
    shell.reset();
    resetGlobals();
  }

  // The next print dialog writes this file of the output folder.
  QString answerWithFile(const QString& name) {
    const QString file = out.filePath(name);
    desktop::PrintRequest r;
    r.mode = desktop::PrintRequest::File;
    r.fileName = file;
    test::boxes().answerPrint(r);
    return file;
  }
  void expectSound(const QString& list, const QString& pdf, bool footer) {
    test::PdfLayout layout;
    layout.footer = footer;
    expectSound(list, pdf, layout);
  }
  void expectSound(const QString& list, const QString& pdf, const test::PdfLayout& layout) {
    ASSERT_TRUE(QFileInfo::exists(pdf)) << list.toStdString() << ": no PDF written; shown: " << shown();
    // QV_PDFLISTS_KEEP names a folder that keeps the PDFs for a look at them.
    const QString keep = qEnvironmentVariable("QV_PDFLISTS_KEEP");
    if (!keep.isEmpty()) {
      QDir().mkpath(keep);
      QFile::remove(QDir(keep).filePath(QFileInfo(pdf).fileName()));
      QFile::copy(pdf, QDir(keep).filePath(QFileInfo(pdf).fileName()));
    }
    const QStringList problems = test::checkPdfLayout(list, pdf, layout);
    EXPECT_TRUE(problems.isEmpty()) << problems.mid(0, 40).join(u'\n').toStdString()
                                    << (problems.size() > 40 ? "\n..." : "");
  }
  // The first boxes the run showed.
  static std::string shown() {
    QStringList l;
    for (const auto& b : test::boxes().shown()) l << b.caption + QStringLiteral(": ") + b.text.left(200);
    return l.mid(0, 4).join(QStringLiteral(" | ")).toStdString();
  }
  static void setPeriod(desktop::Dialog& w, const char* year, const char* winter, const char* part, bool part2) {
    w.controlAs<QDateEdit>(QString::fromLatin1(year))->setDate(QDate(kPeriod.left(4).toInt(), 1, 1));
    w.controlAs<QCheckBox>(QString::fromLatin1(winter))->setChecked(false);
    w.controlAs<QCheckBox>(QString::fromLatin1(part))->setChecked(part2);
  }
  // Record numbers of the examinees with points in the part, read from the table.
  static QVector<quint32> withPoints(bool part2, const std::function<bool(const xbase::Table&)>& also = {}) {
    QVector<quint32> out;
    auto t = xbase::Table::open(G().GCDATENPFAD + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
    for (t->goTop(); !t->eof(); t->skip())
      if (!t->deleted() && grading::Exact::parse(t->getString(part2 ? QStringLiteral("PP_G") : QStringLiteral("PP"))) > grading::Exact() &&
          (!also || also(*t)))
        out << t->recNo();
    return out;
  }
};

TEST_F(PeriodLists, ResultListsOfBothParts) {
  struct Case {
    const char* list;
    bool part2, summaryOnly, headerOnEveryPage;
  } cases[] = {
      {"result list part 1", false, false, false},
      {"result list part 2", true, false, true},
      {"result list part 2, summaries", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    test::boxes().clear();
    ergebnisliste::DRUCK_WND w(shell.get());
    ASSERT_TRUE(w.SETUP(0, kPeriod, c.part2));
    EXPECT_GE(w._ALIST.size(), 60) << "the period must hold at least 60 examinees of the part";
    w.controlAs<QCheckBox>(QStringLiteral("CHK1"))->setChecked(c.headerOnEveryPage);
    w.controlAs<QCheckBox>(QStringLiteral("CHK2"))->setChecked(c.summaryOnly);
    const QString pdf = answerWithFile(QString::fromLatin1(c.list).replace(u' ', u'_') + QStringLiteral(".pdf"));
    w.PSHDRUCK();
    expectSound(QString::fromLatin1(c.list), pdf, false);
  }
}

TEST_F(PeriodLists, ResultListOfOneExamineeCountsItsPages) {
  // Part 1 with both conversation phases in a group; part 2 with a kept area
  // and with the WiSo exemption.
  auto flagged = [](const xbase::Table& t) {
    for (int k = 1; k <= 5; ++k)
      if (t.getString(QStringLiteral("G%1").arg(k)).mid(63, 2) == QLatin1String("TT")) return true;
    return false;
  };
  auto kept = [](const xbase::Table& t) { return t.getString(QStringLiteral("G5_G")).left(4).contains(u'1'); };
  auto wiso = [](const xbase::Table& t) { return t.getString(QStringLiteral("G4_G")).startsWith(u'F'); };
  struct Case {
    const char* list;
    bool part2;
    std::function<bool(const xbase::Table&)> which;
  } cases[] = {
      {"one examinee part 1", false, flagged},
      {"one examinee part 2, kept area", true, kept},
      {"one examinee part 2, WiSo", true, wiso},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const QVector<quint32> records = withPoints(c.part2, c.which);
    ASSERT_FALSE(records.isEmpty()) << "the generator writes such an examinee";
    test::boxes().clear();
    ergebnisliste::DRUCK_WND w(shell.get());
    ASSERT_TRUE(w.SETUP(records.first(), kPeriod, c.part2));
    const QString pdf = answerWithFile(QString::fromLatin1(c.list).replace(u' ', u'_') + QStringLiteral(".pdf"));
    w.PSHDRUCK();
    expectSound(QString::fromLatin1(c.list), pdf, true);
  }
}

TEST_F(PeriodLists, ExamineeListsAndRanking) {
  struct Case {
    const char* list;
    bool chosenPeriod, ranking;
  } cases[] = {
      {"examinee list, all", false, false},
      {"examinee list, period", true, false},
      {"ranking", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    test::boxes().clear();
    lists::PLISTE_WND w(shell.get());
    ASSERT_TRUE(w.SETUP());
    if (c.chosenPeriod) {
      w.controlAs<QAbstractButton>(QStringLiteral("RDB2"))->click();
      setPeriod(w, "DTP1", "CHK1", "CHK2", false);
    }
    w.PSHMARK();  // every print parameter
    if (c.ranking) w.controlAs<QAbstractButton>(QStringLiteral("RDB6"))->click();
    const QString pdf = answerWithFile(QString::fromLatin1(c.list).replace(u' ', u'_') + QStringLiteral(".pdf"));
    w.PSHDRUCK();
    expectSound(QString::fromLatin1(c.list), pdf, true);
  }
}

TEST_F(PeriodLists, RunSheetsAndCommitteeReports) {
  for (bool part2 : {false, true}) {
    for (bool regulation2008 : {false, true}) {
      const QString list = QStringLiteral("run sheet part %1%2").arg(part2 ? 2 : 1).arg(regulation2008 ? ", 2008" : "");
      SCOPED_TRACE(list.toStdString());
      test::boxes().clear();
      lists::DRUCKLZ_WND w(shell.get());
      ASSERT_TRUE(w.SETUP());
      setPeriod(w, "DTP1", "CHK3", "CHK4", part2);
      w.controlAs<QCheckBox>(QStringLiteral("CHK5"))->setChecked(regulation2008);
      const QString pdf = answerWithFile(QString(list).replace(u' ', u'_').remove(u',') + QStringLiteral(".pdf"));
      w.PSHDRUCK();
      expectSound(list, pdf, false);
    }
    const QString list = QStringLiteral("committee report part %1").arg(part2 ? 2 : 1);
    SCOPED_TRACE(list.toStdString());
    test::boxes().clear();
    lists::STAT_WND w(shell.get());
    ASSERT_TRUE(w.SETUP());
    setPeriod(w, "DTP1", "CHK3", "CHK4", part2);
    w.HOLEDATEN();
    w.controlAs<QCheckBox>(QStringLiteral("CHK5"))->setChecked(true);  // with the overview of the examinees
    const QString pdf = answerWithFile(QString(list).replace(u' ', u'_') + QStringLiteral(".pdf"));
    w.PSHDRUCK();
    expectSound(list, pdf, false);
  }
}

TEST_F(PeriodLists, ListsOfAnInformationTechnologyTrade) {
  // Trade 6: the titles of the IT trades, no credits and no overall result,
  // no rating rows on the part-1 run sheet. (The generator gives the IT
  // trades no part-2 credit, so their part-2 result list has nobody to print.)
  Period& it = period(QStringLiteral("6"));
  ASSERT_TRUE(it.ok) << it.error.toStdString();
  G().GCDATENPFAD = it.path;
  G().GCBERUF = QStringLiteral("6");
  {
    const QString list = QStringLiteral("IT result list part 1");
    SCOPED_TRACE(list.toStdString());
    test::boxes().clear();
    ergebnisliste::DRUCK_WND w(shell.get());
    ASSERT_TRUE(w.SETUP(0, kPeriod, false));
    EXPECT_GE(w._ALIST.size(), 60);
    const QString pdf = answerWithFile(QString(list).replace(u' ', u'_') + QStringLiteral(".pdf"));
    w.PSHDRUCK();
    expectSound(list, pdf, false);
  }
  for (bool part2 : {false, true}) {
    const QString list = QStringLiteral("IT run sheet part %1").arg(part2 ? 2 : 1);
    SCOPED_TRACE(list.toStdString());
    test::boxes().clear();
    lists::DRUCKLZ_WND w(shell.get());
    ASSERT_TRUE(w.SETUP());
    setPeriod(w, "DTP1", "CHK3", "CHK4", part2);
    const QString pdf = answerWithFile(QString(list).replace(u' ', u'_') + QStringLiteral(".pdf"));
    w.PSHDRUCK();
    expectSound(list, pdf, false);
  }
}

TEST_F(PeriodLists, ExamineeAndExaminerWindowLists) {
  // The list prints of the examinee window (every record, both kinds of
  // header) and of the examiner window.
  for (bool all : {true, false}) {
    const QString list = all ? QStringLiteral("examinee window list, all") : QStringLiteral("examinee window list, period");
    SCOPED_TRACE(list.toStdString());
    records::ExamineePrintChoice choice;
    choice.all = all;
    choice.year = kPeriod.left(4).toInt();
    records::ExamineeRows rows;
    for (quint32 r = 1; r <= quint32(kRecords); ++r) {
      records::ExamineeRow row;
      row.recno = r;
      rows << row;
    }
    const QString pdf = answerWithFile(QString(list).replace(u' ', u'_').remove(u',') + QStringLiteral(".pdf"));
    records::printList(shell.get(), QStringLiteral("Prüflinge"), QStringLiteral("DEVUDAZI"), [&](AUSGABE& doc) {
      records::printExamineeRows(doc, rows, choice, [&choice](AUSGABE& d) { return records::examineeListHeader(d, choice); });
    });
    expectSound(list, pdf, false);
  }
  const QString pdf = answerWithFile(QStringLiteral("examiner_window_list.pdf"));
  records::printList(shell.get(), QStringLiteral("Prüfer"), QStringLiteral("PRUEFER"), [](AUSGABE& doc) {
    records::printExaminerRows(doc, [](AUSGABE& d, bool sets) { return records::examinerListHeader(d, sets); });
  });
  expectSound(QStringLiteral("examiner window list"), pdf, false);
}

// Names as long as their fields hold, in upper case too, a long company and
// guild and a company typed with a line break: every list that prints them
// sets every word of them on the page, none over another text.
TEST_F(PeriodLists, LongNamesArePrintedWhole) {
  // A period of its own (trade 2), whose records this test changes.
  Period& own = period(QStringLiteral("2"));
  ASSERT_TRUE(own.ok) << own.error.toStdString();
  G().GCDATENPFAD = own.path;
  G().GCBERUF = QStringLiteral("2");
  const QStringList names = {QStringLiteral("Schwarzenberger-Oberhollenzer, Maximilia"),
                             QStringLiteral("SCHWARZENBERGER-OBERHOLLENZER, MAXIMILIA"),
                             QStringLiteral("MÜLLER-LÜDENSCHEIDT, WOLFGANG-MAXIMILIAN")};
  const QString company = QStringLiteral("Elektro-Installationsgesellschaft Rhein");
  const QString broken = QStringLiteral("Elektro Schmitz GmbH\r\nNiederlassung Bonn");
  const QString guild = QStringLiteral("Innung für Elektro- und Informationstechnik des Rhein-Sieg-Kreises und der Bundesstadt Bonn");
  const QString examiner = QStringLiteral("Hans-Jürgen Weißmann");  // the 20 characters of P1 to P3
  const QStringList examiners = {QStringLiteral("Prof. Dr.-Ing. Hans-Joachim Müller-Lüdenscheidt"),
                                 QStringLiteral("WEISSENBACH-OBERHOLLENZER, KARL-THEODOR")};
  // Three examinees of the period's part 2 as the result list selects them.
  QVector<quint32> chosen;
  {
    ergebnisliste::DRUCK_WND probe(shell.get());
    ASSERT_TRUE(probe.SETUP(0, kPeriod, true));
    for (const auto r : probe._ALIST) chosen << quint32(r);
    chosen = chosen.mid(0, 3);
  }
  ASSERT_EQ(chosen.size(), 3);
  {
    auto t = xbase::Table::open(own.path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(t->goTo(chosen[i]));
      ASSERT_TRUE(t->putString(QStringLiteral("NAME"), names[i]));
      ASSERT_TRUE(t->putString(QStringLiteral("FIRMA"), i == 2 ? broken : company));
      ASSERT_TRUE(t->putString(QStringLiteral("INNUNG"), guild));
      for (const char* p : {"P1_G", "P2_G", "P3_G"}) ASSERT_TRUE(t->putString(QLatin1String(p), examiner));
    }
    std::vector<xbase::TagDefinition> tags;
    for (const TagSpec& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) tags.push_back({own.path + tag.name, tag.expression});
    ASSERT_TRUE(t->createTags(tags)) << t->lastError().toStdString();
    auto e = xbase::Table::open(own.path + QStringLiteral("PRUEFER.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(e);
    for (const QString& n : examiners) {
      ASSERT_TRUE(e->appendBlank());
      ASSERT_TRUE(e->putString(QStringLiteral("PRNAME"), n));
      ASSERT_TRUE(e->putString(QStringLiteral("GRUPPE"), QStringLiteral("1")));
      ASSERT_TRUE(e->putString(QStringLiteral("SET"), QStringLiteral("S1")));
    }
    tags.clear();
    for (const TagSpec& tag : INDEXTAGS(QStringLiteral("PRUEFER"))) tags.push_back({own.path + tag.name, tag.expression});
    ASSERT_TRUE(e->createTags(tags)) << e->lastError().toStdString();
  }
  // Every word of each text stands on a page of the PDF as a word of its own.
  const auto expectWhole = [](const QString& list, const QString& pdf, const QStringList& texts) {
    const auto pages = test::readPdfWords(pdf);
    ASSERT_TRUE(pages) << list.toStdString();
    QSet<QString> words;
    for (const test::PdfPage& page : *pages)
      for (const test::PdfWord& w : page.words) words.insert(w.text);
    for (const QString& text : texts)
      for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        EXPECT_TRUE(words.contains(word)) << list.toStdString() << ": \"" << word.toStdString() << "\" of \""
                                          << text.toStdString() << "\" is not on the page";
  };
  const QStringList companies = {company, broken};
  {
    const QString list = QStringLiteral("examinee window list, long names");
    records::ExamineePrintChoice choice;
    choice.all = true;
    choice.year = kPeriod.left(4).toInt();
    // The rows as the examinee window lists them: it lists no deleted
    // record, so the one of the three the data hold deleted is taken back
    // for this list (and deleted again after it).
    records::ExamineeRows rows;
    QVector<quint32> recalled;
    auto deleteAgain = [&] {
      auto t = xbase::Table::open(own.path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
      for (quint32 r : recalled) ASSERT_TRUE(t && t->goTo(r) && t->deleteRecord());
    };
    {
      auto t = xbase::Table::open(own.path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
      ASSERT_TRUE(t);
      for (quint32 r : chosen) {
        ASSERT_TRUE(t->goTo(r));
        if (t->deleted()) {
          ASSERT_TRUE(t->recall());
          recalled << r;
        }
        rows << records::examineeRow(*t, choice.part2);
      }
    }
    const QString pdf = answerWithFile(QStringLiteral("examinee_window_list_long_names.pdf"));
    records::printList(shell.get(), QStringLiteral("Prüflinge"), QStringLiteral("DEVUDAZI"), [&](AUSGABE& doc) {
      records::printExamineeRows(doc, rows, choice, [&choice](AUSGABE& d) { return records::examineeListHeader(d, choice); });
    });
    deleteAgain();
    expectSound(list, pdf, false);
    expectWhole(list, pdf, names);
  }
  {
    const QString list = QStringLiteral("examiner window list, long names");
    const QString pdf = answerWithFile(QStringLiteral("examiner_window_list_long_names.pdf"));
    records::printList(shell.get(), QStringLiteral("Prüfer"), QStringLiteral("PRUEFER"), [](AUSGABE& doc) {
      records::printExaminerRows(doc, [](AUSGABE& d, bool sets) { return records::examinerListHeader(d, sets); });
    });
    expectSound(list, pdf, false);
    expectWhole(list, pdf, examiners);
  }
  for (const bool ranking : {false, true}) {
    const QString list = ranking ? QStringLiteral("ranking, long names") : QStringLiteral("examinee list, long names");
    SCOPED_TRACE(list.toStdString());
    test::boxes().clear();
    lists::PLISTE_WND w(shell.get());
    ASSERT_TRUE(w.SETUP());
    w.controlAs<QAbstractButton>(QStringLiteral("RDB2"))->click();
    setPeriod(w, "DTP1", "CHK1", "CHK2", true);
    w.PSHMARK();  // every print parameter, the company with them
    if (ranking) w.controlAs<QAbstractButton>(QStringLiteral("RDB6"))->click();
    const QString pdf = answerWithFile(QString(list).replace(u' ', u'_').remove(u',') + QStringLiteral(".pdf"));
    w.PSHDRUCK();
    expectSound(list, pdf, true);
    expectWhole(list, pdf, ranking ? names + companies : names);
  }
  for (const quint32 r : {quint32(0), chosen[2]}) {
    const QString list = r ? QStringLiteral("result list of one examinee, long names") : QStringLiteral("result list part 2, long names");
    SCOPED_TRACE(list.toStdString());
    test::boxes().clear();
    ergebnisliste::DRUCK_WND w(shell.get());
    ASSERT_TRUE(w.SETUP(r, kPeriod, true));
    w.controlAs<QCheckBox>(QStringLiteral("CHK1"))->setChecked(true);  // the header on every page
    const QString pdf = answerWithFile(QString(list).replace(u' ', u'_').remove(u',') + QStringLiteral(".pdf"));
    w.PSHDRUCK();
    expectSound(list, pdf, r != 0);
    // (The whole list leaves out the second examinee, who has no part-2 result of the period.)
    expectWhole(list, pdf, r ? QStringList{names[2], broken, guild, examiner} : QStringList{names[0], names[2], company, guild, examiner});
  }
}

// A text of its field's full length in capitals: the phrase repeated, cut at
// the length, never ending in a blank (which the lists would trim away).
QString fullLength(const QString& phrase, int length) {
  QString t = phrase;
  while (t.size() < length) t += u' ' + phrase;
  t = t.left(length);
  if (t.endsWith(u' ')) t[length - 1] = u'W';
  return t;
}

// The words of texts that no word of the PDF holds whole: a word cut at the
// page's edge, at a box's bottom or between two lines is missing. (A list may
// glue a separator such as ";" to a word, so a PDF word only has to hold it.)
QStringList wordsNotWhole(const QString& pdf, const QStringList& texts) {
  const auto pages = test::readPdfWords(pdf);
  if (!pages) return {QStringLiteral("the PDF cannot be read")};
  QSet<QString> words;
  for (const test::PdfPage& page : *pages)
    for (const test::PdfWord& w : page.words) words.insert(w.text);
  QStringList missing;
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  for (const QString& text : texts)
    for (const QString& word : text.split(blanks, Qt::SkipEmptyParts)) {
      if (words.contains(word)) continue;
      const bool held = std::any_of(words.begin(), words.end(), [&](const QString& w) { return w.contains(word); });
      if (!held) missing << QStringLiteral("\"%1\" of \"%2\"").arg(word, text);
    }
  missing.removeDuplicates();
  return missing;
}

// Every text field of the examinee, the company and the guild filled to the
// length its field holds, in capitals, in every record of a period: each list
// that prints them sets every word of them whole on the page, inside the
// margins and over no other word.
TEST_F(PeriodLists, EveryTextFieldAtItsFullLengthInCapitals) {
  Period& own = period(QStringLiteral("3"));
  ASSERT_TRUE(own.ok) << own.error.toStdString();
  G().GCDATENPFAD = own.path;
  G().GCBERUF = QStringLiteral("3");
  struct Filled {
    const char* field;
    const char* phrase;
  };
  const Filled filled[] = {
      {"PERSNR", "WESTHOFEN-MUSTERMANN-WILLMS-OBERMAYR_WW-2020-SOMMER-MM"},
      {"AVNR", "AV-WMW 2020/MÜNSTERLAND-WESTFALEN"},
      {"ANREDE", "HERRN DIPLOM-INGENIEUR (FH) WOLFGANG-MAXIMILIAN"},
      {"NAME", "SCHWARZENBERGER-OBERHOLLENZER, MAXIMILIAN"},
      {"STRASSE", "WILHELM-MAXIMILIAN-WEG AM MARKTPLATZ 122 HINTERHAUS"},
      {"PLZ", "53840"},
      {"ORT", "MÖNCHENGLADBACH-WICKRATHBERG (NIEDERRHEIN) WEST"},
      {"INNUNG", "INNUNG FÜR ELEKTRO- UND INFORMATIONSTECHNIK DES RHEIN-SIEG-KREISES, DER BUNDESSTADT BONN UND UMGEBUNG,"
                 " KREISHANDWERKERSCHAFT WESTMÜNSTERLAND UND MÄRKISCHER KREIS"},
      {"ZUSATZ", "WIEDERHOLUNGSPRÜFUNG MIT MÜNDLICHER ERGÄNZUNGSPRÜFUNG IM WINTERHALBJAHR"},
      {"BETRNR", "WM-4711-MW"},
      {"FIRMA", "ELEKTRO SCHWARZENBERGER GMBH & CO. KG NORDWEST"},
      {"FIRMA2", "NIEDERLASSUNG DÜSSELDORF-METTMANN WÜLFRATH"},
      {"FINH", "HANS-JOACHIM MÜLLER-LÜDENSCHEIDT-WOLMERSHAUSEN"},
      {"FSTRASSE", "MAXIMILIANSTRASSE IM GEWERBEGEBIET WEST 1024"},
      {"FPLZ", "40822"},
      {"FORT", "WUPPERTAL-ELBERFELD-WICHLINGHAUSEN-MITTE"},
      {"FTEL", "+49 (0) 2131 / 98765-4321 WM"},
      {"P1", "WEISSENBACH-OBERHOLLENZER"},
      {"P2", "MÜLLER-WOLMERSHAUSEN, WILHELM"},
      {"P3", "WAWRZYNIAK-MOMMSEN, MAXIMILIAN"},
      {"P1_G", "OBERMAYR-WESTENDORF, WOLFGANG"},
      {"P2_G", "MEMMINGER-WAHLSTEDT, MATHILDE"},
      {"P3_G", "WOHLGEMUTH-MAMMERN, WERNER"},
  };
  QMap<QString, QString> value;
  {
    auto t = xbase::Table::open(own.path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (const Filled& f : filled) {
      const int index = t->fieldIndex(QLatin1String(f.field));
      ASSERT_GE(index, 0) << f.field;
      const int length = t->fieldDef(index).length;
      value[QLatin1String(f.field)] = fullLength(QString::fromUtf8(f.phrase), length);
      ASSERT_EQ(value[QLatin1String(f.field)].size(), length);
    }
    value[QStringLiteral("NOTIZ")] = fullLength(QStringLiteral("ÜBERBETRIEBLICHE UNTERWEISUNG IM WERKSTATTBEREICH"), 300);
    int records = 0;
    for (t->goTop(); !t->eof(); t->skip(), ++records)
      for (auto it = value.constBegin(); it != value.constEnd(); ++it)
        ASSERT_TRUE(t->putString(it.key(), it.value())) << it.key().toStdString();
    ASSERT_GE(records, 60);
    std::vector<xbase::TagDefinition> tags;
    for (const TagSpec& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) tags.push_back({own.path + tag.name, tag.expression});
    ASSERT_TRUE(t->createTags(tags)) << t->lastError().toStdString();
  }
  const auto texts = [&](std::initializer_list<const char*> fields) {
    QStringList out;
    for (const char* f : fields) out << value.value(QLatin1String(f));
    return out;
  };
  // The ESCAPE line shows the personnel number in two parts, cut at its last "_".
  const QString persnr = value[QStringLiteral("PERSNR")];
  const QStringList persnrParts = {persnr.left(persnr.lastIndexOf(u'_')), persnr.mid(persnr.lastIndexOf(u'_') + 1)};
  const auto expectWhole = [](const QString& list, const QString& pdf, const QStringList& texts) {
    const QStringList missing = wordsNotWhole(pdf, texts);
    EXPECT_TRUE(missing.isEmpty()) << list.toStdString() << ": not whole on the page: "
                                   << missing.mid(0, 20).join(QStringLiteral(", ")).toStdString();
  };
  for (const bool ranking : {false, true}) {
    const QString list = ranking ? QStringLiteral("ranking, full fields") : QStringLiteral("examinee list, full fields");
    SCOPED_TRACE(list.toStdString());
    test::boxes().clear();
    lists::PLISTE_WND w(shell.get());
    ASSERT_TRUE(w.SETUP());
    w.controlAs<QAbstractButton>(QStringLiteral("RDB2"))->click();
    setPeriod(w, "DTP1", "CHK1", "CHK2", true);
    w.PSHMARK();  // every print parameter
    if (ranking) w.controlAs<QAbstractButton>(QStringLiteral("RDB6"))->click();
    const QString pdf = answerWithFile(QString(list).replace(u' ', u'_').remove(u',') + QStringLiteral(".pdf"));
    w.PSHDRUCK();
    expectSound(list, pdf, true);
    if (ranking)
      expectWhole(list, pdf, texts({"NAME", "FIRMA", "FIRMA2"}));
    else
      expectWhole(list, pdf,
                  texts({"AVNR", "NAME", "ANREDE", "INNUNG", "STRASSE", "PLZ", "ORT", "FIRMA", "FIRMA2", "FINH", "FSTRASSE",
                         "FPLZ", "FORT", "P1", "P2", "P3", "P1_G", "P2_G", "P3_G", "NOTIZ"}) +
                      persnrParts);
  }
  {
    const QString list = QStringLiteral("examinee window list, full fields");
    records::ExamineePrintChoice choice;
    choice.all = true;
    choice.year = kPeriod.left(4).toInt();
    // The rows as the examinee window lists them: every record not deleted.
    records::ExamineeRows rows;
    {
      auto t = xbase::Table::open(own.path + QStringLiteral("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
      ASSERT_TRUE(t);
      for (t->goTop(); !t->eof(); t->skip())
        if (!t->deleted()) rows << records::examineeRow(*t, choice.part2);
    }
    ASSERT_FALSE(rows.isEmpty());
    const QString pdf = answerWithFile(QStringLiteral("examinee_window_list_full_fields.pdf"));
    records::printList(shell.get(), QStringLiteral("Prüflinge"), QStringLiteral("DEVUDAZI"), [&](AUSGABE& doc) {
      records::printExamineeRows(doc, rows, choice, [&choice](AUSGABE& d) { return records::examineeListHeader(d, choice); });
    });
    expectSound(list, pdf, false);
    expectWhole(list, pdf, texts({"AVNR", "NAME"}));
  }
  const QVector<quint32> part2 = withPoints(true);
  ASSERT_FALSE(part2.isEmpty());
  for (const quint32 r : {quint32(0), part2.first()}) {
    const QString list = r ? QStringLiteral("result list of one examinee, full fields") : QStringLiteral("result list part 2, full fields");
    SCOPED_TRACE(list.toStdString());
    test::boxes().clear();
    ergebnisliste::DRUCK_WND w(shell.get());
    ASSERT_TRUE(w.SETUP(r, kPeriod, true));
    w.controlAs<QCheckBox>(QStringLiteral("CHK1"))->setChecked(true);  // the header on every page
    const QString pdf = answerWithFile(QString(list).replace(u' ', u'_').remove(u',') + QStringLiteral(".pdf"));
    w.PSHDRUCK();
    expectSound(list, pdf, r != 0);
    expectWhole(list, pdf, texts({"NAME", "FIRMA", "INNUNG", "STRASSE", "PLZ", "ORT", "AVNR", "P1_G", "P2_G", "P3_G"}));
  }
}

TEST_F(PeriodLists, PrintProgramCertificatesOfThePeriod) {
  // The print program's Word output of part 2 for every examinee of the
  // period (passed and failed ones on their templates, whose tables carry
  // the grades), laid out by LibreOffice with the run's margins of 1,5 cm
  // left and 1 cm elsewhere.
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) GTEST_SKIP() << "soffice not found (scripts/setup installs libreoffice-writer-nogui)";
  Globals& g = G();
  // The period's data path stays as generated: the templates, their table
  // and the output go into a copy of its examinee table's folder.
  const QString data = out.filePath(QStringLiteral("daten/"));
  QDir().mkpath(data + QStringLiteral("Formular"));
  QDir().mkpath(data + QStringLiteral("Temp"));
  QDir().mkpath(data + QStringLiteral("tmp"));
  for (const QString& f : QDir(period().path).entryList(QDir::Files))
    ASSERT_TRUE(QFile::copy(period().path + f, data + f)) << f.toStdString();
  // A copy, not a link: a link below the data path is refused by the gate.
  ASSERT_TRUE(os::copyTree(period().path + kPeriod, data + kPeriod).ok);
  g.GCDATENPFAD = data;
  g.GCTEMPPFAD = data + QStringLiteral("tmp/");
  g.GLOFFICEDOCX = true;
  const QString templates = QStringLiteral(QV_SOURCE_DIR "/src/printprogram/testdata/");
  for (const char* t : {"zeugnis322", "zeugnis323"}) {
    // The templates without their floating text box: it tests the bookmarks
    // inside text boxes and is placed over the grade table's heading.
    QFile xml(templates + QString::fromLatin1(t) + QStringLiteral("/word/document.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QString body = QString::fromUtf8(xml.readAll());
    static const QRegularExpression box(
        QStringLiteral("<w:p><w:r><mc:AlternateContent>.*?</mc:AlternateContent></w:r></w:p>"),
        QRegularExpression::DotMatchesEverythingOption);
    body.remove(box);
    QFile f(data + QStringLiteral("Formular/") + QString::fromLatin1(t) + QStringLiteral(".dotx"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(word::testing::zipFolder(templates + QString::fromLatin1(t),
                                     {{"word/media/image1.png", word::testing::pngBytes()},
                                      {"word/document.xml", body.toUtf8()}}));
  }
  ASSERT_TRUE(VORLAGEN_ANLEGEN(data));
  {
    auto t = xbase::Table::open(data + QStringLiteral("VORLAGEN.DBF"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    const char* rows[][4] = {{"Zeugnis Teil 2", "zeugnis322.dotx", "22", "01"},
                             {"Zeugnis Teil 2 nicht bestanden", "zeugnis323.dotx", "23", "02"}};
    for (const auto& r : rows) {
      ASSERT_TRUE(t->appendBlank());
      t->putString(QStringLiteral("BEGRIFF"), QString::fromUtf8(r[0]));
      t->putString(QStringLiteral("DATEI"), QString::fromLatin1(r[1]));
      t->putString(QStringLiteral("FACHB"), QStringLiteral("1"));
      t->putString(QStringLiteral("ART"), QString::fromLatin1(r[2]));
      t->putString(QStringLiteral("POS"), QString::fromLatin1(r[3]));
    }
  }
  auto previous = os::setOpenHook([](const QString&) { return true; });
  {
    druck::DRUCK_WND w(shell.get());
    ASSERT_TRUE(w.SETUP());
    setPeriod(w, "DTP1", "CHK1", "CHK2", true);
    w.HOLEDATEN();
    EXPECT_GE(w.controlAs<QTreeWidget>(QStringLiteral("LISTVIEW1"))->topLevelItemCount(), 60);
    w.controlAs<QCheckBox>(QStringLiteral("CHK5"))->setChecked(false);
    w.controlAs<QRadioButton>(QStringLiteral("RDB4"))->click();
    w.controlAs<QCheckBox>(QStringLiteral("CHK3"))->setChecked(false);
    w.PSHDRUCK();
  }
  os::setOpenHook(previous);
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  EXPECT_EQ(test::boxes().shown().back().caption, QStringLiteral("Fertig")) << test::boxes().shown().back().text.toStdString();
  const QStringList saved = QDir(data + QStringLiteral("Temp")).entryList({QStringLiteral("zeugnis322_*.DOCX")}, QDir::Files);
  ASSERT_EQ(saved.size(), 1) << QDir(data + QStringLiteral("Temp")).entryList(QDir::Files).join(u' ').toStdString();
  const QString docx = data + QStringLiteral("Temp/") + saved.first();

  QTemporaryDir work;
  QString error;
  const QString pdf = test::convertToPdf(docx, work.path(), &error);
  ASSERT_FALSE(pdf.isEmpty()) << error.toStdString();
  test::PdfLayout layout;
  layout.left = 150;
  layout.top = layout.right = layout.bottom = 100;
  expectSound(QStringLiteral("print program certificates"), pdf, layout);
  const auto pages = test::readPdfWords(pdf);
  ASSERT_TRUE(pages);
  EXPECT_GE(pages->size(), 60);
}

} // namespace
