// Deleting examinees and the two exports of the examinee window.
#include "records/such_wnd.h"

#include "dialogs/warte_wnd.h"
#include "platform/base/codepage.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pickers.h"
#include "platform/desktop/pump.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/outputfile.h"
#include "platform/os/ownwork.h"
#include "platform/os/process.h"
#include "platform/xbase/table.h"
#include <QSet>
#include "records/tablescope.h"
#include "records/examineeexport.h"
#include "records/tasktables.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/tradefiles.h"
#include "tables/changejournal.h"
#include "tables/packlater.h"
#include "tables/folgenummer.h"
#include "tables/opendb.h"
#include "tables/tabledriver.h"
#include "weights/tasktable.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QScopedValueRollback>
#include <QLineEdit>
#include <algorithm>
#include <map>
#include <memory>
#include <unistd.h>
#include <utility>

namespace qv {

using xbase::Table;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
std::function<void()> swapOutSyncedHook;
QString S(const char* n) { return QLatin1String(n); }


int repeatNumber(const Table& t) {
  bool ok = false;
  const int n = t.getString(S("WH")).trimmed().right(1).toInt(&ok);
  return ok ? n : 0;
}

// Applies a deletion that was noted; a step it could not take is named, and
// the next start finishes the note.
void applyDeletion(Window* owner, tables::ChangeNote& note, Table& t) {
  QString protocol;
  const bool applied = note.apply(t, &protocol) == tables::ChangeOutcome::Applied;
  if (applied && protocol.isEmpty()) return;
  INFOBOX(owner, QStringLiteral("Problem"),
          (applied ? QString()
                   : QStringLiteral("Das Löschen wurde nicht ganz ausgeführt; der nächste Programmstart führt es "
                                    "zu Ende.") + kCrLf) +
              protocol.trimmed());
}

// One report for the rows a bulk run left alone because they changed
// meanwhile (or, with held, because a change left standing holds them).
void reportSkipped(Window* owner, const QStringList& skipped, bool held = false) {
  if (skipped.isEmpty()) return;
  INFOBOX(owner, QStringLiteral("Hinweis"),
          QStringLiteral("Folgende Zeilen der Liste wurden übergangen, weil ihr Datensatz ") +
              (held ? QStringLiteral("zu einer unterbrochenen Änderung gehört, die noch nicht abgeschlossen ist:")
                    : QStringLiteral("inzwischen an einem anderen Arbeitsplatz verändert wurde:")) +
              kCrLf + skipped.join(kCrLf));
}

QString rowText(const ExamineeRow& r) {
  return r[ExamineeRow::NAME].trimmed() + QStringLiteral(" (") + r.avnr() + QLatin1Char(')');
}

} // namespace

// ---------------------------------------------------------------- deletion

void SUCH_WND::PSHDEL() {
  enable(S("PSHDEL"), false);
  quint32 marked = quint32(text(S("TXT102")).trimmed().toUInt());
  if (OPENDB(QStringLiteral("DEVUDAZI"), false)) {
    records::CloseDevudazi closer;
    Table& t = *G().GODEVUDAZI;
    t.goTo(marked);
    // The examinee in the form, wherever a colleague's pack has put it.
    records::LoadedExaminee who = loaded_.recNo() == marked ? loaded_ : records::LoadedExaminee();
    if (who.isSet() ? !records::findLoaded(t, who) : !records::recordHolds(t, _CNAME, _CAVNR)) {
      t.close();
      staleNotice();
      return;
    }
    if (who.isSet()) {
      marked = who.recNo();
      loaded_.movedTo(marked);
      _NRECNO = marked;
    }
    QString prefix;
    struct Entry {
      int repeat;
      quint32 recno;
    };
    QVector<Entry> chain;
    QString kind;
    const QString avnr = t.getString(S("AVNR"));
    if (!avnr.trimmed().isEmpty()) {
      kind = t.getString(S("WH")).left(1);
      t.setOrder(S("INAVNR"));
      if (t.seek(avnr))
        for (; !t.eof() && t.getString(S("AVNR")) == avnr; t.skip()) chain.push_back({repeatNumber(t), t.recNo()});
      if (chain.size() > 1) {
        // Equal repeat numbers follow each other by record number.
        std::sort(chain.begin(), chain.end(), [](const Entry& a, const Entry& b) {
          return a.repeat != b.repeat ? a.repeat < b.repeat : a.recno < b.recno;
        });
        if (chain.last().recno != marked) {
          t.close();
          INFOBOX(this, QStringLiteral("Satzfolge"),
                  QStringLiteral("Es existieren zu diesem Prüfling weitere Datensätze.") + kCrLf +
                      QStringLiteral("Der zu löschende Datensatz ist nicht der Letzte in Folge.") + kCrLf +
                      QStringLiteral("Löschen Sie vorher den letzen Wiederholersatz."));
          return;
        }
        prefix = QStringLiteral("Sie möchten einen Wiederholer-Datensatz löschen !") + kCrLf;
      }
      t.setOrder(QString());
      t.goTo(marked);
      if (!t.getString(S("DATEI")).trimmed().isEmpty())
        prefix += QStringLiteral("Es gibt zu diesem Prüfling externe Dateien !") + kCrLf;
    }
    if (!FRAGEBOX(this, QStringLiteral("Anfrage"), prefix + kCrLf + QStringLiteral("Möchten Sie den Satz wirklich löschen ?"))) {
      t.close();
      return;
    }
    t.setOrder(QString());
    t.goTo(marked);
    // The earlier attempt's reopening and the repeat record's deletion are
    // computed first and written as one noted change: a program stopped
    // anywhere leaves both or the note that the next holder of the table
    // applies, never a reopened attempt beside its follower.
    const quint32 previous = quint32(t.getNumber(S("VRECNO")));
    const QString name = t.getString(S("NAME")), jahr = t.getString(S("JAHR")), jahrG = t.getString(S("JAHR_G"));
    const quint32 chainPrevious = chain.size() > 1 ? chain[chain.size() - 2].recno : 0;
    const bool reopen1 = kind == QLatin1String("1") || kind == QLatin1String("3");
    const bool reopen2 = kind == QLatin1String("2") || kind == QLatin1String("3");
    tables::ChangeNote note(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), QStringLiteral("Löschen eines Wiederholer-Datensatzes"));
    bool staged = true;
    QByteArray before, after;
    // The tables of a part whose period an attempt that stays shares with the
    // repeat record (a part-2 repeat keeps the part-1 period of the attempt
    // before it) bear the same names: they are that attempt's and stay.
    QSet<QString> keptTables;
    const auto tablesKey = [](const QString& part, const QString& period, const QString& namePart) {
      return part + QLatin1Char('|') + period.trimmed() + QLatin1Char('|') + namePart;
    };
    for (const quint32 r : {previous, chainPrevious == previous ? 0u : chainPrevious}) {
      if (r == 0 || r == marked || !t.goTo(r) || t.eof()) continue;
      const QString keptPart = records::tableNamePart(t.getString(S("NAME")), t.getString(S("AVNR")));
      keptTables << tablesKey(QStringLiteral("1"), t.getString(S("JAHR")), keptPart)
                 << tablesKey(QStringLiteral("2"), t.getString(S("JAHR_G")), keptPart);
      const bool both = r == previous;
      staged = staged && t.stageUpdate([&](Table& p) {
        bool ok = true;
        if (both || reopen1) ok = p.putLogical(S("ZU1"), false);
        if (both || reopen2) ok = ok && p.putLogical(S("ZU2"), false);
        return ok;
      }, &before, &after);
      if (staged) note.change(r, before, after);
    }
    staged = staged && t.goTo(marked) && t.stageUpdate([](Table& p) { return p.deleteRecord(); }, &before, &after);
    if (staged) note.change(marked, before, after);
    // The repeat record's task tables go in the same change: a program
    // stopped anywhere leaves the record with its tables or neither.
    if (staged) {
      const QString base = G().GCDATENPFAD, namePart = records::tableNamePart(name, avnr);
      records::TaskTableIndex index;
      QStringList noted;
      for (const auto& [part, period] : {std::pair{QStringLiteral("1"), jahr}, std::pair{QStringLiteral("2"), jahrG}}) {
        if (keptTables.contains(tablesKey(part, period, namePart))) continue;
        const QString dir = records::tableFolder(period);
        const QStringList files = index.tablesOf(part, period, namePart);
        if (const QString refused = index.takeRefusal(part, period); !refused.isEmpty())
          INFOBOX(this, QStringLiteral("Problem"),
                  QStringLiteral("Die Tabellen vom Prüfling") + kCrLf + name.trimmed() + kCrLf +
                      QStringLiteral("konnten nicht gelöscht werden !") + kCrLf + refused);
        for (const QString& file : files) {
          const QString rel = (dir + file).mid(base.size());
          if (!dir.startsWith(base) || noted.contains(rel)) continue;
          noted << rel;
          note.move(rel, QString());
        }
      }
    }
    QString why;
    if (staged && note.write(t, &why)) {
      applyDeletion(this, note, t);
    } else if (!why.isEmpty()) {
      INFOBOX(this, QStringLiteral("Fehler"), QStringLiteral("Der Satz wurde nicht gelöscht:") + kCrLf + why);
    }
    // A note that stays names its records by number: the table is packed
    // only once no note of it is left.
    if (const QString waits = tables::packWaits(t); !waits.isEmpty())
      INFOBOX(this, QStringLiteral("Hinweis"), waits);
    else if (!tables::changeNoted(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), &t))
      t.pack();
    t.close();
    tables::checkAllChains(this);
  }
  SETUP(true, listMode(), listPeriod(), ticked(S("CHK8")), ticked(S("CHK9")));
}

void SUCH_WND::PSHDELVIEW() { deleteRows(_ALIST); }

void SUCH_WND::deleteRows(const ExamineeRows& rows) {
  if (!FRAGEBOX(this, QStringLiteral("Anfrage"),
                QStringLiteral("Der Lösch-Vorgang entfernt alle im Listfenster angezeigten Prüflings-Datensätze mit den "
                               "zugehörigen Tabellen.") +
                    kCrLf + QStringLiteral("Er prüft nicht die Folge von Wiederholer-Datensätzen.") + kCrLf +
                    QStringLiteral("Der Vorgang ist nicht rückgängig zu machen, wenn Sie keine Datensicherung, bzw. "
                                   "Auslagerungsdatei, haben !") +
                    kCrLf + QStringLiteral("Sind alle Daten dieser Prüflinge wirklich abgearbeitet ?") + kCrLf + kCrLf +
                    QStringLiteral("Möchten Sie die im Listview angezeigten Sätze wirklich löschen ?")))
    return;
  enable(S("PSHDELVIEW"), false);
  if (OPENDB(QStringLiteral("DEVUDAZI"), false)) {
    records::CloseDevudazi closer;
    Table& t = *G().GODEVUDAZI;
    records::TaskTableIndex index;
    QStringList skipped, held;
    const QString base = G().GCDATENPFAD;
    // The examinees go in batches, each batch as one noted change (their
    // records deleted, their task tables removed): a program stopped
    // anywhere leaves every examinee with his tables or without both (the
    // next holder of the table finishes the note), and a batch costs one
    // note and one sync of each folder it touched. A note is bounded by its
    // table (every record of it and 64 more, eight moves a record and 512
    // more): a batch takes at most half of those moves, so that the tables
    // of the examinee that closes it still fit, and at most 1,024 examinees,
    // so that a note stays a few megabytes whatever the table's size.
    constexpr int kBatchExaminees = 1024;
    const qsizetype batchMoves = 4 * (qsizetype(t.recCount()) + 64);
    std::unique_ptr<tables::ChangeNote> note;
    // The batch's task tables, each noted once. A table is named twice only
    // for examinees whose name parts end in the same number (the text after
    // the last character 127, as the index finds them by it), or for both
    // parts of one examinee: the noted tables are kept by that number.
    QHash<QString, QStringList> noted;
    qsizetype moves = 0;  // the batch's noted tables
    int inBatch = 0;
    // Each period's table folder below the data path (empty: none there).
    std::map<QString, QString> relDirs;
    const auto relDirOf = [&](const QString& period) -> const QString& {
      auto it = relDirs.find(period);
      if (it == relDirs.end()) {
        const QString dir = records::tableFolder(period);
        it = relDirs.emplace(period, dir.startsWith(base) ? dir.mid(base.size()) : QString()).first;
      }
      return it->second;
    };
    // The fields read of each row, looked up once.
    const int nameAt = t.fieldIndex(S("NAME")), whAt = t.fieldIndex(S("WH")), dateiAt = t.fieldIndex(S("DATEI")),
              avnrAt = t.fieldIndex(S("AVNR")), jahrAt = t.fieldIndex(S("JAHR")), jahrGAt = t.fieldIndex(S("JAHR_G"));
    // Writes and applies the batch; false when a note stays that the rest
    // must wait for.
    const auto takeBatch = [&]() -> bool {
      if (!note) {
        t.unlock();  // a record locked but not staged
        return true;
      }
      QString why;
      if (note->write(t, &why)) {
        applyDeletion(this, *note, t);
      } else {
        INFOBOX(this, QStringLiteral("Fehler"),
                (inBatch == 1 ? QStringLiteral("Der Satz wurde nicht gelöscht:")
                              : QStringLiteral("Die %1 Sätze wurden nicht gelöscht:").arg(inBatch)) +
                    kCrLf + why);
      }
      t.unlock();
      note.reset();
      noted.clear();
      moves = 0;
      inBatch = 0;
      return !tables::changeNoted(base, QStringLiteral("DEVUDAZI"), &t);
    };
    bool waiting = false;  // a note stays: the rest waits for it
    for (const ExamineeRow& row : rows) {
      t.goTo(row.recno);
      if (!records::recordHolds(t, row)) {
        skipped << rowText(row);
        continue;
      }
      const QString name = t.getString(nameAt).trimmed();
      if (!t.getString(whAt).trimmed().isEmpty()) {
        INFOBOX(this, QStringLiteral("Hinweis"),
                QStringLiteral("Der Wiederholer-Datensatz vom Prüfling") + kCrLf + name + kCrLf +
                    QStringLiteral("kann hier in dieser Methode nicht gelöscht werden !") + kCrLf +
                    QStringLiteral("Der Vorgang ist komplex, benutzen Sie dazu die Einzelsatz-Löschung."));
        continue;
      }
      if (!t.getString(dateiAt).trimmed().isEmpty() &&
          !FRAGEBOX(this, QStringLiteral("Anfrage"),
                    QStringLiteral("Es gibt zum Prüfling > ") + name + QStringLiteral(" < externe Dateien !") + kCrLf +
                        kCrLf + QStringLiteral("Möchten Sie den Satz wirklich löschen ?")))
        continue;
      QByteArray before, after;
      const QString avnr = t.getString(avnrAt), jahr = t.getString(jahrAt), jahrG = t.getString(jahrGAt);
      // Held until its batch is taken (the locks of the batch go together).
      if (!t.lockRecord(row.recno) || !t.stageUpdate([](Table& p) { return p.deleteRecord(); }, &before, &after)) {
        (t.writeRefused(row.recno).isEmpty() ? skipped : held) << rowText(row);
        continue;
      }
      if (!note)
        note = std::make_unique<tables::ChangeNote>(base, QStringLiteral("DEVUDAZI"),
                                                    QStringLiteral("Löschen der Prüflinge der Liste"));
      note->change(row.recno, before, after);
      const QString namePart = records::tableNamePart(name, avnr);
      const qsizetype mark = namePart.lastIndexOf(weights::kAvSeparator);
      QStringList& sameNumber = noted[mark < 0 ? QString() : namePart.sliced(mark + 1)];
      for (const auto& [part, period] : {std::pair{QStringLiteral("1"), jahr}, std::pair{QStringLiteral("2"), jahrG}}) {
        const QStringList files = index.tablesOf(part, period, namePart);
        if (const QString refused = index.takeRefusal(part, period); !refused.isEmpty())
          INFOBOX(this, QStringLiteral("Problem"),
                  QStringLiteral("Die Tabellen vom Prüfling") + kCrLf + name + kCrLf +
                      QStringLiteral("konnten nicht gelöscht werden !") + kCrLf + refused);
        const QString& relDir = relDirOf(period);
        if (relDir.isEmpty()) continue;
        for (const QString& file : files) {
          const QString rel = relDir + file;
          if (sameNumber.contains(rel)) continue;  // each table noted once
          sameNumber << rel;
          note->move(rel, QString());
          ++moves;
        }
      }
      if (++inBatch >= kBatchExaminees || moves >= batchMoves) {
        if (!takeBatch()) {
          waiting = true;
          break;
        }
      }
    }
    if (!waiting) takeBatch();
    // A note that stays names its records by number: the table is packed
    // only once no note of it is left.
    if (const QString waits = tables::packWaits(t); !waits.isEmpty())
      INFOBOX(this, QStringLiteral("Hinweis"), waits);
    else if (!tables::changeNoted(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), &t))
      t.pack();
    t.close();
    reportSkipped(this, skipped);
    reportSkipped(this, held, true);
    tables::checkAllChains(this);
  }
  SETUP(true, listMode(), listPeriod(), ticked(S("CHK8")), ticked(S("CHK9")));
}

// ---------------------------------------------------------------- swap-out

QString SUCH_WND::FOLDER(const QString& start) {
  const QString from = start.isEmpty() ? G().GCPROGRAMMPFAD : start;
  desktop::FileRequest request;
  request.kind = desktop::FileRequest::Folder;
  request.caption = QStringLiteral("Export-Pfad für die Auslagerungs-Datei auswählen");
  request.directory = from;
  const QString chosen = desktop::interaction().file(this, request);
  QString c = chosen;
  while (c.endsWith(QLatin1Char(' '))) c.chop(1);
  if (c.isEmpty()) return from;
  return c.endsWith(QLatin1Char('/')) ? c : c + QLatin1Char('/');
}

void SUCH_WND::PSHAUSLAG() {
  records::SwapOutFilter f;
  f.allRecordsView = _LALL;
  f.firstName = _ALIST.isEmpty() ? QString() : _ALIST.first()[ExamineeRow::NAME];
  f.mode = listMode();
  f.year = controlAs<desktop::DatePicker>(S("DTP3"))->date().year();
  f.winter = ticked(S("CHK4"));
  f.part2 = ticked(S("CHK8"));
  f.repeaters = ticked(S("CHK9"));
  f.group = text(S("SLE12"));
  const QString N = records::swapOutName(f);
  const QString base = FOLDER(G().GCSICHPFAD);
  const QString D = base + records::exportStamp() + QLatin1Char('_') + N + QLatin1Char('/');
  if (!PFADPRUEF(this, D)) return;
  if (!FRAGEBOX(this, QStringLiteral("Anfrage"),
                QStringLiteral("Der Ordner") + kCrLf + D + kCrLf +
                    QStringLiteral("wird generiert und die gewählten Daten werden dort abgelegt.") + kCrLf +
                    QStringLiteral("Versenden Sie immer den gesamten Ordner(möglichst als ZIP-Datei).") + kCrLf + kCrLf +
                    QStringLiteral("Soll der Vorgang jetzt durchgeführt werden ?")))
    return;
  const QString T = D + N + QStringLiteral(".DBF");
  if (!OPENDB(QStringLiteral("DEVUDAZI"), true, true, false)) {  // reads by record number only
    FEHLERBOX(this, QStringLiteral("Fehler"), QStringLiteral("Datei-Öffnungs-Fehler") + kCrLf + T);
    return;
  }
  records::CloseDevudazi closer;
  Table& src = *G().GODEVUDAZI;
  // The swap-out table and its memo file are made anew in the folder D the
  // run holds (never over a file that stands there under the name) and
  // opened there exclusively; they carry the OEM code-page mark, as the
  // examinee table does.
  const os::Folder target = os::Folder::open(D);
  const QByteArray tableName = QFile::encodeName(N + QStringLiteral(".DBF"));
  const bool stood = target.valid() && target.has(tableName);
  auto out = target.valid() && !stood
                 ? Table::createIn(target, N, src.fields(), {src.driver(), true, false}, nullptr, base::CodePage::Oem850)
                 : nullptr;
  if (!out && (!target.valid() || stood || !target.has(tableName))) {
    INFOBOX(this, QStringLiteral("Problem"), QStringLiteral("Die Datei konnte nicht erzeugt werden !"));
    return;
  }
  if (!out) {  // made, but not opened
    FEHLERBOX(this, QStringLiteral("Fehler"), QStringLiteral("Datei-Öffnungs-Fehler") + kCrLf + T);
    return;
  }
  // Found once for every record; a note goes whole or its record not at all.
  const std::vector<records::FieldCopy> fields = records::fieldCopies(src, *out, true);
  int records = 0, tables1 = 0, tables2 = 0;
  QStringList skipped, cutNotes;
  ExamineeRows swapped;  // the examinees that went out whole: only these may be deleted afterwards
  {
    WarteGuard wait(this, QStringLiteral("Prüflinge auslagern") + kCrLf + QStringLiteral("bitte warten !"));
    records::TaskTableIndex index;
    const QString trade = QStringLiteral("/Tabellen/") + G().GCBERUF + QLatin1Char('_') + TAB_BERUF() + QLatin1Char('/');
    // The run holds the folders it copies from and into, each opened (and
    // made) once; the working copies beside the targets are the run's own,
    // recorded under one mark for the run.
    os::OwnWork work;
    const QScopedValueRollback recorded(os::copyRecord, &work);
    std::map<QString, os::Folder> held;
    const auto folderOf = [&](const QString& path, bool make) -> const os::Folder& {
      auto it = held.find(path);
      if (it == held.end()) {
        os::Folder f = !make || os::mkpath(path) ? os::Folder::open(path) : os::Folder();
        it = held.emplace(path, std::move(f)).first;
      }
      return it->second;
    };
    // A task table copied from the held folder from into the held folder to
    // under its own name; empty, or why it was not.
    const auto copyTable = [&](const QString& fromPath, const QString& toPath, const QString& file) -> QString {
      const auto refused = [] { return os::lastCallRefused() ? os::gateRefusalText() : QString(); };
      const os::Folder& into = folderOf(toPath, true);
      if (!into.valid()) {
        const QString why = refused();
        return why.isEmpty() ? QStringLiteral("Der Ordner konnte nicht angelegt werden.") : why;
      }
      const os::Folder& source = folderOf(fromPath, false);
      if (!source.valid()) return refused().isEmpty() ? QStringLiteral("Der Ordner ist nicht lesbar.") : refused();
      return records::copyInto(source, fromPath, file, into, toPath, file);
    };
    // The task tables of an examinee in the current record, each with the
    // folder it is copied from and the one it is copied into.
    struct TableCopy {
      int part;
      QString from, to, file;
    };
    // Found once for the batch's plan and taken again for the copies while
    // the fields they come from are unchanged.
    std::map<QStringList, std::vector<TableCopy>> found;
    const auto tableCopies = [&]() -> const std::vector<TableCopy>& {
      const QStringList from{src.getString(S("NAME")), src.getString(S("AVNR")), src.getString(S("JAHR")),
                             src.getString(S("JAHR_G"))};
      auto [it, fresh] = found.try_emplace(from);
      if (!fresh) return it->second;
      const QString namePart = records::tableNamePart(from[0], from[1]);
      for (int part = 1; part <= 2; ++part) {
        const QString& P = from[part + 1];
        if (!records::isPeriodCode(P)) continue;  // blank or not fit for a folder name
        const QString source = records::tableFolder(P);
        const QString to = D + P + QLatin1Char('_') + N + trade;
        for (const QString& file : index.tablesOf(QString::number(part), P, namePart))
          it->second.push_back({part, source, to, file});
      }
      return it->second;
    };
    // The copies of a batch of examinees are planned together: where the
    // file system gives files without a name, each is written so and takes
    // its name whole; else their working names are announced in one write
    // of the private record before the first of them is made (a copy the
    // batch does not make after all is forgotten with the next write). A
    // batch is as large as keeps the record well within its bound: the
    // record holds one batch's names and the last one's until they are
    // forgotten with the next write.
    constexpr qsizetype kBatchExaminees = 256, kBatchCopies = 1024, kBatchChars = 128 * 1024;
    qsizetype announcedUntil = 0;
    for (qsizetype i = 0; i < _ALIST.size(); ++i) {
      const ExamineeRow& row = _ALIST[i];
      if (i >= announcedUntil) {
        found.clear();  // the last batch's copies are done
        QStringList targets;
        qsizetype chars = 0;
        for (announcedUntil = i; announcedUntil < _ALIST.size() && announcedUntil < i + kBatchExaminees &&
                                 targets.size() < kBatchCopies && chars < kBatchChars;
             ++announcedUntil) {
          const ExamineeRow& next = _ALIST[announcedUntil];
          if (!src.goTo(next.recno) || !records::recordHolds(src, next)) continue;
          for (const TableCopy& c : tableCopies()) {
            targets << c.to + c.file;
            chars += targets.last().size();
          }
        }
        if (targets.isEmpty()) work.dropUntakenCopies();
        else work.announceCopies(targets, true);
      }
      src.goTo(row.recno);
      if (!records::recordHolds(src, row)) {
        skipped << rowText(row);
        continue;
      }
      // A note is swapped out whole or its examinee not at all: a record left
      // out for its note (read once, with the copy) is told by a second look.
      const bool copied = records::copyRecordByName(src, *out, fields);
      const int notiz = copied ? -1 : src.fieldIndex(S("NOTIZ"));
      if (notiz >= 0 && !src.memoStoredLength(notiz)) {
        cutNotes << rowText(row);
        continue;
      }
      if (copied) ++records;
      bool whole = copied;
      const QString name = src.getString(S("NAME"));
      for (const TableCopy& c : tableCopies()) {
        if (copyTable(c.from, c.to, c.file).isEmpty()) {
          ++(c.part == 1 ? tables1 : tables2);
        } else {
          whole = false;
          INFOBOX(this, QStringLiteral("Problem"),
                  QStringLiteral("Die Tabelle") + kCrLf + c.file + kCrLf + QStringLiteral("vom Prüfling") + kCrLf +
                      name.trimmed() + kCrLf + QStringLiteral("konnte nicht kopiert werden !"));
        }
      }
      if (whole) swapped.push_back(row);
    }
    out->close();
    src.close();
  }
  reportSkipped(this, skipped);
  if (!cutNotes.isEmpty())
    INFOBOX(this, QStringLiteral("Problem"),
            QStringLiteral("Die Notiz folgender Prüflinge kann nicht vollständig aus der Memo-Datei gelesen werden (sie "
                           "hat dort kein Ende, oder die Datei ist beschädigt); sie wurden nicht ausgelagert:") +
                kCrLf + cutNotes.join(kCrLf));
  INFOBOX(this, QStringLiteral("Fertig"),
          QStringLiteral("Es wurden ") + QString::number(records) + QStringLiteral(" Prüflings-Datensätze ausgelagert.") +
              kCrLf + QStringLiteral("Es wurden ") + QString::number(tables1) +
              QStringLiteral(" zugehörige Teil1-Tabellen ausgelagert.") + kCrLf + QStringLiteral("Es wurden ") +
              QString::number(tables2) + QStringLiteral(" zugehörige Teil2-Tabellen ausgelagert.") + kCrLf + kCrLf +
              QStringLiteral("HINWEIS: Bei Export der Daten an einen anderen Rechner muss immer der kpl. Ordner "
                             "(möglichst als ZIP-Datei)") +
              kCrLf + D + kCrLf + QStringLiteral("übergeben werden."));
  if (!FRAGEBOX(this, QStringLiteral("Anfrage"),
                QStringLiteral("Sollen die ausgelagerten Prüflinge jetzt auch in der Prüflingsdatenbank gelöscht werden ?") +
                    kCrLf + QStringLiteral("(NEIN bei Auslagerung zur Punkteerfassung auf anderem Rechner)")))
    return;
  // What went out is on the disk before the examinees go from the data path:
  // the file system of the swap-out folder synced whole (its files were
  // written without a sync of their own).
  if (!swapped.isEmpty() && ::syncfs(target.fd()) != 0) {
    FEHLERBOX(this, QStringLiteral("Fehler"),
              QStringLiteral("Die ausgelagerten Daten konnten nicht sicher auf den Datenträger geschrieben werden (") +
                  os::writeFailure(errno) + QStringLiteral(").") + kCrLf +
                  QStringLiteral("Die Prüflinge werden nicht gelöscht."));
    return;
  }
  if (swapOutSyncedHook) swapOutSyncedHook();
  deleteRows(swapped);  // an examinee left out or copied in part stays
}

void detail::setSwapOutSyncedForTests(std::function<void()> hook) { swapOutSyncedHook = std::move(hook); }

// ---------------------------------------------------------------- service export

void SUCH_WND::PSHEMAIL() {
  const QString number = text(S("SLE1")).trimmed();
  const QString name = text(S("SLE2")).trimmed();
  if (number.isEmpty()) {
    INFOBOX(this, QStringLiteral("Fehler"), QStringLiteral("Es ist keine Ausbildungsvertragsnummer erfasst !"));
    return;
  }
  const QString F = G().GCTEMPPFAD + QStringLiteral("Serv_") + records::exportStamp() + QStringLiteral(".DBF");
  const auto driver = defaultXbaseDriver();
  QString why;
  auto src = Table::open(xbase::findFileNoCase(G().GCDATENPFAD + QStringLiteral("DEVUDAZI.DBF")), {driver, false, true}, &why);
  bool done = false;
  if (src) {
    std::shared_ptr<Table> out;
    // Created as tables are by default, with the ANSI mark (no switch to OEM).
    if (Table::create(F, src->fields(), driver, &why, base::CodePage::Ansi1252)) out = Table::open(F, {driver, true, false}, &why);
    if (out) {
      src->setFilter([&number](const Table& t) { return t.getString(QStringLiteral("AVNR")).trimmed() == number; });
      done = true;
      for (src->goTop(); !src->eof(); src->skip())
        if (!records::copyRecordByName(*src, *out)) {
          done = false;
          why = out->lastError();
          break;
        }
      out->close();
    }
    src->close();
  }
  if (!done) {
    INFOBOX(this, QStringLiteral("Export für EMail an Service"),
            QStringLiteral("Der Export der Daten des Prüflings ist fehlgeschlagen !") + kCrLf + why);
    return;
  }
  callExplorer(this, G().GCTEMPPFAD);
  if (os::pathExists(F))
    INFOBOX(this, QStringLiteral("Export für EMail an Service"),
            QStringLiteral("Die Daten des Prüflings ") + name + QStringLiteral(" (AVNr. ") + number +
                QStringLiteral(") wurden für den Versand per EMail an den Service vorbereitet:") + kCrLf + F + kCrLf +
                kCrLf +
                QStringLiteral("Bitte hängen Sie die Tabelle und ihre Memo-Datei aus dem geöffneten Explorer-Fenster "
                               "von Hand an eine EMail an."));
}

} // namespace qv
