#include "shell/reindex.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include "dialogs/dlgfeedback.h"
#include "dialogs/infomle_wnd.h"
#include "platform/desktop/pump.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "tables/datpruef.h"
#include "tables/folgenummer.h"
#include "tables/changejournal.h"
#include "tables/opendb.h"
#include "tables/packlater.h"
#include "tables/rebuildjournal.h"
#include "tables/stoppedcopies.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace qv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Menu reduced and hourglass for the life of a rebuild; on every way out the
// arrow, the closing status text and the whole menu come back.
class RebuildScope {
public:
  explicit RebuildScope(ShellServices& shell) : shell_(shell) {
    shell_.HAUPTMENUE(false);
    shell_.SETBUSYPOINTER(true);
    desktop::pumpEvents();
  }
  ~RebuildScope() {
    shell_.SETBUSYPOINTER(false);
    shell_.SETSTATUSTEXT(QStringLiteral("Ende der Indizierung"));
    shell_.HAUPTMENUE(true);
  }

private:
  ShellServices& shell_;
};

QString tagFile(const QString& tag) {
  return G().GCDATENPFAD + tag + xbase::tagExtension(defaultXbaseDriver());
}

bool tagFileExists(const QString& tag) { return os::pathExists(xbase::findFileNoCase(tagFile(tag))); }

void showReport(ShellServices& shell, const QString& text) {
  INFOMLE_WND report(shell.shellWindow());
  if (report.SETUP(text)) report.SHOW();
  else report.ENDDIALOG();
}

// Index files of the default driver in the data path that belong to no tag.
void eraseForeignIndexFiles() {
  const QString ext = xbase::tagExtension(defaultXbaseDriver());
  QSet<QString> tags;
  for (const TagSpec& t : INDEXTAGS()) tags.insert(t.name + ext);
  const QString folder = G().GCDATENPFAD;
  for (const QString& f : os::listNames(folder))
    if (f.toUpper().endsWith(ext) && !tags.contains(f.toUpper())) os::removeFile(QDir(folder).filePath(f));
}

// Packs one table (exclusive) and builds the chosen tags in one walk;
// answers the number of tags that could not be built. nullopt: the table
// could not be opened (its tag files stay as they were).
// *waited: its pack waits for a change left standing.
std::optional<int> rebuildTable(ShellServices& shell, const QString& table, const QString& caption, const QString& cTag,
                                const QStringList& alsoWhenMissing, bool* waited) {
  const QString tableFile = G().GCDATENPFAD + table + QStringLiteral(".DBF");
  if (!OPENDB(table, false, true, false)) return std::nullopt;
  TableSlot& slot = table == u"DEVUDAZI" ? G().GODEVUDAZI : G().GOPRUEFER;
  struct CloseSlot {
    TableSlot& s;
    ~CloseSlot() {
      if (s) s->close();
      s.reset();
    }
  } closeAtEnd{slot};
  xbase::Table& t = *slot;
  // Ours alone now: what a stopped rebuild left beside its files goes.
  tables::removeRebuildLeftovers(G().GCDATENPFAD, table);

  DLGFEEDBACK progress(shell.shellWindow());
  progress.CAPTION(caption);
  progress.CANCEL(false);
  progress.show();

  const QVector<TagSpec> specs = INDEXTAGS(table);
  // Records a pack removes renumber the rest: then every tag is built anew.
  const quint32 count = t.recCount();
  bool anyDeleted = false;
  for (quint32 r = 1; r <= count && !anyDeleted; ++r) anyDeleted = t.goTo(r) && t.deleted();
  // A change left standing names records by number: the pack waits for it (a
  // later start runs it), the tags are built on the table as it stands.
  if (const QString waits = anyDeleted ? tables::packWaits(t) : QString(); !waits.isEmpty()) {
    INFOBOX(nullptr, QStringLiteral("Hinweis"), waits);
    anyDeleted = false;
    *waited = true;
  }
  QVector<TagSpec> build;
  for (const TagSpec& s : specs)
    if (cTag.isEmpty() || anyDeleted || s.name == cTag || (alsoWhenMissing.contains(s.name) && !tagFileExists(s.name)))
      build.append(s);

  if (!anyDeleted && build.isEmpty()) return 0;
  // The old tag files stay until new ones replace them: a run that cannot
  // finish (a full disk) leaves the table with the tags it had. Old files
  // under another spelling of the name are removed once the new ones stand.
  QStringList otherSpellings;
  for (const TagSpec& s : build) {
    const QString found = xbase::findFileNoCase(tagFile(s.name));
    if (found != tagFile(s.name) && os::pathExists(found)) otherSpellings << found;
  }

  QStringList files;
  std::vector<xbase::TagDefinition> defs;
  for (const TagSpec& s : build) {
    files << tagFile(s.name);
    defs.push_back({G().GCDATENPFAD + s.name, s.expression});
  }
  const QString text = QStringLiteral("Erstelle Index ") + files.join(QStringLiteral(", ")) + QStringLiteral(" in ") + tableFile;
  const quint32 records = t.recCount();
  progress.COUNT(records);
  progress.UPDATETEXT(text, QString::number(records));
  shell.SETSTATUSTEXT(text);
  // The bar moves in whole per cent: the dialog hears of every 256th record
  // (and the last), which lets its events run without costing a pass per record.
  quint32 step = 0;
  bool going = true;
  auto stepped = [&](qint64, qint64) {
    if (step == 0) tables::reorgStep(QStringLiteral("building"));
    if ((++step & 0xFF) == 0 || step == records) going = progress.UPDATEBAR(step);
    return going;
  };
  // With deleted records the pack and the tags go in one walk: the tags are
  // taken from the packed records, and the tag files replace theirs only
  // after the packed table file has replaced the old one.
  // The swap of the table file and the tag files is noted before its first
  // rename: a run stopped midway is finished or undone by the next holder of
  // the table (the start-up's check), never left with tags of the old numbering.
  bool packed = false;
  tables::RebuildJournal journal(G().GCDATENPFAD, table);
  bool ok = false;
  {
    const xbase::SwapNoteScope note(
        [&journal, &t](const std::vector<xbase::BesideMove>& moves) {
          if (!journal.write(moves, &t)) return false;
          tables::reorgStep(QStringLiteral("noted"));
          return true;
        },
        [](const QString& tag) { tables::reorgStep(QStringLiteral("put ") + tag); });
    ok = anyDeleted ? t.packAndCreateTags(defs, stepped, [] { tables::reorgStep(QStringLiteral("packed")); }, &packed)
                    : t.createTags(defs, stepped);
  }
  progress.ENDDIALOG();
  if (anyDeleted && !packed) {
    FEHLERBOX(nullptr, QStringLiteral("Fehler"), QStringLiteral("Die Datei ") + tableFile + QStringLiteral(" konnte nicht gepackt werden.") + kCrLf + t.lastError());
    return int(build.size());
  }
  if (ok || packed)
    for (const QString& f : otherSpellings) os::removeFile(f);
  if (ok) {
    journal.finish();
    if (anyDeleted) tables::reorgStep(QStringLiteral("swapped"));
  }
  if (ok || build.isEmpty()) return 0;
  const QString why = t.lastError();
  // Packed, but not every tag was put in place: no tag file of the old
  // numbering may outlive the pack (the next start builds the missing ones).
  if (packed) {
    t.closeTags();
    for (const TagSpec& s : build) os::removeFile(tagFile(s.name));
  }
  FEHLERBOX(nullptr, QStringLiteral("Fehler"),
            QStringLiteral("Fehler bei Indizierung\r\nDatei ") + tableFile + QStringLiteral("\r\n") + QStringLiteral("Index ") +
                files.join(QStringLiteral(", ")) + kCrLf + why);
  return int(build.size());
}

// The report of the chain check, empty when no examinee has linked records
// (nothing to show: no window then). It ends with what the list means.
QString chainReport(const tables::ChainRows& result) {
  QString text = QStringLiteral(
      "\r\nPrüfung der Satzfolge bei Wiederholern:\r\nFeldfolge: Ausbildungsvertragsnummer | Name | Personalnummer | Zeitraum T2 | "
      "Wiederholer-Folge | Zeitraum der vorherigen Prüfung | akt.Datensatz-Nummer | vorherige Datensatznummer\r\n\r\n");
  int count = 0;
  for (qsizetype k = 0; k < result.size(); ++k) {
    const QString list = result.list(k);
    if (result.count(k) <= 1 || list.isEmpty()) continue;
    text += result.protocol(k) + kCrLf + QString(25, u'-') + kCrLf + list + QString(30, u'*') + kCrLf;
    ++count;
  }
  if (count == 0) return QString();
  return text + QStringLiteral("Es wurden ") + QString::number(count) + QStringLiteral(" Prüflinge mit verknüpften Datensätzen erkannt.") + kCrLf +
         kCrLf +
         QStringLiteral("Nach dem Neuaufbau der Indizes wurde die Reihenfolge der Datensätze von Prüflingen mit "
                        "Wiederholungsprüfungen geprüft. Je Prüfling stehen seine verknüpften Datensätze in der Folge der "
                        "Versuche, darüber, was dabei auffiel und was an ihrer Verknüpfung berichtigt wurde oder nicht berichtigt "
                        "werden konnte.") +
         kCrLf;
}

} // namespace

bool REINDEX(ShellServices& shell, bool lAsk, const QString& cTable, const QString& cTag, bool lChains) {
  Window* main = shell.shellWindow();
  if (lAsk && !FRAGEBOX(main, QStringLiteral("Anfrage"), QStringLiteral("Wünschen Sie eine erneute Indizierung ?"))) return false;
  int errors = 0;
  bool waited = false;
  {
    RebuildScope scope(shell);
    // Only files of no tag go here; a table's own tag files go once it is ours alone.
    if (cTag.isEmpty() && cTable.isEmpty()) eraseForeignIndexFiles();

    if (cTable == u"DEVUDAZI" || cTable.isEmpty()) {
      const QStringList chainTags = lChains ? QStringList{QStringLiteral("INAVNR"), QStringLiteral("INNAME"), QStringLiteral("INTIND")}
                                            : QStringList();
      const auto failed = rebuildTable(shell, QStringLiteral("DEVUDAZI"), QStringLiteral("Indiziere Datenbanken Prüfung"), cTag, chainTags, &waited);
      // A table that could not be opened kept its old tags: not rebuilt is an error.
      errors += failed.value_or(1);
      if (failed) {
        const QString requirements = ANFORDERUNGSPRUEFUNG(main);
        if (!requirements.isEmpty())
          showReport(shell, QStringLiteral("** Prüfung der Anforderungen je TAB **\r\n\r\n") + requirements + QStringLiteral("\r\n") +
                                QStringLiteral("** Starten Sie die Plausibilitätsprüfung !! **"));
        if (lChains) {
          const tables::ChainRows result = tables::checkAllChains(main);
          if (const QString report = chainReport(result); !report.isEmpty()) showReport(shell, report);
        }
      }
    }
    if (cTable == u"PRUEFER" || cTable.isEmpty())
      errors += rebuildTable(shell, QStringLiteral("PRUEFER"), QStringLiteral("Indiziere Datenbanken Prüfer"), cTag, {}, &waited).value_or(1);
  }
  if (errors > 0) {
    INFOBOX(main, QStringLiteral("Problem !"), QStringLiteral("beim Indizieren sind ") + QString::number(errors) + QStringLiteral(" Fehler aufgetreten !"));
    return false;
  }
  if (lAsk) INFOBOX(nullptr, QStringLiteral("Hinweis"), QStringLiteral("bin fix und fertig mit dem Indizieren"));
  // A pack that waited is not done: the marker and the pack's setting stay for the next start.
  const QString marker = xbase::findFileNoCase(G().GCPROGRAMMPFAD + QStringLiteral("Reindex.dat"));
  if (!waited && os::pathExists(marker)) os::removeFile(marker);
  if (const QString pack = tables::packWaitedFor(); !waited && !pack.isEmpty() && (cTable.isEmpty() || cTable == pack)) tables::packDone();
  return true;
}

void rebuildWhereMarked(ShellServices& shell) {
  if (os::isFilePath(G().GCPROGRAMMPFAD + QStringLiteral("Reindex.dat"))) shell.REINDEX(false);
  // A pack that waited for a change left standing (the duplicates' deletion,
  // the archive, a period deletion, the list's deletion) runs now; while
  // the change still stands it waits again and says why.
  else if (const QString table = tables::packWaitedFor(); !table.isEmpty())
    shell.REINDEX(false, table, QString(), false);
}

bool INDEX_PRUEF(ShellServices& shell) {
  // Every journal first, before any clean-up of working names and before
  // the user's private record forgets anything. Nothing else is read into
  // the data: a record's attempt stays as it is.
  tables::settleJournalsAtStart();
  // A tag file is trusted only when it fits its table (a run stopped by a
  // colleague's machine, or a table replaced by hand, leaves tags that point
  // at other records): every tag of a table with such a file is built anew.
  for (const QString& table : {QStringLiteral("DEVUDAZI"), QStringLiteral("PRUEFER")})
    if (!tables::staleTags(G().GCDATENPFAD, table).isEmpty()) shell.REINDEX(false, table);
  const struct {
    const char* table;
    const char* tag;
  } pairs[] = {{"DEVUDAZI", "INNR"}, {"DEVUDAZI", "INNRG2"}, {"DEVUDAZI", "INNAME"}, {"DEVUDAZI", "INAVNR"}, {"PRUEFER", "INPRNAME"}};
  for (const auto& p : pairs)
    if (!tagFileExists(QString::fromLatin1(p.tag))) shell.REINDEX(false, QString::fromLatin1(p.table), QString::fromLatin1(p.tag));
  return true;
}

} // namespace qv
