// The evaluation sheet of task tables ("Bewertung der Einzelaufgaben"): the
// grid in the window, or a series of task-table files, one sheet each. A grid
// too long for the page goes on over further pages with the heading row
// repeated; the sums, the note and the grade key follow the last row.
#include "weights/slegrp_wnd.h"

#include "entry/batchentry.h"
#include "grading/exact.h"
#include "printing/notentabelle.h"
#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "printing/doc_tabelle.h"
#include "printing/listpage.h"
#include "settings/globals.h"
#include "settings/paths.h"
#include "settings/registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace qv {

using grading::Exact;
using namespace weights;

namespace {

constexpr int kTableTop = 600;
constexpr int kRow = 50;
constexpr int kCols = 9;

// Part, trade and period from header text 2 of a table, with the IT trades'
// names of the parts.
struct StoredHead {
  QString part, trade, period;
};
StoredHead storedHead(const QString& text) {
  const QStringList p = text.split(u';');
  StoredHead h{p.value(0), p.value(1), p.value(2)};
  if (h.trade.contains(QLatin1String("Informationstechnik")) && h.part == QLatin1String("QV1")) {
    h.part = QStringLiteral("ZP");
    h.trade = QStringLiteral("Informationstechnik");
  }
  if (h.trade.contains(QLatin1String("Informationstechnik")) && h.part == QLatin1String("QV2"))
    h.part = QStringLiteral("QV");
  return h;
}

// One block of the task table: the heading row and the rows [from, from + count).
void taskBlock(const std::shared_ptr<AUSGABE>& doc, const TaskGrid& grid, int from, int count, int top, bool points) {
  DOC_TABELLE main(doc, 0, top, kCols, count + 1);
  DOC_TABELLE texts(doc, 1530, top, 1, count + 1);
  main.TAB_ZEILENHOEHE(kRow);
  main.TAB_SPALTENBREITE(170);
  main.TAB_RAHMEN(1, 1, kCols, count + 1, 0, 0, 2, 3);
  texts.TAB_ZEILENHOEHE(kRow);
  texts.TAB_SPALTENBREITE(300);
  texts.TAB_RAHMEN(1, 1, 1, count + 1, 0, 0, 2, 3);
  for (DOC_TABELLE* t : {&main, &texts}) {
    t->WAEHLE_FARBE(11);
    t->WAEHLE_FARB_PINSEL();
    t->WAEHLE_FARBE(7);
    for (int c = 1; c <= t->columns(); ++c) t->TAB_RAHMEN(c, 1, c, 1, 5, 5, 2, 17);
    t->WAEHLE_FARBE(6);
    t->WAEHLE_FARB_PINSEL();
    t->WAEHLE_FARBE(7);
  }
  const char* heads[] = {"Nr.", "P1", "P2", "P3", "%", "Summe", "P1%", "P2%", "P3%"};
  for (int c = 1; c <= kCols; ++c) main.TAB_SETZE_ZELLE(c, 1, 0, QLatin1String(heads[c - 1]), 3);
  texts.TAB_SETZE_ZELLE(1, 1, 5, QStringLiteral("Anforderung"), 3);
  for (int k = 0; k < count; ++k) {
    const TaskRow& r = grid[from + k];
    for (int c = 1; c <= kCols; ++c) {
      if (!points && c != 1 && c != 5) continue;
      const QString v = r[c - 1];
      if (!(Exact::parse(v.trimmed()) > Exact(0))) continue;
      main.TAB_SETZE_ZELLE(c, k + 2, 5, v, c <= 5 ? 3 : 2);
    }
    texts.TAB_SETZE_ZELLE(1, k + 2, 5, r[Text], 1);
  }
}

} // namespace

void SLEGRP_WND::printPage(const std::shared_ptr<AUSGABE>& doc) {
  Globals& g = G();
  TaskEntryWindow* w = entryWindow();
  TaskEntryPage* p = page();
  const bool points = checked(QStringLiteral("CHK5"));
  const int width = g.GNSEITEBREITE;   // printable width of the upright page
  const int height = g.GNSEITEHOEHE;   // printable height

  doc->SEITE_NEUE_SEITE();
  doc->SEITE_WAEHLE_PAPIERFORMAT(9, 1);
  doc->SEITE_SETZE_RAENDER(g.GNRANDLINKS, g.GNRANDOBEN, g.GNRANDRECHTS, g.GNRANDUNTEN);
  doc->WAEHLE_SCHRIFT(g.GCSCHRIFT, g.GNSCHRIFT1, 48, 1);
  doc->DI_BITMAP_BLT(width - 100, 70, width, 192, g.GCPROGRAMMPFAD + QStringLiteral("jxco100.bmp"));
  const QString title = QStringLiteral("Bewertung der Einzelaufgaben aus ");
  const QString trade = g.GABERUFE.value(g.GCBERUF.toInt() - 1);
  // The trade at the left, the period at the right of the first line.
  const auto head = [&](const QString& left, const QString& right) {
    const int at = right.isEmpty() ? width : lists::rightStart(*doc, right, width / 2);
    lists::fittedLine(*doc, 0, 1, left, 0, at - 20);
    if (!right.isEmpty()) lists::fittedLine(*doc, 0, 2, right, at);
  };
  if (w) {
    const int row = rowNumber();
    const QString caption = windowTitle();
    const int at = caption.indexOf(QStringLiteral("Zeile "));
    head(trade, w->ZEITRAUM());
    lists::fittedLine(*doc, 75, 1, title + w->FENSTER(), 0, width - 120);
    lists::fittedLine(*doc, 175, 1,
                      (p ? p->GRUPPE().value(row - 1).value(1) : QString()) + QStringLiteral(" Zeile ") +
                          (at >= 0 ? caption.mid(at + 6) : QString()));
  } else if (_ATEXTE.size() >= 4) {
    const StoredHead h = storedHead(_ATEXTE[1]);
    head(h.trade, h.period);
    lists::fittedLine(*doc, 75, 1, title + h.part, 0, width - 120);
    lists::fittedLine(*doc, 175, 1, _ATEXTE[2]);
  } else {
    head(trade, QString());
    lists::fittedLine(*doc, 75, 1, title + QStringLiteral("_____________________"), 0, width - 120);
    lists::fittedLine(*doc, 175, 1, QStringLiteral("____________________________________________________"));
  }

  doc->WAEHLE_SCHRIFT(g.GCSCHRIFT, g.GNSCHRIFT2, 48, 1);
  const int L = doc->TXT_HOEHE(QStringLiteral("X"));
  const QStringList person = w ? w->DEVUDAZI() : QStringList();
  const auto value = [&](int i) { return points ? person.value(i) : QString(); };
  // The examinee's and examiners' texts each whole in its box, as the lists set them.
  lists::fittedText(*doc, 0, 350, 780, 350 + L, 1, lists::oneLine(QStringLiteral("Name: ") + value(0)));
  const QString date = QStringLiteral("Datum: ") +
                       (points ? base::today().toString(QStringLiteral("dd.MM.yyyy")) : QString(30, u' '));
  const int dateAt = lists::rightStart(*doc, date, 1220);
  lists::fittedText(*doc, 800, 350, std::max(1000, dateAt - 20), 350 + L, 1, QStringLiteral("Prüf-Nr.: ") + value(1));
  lists::fittedLine(*doc, 350, 2, date, dateAt);
  doc->GDI_LINE(0, 360 + L, -200000, 360 + L);
  for (int i = 0; i < 3; ++i)
    lists::fittedText(*doc, 600 * i, 370 + 2 * L, 600 * i + 550, 370 + 3 * L, 1,
                      lists::oneLine(QStringLiteral("Prüfer %1: ").arg(i + 1) + value(2 + i)));
  doc->GDI_LINE(0, 380 + 3 * L, -200000, 380 + 3 * L);
  doc->WAEHLE_SCHRIFT(g.GCSCHRIFT, g.GNSCHRIFT2, 48, 0);

  // The task table, page by page: the last block leaves room for the sums,
  // the note and the grade key.
  // The grade key 100 above the limit, or higher where it would otherwise
  // reach into the bottom margin.
  const int keyTop = std::min(height - 100, 2970 - (g.GNRANDOBEN + g.GNRANDUNTEN) - gradeKeyHeight());
  const int total = int(_ALIST.size());
  int from = 0, top = kTableTop;
  for (;;) {
    doc->WAEHLE_SCHRIFT(g.GCSCHRIFT, 35, 48, 1);
    const int lastFit = qMax(0, (keyTop - top - 4 * kRow) / kRow - 1);
    const int pageFit = qMax(1, (height - top) / kRow - 1);
    const int remaining = total - from;
    if (remaining <= lastFit) {
      if (remaining > 0) taskBlock(doc, _ALIST, from, remaining, top, points);
      const int below = top + kRow * (remaining + 1);
      DOC_TABELLE sums(doc, 680, below, 5, 2);
      sums.TAB_ZEILENHOEHE(kRow);
      sums.TAB_SPALTENBREITE(170);
      sums.TAB_RAHMEN(1, 1, 5, 2, 0, 0, 2, 3);
      sums.TAB_SETZE_ZELLE(1, 1, 0, QStringLiteral("Summe"), 3);
      sums.TAB_SETZE_ZELLE(1, 2, 0, QStringLiteral("gerundet"), 3);
      if (points) {
        const int columns[] = {Sum, P1w, P2w, P3w};
        for (int c = 0; c < 4; ++c) {
          Exact s;
          for (const TaskRow& r : _ALIST) s += Exact::parse(r[columns[c]].trimmed());
          sums.TAB_SETZE_ZELLE(c + 2, 1, 5, s.text(3), 2);
          sums.TAB_SETZE_ZELLE(c + 2, 2, 5, QString::number(s.rounded(0).whole()), 3);
        }
        doc->WAEHLE_SCHRIFT(g.GCSCHRIFT, g.GNSCHRIFT2, 48, 0);
        lists::fittedLine(*doc, below + 3 * kRow, 1,
                          QStringLiteral("die kfm.gerundeten Werte P1% P2% P3% werden in die Anforderung übernommen"));
      }
      break;
    }
    const int chunk = qMin(pageFit, remaining - 1);
    taskBlock(doc, _ALIST, from, chunk, top, points);
    from += chunk;
    doc->SEITE_NEUE_SEITE();
    doc->SEITE_WAEHLE_PAPIERFORMAT(9, 1);
    doc->SEITE_SETZE_RAENDER(g.GNRANDLINKS, g.GNRANDOBEN, g.GNRANDRECHTS, g.GNRANDUNTEN);
    top = 0;
  }
  NOTENTABELLE(this, doc, keyTop);
}

std::shared_ptr<AUSGABE> SLEGRP_WND::PSHDRUCK(const QStringList* files) {
  if (files && files->isEmpty()) return nullptr;
  PSHOK(true);
  if (_LCHANGE && WARNSAVE()) return nullptr;
  Globals& g = G();
  g.GCSCHRIFT = QStringLiteral("ARIAL");
  g.GNSCHRIFTAKT = g.GNSCHRIFT2;
  auto doc = std::make_shared<AUSGABE>(QStringLiteral("Stapel"));
  doc->WAEHLE_SCHRIFT(g.GCSCHRIFT, g.GNSCHRIFT2, 48, 0);
  const int lineHeight = doc->TXT_HOEHE(QStringLiteral("X"));
  // The upright page in the sense the grade key reads it: the printable
  // width and height (1800 and 2680 with the default margins).
  g.GNSEITEBREITE = 2100 - (g.GNRANDLINKS + g.GNRANDRECHTS);
  g.GNSEITEHOEHE = 2970 - (g.GNRANDOBEN + g.GNRANDUNTEN + lineHeight);
  if (doc->DOC_DRUCKER_DIALOG(this, 1022, 0) && doc->DOC_DRUCKEN_TRUE()) {
    doc->DOC_SEITEN_MODUS();
    const int pages = files ? int(files->size()) : 1;
    for (int i = 0; i < pages; ++i) {
      if (files) {
        const QString f = files->at(i);
        _CDATEI = f;
        showTableName(f);
        const QString upper = f.toUpper();
        if (!upper.contains(QLatin1String(".TAB"))) continue;
        controlAs<QCheckBox>(QStringLiteral("CHK5"))->setChecked(!upper.contains(QLatin1String("LEER.TAB")));
        QApplication::processEvents();
        QVector<QStringList> lines;
        // A file that cannot be read or holds no task lines gets no page.
        if (!TABELLELESEN(&lines) || lines.isEmpty() || !TABELLECREATE(lines)) continue;
      }
      printPage(doc);
    }
  }
  doc->DOC_VERARBEITEN();
  if (g.GLFENSTERZU) ENDDIALOG(0);
  return doc;
}

void SLEGRP_WND::PSHDRUCKSERIE() {
  desktop::FileRequest request;
  request.kind = desktop::FileRequest::Open;
  request.caption = QStringLiteral("Tabelle auswählen-Pfad: ") + tableFolderCaption(G().GCTABPFAD);
  request.directory = G().GCTABPFAD;
  request.filter = QStringLiteral(
      "Aufgaben-Tabellen *LEER.TAB (*LEER.TAB *leer.tab *Leer.tab);;Alle Tabellen (*.TAB *.tab);;Alle Dateien (*)");
  const QStringList files = desktop::interaction().files(this, request);
  if (files.isEmpty()) return;
  control(QStringLiteral("PSHDRUCKSERIE"))->setEnabled(false);
  useFolderOf(files.first());
  PSHDRUCK(&files);
  control(QStringLiteral("PSHDRUCKSERIE"))->setEnabled(true);
}

} // namespace qv
