/*
 * Sends the operations of one table on a print document to the print engine. The constructor asks
 * the engine for the table through the document's handle. With no document, or when the engine
 * refuses, table_ stays 0 and the table is bad without any message. Setters for cells, borders,
 * widths and heights pass a gate: a bad table returns 0 without calling the engine. Otherwise the
 * result goes through DRUCKFEHLERAUSWERTUNG, which shows the first positive error and marks the
 * table bad. Edge queries go straight to the engine. Colour, font and text measures are forwarded
 * to the shared document, whose own error gate applies.
 */
#include "printing/doc_tabelle.h"

#include "platform/desktop/interaction.h"

namespace qv {

namespace p = qv::print;

// document is moved into document_, so the body must read document_; the parameter is empty by
// then.
DOC_TABELLE::DOC_TABELLE(std::shared_ptr<AUSGABE> document, int x, int y, int columns, int rows)
    : rows_(rows), columns_(columns), document_(std::move(document)) {
  doc_ = document_ ? document_->DOCUMENT_HANDLE() : 0;
  // With no document handle no engine call is made, and the table counts as refused.
  table_ = doc_ ? p::table(doc_, x, y, columns, rows) : 0;
  // A refused table shows no message; its operations do nothing.
  bad_ = table_ == 0;
}

// Only the first positive error is shown. For example, a cell outside the table shows one box and
// sets bad_, and later calls never reach here because the gate returns 0 first. The document's own
// error state is left untouched.
int DOC_TABELLE::DRUCKFEHLERAUSWERTUNG(int error) {
  if (!bad_ && error > 0) {
    desktop::errorBox(nullptr, QStringLiteral("Fehler"), DRUCKFEHLERTEXT(error, p::errorMessage(error)));
    bad_ = true;
  }
  return error;
}

// Once the table is bad, the gated operations return 0 without calling the engine; otherwise the
// engine's result passes through the table's error evaluation.
#define GATED(call)     \
  if (bad_) return 0;   \
  return DRUCKFEHLERAUSWERTUNG(call)

int DOC_TABELLE::TAB_RAHMEN(int c1, int r1, int c2, int r2, int a, int b, int c, int d) {
  GATED(p::tableBorder(doc_, table_, c1, r1, c2, r2, a, b, c, d));
}
// Not gated: the edges are read from the engine even after the table has gone bad.
int DOC_TABELLE::TAB_RECHTER_RAND() { return p::tableRight(doc_, table_); }
int DOC_TABELLE::TAB_UNTERER_RAND() { return p::tableBottom(doc_, table_); }
int DOC_TABELLE::TAB_SETZE_SPALTENBREITE(int column, int width) {
  GATED(p::setCellWidth(doc_, table_, column, width));
}
int DOC_TABELLE::TAB_SETZE_ZEILENHOEHE(int row, int height) { GATED(p::setCellHeight(doc_, table_, row, height)); }
int DOC_TABELLE::TAB_SETZE_ZELLE(int column, int row, int inset, const QString& text, int alignment) {
  GATED(p::setCell(doc_, table_, column, row, inset, text, alignment));
}
int DOC_TABELLE::TAB_SETZE_ZELLEEX(int column, int row, int insetX, int insetY, int format, const QString& text) {
  GATED(p::setCellEx(doc_, table_, column, row, insetX, insetY, format, text));
}

#undef GATED

// Sets columns 1 to columns_ in turn and returns the last call's result; with zero columns it
// returns 0. After a failing column the gate makes the remaining calls return 0.
int DOC_TABELLE::TAB_SPALTENBREITE(int width) {
  int r = 0;
  for (int c = 1; c <= columns_; ++c) r = TAB_SETZE_SPALTENBREITE(c, width);
  return r;
}

// The same as for widths, for rows 1 to rows_.
int DOC_TABELLE::TAB_ZEILENHOEHE(int height) {
  int r = 0;
  for (int row = 1; row <= rows_; ++row) r = TAB_SETZE_ZEILENHOEHE(row, height);
  return r;
}

// Passed on to the document, whose error state applies.
#define FORWARD(call) return document_ ? document_->call : 0
int DOC_TABELLE::WAEHLE_BITMAP_PINSEL(quint32 bitmap) { FORWARD(WAEHLE_BITMAP_PINSEL(bitmap)); }
int DOC_TABELLE::WAEHLE_FARB_PINSEL() { FORWARD(WAEHLE_FARB_PINSEL()); }
int DOC_TABELLE::WAEHLE_FARBE(int colour) { FORWARD(WAEHLE_FARBE(colour)); }
int DOC_TABELLE::WAEHLE_FARBE_RGB(int red, int green, int blue) {
  FORWARD(WAEHLE_FARBE_RGB(red, green, blue));
}
int DOC_TABELLE::WAEHLE_MUSTER_PINSEL(quint32 pattern) { FORWARD(WAEHLE_MUSTER_PINSEL(pattern)); }
int DOC_TABELLE::WAEHLE_SCHRIFT(const QString& font, int height, quint32 family, int bold) {
  FORWARD(WAEHLE_SCHRIFT(font, height, family, bold));
}
int DOC_TABELLE::WAEHLE_SCHRIFT_DIRECT(int height, int width, int escapement, int orientation, int weight,
                                       quint32 italic, quint32 underline, quint32 strikeOut, quint32 charSet,
                                       quint32 outPrecision, quint32 clipPrecision, quint32 quality,
                                       quint32 pitchAndFamily, const QString& face) {
  FORWARD(WAEHLE_SCHRIFT_DIRECT(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face));
}
int DOC_TABELLE::WAEHLE_STIFT(quint32 style, int width) { FORWARD(WAEHLE_STIFT(style, width)); }
int DOC_TABELLE::TXT_HOEHE(const QString& text) { FORWARD(TXT_HOEHE(text)); }
int DOC_TABELLE::TXT_BREITE(const QString& text) { FORWARD(TXT_BREITE(text)); }

#undef FORWARD

} // namespace qv
