#include "interfaces/points/pointsimport.h"

#include "grading/pagerecords.h"
#include "grading/passdecision.h"
#include "interfaces/dbfimport.h"
#include "interfaces/fieldfit.h"
#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "platform/os/datagate.h"
#include "platform/os/gatedopen.h"
#include "platform/os/files.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/paths.h"
#include "settings/strings.h"
#include "settings/tradefiles.h"
#include "platform/os/ownwork.h"
#include "platform/xbase/fileio.h"
#include "records/tasktables.h"
#include "tables/changejournal.h"
#include "tables/opendb.h"
#include "tables/tabledriver.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <map>
#include <memory>

namespace qv::points {

namespace {

QString S(const char* s) { return QString::fromUtf8(s); }
const QString kCrLf = QStringLiteral("\r\n");

// The fields the run reads of the swap-out table.
const char* const kMatchFields[] = {"AVNR", "NAME", "WH", "JAHR", "PNR", "JAHR_G", "PNR_G"};
const char* const kPart1Set[] = {"P1", "P2", "P3", "G1", "G2", "G3", "G4", "G5", "PP100", "PP", "GGW"};
const char* const kPart1Compared[] = {"PP100", "PP", "GGW"};
const char* const kPart2Set[] = {"P1_G", "P2_G", "P3_G", "G1_G", "G2_G", "G3_G", "G4_G", "G5_G", "PP_G", "GGW_G", "OK"};
const char* const kPart2Compared[] = {"PP_G", "GGW_G"};

QString text(const xbase::Table& t, const char* name) { return t.getString(QLatin1String(name)); }
QString trimmed(const xbase::Table& t, const char* name) { return text(t, name).trimmed(); }

// The numeric value of a stored points text ("30,00", "30.5", "").
double number(const QString& s) {
  QString v = s.trimmed();
  v.replace(u',', u'.');
  return v.toDouble();
}

template <std::size_t N>
bool allEqual(const xbase::Table& a, const xbase::Table& b, const char* const (&fields)[N]) {
  for (const char* f : fields)
    if (trimmed(a, f) != trimmed(b, f)) return false;
  return true;
}

template <std::size_t N>
void copySet(const xbase::Table& from, xbase::Table& to, const char* const (&fields)[N]) {
  for (const char* f : fields) to.put(QLatin1String(f), from.get(QLatin1String(f)));
}

// The part-2 set, except what the target keeps from an earlier attempt: a
// kept page, its block of weighted sums and the repeat flags stand byte for
// byte, whatever the swap-out copy holds.
void copyPart2Set(const xbase::Table& from, xbase::Table& to) {
  const QString flags = to.getString(QStringLiteral("G5_G")).left(grading::kRepeatFlags);
  QString keptPages[4];
  QString ggw = to.getString(QStringLiteral("GGW_G"));
  bool anyKept = false;
  for (int k = 1; k <= 4; ++k)
    if (grading::repeatKept(flags, k)) {
      keptPages[k - 1] = to.getString(QStringLiteral("G%1_G").arg(k));
      anyKept = true;
    }
  copySet(from, to, kPart2Set);
  if (!anyKept) return;
  QString g5g = to.getString(QStringLiteral("G5_G")).leftJustified(grading::kRepeatFlags, u' ');
  to.putString(QStringLiteral("G5_G"), flags.leftJustified(grading::kRepeatFlags, u' ') + g5g.mid(grading::kRepeatFlags));
  QString newGgw = to.getString(QStringLiteral("GGW_G")).leftJustified(grading::kGgwWidth, u' ');
  ggw = ggw.leftJustified(grading::kGgwWidth, u' ');
  for (int k = 1; k <= 4; ++k) {
    if (!grading::repeatKept(flags, k)) continue;
    to.putString(QStringLiteral("G%1_G").arg(k), keptPages[k - 1]);
    // Page 1 owns two blocks (its task rows and its discussion).
    const int column = grading::ggwBlockColumn(k, true);
    const int width = (k == 1 ? 2 : 1) * 3 * grading::kGgwValueWidth;
    newGgw = grading::replaceGgwBlock(newGgw, column, ggw.mid(column - 1, width));
  }
  to.putString(QStringLiteral("GGW_G"), newGgw);
}

// The task tables of one source folder and part, listed once per run and
// found by the text after the character 127 of their names (the cleaned
// training-contract number and ".TAB", in capitals), in listing order.
struct TableListing {
  QVector<DirEntry> all;
  QHash<QString, QVector<int>> byNumber;
};

// Closes the swap-out table and DEVUDAZI on every way out.
struct Tables {
  std::shared_ptr<xbase::Table> source;
  bool devudazi = false;
  ~Tables() {
    if (source) source->close();
    if (devudazi) DATABASECLOSE();
  }
};

} // namespace

QString pointsProtocolFile() { return G().GCTEMPPFAD + QStringLiteral("Prot_Ausl_IMP.txt"); }

bool validPeriod(const QString& period) {
  static const QRegularExpression re(QStringLiteral("^\\d{4}(SO|WI)$"));
  return re.match(period).hasMatch();
}

PointsResult runPointsImport(Window* owner, const PointsRequest& rq, const std::function<void(int)>& onWritten,
                             const std::function<bool()>& cancelled) {
  PointsResult res;
  const QString path = rq.file.trimmed();
  const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
  const QString fileName = QFileInfo(path).fileName();
  const QString base = DELEXPRESSION(fileName);
  const bool part1 = rq.partText.contains(QLatin1String("Teil1"));
  const bool part2 = rq.partText.contains(QLatin1String("Teil2"));
  const QDateTime now = base::now();
  QString& p = res.protocol;
  p = S("Protokoll zum Import von Punkten aus einer Auslagerungsdatei") + kCrLf + now.toString(QStringLiteral("dd.MM.yyyy")) +
      QStringLiteral(" Zeit:") + now.toString(QStringLiteral("HH:mm:ss")) + kCrLf + QStringLiteral("Dateiname: ") + oneLineText(path) +
      kCrLf + kCrLf;
  const auto line = [&p](const QString& l) { p += l + kCrLf; };

  // The memo file the table's header announces (".DBT" or ".FPT"), found without regard to case.
  const interfaces::MemoNeed memo = interfaces::memoFileOf(path);
  if (!memo.readable) {
    FEHLERBOX(owner, QStringLiteral("Fehler"),
              QStringLiteral("Die Import-Datei ") + fileName + S(" ist keine lesbare dBASE-Tabelle:") + kCrLf + memo.error +
                  kCrLf + S("Abbruch des Imports."));
    return res;
  }
  if (memo.needed && !memo.present) {
    FEHLERBOX(owner, QStringLiteral("Fehler"),
              QStringLiteral("Zur Import-Datei ") + fileName +
                  S(" fehlt die gleichnamige MEMO-Datei mit der Erweiterung (.DBT oder .FTP), Abbruch !"));
    return res;
  }

  Tables tables;
  QString why;
  const auto driver = xbase::driverFromName(GETDRIVER(owner, path)).value_or(defaultXbaseDriver());
  tables.source = xbase::Table::open(path, xbase::OpenOptions{driver, true, true}, &why);
  if (!tables.source) {
    FEHLERBOX(owner, QStringLiteral("Fehler"),
              QStringLiteral("Die Import-Datei ") + fileName + S(" kann nicht geöffnet werden:") + kCrLf + why + kCrLf +
                  S("Abbruch des Imports."));
    return res;
  }
  xbase::Table& s = *tables.source;
  QStringList needed;
  for (const char* f : kMatchFields) needed << QLatin1String(f);
  for (const char* f : kPart1Set) needed << QLatin1String(f);
  for (const char* f : kPart2Set) needed << QLatin1String(f);
  for (const QString& f : needed)
    if (s.fieldIndex(f) < 0) {
      FEHLERBOX(owner, QStringLiteral("Fehler"),
                QStringLiteral("Der Import-Datei ") + fileName + QStringLiteral(" fehlt das Feld ") + f +
                    S(". Abbruch des Imports."));
      return res;
    }
  res.fileRecords = s.recCount();
  // A header that counts fewer records than the file holds: the rest is not read, and the protocol says so.
  if (const qint64 held = s.recordsInFile(); held > res.fileRecords)
    line(interfaces::uncountedRecordsNote(held, res.fileRecords));

  tables.devudazi = OPENDB(QStringLiteral("DEVUDAZI"));
  if (tables.devudazi) {
    xbase::Table& t = *G().GODEVUDAZI;
    t.setOrder(QStringLiteral("INAVNR"));
    if (res.fileRecords == 0 || s.fieldIndex(QStringLiteral("AVNR")) != t.fieldIndex(QStringLiteral("AVNR"))) {
      FEHLERBOX(owner, QStringLiteral("Fehler"),
                S("Die Import-Datei ist leer oder passt nicht zur Prüflingsdatei ! Abbruch des Imports."));
      return res;
    }
    res.ran = true;
    G().GLABBRUCH = false;
    bool asked = false, copying = true;
    const int avnrWidth = t.fieldDef(t.fieldIndex(QStringLiteral("AVNR"))).length;
    const QString sub = QStringLiteral("Tabellen/") + G().GCBERUF + u'_' + TAB_BERUF() + u'/';
    std::map<QString, TableListing> listings;  // held by address while a row is taken
    const auto listing = [&listings](const QString& part, const QString& period, const QString& from) -> const TableListing& {
      const QString id = part + u'|' + from;
      auto it = listings.find(id);
      if (it == listings.end()) {
        TableListing l;
        l.all = HOLETABELLEN(part, period, from);
        for (int i = 0; i < l.all.size(); ++i) {
          const QString up = l.all[i].name.toUpper();
          const int del = int(up.lastIndexOf(QChar(127)));
          if (del >= 0) l.byNumber[up.mid(del + 1)].append(i);
        }
        it = listings.emplace(id, std::move(l)).first;
      }
      return it->second;
    };
    // The examinees go in batches, each batch as one noted change (their
    // points and pass flags, one record image each, and their task tables,
    // copied beside their names): a stop anywhere leaves every examinee with
    // his old points and old tables or his new points and new tables, and a
    // batch costs one note and one sync of each folder it touched. A batch
    // stays well inside a note's bound (its table's records and 64 more,
    // eight moves a record and 512 more). The records of a batch stay locked
    // until it is taken; an examinee whose record or task table the batch
    // already holds starts the next one (he sees what the batch wrote).
    constexpr int kBatchExaminees = 64;
    constexpr qsizetype kBatchMoves = 512;
    // The run holds the folders it copies from and into, each opened once
    // (the target made by PFADPRUEF first); an invalid one stays invalid.
    std::map<QString, os::Folder> held;
    const auto folderOf = [&held](const QString& path) -> const os::Folder& {
      auto it = held.find(path);
      if (it == held.end()) it = held.emplace(path, os::Folder::open(path)).first;
      return it->second;
    };
    // A line of a row's tables, or a table to copy (from the folder from into
    // the folder into under its own name), in the order of the lines.
    struct TableStep {
      QString line;
      int part = -1;  // 0, 1: a copy of the first or the second period's table
      const os::Folder* from = nullptr;
      const os::Folder* into = nullptr;
      QString to, name;
    };
    // A matched row: its tables are copied and its lines said when its batch
    // is taken.
    struct BatchRow {
      QString head;  // the protocol's text before its result line
      QString who, note, why;
      bool locked = false, stored = false, part1Set = false, part2Set = false, noted = false;
      std::vector<TableStep> tables;
      QStringList tableLines;
      int copied[2] = {0, 0};
    };
    std::unique_ptr<tables::ChangeNote> change;
    QVector<BatchRow> batch;
    QSet<quint32> batchRecords;
    QSet<QString> batchTables;  // final names relative to the data path
    QString pending;            // the protocol's text since the last matched row
    const auto say = [&pending](const QString& l) { pending += l + kCrLf; };
    const auto takeBatch = [&] {
      // The working copies beside their final names, announced in one write
      // of the private record before the first is made.
      os::OwnWork copies;
      QStringList targets;
      for (const BatchRow& r : batch)
        for (const TableStep& c : r.tables)
          if (c.part >= 0) targets << c.into->shownOf(QFile::encodeName(c.name));
      if (!targets.isEmpty()) copies.announceCopies(targets);
      for (BatchRow& r : batch)
        for (const TableStep& c : r.tables) {
          if (c.part < 0) {
            r.tableLines << c.line;
            continue;
          }
          const QByteArray name = QFile::encodeName(c.name);
          const QString working = records::copyBeside(*c.from, name, *c.into, name, copies);
          if (working.isEmpty()) {
            r.tableLines << QStringLiteral("Tabelle ") + c.name + S(" konnte nicht kopiert werden !");
            continue;
          }
          change->replace((c.to + working).mid(G().GCDATENPFAD.size()), (c.to + c.name).mid(G().GCDATENPFAD.size()));
          r.noted = true;
          ++r.copied[c.part];
          r.tableLines << QStringLiteral("Tabelle ") + c.name + S(" an Zielverzeichnis übergeben.");
        }
      copies.dropUntakenCopies();
      bool noted = true, applied = true;
      QString noteWhy;
      if (change && !change->isEmpty()) {
        noted = change->write(t, &noteWhy);
        applied = noted && change->apply(t) == tables::ChangeOutcome::Applied;
      }
      t.unlock();
      // Noted: the next holder of the table finishes it; else nothing was
      // written and the copies beside go. A stopped program does nothing
      // more: what it left, a copy it could not finish included, stays
      // recorded for the next start.
      const bool stopped = xbase::detail::writesStoppedForTests();
      if (stopped || (!applied && noted)) {
        copies.keep();
      } else if (!applied) {
        for (const tables::NotedMove& m : change->content().moves) os::removeFile(G().GCDATENPFAD + m.from);
      }
      for (BatchRow& r : batch) {
        p += r.head;
        if (!applied && r.noted) {
          if (r.stored) r.why = noteWhy.isEmpty() ? S("die Änderung wird beim nächsten Öffnen abgeschlossen") : noteWhy;
          r.stored = false;
          r.tableLines = QStringList{S("Die Tabellen des Prüflings wurden nicht übergeben.")};
        } else {
          res.tables1 += r.copied[0];
          res.tables2 += r.copied[1];
        }
        if (!r.locked) {
          line(r.who + S(" gefunden, Datensatz gesperrt ! Keine Punkte an die Zieldatei übergeben."));
        } else {
          bool written = false;
          if (!r.stored && (r.part1Set || r.part2Set)) {
            r.note += S("(Datensatz konnte nicht geschrieben werden: ") + r.why + QStringLiteral(") ");
          } else {
            if (r.part1Set) ++res.part1Sets;
            if (r.part2Set) ++res.part2Sets;
            written = r.part1Set || r.part2Set;
          }
          if (written) {
            ++res.written;
            line(r.who + QStringLiteral(" gefunden, ") + r.note + S("Punkte an die Zieldatei übergeben."));
          } else {
            line(r.who + S(" gefunden, keine Punkte an die Zieldatei übergeben.") + r.note);
          }
        }
        if (onWritten) onWritten(res.written);
        ++res.found;
        for (const QString& l : r.tableLines) line(l);
      }
      p += pending;
      pending.clear();
      batch.clear();
      batchRecords.clear();
      batchTables.clear();
      change.reset();
    };
    for (const quint32 recno : rq.records) {
      if (!s.goTo(recno) || s.eof()) continue;
      // The values of the swap-out table that reach the protocol or look up a
      // record: control characters become blanks and are noted, as in every
      // import's protocol, so that no value breaks a line.
      QStringList controls;
      const auto value = [&s, &controls](const char* field) {
        QString v = text(s, field);
        QStringList kinds;
        if (blankControls(v, false, &kinds) > 0) controls << interfaces::controlNote(QLatin1String(field), kinds, v.trimmed());
        return v.trimmed();
      };
      const QString avnr = value("AVNR"), name = value("NAME"), pp = value("PP"), ppG = value("PP_G");
      const QString periods[2] = {value("JAHR"), value("JAHR_G")};
      for (const QString& note : controls) pending += note;
      const QString who = QStringLiteral("AVNummer ") + avnr + QStringLiteral(" ** ") + name;
      // The whole number: 123 does not find 1234.
      t.seek(avnr.leftJustified(avnrWidth, u' ', true));
      quint32 matched = 0;
      int visited = 0;
      for (bool on = t.found(); on && !t.eof() && trimmed(t, "AVNR") == avnr; on = t.skip(1)) {
        ++visited;
        if ((part1 && t.getLogical(QStringLiteral("ZU1"))) || (part2 && t.getLogical(QStringLiteral("ZU2")))) continue;
        if (trimmed(t, "WH") != trimmed(s, "WH")) continue;
        if (part1 && (trimmed(t, "JAHR") != trimmed(s, "JAHR") || trimmed(t, "PNR") != trimmed(s, "PNR"))) continue;
        if (part2 && (trimmed(t, "JAHR_G") != trimmed(s, "JAHR_G") || trimmed(t, "PNR_G") != trimmed(s, "PNR_G"))) continue;
        matched = t.recNo();
        break;
      }
      if (!matched) {
        if (visited > 0) {
          say(QString::number(visited) + QStringLiteral(" Datensätze mit AVNummer ") + avnr + QStringLiteral(" ** ") + name +
              S(" zwar gefunden, aber darin keine inhaltlich identischen Daten."));
          say(S("Möglicherweise wurde auf dem Rechner der Punkteerfassung eines der folgenden Felder geändert. * "
                "Zeitraum T1/T2, Prüfnummer T1/T2, WiederholerKZ *"));
        } else {
          say(who + S(" nicht im Datenbestand der Zieldatei gefunden !"));
        }
        if (cancelled && cancelled()) break;
        continue;
      }
      // The examinee's task tables, named "..._" + key + ".TAB" (key from the matched record).
      t.goTo(matched);
      const QString key = cleanNameText(trimmed(t, "NAME") + QChar(127) + trimmed(t, "AVNR"));
      const QString ending = (u'_' + key + QStringLiteral(".TAB")).toUpper();
      const QString tail = ending.mid(ending.lastIndexOf(QChar(127)) + 1);
      struct Listed {
        QString from, to;
        const TableListing* listing = nullptr;
        QVector<int> files;
      };
      Listed listed[2];
      bool heldByBatch = batchRecords.contains(matched);
      for (int k = 0; k < 2; ++k) {
        const QString& period = periods[k];
        if (period.isEmpty() || !validPeriod(period)) continue;
        Listed& l = listed[k];
        l.from = folder + period + u'_' + base + u'/' + sub;
        l.to = G().GCDATENPFAD + period + u'/' + sub;
        l.listing = &listing(QString::number(k + 1), period, l.from);
        for (const int i : l.listing->byNumber.value(tail))
          if (l.listing->all[i].name.toUpper().endsWith(ending)) {
            l.files << i;
            heldByBatch = heldByBatch || batchTables.contains((l.to + l.listing->all[i].name).mid(G().GCDATENPFAD.size()));
          }
      }
      if (heldByBatch) takeBatch();
      t.goTo(matched);

      BatchRow row;
      row.who = who;
      if (!change) {
        change = std::make_unique<tables::ChangeNote>(G().GCDATENPFAD, QStringLiteral("DEVUDAZI"), S("Punkte-Übernahme"));
      }
      batchRecords.insert(matched);
      // Held until the batch is taken (the locks of a batch go together).
      row.locked = LOCK(owner, &t, QStringLiteral("R"));
      if (row.locked) {
        QByteArray before, after;
        QString& note = row.note;
        row.stored = t.stageUpdate([&](xbase::Table& t) {
          if (number(text(s, "PP")) <= 0) {
            note = QStringLiteral("(T1-Summe ist 0)");
          } else if (allEqual(t, s, kPart1Compared)) {
            note = QStringLiteral("(T1-Summe [") + pp + S("] keine Änderung)");
          } else {
            copySet(s, t, kPart1Set);
            note = QStringLiteral("T1-Eintrag [") + trimmed(t, "PP") + QStringLiteral("] ");
            row.part1Set = true;
            if (ERGEBNISOKIMPORT(owner, matched)) note += QStringLiteral("(Bestanden-Berechnung 1) ");
          }
          if (number(text(s, "PP_G")) <= 0) {
            note += QStringLiteral("(T2-Summe ist 0)");
          } else if (allEqual(t, s, kPart2Compared)) {
            note += QStringLiteral("(T2-Summe [") + ppG + S("] keine Änderung)");
          } else {
            copyPart2Set(s, t);
            note += QStringLiteral("T2-Eintrag [") + trimmed(t, "PP_G") + QStringLiteral("] ");
            row.part2Set = true;
            if (ERGEBNISOKIMPORT(owner, matched)) note += QStringLiteral("(Bestanden-Berechnung 2) ");
          }
          return true;
        }, &before, &after);
        row.why = t.lastError();
        if (row.stored) {
          change->change(matched, before, after);
          row.noted = true;
        }
      }

      for (int k = 0; k < 2; ++k) {
        const QString& period = periods[k];
        if (period.isEmpty()) continue;
        if (!validPeriod(period)) {
          row.tables.push_back({QStringLiteral("Zeitraum >") + period + S("< ist ungültig, keine Tabellen übernommen.")});
          continue;
        }
        const Listed& l = listed[k];
        for (const int i : l.files) {
          const DirEntry& e = l.listing->all[i];
          if (!held.count(l.to) && !PFADPRUEF(owner, l.to)) {
            // The protocol names why (a link at the trade folder, say).
            const QString link = os::refuseLinkOnTheWay(l.to);
            say(QStringLiteral("Tabelle ") + e.name + S(" konnte nicht kopiert werden !") +
                (link.isEmpty() ? QString() : QStringLiteral(" ") + link));
            continue;
          }
          const os::Folder& into = folderOf(l.to);
          // A task table a change left standing holds is neither overwritten nor made (its box names the change).
          if (!tables::heldFile(t, (l.to + e.name).mid(G().GCDATENPFAD.size())).isEmpty()) {
            row.tables.push_back({QStringLiteral("Tabelle ") + e.name + S(" gehört zu einer unterbrochenen Änderung, keine Kopie erfolgt.")});
            continue;
          }
          if (!asked && into.valid() && into.has(QFile::encodeName(e.name))) {
            asked = true;
            copying = desktop::askYesNo(
                widgetOf(owner), QStringLiteral("Achtung"),
                S("Die Prüflingstabelle\r\n") + e.name + S("\r\nist bereits auf dem Zielpfad vorhanden!\r\n"
                                                         "Sie haben die Wahl, alle vorhandenen Tabellen zu überschreiben (JA),\r\n"
                                                         "oder den Tabellen-Kopiervorgang mit (NEIN) abzubrechen.\r\n\r\n"
                                                         "Soll jede vorhandene Tabelle überschrieben werden ?"));
          }
          if (!copying) {
            row.tables.push_back({QStringLiteral("Tabelle ") + e.name + S(" bereits im Zielverzeichnis vorhanden. Keine Kopie erfolgt.")});
          } else if (!into.valid()) {
            row.tables.push_back({QStringLiteral("Tabelle ") + e.name + S(" konnte nicht kopiert werden !")});
          } else {
            row.tables.push_back({QString(), k, &folderOf(l.from), &into, l.to, e.name});
            batchTables.insert((l.to + e.name).mid(G().GCDATENPFAD.size()));
          }
        }
        if (!l.listing->all.isEmpty() && cancelled && cancelled()) break;
      }
      row.head = std::move(pending);
      pending.clear();
      batch.push_back(std::move(row));
      if (batch.size() >= kBatchExaminees || batchTables.size() >= kBatchMoves) takeBatch();
      if (cancelled && cancelled()) break;
    }
    takeBatch();
  }
  G().GLABBRUCH = false;
  p += kCrLf + QStringLiteral("Es wurden ") + QString::number(res.found) + QStringLiteral(" von ") +
       QString::number(res.fileRecords) + S(" eingelesenen Datensätzen gefunden.") + kCrLf;
  line(QStringLiteral("Davon wurden ") + QString::number(res.written) + S(" Ziel-Datensätze bearbeitet."));
  line(QStringLiteral("Darin sind >") + QString::number(res.part1Sets) + QStringLiteral("< Teil1 Ergebnisse und >") +
       QString::number(res.part2Sets) + S("< Teil2 Ergebnisse eingetragen worden."));
  line(QStringLiteral("Es wurden ") + QString::number(res.tables1) + S(" zugehörige Teil1-Tabellen übernommen."));
  line(QStringLiteral("Es wurden ") + QString::number(res.tables2) + S(" zugehörige Teil2-Tabellen Übernommen."));
  p += kCrLf;
  line(S("Hinweis: Erfassungs-Punkte werden nur übernommen, wenn die Punktesumme im QV-Programm des Erfassungs-Rechners "
         "berechnet wurde."));
  line(S("Die Berechnung findet in Teil 1 nur bei kpl. ausgefüllten Feldern aller Anforderungen statt (alle TABS grün)."));
  line(S("Die Berechnung findet in Teil2 bereits nach kpl. Erfassung des theoretischen Teils statt."));
  if (!tables.devudazi) res.ran = true;
  return res;
}

} // namespace qv::points
