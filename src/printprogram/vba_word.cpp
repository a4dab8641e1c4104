/*
 * Implements the facade over word::Document. documents_ owns every opened or blank document, and
 * current_ points at the newest one, so each editing call forwards to it and does nothing when
 * there is none. File names pass through WORDDATEI, which swaps an old-format name for its twin.
 * Losses that the layer reports are boxed once per file through warned_. SAVEAS records
 * lastSaved_, which DOKUMENTNAME reports and FENSTERFORMAT(0) hands to the desktop. OPENWORD
 * resolves the start name first, may offer to create a missing one, and then builds the facade and
 * its first document.
 */
#include "printprogram/vba_word.h"

#include "platform/desktop/interaction.h"
#include "platform/os/datagate.h"
#include "platform/os/gatedopen.h"
#include "platform/os/process.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace qv {

namespace {
// Joins the paragraphs of every message; the tests compare the texts with this exact sequence.
const QString kCrLf = QStringLiteral("\r\n");
const QString kCaption = QStringLiteral("Word-Information");
} // namespace

// Example: 2.5 cm gives 2.5 × 28.34645 = 70.866125 points.
double CENTIMETERSTOPOINTS(double nCentimetres) { return nCentimetres * 28.34645; }

QString WORDDATEI(Window* oOwner, const QString& path) {
  // A name that is not in the old format comes back unchanged, and it is not checked for existence
  // here.
  if (!word::isOldWordFormat(path)) return path;
  const QString twin = word::modernCounterpart(path);
  // An empty twin means the box has already been shown; every caller treats the empty result as a
  // reason to stop.
  if (twin.isEmpty()) desktop::infoBox(desktop::widgetOf(oOwner), kCaption, word::oldFormatMessage(path));
  return twin;
}

// The visibility flag is accepted and dropped.
VBA_WORD::VBA_WORD(bool, Window* owner) : owner_(owner) {}
VBA_WORD::~VBA_WORD() = default;

void VBA_WORD::info(const QString& text) const { desktop::infoBox(desktop::widgetOf(owner_), kCaption, text); }

bool VBA_WORD::addDocument(std::unique_ptr<word::Document> doc) {
  // The pointer stays valid while documents_ holds the unique_ptr, that is until
  // DOKUMENTALLESCHLIESSEN clears the vector.
  current_ = doc.get();
  documents_.push_back(std::move(doc));
  // Always true, so the open paths can return this result directly.
  return true;
}

bool VBA_WORD::DOKUMENTNEU(const QString& cTemplate) {
  if (cTemplate.isEmpty()) return addDocument(word::Document::blank());
  // A named template takes the full open path, so the twin mapping, the error box and the loss
  // report all apply to it.
  return DOKUMENTOEFFNEN(cTemplate);
}

bool VBA_WORD::DOKUMENTOEFFNEN(const QString& cFile) {
  const QString file = WORDDATEI(owner_, cFile);
  if (file.isEmpty()) return false;
  QString err;
  auto doc = word::Document::open(file, &err);
  if (!doc) {
    info(QStringLiteral("Das Objekt 'Dokument' konnte nicht gestartet werden !") + kCrLf + kCrLf + err);
    return false;
  }
  // The start document's own losses are named as an inserted template's are.
  const QStringList lost = doc->lastWarnings();
  // Keyed by the resolved path, so opening a file and later inserting the same file give one box
  // only.
  if (!lost.isEmpty() && !warned_.contains(file)) {
    warned_.insert(file);
    info(QStringLiteral("Aus der Datei %1 konnte nicht alles übernommen werden:").arg(QDir::toNativeSeparators(file)) +
         kCrLf + lost.join(QStringLiteral(", ")));
  }
  // Only the first document added since construction or since DOKUMENTALLESCHLIESSEN becomes the
  // start file; a blank one from DOKUMENTNEU never does.
  if (documents_.empty()) startFile_ = file;
  return addDocument(std::move(doc));
}

void VBA_WORD::DOKUMENTALLESCHLIESSEN() {
  // lastSaved_ is kept, so DOKUMENTNAME and FENSTERFORMAT(0) still see the saved file.
  documents_.clear();
  current_ = nullptr;
}

void VBA_WORD::_QUIT() { DOKUMENTALLESCHLIESSEN(); }

void VBA_WORD::FENSTERFORMAT(int nState) {
  windowState_ = nState;
  // Only state 0, after a successful save, opens anything.
  if (nState != 0 || lastSaved_.isEmpty()) return;
  QString err;
  if (!os::openDocument(lastSaved_, &err))
    info(QStringLiteral("Das Dokument %1 konnte nicht angezeigt werden:").arg(QDir::toNativeSeparators(lastSaved_)) +
         kCrLf + err);
}

bool VBA_WORD::SAVEAS(const QString& cFile) {
  // Returns before lastError_ is cleared, so LETZTERFEHLER still gives the earlier text.
  if (!current_) return false;
  QString target = cFile;
  // Any case of ".DOC" matches, but the added letter is lower case only for an exact ".doc":
  // "Neu.DOC" becomes "Neu.DOCX", "brief.doc" becomes "brief.docx" and "a.Doc" becomes "a.DocX".
  if (target.endsWith(QStringLiteral(".DOC"), Qt::CaseInsensitive))
    target += target.endsWith(QStringLiteral(".doc")) ? QStringLiteral("x") : QStringLiteral("X");
  lastError_.clear();
  // A link at the name is never written through: refused with the gate's
  // sentence. Taken by a file or folder: the caller picks another name (no
  // error text). A link on the way is refused by the save with its sentence.
  if (!os::readLinkText(target).isEmpty()) {
    lastError_ = os::refuseLinkAt(target);
    // Without a sentence from the gate, the text is built from the native path and the platform
    // text for ELOOP.
    if (lastError_.isEmpty()) lastError_ = QDir::toNativeSeparators(target) + QStringLiteral(": ") +
                                           os::platformErrorText(os::platformCodeBase + ELOOP);
    info(lastError_);
    return false;
  }
  // lastError_ was cleared above and stays empty here, which tells callers that the name is taken
  // rather than unwritable.
  if (os::pathExists(target)) return false;
  if (!current_->saveAs(target)) {
    lastError_ = current_->lastError();
    info(lastError_);
    return false;
  }
  // Stored absolute, so DOKUMENTNAME and the later display do not depend on the working directory.
  lastSaved_ = QFileInfo(target).absoluteFilePath();
  return true;
}

QString VBA_WORD::startDocumentName() const {
  return startFile_.isEmpty() ? startName_ : QFileInfo(startFile_).fileName();
}

QString VBA_WORD::DOKUMENTNAME(bool lFullName) const {
  if (lastSaved_.isEmpty()) return QString();
  return lFullName ? QDir::toNativeSeparators(lastSaved_) : QFileInfo(lastSaved_).fileName();
}

void VBA_WORD::FONTNAME(const QString& cName) { if (current_) current_->setFontName(cName); }
void VBA_WORD::FONTSIZE(double nPoints) { if (current_) current_->setFontSize(nPoints); }
// Margins reach the layer in points; for example SEITENRANDOBEN(2.5) sets 70.866125.
void VBA_WORD::SEITENRANDOBEN(double nCm) { if (current_) current_->setTopMargin(CENTIMETERSTOPOINTS(nCm)); }
void VBA_WORD::SEITENRANDUNTEN(double nCm) { if (current_) current_->setBottomMargin(CENTIMETERSTOPOINTS(nCm)); }
void VBA_WORD::SEITENRANDLINKS(double nCm) { if (current_) current_->setLeftMargin(CENTIMETERSTOPOINTS(nCm)); }
void VBA_WORD::SEITENRANDRECHTS(double nCm) { if (current_) current_->setRightMargin(CENTIMETERSTOPOINTS(nCm)); }
void VBA_WORD::DEFAULTTABSTOP(double nCm) { if (current_) current_->setDefaultTabStop(CENTIMETERSTOPOINTS(nCm)); }
void VBA_WORD::ABSATZ() { if (current_) current_->setSingleSpacing(); }

void VBA_WORD::INSERTFILE(const QString& cFile) {
  if (!current_) return;
  // Data paths come from Windows: the file is found without regard to case.
  QString path = xbase::findFileNoCase(cFile);
  const bool old = word::isOldWordFormat(path);
  // A template behind a link below the data path is not skipped as missing:
  // the insert refuses it with a box that names the link.
  if (!os::pathExists(path) && !os::lastCallRefused() && !(old && !word::modernCounterpart(path).isEmpty())) return;
  path = WORDDATEI(owner_, path);
  if (path.isEmpty()) return;
  if (!current_->insertFile(path)) {
    info(current_->lastError());
    return;
  }
  const QStringList lost = current_->lastWarnings();
  if (!lost.isEmpty() && !warned_.contains(path)) {
    warned_.insert(path);
    QString text = QStringLiteral("Aus der Datei %1 konnte nicht alles übernommen werden:").arg(QDir::toNativeSeparators(path)) +
                   kCrLf + lost.join(QStringLiteral(", "));
    // The extra paragraph names the start document through startDocumentName, so an opened
    // "Start.dotm" is named rather than the set "Start.dot".
    if (current_->lastInsertLeftHeaderOrFooter())
      text += kCrLf + kCrLf +
              QStringLiteral("Kopf- und Fußzeilen gehören in das Startdokument „") + startDocumentName() +
              QStringLiteral("“ im Ordner „Formular“ "
                             "(Schalter „Druck Vorlage“); aus einer Vorlage werden sie nicht übernommen.");
    info(text);
  }
}

void VBA_WORD::ALLESMARKIEREN() { if (current_) current_->selectAll(); }
void VBA_WORD::HOMEKEY() { if (current_) current_->homeKey(); }
void VBA_WORD::TEXTMARKESETZ(const QString& cName) { if (current_) current_->setBookmark(cName); }
bool VBA_WORD::TEXTMARKEPRUEFEN(const QString& cName) const { return current_ && current_->hasBookmark(cName); }
void VBA_WORD::TEXTMARKEGEHE(const QString& cName) { if (current_) current_->goToBookmark(cName); }
void VBA_WORD::TYPETEXT(const QString& cText) { if (current_ && !cText.isEmpty()) current_->typeText(cText); }
void VBA_WORD::DOKUMENTSCHUETZEN(const QString& cPassword) { if (current_) current_->protect(cPassword); }

std::unique_ptr<VBA_WORD> OPENWORD(Window* oOwner, const QString& cDocument) {
  QString document = cDocument;
  QString created;
  if (!document.isEmpty()) {
    const QString found = xbase::findFileNoCase(document);
    const bool old = word::isOldWordFormat(found);
    const QString twin = old ? word::modernCounterpart(found) : QString();
    // An existing twin is preferred whether or not the old-format file itself exists.
    if (!twin.isEmpty()) {
      document = twin;
    } else if (!os::pathExists(found) && !os::lastCallRefused()) {
      const QString text = QStringLiteral("die Datei") + kCrLf + cDocument + kCrLf + QStringLiteral("konnte nicht gefunden werden.") +
                           kCrLf + kCrLf + QStringLiteral("Soll diese Datei neu angelegt werden ?");
      if (!desktop::askYesNo(desktop::widgetOf(oOwner), QStringLiteral("Microsoft-Word"), text)) return nullptr;
      // "Ja" makes the file: a blank document under the name looked for (an
      // old-format name as its twin with "x"), so the next run finds it.
      created = word::isOldWordFormat(cDocument) ? cDocument + u'x' : cDocument;
      document.clear();
    } else {
      // An old-format name without a twin also lands here; DOKUMENTOEFFNEN then shows the box, and
      // OPENWORD returns null.
      document = found;
    }
  }
  auto word = std::make_unique<VBA_WORD>(true, oOwner);
  word->FENSTERFORMAT(2);
  const bool ok = document.isEmpty() ? word->DOKUMENTNEU(document) : word->DOKUMENTOEFFNEN(document);
  if (!ok) return nullptr;
  // A failed creation is reported but does not stop the run: the facade is returned with its blank
  // document, and lastSaved_ stays empty.
  if (!created.isEmpty() && word->document() && !word->document()->saveAsTemplate(created))
    desktop::infoBox(desktop::widgetOf(oOwner), QStringLiteral("Microsoft-Word"),
                     QStringLiteral("Die Datei") + kCrLf + created + kCrLf +
                         QStringLiteral("konnte nicht angelegt werden; der Lauf beginnt mit einem leeren Dokument.") +
                         kCrLf + word->document()->lastError());
  return word;
}

} // namespace qv
