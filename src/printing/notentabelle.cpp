#include "printing/notentabelle.h"

#include "grading/gradekey.h"
#include "printing/ausgabe.h"
#include "printing/doc_tabelle.h"
#include "printing/listpage.h"
#include "settings/globals.h"

namespace qv {
namespace {

constexpr int kFontFamily = 48;
constexpr int kCellFormat = 17;

// A one-row table of six equal columns with the key's border, filled with texts.
void keyRow(const std::shared_ptr<AUSGABE>& doc, int y, int height, const QStringList& texts) {
  DOC_TABELLE table(doc, 0, y, 6, 1);
  table.TAB_ZEILENHOEHE(height);
  table.TAB_SPALTENBREITE(G().GNSEITEBREITE / 6);
  table.TAB_RAHMEN(1, 1, 6, 1, 0, 0, 2, 3);
  for (int c = 1; c <= 6; ++c) table.TAB_SETZE_ZELLEEX(c, 1, 0, 0, kCellFormat, texts.value(c - 1));
}

int keyLine(int size) { return size + size / 7; }

} // namespace

int gradeKeyHeight() {
  // The title line, the names row of two lines and 20, the ranges row.
  return 4 * keyLine(G().GNSCHRIFT3) + 20;
}

int NOTENTABELLE(desktop::Window* oOwner, const std::shared_ptr<AUSGABE>& oDoc, int nY) {
  Q_UNUSED(oOwner);
  Globals& g = G();
  const grading::GradeKey key = grading::gradeKey();
  if (nY < 0) nY = g.GNSEITEHOEHE - 100;
  g.GNSCHRIFTAKT = g.GNSCHRIFT3;
  oDoc->WAEHLE_SCHRIFT(g.GCSCHRIFT, g.GNSCHRIFTAKT, kFontFamily, 0);
  const int h = keyLine(g.GNSCHRIFTAKT);
  lists::fittedLine(*oDoc, nY, 1, key.title);
  nY += h;
  keyRow(oDoc, nY, 2 * h + 20, key.names);
  nY += 2 * h + 20;
  keyRow(oDoc, nY, h, key.ranges);
  g.GNSCHRIFTAKT = g.GNSCHRIFT2;
  oDoc->WAEHLE_SCHRIFT(g.GCSCHRIFT, g.GNSCHRIFTAKT, kFontFamily, 0);
  return nY;
}

} // namespace qv
