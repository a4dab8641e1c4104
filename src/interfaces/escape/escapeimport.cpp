/*
 * Imports examinees from the four ESCAPE tables (roll, persons, companies, participants) into
 * DEVUDAZI and logs every step to a protocol file. runEscapeImport checks the period and lets the
 * clerk choose a reading for unmarked tables before anything is written. It then opens DEVUDAZI
 * under a scope that closes it on any return, makes sure the INAVNR order exists, and walks the
 * roll, joining each record to the other tables through key-to-record maps. A record found by AV
 * number is updated in place; one not found is appended under the file lock. Repeaters are only
 * collected during the walk and are offered one by one through the hooks after the tables close,
 * while StemIndex keeps PERSNR stems current so the same-person report is a look-up.
 */
#include "interfaces/escape/escapeimport.h"

#include "grading/context.h"
#include "interfaces/fieldfit.h"
#include "interfaces/unmarkedreading.h"
#include "interfaces/escape/escapetables.h"
#include "platform/base/clock.h"
#include "platform/base/number.h"
#include "platform/desktop/interaction.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/protocol.h"
#include "settings/strings.h"
#include "tables/opendb.h"
#include "tables/structures.h"

#include <QFileInfo>
#include <algorithm>
#include <set>
#include <vector>

namespace qv::escape {

namespace {
// S decodes UTF-8 and is used for the German texts with umlauts; F reads Latin-1 and is used for
// plain field names and codes.
QString S(const char* s) { return QString::fromUtf8(s); }
QString F(const char* s) { return QString::fromLatin1(s); }

// Shown, with the last write failure, by Protocol::write when a protocol line cannot be appended.
const char* const kLineFailed = "Kann nicht in die Protokolldatei schreiben !";

QString upper(const QString& s) { return s.toUpper(); }

// Record number right-aligned in six, name cut or padded to twelve.
QString R6(quint32 recno) { return QString::number(recno).rightJustified(6, u' '); }
// The name is trimmed first and then cut, so a fourteen-letter name keeps only its first twelve
// letters.
QString N12(const QString& name) { return name.trimmed().leftJustified(12, u' ', true); }

// Closes GODEVUDAZI on every way out of the run.
struct DevudaziScope {
  // The scope is built even when OPENDB failed, so DATABASECLOSE runs on every path, including the
  // early return after a table fails to open.
  ~DevudaziScope() { DATABASECLOSE(); }
};

// Binds the owner window and protocol path so that every later line goes to the same file.
class Protocol {
public:
  Protocol(desktop::Window* owner, QString path) : owner_(owner), path_(std::move(path)) {}
  // Appends text; a failure shows its box once and answers false.
  bool write(const QString& text) {
    // A recorded failure for this path means its box was already shown; answering false lets each
    // caller break its loop without a second box.
    if (!protocolFailure(path_).isEmpty()) return false;  // reported when it failed
    if (WRITE_STREAM(owner_, text, path_)) return true;
    desktop::infoBox(desktop::widgetOf(owner_), F("Fehler"), S(kLineFailed) + CRLF + lastWriteFailure());
    return false;
  }
  // Each call writes exactly one protocol line, ending in CRLF.
  bool line(const QString& text) { return write(text + CRLF); }

private:
  desktop::Window* owner_;
  QString path_;
};

// The personnel-number stems of DEVUDAZI: built with one walk, kept current
// on every write of PERSNR, so that the same-person report costs a look-up.
class StemIndex {
public:
  // The order is cleared so the walk follows physical record numbers; with the caller's deleted
  // filter off, deleted records are indexed too.
  void build(xbase::Table& t) {
    const int f = t.fieldIndex(F("PERSNR"));
    t.setOrder(QString());
    for (bool ok = t.goTop(); ok && !t.eof(); ok = t.skip()) set(t.recNo(), persnrStem(t.getString(f)));
  }
  // stems_ grows on demand by record number. The old stem is removed from its set before the new
  // one is added, so a record sits in at most one set, and an empty stem just removes it. For
  // example, record 7 moving from stem "1234" to "999" leaves the set of "1234" and joins that of
  // "999".
  void set(quint32 recno, const QString& stem) {
    if (recno >= stems_.size()) stems_.resize(size_t(recno) + 1);
    QString& old = stems_[recno];
    if (old == stem) return;
    if (!old.isEmpty()) {
      auto it = byStem_.find(old);
      if (it != byStem_.end()) it->erase(recno);
    }
    old = stem;
    if (!stem.isEmpty()) byStem_[stem].insert(recno);
  }
  // Answers every record sharing the stem except recno, in ascending record order because std::set
  // is sorted; an unknown stem gives an empty list.
  std::vector<quint32> others(const QString& stem, quint32 recno) const {
    std::vector<quint32> out;
    const auto it = byStem_.constFind(stem);
    if (it == byStem_.constEnd()) return out;
    for (quint32 r : *it)
      if (r != recno) out.push_back(r);
    return out;
  }

private:
  // The current stem of each record, indexed by record number; index 0 and unused slots stay
  // empty.
  std::vector<QString> stems_;
  // The reverse of stems_: the set of record numbers for each non-empty stem.
  QHash<QString, std::set<quint32>> byStem_;
};

// What one roll record brings, with its joins.
struct Joined {
  QString persnummer, avnr;
  QDate von, bis;
  bool person = false, participant = false;
  // The text fields of the person and of the company: target field, value.
  QVector<std::pair<QString, QString>> texts;
  QDate geburtstag;
  QString pNummer, lfd, wiederhole, gruppe;
  // Kept as numbers for the comparisons in the loop; the text forms of the same fields are what
  // gets written.
  double wiederholeValue = 0, t1Punkte = 0, t1Ergeb = 0;
  QString t1ErgebText;
};

// Company fields of DEVUDAZI and the PHBETRIE fields they come from.
const std::pair<const char*, const char*> kCompanyFields[] = {{"FIRMA", "NAME1"},  {"FIRMA2", "NAME2"},
                                                             {"FSTRASSE", "STRASSE"}, {"FPLZ", "PLZ_STR"},
                                                             {"FORT", "ORT"},     {"FINH", "INHABER"}};

// If "HERRN" occurs in any case, the character four places after its start, its final N, is
// removed, so "Herrn" becomes "Herr"; other salutations are only trimmed.
QString salutation(const QString& anrede) {
  QString a = anrede;
  const qsizetype at = upper(a).indexOf(F("HERRN"));
  if (at >= 0) a.remove(at + 4, 1);
  return a.trimmed();
}

// Reads a field by its Latin-1 name and trims blanks on both sides.
QString trimmed(const xbase::Table& t, const char* field) { return t.getString(F(field)).trimmed(); }

} // namespace

// An exam type containing GESELLE in any case selects the part-2 fields (the _G variants).
bool EscapeImportOptions::part2() const { return upper(art).contains(F("GESELLE")); }

// The trimmed year followed by the first two upper-case letters of the period, so "sommer"
// contributes "SO".
QString EscapeImportOptions::period() const { return jahr.trimmed() + upper(periode.trimmed()).left(2); }

// The order here, record number, exam number, P number, name, repeat mark, is the column order of
// the repeater list and of the dialog texts.
QStringList EscapeRepeat::texts() const { return {QString::number(recno), examNumber, pNummer, name, wiederhole}; }

// Cuts at the last underscore, so "A_B_3" gives "A_B" and a value without an underscore is
// returned whole. Because PERSNR is written as persnummer_pNummer, the stem is the person's number
// whenever pNummer holds no underscore.
QString persnrStem(const QString& persnr) {
  const QString p = persnr.trimmed();
  const qsizetype at = p.lastIndexOf(u'_');
  return at < 0 ? p : p.left(at);
}

// The year comes from the first four characters and is raised by one, and SO swaps to WI while
// anything else becomes SO; for example, a period starting 1000 and ending SO gives "1001WI".
QString followingPeriod(const QString& period) {
  const int year = int(base::parseInteger(period.left(4)));
  return QString::number(year + 1) + (period.endsWith(F("SO")) ? F("WI") : F("SO"));
}

// Pads with leading zeros to the given width, so "  42" at five digits gives "00042"; longer
// values are left uncut.
QString padNumber(const QString& number, int digits) { return number.trimmed().rightJustified(digits, u'0'); }

// Early exits return with finished false. cancelled is set when the clerk declines the reading
// choice or the cancel hook answers true during the walk.
EscapeImportResult runEscapeImport(desktop::Window* owner, const EscapeImportOptions& o, const EscapeImportHooks& hooks) {
  EscapeImportResult res;
  QWidget* box = desktop::widgetOf(owner);
  const bool part2 = o.part2();
  const QString period = o.period();
  // Only a period the program knows is ever written.
  if (!grading::isPeriodCode(period)) {
    desktop::infoBox(box, F("Hinweis"),
                     S("Der Zeitraum >") + period + S("< kann nicht verarbeitet werden.") + CRLF +
                         S("Im QV-Programm kann nur die Periode 'SOMMER' oder 'WINTER' verarbeitet werden."));
    return res;
  }
  // The folder's tables without code-page mark are read by the rule of the
  // dBASE import, judged together; where their texts do not decide, the clerk
  // chooses before anything is stored.
  const char* const names[4] = {"PHLLROLL", "PHADRESS", "PHBETRIE", "PHPRTEIL"};
  std::optional<base::CodePage> reading;
  {
    QVector<interfaces::ReadingTable> folderTables;
    for (const char* name : names) folderTables.append({folderFile(o.folder, F(name) + F(".DBF")), xbase::Driver::Cdx});
    // A false answer means the clerk cancelled; no protocol has been created and nothing has been
    // stored yet.
    if (!interfaces::chooseUnmarkedReading(owner, folderTables, &reading)) {
      res.cancelled = true;
      return res;
    }
  }
  const QDateTime started = base::now();
  const QString path = protocolFileName(F("Prot_ESCAPE_IMP_"));
  const QString head = S("Protokoll zum ESCAPE-Import") + CRLF + started.toString(F("dd.MM.yyyy")) + F(" Zeit:") +
                       started.toString(F("hh:mm:ss")) + CRLF + S("Prüfkreis: ") + o.kreis.trimmed() +
                       S("   Prüfart: ") + o.art.trimmed() + S("   Zeitraum: ") + o.jahr.trimmed() + u' ' +
                       o.periode.trimmed() + CRLF + CRLF;
  // When the protocol cannot be created, res.protocol stays empty and no table is touched.
  if (!WRITE_STREAM(owner, head, path, true, true)) {
    desktop::infoBox(box, F("Fehler"), S("Kann Protokolldatei nicht erzeugen !"));
    return res;
  }
  res.protocol = path;
  Protocol prot(owner, path);

  QVector<EscapeRepeat> repeats;
  // When opened is false, all table work is skipped, yet the closing protocol line and the final
  // box still follow.
  bool opened = OPENDB(F("DEVUDAZI"));
  {
    DevudaziScope closeAtEnd;
    if (opened) {
      xbase::Table& t = *G().GODEVUDAZI;
      // Deleted records stay visible so that the AV-number seek and the stem index also cover
      // them.
      t.setDeletedFilter(false);
      // The AV-number order is kept current by every write; only a missing tag is built.
      if (!t.tagNames().contains(F("INAVNR"), Qt::CaseInsensitive)) {
        const QString tag = G().GCDATENPFAD + F("INAVNR") + xbase::tagExtension(t.driver());
        bool built = false;
        // The tag is built only under the file lock, and unlock is called only when that lock was
        // obtained.
        if (LOCK(owner, &t, F("F"))) {
          built = t.createTags({{tag, F("AVNR")}});
          t.unlock();
        }
        if (!built) {
          desktop::errorBox(nullptr, QString(),
                            S("Fehler bei Indizierung") + CRLF + S("Datei ") + G().GCDATENPFAD + F("DEVUDAZI.DBF") + CRLF +
                                S("Index ") + tag);
          opened = false;  // without the order every examinee would be appended a second time
        }
      }
    }
    if (opened) {
      xbase::Table& t = *G().GODEVUDAZI;
      // The ESCAPE tables: shared, read-only, their fields checked before anything is written.
      std::shared_ptr<xbase::Table> tables[4];
      for (int i = 0; i < 4; ++i) {
        QString reason;
        tables[i] = openEscapeTable(o.folder, F(names[i]), &reason, reading);
        const QString file = folderFile(o.folder, F(names[i]) + F(".DBF"));
        if (!tables[i]) {
          desktop::errorBox(box, QString(), S("Datei-Öffnungs-Fehler") + CRLF + file + CRLF + CRLF + reason);
          return res;  // tables close with their objects, DEVUDAZI with its scope
        }
        // An empty table only produces a warning; the run still continues.
        if (tables[i]->recCount() == 0)
          desktop::infoBox(box, S("Wichtiger Hinweis"), S("Keine Datensätze in") + CRLF + file);
      }
      xbase::Table& roll = *tables[0];
      xbase::Table& persons = *tables[1];
      xbase::Table& companies = *tables[2];
      xbase::Table& participants = *tables[3];
      // Each map yields a record number for a key, and 0 means no match; participants are looked
      // up by the same person number as persons.
      const JoinMap personAt = personMap(persons);
      const JoinMap companyAt = companyMap(companies);
      const JoinMap participantAt = personMap(participants);
      StemIndex stems;
      // The stems are built before INAVNR is set, because build clears the order; the seek below
      // needs that order.
      stems.build(t);
      t.setOrder(F("INAVNR"));
      // The field width lets the seek key be padded to the exact width of the stored key.
      const int avnrWidth = t.fieldDef(t.fieldIndex(F("AVNR"))).length;
      const QString numberField = part2 ? F("PNR_G") : F("PNR");
      const QString groupField = part2 ? F("PGRP_G") : F("PGRP");
      const QString periodField = part2 ? F("JAHR_G") : F("JAHR");
      // When GCBERUF parses below 6, VNEU is set on every record this run writes.
      const bool newRegulation = base::parseInteger(G().GCBERUF) < 6;
      const QString following = followingPeriod(period);

      // Cleared both before the walk and after the run.
      G().GLABBRUCH = false;
      // One roll record per participant: the run visits the roll up to the participant
      // table's count (the count the window shows). Roll records beyond it belong to no
      // participant of this examination and never become examinees; a roll shorter than
      // the participant table ends the loop at its own end.
      const quint32 visits = std::min(participants.recCount(), roll.recCount());
      // For example, with 120 participants and 150 roll records, only roll records 1 to 120 are
      // visited.
      for (quint32 n = 1; n <= visits; ++n) {
        // Checked before each record, so every record already written stays written, and the
        // cancel is logged.
        if (hooks.cancelled && hooks.cancelled()) {
          res.cancelled = true;
          prot.line(S("Vorgang vom Benutzer abgebrochen!"));
          break;
        }
        // The roll's own records; one marked deleted is no examinee.
        if (!roll.goTo(n) || roll.eof()) break;
        if (roll.deleted()) continue;
        // Counts every non-deleted roll record visited, including repeaters and records whose
        // write later fails.
        ++res.read;
        Joined j;
        j.persnummer = valueText(roll, F("PERSNUMMER"));
        // The stored AV number is BAV_NR and BAV_INTERN joined by an underscore.
        j.avnr = valueText(roll, F("BAV_NR")) + u'_' + valueText(roll, F("BAV_INTERN"));
        j.von = roll.getDate(F("A0_R_VON"));
        j.bis = roll.getDate(F("A0_R_BIS"));
        // A zero record number or a failed goTo leaves person false and adds no person texts.
        if (const quint32 r = personAt.value(j.persnummer); r && persons.goTo(r)) {
          j.person = true;
          // With a post-office box, PLZ_PF and POSTFACH take the place of the street postcode and
          // town.
          const bool postBox = !trimmed(persons, "POSTFACH").isEmpty();
          j.texts = {{F("ANREDE"), salutation(persons.getString(F("ANREDE")))},
                     {F("NAME"), trimmed(persons, "NAME1") + F(", ") + trimmed(persons, "VNAME")},
                     {F("STRASSE"), trimmed(persons, "STRASSE")},
                     {F("PLZ"), postBox ? trimmed(persons, "PLZ_PF") : trimmed(persons, "PLZ_STR")},
                     {F("ORT"), postBox ? trimmed(persons, "POSTFACH") : trimmed(persons, "ORT")}};
          j.geburtstag = persons.getDate(F("GEBURTSTAG"));
        }
        // The company key combines BETRIEBSNR and VBNR; company texts are appended after the
        // person texts and are written in that order.
        if (const quint32 r = companyAt.value(companyKey(valueText(roll, F("BETRIEBSNR")), valueText(roll, F("VBNR"))));
            r && companies.goTo(r))
          for (const auto& [target, source] : kCompanyFields) j.texts.append({F(target), trimmed(companies, source)});
        if (const quint32 r = participantAt.value(j.persnummer); r && participants.goTo(r)) {
          j.participant = true;
          j.pNummer = valueText(participants, F("P_NUMMER"));
          j.lfd = valueText(participants, F("LFD_NUMMER"));
          j.wiederhole = valueText(participants, F("WIEDERHOLE"));
          j.wiederholeValue = participants.getNumber(F("WIEDERHOLE"));
          const double g2 = participants.getNumber(F("GRUPPE2"));
          // GRUPPE2 is used when it is non-zero; otherwise GRUPPE1 is used.
          j.gruppe = g2 != 0 ? valueText(participants, F("GRUPPE2")) : valueText(participants, F("GRUPPE1"));
          j.t1Punkte = participants.getNumber(F("T1_PUNKTE"));
          j.t1Ergeb = participants.getNumber(F("T1_ERGEB"));
          j.t1ErgebText = valueText(participants, F("T1_ERGEB"));
        }
        // Only a matched participant with WIEDERHOLE above zero counts as a repeater.
        const bool repeater = j.participant && j.wiederholeValue > 0;
        // A control character of the ESCAPE tables (a NUL in a key) becomes a
        // blank before the key is looked up; the text fields are fitted on writing.
        QStringList controlNotes;
        // blankControls replaces control characters in the value in place; each affected field
        // yields one note, with its last two characters dropped before it joins the lines.
        const auto clean = [&controlNotes](QString& value, const QString& field) {
          QStringList kinds;
          if (blankControls(value, false, &kinds) > 0)
            controlNotes << interfaces::controlNote(field, kinds, value.trimmed()).chopped(2);
        };
        clean(j.avnr, F("AVNR"));
        clean(j.persnummer, F("PERSNR"));
        // pNummer is noted under PERSNR because it becomes the second half of that field.
        clean(j.pNummer, F("PERSNR"));

        // The training-contract number matches whole, never as a prefix.
        t.seek(j.avnr.leftJustified(avnrWidth, u' ', true));
        // The trimmed comparison rejects a neighbouring key that the seek lands on, so "12_3"
        // never matches a stored "12_34".
        const bool found = t.found() && !t.eof() && t.getString(F("AVNR")).trimmed() == j.avnr;
        // Repeaters are never written during the walk. A found one is collected with its padded
        // LFD number as exam number, a missing one is only logged, and both go on to the next roll
        // record.
        if (repeater) {
          if (!found) {
            // Breaking on a failed protocol line stops the whole run, because later writes to the
            // same protocol answer false as well.
            if (!prot.line(S("Daten zu Prüfling mit Ausb.VertragNr. > ") + j.avnr + S(" (Wiederholer) wurden nicht gefunden !")))
              break;
          } else {
            const QString name = t.getString(F("NAME")).trimmed();
            if (!prot.line(S("Satz >") + R6(t.recNo()) + S("< AVNr.>") + j.avnr + S("< Prüfling >") + N12(name) +
                           S("< Daten haben Wiederholer-Kennzeichen ") + j.wiederhole + S(" !")))
              break;
            repeats << EscapeRepeat{t.recNo(), padNumber(j.lfd, o.numberDigits), j.pNummer, name, j.wiederhole};
          }
          continue;
        }

        // The protocol block for a record runs in this order: the append note if any, then control
        // notes, fitting and warning notes, and finally the summary line.
        QStringList lines = controlNotes;
        // Fills the record buffer inside appendWith or updateWith. The record number is passed in
        // because an appended record's number is not current yet when the stem index is updated.
        const auto writeMapping = [&](quint32 recno) {
          t.putString(F("AVNR"), j.avnr);
          t.putDate(F("LZ1DATUM"), j.von);
          t.putDate(F("LZ2DATUM"), j.bis);
          QString fitNotes;
          for (const auto& [field, value] : j.texts) interfaces::putFitted(t, field, value, &fitNotes);
          lines << fitNotes.split(CRLF, Qt::SkipEmptyParts);
          if (j.person) t.putDate(F("GEBDATUM"), j.geburtstag);
          if (newRegulation) t.putLogical(F("VNEU"), true);
          if (j.participant) {
            // This composite is what persnrStem later cuts back to the person's number.
            t.putString(F("PERSNR"), j.persnummer + u'_' + j.pNummer);
            // The warning is given only in part 2 and only when T1_PUNKTE is exactly zero.
            if (part2 && j.t1Punkte == 0)
              lines << S("WARNUNG! Prüfling mit Ausb.VertragNr. > ") + t.getString(F("AVNR")).trimmed() +
                           S(" hat den Wert 0,00 im Prüfungsteil 1");
            // PP is filled only when the stored value parses as zero and ESCAPE has a positive
            // T1_ERGEB; the text is copied as read.
            if (base::parseNumber(t.getString(F("PP"))) == 0 && j.t1Ergeb > 0) {
              t.putString(F("PP"), j.t1ErgebText);
              lines << S("Prüfling mit Ausb.VertragNr. > ") + t.getString(F("AVNR")).trimmed() +
                           S(", kein Eintrag T1 Punkte. Punkte Teil1 (unter Vorbehalt) aus ESCAPE übernommen.");
            }
            // A padded number or group that parses as zero or empty leaves the stored value
            // untouched.
            if (o.escapeNumbers) {
              const QString number = padNumber(j.lfd, o.numberDigits);
              if (base::parseNumber(number) > 0) t.putString(numberField, number);
            }
            if (o.escapeGroups) {
              const QString group = padNumber(j.gruppe, o.groupDigits);
              if (base::parseNumber(group) > 0) t.putString(groupField, group);
            }
            // The period goes into JAHR for part 1 and into JAHR_G for part 2.
            t.putString(periodField, period);
            // Only this examinee's own period leads to the following one.
            if (!t.getString(F("JAHR")).trimmed().isEmpty() && t.getString(F("JAHR_G")).trimmed().isEmpty())
              t.putString(F("JAHR_G"), following);
          }
          // INNUNG is written only when the extra text is not blank.
          if (!o.extraText.trimmed().isEmpty()) t.putString(F("INNUNG"), o.extraText.trimmed());
          // An existing date is kept; only a missing or invalid one becomes today.
          if (!t.getDate(F("DATUM")).isValid()) t.putDate(F("DATUM"), base::today());
          // The number is start + n - 1, with n the roll position, so start 100 at position 5
          // gives 104, padded to the set digits. It is written only into a blank field, so an
          // ESCAPE number stored above wins, and skipped roll records leave gaps.
          if (o.autoNumbers && t.getString(numberField).trimmed().isEmpty())
            t.putString(numberField, padNumber(QString::number(qint64(o.start) + n - 1), o.digits));
          t.putString(F("BERUF"), G().GCBERUF);
          // Runs after PERSNR is final, keeping the index in step with the stored value.
          stems.set(recno, persnrStem(t.getString(F("PERSNR"))));
        };

        if (!found) {
          // The new record is filled whole in memory and appended with its
          // keys under the file lock: no other program sees an empty or
          // half-filled examinee, and a refusal leaves nothing.
          bool added = LOCK(owner, &t, F("F"));
          const quint32 next = t.recCount() + 1;  // nobody else appends under the file lock
          // appendWith fills the buffer and stores it only when the lambda answers true.
          added = added && t.appendWith([&](xbase::Table&) {
            // VRECNO 0 marks the new record as unlinked; the same-person report relies on this.
            t.putLogical(F("VNEU"), newRegulation);
            t.putNumber(F("VRECNO"), 0);
            // TINDEX is set only when blank. It is built from today, the current time, the roll
            // position padded to six digits (position 5 gives "000005") and "_00".
            if (t.getString(F("TINDEX")).trimmed().isEmpty())
              t.putString(F("TINDEX"), base::today().toString(F("yyyyMMdd")) + u'_' + base::now().toString(F("hhmmss")) + u'_' +
                                           QString::number(n).rightJustified(6, u'0') + F("_00"));
            writeMapping(next);
            return true;
          });
          t.unlock();
          // A refused lock or append counts nothing and leaves no record; it is only logged.
          if (!added) {
            t.unlock();
            if (!prot.line(S("AVNummer nicht im Datenbestand gefunden, neuer Satz konnte nicht angehangen werden ! AVNr.>") +
                           j.avnr + u'<'))
              break;
            continue;
          }
          // added counts appended records here, and later also the repeaters the dialog created.
          ++res.added;
          lines.prepend(S("AVNummer nicht im Datenbestand gefunden, neuer Satz angehangen !"));
        } else {
          // Each update takes its own record lock; a refused lock skips this record and logs it.
          if (!LOCK(owner, &t, F("R"))) {
            if (!prot.line(S("Satz >") + R6(t.recNo()) + S("< AVNr.>") + j.avnr +
                           S("< Satz gesperrt, Daten wurden nicht geschrieben !")))
              break;
            continue;
          }
          // The examinee's fields reach the stored record in one write.
          const bool stored = t.updateWith([&](xbase::Table&) {
            writeMapping(t.recNo());
            return true;
          });
          t.unlock();
          if (!stored) {
            if (!prot.line(S("Satz >") + R6(t.recNo()) + S("< AVNr.>") + j.avnr + S("< Daten wurden nicht geschrieben: ") +
                           t.lastError()))
              break;
            continue;
          }
        }
        // After append or update the table stands on the written record.
        const quint32 recno = t.recNo();
        lines << S("Satz >") + R6(recno) + S("< AVNr.>") + t.getString(F("AVNR")).trimmed() + S("< Prüfling >") +
                     N12(t.getString(F("NAME"))) + S("< Daten wurden geschrieben: ");
        // The lines are written in order, and the first failed line ends the whole run.
        bool written = true;
        for (const QString& l : lines)
          if (!(written = prot.line(l))) break;
        if (!written) break;

        // Other records of the same person (the same stem of PERSNR).
        const QString stem = persnrStem(t.getString(F("PERSNR")));
        if (!stem.isEmpty()) {
          // Read from the just-written record before the walk moves the table away from it.
          const bool unlinked = t.getNumber(F("VRECNO")) == 0;
          // Each other record of the same stem gets a line, and the manual-link request is added
          // only when this record has VRECNO 0.
          for (quint32 other : stems.others(stem, recno)) {
            if (!t.goTo(other)) continue;
            QString l = S("Satz >") + R6(other) + S("< AVNr.>") + t.getString(F("AVNR")).trimmed() + S("< Prüfling >") +
                        N12(t.getString(F("NAME"))) + S("< - PersonalNr. >") + stem + S("< ist bereits vorhanden!");
            if (unlinked)
              l += S(" Satz >") + QString::number(recno) + S("< muss mit Satz >") + QString::number(other) +
                   S("< manuell verknüpft werden! -");
            // A failed line ends only this list of other records.
            if (!prot.line(l)) break;
          }
          // Moves the table back onto the written record after visiting the others.
          t.goTo(recno);
        }
      }
    }
  }
  // The ESCAPE tables and DEVUDAZI are closed here.
  if (opened) {
    if (hooks.ownerUpdate) hooks.ownerUpdate();
    // The read count is logged even when the run was cancelled or broken off.
    prot.write(QString::number(res.read) + S(" Datensätze gelesen.") + CRLF + CRLF);
    res.repeaters = int(repeats.size());
    if (!repeats.isEmpty()) {
      QString list;
      for (const EscapeRepeat& r : repeats) {
        // Each repeater becomes one line, with its fields ended by '|'.
        for (const QString& text : r.texts()) list += text + u'|';
        list += CRLF;
      }
      desktop::infoBox(nullptr, S("Wiederholungsprüfung"),
                       QString::number(res.read) + S(" Datensätze gelesen.") + u',' + CRLF + S("Es werden jetzt ") +
                           QString::number(repeats.size()) + S(" Wiederholer-Datensätze zugefügt.") + CRLF + list);
      QString dialogs;
      for (int k = 0; k < repeats.size(); ++k) {
        // -1 means no dialog hook was set, 1 means a record was created and counts as both created
        // and added, and 0 means the dialog ran but nothing was stored.
        const int answer = hooks.repeatDialog ? hooks.repeatDialog(repeats[k], part2 ? 2 : 1) : -1;
        if (answer == 1) {
          ++res.repeatsCreated;
          ++res.added;
        }
        QString texts;
        for (const QString& text : repeats[k].texts()) texts += text + u' ';
        dialogs += QString::number(k + 1) + S(". Dialog zu Wiederholer-Datensatz von Prüfling ") + texts + S(" wurde ") +
                   (answer == -1 ? S("nicht ") : QString()) + S("aufgerufen.") +
                   (answer == 0 ? S(" Der Vorgang wurde aber nicht ausgeführt.") : QString()) + CRLF;
      }
      prot.write(S("Nachfolgende Wiederholer sollen zugefügt werden:") + CRLF + list + CRLF + dialogs + CRLF +
                 QString::number(res.repeatsCreated) + S(" Wiederholer-Datensätze zur Datenbank hinzugefügt.") + CRLF + CRLF);
      // The examinee list is refreshed only when there were repeaters.
      if (hooks.refreshExaminees) hooks.refreshExaminees(part2);
    }
    // The reindex hook runs whenever DEVUDAZI was opened, with or without repeaters.
    if (hooks.reindex) hooks.reindex();
  }
  // Written even when the table work was skipped or the walk broke off.
  prot.line(S("Ausdrucken und überprüfen !!"));
  // The count box appears only when protocolFailedBox answers false.
  if (!protocolFailedBox(owner, path))
    desktop::infoBox(nullptr, S("FERTIG !"),
                   QString::number(res.read) + S(" Datensätze gelesen,") + CRLF + QString::number(res.added) +
                       S(" Prüflings-Datensätze zugefügt"));
  // Also set after a cancel or a protocol failure inside the walk; only the early returns leave it
  // false.
  res.finished = true;
  G().GLABBRUCH = false;
  return res;
}

} // namespace qv::escape
