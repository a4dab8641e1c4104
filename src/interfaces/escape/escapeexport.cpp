/*
 * Turns graded examinee records into the ESCAPE result tables. The PH tables are copied to their
 * PZ names, the head of the PZPRTEIL copy is compared with the chosen exam, and the run writes
 * examiner points into the PZPRNIED copy. readResultHead and runEscapeExport open the PZ files
 * that makeResultCopies produces, so the copy step comes first. VERGLEICH only judges the head
 * values it is given and decides whether OK may be pressed. In the run, a ResultWriter indexes
 * every examinee's first PZPRNIED row once, and each selected DEVUDAZI record is checked for a
 * result, located by its numbers and handed to write, which fills the configured items page by
 * page. The abort flag GLABBRUCH and the page flag GLWISOFREI are global state that the run clears
 * at its end.
 */
#include "interfaces/escape/escapeexport.h"

#include "grading/context.h"
#include "grading/examinee.h"
#include "grading/pagerecords.h"
#include "grading/passdecision.h"
#include "grading/resultarray.h"
#include "grading/weights.h"
#include "platform/base/clock.h"
#include "platform/base/number.h"
#include "platform/desktop/interaction.h"
#include "platform/os/datagate.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/protocol.h"
#include "settings/strings.h"
#include "tables/opendb.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <optional>
#include <vector>

#include <cerrno>
#include <sys/stat.h>

namespace qv::escape {

using grading::Exact;

namespace {
// S decodes a literal as UTF-8, which texts with umlauts such as "Prüfling" or "Beschluß" need. F
// decodes as Latin-1 and is used for plain ASCII names and captions.
QString S(const char* s) { return QString::fromUtf8(s); }
QString F(const char* s) { return QString::fromLatin1(s); }

// Box text shown once, at the first protocol line that cannot be written; later lines fail without
// another box.
const char* const kLineFailed = "Kann nicht in die Protokolldatei schreiben !";

// The copy's name: "PZ" + the PH file's name from its third character.
QString copyName(const QString& phName) { return F("PZ") + phName.mid(2); }

// Reads only the ASCII digits at the start of text and stops at the first other character: "12_34"
// gives 12, while "A1" and "" give 0. The unicode() > 127 test keeps out non-ASCII digits that
// isDigit accepts, because unicode() - '0' would not be their value.
qint64 leadingDigits(const QString& text) {
  qint64 v = 0;
  for (QChar c : text) {
    if (!c.isDigit() || c.unicode() > 127) break;
    // Stops before v * 10 + 9 could pass the qint64 maximum, so an overlong run of digits yields
    // the value read so far instead of overflowing.
    if (v > (std::numeric_limits<qint64>::max() - 9) / 10) break;
    v = v * 10 + (c.unicode() - u'0');
  }
  return v;
}

// Reads a numeric field rounded to the nearest whole number (llround rounds halves away from
// zero). A stored 4711.0 therefore compares equal to the 4711 parsed from AVNR.
qint64 whole(const xbase::Table& t, int field) { return qint64(std::llround(t.getNumber(field))); }

// An examinee's block key: BAV_NR, BAV_INTERN and PERSNUMMER of a PZPRNIED row, or bav, intern and
// pers of ExamineeNumbers. persSeq is not part of it, so two PERSNR suffixes of the same person
// find the same block.
struct Key {
  qint64 bav, intern, pers;
  bool operator==(const Key& o) const { return bav == o.bav && intern == o.intern && pers == o.pers; }
};
// Lets Key serve as a QHash key in firstRows. It hashes the same three fields that operator==
// compares, so equal keys always get equal hashes.
size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, k.bav, k.intern, k.pers); }
} // namespace

// Checks before it writes: one missing file shows a single box listing all of them, and nothing is
// copied. Then every entry under a copy name is inspected, and one question covers all existing
// copies. The copies are made in exportFiles() order; the first failure stops with a box, and
// copies made before it stay in place.
bool makeResultCopies(desktop::Window* owner, const QString& folder) {
  QWidget* box = desktop::widgetOf(owner);
  const QStringList missing = missingFiles(folder, exportFiles());
  if (!missing.isEmpty()) {
    QString names;
    for (const QString& m : missing) names += m + CRLF;
    desktop::infoBox(box, F("Hinweis"),
                     S("Der Datenpfad mit den ESCAPE-Dateien wurde nicht gefunden,\r\noder folgende notwendige Dateien für den "
                       "Export fehlen im Ordner \r\n") +
                         folder + CRLF + names);
    return false;
  }
  // The copies are made in the folder opened once here, from the files it
  // holds. What stands under each copy's name is looked at once, here: a
  // copy replaces only that, or takes a name under which nothing stood.
  const os::Folder held = os::Folder::open(folder);
  struct Copy {
    QString source;
    QByteArray name;         // a copy that exists under another case keeps its own name
    os::trust::Facts there;  // what stood there (an invalid identity: nothing)
  };
  std::vector<Copy> copies;
  QStringList existing;
  for (const QString& name : exportFiles()) {
    // source is the PH file's path. name is the copy's bare file name as bytes, the form the held
    // folder's calls take. there stays empty until facts fills it.
    Copy c{folderFile(folder, name), QFile::encodeName(QFileInfo(folderFile(folder, copyName(name))).fileName()), {}};
    // When facts cannot be read, a fresh Facts with an invalid identity records that nothing stood
    // there, and replace later requires that again. Only regular files are offered to the
    // question; any other kind of entry keeps its facts but is not listed.
    if (!held.facts(c.name, c.there)) c.there = os::trust::Facts();
    else if (S_ISREG(c.there.mode)) existing << copyName(name);
    copies.push_back(c);
  }
  // With no existing copy there is nothing to ask, and every copy is made. Otherwise one Yes/No
  // answer applies to all of them.
  bool replace = true;
  if (!existing.isEmpty())
    replace = desktop::askYesNo(box, S("ESCAPE-Ergebnisdateien"),
                                S("Im Ordner") + CRLF + folder + CRLF + S("sind bereits Ergebnis-Dateien vorhanden:") + CRLF +
                                    existing.join(F(", ")) + CRLF + CRLF +
                                    S("Sollen sie durch neue Kopien der ESCAPE-Dateien ersetzt werden ?") + CRLF +
                                    S("(Bei 'Nein' bleiben die vorhandenen Ergebnisse erhalten.)"));
  for (const Copy& c : copies) {
    // On No, only the regular files that stood are kept; copies whose names were free are still
    // made.
    if (!replace && S_ISREG(c.there.mode)) continue;
    const QString target = folder + QFile::decodeName(c.name);
    // Written under a working name beside the target and put in its place
    // by replace: a failed copy never leaves half a table under the
    // target's name.
    const QByteArray working = os::workingCopyName(c.name);
    os::OpResult copied;
    // Both names are resolved against the one descriptor of the held folder, so the copy lands in
    // the folder inspected above. When that folder could not be opened, the last platform error
    // becomes the failure.
    if (held.valid())
      copied = os::copyFileBetween(held.fd(), QFileInfo(c.source).fileName(), held.fd(), QFile::decodeName(working),
                                   c.source, target, held.onDataPath());
    else
      copied.fail(folder + S(": ") + os::platformErrorText(os::lastErrorCode()), os::lastErrorCode());
    os::trust::Ident made;
    // After a good copy, the working file's identity is read. replace then puts it under c.name
    // only while that name still holds what the inspection found: c.there.id, which is invalid
    // when nothing stood there. If either step fails, errno is left for the message.
    if (copied.ok && !(held.identOf(working, made) && held.replace(working, made, held, c.name, c.there.id))) {
      // errno is saved before remove, which may set it anew.
      const int err = errno;
      // The working copy is removed by its own identity, and only when that identity was read, so
      // no other file under the working name is touched.
      if (made.valid()) held.remove(working, made);
      // ESTALE or EEXIST from replace mean that something other than the inspected entry now
      // stands under the name. That file stays, and the box says so, as the colleague test
      // expects. Other errors are named by their platform text.
      copied.fail(target + (err == ESTALE || err == EEXIST
                                ? S(": unter diesem Namen steht inzwischen eine andere Datei; sie bleibt unverändert.")
                                : S(": kann nicht ersetzt werden (") + os::platformErrorText(os::errorCodeFromErrno(err)) + u')'),
                  os::errorCodeFromErrno(err));
    }
    // The first failed copy ends the whole step with false; copies already put in place stay.
    if (!copied.ok) {
      desktop::errorBox(box, QString(),
                        S("Datei ") + target + S(" konnte nicht generiert werden !") + CRLF + copied.errors.join(CRLF) +
                            CRLF + S("Der Export-Vorgang wird abgebrochen !"));
      return false;
    }
  }
  return true;
}

// Opens the PZPRTEIL copy and reads its head only when PR_KREIS, PRUEF_ART, JAHR and PERIODE are
// all present. Both failures, the open's own reason or a missing field, end in the same single box
// and nullopt.
std::optional<EscapeHead> readResultHead(desktop::Window* owner, const QString& folder) {
  QString reason;
  auto t = xbase::Table::open(folderFile(folder, F("PZPRTEIL.DBF")), xbase::OpenOptions{xbase::Driver::Cdx, true, true},
                              &reason);
  if (t) {
    const QString missing = missingField(*t, {F("PR_KREIS"), F("PRUEF_ART"), F("JAHR"), F("PERIODE")});
    if (missing.isEmpty()) return readHead(*t);
    reason = S("Das Feld ") + missing + S(" fehlt in der Tabelle.");
  }
  desktop::errorBox(desktop::widgetOf(owner), QString(),
                    S("Datei-Öffnungs-Fehler\r\n") + folder + F("PZPRTEIL.DBF") + CRLF + CRLF + reason);
  return std::nullopt;
}

// Collects one remark line per mismatch and decides whether OK may be pressed. Kind and year
// block, the examinee count only warns, and the period is looked at only when nothing has blocked
// yet. Incomplete parameters block with a box of their own, and that box's text never enters
// message.
ComparisonResult VERGLEICH(desktop::Window* owner, const Comparison& c) {
  ComparisonResult r;
  QString remarks;
  bool blocked = false;
  // Part 2 needs GESELLEN and part 1 needs ZWISCHEN somewhere in the upper-cased kind, so
  // "Zwischenprüfung" passes for part 1 but blocks part 2.
  if (!c.art.toUpper().contains(c.part2 ? F("GESELLEN") : F("ZWISCHEN"))) {
    remarks += S("Die Prüfungsart in den ESCAPE-Datenbanken stimmt nicht mit der Prüfungsart aus der Programm-Datenbank "
                 "überein !") +
               CRLF;
    blocked = true;
  }
  // Counts are compared as numbers. A difference adds its remark without blocking: the "count
  // alone" case still enables OK.
  if (base::parseNumber(c.escapeCount) != base::parseNumber(c.foundCount))
    remarks += S("Die Menge der Prüflinge in den ESCAPE-Datenbanken stimmt nicht mit der Menge der Prüflinge aus der "
                 "Programm-Datenbank überein !") +
               CRLF;
  // Compares the trimmed year with pickerYear as text; ignoreYear skips the check entirely.
  if (!c.ignoreYear && c.jahr.trimmed() != QString::number(c.pickerYear)) {
    remarks += S("Das Jahr in den ESCAPE-Datenbanken stimmt nicht mit dem Jahr aus der Programm-Datenbank überein !") + CRLF;
    blocked = true;
  }
  if (!blocked) {
    const QString p = c.periode.trimmed().toUpper();
    // A period that differs from the chosen season blocks only when it names FRÜHJAHR or HERBST
    // and the bypass is refused. SOMMER while winter is chosen, or any other text such as
    // SONSTWANN, passes without a remark.
    if (p != (c.winter ? F("WINTER") : F("SOMMER")) && (p.contains(S("FRÜHJAHR")) || p.contains(F("HERBST")))) {
      // Only the exact text HERBST maps to WINTER; everything else that reaches here maps to
      // SOMMER. Example: "Herbst" upper-cases to HERBST, so the question offers the WINTER exam.
      const QString x = p == F("HERBST") ? F("WINTER") : F("SOMMER");
      if (desktop::askYesNo(nullptr, F("Umgehung !"),
                            S("Der Zeitraum (Periode) '") + c.periode + S("' in den ESCAPE-Datenbanken stimmt nicht ") +
                                S("mit dem Zeitraum aus der Programm-Datenbank überein !") + CRLF + CRLF +
                                S("Sollen die Export-Daten jetzt aus der ") + x + S("-Prüfung ") + c.jahr.trimmed() +
                                S(" generiert werden ?"))) {
        // A Yes adds no remark and keeps OK enabled.
        r.periodBypassed = true;
        r.periodShown = x;
      } else {
        remarks += S("Der Zeitraum (Periode) in den ESCAPE-Datenbanken stimmt nicht mit dem Zeitraum aus der "
                     "Programm-Datenbank überein !") +
                   CRLF;
        blocked = true;
      }
    }
  }
  r.message = remarks.isEmpty() ? S("Das könnte passen ! Klicken Sie den OK-Button !") : remarks;
  // The parameters need more than 4 part-1 entries and more than 7 part-2 entries, that is at
  // least 5 and 8. These are the totals paramCountText reports as "von 5" and "von 8".
  if (!(c.params.part1.size() > 4 && c.params.part2.size() > 7)) {
    desktop::infoBox(desktop::widgetOf(owner), S("Fehlerhafte ESC-Parameter"), paramCountText(c.params));
    blocked = true;
  }
  r.enable = !blocked;
  return r;
}

QString ExamineeNumbers::text() const {
  return QString::number(bav) + u'_' + QString::number(intern) + u'/' + QString::number(pers) + u'_' +
         QString::number(persSeq);
}

// Splits AVNR at its first "_" and PERSNR at its last; a value without "_" leaves its pair at 0.
// Example: "A1_2_3" gives bav 0 (no leading digit) and intern 2 ("2_3" stops at "_"). "12_34_5"
// gives pers 12 and persSeq 5, so the text is "0_2/12_5".
ExamineeNumbers examineeNumbers(const QString& avnr, const QString& persnr) {
  ExamineeNumbers n;
  const QString a = avnr.trimmed(), p = persnr.trimmed();
  if (const qsizetype at = a.indexOf(u'_'); at >= 0) {
    n.bav = leadingDigits(a.left(at));
    n.intern = leadingDigits(a.mid(at + 1));
  }
  if (const qsizetype at = p.lastIndexOf(u'_'); at >= 0) {
    n.pers = leadingDigits(p.left(at));
    n.persSeq = leadingDigits(p.mid(at + 1));
  }
  return n;
}

// Each of NUM1..NUM5 is rounded to a whole number and appended, then every "0" character is
// removed, so empty trailing levels vanish. Example: levels 1,0,1,0,0 give "10100" and then "11",
// and levels 1,1,2 give "112". The result is compared with the configured item texts.
QString itemKey(const xbase::Table& t) {
  QString key;
  for (const char* f : {"NUM1", "NUM2", "NUM3", "NUM4", "NUM5"}) key += QString::number(whole(t, t.fieldIndex(F(f))));
  return key.remove(u'0');
}

// State of one run over PZPRNIED. The table is held by reference and must outlive the writer. The
// context is a copy, whose wisoFree value write changes per page. firstRows maps each key to its
// first record number, and the three field indexes are looked up once in the constructor.
struct ResultWriter::Impl {
  xbase::Table& t;
  EscapeParams params;
  bool part2;
  QString period;
  grading::GradingContext context;
  QHash<Key, quint32> firstRows;
  int fBav, fIntern, fPers;

  // The key of whichever row the table is on now.
  Key rowKey() const { return {whole(t, fBav), whole(t, fIntern), whole(t, fPers)}; }
  // Rows of the block from its first row while the three numbers stay the same.
  template <class Visit>
  void scan(quint32 first, const Key& key, Visit visit) {
    // Walks by record number, not by index order. It ends at the first row of another examinee, at
    // end of file, when goTo fails, or when visit returns false. Rows of the same examinee that
    // lie after another examinee's row are never reached.
    for (quint32 r = first; t.goTo(r) && !t.eof() && rowKey() == key; ++r)
      if (!visit(r)) return;
  }
  QString failure;  // the first write the table refused (a full disk, say)
  // Keeps only the first refusal. Later writes still go to the table but their errors are not
  // recorded, and write stops after the current page once failure is set.
  void check(bool written) {
    if (!written && failure.isEmpty())
      failure = t.lastError().isEmpty() ? S("Die Tabelle kann nicht geschrieben werden.") : t.lastError();
  }
  // Rounds to the field's own decimal count before converting to double, so the stored value is
  // the exactly rounded one: 47.3636… becomes 47.36 in a field with two decimals.
  void putRounded(const char* field, const Exact& value) {
    const int f = t.fieldIndex(F(field));
    check(t.putNumber(f, value.rounded(t.fieldDef(f).decimals).toDouble()));
  }
};

ResultWriter::ResultWriter(xbase::Table& pzprnied, const EscapeParams& params, bool part2, QString period,
                           const grading::GradingContext& context)
    : d_(new Impl{pzprnied, params, part2, std::move(period), context, {}, 0, 0, 0, {}}) {
  xbase::Table& t = d_->t;
  d_->fBav = t.fieldIndex(F("BAV_NR"));
  d_->fIntern = t.fieldIndex(F("BAV_INTERN"));
  d_->fPers = t.fieldIndex(F("PERSNUMMER"));
  // The first row of every examinee, from one walk in record order: the same
  // row the search from the top finds.
  t.setOrder(QString());
  // The setOrder(QString()) call above drops any index order, so skip walks in record order. The
  // first row seen per key wins, and later duplicates are ignored. The walk leaves the table at
  // end of file; write repositions with goTo.
  for (bool ok = t.goTop(); ok && !t.eof(); ok = t.skip()) {
    const Key k = d_->rowKey();
    if (!d_->firstRows.contains(k)) d_->firstRows.insert(k, t.recNo());
  }
}

ResultWriter::~ResultWriter() = default;

// QHash::value returns 0 for an unknown key, and callers take 0 as no block.
quint32 ResultWriter::locate(const ExamineeNumbers& n) const { return d_->firstRows.value(Key{n.bav, n.intern, n.pers}); }

// Fills the examinee's block page by page. Each page's points are loaded, weighted and computed,
// the examiner values are replaced by those of the stored verdict, and the page's configured items
// are written. Missing weights stop at once with report.stop, and a refused write ends the pages
// after its own page with writeError. A missing item is listed, and the pages go on.
ResultWriter::Report ResultWriter::write(const xbase::Table& dev, quint32 firstRow, const ExamineeNumbers& n) {
  Impl& d = *d_;
  Report report;
  const Key key{n.bav, n.intern, n.pers};
  // The examinee's own trade and regulation; an IT examinee's stored phases count on no road.
  const grading::GradingContext recordContext = d.context.forRecord(dev);
  // Passed to every page's weight lookup.
  const bool vneu = grading::recordKunden(dev, recordContext);
  // The examiner values of both parts from the graded record: as today's
  // grading of the pages counts them (a kept area: as carried over; a part-1
  // page without points: as stored), never the sums an earlier save left
  // under another table.
  std::optional<grading::StoredVerdict> verdict;
  std::optional<grading::Part1Verdict> verdict1;
  // Exactly one of the two verdicts is filled, chosen by part.
  if (d.part2) verdict = grading::storedVerdict(recordContext, dev);
  else verdict1 = grading::storedPart1Verdict(d.context, dev);
  // Part 2 reads pages G1_G..G4_G, part 1 reads pages G1..G5.
  const int pages = d.part2 ? 4 : 5;
  for (int k = 1; k <= pages; ++k) {
    const QString points = dev.getString(d.part2 ? QStringLiteral("G%1_G").arg(k) : QStringLiteral("G%1").arg(k));
    // The WiSo-free state is set per page: only a part-2 page whose points text begins with 'F'
    // sets it. It is mirrored into the global GLWISOFREI, which runEscapeExport clears at the end.
    d.context.wisoFree = d.part2 && points.startsWith(u'F');
    G().GLWISOFREI = d.context.wisoFree;
    const grading::PointArray pa =
        d.part2 ? LIESDATEN(points) : grading::part1PointsLoaded(recordContext, LIESDATEN(points));
    // In part 1, either flag chooses other result slots. On part-2 pages 2–4 it also marks the
    // oral row.
    const bool flags = pa.flag1 || pa.flag2;
    const grading::GroupAnswer weights =
        grading::weightRows(d.context, QString::number(k), false, d.period, d.part2, G().GCBERUF, vneu);
    // An empty weight answer stops the whole run; writes made for earlier pages stay in the table.
    if (weights.rows.isEmpty()) {
      report.stop = true;
      return report;
    }
    grading::ResultArray result = grading::computePage(d.context, pa, weights.rows, d.part2);
    if (verdict) {
      // Each examiner's written value (page 1: its task rows) of the graded record.
      const int first = k == 1 ? 51 : 22;
      // The verdict's examiners are indexed by page number k, while part 1's areas below are
      // indexed from 0.
      for (int e = 0; e < 3; ++e) result[first + e] = verdict->examiners[size_t(k)].written[size_t(e)];
    } else {
      // Part 1: each examiner's value as the part-1 window shows it.
      const int first = flags ? 45 : 22;
      for (int e = 0; e < 3; ++e) result[first + e] = verdict1->areas[size_t(k - 1)].examiners[size_t(e)];
    }
    // Reads a raw slot of the page's point array, not the computed result; only part 2's second
    // item uses it.
    const auto numberOf = [&](int slot) { return Exact::parse(pa.at(slot)); };
    if (!d.part2) {
      // Page k looks for the k-th configured item; value() gives an empty text when the list is
      // shorter.
      const QString wanted = d.params.part1.value(k - 1).trimmed();
      bool hit = false;
      // Only the first row of the block with the wanted item key is written, then the scan stops;
      // a second row with the same key stays untouched.
      d.scan(firstRow, key, [&](quint32) {
        if (itemKey(d.t) != wanted) return true;
        const int first = flags ? 45 : 22;
        d.putRounded("P1", result[first]);
        d.putRounded("P2", result[first + 1]);
        d.putRounded("P3", result[first + 2]);
        d.check(d.t.putLogical(F("ERFASST"), true));
        // The factor is the weight in row 7, column 2, divided by 100 and passed through R2, so
        // "20" gives 0.20. FAKTOR, MX_GEWICHT and MXPLUS_GEW are rewritten only when the stored
        // FAKTOR differs, the latter two as factor × 300 = 60. A correct factor keeps whatever
        // maximum stood there.
        const Exact factor = grading::R2(Exact::parse(weights.rows.value(7).value(2)) / Exact(100));
        if (Exact::fromDouble(d.t.getNumber(F("FAKTOR"))) != factor) {
          d.putRounded("FAKTOR", factor);
          d.putRounded("MX_GEWICHT", factor * Exact(300));
          d.putRounded("MXPLUS_GEW", factor * Exact(300));
        }
        hit = true;
        return false;
      });
      if (hit) ++report.itemsWritten;
      else report.missing << wanted;
      // After a refused write, no further page is written.
      if (!d.failure.isEmpty()) break;
      continue;
    }
    // Part 2: the page's first item, then its second; the pair starts anew on every page.
    const QString firstItem = d.params.part2.value(2 * k - 2).trimmed();
    const QString secondItem = d.params.part2.value(2 * k - 1).trimmed();
    bool firstWritten = false, secondWritten = false;
    // The second item counts only after the first is written. Once the first is written, the scan
    // starts over from the block's first row, so a second item standing above its first is still
    // found. Example: with rows 222 then 221 and the pair 221, 222, the first pass writes 221 and
    // the next pass writes 222. When a pass writes nothing new, restart stays false and the loop
    // ends.
    for (bool restart = true; restart;) {
      restart = false;
      d.scan(firstRow, key, [&](quint32) {
        const QString item = itemKey(d.t);
        if (!firstWritten && item == firstItem) {
          // The first item takes the three result slots filled from the verdict: 51–53 on page 1,
          // 22–24 on the others.
          const int s = k == 1 ? 51 : 22;
          d.putRounded("P1", result[s]);
          d.putRounded("P2", result[s + 1]);
          d.putRounded("P3", result[s + 2]);
          d.check(d.t.putLogical(F("ERFASST"), true));
          firstWritten = restart = true;
          return false;
        }
        if (firstWritten && item == secondItem) {
          // The second item takes raw points: slots 13–15 on page 1, 16–18 on pages 2–4.
          const int s = k == 1 ? 13 : 16;
          d.putRounded("P1", numberOf(s));
          d.putRounded("P2", numberOf(s + 1));
          d.putRounded("P3", numberOf(s + 2));
          d.check(d.t.putLogical(F("ERFASST"), true));
          // On pages 2–4, a set flag also marks the oral row with "J" and its reason.
          if (k > 1 && flags) {
            d.check(d.t.putString(S("MÜNDL_J_N"), F("J")));
            d.check(d.t.putString(S("MÜND_WEGEN"), S("auf Beschluß")));
          }
          secondWritten = true;
          return false;
        }
        return true;
      });
    }
    // Each page counts up to two items; any item not found is named for the protocol.
    report.itemsWritten += int(firstWritten) + int(secondWritten);
    if (!firstWritten) report.missing << firstItem;
    if (!secondWritten) report.missing << secondItem;
    if (!d.failure.isEmpty()) break;
  }
  // A write failure also sets stop, so callers that only check stop still end the run.
  report.writeError = d.failure;
  if (!report.writeError.isEmpty()) report.stop = true;
  return report;
}

// One export run: opens the protocol, DEVUDAZI and PZPRNIED, builds the ResultWriter, and walks
// the selection, logging one line per step. The loop ends on cancel, a failed protocol line, a
// write error or a stop from write. The final box reports an error first, else an abort, else
// success.
EscapeExportResult runEscapeExport(desktop::Window* owner, const EscapeExportOptions& o, const EscapeExportHooks& hooks) {
  EscapeExportResult res;
  QWidget* box = desktop::widgetOf(owner);
  // Cleared first, so an abort left over from earlier work cannot end the run before it starts;
  // grading reads the same flag through context.cancel.
  G().GLABBRUCH = false;
  const QDateTime started = base::now();
  const QString path = protocolFileName(F("Prot_ESCAPE_EXP_"));
  const QString head = S("Protokoll zum ESCAPE-Export") + CRLF + started.toString(F("dd.MM.yyyy")) + F(" Zeit:") +
                       started.toString(F("hh:mm:ss")) + CRLF + S("Prüfkreis: ") + o.kreis.trimmed() + S("   Prüfart: ") +
                       o.art.trimmed() + S("   Zeitraum: ") + o.jahr.trimmed() + u' ' + o.periode.trimmed() + CRLF + CRLF;
  // One file for the run: an older protocol of the name stays until this one is whole.
  WriteStream protocol;
  // Without a protocol nothing runs: the box is shown, and the result keeps finished false and
  // protocol empty.
  if (!protocol.open(owner, path, true, true) || !protocol.write(owner, head)) {
    desktop::infoBox(box, F("Fehler"), S("Kann Protokolldatei nicht erzeugen !"));
    return res;
  }
  res.protocol = path;
  // Text with the count written so far. It is repeated in the failure boxes so the user knows how
  // far the table got.
  const auto written = [&] {
    return S("Die Daten von ") + QString::number(res.written) + S(" Prüflingen wurden in die Datei PZPRNIED geschrieben.");
  };
  // Writes one protocol line and tells the caller whether to go on. The first failure shows one
  // box, records its cause unless an earlier error is already kept, and sets protocolFailed. Every
  // later call returns false without writing or showing another box.
  const auto line = [&](const QString& text) {
    if (!res.protocolFailed && protocol.write(owner, text + CRLF)) return true;
    if (!res.protocolFailed) desktop::infoBox(box, F("Fehler"), S(kLineFailed) + CRLF + lastWriteFailure() + CRLF + written());
    if (res.writeError.isEmpty() && !res.protocolFailed) res.writeError = lastWriteFailure();
    res.protocolFailed = true;
    return false;
  };
  // The Close guard closes the databases on every way out of this block, the early return
  // included. When OPENDB fails, the block is skipped, and the run goes straight to the final box
  // with nothing written.
  if (OPENDB(F("DEVUDAZI"))) {
    struct Close {
      ~Close() { DATABASECLOSE(); }
    } closeAtEnd;
    xbase::Table& dev = *G().GODEVUDAZI;
    QString reason;
    const QString niedPath = folderFile(o.folder, F("PZPRNIED.DBF"));
    auto nied = xbase::Table::open(niedPath, xbase::OpenOptions{xbase::Driver::Cdx, true, false}, &reason);
    if (nied) {
      // A table missing a required field is closed again and handled like one that did not open,
      // with the field named as the reason.
      const QString missing = missingField(*nied, requiredFields(F("PZPRNIED")));
      if (!missing.isEmpty()) {
        nied.reset();
        reason = S("Das Feld ") + missing + S(" fehlt in der Tabelle.");
      }
    }
    if (!nied) {
      desktop::errorBox(box, QString(), S("Datei-Öffnungs-Fehler\r\n") + o.folder + F("PZPRNIED.DBF") + CRLF + CRLF + reason);
      return res;
    }
    // The weight source caches tables across examinees. cancel points at GLABBRUCH, so grading can
    // see an abort too.
    grading::GradingContext context = grading::GradingContext::fromGlobals(owner);
    context.weights = std::make_shared<grading::CachedWeightSource>();
    context.cancel = &G().GLABBRUCH;
    // Built once: its constructor indexes the first row of every examinee in PZPRNIED before the
    // loop starts.
    ResultWriter writer(*nied, o.params, o.part2, o.period, context);
    // j counts from 1 and is the "Satz" number in the protocol lines; selection holds DEVUDAZI
    // record numbers.
    for (int j = 1; j <= o.selection.size(); ++j) {
      // Checked before each record. The cancelled hook may run pending events, so an abort click
      // is seen between examinees.
      const bool stop = hooks.cancelled && hooks.cancelled();
      if (stop || G().GLABBRUCH) {
        res.stopped = true;
        break;
      }
      dev.goTo(o.selection[j - 1]);
      const QString jt = QString::number(j);
      // Part 2 by the verdict of today, as every road reads the pages: an
      // area without points leaves no result to hand over, whatever points
      // sum an earlier save left beside them.
      const auto noResult = [&] {
        // Part 1 has only the stored credit to go by. Part 2 needs both a verdict of today and a
        // share above zero.
        if (!o.part2) return !grading::storedResults(dev).credit;
        const grading::StoredVerdict v = grading::storedVerdict(context.forRecord(dev), dev);
        return !v.today() || !(v.share > grading::Exact());
      };
      // A record past the end, a deleted record, or one without a result is logged and skipped.
      if (dev.eof() || dev.deleted() || noResult()) {
        if (!line(S("keinen Ergebniseintrag gefunden in Satz: ") + jt)) break;
        continue;
      }
      if (!line(S("Ergebniseintrag gefunden in Satz: ") + jt)) break;
      const QString name = dev.getString(F("NAME")).trimmed();
      const ExamineeNumbers numbers = examineeNumbers(dev.getString(F("AVNR")), dev.getString(F("PERSNR")));
      const quint32 first = writer.locate(numbers);
      // A 0 from locate means no PZPRNIED row carries these three numbers; the line names the
      // numbers that were searched.
      if (!first) {
        if (!line(S("vom Prüfling >") + name + S("< keine Ausb.VertragNr/Personalnr. gefunden in Satz ") + jt + F(" > ") +
                  numbers.text()))
          break;
        continue;
      }
      if (!line(S("Prüfling >") + name + S("< mit Ausb.VertragNr/Personalnr. gefunden: ") + numbers.text())) break;
      const ResultWriter::Report report = writer.write(dev, first, numbers);
      if (!report.writeError.isEmpty()) {
        // The results reached the table only in part: the run ends as failed.
        res.writeError = report.writeError;
        // The line's result is ignored, because the run ends here either way.
        line(S("*** Abbruch wegen eines Schreibfehlers in Satz ") + jt + F(": ") + report.writeError);
        break;
      }
      // A stop without a write error means a weighting table had no rows; the run counts as
      // stopped.
      if (report.stop) {
        res.stopped = true;
        break;
      }
      // Missing items are logged, yet the examinee still counts when at least one item was
      // written.
      if (!report.missing.isEmpty() &&
          !line(S("Prüfungsposition(en) ") + report.missing.join(F(", ")) + S(" in den ESCAPE-Daten nicht gefunden, Satz ") + jt))
        break;
      // The examinee was found but nothing was written, for example when none of the block's item
      // keys is configured, so it is not counted.
      if (report.itemsWritten == 0) {
        if (!line(S("keine Daten geschrieben, Satz ") + jt)) break;
        continue;
      }
      // Counted only after its data reached the table; the hook gets the new total.
      ++res.written;
      if (hooks.written) hooks.written(res.written);
      if (!line(S("Daten geschrieben, Satz ") + jt)) break;
    }
    // A final line that cannot be written leaves its cause, unless an earlier cause is already
    // kept.
    if (!line(S("Ende ! Daten von ") + QString::number(res.written) + S(" Prüfling/en exportiert.")) && res.writeError.isEmpty())
      res.writeError = lastWriteFailure();
  }
  // Closed before the last box: a whole protocol takes its name now.
  if (!protocol.close(owner) && !res.protocolFailed) {
    // The close's own failure is recorded only when no protocol line failed before, so the first
    // cause stays the one reported.
    res.protocolFailed = true;
    if (res.writeError.isEmpty()) res.writeError = lastWriteFailure();
  }
  // An error wins over an abort, and an abort wins over success. The error box's second sentence
  // depends on the protocol: a whole protocol lets it state that every counted examinee was
  // written and the next one only in part.
  if (!res.writeError.isEmpty())
    // No "Fertig" after a failed write: the box names the cause.
    desktop::infoBox(box, F("Fehler"),
                     S("Der Ausgabe-Vorgang wurde wegen eines Fehlers abgebrochen: ") + res.writeError + CRLF +
                         (res.protocolFailed ? S("Das Protokoll ist unvollständig.") + CRLF + written()
                                             : S("Die Daten von ") + QString::number(res.written) +
                                                   S(" Prüflingen wurden vollständig ausgegeben, die des folgenden nur zum Teil.")));
  else if (res.stopped || G().GLABBRUCH)
    desktop::infoBox(box, F("Abbruch"), S("Ausgabe-Vorgang abgebrochen"));
  else
    desktop::infoBox(box, F("Fertig"),
                     S("Ausgabe-Vorgang beendet\r\nes wurden die Daten von ") + QString::number(res.written) +
                         S(" Prüflingen ausgegeben."));
  // finished marks that the final box was shown; the early returns above leave it false.
  res.finished = true;
  // Both globals are reset, so neither an abort nor the last page's WiSo-free state carries into
  // later work.
  G().GLABBRUCH = false;
  G().GLWISOFREI = false;
  return res;
}

} // namespace qv::escape
