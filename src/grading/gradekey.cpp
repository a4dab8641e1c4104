#include "grading/gradekey.h"

#include "printing/ausgabe.h"
#include "printing/doc_tabelle.h"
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
  for (int c = 1; c <= 6; ++c) table.TAB_SETZE_ZELLEEX(c, 1, 0, 0, kCellFormat, texts[c - 1]);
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
  if (nY < 0) nY = g.GNSEITEHOEHE - 100;
  g.GNSCHRIFTAKT = g.GNSCHRIFT3;
  oDoc->WAEHLE_SCHRIFT(g.GCSCHRIFT, g.GNSCHRIFTAKT, kFontFamily, 0);
  const int h = keyLine(g.GNSCHRIFTAKT);
  oDoc->TXT_GERICHTET(nY, 1, QStringLiteral("Punkte-Notenschlüssel"));
  nY += h;
  auto sp = [](int n) { return QString(n, u' '); };
  keyRow(oDoc, nY, 2 * h + 20,
         {"ungenügend (6)" + sp(7) + "von-bis", "mangelhaft (5)" + sp(7) + "von-bis",
          "ausreichend (4)" + sp(6) + "von-bis", "befriedigend (3)" + sp(5) + "von-bis",
          sp(11) + "gut (2)" + sp(12) + "von-bis", sp(8) + "sehr gut (1)" + sp(10) + "von-bis"});
  nY += 2 * h + 20;
  keyRow(oDoc, nY, h, {"0 - 29,99", "30 - 49,99", "50 - 66,99", "67 - 80,99", "81 - 91,99", "92 - 100"});
  g.GNSCHRIFTAKT = g.GNSCHRIFT2;
  oDoc->WAEHLE_SCHRIFT(g.GCSCHRIFT, g.GNSCHRIFTAKT, kFontFamily, 0);
  return nY;
}

} // namespace qv
