#include "interfaces/xhwexport.h"

#include "grading/context.h"
#include "grading/keptarea.h"

#include "grading/examinee.h"
#include "grading/pagerecords.h"
#include "grading/passdecision.h"
#include "interfaces/exchange_wnd.h"
#include "grading/resultarray.h"
#include "grading/weights.h"
#include "interfaces/xhwfiles.h"
#include "platform/os/datagate.h"
#include "records/such_wnd.h"
#include "platform/base/clock.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/os/files.h"
#include "platform/os/outputfile.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/paths.h"
#include "settings/protocol.h"
#include "settings/strings.h"
#include "tables/opendb.h"

#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace qv::xhw {

using grading::Exact;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kXmlReplaced = QStringLiteral("Zeichen, die XML nicht aufnehmen kann, durch Leerzeichen ersetzt");
const Exact kWeightLow = Exact::fraction(999, 10);   // a weight sum lies between 99.9
const Exact kWeightHigh = Exact::fraction(1009, 10); // and 100.9 per cent inclusive
constexpr int kPage1WeightCol = 66, kPage1WeightWidth = 3;
constexpr int kPage2WeightCol = 77, kPage2WeightWidth = 6;
constexpr int kGroupRowsCount = 7;  // row 7 of the eight-row view: the count of weighted rows

QString field(const xbase::Table& t, const char* name) { return t.getString(QString::fromLatin1(name)); }

QString pageField(bool part2, int k) {
  return part2 ? QStringLiteral("G%1_G").arg(k) : QStringLiteral("G%1").arg(k);
}

// The eight-row view of group k, GLABBRUCH set when the table is missing.
grading::TextRows groupRows(const grading::GradingContext& c, int k, const QString& period, bool part2, bool withA) {
  const grading::GroupAnswer a = grading::weightRows(c, QString::number(k), false, period, part2, c.currentTrade, withA);
  if (a.missing) G().GLABBRUCH = true;
  return a.rows;
}

bool appendProtocol(desktop::Window* owner, const QString& file, const QString& text) {
  if (!protocolFailure(file).isEmpty()) return false;  // reported when it failed
  if (WRITE_STREAM(owner, text, file)) return true;
  desktop::infoBox(desktop::widgetOf(owner), QStringLiteral("Fehler"),
                   QStringLiteral("Kann nicht in die Protokolldatei schreiben !\r\n") + lastWriteFailure());
  return false;
}

QString rowLine(const ResultRow& row, int first) {
  return resultNumber(row[first]) + u'|' + resultNumber(row[first + 1]) + u'|' + resultNumber(row[first + 2]);
}
QString rowLineWhole(const ResultRow& row, int first) {
  return resultNumber(row[first], true) + u'|' + resultNumber(row[first + 1], true) + u'|' +
         resultNumber(row[first + 2], true);
}

} // namespace

QVector<quint32> exportSelection(desktop::Window* owner, const QString& period, bool part2, const QString& group,
                                 bool* ok) {
  (void)owner;
  if (ok) *ok = false;
  if (!OPENDB(QStringLiteral("DEVUDAZI"))) return {};
  const QVector<quint32> list = exchange::periodSelection(*G().GODEVUDAZI, period, part2, G().GCBERUF, group);
  DATABASECLOSE();
  if (ok) *ok = true;
  return list;
}

bool LEEREFELDER(const grading::GradingContext& context, const xbase::Table& t, const QString& period, bool part2) {
  const int pages = part2 ? (G().GLWISOFREI ? 3 : 4) : 5;
  // The pages are checked against the table the examinee was graded with: in
  // part 2 the variant of the 2008 regulation where the record says so.
  const bool withA = part2 && grading::recordKunden(t, context.forRecord(t));
  // An area a repeater keeps was complete when it was graded, maybe under an
  // earlier period's table with other rows: it keeps that result.
  const QString g5g = part2 ? t.getString(QStringLiteral("G5_G")) : QString();
  for (int k = 1; k <= pages; ++k) {
    if (!grading::measuredToday(g5g, k)) continue;
    const grading::TextRows rows = groupRows(context, k, period, part2, withA);
    const int n = rows.size() >= kGroupRowsCount ? int(Exact::parse(rows[kGroupRowsCount - 1].value(2)).whole()) : 0;
    const PointArray points = LIESDATEN(t.getString(pageField(part2, k)));
    // The completeness of a page, as the entry windows judge it.
    if (n > 0 && !grading::rowsFilled(points, n)) return true;
  }
  return false;
}

QString exportFileName(const QString& place, const QString& period, bool part2, const QDateTime& at) {
  return fileNamePart(place.left(5)) + QStringLiteral("_QVErgebnis_") + fileNamePart(period) + QStringLiteral("_Teil") + (part2 ? u'2' : u'1') + u'_' +
         at.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".XML");
}

QString exportProtocolName(const QString& period, bool part2, const QDateTime& at) {
  return QStringLiteral("Exportprotokoll_") + fileNamePart(period) + QStringLiteral("_Teil") + (part2 ? u'2' : u'1') + u'_' +
         at.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".TXT");
}

ExportResult exportRun(desktop::Window* owner, const ExportOptions& o, const QVector<quint32>& selection,
                       lists::GroupTable& groups, const std::function<void(int)>& written) {
  ExportResult res;
  Globals& g = G();
  QWidget* w = desktop::widgetOf(owner);
  g.GLABBRUCH = false;
  const QString digit = o.part2 ? QStringLiteral("2") : QStringLiteral("1");
  if (o.place.isEmpty()) {
    desktop::infoBox(w, QStringLiteral("Fehler"), QStringLiteral("Kein Ort der Prüfung eingetragen !"));
    return res;
  }
  // The message carries examinees of the regulation of July 2008 alone; a
  // trade examined under another regulation has none to send, and an empty
  // message is of no use to the chamber.
  if (const QString year = grading::regulationYear(true, g.GCBERUF); year != QStringLiteral("2008")) {
    desktop::infoBox(w, QStringLiteral("Hinweis"),
                     QStringLiteral("Im gewählten Beruf ") + g.GABERUFE.value(g.GCBERUF.toInt() - 1) +
                         QStringLiteral(" wird kein Prüfling übergeben:\r\ndie Schnittstelle überträgt nur Prüflinge der "
                                        "Verordnung von 2008, der Beruf wird nach der Verordnung von ") +
                         year + QStringLiteral(" geprüft.\r\nEs wurde keine Datei geschrieben."));
    return res;
  }
  // The weights of the whole run are read once.
  grading::GradingContext context = grading::GradingContext::fromGlobals(owner);
  context.weights = std::make_shared<grading::CachedWeightSource>();
  // The table the examinees of the run need, no other.
  groups.FOREXAMINEES(selection, o.part2);
  groups.WECHSLEGRUPPE(context, o.period, o.part2);

  const QDateTime now = base::now();
  const QString fileName = exportFileName(o.place, o.period, o.part2, now);
  res.resultFile = g.GCIMEXPORTPFAD + fileName;
  if (os::pathExists(res.resultFile) &&
      desktop::interaction().message(w, QStringLiteral("Anfrage"),
                                     QStringLiteral("Die Datei\r\n") + fileName + QStringLiteral("\r\nist im Verzeichnis\r\n") +
                                         g.GCIMEXPORTPFAD + QStringLiteral("\r\nbereits vorhanden !\r\nMöchten Sie die Datei überschreiben ?"),
                                     desktop::Style::YesNo | desktop::Style::IconQuestion) != desktop::Yes)
    return res;
  // The run reads records by number only and writes nothing: no tags needed.
  if (!OPENDB(QStringLiteral("DEVUDAZI"), true, true, false)) return res;
  xbase::Table& t = *g.GODEVUDAZI;

  res.protocolFile = g.GCIMEXPORTPFAD + exportProtocolName(o.period, o.part2, now);
  QString head = QStringLiteral("Protokoll zum Ergebnis-Export\r\n") + now.toString(QStringLiteral("dd.MM.yyyy")) +
                 QStringLiteral(" Zeit:") + now.toString(QStringLiteral("hh:mm:ss")) + kCrLf + QStringLiteral("Zeitraum: ") +
                 o.period + QStringLiteral("  Prüfung Teil:") + digit + kCrLf;
  if (!o.group.trimmed().isEmpty()) head += QStringLiteral("nur Prüfgruppe: ") + o.group.trimmed() + kCrLf;
  head += QStringLiteral("Prüfdatum: ") + o.examDate.toString(QStringLiteral("dd.MM.yyyy")) + kCrLf;
  int placeReplaced = 0;
  xmlCharacters(o.place, &placeReplaced);
  if (placeReplaced > 0) head += QStringLiteral("Ort der Prüfung: ") + kXmlReplaced + kCrLf;
  head += kCrLf;
  if (!WRITE_STREAM(owner, head, res.protocolFile, true, true)) {
    desktop::infoBox(w, QStringLiteral("Fehler"), QStringLiteral("Kann Protokolldatei nicht erzeugen !"));
    res.protocolFile.clear();
    DATABASECLOSE();
    return res;
  }
  if (!PFADPRUEF(owner, g.GCIMEXPORTPFAD)) {
    desktop::infoBox(w, QStringLiteral("Pfadwechsel"),
                     QStringLiteral("Der Import-Export-Pfad ist nicht erreichbar. Es wird zur Ausgabe der Datei auf den "
                                    "Temporär-Pfad gewechselt."));
    g.GCIMEXPORTPFAD = g.GCTEMPPFAD;
    res.resultFile = g.GCIMEXPORTPFAD + fileName;
  }
  ResultRun run;
  run.period = o.period;
  run.part2 = o.part2;
  run.examDate = o.examDate;
  run.place = o.place;
  run.trade = g.GCBERUF;
  for (int i = 1; i <= 5; ++i) run.groupWeights << groups.weight(i);
  // The message is written beside its name and takes it only when it is
  // whole: a run that fails leaves no message that could be handed over.
  os::OutputFile out;
  if (!out.open(res.resultFile) || !out.write(resultHead(fileName, now, run).toUtf8())) {
    desktop::infoBox(w, QStringLiteral("Fehler"), QStringLiteral("Kann Ergebnis-Export-Datei nicht erzeugen !") + kCrLf + out.error());
    DATABASECLOSE();
    return res;
  }
  res.ran = true;
  // A failed write ends the run (the writer's box named its cause).
  bool protocolFailed = false;
  const auto failWrite = [&](const QString& why) {
    if (res.writeFailed) return;
    res.writeFailed = true;
    res.error = why;
  };

  const int pages = o.part2 ? 4 : 5;
  for (const quint32 recno : selection) {
    desktop::pumpEvents();
    t.goTo(recno);
    if (g.GLABBRUCH) break;
    if (t.deleted()) continue;
    QString entry = oneLineText(field(t, "NAME")).trimmed() + QStringLiteral(" | ") + oneLineText(field(t, "AVNR")).trimmed() +
                    QStringLiteral(" | ");
    const QString groupOf = (o.part2 ? field(t, "PGRP_G") : field(t, "PGRP")).trimmed();
    if (!o.group.trimmed().isEmpty() && o.group.trimmed() != groupOf) continue;
    const auto writeEntry = [&](const QString& text) {
      if (appendProtocol(owner, res.protocolFile, text)) return true;
      protocolFailed = true;
      failWrite(lastWriteFailure());
      return false;
    };
    if (field(t, "BERUF") != g.GCBERUF) {
      ++res.otherTrade;
      if (!writeEntry(entry + QStringLiteral("*** keine Übergabe, falscher Ausbildungsberuf.| ") + kCrLf)) break;
      continue;
    }
    if (t.getLogical(QStringLiteral("ZU1")) && t.getLogical(QStringLiteral("ZU2"))) {
      ++res.closed;
      if (!writeEntry(entry + QStringLiteral("*** keine Übergabe, geschlossener Datensatz, vermutlich existiert Wiederholer.| ") + kCrLf))
        break;
      continue;
    }
    if (!t.getLogical(QStringLiteral("VNEU"))) {
      if (!writeEntry(entry + QStringLiteral("*** keine Übergabe, VO2003 Prüfling.| ") + kCrLf)) break;
      continue;
    }
    ++res.processed;
    ResultRows rows;
    bool missing = false;
    ResultRow first{};
    std::optional<grading::StoredVerdict> verdict;
    std::optional<grading::Part1Verdict> verdict1;
    if (o.part2) {
      g.GLWISOFREI = field(t, "G4_G").startsWith(u'F');
      context.wisoFree = g.GLWISOFREI;
      // Every figure of part 2 comes from the graded record: the part-1
      // total, each examiner's value and each area's result as the grading
      // of today counts them, never the weighted sums an earlier save left
      // under another table.
      verdict = grading::storedVerdict(context.forRecord(t), t);
      first[0] = verdict->part1Percent;
    } else {
      // Part 1 from its graded record: each examiner's value as the grading
      // of today counts the page's points, never the weighted sums an
      // earlier save left under another table.
      verdict1 = grading::storedPart1Verdict(context, t);
      first[0] = verdict1->result.percent;
    }
    if (!(o.part2 ? verdict->part1PercentStored : verdict1->result.percentStored)) {
      missing = true;
      entry += QStringLiteral("kein 100% Punkteeintrag Teil 1 | ");
      if (first[0].isZero()) entry += QStringLiteral("kein 40% Punkteeintrag Teil 1 | ");
    }
    rows << first;
    if (o.part2) {
      if (g.GLWISOFREI) entry += QStringLiteral("WISO befreit | ");
      if (LEEREFELDER(context, t, o.period, true)) {
        entry += QStringLiteral("nicht alle Felder ausgefüllt Teil 2 | ");
        missing = true;
      }
      // Part 2 goes out only with a verdict of today, read from the pages
      // as every road reads it: an area without points leaves none, whatever
      // points sum an earlier save left beside them (a save of the same
      // pages stores none), and a stale sum is no reason to send.
      if (verdict->missing == grading::NoVerdict::Incomplete) {
        entry += QStringLiteral("Teil 2 nicht kpl. erfasst | ");
        missing = true;
      } else if (!verdict->today() || !(verdict->share > Exact())) {
        missing = true;
      }
      // An area with a result whose examiners have no value (read by stored
      // figures that hold none) cannot be sent.
      bool valuesMissing = false;
      for (size_t k = 1; k <= 4; ++k)
        valuesMissing = valuesMissing || (verdict->pass[4 + int(k)] > Exact() &&
                                          verdict->examiners[k].written == std::array<Exact, 3>{});
      if (valuesMissing) {
        entry += QStringLiteral("fehlerhafte Ergebnisspeicherung (T2 neu berechnen) Teil 2| ");
        missing = true;
      }
    } else {
      context.wisoFree = false;
      if (LEEREFELDER(context, t, o.period, false)) {
        entry += QStringLiteral("nicht alle Felder ausgefüllt Teil1 | ");
        missing = true;
      }
      if (!(grading::readShare(verdict1->result.credit) > Exact())) missing = true;
      // An area with a result whose examiners have no value (read by stored
      // figures that hold none) cannot be sent.
      bool valuesMissing = false;
      for (const grading::Part1Area& a : verdict1->areas)
        valuesMissing = valuesMissing || (a.sum > Exact() && a.examiners == std::array<Exact, 3>{});
      if (valuesMissing) {
        entry += QStringLiteral("fehlerhafte Ergebnisspeicherung (T1 neu berechnen) Teil 1| ");
        missing = true;
      }
    }
    if (missing) {
      ++res.missingPoints;
      if (!writeEntry(entry + QStringLiteral("*** keine Übergabe, Berechnungswerte fehlen.| ") + kCrLf)) break;
      continue;
    }
    entry += kCrLf;
    g.GLWISOFREI = false;
    context.wisoFree = false;
    Exact total, exemptWeight;
    bool tableFault = false;
    for (int k = 1; k <= pages; ++k) {
      const QString page = t.getString(pageField(o.part2, k));
      if (o.part2 && k == 4) {
        g.GLWISOFREI = page.startsWith(u'F');
        context.wisoFree = g.GLWISOFREI;
      }
      const grading::TextRows group = groupRows(context, k, o.period, o.part2, true);
      if (group.isEmpty() || group[0].value(0).isEmpty()) {
        entry += QStringLiteral("fehlerhafte Gruppenauslesung Teil ") + digit + QStringLiteral("| ");
        tableFault = true;
        break;
      }
      Exact sum;
      for (int r = 0; r < 5 && r < group.size(); ++r) sum += Exact::parse(group[r].value(2));
      if (sum < kWeightLow || sum > kWeightHigh) {
        entry += QStringLiteral("fehlerhafte Wichtungssumme (") + sum.text(2) + QStringLiteral(") Teil ") + digit +
                 QStringLiteral("| ");
        tableFault = true;
        break;
      }
      // Part 2: the weight each area counts with in the verdict (area 1 with
      // examiner points but stored zeros: today's table's).
      total += o.part2 && verdict ? verdict->weights[size_t(k)]
                                  : Exact::parse(o.part2 ? page.mid(kPage2WeightCol - 1, kPage2WeightWidth)
                                                         : page.mid(kPage1WeightCol - 1, kPage1WeightWidth));
      if (o.part2 && k == 4 && g.GLWISOFREI) {
        // The part-2 window stores the exempt WiSo page with the weight 0 and
        // the other pages with their table weights: with the weight the table
        // gives the WiSo page, such a total makes 100 again.
        // That table is the one of the record's own regulation.
        grading::GradingContext full = context;
        full.wisoFree = false;
        const bool withA = grading::recordKunden(t, context.forRecord(t));
        exemptWeight = Exact::parse(groupRows(full, k, o.period, true, withA).value(7).value(2));
      }
      ResultRow row{};
      if (o.part2) {
        // S: each examiner's written value; M: page 1 its professional
        // discussion, pages 2-4 their oral examination.
        const grading::AreaExaminers& x = verdict->examiners[size_t(k)];
        for (size_t e = 0; e < 3; ++e) {
          row[e] = x.written[e];
          row[3 + e] = x.spoken[e];
        }
      } else {
        const std::array<Exact, 3>& values = verdict1->areas[size_t(k - 1)].examiners;
        std::copy(values.begin(), values.end(), row.begin());
        const bool flag = page.mid(grading::kFlag1Col - 1, 1) == u"T" || page.mid(grading::kFlag2Col - 1, 1) == u"T";
        row[3] = flag ? 1 : 0;
      }
      rows << row;
    }
    if (o.part2) {
      entry += QStringLiteral("T1= ") + resultNumber(rows[0][0]) + kCrLf;
      for (int r = 1; r < rows.size(); ++r)
        entry += QStringLiteral("S= ") + rowLine(rows[r], 0) + kCrLf + QStringLiteral("M= ") + rowLineWhole(rows[r], 3) + kCrLf;
    } else {
      for (const ResultRow& row : rows)
        entry += rowLine(row, 0) + (row[3] == Exact(1) ? QStringLiteral("|mEP") : QString()) + kCrLf;
    }
    const auto outside = [](const Exact& sum) { return sum < kWeightLow || sum > kWeightHigh; };
    if (outside(total) && (exemptWeight.isZero() || outside(total + exemptWeight))) {
      entry += QStringLiteral("fehlerhafte Gesamt-Wichtungssumme (") + total.text(2) + QStringLiteral(") Teil ") + digit;
      tableFault = true;
    }
    if (tableFault) {
      if (!writeEntry(entry + kCrLf)) break;
      continue;
    }
    ResultExaminee x;
    x.name = field(t, "NAME");
    x.avnr = field(t, "AVNR");
    x.wh = field(t, "WH");
    x.g5g = field(t, "G5_G");
    for (int k = 0; k < 4; ++k) x.pages2[size_t(k)] = t.getString(pageField(true, k + 1));
    x.wisoFree = g.GLWISOFREI;
    if (o.part2) {
      // The areas' results as the part-2 window shows them.
      for (size_t k = 0; k < 4; ++k)
        if (verdict->pass[5 + int(k)] > Exact()) x.pagePercent[k] = verdict->examiners[k + 1].percent;
    }
    int replaced = 0, replacedAvnr = 0;
    xmlCharacters(x.name.trimmed(), &replaced);
    xmlCharacters(x.avnr.trimmed(), &replacedAvnr);
    if (replaced + replacedAvnr > 0) entry += QStringLiteral("Name/AV-Nummer: ") + kXmlReplaced + QStringLiteral(" | ");
    // Names and numbers go into the message on one line, whatever the record holds.
    x.name = oneLineText(x.name);
    x.avnr = oneLineText(x.avnr);
    // XML_AUSGABE
    if (!out.write(resultBlock(1, run, x, rows).toUtf8())) {
      failWrite(out.error());
      break;
    }
    ++res.written;
    if (written) written(res.written);
    entry += QStringLiteral(" Übergabe - OK");
    if (!writeEntry(entry + kCrLf)) break;
  }
  res.cancelled = g.GLABBRUCH;
  if (!res.writeFailed && !(out.write(resultEnd().toUtf8()) && out.commit())) failWrite(out.error());
  DATABASECLOSE();
  if (res.writeFailed) {
    out.discard();
    res.written = 0;
  }
  // The finished message is read back before anything is called done: a
  // message an XML reader refuses is of no use to the chamber.
  const QString unreadable = res.writeFailed ? QString() : xmlReadBack(res.resultFile);
  res.wellFormed = !res.writeFailed && unreadable.isEmpty();
  g.GLWISOFREI = false;
  QString summary = kCrLf + QStringLiteral("bearbeitete Datensätze: ") + QString::number(res.processed) +
                    QStringLiteral(" von ") + QString::number(selection.size()) + kCrLf + QStringLiteral("davon") + kCrLf;
  if (res.otherTrade > 0) summary += QStringLiteral("anderer Beruf ") + QString::number(res.otherTrade) + kCrLf;
  if (res.closed > 0) summary += QStringLiteral("waren geschlossen ") + QString::number(res.closed) + kCrLf;
  if (res.missingPoints > 0) summary += QStringLiteral("fehlende Punkte ") + QString::number(res.missingPoints) + kCrLf;
  summary += QStringLiteral("wurden bewertet ") + QString::number(res.written) + kCrLf;
  if (res.writeFailed)
    summary += kCrLf + QStringLiteral("*** Abbruch wegen eines Schreibfehlers: ") + res.error +
               QStringLiteral(" Die Ergebnis-Export-Datei wurde nicht erstellt, keine der Übergaben oben ist erfolgt. ***") + kCrLf;
  else if (!res.wellFormed)
    summary += kCrLf + QStringLiteral("*** Die Ergebnis-Export-Datei ist kein gültiges XML (") + unreadable +
               QStringLiteral("). Sie darf nicht übergeben werden, keine der Übergaben oben ist erfolgt. ***") + kCrLf;
  // A protocol that failed before takes no summary (its box named the cause).
  if (!protocolFailed && !appendProtocol(owner, res.protocolFile, summary) && !res.writeFailed) {
    failWrite(lastWriteFailure());
    // The message and its protocol belong together.
    os::removeFile(res.resultFile);
    res.written = 0;
    res.wellFormed = false;
  }
  if (os::pathExists(res.protocolFile)) callExplorer(owner, res.protocolFile);
  if (res.writeFailed) {
    // No "Fertig" after a failed write.
    desktop::infoBox(w, QStringLiteral("Fehler"),
                     QStringLiteral("Der Ausgabe-Vorgang wurde wegen eines Fehlers abgebrochen: ") + res.error + kCrLf +
                         QStringLiteral("Die Ergebnis-Export-Datei wurde nicht erstellt."));
  } else if (!res.wellFormed) {
    desktop::infoBox(w, QStringLiteral("Fehler"),
                     QStringLiteral("Die Ergebnis-Export-Datei\r\n") + fileName + QStringLiteral("\r\nim Verzeichnis\r\n") +
                         g.GCIMEXPORTPFAD + QStringLiteral("\r\nist kein gültiges XML und darf nicht übergeben werden:\r\n") +
                         unreadable);
  } else if (res.cancelled) {
    desktop::infoBox(w, QStringLiteral("Abbruch"), QStringLiteral("Ausgabe-Vorgang abgebrochen"));
  } else {
    const QString m = QStringLiteral("Sie finden die Ergebnis-Export-Datei\r\n") + fileName +
                      QStringLiteral("\r\nim Verzeichnis\r\n") + g.GCIMEXPORTPFAD;
    if (o.showResult) {
      if (desktop::askYesNo(w, QStringLiteral("Fertig"),
                            QStringLiteral("Ausgabe-Vorgang beendet\r\n") + m +
                                QStringLiteral("\r\n\r\nMöchten Sie die Datei mit Ihrem Text-System öffnen ?")) &&
          os::pathExists(res.resultFile))
        callExplorer(owner, res.resultFile);
    } else {
      desktop::infoBox(w, QString(), m);
    }
  }
  g.GLABBRUCH = false;
  return res;
}

} // namespace qv::xhw
