#include "printing/ausgabe.h"

#include "platform/desktop/interaction.h"
#include "printing/vorschau.h"
#include "settings/messages.h"
#include "settings/paths.h"

#include <QWidget>

namespace qv {

namespace p = qv::print;

QString DRUCKFEHLERTEXT(int error, const QString& message) {
  return message + QStringLiteral(" Fehler:Nr.:") + QStringLiteral("%1").arg(error, 10, 10, QLatin1Char('0'));
}

AUSGABE::AUSGABE(const QString& name) { DOC_START_DRUCK(name); }

AUSGABE::~AUSGABE() {
  endWaitingCursor();
  // Errors on the way out are no longer shown: the list is over.
  error_ = true;
  if (handle_) p::freeDocument(handle_);
}

int AUSGABE::DRUCKFEHLERAUSWERTUNG(int error) {
  if (!error_ && error > 0) {
    ONERROR(error, DOC_GET_MSG(error));
    error_ = true;
  }
  return error;
}

bool AUSGABE::ONERROR(int error, const QString& message) {
  desktop::errorBox(nullptr, QStringLiteral("Fehler"), DRUCKFEHLERTEXT(error, message));
  return true;
}

// Gated and evaluated: no engine call in the error state (result 0).
#define GATED(call)       \
  if (error_) return 0;   \
  return DRUCKFEHLERAUSWERTUNG(call)
// Gated only: the engine's value, 0 in the error state.
#define GATED_RAW(call)   \
  if (error_) return 0;   \
  return call

int AUSGABE::DOC_LADE_TREIBER(const QString& driver) { GATED(p::loadDriver(handle_, driver)); }
int AUSGABE::DOC_LOESCHE_TREIBER() { return p::freeDriver(handle_); }
int AUSGABE::DOC_END_DRUCK() {
  int r = DRUCKFEHLERAUSWERTUNG(p::freeDocument(handle_));
  if (r == 0) handle_ = 0;
  return r;
}
print::Handle AUSGABE::DOC_START_DRUCK(const QString& name) {
  name_ = name;
  if (error_) return 0;
  handle_ = p::newDocument(name);
  return handle_;
}
bool AUSGABE::DOC_PRUEFE_SEITENSTRING(const QString& pages) { return p::checkPageString(pages) == 0; }
int AUSGABE::DOC_SEITEN_MODUS() { GATED(p::pageMode(handle_)); }
int AUSGABE::DOC_SETZE_DRUCKOPTIONEN(quint32 a, quint32 b) { GATED(p::setPrinterOptions(handle_, a, b)); }
int AUSGABE::DOC_KOPFZEILEN_MODUS() { GATED(p::headerMode(handle_)); }
int AUSGABE::DOC_FUSSZEILEN_MODUS() { GATED(p::footerMode(handle_)); }

void AUSGABE::endWaitingCursor() {
  if (!waiting_) return;
  waiting_ = false;
  p::normalCursor();
}

int AUSGABE::DOC_ENDE_BEHANDLUNG() {
  int r = DOC_LOESCHE_TREIBER();
  endWaitingCursor();
  return r;
}

QString AUSGABE::DOC_GET_MSG(int error) {
  // A file that could not be written names its cause (a full disk, say).
  const QString detail = error == p::ErrFileNotWritable ? p::lastFileFailure() : QString();
  return detail.isEmpty() ? p::errorMessage(error) : p::errorMessage(error) + u' ' + detail;
}
int AUSGABE::DOC_ANZAHL_SEITEN() { return p::countPages(handle_); }
int AUSGABE::GDI_BITMAP(int x, int y, quint32 bitmap) { GATED(p::bitmap(handle_, x, y, bitmap)); }
int AUSGABE::GDI_BITMAP_BLT(int x1, int y1, int x2, int y2, quint32 bitmap) {
  GATED(p::bitmapBlt(handle_, x1, y1, x2, y2, bitmap));
}
int AUSGABE::GDI_CIRCLE(int x, int y, int radius) { GATED(p::circle(handle_, x, y, radius)); }
int AUSGABE::GDI_ELLIPSE(int x1, int y1, int x2, int y2) { GATED(p::ellipse(handle_, x1, y1, x2, y2)); }
int AUSGABE::GDI_LINE(int x1, int y1, int x2, int y2) { GATED(p::line(handle_, x1, y1, x2, y2)); }
int AUSGABE::GDI_RECT(int x1, int y1, int x2, int y2) { GATED(p::rect(handle_, x1, y1, x2, y2)); }
int AUSGABE::SEITE_NEUE_SEITE() { return DRUCKFEHLERAUSWERTUNG(p::newPage(handle_)); }
int AUSGABE::SEITE_SETZE_RAENDER(int left, int top, int right, int bottom) {
  GATED(p::setMargins(handle_, left, top, right, bottom));
}
int AUSGABE::SEITE_VERSTECKE_FUSSZEILE() { GATED(p::hideFooter(handle_)); }
int AUSGABE::SEITE_VERSTECKE_KOPFZEILE() { GATED(p::hideHeader(handle_)); }
int AUSGABE::SEITE_WAEHLE_PAPIERFORMAT(quint32 paper, quint32 orientation) {
  GATED(p::selectPaperFormat(handle_, paper, orientation));
}
int AUSGABE::SEITE_WAEHLE_PAPIERFORMAT_FREI(quint32 width, quint32 height, quint32 orientation) {
  GATED(p::selectUserPaper(handle_, width, height, orientation));
}
int AUSGABE::SEITE_X_AUSDEHNUNG() { GATED_RAW(p::usableWidth(handle_)); }
int AUSGABE::SEITE_Y_AUSDEHNUNG() { GATED_RAW(p::usableHeight(handle_)); }
int AUSGABE::SEITE_ZEIGE_FUSSZEILE() { GATED(p::showFooter(handle_)); }
int AUSGABE::SEITE_ZEIGE_KOPFZEILE() { GATED(p::showHeader(handle_)); }
int AUSGABE::TXT_ABSOLUT(int x, int y, const QString& text) { GATED(p::textAbsolute(handle_, x, y, text)); }
int AUSGABE::TXT_BEREICH(int x1, int y1, int x2, int y2, int alignment, const QString& text) {
  GATED(p::textArea(handle_, x1, y1, x2, y2, alignment, text));
}
int AUSGABE::TXT_GERICHTET(int y, int alignment, const QString& text) {
  GATED(p::textFormatted(handle_, y, alignment, text));
}
int AUSGABE::TXT_BREITE(const QString& text) { GATED_RAW(p::textWidth(handle_, text)); }
int AUSGABE::TXT_HOEHE(const QString& text) { GATED_RAW(p::textHeight(handle_, text)); }
int AUSGABE::TXT_STRING_POS(const QString& text, int width) { GATED_RAW(p::textPos(handle_, text, width)); }
int AUSGABE::WAEHLE_BITMAP_PINSEL(quint32 bitmap) { GATED(p::selectBitmapBrush(handle_, bitmap)); }
int AUSGABE::WAEHLE_FARB_PINSEL() { GATED(p::selectColorBrush(handle_)); }
int AUSGABE::WAEHLE_FARBE(int colour) { GATED(p::selectColor(handle_, colour)); }
int AUSGABE::WAEHLE_FARBE_RGB(int red, int green, int blue) { GATED(p::selectColorRGB(handle_, red, green, blue)); }
int AUSGABE::WAEHLE_MUSTER_PINSEL(quint32 pattern) { GATED(p::selectPatternBrush(handle_, pattern)); }
int AUSGABE::WAEHLE_SCHRIFT(const QString& font, int height, quint32 family, int bold) {
  GATED(p::selectFont(handle_, font, height, family, bold));
}
int AUSGABE::WAEHLE_SCHRIFT_DIRECT(int height, int width, int escapement, int orientation, int weight, quint32 italic,
                                   quint32 underline, quint32 strikeOut, quint32 charSet, quint32 outPrecision,
                                   quint32 clipPrecision, quint32 quality, quint32 pitchAndFamily,
                                   const QString& face) {
  GATED(p::selectFontDirect(handle_, height, width, escapement, orientation, weight, italic, underline, strikeOut,
                            charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face));
}
int AUSGABE::WAEHLE_STIFT(quint32 style, int width) { GATED(p::selectPen(handle_, style, width)); }
int AUSGABE::DI_BITMAP(int x, int y, const QString& file) { GATED(p::diBitmap(handle_, x, y, file)); }
int AUSGABE::DI_BITMAP_BLT(int x1, int y1, int x2, int y2, const QString& file) {
  GATED(p::diBitmapBlt(handle_, x1, y1, x2, y2, file));
}

#undef GATED
#undef GATED_RAW

MDIDRUCKVORSCHAU* AUSGABE::DOC_VORSCHAU(Window* owner) {
  auto self = weak_from_this().lock();
  if (!self) return nullptr;  // a document not held through shared_ptr cannot be shown
  return new MDIDRUCKVORSCHAU(owner, self, 1);
}

bool AUSGABE::DOC_VORSCHAU_DIALOG(Window* owner) {
  auto self = weak_from_this().lock();
  if (!self) return false;
  DLG_PREVIEW dlg(owner, self);
  dlg.SHOW();
  return true;
}

int AUSGABE::output(const QString& selection, int count, const std::function<int()>& engineCall) {
  int r = 0;
  printed_ = false;
  if (!error_ && ONDRUCKEN(selection, count)) {
    r = engineCall();
    if (r == p::ErrCancelled) {
      // Cancelled by the user: no message, and it counts as done.
      ONDRUCKCANCEL();
      r = 0;
    } else if (r == 0) {
      ONDRUCKOK();
      printed_ = true;
    }
  }
  return DRUCKFEHLERAUSWERTUNG(r);
}

int AUSGABE::DOC_DRUCKEN(const QString& selection, int count, Window* owner) {
  return output(selection, count,
                [&] { return p::print(handle_, selection, count, desktop::widgetOf(owner)); });
}

int AUSGABE::DOC_DRUCKEN_DATEI(const QString& file, const QString& selection, int count, Window* owner) {
  return output(selection, count,
                [&] { return p::printToFile(handle_, file, selection, count, desktop::widgetOf(owner)); });
}

bool AUSGABE::DOC_DRUCKER_DIALOG(Window* owner, int options, quintptr extra) {
  p::PrintDialogRecord record;
  record.owner = desktop::widgetOf(owner);
  record.document = handle_;
  record.extra = extra;
  record.mode = 3;
  record.count = 0;
  record.options = quint32(options);
  owner_ = owner;
  if (p::printDialog(record) != 1) return false;
  confirmed_ = true;
  if (!waiting_) {
    p::waitingCursor();
    waiting_ = true;
  }
  mode_ = record.mode;
  count_ = record.count;
  selection_ = record.selection;
  fileName_ = record.fileName;
  return true;
}

bool AUSGABE::process(bool modalPreview) {
  DOC_ENDE_BEHANDLUNG();
  if (!confirmed_) return false;
  confirmed_ = false;
  switch (mode_) {
    case 1:
      // Printing that did not happen (error state, engine failure) is no success.
      return DOC_DRUCKEN(selection_, count_, owner_) == 0 && !error_;
    case 2: {
      const bool done = DOC_DRUCKEN_DATEI(fileName_, selection_, count_, owner_) == 0 && !error_;
      // A file written ends the run with a box that names it and its folder.
      if (done && printed_)
        INFOBOX(owner_, QStringLiteral("Drucken in Datei"),
                QStringLiteral("Die Liste wurde als PDF-Datei geschrieben.\r\n\r\n") + fileAndFolderText(fileName_));
      return done;
    }
    case 3:
      // A preview opens on what was composed, also after an error.
      return modalPreview ? DOC_VORSCHAU_DIALOG(owner_) : DOC_VORSCHAU(owner_) != nullptr;
    default: return true;
  }
}

bool AUSGABE::DOC_VERARBEITEN() { return process(false); }
bool AUSGABE::DOC_VERARBEITEN_DIALOG() { return process(true); }

bool AUSGABE::ONDRUCKEN(const QString&, int) { return true; }
bool AUSGABE::ONDRUCKOK() { return true; }
bool AUSGABE::ONDRUCKCANCEL() { return true; }

} // namespace qv
