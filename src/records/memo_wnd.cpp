/*
 * The dialog shows and edits the note (NOTIZ) and file link (DATEI) of one DEVUDAZI record. The
 * constructor builds and wires the controls; load, reached through either SETUP, fills the box,
 * the link label and the window title from the record. PSHSAVE writes both back under the record's
 * lock. PSHWAHL replaces the link and then saves. The stored text in _CMEMO, the record number in
 * _NRECNO and the loaded_ snapshot from load are what Undo restores and what Save checks against.
 */
#include "records/memo_wnd.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include "platform/base/codepage.h"
#include "platform/desktop/interaction.h"
#include "platform/os/process.h"
#include "platform/xbase/table.h"
#include "records/tablescope.h"
#include "dialogs/dialogstyle.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "dialogs/pictures.h"
#include "tables/opendb.h"

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {

// A longer link is warned about in PSHSAVE and is then left out of the write, while the note is
// still saved.
constexpr int kLinkWidth = 100;  // width of the field DATEI

// Strips trailing whitespace only, so leading indentation is kept. For example "  ab \r\n" becomes
// "  ab". It is used for the padded DATEI field and for the note before saving.
QString trimRight(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  return s.left(n);
}

// Notes are stored with CR LF line ends, as the system and the print program
// write and read them; the edit box works with LF alone. These two convert at
// the box's boundary.
QString forTheBox(const QString& stored) {
  QString t = stored;
  return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
QString forTheTable(const QString& shown) {
  QString t = shown;
  // Folding existing CR LF pairs to LF first keeps the next step from producing CR CR LF. For
  // example "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc". A lone CR is left as it is.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return t.replace(u'\n', QStringLiteral("\r\n"));
}

// Closes the examinee table on every way out of a handler.

} // namespace

MEMO_WND::MEMO_WND(Window* owner)
    : Dialog(owner, QStringLiteral("MEMO_WND"), QStringLiteral("Notiz-Fenster"), QSize(320, 154)) {
  // Title bar without system menu.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Controls are found later by these names. PSHOK starts disabled and load enables it only when a
  // link is present.
  buildControls({
      {QStringLiteral("MLE1"), 100, ControlKind::MultiEdit, 6, 30, 274, 117, QString(), 0, {}},
      {QStringLiteral("PSHCANCEL"), 101, ControlKind::Button, 286, 123, 27, 24, QStringLiteral("&Schließen"), 0, {}},
      {QStringLiteral("PSHUNDO"), 102, ControlKind::Button, 286, 49, 27, 24, QStringLiteral("&Rückgängig"), 0, {}},
      {QStringLiteral("PSHSAVE"), 103, ControlKind::Button, 286, 80, 28, 24, QStringLiteral("S&peichern"), 0, {}},
      {QStringLiteral("PSHWAHL"), 104, ControlKind::Button, 286, 6, 27, 24, QStringLiteral("Wahl"), 0, {}},
      {QStringLiteral("TXT1"), 105, ControlKind::Text, 40, 6, 246, 18, QString(), CS::VCenter, {}},
      wrapButton(QStringLiteral("PSHOK"), 106, 6, 6, 34, 18, QStringLiteral("Datei öffnen"), CS::Disabled),
  });
  auto* note = controlAs<QPlainTextEdit>(QStringLiteral("MLE1"));
  markWritable(note);
  auto* link = controlAs<QLabel>(QStringLiteral("TXT1"));
  valueBox(link, G().GOBRUSHWEISS);
  // The link can be selected and copied with the mouse, but it cannot be typed into; it changes
  // only through PSHWAHL.
  link->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(),
                   QStringLiteral("Fenster schliessen - Beenden"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHUNDO")), UNDO(),
                   QStringLiteral("geänderte Einträge rückgängig machen"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHSAVE")), SAFE(), QStringLiteral("akt. Text speichern"));
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHWAHL")), DATEI(), QStringLiteral("Datei auswählen"));
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  onClick(QStringLiteral("PSHUNDO"), [this] { PSHUNDO(); });
  onClick(QStringLiteral("PSHSAVE"), [this] { PSHSAVE(); });
  onClick(QStringLiteral("PSHWAHL"), [this] { PSHWAHL(); });
  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  // setPlainText also emits textChanged, so load and PSHUNDO trigger EDITCHANGE themselves. This
  // is why load calls setButtons(false) after filling the box. After PSHUNDO, Undo stays enabled,
  // because only Save is switched off again.
  connect(note, &QPlainTextEdit::textChanged, this, [this] { EDITCHANGE(); });
  POSTINIT(this, QStringLiteral("Memo"));
}

// The text comes back with LF line ends, as the box holds it, and is not trimmed.
QString MEMO_WND::memo() const { return controlAs<QPlainTextEdit>(QStringLiteral("MLE1"))->toPlainText(); }
QString MEMO_WND::link() const { return controlAs<QLabel>(QStringLiteral("TXT1"))->text(); }

void MEMO_WND::setButtons(bool changed) {
  control(QStringLiteral("PSHSAVE"))->setEnabled(changed);
  control(QStringLiteral("PSHUNDO"))->setEnabled(changed);
}

// Goes to the record number directly, with no key lookup.
bool MEMO_WND::SETUP(std::uint32_t recNo, bool editable) { return load(recNo, nullptr, editable); }

bool MEMO_WND::SETUP(const records::LoadedExaminee& who, bool editable) { return load(who.recNo(), &who, editable); }

bool MEMO_WND::load(std::uint32_t recNo, const records::LoadedExaminee* who, bool editable) {
  auto* note = controlAs<QPlainTextEdit>(QStringLiteral("MLE1"));
  // Reset so that the flag from an earlier load cannot carry over.
  noteCut_ = false;
  // When the table cannot be opened, the box is still filled from _CMEMO as it stands and true is
  // returned.
  if (OPENDB(QStringLiteral("DEVUDAZI"))) {
    records::CloseDevudazi closer;
    xbase::Table& t = *G().GODEVUDAZI;
    records::LoadedExaminee wanted = who ? *who : records::LoadedExaminee();
    if (who && !records::findLoaded(t, wanted)) {
      t.close();
      INFOBOX(this, QStringLiteral("Hinweis"), records::goneText(wanted));
      return false;
    }
    if (who) recNo = wanted.recNo();
    // If the record is not reached, _NRECNO, loaded_, the title and the link keep their previous
    // values.
    if (t.goTo(recNo) && !t.eof()) {
      _NRECNO = recNo;
      // This snapshot of the note and link is what seatForSave later compares with the stored
      // record, to detect a change made elsewhere.
      loaded_.remember(t, {QStringLiteral("NOTIZ"), QStringLiteral("DATEI")});
      setWindowTitle(QStringLiteral("Notiz-Fenster") + QStringLiteral("  * Name: ") +
                     t.getString(QStringLiteral("NAME")).trimmed());
      _CMEMO = t.getString(QStringLiteral("NOTIZ"));
      // A false or zero stored length marks the note as not read whole. The box then shows only
      // the readable start, and saving asks first.
      noteCut_ = !t.memoStoredLength(t.fieldIndex(QStringLiteral("NOTIZ")));
      controlAs<QLabel>(QStringLiteral("TXT1"))->setText(trimRight(t.getString(QStringLiteral("DATEI"))));
    }
  }
  // The count in the message is the number of characters that could actually be read.
  if (noteCut_)
    INFOBOX(this, QStringLiteral("Hinweis"),
            QStringLiteral("Die gespeicherte Notiz kann nicht vollständig aus der Memo-Datei gelesen werden (sie hat dort "
                           "kein Ende, oder die Datei ist beschädigt). Gezeigt werden nur ihre ersten %1 Zeichen.")
                .arg(_CMEMO.size()));
  note->setPlainText(forTheBox(_CMEMO));
  setButtons(false);
  // Nothing in load makes the box writable again, so once it is read-only it stays read-only for
  // later loads too.
  if (!editable) {
    note->setReadOnly(true);
    markReadOnly(note);
  }
  note->setFocus();
  note->moveCursor(QTextCursor::End);
  // The button is only ever enabled here, never disabled, so it keeps the state from an earlier
  // load.
  if (!link().isEmpty()) control(QStringLiteral("PSHOK"))->setEnabled(true);
  return true;
}

bool MEMO_WND::PSHSAVE() {
  const QString fileLink = link();
  // A link that is too long is warned about but not refused. The note is still written and the
  // stored DATEI stays as it was.
  const bool linkFits = fileLink.size() <= kLinkWidth;
  if (!linkFits)
    INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("Der Pfadverweis auf die externe Datei ist zu groß !"));
  // Trailing whitespace is removed before the line ends are converted, so trailing blank lines are
  // never stored.
  const QString text = forTheTable(trimRight(memo()));

  bool written = false;
  bool reload = false;
  QString why;
  // _NRECNO 0 means no record was loaded. Then nothing is written and the error box below is
  // shown.
  if (_NRECNO > 0 && OPENDB(QStringLiteral("DEVUDAZI"))) {
    records::CloseDevudazi closer;
    xbase::Table& t = *G().GODEVUDAZI;
    // The table keeps one byte per character in its code page; characters
    // outside it (such as "€") would silently become "?".
    if (!base::representable(text + fileLink, t.codePage()) &&
        !FRAGEBOX(this, QStringLiteral("Hinweis"),
                  QStringLiteral("Die Notiz enthält Zeichen, die in der Tabelle nicht gespeichert werden können.\r\n"
                                 "Sie werden durch \"?\" ersetzt.\r\n\r\nTrotzdem speichern ?")))
      return false;  // the text stays in the window unchanged
    // A note that could not be read whole is not replaced without a word.
    if (noteCut_ &&
        !FRAGEBOX(this, QStringLiteral("Hinweis"),
                  QStringLiteral("Die gespeicherte Notiz konnte nicht vollständig gelesen werden; das Fenster zeigt nur "
                                 "ihren Anfang.\r\nBeim Speichern wird sie durch den Text des Fensters ersetzt, der Rest "
                                 "geht verloren.\r\n\r\nTrotzdem speichern ?")))
      return false;  // the text stays in the window unchanged
    // Only into the examinee loaded, and never over a note changed elsewhere since.
    const records::SaveSeat seat = records::seatForSave(this, t, loaded_);
    // Reload means the record changed elsewhere. The window is reloaded after the table closes,
    // and the typed text is replaced by the stored one.
    reload = seat.kind == records::SaveSeat::Reload;
    why = seat.why;
    // The snapshot is refreshed so the next Save compares against the note stored now. Save is
    // re-enabled so the user can write over it on purpose.
    if (seat.kind == records::SaveSeat::Keep) {
      // The text stays and is written by the next save over the note stored now.
      if (records::findLoaded(t, loaded_)) loaded_.remember(t, {QStringLiteral("NOTIZ"), QStringLiteral("DATEI")});
      control(QStringLiteral("PSHSAVE"))->setEnabled(true);
      return false;
    }
    // If the seat is neither ready nor Reload nor Keep, written stays false and the error box
    // shows seat.why.
    if (seat.ready()) {
      _NRECNO = loaded_.recNo();
      // The note and its file link reach the record in one write.
      written = t.updateWith([&](xbase::Table& r) {
        // Because of &&, DATEI is not attempted once NOTIZ fails. With an overlong link only NOTIZ
        // is written.
        return r.putString(QStringLiteral("NOTIZ"), text) && (!linkFits || r.putString(QStringLiteral("DATEI"), fileLink));
      });
      if (!written) why = t.lastError();
      // The snapshot is refreshed even after a failed write, so a retry compares against what is
      // stored now.
      loaded_.remember(t, {QStringLiteral("NOTIZ"), QStringLiteral("DATEI")});
      t.unlock();
    }
  }
  // This runs after the closer has gone out of scope, so the reload reopens the table. It keeps
  // the box's current read-only state.
  if (reload) {
    SETUP(loaded_, !controlAs<QPlainTextEdit>(QStringLiteral("MLE1"))->isReadOnly());
    return false;
  }
  if (!written) {
    // Nothing is lost: the text stays, Save stays usable for another try, the
    // owner's marker is left as it was.
    FEHLERBOX(this, QStringLiteral("Fehler"),
              QStringLiteral("Die Notiz konnte nicht gespeichert werden !\r\n") + (why.isEmpty() ? QString() : why + QStringLiteral("\r\n")) +
                  QStringLiteral("Der Text bleibt im Fenster erhalten; bitte später erneut speichern."));
    control(QStringLiteral("PSHSAVE"))->setEnabled(true);
    return false;
  }

  // _CMEMO keeps the saved text trimmed on both ends and with CR LF line ends, and this is what
  // Undo restores.
  _CMEMO = text.trimmed();
  noteCut_ = false;
  setButtons(false);
  // The count passed is the length of the note plus the trimmed link; for example "ab\r\ncd" (6)
  // and "C:/x.pdf" (8) give 14. An owner that is not a MachRotOwner is not told.
  if (auto* marker = dynamic_cast<MachRotOwner*>(owner())) marker->MACHROT(int(_CMEMO.size() + fileLink.trimmed().size()));
  return true;
}

void MEMO_WND::PSHUNDO() {
  controlAs<QPlainTextEdit>(QStringLiteral("MLE1"))->setPlainText(forTheBox(_CMEMO));
  control(QStringLiteral("PSHSAVE"))->setEnabled(false);
}

void MEMO_WND::EDITCHANGE() { setButtons(true); }

void MEMO_WND::PSHWAHL() {
  auto* linkBox = controlAs<QLabel>(QStringLiteral("TXT1"));
  QWidget* open = control(QStringLiteral("PSHOK"));
  const QString old = link();
  desktop::FileRequest request;
  request.kind = desktop::FileRequest::Open;
  request.caption = QStringLiteral("Datei auswählen");
  // With no link yet, the dialog starts in the data path; otherwise it starts in the folder of the
  // old link.
  request.directory = old.isEmpty() ? G().GCDATENPFAD : PFADNAME(old);
  request.filter = QStringLiteral(
      "JPG/GIF/BMP/DOC/XLS/PDF (*.JPG *.GIF *.BMP *.DOC *.XLS *.PDF *.jpg *.gif *.bmp *.doc *.xls *.pdf);;"
      "Alle Dateien (*)");
  const QString chosen = desktop::interaction().file(this, request);
  linkBox->setText(chosen);
  // An empty choice, such as a cancelled dialog, clears the link. If there was an old link,
  // answering No restores it and re-enables Open.
  if (chosen.isEmpty()) {
    open->setEnabled(false);
    if (!old.isEmpty() &&
        !FRAGEBOX(this, QStringLiteral("Hinweis"),
                  QStringLiteral("sie haben keinen Datei-Verweis gewählt !\r\nIs das so richtig ?\r\n"
                                 "(bei JA wird der alte Verweis gelöscht.)"))) {
      linkBox->setText(old);
      open->setEnabled(true);
    }
  } else {
    open->setEnabled(true);
  }
  // Saves in every case, including when the old link was kept unchanged. With no record loaded
  // this ends in the error box.
  PSHSAVE();
}

void MEMO_WND::PSHOK() {
  const QString file = link().trimmed();
  // Only a non-empty link that os::isFilePath accepts is handed on. The reason for any failure to
  // open comes from openDocument.
  if (file.isEmpty() || !os::isFilePath(file)) {
    INFOBOX(this, QStringLiteral("Hinweis"), QStringLiteral("Der Link verweist auf eine nicht vorhandene Datei !"));
    return;
  }
  QString why;
  if (!os::openDocument(file, &why)) INFOBOX(this, QStringLiteral("Hinweis"), why);
}

} // namespace qv
