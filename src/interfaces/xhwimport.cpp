/*
 * Imports registrations into the DEVUDAZI table and writes a text protocol of each step. importRun
 * walks the registrations in order and looks each AV number up under the INAVNR order. It then
 * either appends a new record, or overwrites a stored one after asking when that record already
 * holds the import's period. Both paths fill the record through mapRegistration inside one table
 * write. mapRegistration also takes over earlier points, repetition counts, exam numbers and the
 * WiSo exemption, and collects repeaters. importRun opens their dialogs only after the table is
 * closed. The globals GLABBRUCH and GLWISOFREI are set during the run and reset by cleanUp.
 */
#include "interfaces/xhwimport.h"

#include "checks/wieder_wnd.h"
#include "grading/exact.h"
#include "grading/pagerecords.h"
#include "grading/weights.h"
#include "interfaces/fieldfit.h"
#include "interfaces/importowner.h"
#include "interfaces/xhwconvert.h"
#include "interfaces/xhwformat.h"
#include "platform/os/datagate.h"
#include "records/such_wnd.h"
#include "settings/strings.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/os/files.h"
#include "platform/xbase/table.h"
#include "settings/dates.h"
#include "settings/globals.h"
#include "settings/protocol.h"
#include "tables/opendb.h"
#include "tables/shellservices.h"
#include "settings/paths.h"

#include <QFileInfo>

namespace qv::xhw {

using grading::Exact;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// AV numbers shorter than this after trimming are skipped.
constexpr int kMinAvnrLength = 6;
constexpr int kAreas = 5;
// 1-based row number of group 1; group k's weight is read from w.rows[kWisoGroupRow - 1 + k - 1].
constexpr int kWisoGroupRow = 28;  // rows 28-30 of a part-2 weighting table: groups 1-3
// Part-2 area codes, in the order of the XHW_G carry-over text. "/PR/1" is handled apart, as the
// part-1 total.
const char* const kAreaCodes[kAreas] = {"/PR/2/1", "/PR/2/2", "/PR/3", "/PR/4", "/PR/5"};

QString six(const Exact& value) { return value.str(6, 2); }
QString num(long long n) { return QString::number(n); }

QString noQuotes(QString s) { return s.remove(u'"'); }

// A text field written; a character the table's code page cannot hold and a
// value longer than the field are named in the protocol.
void putText(xbase::Table& t, const QString& field, const QString& value, QString& buffer) {
  interfaces::putFitted(t, field, value, &buffer);
}

QString text(const xbase::Table& t, const char* field) { return t.getString(QString::fromLatin1(field)); }

// A value as its field of t holds it (control characters as blanks, cut to
// the field): protocol lines repeat no over-long value and break no line.
QString asStored(const xbase::Table& t, const char* field, const QString& value) {
  // A field with no width reported is fitted with width 0.
  const int width = interfaces::textWidth(t, QString::fromLatin1(field));
  return interfaces::fitText(value, t.codePage(), width > 0 ? width : 0).text;
}

bool appendProtocol(desktop::Window* owner, const QString& file, const QString& text) {
  // Once writing to this protocol file has failed, later appends are dropped without another box.
  if (!protocolFailure(file).isEmpty()) return false;  // reported when it failed
  if (WRITE_STREAM(owner, text, file)) return true;
  desktop::infoBox(desktop::widgetOf(owner), QStringLiteral("Fehler"),
                   QStringLiteral("Kann nicht in die Protokolldatei schreiben !\r\n") + lastWriteFailure());
  return false;
}

// One period and part held by a stored record, taken from JAHR for part 1 and JAHR_G for part 2.
struct Entry {
  QString period, part;
  quint32 recno;
};

} // namespace

// a holds, in order, the record number, two further texts, the part and the repetition. The result
// is -1 when SETUP fails, 1 when the dialog returns 1, and 0 otherwise.
int openRepeatDialog(desktop::Window* owner, const QStringList& a) {
  WIEDER_WND dialog(owner);
  if (!dialog.SETUP(a.value(0), a.value(1), a.value(2), a.value(3).toInt(), a.value(4))) return -1;
  return dialog.SHOW() == 1 ? 1 : 0;
}

// For each of the five areas, the value and a blank are written three times in a row, so the text
// holds fifteen values. An area missing from the vector counts as zero.
QString carryOverText(const QVector<QString>& areaValues) {
  QString out;
  for (int a = 0; a < kAreas; ++a) {
    const QString v = areaValues.value(a, six(Exact())) + u' ';
    out += v + v + v;
  }
  return out;
}

// PERSNR becomes "X" + AV number + "_000". TINDEX is built only when empty, from DATUM (or today),
// the current time and index padded to six digits: index 7 gives "000007".
void creationValues(xbase::Table& t, const QString& avnr, int index) {
  t.putString(QStringLiteral("PERSNR"), QStringLiteral("X") + avnr + QStringLiteral("_000"));
  t.putNumber(QStringLiteral("VRECNO"), 0);
  if (text(t, "TINDEX").trimmed().isEmpty() && t.getNumber(QStringLiteral("VRECNO")) == 0) {
    const QDate d = t.getDate(QStringLiteral("DATUM")).isValid() ? t.getDate(QStringLiteral("DATUM")) : base::today();
    t.putString(QStringLiteral("TINDEX"), d.toString(QStringLiteral("yyyyMMdd")) + u'_' +
                                              base::now().toString(QStringLiteral("HHmmss")) + u'_' +
                                              QString::number(index).rightJustified(6, u'0') + QStringLiteral("_00"));
  }
}

// Fills the current record of t from one registration and appends protocol lines to buffer;
// putText adds notes on cut or unrepresentable values. A repeater is added to repeaters with t's
// current record number in element 0.
void mapRegistration(desktop::Window* owner, xbase::Table& t, const MappingInput& in, QString& buffer,
                     QVector<QStringList>& repeaters) {
  const Registration& g = *in.registration;
  const ImportOptions& o = *in.options;
  const auto line = [&](const QString& s) { buffer += s + kCrLf; };
  const QString name = g.surname + QStringLiteral(", ") + g.firstName;
  putText(t, QStringLiteral("AVNR"), in.avnr, buffer);
  putText(t, QStringLiteral("NAME"), name, buffer);
  t.putDate(QStringLiteral("GEBDATUM"), SQLDATUM2DATE(g.birthDate));
  putText(t, QStringLiteral("STRASSE"), g.street, buffer);
  putText(t, QStringLiteral("ORT"), g.town, buffer);
  t.putString(QStringLiteral("ANREDE"), g.sex == u"1" ? QStringLiteral("Herr") : QStringLiteral("Frau"));
  putText(t, QStringLiteral("PLZ"), g.postcode, buffer);
  t.putDate(QStringLiteral("DATUM"), base::today());
  if (!g.hasCompanyAddress) line(QStringLiteral("Die Adresse des Betriebs konnte nicht gelesen werden."));
  putText(t, QStringLiteral("BETRNR"), g.companyNumber, buffer);
  putText(t, QStringLiteral("FIRMA"), g.companyName, buffer);
  t.putString(QStringLiteral("FIRMA2"), QString());
  t.putString(QStringLiteral("FINH"), QString());
  putText(t, QStringLiteral("FSTRASSE"), g.company.street + u' ' + g.company.number, buffer);
  putText(t, QStringLiteral("FPLZ"), g.company.postcode, buffer);
  putText(t, QStringLiteral("FORT"), g.company.town, buffer);

  QString period, part;
  int part1Count = 0, part2Count = 0;
  // Takeovers are only read when the registration has any. Period and part from the attempt
  // override the import options only when present and valid.
  if (!g.takeovers.isEmpty()) {
    line(num(g.takeovers.size()) + QStringLiteral(" Ablegungen im Import-Datensatz ") + num(in.index) + QStringLiteral(" gefunden."));
    QVector<QString> areas(kAreas, six(Exact()));
    if (g.hasAttempt) {
      if (!g.attemptYear.isEmpty()) {
        period = noQuotes(g.attemptYear).left(4) + noQuotes(g.attemptSeason).left(2).toUpper();
        // A period failing validPeriod is dropped, so the options' period applies below.
        if (!validPeriod(period)) period.clear();
      }
      const QString time = g.attemptTime.left(5);
      if (time == kTimePart1) part = QStringLiteral("1");
      else if (time == kTimePart2) part = QStringLiteral("2");
    }
    for (const Takeover& k : g.takeovers) {
      const Exact value = Exact::parse(k.value);
      if (k.area == u"/PR/1") {
        const QString stored = text(t, "PP100").trimmed();
        // An existing PP100 is never overwritten; a different value is only reported. PP gets 4/10
        // of the total rounded by R2, so 80 points give 32.
        if (stored.isEmpty()) {
          // Stored in the number form the part-1 save writes.
          t.putString(QStringLiteral("PP100"), grading::shareText(value));
          t.putString(QStringLiteral("PP"), grading::shareText(grading::R2(value * Exact::fraction(4, 10))));
          line(six(value) + QStringLiteral(" (") + six(value * Exact::fraction(4, 10)) + QStringLiteral(") Punkte aus T1 übernommen."));
        } else if (!(Exact::parse(stored) == value)) {
          line(QStringLiteral("Die bereits gespeicherten Punkte ") + text(t, "PP100") + QStringLiteral(" sind ungleich der Punkte ") +
               six(value) + QStringLiteral(" aus der Import-Datei. Bitte prüfen."));
        }
        ++part1Count;
      } else {
        // A takeover matching no area code is ignored without a protocol line.
        for (int a = 0; a < kAreas; ++a)
          if (k.area == QLatin1String(kAreaCodes[a])) {
            areas[a] = six(value);
            ++part2Count;
          }
      }
    }
    // XHW_G is filled only when it is empty and at least one part-2 area came in; areas not in the
    // file stay zero.
    if (text(t, "XHW_G").trimmed().isEmpty() && part2Count > 0) {
      const QString carry = carryOverText(areas);
      t.putString(QStringLiteral("XHW_G"), carry);
      line(carry + QStringLiteral(" Punkte aus T2 gelesen und in Datenfeld XHG_G importiert."));
    }
  }
  if (period.isEmpty()) period = o.period;
  if (part.isEmpty()) part = o.part;
  const long long repeat = Exact::parse(g.repeat).whole();
  if (part == u"2") {
    if (part1Count == 0) line(QStringLiteral("Keine Teil 1 Punkte zur Übernahme vorhanden."));
    if (part2Count == 0 && repeat > 0) line(QStringLiteral("Keine Teil 2 Punkte zur Übernahme vorhanden."));
  }
  if (repeat > 0) {
    const QString partText = part == u"1" ? QStringLiteral("Teil 1") : part == u"2" ? QStringLiteral("Teil 2") : QString();
    if (!partText.isEmpty()) line(g.repeat + QStringLiteral(". Wiederholung in ") + partText + QStringLiteral(" wird durchgeführt."));
    const QString wh = text(t, "WH").trimmed();
    // Only the last character of WH is taken as the stored repetition count.
    const long long stored = wh.isEmpty() ? 0 : Exact::parse(wh.right(1)).whole();
    // From the second repetition on, WH must already show repeat - 1. Otherwise WH becomes part
    // followed by repeat - 1, so a third repetition in part 2 gives "22".
    if (repeat >= 2 && stored != repeat - 1) {
      line(QStringLiteral("Wiederholungs-Zahl -1 >") + num(repeat - 1) +
           QStringLiteral("< ist ungleich der im Datensatz gespeicherten Wiederholungen >") + num(stored) + u'<');
      const QString newWh = part + num(repeat - 1);
      t.putString(QStringLiteral("WH"), newWh);
      line(QStringLiteral("Wiederholungszahl >") + newWh.right(1) + QStringLiteral("< für aktuellen Teil ") + newWh.left(1) +
           QStringLiteral(" übernommen."));
    }
    // Element 0 is the record number at this moment; after an append, importRun overwrites it with
    // t.recNo().
    repeaters << QStringList{num(t.recNo()), QString(), QString(), num(part.toInt()), g.repeat, in.avnr,
                             text(t, "NAME").trimmed()};  // the name as stored: on one line, cut to its field
  }
  QString number = g.examNumber;
  // Generated numbers count up from o.start with the registration index. Start 100, index 3 and
  // digits 4 give the prefix followed by "0102".
  if (number.isEmpty() && o.autoNumbers) {
    // A number wider than the digit count keeps all its digits.
    number = o.prefix.trimmed() + QString::number(Exact::parse(o.start).whole() + in.index - 1)
                                      .rightJustified(int(Exact::parse(o.digits).whole()), u'0');
    line(QStringLiteral("Prüfnummer >") + number + QStringLiteral("< im Programm generiert."));
  } else {
    line(QStringLiteral("Prüfnummer >") + number + QStringLiteral("< aus Import-Datei übernommen."));
  }
  if (!number.isEmpty()) {
    // Part 1 writes PNR and part 2 writes PNR_G. With otherPart, the number also fills the other
    // field when it is empty. Any other part writes no number.
    const QString own = part == u"1" ? QStringLiteral("PNR") : part == u"2" ? QStringLiteral("PNR_G") : QString();
    const QString other = part == u"1" ? QStringLiteral("PNR_G") : QStringLiteral("PNR");
    if (!own.isEmpty()) {
      putText(t, own, number, buffer);
      if (o.otherPart && t.getString(other).trimmed().isEmpty()) putText(t, other, number, buffer);
    }
  }
  t.putString(QStringLiteral("BERUF"), G().GCBERUF);
  t.putLogical(QStringLiteral("VNEU"), true);
  if (part == u"2" && text(t, "JAHR_G").trimmed().isEmpty()) t.putString(QStringLiteral("JAHR_G"), period);
  if (part == u"1" && text(t, "JAHR").trimmed().isEmpty()) t.putString(QStringLiteral("JAHR"), period);
  // Only newly created records take the WiSo exemption. GLWISOFREI is set before the grading
  // context is built from the globals.
  if (in.newRecord && base::upperText(g.wisoExempt) == u"JA") {
    G().GLWISOFREI = true;
    grading::GradingContext c = grading::GradingContext::fromGlobals(owner);
    c.wisoFree = true;
    const QString period2 = text(t, "JAHR_G").trimmed();
    const grading::GroupAnswer w =
        grading::weightRows(c, QStringLiteral("1"), true, period2, true, text(t, "BERUF").trimmed(),
                            grading::gradedBy2008Table(true, grading::recordTradeOf(text(t, "BERUF"), c.currentTrade),
                                                       t.getLogical(QStringLiteral("VNEU"))));
    // With the table missing or shorter than 31 rows, the pages stay untouched and a box names the
    // examinee.
    if (w.missing || w.rows.size() < 31) {
      desktop::infoBox(desktop::widgetOf(owner), QStringLiteral("Fehler"),
                       text(t, "NAME").trimmed() + kCrLf + QStringLiteral("die Gruppendefinitionsdatei fehlt für den Zeitraum der Prüfung."));
    } else {
      // The exempt examinee's pages 1-3 carry their group weights in the
      // 82-column layout every other writer uses (weight text in columns
      // 77-82, after the grade column). The registration layout handed down
      // for these records has 81 columns with the weight text one column
      // earlier (76-81); every reader of a page record (grading, print
      // program, exports, the part-2 window's weight check) takes the weight
      // from 77-82 and would see a wrong one. Deliberately the common layout.
      for (int k = 1; k <= 3; ++k) {
        // Group k's weight is element 2 of row 28 + k - 1, counted from 1.
        const Exact weight = Exact::parse(w.rows[kWisoGroupRow - 1 + k - 1].value(2));
        t.putString(QStringLiteral("G%1_G").arg(k), grading::buildPage2Record(PointArray{}, weight, Exact(), QStringLiteral(" ")));
      }
      // Page 4 gets zero weight and the "x" marker instead of a blank.
      t.putString(QStringLiteral("G4_G"), grading::buildPage2Record(PointArray{}, Exact(), Exact(), QStringLiteral("x"), true));
      line(QStringLiteral("-Wiso befreit- Merker eingetragen."));
    }
  }
  line(QStringLiteral("Daten zu Prüfling mit Ausb.VertragNr. >") + text(t, "AVNR").trimmed() + QStringLiteral("< ") +
       (in.newRecord ? QStringLiteral("geschrieben.") : QStringLiteral("überschrieben.")));
  // The closing line repeats AV number and surname cut to their stored fields, so an over-long
  // value cannot break the protocol.
  line(asStored(t, "AVNR", g.avnr) + QStringLiteral(", ") + asStored(t, "NAME", g.surname));
}

// Runs the whole import and returns counters, the protocol file, the number of registrations
// handled and whether the run was cancelled. progress is called after each counter change. The
// repeat dialog is opened once per collected repeater after the table is closed.
ImportResult importRun(desktop::Window* owner, const ImportOptions& o, const QVector<Registration>& regs,
                       const RepeatDialogOpener& repeatDialog, const std::function<void(const ImportCounters&)>& progress,
                       bool eraseConverted) {
  ImportResult res;
  Globals& gl = G();
  QWidget* w = desktop::widgetOf(owner);
  const QDateTime now = base::now();
  res.protocolFile = gl.GCIMEXPORTPFAD + QStringLiteral("ImportProtokoll_") + fileNamePart(o.period) + u'_' +
                     now.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".TXT");
  const bool converted = !o.convertedName.isEmpty();
  const QString head = QStringLiteral("Protokoll zum xHandwerk-Import\r\n") + now.toString(QStringLiteral("dd.MM.yyyy")) +
                       QStringLiteral(" Zeit:") + now.toString(QStringLiteral("hh:mm:ss")) + kCrLf +
                       QStringLiteral("Übernahme aus ") + (converted ? QStringLiteral("aktuell") : QStringLiteral("bereits")) +
                       QStringLiteral(" konvertierter Datei > ") +
                       (converted ? gl.GCIMEXPORTPFAD + o.convertedName : o.chosenFile) + kCrLf +
                       QStringLiteral("Prüfung Teil ") + o.part + QStringLiteral(" im Zeitraum ") + o.period + kCrLf + o.count +
                       QStringLiteral(" Prüflinge einlesebereit.") + kCrLf;
  // Removes the converted file only when eraseConverted is set, and resets both global flags. It
  // runs on every return after the protocol file was created.
  const auto cleanUp = [&] {
    const QString made = gl.GCIMEXPORTPFAD + kConvertedName;
    if (eraseConverted && os::pathExists(made)) os::removeFile(made);
    gl.GLABBRUCH = false;
    gl.GLWISOFREI = false;
  };
  // Without a protocol file nothing is imported; protocolFile is cleared so that the result names
  // none.
  if (!WRITE_STREAM(owner, head, res.protocolFile, true, true)) {
    desktop::infoBox(w, QStringLiteral("Fehler"), QStringLiteral("Kann Protokolldatei nicht erzeugen !"));
    res.protocolFile.clear();
    return res;
  }
  res.protocolMade = true;
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) {
    cleanUp();
    return res;
  }
  xbase::Table& t = *gl.GODEVUDAZI;
  t.setOrder(QStringLiteral("INAVNR"));
  // The AVNR field width pads the seek key; 30 is used when the field is missing.
  const int avnrWidth = t.fieldIndex(QStringLiteral("AVNR")) >= 0 ? t.fieldDef(t.fieldIndex(QStringLiteral("AVNR"))).length : 30;
  QString buffer;
  QVector<QStringList> repeaters;
  ImportCounters& n = res.counters;
  const auto changed = [&] {
    if (progress) progress(n);
  };
  int i = 1;
  for (; i <= regs.size(); ++i) {
    // Each round first writes the previous registration's text, so the last registration's text is
    // written after the loop.
    appendProtocol(owner, res.protocolFile, buffer + kCrLf + kCrLf);
    buffer.clear();
    desktop::pumpEvents();
    // Pumping events lets a cancel request set GLABBRUCH before the next registration starts.
    if (gl.GLABBRUCH) break;
    desktop::pumpEvents();
    buffer = QStringLiteral("Lese Import-Datensatz ") + num(i) + kCrLf;
    gl.GLWISOFREI = false;
    const Registration& g = regs[i - 1];
    // The key as it is stored: control characters as blanks, so that the next
    // import of the same file finds the record.
    QString avnr = noQuotes(g.avnr);
    QStringList avnrControls;
    // Control characters become blanks and are listed for the protocol; trimming follows, so the
    // length check sees the key as it will be stored.
    blankControls(avnr, false, &avnrControls);
    avnr = avnr.trimmed();
    if (avnr.size() < kMinAvnrLength) {
      buffer += QStringLiteral("ungültige AVNR >") + asStored(t, "AVNR", avnr) + QStringLiteral("<. Import übersprungen.") + kCrLf;
      ++n.skipped;
      changed();
      continue;
    }
    const QString shownAvnr = asStored(t, "AVNR", avnr);
    buffer += QStringLiteral("Prüflingsdaten mit AVNR >") + shownAvnr + QStringLiteral("< aus Import-Datei gelesen.") + kCrLf;
    if (!avnrControls.isEmpty()) buffer += interfaces::controlNote(QStringLiteral("AVNR"), avnrControls, shownAvnr);
    for (const QString& old : g.oldAvnrs)
      buffer += QStringLiteral("Die Prüflingsdaten sind möglicherweise bereits mit anderer AVNR >") + noQuotes(old) +
                QStringLiteral("< importiert worden, bitte prüfen !") + kCrLf;
    // Matching: only records whose AV number equals this one exactly.
    bool newRecord = false;
    int recordCount = 0, matchCount = 0;
    quint32 candidate = 0;
    QVector<Entry> candidateEntries;
    // The key is padded to the field width for the seek. found repeats the exact comparison on the
    // trimmed field.
    t.seek(avnr.leftJustified(avnrWidth, u' ', true));
    const bool found = t.found() && !t.eof() && text(t, "AVNR").trimmed() == avnr;
    bool write = true;
    if (found) {
      candidate = t.recNo();
      // Walks every record with this AV number. The candidate starts at the first one and moves to
      // each later record matching the import's period and part that has neither ZU1 nor ZU2 set.
      for (; !t.eof() && text(t, "AVNR").trimmed() == avnr; t.skip()) {
        ++recordCount;
        QVector<Entry> own;
        if (!text(t, "JAHR").trimmed().isEmpty()) own << Entry{text(t, "JAHR").trimmed(), QStringLiteral("1"), t.recNo()};
        if (!text(t, "JAHR_G").trimmed().isEmpty()) own << Entry{text(t, "JAHR_G").trimmed(), QStringLiteral("2"), t.recNo()};
        bool matches = false;
        for (const Entry& e : own) matches = matches || (e.period == o.period && e.part == o.part);
        if (matches) {
          ++matchCount;
          if (!t.getLogical(QStringLiteral("ZU1")) && !t.getLogical(QStringLiteral("ZU2"))) candidate = t.recNo();
        }
      }
      t.goTo(candidate);
      buffer += QStringLiteral("AVNummer ") + shownAvnr + QStringLiteral(" ist bereits ") + num(recordCount) +
                QStringLiteral(" mal im Datenbestand") +
                (matchCount > 0 ? QStringLiteral(", mit korrespondierendem Zeitraum,") : QString()) + QStringLiteral(" vorhanden.");
      // The question is asked only when the candidate holds the import's period in the field for
      // the import's part; otherwise the candidate is overwritten without asking.
      const bool holdsPeriod = (text(t, "JAHR").trimmed() == o.period && o.part == u"1") ||
                               (text(t, "JAHR_G").trimmed() == o.period && o.part == u"2");
      if (holdsPeriod) {
        const int answer = desktop::interaction().message(
            w, QStringLiteral("Anfrage"),
            QStringLiteral("Ein Prüfling >") + text(t, "NAME").trimmed() + QStringLiteral("< mit Ausbildungsvertragsnummer >") + shownAvnr +
                QStringLiteral("< ist bereits ") + num(recordCount) + QStringLiteral(" mal ") +
                (matchCount > 0 ? QStringLiteral(", mit korrespondierendem Zeitraum, ") : QString()) +
                QStringLiteral(" vorhanden!\r\n\r\nSie haben die Wahl, die vorhandenen Werte\r\nzu überschreiben (JA),\r\n"
                               "den Vorgang zu überspringen (NEIN),\r\noder den gesamten Einlese-Vorgang abzubrechen.\r\n"),
            desktop::Style::YesNoCancel | desktop::Style::IconQuestion);
        buffer += QStringLiteral(" (Dialog) ");
        if (answer == desktop::No) {
          ++n.skipped;
          changed();
          buffer += QStringLiteral("Import wird übersprungen.") + kCrLf;
          continue;
        }
        // Any answer other than Yes or No stops the whole run.
        if (answer != desktop::Yes) {
          gl.GLABBRUCH = true;
          buffer += QStringLiteral("Import wird abgebrochen.") + kCrLf;
          break;
        }
        buffer += QStringLiteral("Bestehende Daten werden überschrieben.") + kCrLf;
      }
    } else {
      // The new examinee is filled whole in memory and appended with its keys
      // in one step: no workstation sees a blank or half-filled record.
      QString lines;
      const qsizetype listed = repeaters.size();
      MappingInput in{&g, avnr, i, true, &o};
      // The record reaches appendWith fully filled. Its protocol lines are kept in lines and added
      // to buffer only when the append succeeds.
      const bool appended = t.appendWith([&](xbase::Table& r) {
        creationValues(r, avnr, i);
        mapRegistration(owner, r, in, lines, repeaters);
        return true;
      });
      if (appended) {
        // Repeaters listed during this append take the appended record's number.
        for (qsizetype k = listed; k < repeaters.size(); ++k) repeaters[k][0] = num(t.recNo());
        ++n.created;
        changed();
        buffer += QStringLiteral("AVNummer nicht im Datenbestand gefunden, neuer Satz angehangen.") + kCrLf + lines;
      } else {
        // A failed append drops the repeaters this registration had added.
        repeaters.resize(listed);
        buffer += QStringLiteral("Es konnte kein neuer Satz angehangen werden. Import übersprungen.") + kCrLf;
      }
      // A new record is complete here; the overwrite step below serves found records only.
      write = false;
    }
    // A record that cannot be locked stays unchanged, with no protocol line and no counter.
    if (write && LOCK(owner, &t, QStringLiteral("R"))) {
      // The stored examinee's fields reach the file in one write.
      MappingInput in{&g, avnr, i, newRecord, &o};
      QString lines;
      const qsizetype listed = repeaters.size();
      // Every field of the stored record is changed in one write; a failed write drops this
      // registration's repeaters.
      const bool stored = t.updateWith([&](xbase::Table& r) {
        mapRegistration(owner, r, in, lines, repeaters);
        return true;
      });
      t.unlock();
      if (!stored) {
        repeaters.resize(listed);
        buffer += QStringLiteral("Der Satz konnte nicht geschrieben werden: ") + t.lastError() + kCrLf;
      } else {
        buffer += lines;
      }
      if (stored && !newRecord) {
        ++n.overwritten;
        changed();
      }
    }
    desktop::pumpEvents();
  }
  // handled counts the registrations reached. After a break, i is the registration where the run
  // stopped, and that one is not counted.
  res.handled = i - 1;
  // The table is closed before the repeater dialogs open.
  DATABASECLOSE();
  appendProtocol(owner, res.protocolFile, buffer);
  if (!repeaters.isEmpty()) {
    const QString intro = QStringLiteral("Es wurden ") + num(repeaters.size()) + QStringLiteral(" Wiederholer-Datensätze erkannt.");
    desktop::infoBox(w, QStringLiteral("Wiederholungsprüfung"), intro + QStringLiteral("und können jetzt zugefügt werden."));
    buffer = kCrLf + intro + kCrLf;
    for (const QStringList& e : repeaters) {
      const QString who = e.value(5) + QStringLiteral(" - ") + e.value(6);
      // The dialog gets the first five elements; AV number and name are used for the protocol
      // only. Without an opener, every repeater is logged as a setup failure.
      const int result = repeatDialog ? repeatDialog(owner, e.mid(0, 5)) : -1;
      if (result < 0) {
        buffer += QStringLiteral("Anlage Wiederholer-Datensatz von Prüfling ") + who +
                  QStringLiteral(" wurde durch Setup-Fehler im Wiederholer-Dialog abgebrochen.") + kCrLf;
        continue;
      }
      buffer += QStringLiteral("Dialog zu Wiederholer-Datensatz von Prüfling ") + who + QStringLiteral(" aufgerufen.") + kCrLf;
      buffer += result == 1 ? QStringLiteral("Wiederholer-Datensatz von Prüfling ") + who + QStringLiteral(" wurde gespeichert.") + kCrLf
                            : QStringLiteral("Anlage Wiederholer-Datensatz von Prüfling ") + who +
                                  QStringLiteral(" wurde vom Benutzer abgebrochen.") + kCrLf;
    }
    appendProtocol(owner, res.protocolFile, buffer);
  }
  // Read before cleanUp resets GLABBRUCH.
  res.cancelled = gl.GLABBRUCH;
  buffer = kCrLf + QStringLiteral("Ende ! Daten von ") + o.count + QStringLiteral(" Prüfling/en gelesen, davon ") + num(res.handled) +
           QStringLiteral(" Prüfling/e ausgewertet.") + kCrLf;
  if (n.skipped > 0) buffer += num(n.skipped) + QStringLiteral(" Datensätze übersprungen.") + kCrLf;
  if (n.overwritten > 0) buffer += num(n.overwritten) + QStringLiteral(" Datensätze überschrieben.") + kCrLf;
  if (n.created > 0) buffer += num(n.created) + QStringLiteral(" Datensätze neu erzeugt.") + kCrLf;
  if (res.cancelled) buffer += kCrLf + QStringLiteral("Vorgang vom Benutzer abgebrochen!") + kCrLf;
  appendProtocol(owner, res.protocolFile, buffer);
  // The import window's owner hears of the run (the chooser refreshes the examinee window).
  interfaces::updateOwner(owner ? owner->owner() : nullptr);
  if (ShellServices* shell = SHELLSERVICES(owner)) shell->REINDEX(false);
  // The final box appears only when protocolFailedBox returns false.
  if (!protocolFailedBox(owner, res.protocolFile))
    desktop::infoBox(nullptr, QStringLiteral("FERTIG !"), o.count + QStringLiteral(" Datensätze gelesen, lesen Sie das Protokoll !"));
  if (os::pathExists(res.protocolFile)) callExplorer(owner, res.protocolFile);
  // Runs last, after the protocol has been opened in the file browser.
  cleanUp();
  return res;
}

} // namespace qv::xhw
