/*
 * Picks the print template file for the current trade (G().GCBERUF), examination part and form
 * kind, and checks that the file can serve before its name is handed back. VORLAGEN builds the
 * lookup key with VORLAGENSCHLUESSEL. It scans the VORLAGEN table through the global slot
 * G().GOVORLAGEN, then closes the table and resets the slot. After that it checks the name,
 * resolves it in the VORLAGENPFAD folder, swaps an old-format file for its modern twin, and tests
 * readability through readError. readError keeps one result per absolute path, stamped with
 * modification time and size, so an unchanged file is not opened again on the next lookup. On each
 * failure path shown here, VORLAGEN raises one info box and returns an empty string.
 */
#include "printprogram/vorlagen.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include "platform/desktop/interaction.h"
#include "platform/word/document.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/paths.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <map>

#include <sys/stat.h>

namespace qv {

namespace {
// Every multi-line box text in this file separates its lines with CR LF.
const QString kCrLf = QStringLiteral("\r\n");

// Shows an information box parented to the owner's widget; it serves both the "Hinweis" and the
// "Fehler" captions.
void hinweis(Window* owner, const QString& caption, const QString& text) {
  desktop::infoBox(desktop::widgetOf(owner), caption, text);
}

// Readability of template files, kept while a file stays the same, so that
// the lookup for every examinee does not parse the template again.
struct Checked {
  // The modification stamp the cached result belongs to; an invalid QDateTime when the file's
  // facts could not be read.
  QDateTime modified;
  // -1 marks an unknown size, which is also the value of a freshly inserted entry, so a new path
  // never matches a known size and is parsed at least once.
  qint64 size = -1;
  // Empty when the document opened; otherwise the reason word::Document::open reported.
  QString error;
};
// One map for the whole process, created on first use and keyed by absolute file path.
std::map<QString, Checked>& checkedTemplates() {
  static std::map<QString, Checked> cache;
  return cache;
}

// Answers the cached error for path, opening the document again only when its facts changed or
// cannot be read.
QString readError(const QString& path) {
  os::trust::Facts st;
  const bool known = os::factsOfPath(path, st, true);
  // Seconds and nanoseconds are merged into milliseconds: mtimeSec 10 with mtimeNsec 250000000
  // gives 10250 ms.
  const QDateTime modified =
      known ? QDateTime::fromMSecsSinceEpoch(st.mtimeSec * 1000 + st.mtimeNsec / 1000000) : QDateTime();
  const qint64 size = known ? st.size : -1;
  // operator[] inserts a default entry (size -1) for a path not seen before, and the absolute path
  // makes relative and absolute spellings of one file share an entry.
  Checked& c = checkedTemplates()[QFileInfo(path).absoluteFilePath()];
  // When the facts are unknown the document is always reopened, so an unreadable stat never serves
  // a stale cached answer.
  if (!known || c.size != size || c.modified != modified) {
    QString err;
    auto doc = word::Document::open(path, &err);
    // The stamp is stored together with the result, so the next call with the same stamp returns
    // this error without parsing.
    c = {modified, size, doc ? QString() : err};
  }
  return c.error;
}
} // namespace

QVector<xbase::FieldDef> VORLAGEN_STRUKTUR() { return DBSTRUC_VORLAGEN(); }

bool VORLAGEN_ANLEGEN(const QString& folder, QString* error) { return VORLAGEN_CREATE(folder, error); }

// The trailing slash lets a bare file name be appended directly, as VORLAGEN does.
QString VORLAGENPFAD() { return G().GCDATENPFAD + QStringLiteral("Formular/"); }

// Example: trade "3" with a certificate (lZeugnis) of a failed part 2 (lQV true, lBestanden false)
// gives "3" + "2" + "3" = "323". A record (lZeugnis false) always gets kind "1", and a part 1
// certificate gives "312" whatever lBestanden says.
QString VORLAGENSCHLUESSEL(const QString& cBeruf, bool lZeugnis, bool lQV, bool lBestanden) {
  const QString kind = !lZeugnis ? QStringLiteral("1") : (lQV && !lBestanden ? QStringLiteral("3") : QStringLiteral("2"));
  return cBeruf + (lQV ? QStringLiteral("2") : QStringLiteral("1")) + kind;
}

bool VORLAGEN_NAME_OK(const QString& cName) { return isBareFileName(cName); }

QString VORLAGEN(Window* oOwner, bool lZeugnis, bool lQV, bool lBestanden) {
  // When the table cannot be opened, this function returns empty without a box of its own.
  if (!OPENDB(QStringLiteral("VORLAGEN"))) return QString();
  TableSlot table = G().GOVORLAGEN;
  const quint32 last = table->recCount();
  // The empty-table exit closes the table and resets the global slot just as the normal path does,
  // so no call leaves G().GOVORLAGEN set.
  if (last == 0) {
    table->close();
    G().GOVORLAGEN.reset();
    hinweis(oOwner, QStringLiteral("Hinweis"), QStringLiteral("Noch kein Datensatz in Tabelle VORLAGEN vorhanden !"));
    return QString();
  }
  const QString key = VORLAGENSCHLUESSEL(G().GCBERUF, lZeugnis, lQV, lBestanden);
  QString found;
  bool hit = false;
  // Records are numbered from 1, and the loop stops at the first hit, so among entries sharing a
  // key the lowest record number wins.
  for (quint32 rec = 1; rec <= last && !hit; ++rec) {
    table->goTo(rec);
    // An entry marked deleted (a deletion whose packing failed) serves no more.
    if (table->deleted()) continue;
    if (table->getString(QStringLiteral("FACHB")) + table->getString(QStringLiteral("ART")) == key) {
      // The file name is trimmed because the stored field may carry trailing blanks; "Z322.dotx
      // " is returned as "Z322.dotx".
      found = table->getString(QStringLiteral("DATEI")).trimmed();
      hit = true;
    }
  }
  // The table is closed before any box or file check, so it is not held open while the user reads
  // a message.
  table->close();
  G().GOVORLAGEN.reset();

  if (!hit) {
    const int trade = G().GCBERUF.toInt();
    // GCBERUF as a number from 1 to the list's size picks the 1-based entry of GABERUFE, so "3"
    // shows GABERUFE.at(2). Any other code is shown as it stands.
    const QString tradeName = trade >= 1 && trade <= G().GABERUFE.size() ? G().GABERUFE.at(trade - 1) : G().GCBERUF;
    const QString kind = !lZeugnis ? QStringLiteral("Niederschrift")
                                   : (lQV && !lBestanden ? QStringLiteral(" Zeugnis (nicht bestanden)") : QStringLiteral("Zeugnis"));
    hinweis(oOwner, QStringLiteral("Hinweis"),
            QStringLiteral("Für den Fachbereich ") + tradeName + QStringLiteral(" ist für die Druckart") + kCrLf +
                (lQV ? QStringLiteral("Teil 2") : QStringLiteral("Teil 1")) + QStringLiteral(" ") + kind + kCrLf +
                QStringLiteral("keine Vorlagen-Datei vorhanden !"));
    return QString();
  }
  // The box says where the templates are looked for, so that a fresh installation
  // (no "Formular" folder yet) knows where to put them.
  const QString folder = QDir::toNativeSeparators(VORLAGENPFAD());
  // Built once and used both for a name that is not bare and for a file that is not found.
  const QString missing = QStringLiteral("Kann die Dokumentenvorlage ") + kCrLf + found + kCrLf +
                          QStringLiteral("nicht finden. Abbruch!") + kCrLf + kCrLf +
                          (os::isFolderPath(VORLAGENPFAD())
                               ? QStringLiteral("Die Vorlagen liegen im Ordner ") + folder
                               : QStringLiteral("Der Ordner für die Vorlagen fehlt: ") + folder);
  // The name is checked before it is joined to the folder, so entries such as
  // "../Formular/Gut.dotx" or "..\Gut.dotx" never reach the file lookup.
  if (!VORLAGEN_NAME_OK(found)) {
    hinweis(oOwner, QStringLiteral("Fehler"), missing);
    return QString();
  }
  QString path = xbase::findFileNoCase(VORLAGENPFAD() + found);
  // An old-format entry whose twin exists is served by the twin. One without a twin is refused
  // with the old-format text only when the old file itself exists; if it is absent too, the
  // missing-file box below applies.
  if (word::isOldWordFormat(path)) {
    const QString twin = word::modernCounterpart(path);
    if (twin.isEmpty() && os::isFilePath(path)) {
      hinweis(oOwner, QStringLiteral("Fehler"), word::oldFormatMessage(path));
      return QString();
    }
    if (!twin.isEmpty()) path = twin;
  }
  if (!os::isFilePath(path)) {
    hinweis(oOwner, QStringLiteral("Fehler"), missing);
    return QString();
  }
  // The result comes from readError's cache, so a file that stayed the same is not opened again
  // for the next examinee.
  if (const QString err = readError(path); !err.isEmpty()) {
    hinweis(oOwner, QStringLiteral("Fehler"), err);
    return QString();
  }
  // Only the file name of the resolved path is returned, which is the twin's name when a twin was
  // swapped in.
  return QFileInfo(path).fileName();
}

} // namespace qv
