#pragma once
// A grid of cells on a print document: position, column and row count fixed
// at creation, then row heights, column widths, borders, fills and cell
// texts. It reports its own first engine error once (without touching the
// document's error state, so the document keeps drawing) and then leaves the
// rest of the table empty. Its colour, brush, pen and font choices act on the
// document.
#include "printing/ausgabe.h"

namespace qv {

class DOC_TABELLE {
public:
  DOC_TABELLE(std::shared_ptr<AUSGABE> document, int x, int y, int columns, int rows);
  virtual ~DOC_TABELLE() = default;
  DOC_TABELLE(const DOC_TABELLE&) = delete;
  DOC_TABELLE& operator=(const DOC_TABELLE&) = delete;

  virtual int DRUCKFEHLERAUSWERTUNG(int error);
  bool IS_BAD() const { return bad_; }
  int TAB_RAHMEN(int firstColumn, int firstRow, int lastColumn, int lastRow, int a, int b, int c, int d);
  int TAB_RECHTER_RAND();
  int TAB_SETZE_SPALTENBREITE(int column, int width);
  int TAB_SETZE_ZEILENHOEHE(int row, int height);
  int TAB_SETZE_ZELLE(int column, int row, int inset, const QString& text, int alignment);
  int TAB_SPALTENBREITE(int width);
  int TAB_UNTERER_RAND();
  int TAB_ZEILENHOEHE(int height);
  int WAEHLE_BITMAP_PINSEL(quint32 bitmap);
  int WAEHLE_FARB_PINSEL();
  int WAEHLE_FARBE(int colour);
  int WAEHLE_FARBE_RGB(int red, int green, int blue);
  int WAEHLE_MUSTER_PINSEL(quint32 pattern);
  int WAEHLE_SCHRIFT(const QString& font, int height, quint32 family, int bold);
  int WAEHLE_SCHRIFT_DIRECT(int height, int width, int escapement, int orientation, int weight, quint32 italic,
                            quint32 underline, quint32 strikeOut, quint32 charSet, quint32 outPrecision,
                            quint32 clipPrecision, quint32 quality, quint32 pitchAndFamily, const QString& face);
  int WAEHLE_STIFT(quint32 style, int width);
  const std::shared_ptr<AUSGABE>& DOKUMENT() const { return document_; }
  int TAB_SETZE_ZELLEEX(int column, int row, int insetX, int insetY, int format, const QString& text);
  int TXT_HOEHE(const QString& text);
  int TXT_BREITE(const QString& text);

  print::Handle tableHandle() const { return table_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

private:
  print::Handle table_ = 0;
  print::Handle doc_ = 0;
  bool bad_ = false;
  int rows_ = 0;
  int columns_ = 0;
  std::shared_ptr<AUSGABE> document_;
};

} // namespace qv
