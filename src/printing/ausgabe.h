#pragma once
// The program's print document: one object per printed list over one
// document of the print engine. It remembers the choice of the print dialog
// and carries it out in one call (DOC_VERARBEITEN), reports the first engine
// error once and then stops calling the engine, and offers hooks around
// printing that a derived document may replace.
//
// Hold it through std::shared_ptr (make it with std::make_shared): an open
// preview holds the document too, and the engine document is freed when the
// last holder lets go.
#include "platform/desktop/window.h"
#include "platform/print/engine.h"

#include <QString>
#include <functional>
#include <memory>

namespace qv {

using desktop::Window;
class MDIDRUCKVORSCHAU;

// The text of an engine error as the error box shows it: the engine's text,
// " Fehler:Nr.:" and the number padded with zeros to ten digits.
QString DRUCKFEHLERTEXT(int error, const QString& message);

class AUSGABE : public std::enable_shared_from_this<AUSGABE> {
public:
  explicit AUSGABE(const QString& name);
  virtual ~AUSGABE();
  AUSGABE(const AUSGABE&) = delete;
  AUSGABE& operator=(const AUSGABE&) = delete;

  // Error evaluation: reports the first positive error once (ONERROR) and sets
  // the error state; returns the number unchanged.
  virtual int DRUCKFEHLERAUSWERTUNG(int error);
  // Shows the error box (no owner); TRUE.
  virtual bool ONERROR(int error, const QString& message);

  int DOC_LADE_TREIBER(const QString& driver);
  int DOC_LOESCHE_TREIBER();
  int DOC_END_DRUCK();
  print::Handle DOC_START_DRUCK(const QString& name);
  bool DOC_PRUEFE_SEITENSTRING(const QString& pages);
  int DOC_SEITEN_MODUS();
  int DOC_SETZE_DRUCKOPTIONEN(quint32 a, quint32 b);
  int DOC_KOPFZEILEN_MODUS();
  int DOC_FUSSZEILEN_MODUS();
  int DOC_ENDE_BEHANDLUNG();
  QString DOC_GET_MSG(int error);
  int DOC_ANZAHL_SEITEN();
  print::Handle DOCUMENT_HANDLE() const { return handle_; }
  QString DOKUMENTNAME() const { return name_; }
  int GDI_BITMAP(int x, int y, quint32 bitmap);
  int GDI_BITMAP_BLT(int x1, int y1, int x2, int y2, quint32 bitmap);
  int GDI_CIRCLE(int x, int y, int radius);
  int GDI_ELLIPSE(int x1, int y1, int x2, int y2);
  int GDI_LINE(int x1, int y1, int x2, int y2);
  int GDI_RECT(int x1, int y1, int x2, int y2);
  int SEITE_NEUE_SEITE();
  int SEITE_SETZE_RAENDER(int left, int top, int right, int bottom);
  int SEITE_VERSTECKE_FUSSZEILE();
  int SEITE_VERSTECKE_KOPFZEILE();
  int SEITE_WAEHLE_PAPIERFORMAT(quint32 paper, quint32 orientation);
  int SEITE_WAEHLE_PAPIERFORMAT_FREI(quint32 width, quint32 height, quint32 orientation);
  int SEITE_X_AUSDEHNUNG();
  int SEITE_Y_AUSDEHNUNG();
  int SEITE_ZEIGE_FUSSZEILE();
  int SEITE_ZEIGE_KOPFZEILE();
  int TXT_ABSOLUT(int x, int y, const QString& text);
  int TXT_BEREICH(int x1, int y1, int x2, int y2, int alignment, const QString& text);
  int TXT_GERICHTET(int y, int alignment, const QString& text);
  int TXT_BREITE(const QString& text);
  int TXT_HOEHE(const QString& text);
  int TXT_STRING_POS(const QString& text, int width);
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
  // The MDI preview of this document (null when it could not be opened).
  MDIDRUCKVORSCHAU* DOC_VORSCHAU(Window* owner);
  // The modal preview; returns when it is closed. TRUE when it was shown.
  bool DOC_VORSCHAU_DIALOG(Window* owner);
  int DOC_DRUCKEN(const QString& selection, int count, Window* owner);
  int DOC_DRUCKEN_DATEI(const QString& file, const QString& selection, int count, Window* owner);
  bool DOC_DRUCKER_DIALOG(Window* owner, int options, quintptr extra);
  bool DOC_DRUCKEN_TRUE() const { return mode_ >= 1 && mode_ <= 3; }
  bool DOC_VERARBEITEN();
  bool DOC_VERARBEITEN_DIALOG();
  virtual bool ONDRUCKEN(const QString& selection, int count);
  virtual bool ONDRUCKOK();
  virtual bool ONDRUCKCANCEL();
  int DI_BITMAP(int x, int y, const QString& file);
  int DI_BITMAP_BLT(int x1, int y1, int x2, int y2, const QString& file);

  // State, for the previews and tests.
  bool hasError() const { return error_; }
  bool dialogConfirmed() const { return confirmed_; }
  int outputMode() const { return mode_; }
  int count() const { return count_; }
  QString selection() const { return selection_; }
  QString fileName() const { return fileName_; }
  Window* ownerWindow() const { return owner_; }

private:
  bool process(bool modalPreview);
  // The steps around an engine print: gate, ONDRUCKEN, the hooks after it, evaluation.
  int output(const QString& selection, int count, const std::function<int()>& engineCall);
  void endWaitingCursor();

  bool error_ = false;
  bool printed_ = false;  // the last output went out (not vetoed, not cancelled, no error)
  print::Handle handle_ = 0;
  QString name_;
  bool confirmed_ = false;
  Window* owner_ = nullptr;
  int mode_ = 0;
  int count_ = 0;
  QString selection_;
  QString fileName_;
  bool waiting_ = false;  // this document shows the waiting cursor
};

} // namespace qv
