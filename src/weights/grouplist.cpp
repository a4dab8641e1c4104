/*
 * Builds the group list as semicolon-separated text with CR LF line ends, plus the name of the CSV
 * file it goes to. After a header, each weighting table in the period folder gets a line with its
 * name, date and status. Tables modified on or after the period's start are also opened: each
 * group's line is followed by its requirement rows and, where the row's empty master exists, that
 * master's weights. A final line gives the count of tables and of opened ones.
 */
#include "weights/grouplist.h"

#include "grading/context.h"
#include "grading/exact.h"
#include "platform/os/files.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "settings/periods.h"
#include "settings/tradefiles.h"
#include "tables/tabledriver.h"
#include "weights/tasktable.h"
#include "weights/weighttable.h"
#include "settings/paths.h"

#include <QDir>

namespace qv::weights {

using grading::Exact;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString dateText(const QDateTime& t) { return t.toString(QStringLiteral("dd.MM.yyyy")); }
QString timeText(const QDateTime& t) { return t.toString(QStringLiteral("hh:mm:ss")); }

// The part is character 1 of the file name and the trade is character 8, so "G22024SO1A.DBF" gives
// part "2" and trade "1". For part 2 only, character 9 being "A" chooses the regulation year. The
// trade number minus one indexes the trade names; QList::value gives an empty name when that index
// is out of range.
QString tradeHeading(const QString& fileName) {
  const QString part = fileName.mid(1, 1);
  const QString trade = fileName.mid(8, 1);
  QString regulation;
  if (part == QLatin1String("2"))
    regulation = QStringLiteral("VO ") +
                 grading::regulationYear(fileName.mid(9, 1).compare(QLatin1String("A"), Qt::CaseInsensitive) == 0, trade);
  return QStringLiteral("FACHBEREICH:") + G().GABERUFE.value(trade.toInt() - 1) + QStringLiteral(" Teil ") + part +
         QStringLiteral("  -") + regulation;
}

// The master's columns: ";" + its path relative to the table root (trade
// folder and name, as header line 2 names the root), its weights, the
// bracketed sum, the task count and the mark.
QString masterColumns(Window* owner, const QString& path, const QString& tableRoot, int expected) {
  QString out = u';' + QDir(tableRoot).relativeFilePath(path);
  TaskTableContent content;
  // An unreadable task table leaves only the path column.
  if (!readTaskTable(owner, path, &content)) return out;
  Exact sum;
  for (const QStringList& line : content.lines) {
    // Short lines add no weight to the sum, but they still count toward the task count below.
    if (line.size() < 6) continue;
    out += u';' + line.at(5);
    sum += Exact::parse(line.at(5).trimmed());
  }
  out += QStringLiteral(";[") + sumText(sum) + u']';
  // " X" marks a sum that does not round to 100 at zero decimals.
  if (!(sum.rounded(0) == Exact(100))) out += QStringLiteral(" X");
  const int lines = int(content.lines.size());
  out += u';' + QString::number(lines) + QStringLiteral(" Aufg.");
  if (expected != lines) out += u'<' + QString::number(expected) + QStringLiteral(">; !! FEHLER !!");
  return out;
}

} // namespace

// periodFolder is prefixed as it stands, so it must end with "/". At 12.03.2024 14:15:02 the name
// ends "_20240312_141502.CSV".
QString groupListFileName(const QString& periodFolder, const QString& period, const QDateTime& now) {
  return periodFolder + QStringLiteral("ListeGruppen_") + fileNamePart(period) + u'_' + now.toString(QStringLiteral("yyyyMMdd")) +
         u'_' + now.toString(QStringLiteral("hhmmss")) + QStringLiteral(".CSV");
}

QString groupListText(Window* owner, const QString& periodFolder, const QString& period, const QDateTime& now) {
  const QString root = periodFolder + QStringLiteral("Tabellen/");
  // The header names root, but masters are searched under the path found for "Tabellen" when there
  // is one.
  const QString tableRoot = [&] {
    const QString f = os::findPath(periodFolder, QStringLiteral("Tabellen"));
    return f.isEmpty() ? root : f + u'/';
  }();
  QString text = QStringLiteral("Zeitraum;Druck-Datum;;;;;gewähltes Tabellen-Stammverzeichnis") + kCrLf + period +
                 u';' + dateText(now) + u'-' + timeText(now) + QStringLiteral(" Uhr;;;;;") + root + kCrLf + kCrLf +
                 QStringLiteral("Datenbank;Datei-Datum;Status;Gruppe;Anforderung;Wichtung;"
                                "Tabellen-Fachbereich-Verzeichnis") +
                 kCrLf + kCrLf;
  // The first four characters are the year. "SO" in characters 4 and 5 puts the start on 1 March,
  // anything else on 1 September, so "2024WI" starts on 1.9.2024.
  const int year = period.left(4).toInt();
  const QDate start = period.mid(4, 2).compare(QLatin1String("SO"), Qt::CaseInsensitive) == 0 ? QDate(year, 3, 1)
                                                                                             : QDate(year, 9, 1);
  int tables = 0, changed = 0;
  for (const os::Entry& e : os::listFolder(periodFolder, QStringLiteral("*.DBF"), false)) {
    if (!isWeightTableFileName(e.name)) continue;
    // Only the first table listed gets no blank line before a new table.
    const bool first = tables == 0;
    ++tables;
    const bool isNew = e.modified.date() >= start;
    if (isNew && !first) text += kCrLf;
    text += e.name + u';' + dateText(e.modified) + u'-' + timeText(e.modified) + u';' +
            (isNew ? QStringLiteral("NEU") : QStringLiteral("ALT"));
    if (!isNew) {
      text += QStringLiteral(";;;;") + tradeHeading(e.name) + kCrLf;
      continue;
    }
    ++changed;
    QString error;
    auto table = xbase::Table::open(periodFolder + e.name, {defaultXbaseDriver(), false, true}, &error);
    if (!table) {
      text += QStringLiteral(";;;;") + tradeHeading(e.name) + QStringLiteral(";nicht lesbar: ") + error + kCrLf + kCrLf;
      continue;
    }
    const int ug = table->fieldIndex(QStringLiteral("UG"));
    const int bg = table->fieldIndex(QStringLiteral("BG"));
    const int gg = table->fieldIndex(QStringLiteral("GG"));
    if (ug < 0 || bg < 0 || gg < 0) {
      text += QStringLiteral(";;;;") + tradeHeading(e.name) + QStringLiteral(";keine Gruppen-Datei") + kCrLf + kCrLf;
      continue;
    }
    // The records once, by position (a weighting table has 32).
    QVector<std::array<QString, 3>> records;
    // Records are read by 1-based position and reading stops at the first failed goTo or eof, so
    // there may be fewer than recCount.
    for (quint32 r = 1, n = table->recCount(); r <= n; ++r) {
      if (!table->goTo(r) || table->eof()) break;
      records.push_back({table->getString(ug), table->getString(bg), table->getString(gg)});
    }
    // The table is closed before any master is read.
    table->close();
    const QString part = e.name.mid(1, 1);
    const QString trade = e.name.mid(8, 1);
    const QString masters = [&] {
      const QString f = os::findPath(tableRoot, tradeFolderName(trade));
      return f.isEmpty() ? tableRoot + tradeFolderName(trade) : f;
    }();
    bool lineOpen = true;  // the table line waits for its first group
    // Group k is the first record whose UG is "GRk" and whose BG is not empty. A group without
    // such a record is skipped together with its rows.
    for (int k = 1; k <= 5; ++k) {
      int at = -1;
      for (int i = 0; i < records.size() && at < 0; ++i)
        if (records[i][0].trimmed() == QStringLiteral("GR") + QString::number(k) && !records[i][1].trimmed().isEmpty())
          at = i;
      if (at < 0) continue;
      const auto& g = records[at];
      // The first group found shares the table's line and carries the trade heading. Later groups
      // start three columns in.
      if (lineOpen) {
        text += u';' + g[0] + u';' + g[1] + u';' + g[2] + u';' + tradeHeading(e.name) + kCrLf;
        lineOpen = false;
      } else {
        text += QStringLiteral(";;;") + g[0] + u';' + g[1] + u';' + g[2] + kCrLf;
      }
      const QString groupName = g[1].trimmed();
      // The rows of group k are positions 5(k-1) to 5k-1, so k = 2 takes records 5 to 9. Rows with
      // an empty UG are left out.
      for (int r = 5 * (k - 1); r < 5 * k && r < records.size(); ++r) {
        const auto& row = records[r];
        if (row[0].trimmed().isEmpty()) continue;
        text += QStringLiteral(";;;# ") + row[0] + u';' + row[1] + u';' + row[2];
        // For "G12024SO1.DBF" the raw name begins "24SO1QV1_": characters 4 to 7, the trade, "QV",
        // the part. The group name, the row's BG and "_LEER" follow before cleanNameText runs.
        const QString name = cleanNameText(e.name.mid(4, 4) + trade + QStringLiteral("QV") + part + u'_' + groupName +
                                           u'_' + row[1].trimmed() + QStringLiteral("_LEER")) +
                             QStringLiteral(".TAB");
        const QString master = os::findPath(masters, name);
        // The expected task count is the count that UGSTRINGKONVERT gives for the row's UG.
        if (!master.isEmpty()) text += masterColumns(owner, master, tableRoot, UGSTRINGKONVERT(row[0]).count);
        text += kCrLf;
      }
    }
    // A blank line closes each opened table's block.
    text += kCrLf;
  }
  text += kCrLf + QString::number(tables) + QStringLiteral(" Dateien;") + QString::number(changed) +
          QStringLiteral(" bearbeitet") + kCrLf;
  return text;
}

} // namespace qv::weights
