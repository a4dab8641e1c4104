#pragma once
// The print program's Word facade: every operation the print run needs on
// its Word document, with Word's page measures in centimetres. Behind it lies
// our own document layer (platform/word), not Word: there is no application
// to start, so the facade's version box and the question whether to restart
// a running Word fall away, and the facade counts only its own documents.
// Documents are written as .docx; a file of the old binary format is never read.
#include "platform/desktop/window.h"
#include "platform/word/document.h"

#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace qv {

using desktop::Window;

// Centimetres to points with the factor 28.34645 (not the exact 72 / 2.54).
double CENTIMETERSTOPOINTS(double nCentimetres);

class VBA_WORD {
public:
  // owner owns the facade's message boxes; lVisible has no effect without Word.
  explicit VBA_WORD(bool lVisible = true, Window* owner = nullptr);
  ~VBA_WORD();

  // A new document: blank for an empty name, else from the template (a .doc
  // or .dot one only through its .docx/.dotx twin). False after a message.
  bool DOKUMENTNEU(const QString& cTemplate = QString());
  bool DOKUMENTOEFFNEN(const QString& cFile);
  // Drops the facade's documents unsaved (never a user's file).
  void DOKUMENTALLESCHLIESSEN();
  int DOCCOUNT() const { return int(documents_.size()); }
  void _QUIT();
  // 0 shows the last saved document (opened as a document by the desktop);
  // 1 and 2 change nothing.
  void FENSTERFORMAT(int nState);
  void SAVEFORMAT(const QString& cFormat) { saveFormat_ = cFormat; }
  // Saves the current document as a new .docx file (a name ending in ".DOC" gets ".DOCX").
  // False without a message when the file exists; false after a German box
  // when it cannot be written (nothing half-written is left).
  bool SAVEAS(const QString& cFile);
  // Why the last SAVEAS could not write its file; empty after a good one.
  QString LETZTERFEHLER() const { return lastError_; }
  // The last saved document's full path or file name.
  QString DOKUMENTNAME(bool lFullName = false) const;
  // The start document that the print run opens ("Start.dot", "Start.dotm"),
  // named where headers and footers belong when the facade opened none itself.
  void STARTDOKUMENT(const QString& cName) { startName_ = cName; }
  // The file name of the start document: the one opened first, else the one set.
  QString startDocumentName() const;

  void FONTNAME(const QString& cName);
  void FONTSIZE(double nPoints);
  void SEITENRANDOBEN(double nCm);
  void SEITENRANDUNTEN(double nCm);
  void SEITENRANDLINKS(double nCm);
  void SEITENRANDRECHTS(double nCm);
  void DEFAULTTABSTOP(double nCm);
  // Single line spacing, no space before and after, at the selection.
  void ABSATZ();
  // Inserts the file at the selection when it exists; a file that cannot be
  // read, or content that cannot be carried over, is named in a box.
  void INSERTFILE(const QString& cFile);
  void ALLESMARKIEREN();
  void HOMEKEY();
  void TEXTMARKESETZ(const QString& cName);
  bool TEXTMARKEPRUEFEN(const QString& cName) const;
  void TEXTMARKEGEHE(const QString& cName);
  void TYPETEXT(const QString& cText);
  // Allows comments only, with the password's hash.
  void DOKUMENTSCHUETZEN(const QString& cPassword);

  // The current document (tests and checks); null when there is none.
  word::Document* document() const { return current_; }

private:
  bool addDocument(std::unique_ptr<word::Document> doc);
  void info(const QString& text) const;

  Window* owner_;
  std::vector<std::unique_ptr<word::Document>> documents_;
  word::Document* current_ = nullptr;
  QString saveFormat_ = QStringLiteral("DOC");
  QString lastSaved_;
  QString lastError_;
  int windowState_ = 0;
  QSet<QString> warned_;  // files whose losses were reported once
  QString startFile_;     // the document the facade opened first (the start document), or empty
  QString startName_ = QStringLiteral("Start.dot");  // the start document a run without one would use
};

// Opens the facade with a new blank document (cDocument empty) or the given
// document. A document that does not exist is offered to be made new (No:
// nothing); one in the old format without its twin is refused after a box.
std::unique_ptr<VBA_WORD> OPENWORD(Window* oOwner, const QString& cDocument);

// The file that is read for path: path itself, or for a .doc/.dot file the
// twin with "x" appended beside it; empty (and the German box shown) when an
// old-format file has no twin.
QString WORDDATEI(Window* oOwner, const QString& path);

} // namespace qv
