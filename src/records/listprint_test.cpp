// The examinee and examiner list prints, read from the recorded pages and
// from PDF files; a print with unsaved input, and the window ending while
// its own print opens the preview.
#include "platform/print/engine.h"
#include "platform/print/model.h"
#include "printing/ausgabe.h"
#include "printing/printing_testing.h"
#include "records/listprint.h"
#include "records/pruefer_wnd.h"
#include "records/records_testing.h"
#include "shell/commands.h"
#include "shell/shellwindow.h"
#include "platform/os/datagate.h"

#include <QApplication>
#include <QMdiArea>
#include <QTimer>

using namespace qv;
using namespace qv::records::testing;

namespace {

struct Drawn {
  int page;
  print::Op op;
};

QVector<Drawn> textsOf(const AUSGABE& doc) {
  QVector<Drawn> out;
  if (const print::Document* d = print::document(doc.DOCUMENT_HANDLE()))
    for (int p = 0; p < d->pages.size(); ++p)
      for (const print::Op& op : d->pages[p].ops)
        if (op.kind == print::Op::Text) out.push_back({p, op});
  return out;
}
int pagesOf(const AUSGABE& doc) {
  const print::Document* d = print::document(doc.DOCUMENT_HANDLE());
  return d ? int(d->pages.size()) : 0;
}
// Every place a text stands: "page:x:y".
QStringList placesOf(const AUSGABE& doc, const QString& text) {
  QStringList out;
  for (const Drawn& d : textsOf(doc))
    if (d.op.text == text) out << QStringLiteral("%1:%2:%3").arg(d.page).arg(d.op.x1).arg(d.op.y1);
  return out;
}

desktop::PrintRequest request(desktop::PrintRequest::Mode mode, const QString& file = QString()) {
  desktop::PrintRequest r;
  r.mode = mode;
  r.fileName = file;
  return r;
}

class ListPrint : public Such {
protected:
  void SetUp() override {
    Such::SetUp();
    G().GCPROGRAMMPFAD = path + "prog/";
    QDir().mkpath(G().GCPROGRAMMPFAD);
    test::writeLogo(G().GCPROGRAMMPFAD + "jxco100.bmp");
    G().GABERUFE = {QString::fromUtf8("Energie- und Gebäudetechnik"), QStringLiteral("Automatisierungstechnik")};
    G().GCBERUF = "1";
    print::registerPreviewClasses();
  }
  // The examinee rows composed into a document of their own (no dialog).
  std::shared_ptr<AUSGABE> examinees(const ExamineeRows& rows, const records::ExamineePrintChoice& c) {
    records::listPrintValues();
    auto doc = std::make_shared<AUSGABE>(QStringLiteral("Prüflinge"));
    doc->DOC_SEITEN_MODUS();
    EXPECT_TRUE(OPENDB("DEVUDAZI"));
    records::printExamineeRows(*doc, rows, c, [&c](AUSGABE& d) { return records::examineeListHeader(d, c); });
    DATABASECLOSE();
    return doc;
  }
  // The list rows of records from..to as the examinee window lists them.
  ExamineeRows rowsFor(quint32 from, quint32 to, bool part2 = false) {
    ExamineeRows rows;
    auto t = open();
    for (quint32 r = from; r <= to; ++r) {
      EXPECT_TRUE(t->goTo(r));
      rows << records::examineeRow(*t, part2);
    }
    return rows;
  }
  void makeExaminers(const QList<Rec>& examiners, const QList<int>& deleted = {}) {
    ASSERT_TRUE(Table::create(path + "PRUEFER", DBSTRUC_PRUEFER(), Driver::Cdx));
    auto t = Table::open(path + "PRUEFER", {Driver::Cdx, true, false});
    for (const Rec& r : examiners) {
      ASSERT_TRUE(t->appendBlank());
      for (auto it = r.begin(); it != r.end(); ++it) ASSERT_TRUE(t->put(it.key(), it.value()));
      if (deleted.contains(int(t->recNo()))) { ASSERT_TRUE(t->deleteRecord()); }
    }
    std::vector<xbase::TagDefinition> tags;
    for (const TagSpec& s : INDEXTAGS("PRUEFER")) tags.push_back({path + s.name, s.expression});
    ASSERT_TRUE(t->createTags(tags));
  }
  std::shared_ptr<AUSGABE> examiners() {
    records::listPrintValues();
    auto doc = std::make_shared<AUSGABE>(QStringLiteral("Prüfer"));
    doc->DOC_SEITEN_MODUS();
    EXPECT_TRUE(OPENDB("PRUEFER"));
    records::printExaminerRows(*doc, [](AUSGABE& d, bool sets) { return records::examinerListHeader(d, sets); });
    DATABASECLOSE();
    return doc;
  }
};

TEST_F(ListPrint, ExamineeRowsPagesAndCountLine) {
  QList<Rec> recs;
  for (int i = 1; i <= 60; ++i)
    recs << Rec{{"AVNR", QString::number(1000 + i)}, {"NAME", QStringLiteral("Name%1").arg(i)}, {"PNR", "7"},
                {"PGRP", "3"}, {"PP", "55"}, {"PNR_G", "8"}, {"PGRP_G", "4"}, {"PP_G", "66"},
                {"WH", i == 1 ? "31" : ""}};
  make(recs);
  records::ExamineePrintChoice c;
  c.year = 2023;

  // 59 rows fill a page from y 300 to 2620; the count line then stands alone on page 2 at y 340.
  auto doc = examinees(rowsFor(1, 59), c);
  EXPECT_EQ(placesOf(*doc, "1001"), QStringList{"0:5:300"});
  EXPECT_EQ(placesOf(*doc, "1059"), QStringList{"0:5:2620"});
  EXPECT_EQ(placesOf(*doc, QString::fromUtf8("59 Datensätze")), QStringList{"1:5:340"});
  EXPECT_EQ(pagesOf(*doc), 2);
  EXPECT_EQ(placesOf(*doc, "3/1"), QStringList{"0:410:300"}) << "WH 31";
  EXPECT_EQ(placesOf(*doc, "7").size(), 59) << "part-1 exam number";
  EXPECT_EQ(placesOf(*doc, "SOMMER 2023").size(), 2) << "the header of each page";
  EXPECT_EQ(placesOf(*doc, QString::fromUtf8("Fachrichtung Energie- und Gebäudetechnik")).size(), 2);
  EXPECT_EQ(placesOf(*doc, "PrüfNr").size(), 2);

  // 60 rows: the 60th opens page 2 at y 300.
  doc = examinees(rowsFor(1, 60), c);
  EXPECT_EQ(placesOf(*doc, "1060"), QStringList{"1:5:300"});
  EXPECT_EQ(placesOf(*doc, QString::fromUtf8("60 Datensätze")), QStringList{"1:5:380"});

  // An empty list: one page with the header and the count line.
  doc = examinees({}, c);
  EXPECT_EQ(pagesOf(*doc), 1);
  EXPECT_EQ(placesOf(*doc, QString::fromUtf8("0 Datensätze")), QStringList{"0:5:340"});

  // Repeaters of winter 2023; all periods with part 2: both points columns.
  c.winter = c.repeaters = true;
  doc = examinees(rowsFor(2, 2), c);
  EXPECT_EQ(placesOf(*doc, "WINTER 2023(Wiederholer)").size(), 1);
  EXPECT_TRUE(placesOf(*doc, "3/1").isEmpty()) << "an empty WH leaves the column empty";
  c = {};
  c.all = c.part2 = true;
  doc = examinees(rowsFor(1, 1, true), c);
  EXPECT_EQ(placesOf(*doc, "Prüflingsliste  Davuzodizavirur Teil 2").size(), 1);
  EXPECT_EQ(placesOf(*doc, "Alle Prüflinge").size(), 1);
  EXPECT_EQ(placesOf(*doc, "55"), QStringList{"0:1300:300"});
  // Part 2's points beside a verdict of today only: this record holds no
  // pages, so its stored PP_G is no points sum of today.
  EXPECT_TRUE(placesOf(*doc, "66").isEmpty());
  EXPECT_TRUE(placesOf(*doc, "8").isEmpty());
  EXPECT_EQ(placesOf(*doc, "P-QV2").size(), 1);
}

TEST_F(ListPrint, ExaminersAndTheirSets) {
  makeExaminers({{{"PRNAME", "Carl"}, {"GRUPPE", "3"}, {"SET", ""}},
                 {{"PRNAME", "Berta"}, {"GRUPPE", "2"}, {"SET", "B"}},
                 {{"PRNAME", "Adam"}, {"GRUPPE", "1"}, {"SET", "B|A"}},
                 {{"PRNAME", "Dora"}, {"GRUPPE", "1"}, {"SET", "A"}}},
                {4});
  auto doc = examiners();
  // Adam once above, then under A and under B; members of a set by name.
  EXPECT_EQ(placesOf(*doc, "Adam"), (QStringList{"0:5:300", "0:110:520", "0:110:560"}));
  EXPECT_EQ(placesOf(*doc, "Berta"), (QStringList{"0:5:340", "0:110:600"}));
  EXPECT_EQ(placesOf(*doc, "Carl"), QStringList{"0:5:380"});
  EXPECT_TRUE(placesOf(*doc, "Dora").isEmpty()) << "a deleted examiner nowhere";
  EXPECT_EQ(placesOf(*doc, "A"), QStringList{"0:5:520"});
  EXPECT_EQ(placesOf(*doc, "B"), (QStringList{"0:1100:340", "0:5:560", "0:5:600"}));
  EXPECT_EQ(placesOf(*doc, "B|A"), QStringList{"0:1100:300"});
  EXPECT_EQ(placesOf(*doc, "Sets"), QStringList{"0:5:460"});
  EXPECT_EQ(placesOf(*doc, "Prüferliste").size(), 1);
  EXPECT_EQ(placesOf(*doc, "15.01.2024").size(), 1);
}

TEST_F(ListPrint, SetSectionStartsANewPageWhenLessThan250Remain) {
  // 52 examiners leave room below; 53 do not.
  for (int n : {52, 53}) {
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    os::reopenDataRoot();  // a data folder made anew, as a new start finds it
    QList<Rec> recs;
    for (int i = 0; i < n; ++i) recs << Rec{{"PRNAME", QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'))}, {"GRUPPE", "1"}, {"SET", "S"}};
    makeExaminers(recs);
    auto doc = examiners();
    const QStringList sets = placesOf(*doc, "Sets");
    // In place; the set rows then break onto a page with the set headers.
    if (n == 52) EXPECT_EQ(sets, (QStringList{"0:5:2420", "1:5:250"}));
    else EXPECT_EQ(sets, QStringList{"1:5:250"}) << "the set headers of the new page";
    EXPECT_EQ(placesOf(*doc, "P00").last(), n == 52 ? "0:110:2480" : "1:110:300");
    DATABASECLOSE();
  }
}

// The window prints to a PDF file through the print dialog; a print with
// unsaved input is refused; the preview ends the window while its print
// handler is still running.
TEST_F(ListPrint, FromTheWindows) {
  make({{{"AVNR", "4711"}, {"NAME", "Adler"}, {"JAHR", "2024SO"}, {"PNR", "12"}},
        {{"AVNR", "4712"}, {"NAME", "Berg"}, {"JAHR", "2024SO"}, {"PNR", "13"}}});
  makeExaminers({{{"PRNAME", "Adam"}, {"GRUPPE", "1"}, {"SET", "A"}}});
  {
    SUCH_WND w(&shell);
    ASSERT_TRUE(w.SETUP(true, 1));
    ASSERT_EQ(w.list().size(), 2);
    const QString pdf = path + "pruefling.pdf";
    test::boxes().answerPrint(request(desktop::PrintRequest::File, pdf));
    w.PSHDRUCK();
    const QString text = test::pdfText(pdf);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Prüflingsliste"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("2 Datensätze"))) << text.toStdString();

    // Unsaved input: the notice, no print dialog.
    w.LISTVIEWMOUSEBUTTONDOWN(0);
    w.controlAs<QLineEdit>("SLE2")->setText("Adlerin");
    w.EDITCHANGE("SLE2");
    ASSERT_TRUE(w.changed());
    test::boxes().clear();
    w.PSHDRUCK();
    EXPECT_EQ(captions(), QStringList{"Hinweis"});
    EXPECT_FALSE(w.isEnded());
  }
  {
    PRUEFER_WND w(&shell);
    ASSERT_TRUE(w.SETUP());
    ASSERT_TRUE(w.control("PSHDRUCK")->isEnabled());
    const QString pdf = path + "pruefer.pdf";
    test::boxes().answerPrint(request(desktop::PrintRequest::File, pdf));
    w.PSHDRUCK();
    const QString text = test::pdfText(pdf);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Prüferliste"))) << text.toStdString();
    EXPECT_TRUE(text.contains("Adam"));
  }
  // A cancelled dialog prints nothing.
  {
    SUCH_WND w(&shell);
    ASSERT_TRUE(w.SETUP(true, 1));
    test::boxes().clear();
    w.PSHDRUCK();
    EXPECT_FALSE(w.isEnded());
  }

  STANDARDSHELLWINDOW main;
  for (const char* command : {"PRUEFLINGDB", "PRUEFERDB"}) {
    registerCommandWindow("PRUEFLINGDB", [](STANDARDSHELLWINDOW& s, desktop::Window* o, const QVariantList&) {
      PRUEFLINGDB(o ? o : &s);
    });
    registerCommandWindow("PRUEFERDB", [](STANDARDSHELLWINDOW& s, desktop::Window* o, const QVariantList&) {
      PRUEFERDB(o ? o : &s);
    });
    bool ended = false;
    QTimer::singleShot(0, [&] {
      test::boxes().answerPrint(request(desktop::PrintRequest::Preview));
      if (auto* such = qobject_cast<SUCH_WND*>(QApplication::activeModalWidget())) {
        such->PSHDRUCK();  // the preview's ICONIZECHILD ends the window inside its own handler
        ended = such->isEnded();
      } else if (auto* pr = qobject_cast<PRUEFER_WND*>(QApplication::activeModalWidget())) {
        pr->PSHDRUCK();
        ended = pr->isEnded();
      }
    });
    EXPECT_TRUE(main.runCommand(command)) << command;
    EXPECT_TRUE(ended) << command;
    EXPECT_EQ(main.childCount(), 0) << command;
    unregisterCommandWindow("PRUEFLINGDB");
    unregisterCommandWindow("PRUEFERDB");
  }
  // Both previews stay open on their documents.
  EXPECT_EQ(main.findChild<QMdiArea*>()->subWindowList().size(), 2);
}

} // namespace
