/*
 * Imports examinee rows read from a CSV file into the examinee table and writes a protocol file of
 * what happened to each row. csvLinkCheck tells whether the column links allow a run at all, and
 * csvConvert turns the linked columns into a field list and a row converter that works lazily.
 * csvImportRows runs importRows, which looks each row up by AVNR and then does one of three
 * things: it supplements or changes an existing record, it appends a new one, or it keeps it back
 * as a repeater. The repeat dialogs run only after the summary line is written. The result counts
 * are kept outside importRows, so an out-of-memory stop can still report how far the run got.
 */
#include "interfaces/csvrun.h"

#include <QDate>
#include <cmath>
#include <new>

#include "interfaces/fieldfit.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/number.h"
#include "platform/desktop/interaction.h"
#include "settings/dates.h"
#include "settings/globals.h"
#include "settings/protocol.h"
#include "settings/strings.h"
#include "tables/opendb.h"

namespace qv::interfaces {

namespace {


// A value counts as empty when it is blank text, an invalid date, a zero number or false, and any
// other type when it is invalid or null. So a 0 read from the CSV never supplements or changes a
// stored value.
bool isEmptyValue(const QVariant& v) {
  switch (v.typeId()) {
  case QMetaType::QString: return v.toString().trimmed().isEmpty();
  case QMetaType::QDate: return !v.toDate().isValid();
  case QMetaType::Double:
  case QMetaType::Int:
  case QMetaType::LongLong: return v.toDouble() == 0;
  case QMetaType::Bool: return !v.toBool();
  default: return !v.isValid() || v.isNull();
  }
}

// Gives the protocol text of a value: a date as dd.MM.yyyy, a logical as True or False, a number
// through QString::number (2.5 gives "2.5"), and any other type as its string.
QString textOf(const QVariant& v) {
  switch (v.typeId()) {
  case QMetaType::QDate: return v.toDate().isValid() ? v.toDate().toString(QStringLiteral("dd.MM.yyyy")) : QString();
  case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  case QMetaType::Double:
  case QMetaType::Int:
  case QMetaType::LongLong: return QString::number(v.toDouble());
  default: return v.toString();
  }
}

// The type of the stored value decides the comparison: text is compared trimmed (stored "Meier "
// equals row " Meier"), dates and logicals directly, and anything else as a double.
bool sameValue(const QVariant& stored, const QVariant& row) {
  if (stored.typeId() == QMetaType::QString) return stored.toString().trimmed() == row.toString().trimmed();
  if (stored.typeId() == QMetaType::QDate) return stored.toDate() == row.toDate();
  if (stored.typeId() == QMetaType::Bool) return stored.toBool() == row.toBool();
  return stored.toDouble() == row.toDouble();
}

// Accepts a decimal comma, so "12,5" gives 12.5. Text that does not parse gives 0, which
// isEmptyValue then treats as empty.
double parseNumber(const QString& text) {
  QString t = text.trimmed();
  t.replace(u',', u'.');
  return t.toDouble();
}

// Rounds to two places and writes the result with a comma: 12.3456 becomes 1234.56, rounds to
// 1235, and is written as "12,35".
QString twoPlaces(double value) {
  return QString::number(std::round(value * 100.0) / 100.0, 'f', 2).replace(u'.', u',');
}

// PP from PP100 (times 0.4) or PP100 from PP (divided by 0.4), whichever is empty.
void completePoints(xbase::Table& t) {
  // Example: with PP100 "80" and PP blank, PP becomes 80*4/10 = 32, written "32,00". With PP "32"
  // and PP100 blank, PP100 becomes 80, written "80,00". When both are set or both are blank,
  // nothing changes.
  const QString pp = t.getString(QStringLiteral("PP")).trimmed();
  const QString pp100 = t.getString(QStringLiteral("PP100")).trimmed();
  if (pp.isEmpty() && !pp100.isEmpty()) t.putString(QStringLiteral("PP"), twoPlaces(parseNumber(pp100) * 4 / 10));
  else if (pp100.isEmpty() && !pp.isEmpty()) t.putString(QStringLiteral("PP100"), twoPlaces(parseNumber(pp) * 10 / 4));
}

// A converted value written: texts fitted to their field, with the protocol
// note of what the table cannot hold.
void putValue(xbase::Table& t, const QString& field, const QVariant& value, QString* notes) {
  // Only text goes through putFitted, which adds to notes what the field could not hold; dates,
  // numbers and logicals are put as they are.
  if (value.typeId() == QMetaType::QString) putFitted(t, field, value.toString(), notes);
  else t.put(field, value);
}

// The box text for a protocol line that could not be written; it is always followed by the write
// failure and changedSoFar.
const QString kLineFailed = QStringLiteral("Kann Datensatz nicht in die Protokolldatei schreiben !");

// What the run has changed so far, for the boxes of a run the protocol can no
// longer tell of.
QString changedSoFar(const CsvRunResult& res, qsizetype selected) {
  // Example: 3 inserted out of 10 selected, with 2 updated, gives the taken-over sentence plus a
  // line about the 2 updated examinees. The updated and repeater lines appear only when their
  // counts are above zero.
  QString text = QStringLiteral("Es wurden ") + QString::number(res.inserted) + QStringLiteral(" von ") +
                 QString::number(selected) + QStringLiteral(" Prüflingen übernommen.");
  if (res.updated > 0)
    text += CRLF + QString::number(res.updated) + QStringLiteral(" vorhandene Prüflinge wurden ergänzt oder geändert.");
  if (res.repeatersCreated > 0)
    text += CRLF + QString::number(res.repeatersCreated) + QStringLiteral(" Wiederholer-Datensätze wurden zugefügt.");
  return text;
}

} // namespace

// Returns an empty text when the run may start, and otherwise the message for the first missing
// link. AVNR, NAME, STRASSE, PLZ and ORT are checked in that order, then the examination number.
QString csvLinkCheck(const QVector<CsvLinks::Column>& columns, bool autoNumbers, bool part2) {
  // A field counts as linked when any column carries its name.
  const auto linked = [&](const QString& field) {
    for (const auto& c : columns)
      if (c.fieldName == field) return true;
    return false;
  };
  static const QVector<std::pair<QString, QString>> mandatory = {
      {QStringLiteral("AVNR"), QStringLiteral("Ausbildungsvertragsnummer")},
      {QStringLiteral("NAME"), QStringLiteral("Name, Vorname")},
      {QStringLiteral("STRASSE"), QStringLiteral("Straße")},
      {QStringLiteral("PLZ"), QStringLiteral("Postleitzahl")},
      {QStringLiteral("ORT"), QStringLiteral("Wohnort")},
  };
  for (const auto& [field, label] : mandatory)
    if (!linked(field))
      return QStringLiteral("Das Datenbankfeld ") + field + QStringLiteral(" wurde nicht verknüpft !\r\nOhne ") + label +
             QStringLiteral(" ist keine Übernahme möglich.");
  // The number field is required only when automatic numbering is off: PNR_G for part 2, PNR for
  // part 1.
  if (!autoNumbers && !linked(part2 ? QStringLiteral("PNR_G") : QStringLiteral("PNR")))
    return QStringLiteral("Das Datenbankfeld Prüfnummer ") +
           (part2 ? QStringLiteral("PRN_G (für Teil 2)") : QStringLiteral("PRN (für Teil 1)")) +
           QStringLiteral(" wurde nicht verknüpft\r\noder die automatische Prüfnummern-Übernahme nicht eingeschaltet !"
                          "\r\nOhne Prüfnummer ist keine Übernahme möglich.");
  return {};
}

// Only columns linked to a table field of type D, C, M, N or L take part. out.fields and each
// converted row share one order, so value p of a row belongs to fields[p] in the run.
CsvConverted csvConvert(const QVector<CsvLinks::Column>& columns, const CsvRows& rows, const xbase::Table& table,
                        bool joinNames) {
  CsvConverted out;
  QVector<std::pair<int, char>> used;  // column and type of each linked column of a handled type
  for (int g = 0; g < columns.size(); ++g) {
    if (columns[g].fieldName.isEmpty()) continue;
    // A link to a field name the table does not have is dropped here without a message.
    const int index = table.fieldIndex(columns[g].fieldName);
    if (index < 0) continue;
    const char type = table.fieldDef(index).type;
    // Fields of any other type are left out of both the field list and the rows.
    if (!QByteArray("DCMNL").contains(type)) continue;
    used << std::pair{g, type};
    out.fields << columns[g].fieldName;
  }
  // The name column whose next column is joined to it ("Name, Vorname"), -1 when none.
  int nameColumn = -1;
  // With joinNames, the last linked NAME column that has a column after it becomes the name
  // column. The text of that next column is appended in each row.
  if (joinNames)
    for (const auto& [g, type] : used)
      if (columns[g].fieldName == u"NAME" && g + 1 < columns.size()) nameColumn = g;
  // The code page is taken once here, so the converter keeps no reference to the table.
  const base::CodePage codePage = table.codePage();
  // The rows as read are shared, not copied; each row is converted when the
  // preview shows it or the run writes it.
  out.rows = CsvValueRows(rows.size(), [rows, used, nameColumn, codePage](qsizetype r) {
    // Rows can have fewer fields than the header; the joined column is read only when the row
    // reaches it.
    const int rowSize = rows.fieldCount(r);
    QVector<QVariant> values;
    values.reserve(used.size());
    for (const auto& [g, type] : used) {
      const QString cell = rows.field(r, g).toString();
      switch (type) {
      // Dates go through XSTRING2DATE; an unreadable date is invalid and so counts as empty in the
      // run.
      case 'D': values << QVariant(XSTRING2DATE(cell)); break;
      case 'N': values << QVariant(parseNumber(cell)); break;
      case 'L': {
        const QString up = base::upperText(cell.trimmed());
        // The trimmed and uppercased cell must be T, TRUE, JA or OK; otherwise the cell as read
        // must be exactly "1". Anything else gives false.
        values << QVariant(up == u"T" || up == u"TRUE" || up == u"JA" || up == u"OK" || cell == u"1");
        break;
      }
      default: {
        QString text = cell.trimmed();
        // Example: "Meier" with "Anna" in the next column becomes "Meier, Anna". An empty next
        // cell leaves the name alone.
        if (g == nameColumn && g + 1 < rowSize && !rows.field(r, g + 1).trimmed().isEmpty())
          text += QStringLiteral(", ") + rows.field(r, g + 1).trimmed().toString();
        // As the table will hold it: "€" as "EUR", typographic quotes and dashes plain.
        values << QVariant(plainForCodePage(text, codePage));
      }
      }
    }
    return values;
  });
  return out;
}

// Example: "12" and " 31 " are marks. "1" is too short, "40" fails the digit test, and "2x" fails
// because it does not parse to a number above zero.
bool isRepeatMark(const QString& wh) {
  const QString t = wh.trimmed();
  // A one-character mark is no mark: the second digit names the repetition.
  if (t.size() < 2 || parseNumber(t) <= 0) return false;
  // Both of the first two characters must be 1, 2 or 3.
  const auto digit = [](QChar c) { return c == u'1' || c == u'2' || c == u'3'; };
  return digit(t[0]) && digit(t[1]);
}

namespace {

// The run; res holds how far it got also when it ends by an exception.
CsvRunResult importRows(desktop::Window* owner, xbase::Table* table, const QStringList& fields,
                        const CsvValueRows& selected, const CsvRunOptions& o, const QString& tempPath,
                        const RepeatDialog& repeatDialog, const std::function<bool()>& cancelled,
                        const CsvRunHooks& hooks, CsvRunResult& res) {
  // One time for the whole run. The protocol name, its header, and DATUM and TINDEX of every new
  // record all use it, so the records of one run share the same stamp.
  const QDateTime started = base::now();
  // The name carries the start time to the second and _T1 or _T2, so a second run in the same
  // second would reuse the name.
  res.protocol = tempPath + QStringLiteral("Prot_CSV_IMP_") + started.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                 (o.part2 ? QStringLiteral("_T2") : QStringLiteral("_T1")) + QStringLiteral(".txt");
  // The count in the header is o.rowCount when it is not negative, else the number of selected
  // rows.
  const QString header = QStringLiteral("Protokoll zum CSV-Import\r\n") +
                         started.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" Zeit:") +
                         started.toString(QStringLiteral("HH:mm:ss")) + CRLF + QStringLiteral("Importierte Datei: ") +
                         o.fileName + CRLF + CRLF + QStringLiteral("Prüfzeitraum Teil1:") + o.period1 + CRLF +
                         QStringLiteral("Prüfzeitraum Teil2:") + o.period2 + CRLF +
                         QString::number(o.rowCount < 0 ? selected.size() : o.rowCount) +
                         QStringLiteral(" Prüflinge einlesebereit.\r\n\r\n");
  // The protocol stays open for the run; every line reaches the file at once.
  WriteStream protocol;
  // When the protocol cannot be created or its header cannot be written, the table is not touched.
  // The name is cleared so the out-of-memory path does not write to it.
  if (!protocol.open(owner, res.protocol, true, true) || !protocol.write(owner, header)) {
    desktop::infoBox(widgetOf(owner), QStringLiteral("Fehler"),
                     QStringLiteral("Kann die Protokolldatei nicht erzeugen !\r\n") + lastWriteFailure());
    res.protocol.clear();
    res.failed = true;
    return res;
  }
  // Adds CRLF to each line; a false result means the line did not reach the file.
  const auto write = [&](const QString& line) { return protocol.write(owner, line + CRLF); };
  // Without a table the run ends with noTable and failed, after the protocol header was already
  // written.
  if (!table) {
    res.failed = res.noTable = true;
    return res;
  }
  xbase::Table& t = *table;

  // The INAVNR order makes the seek below look records up by AVNR.
  t.setOrder(QStringLiteral("INAVNR"));
  // Each position is -1 when that field is not among the linked fields; the key, the name and the
  // mark are then empty.
  const int posAvnr = int(fields.indexOf(QStringLiteral("AVNR")));
  const int posName = int(fields.indexOf(QStringLiteral("NAME")));
  const int posWh = int(fields.indexOf(QStringLiteral("WH")));
  // The key is padded or cut to the AVNR field width, or to 30 when the table has no AVNR.
  // Example: with width 10, "123" is sought as "123" followed by seven blanks.
  const int avnrWidth = t.fieldIndex(QStringLiteral("AVNR")) >= 0 ? t.fieldDef(t.fieldIndex(QStringLiteral("AVNR"))).length : 30;
  // Each entry holds the record number, PNR_G and PERSNR that the repeat dialog takes after the
  // run.
  QVector<QStringList> repeaters;
  // Non-numeric text gives 0. Example: start 100, places 5, third selected row: 100 + 3 - 1 = 102,
  // written "00102". Rows that add no record still use up their number.
  const int start = o.start.trimmed().toInt();
  const int places = o.digits.trimmed().toInt();
  const QString numberField = o.part2 ? QStringLiteral("PNR_G") : QStringLiteral("PNR");

  for (int i = 0; i < selected.size(); ++i) {
    // Cancel is checked only between rows, so a row already begun is always finished and written
    // to the protocol.
    if (cancelled && cancelled()) {
      res.cancelled = true;
      break;
    }
    // n counts the selected rows from 1; the protocol, the automatic number and TINDEX all use it.
    const int n = i + 1;
    // Room for the row's protocol lines before the table is written: a disk
    // too full for them stops the run here, so that the protocol and the box
    // tell of the same records (not of one record fewer in the protocol).
    if (!protocol.reserve(owner, 1024 + 300 * qint64(t.fieldCount()))) {
      desktop::infoBox(widgetOf(owner), QStringLiteral("Fehler"),
                       kLineFailed + CRLF + lastWriteFailure() + CRLF + changedSoFar(res, selected.size()));
      res.failed = true;
      return res;
    }
    // Control characters of the file (a NUL, a line break inside a quoted
    // field) become blanks before anything reads the row: the key, the name in
    // the protocol and the stored values are the same text.
    // Converted now, as it is written: the run never holds more than this row.
    QVector<QVariant> row = selected[i];
    QString controlNotes;
    for (int p = 0; p < row.size() && p < fields.size(); ++p) {
      if (row[p].typeId() != QMetaType::QString) continue;
      QString text = row[p].toString();
      QStringList kinds;
      if (blankControls(text, textWidth(t, fields[p]) == 0, &kinds) == 0) continue;
      row[p] = text;
      controlNotes += controlNote(fields[p], kinds, text.trimmed());
    }
    // Counted before the row is handled, so an out-of-memory stop reports the row that was in
    // hand.
    ++res.goneThrough;
    const QString avnr = posAvnr >= 0 ? row[posAvnr].toString().trimmed() : QString();
    const QString rowName = posName >= 0 ? row[posName].toString() : QString();
    t.seek(avnr.leftJustified(avnrWidth, u' ', true));
    const bool found = t.found();
    // A repeat mark is read only in part 2 and only when WH is linked.
    const QString mark = (o.part2 && posWh >= 0) ? row[posWh].toString().trimmed() : QString();
    const bool repeat = !mark.isEmpty() && isRepeatMark(mark);
    QString line = QStringLiteral("Datensatz ") + QString::number(n);
    QString notes = controlNotes;  // what the table could not hold as read
    // An existing record with a repeat mark is not changed here. Its position is kept for the
    // repeat dialog after the run, and only once its protocol line is written.
    if (found && repeat) {
      line += QStringLiteral(" Ein Datensatz mit der AVNR ") + t.getString(QStringLiteral("AVNR")).trimmed() + QStringLiteral(" (") +
              t.getString(QStringLiteral("NAME")).trimmed() + QStringLiteral(") hat ein Wiederholer-Kennzeichen(") + mark +
              QStringLiteral("). Die Wiederholung muss manuell angelegt werden.");
      if (write(line))
        repeaters << QStringList{QString::number(t.recNo()), t.getString(QStringLiteral("PNR_G")).trimmed(),
                                 t.getString(QStringLiteral("PERSNR")).trimmed()};
      else {
        desktop::infoBox(widgetOf(owner), QStringLiteral("Fehler"),
                         kLineFailed + CRLF + lastWriteFailure() + CRLF + changedSoFar(res, selected.size()));
        res.failed = true;
        return res;
      }
      continue;
    }
    // A repeat mark without an earlier record is written to the protocol only; nothing is stored.
    if (!found && repeat) {
      line += QStringLiteral(" (") + rowName + QStringLiteral(") hat ein Wiederholer-Kennzeichen(") + mark +
              QStringLiteral("). Der vorherige Datensatz ist nicht vorhanden. Die Daten konnten nicht übernommen werden !");
    } else if (found) {
      // Kept so the record can be reached again after the question and for the protocol line.
      const quint32 recno = t.recNo();
      QString result;
      // Under the record lock. When the lock fails, the row changes nothing and only this text is
      // written to the protocol.
      if (!LOCK(owner, &t, QStringLiteral("R"))) {
        result = QStringLiteral("Keine Übernahme, Datensatz gesperrt !");
      } else {
        QString changes, supplements;
        QVector<std::pair<QString, QVariant>> pending;
        bool supplemented = false;
        // The supplements and the completed points reach the record in one write.
        QString supplementNotes;
        // Example: stored PLZ blank and row "12345" means PLZ is written now as a supplement.
        // Stored ORT "A" and row "B" means the change waits in pending for the question. Empty row
        // values and equal values are skipped.
        const bool stored = t.updateWith([&](xbase::Table& t) {
          for (int p = 0; p < fields.size(); ++p) {
            const QVariant stored = t.get(fields[p]);
            const QVariant& value = row[p];
            if (isEmptyValue(value) || sameValue(stored, value)) continue;
            if (isEmptyValue(stored)) {
              supplemented = true;
              putValue(t, fields[p], value, &supplementNotes);
              supplements += fields[p] + QStringLiteral(" (") + textOf(value) + QStringLiteral(") ");
            } else {
              pending << std::pair{fields[p], value};
              changes += QStringLiteral("Feld ") + fields[p] + QStringLiteral(" > ") + textOf(value) +
                         QStringLiteral(" ist ungleich > ") + textOf(stored);
            }
          }
          // The points are completed even when no field was supplemented.
          completePoints(t);
          return true;
        });
        t.unlock();
        // When this write failed, the supplements are dropped, so they are neither counted nor
        // written to the protocol.
        if (stored) {
          notes += supplementNotes;
        } else {
          supplemented = false;
          supplements.clear();
        }
        bool changed = supplemented;
        const QString added = supplements.isEmpty() ? QString() : supplements + QStringLiteral(" ergänzt.");
        // With no differing values there is no question; the line names only what was
        // supplemented.
        if (changes.isEmpty()) {
          result = QStringLiteral("Keine Übernahme. ") + added;
        } else if (desktop::askYesNo(widgetOf(owner), QStringLiteral("Anfrage"),
                                     QStringLiteral("AVNR >") + t.getString(QStringLiteral("AVNR")).trimmed() +
                                         QStringLiteral(" Prüfling >") + t.getString(QStringLiteral("NAME")).trimmed() +
                                         QStringLiteral("\r\n\r\nDie nachfolgend aufgeführten Daten haben sich geändert.\r\n\r\n") +
                                         changes + QStringLiteral("\r\n\r\nMöchten Sie diese übernehmen?"))) {
          // Returns to the kept record before the second lock, so the changes reach that record.
          t.goTo(recno);
          if (LOCK(owner, &t, QStringLiteral("R"))) {
            // The changed values in one write.
            QString changeNotes;
            const bool taken = t.updateWith([&](xbase::Table& t) {
              for (const auto& [name, value] : pending) putValue(t, name, value, &changeNotes);
              return true;
            });
            t.unlock();
            if (taken) {
              notes += changeNotes;
              changed = true;
              result = QStringLiteral("Übernahme geänderter Wert. ") + added;
            } else {
              result = QStringLiteral("Änderungen nicht übernommen: ") + t.lastError() + QStringLiteral(" ") + changes;
            }
          } else {
            result = QStringLiteral("Änderungen nicht übernommen, Datensatz gesperrt ! ") + changes;
          }
        } else {
          // When the answer is no, the differences go into the protocol and the record keeps its
          // values.
          result = changes;
        }
        // A record is counted once, whether it was supplemented, changed or both.
        if (changed) ++res.updated;
      }
      // Rereads the record so the protocol line shows its stored AVNR and name.
      t.goTo(recno);
      line += QStringLiteral(" Ein Datensatz mit der AVNR ") + t.getString(QStringLiteral("AVNR")).trimmed() + QStringLiteral(" (") +
              t.getString(QStringLiteral("NAME")).trimmed() + QStringLiteral(") ist bereits vorhanden. ") + result;
    } else {
      // The new record is filled in memory and appended whole under the file
      // lock: no other program, no failure in between and no full disk leaves
      // an empty or half-written examinee.
      const bool locked = LOCK(owner, &t, QStringLiteral("F"));
      // Without the file lock, appendWith is not called; the row gets its protocol line and the
      // run goes on.
      const bool added = locked && t.appendWith([&](xbase::Table& t) {
        // Notes gathers what putFitted could not store, for the protocol line.
        for (int p = 0; p < fields.size(); ++p) putValue(t, fields[p], row[p], &notes);
        // The automatic number fills only a number field the row left blank.
        if (o.autoNumbers && t.getString(numberField).trimmed().isEmpty())
          t.putString(numberField, QString::number(start + n - 1).rightJustified(places, u'0'));
        if (!o.extraText.trimmed().isEmpty() && t.getString(QStringLiteral("ZUSATZ")).trimmed().isEmpty())
          t.putString(QStringLiteral("ZUSATZ"), o.extraText.trimmed());
        // A read period is kept only when its uppercase text contains SO or WI; otherwise the
        // period from the options replaces it.
        for (const auto& [f, period] : {std::pair{QStringLiteral("JAHR"), o.period1}, std::pair{QStringLiteral("JAHR_G"), o.period2}}) {
          const QString v = base::upperText(t.getString(f));
          if (v.trimmed().isEmpty() || !(v.contains(u"SO") || v.contains(u"WI"))) t.putString(f, period);
        }
        t.putDate(QStringLiteral("DATUM"), started.date());
        if (t.getString(QStringLiteral("BERUF")).trimmed().isEmpty()) t.putString(QStringLiteral("BERUF"), G().GCBERUF);
        t.putLogical(QStringLiteral("VNEU"), true);
        t.putNumber(QStringLiteral("VRECNO"), 0);
        // Example: AVNR "4711" gives PERSNR "C4711_000". It is always set here, whatever the row
        // held.
        t.putString(QStringLiteral("PERSNR"), QStringLiteral("C") + t.getString(QStringLiteral("AVNR")).trimmed() + QStringLiteral("_000"));
        // Example: the 7th row gives the run stamp followed by "000007_00", unless the row brought
        // its own TINDEX.
        if (t.getString(QStringLiteral("TINDEX")).trimmed().isEmpty())
          t.putString(QStringLiteral("TINDEX"), started.toString(QStringLiteral("yyyyMMdd_HHmmss_")) +
                                                    QString::number(n).rightJustified(6, u'0') + QStringLiteral("_00"));
        completePoints(t);
        return true;
      });
      t.unlock();
      if (locked && !added) {
        // The table could not take the record (a full disk): nothing of it
        // stayed, and the rest would fail the same way.
        const QString why = t.lastError();
        write(line + QStringLiteral(" konnte nicht übernommen werden ! ") + why);
        desktop::infoBox(widgetOf(owner), QStringLiteral("Fehler"),
                         QStringLiteral("Der Import wurde abgebrochen: der Prüfling ") + rowName.trimmed() +
                             QStringLiteral(" konnte nicht in die Prüflingsdatei geschrieben werden.") + CRLF + why + CRLF +
                             changedSoFar(res, selected.size()));
        res.failed = true;
        protocol.close(owner);
        return res;
      }
      // Only an appended record counts as inserted.
      if (added) {
        ++res.inserted;
        line += QStringLiteral(" - ") + t.getString(QStringLiteral("AVNR")).trimmed() + u' ' +
                t.getString(QStringLiteral("NAME")).trimmed() + QStringLiteral(" wurde zu Teil ") +
                (o.part2 ? QStringLiteral("2 mit >") + t.getString(QStringLiteral("PP100")).trimmed() +
                               QStringLiteral("< Punkten in Teil 1")
                         : QStringLiteral("1")) +
                QStringLiteral(" übernommen.");
      } else {
        line += QStringLiteral(" konnte nicht übernommen werden !");
      }
    }
    // Each note ends with CRLF; chopped(2) drops the last one so the line does not end blank.
    if (!notes.isEmpty()) line += CRLF + notes.chopped(2);
    if (!write(line)) {
      desktop::infoBox(widgetOf(owner), QStringLiteral("Fehler"),
                         kLineFailed + CRLF + lastWriteFailure() + CRLF + changedSoFar(res, selected.size()));
      res.failed = true;
      return res;
    }
  }

  // The summary counts the inserted rows against the rows gone through, not against all selected
  // rows, so a cancelled run shows where it stopped.
  const QString summary = QStringLiteral("\r\nEinlesevorgang ") +
                          (res.cancelled ? QStringLiteral("wurde abgebrochen") : QStringLiteral("beendet")) +
                          QStringLiteral(". Es wurden ") + QString::number(res.inserted) + QStringLiteral(" von ") +
                          QString::number(res.goneThrough) + QStringLiteral(" Datensätze eingelesen.\r\n") +
                          QStringLiteral("Die Prüflingsdatenbank enthält jetzt ") + QString::number(t.recCount()) +
                          QStringLiteral(" Datensätze.\r\nPrüfen Sie die Plausibilität (Methode unter Menü 'Datenbanken') "
                                         "der eingelesenen Datensätze!");
  if (!write(summary)) {
    desktop::infoBox(widgetOf(owner), QStringLiteral("Fehler"),
                         kLineFailed + CRLF + lastWriteFailure() + CRLF + changedSoFar(res, selected.size()));
    res.failed = true;
    return res;
  }
  // Called once the summary is in the protocol, before the boxes and the repeat dialogs.
  if (hooks.afterSummary) hooks.afterSummary();
  desktop::infoBox(nullptr, QStringLiteral("FERTIG !"),
                   QString::number(res.goneThrough) + QStringLiteral(" Datensätze bearbeitet. Siehe Protokoll."));

  // The number of repeaters found, whatever the dialogs later do with them.
  res.repeaters = int(repeaters.size());
  if (!repeaters.isEmpty()) {
    desktop::infoBox(nullptr, QStringLiteral("Wiederholungsprüfung"),
                     QString::number(res.goneThrough) + QStringLiteral(" Datensätze gelesen,\r\nEs werden jetzt ") +
                         QString::number(repeaters.size()) + QStringLiteral(" Wiederholer-Datensätze zugefügt."));
    for (int k = 0; k < repeaters.size(); ++k) {
      // Without a repeat dialog, or when its set-up refused (-1), the repeater gets no protocol
      // line. Only an answer of 1 counts as created.
      const int answer = repeatDialog ? repeatDialog(repeaters[k][0], repeaters[k][1], repeaters[k][2], o.part2 ? 2 : 1) : -1;
      if (answer < 0) continue;
      if (answer == 1) ++res.repeatersCreated;
      if (!write(QStringLiteral("Dialog zu Wiederholer-Datensatz von Prüfling ") + QString::number(k + 1) +
                 QStringLiteral(" aufgerufen."))) {
        desktop::infoBox(widgetOf(owner), QStringLiteral("Fehler"),
                         QStringLiteral("Kann nicht in die Protokolldatei schreiben !") + CRLF + lastWriteFailure() + CRLF +
                             changedSoFar(res, selected.size()));
        // A failed line stops the remaining dialogs, but the closing line is still tried.
        break;
      }
    }
    if (hooks.afterRepeaters) hooks.afterRepeaters();
    if (!write(QStringLiteral("\r\nDaten von ") + QString::number(res.repeatersCreated) +
               QStringLiteral(" Wiederholern importiert.\r\n\r\nAusdrucken und überprüfen !!")))
      desktop::infoBox(widgetOf(owner), QStringLiteral("Fehler"),
                       QStringLiteral("Kann nicht in die Protokolldatei schreiben !") + CRLF + lastWriteFailure() + CRLF +
                           changedSoFar(res, selected.size()));
    if (!protocolFailedBox(owner, res.protocol))
      desktop::infoBox(nullptr, QStringLiteral("FERTIG !"),
                     QString::number(repeaters.size()) + QStringLiteral(" Wiederholer-Datensätze gelesen,\r\n") +
                         QString::number(res.repeatersCreated) + QStringLiteral(" Prüflings-Datensätze zugefügt"));
  }
  // A failure the system reports only on closing (a network share) is shown too.
  if (!protocol.close(owner)) res.failed = true;
  return res;
}

} // namespace

// res lives here, outside importRows, so the catch below still has the counts and the protocol
// name reached before memory ran out.
CsvRunResult csvImportRows(desktop::Window* owner, xbase::Table* table, const QStringList& fields,
                           const CsvValueRows& selected, const CsvRunOptions& o, const QString& tempPath,
                           const RepeatDialog& repeatDialog, const std::function<bool()>& cancelled,
                           const CsvRunHooks& hooks) {
  CsvRunResult res;
  try {
    return importRows(owner, table, fields, selected, o, tempPath, repeatDialog, cancelled, hooks, res);
  } catch (const std::bad_alloc&) {
    // Each record is appended whole or not at all (Table::appendWith), each
    // change of a record field by field under its lock: what is stored is
    // whole. The run stops and says how far it got.
    if (table) table->unlock();
    res.failed = res.outOfMemory = true;
    const QString text = QStringLiteral("Der Import wurde bei Datensatz %1 abgebrochen: der Arbeitsspeicher reichte "
                                        "nicht aus.")
                             .arg(res.goneThrough) +
                         CRLF + changedSoFar(res, selected.size());
    // Only a protocol that was created gets the note; opening or writing it may fail too, and the
    // box below is shown in any case.
    if (!res.protocol.isEmpty()) {
      WriteStream protocol;
      if (protocol.open(owner, res.protocol, true, false)) {
        protocol.write(owner, CRLF + text + CRLF);
        protocol.close(owner);
      }
    }
    desktop::infoBox(widgetOf(owner), QStringLiteral("Fehler"), text);
    return res;
  }
}

} // namespace qv::interfaces
