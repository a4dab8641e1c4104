#include "records/listprint.h"

#include "grading/passdecision.h"
#include "grading/weights.h"
#include "platform/base/clock.h"
#include "platform/xbase/table.h"
#include "printing/ausgabe.h"
#include "printing/listpage.h"
#include "records/tablescope.h"
#include "settings/globals.h"
#include "settings/strings.h"
#include "tables/opendb.h"

#include <QDir>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace qv::records {

namespace {
constexpr int kFirstRow = 300;
constexpr int kHeaderY = 250;
constexpr int kLineEnd = -200000;  // the separator runs across the printed columns
constexpr int kRowReserve = 50;    // a page break comes when less than this remains
constexpr int kSetReserve = 250;   // the set section needs this much room on the page
constexpr int kLeft = 1, kRight = 2;

struct Column {
  int x1, x2, align;
  const char* text;
};

int rowHeight() { return lists::lineHeight(G().GNSCHRIFT2); }

// Every text of a row is set whole within its cell.
void cell(AUSGABE& doc, int x1, int x2, int y, int align, const QString& text) {
  lists::fittedText(doc, x1, y, x2, y + rowHeight(), align, text);
}

void headers(AUSGABE& doc, int y, std::initializer_list<Column> columns) {
  for (const Column& c : columns) cell(doc, c.x1, c.x2, y, c.align, QString::fromUtf8(c.text));
}

// The column headers of the examiner list's set section.
void setColumns(AUSGABE& doc, int y) {
  headers(doc, y, {{5, 100, kLeft, "Sets"}, {110, 800, kLeft, "Prüfer-Name"}, {810, 1000, kRight, "Gruppe"}});
}

// Page, title block with logo and trade, column headers, separator.
int pageHeader(AUSGABE& doc, const QString& title, const QString& second, const std::function<void(int h)>& columns) {
  Globals& g = G();
  lists::newPage(doc);
  lists::font(doc, g.GNSCHRIFT1, true);
  const int width = g.GNSEITEHOEHE;
  // A missing logo draws nothing and is no error.
  doc.DI_BITMAP_BLT(width - 100, 70, width, 192, QDir(g.GCPROGRAMMPFAD).filePath(QStringLiteral("jxco100.bmp")));
  const int secondAt = lists::rightStart(doc, second, width / 2);
  lists::fittedLine(doc, 0, kLeft, title, 0, secondAt - 20);
  lists::fittedLine(doc, 0, kRight, second, secondAt);
  lists::fittedLine(doc, 75, kLeft, QStringLiteral("Fachrichtung ") + lists::tradeName(g.GCBERUF), 0, width - 120);
  lists::font(doc, g.GNSCHRIFT2, true);
  const int h = rowHeight();
  columns(h);
  doc.GDI_LINE(0, 260 + h, kLineEnd, 260 + h);
  return kFirstRow;
}

// Advances y by one row; starts a new page when the next row would not fit.
template <class NewPage> int nextRow(AUSGABE& doc, int y, NewPage&& newPage) {
  y += rowHeight();
  if (y + kRowReserve >= G().GNSEITEBREITE) y = newPage(doc);
  return y;
}
} // namespace

int listPrintValues() {
  Globals& g = G();
  g.GCSCHRIFT = QStringLiteral("ARIAL");
  g.GNSCHRIFTAKT = g.GNSCHRIFT2;
  const int h = rowHeight();
  g.GNSEITEBREITE = 2970 - (g.GNRANDOBEN + g.GNRANDUNTEN + h);
  g.GNSEITEHOEHE = 2100 - (g.GNRANDLINKS + g.GNRANDRECHTS);
  return h;
}

void printList(desktop::Window* owner, const QString& docName, const QString& table,
               const std::function<void(AUSGABE&)>& body) {
  listPrintValues();
  const std::shared_ptr<AUSGABE> doc = lists::makeDocument(docName);
  if (doc->DOC_DRUCKER_DIALOG(lists::shellOf(owner), 1022, 0) && doc->DOC_DRUCKEN_TRUE()) {
    doc->DOC_SEITEN_MODUS();
    TableSlot& slot = table == u"PRUEFER" ? G().GOPRUEFER : G().GODEVUDAZI;
    if (OPENDB(table)) {
      CloseSlot closer(slot);
      body(*doc);
    }
  }
  // Prints, writes the file or opens the preview; after a cancelled dialog nothing.
  doc->DOC_VERARBEITEN();
}

int examineeListHeader(AUSGABE& doc, const ExamineePrintChoice& c) {
  const QString title = QStringLiteral("Prüflingsliste  Davuzodizavirur Teil ") + (c.part2 ? u'2' : u'1');
  QString second;
  if (c.all) second = QStringLiteral("Alle Prüflinge");
  else second = (c.winter ? QStringLiteral("WINTER ") : QStringLiteral("SOMMER ")) + QString::number(c.year).right(4) +
                (c.repeaters ? QStringLiteral("(Wiederholer)") : QString());
  return pageHeader(doc, title, second, [&](int) {
    if (c.all)
      headers(doc, kHeaderY, {{5, 400, kLeft, "ABVtr.Nr"}, {410, 500, kLeft, "T/W"}, {510, 1180, kLeft, "Prüfling"},
                              {1200, 1600, kRight, "P-QV1"}, {1600, 1800, kRight, "P-QV2"}});
    else
      headers(doc, kHeaderY, {{5, 400, kLeft, "ABVtr.Nr"}, {410, 500, kLeft, "T/W"}, {510, 1180, kLeft, "Prüfling"},
                              {1100, 1300, kRight, "PrüfNr"}, {1300, 1600, kRight, "Gruppe"},
                              {1600, 1800, kRight, "Punkte"}});
  });
}

void printExamineeRows(AUSGABE& doc, const ExamineeRows& rows, const ExamineePrintChoice& c,
                       const std::function<int(AUSGABE&)>& newPage) {
  xbase::Table& t = *G().GODEVUDAZI;
  t.setOrder(QString());
  int y = newPage(doc);
  const char *pnr = c.part2 ? "PNR_G" : "PNR", *pgrp = c.part2 ? "PGRP_G" : "PGRP";
  // The points of both parts from the graded record: part 1's credit, part
  // 2's share beside a verdict of today only (grading::part2PointsText),
  // never a points sum an earlier save left beside pages that no longer give
  // it. Each weighting table is read once for the list, quietly.
  grading::GradingContext context = grading::GradingContext::fromGlobals();
  context.weights = grading::quietWeightSource(std::make_shared<grading::CachedWeightSource>());
  // The rows were read when the list was built: each examinee is found again
  // by its key where a colleague's pack has moved it since; one gone keeps
  // its row empty.
  ExamineeFinder finder(t);
  for (const ExamineeRow& row : rows) {
    lists::letEventsThrough();
    LoadedExaminee who = rowKey(row, c.part2);
    if (finder.place(who)) {
      auto s = [&t](const char* f) { return t.getString(QLatin1String(f)).trimmed(); };
      cell(doc, 5, 400, y, kLeft, s("AVNR"));
      const QString wh = s("WH");
      if (!wh.isEmpty()) cell(doc, 410, 500, y, kLeft, wh.left(1) + u'/' + wh.right(1));
      cell(doc, 510, 1200, y, kLeft, lists::oneLine(s("NAME")));
      const grading::StoredVerdict v = grading::storedVerdict(context.forRecord(t), t);
      const QString part1 = v.storedCredit.trimmed(), part2 = grading::part2PointsText(v);
      if (c.all) {
        cell(doc, 1300, 1600, y, kRight, part1);
        cell(doc, 1600, 1800, y, kRight, part2);
      } else {
        cell(doc, 1200, 1300, y, kRight, s(pnr));
        cell(doc, 1300, 1600, y, kRight, s(pgrp));
        cell(doc, 1600, 1800, y, kRight, c.part2 ? part2 : part1);
      }
    }
    y = nextRow(doc, y, newPage);
  }
  y += rowHeight();
  cell(doc, 5, 400, y, kLeft, QString::number(rows.size()) + QStringLiteral(" Datensätze"));
}

int examinerListHeader(AUSGABE& doc, bool setHeaders) {
  const QString today = lists::dateText(base::now().date());
  return pageHeader(doc, QStringLiteral("Prüferliste"), today, [&](int) {
    if (setHeaders) setColumns(doc, kHeaderY);
    else
      headers(doc, kHeaderY, {{5, 800, kLeft, "Prüfer-Name"}, {810, 1000, kRight, "Gruppe"},
                              {1100, G().GNSEITEHOEHE, kLeft, "Prüfer-Set's"}});
  });
}

void printExaminerRows(AUSGABE& doc, const std::function<int(AUSGABE&, bool)>& newPage) {
  xbase::Table& t = *G().GOPRUEFER;
  t.setOrder(QStringLiteral("INPRNAME"));
  auto examinerPage = [&newPage](AUSGABE& d) { return newPage(d, false); };
  auto setPage = [&newPage](AUSGABE& d) { return newPage(d, true); };
  std::vector<std::pair<QString, quint32>> pairs;  // {set name, record number}
  int y = examinerPage(doc);
  for (t.goTop(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    const QString sets = t.getString(QStringLiteral("SET")).trimmed();
    for (const QString& part : STRING2ARRAY(sets, QStringLiteral("|")))
      if (!part.isEmpty()) pairs.emplace_back(part, t.recNo());
    cell(doc, 5, 800, y, kLeft, t.getString(QStringLiteral("PRNAME")).trimmed());
    cell(doc, 810, 1000, y, kRight, t.getString(QStringLiteral("GRUPPE")).trimmed());
    cell(doc, 1100, G().GNSEITEHOEHE, y, kLeft, sets);
    y = nextRow(doc, y, examinerPage);
  }
  y += rowHeight();
  if (y + kSetReserve >= G().GNSEITEBREITE) {
    y = setPage(doc);
  } else {
    setColumns(doc, y);
    y += rowHeight() + 10;
    doc.GDI_LINE(0, y, kLineEnd, y);
    y += 10;
  }
  // By set name; the members of a set keep the name order of the walk.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  t.setOrder(QString());
  for (const auto& [set, recno] : pairs) {
    cell(doc, 5, 100, y, kLeft, set);
    if (t.goTo(recno) && !t.eof()) {
      cell(doc, 110, 800, y, kLeft, t.getString(QStringLiteral("PRNAME")).trimmed());
      cell(doc, 810, 1000, y, kRight, t.getString(QStringLiteral("GRUPPE")).trimmed());
    }
    y = nextRow(doc, y, setPage);
  }
}

} // namespace qv::records
