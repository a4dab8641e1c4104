/*
 * Implements the task-table helpers: locating a period's folder for a trade, naming table files,
 * encoding and parsing the "T;"/"W;" text format, reading and writing the files, and computing UG
 * ranges, equal weight shares and empty masters. Trade codes 1 to 7 index one short-name table,
 * and both folder names derive from it. encodeTaskTable and parseTaskTable are the two halves of
 * the format; readTaskTable passes the raw file bytes to the parser. masterContent builds a grid
 * from equalShares and hands it to the encoder with points left out.
 */
#include "weights/tasktable.h"

#include "grading/exact.h"
#include "platform/base/codepage.h"
#include "platform/os/files.h"
#include "platform/os/outputfile.h"
#include "settings/protocol.h"
#include "settings/tradefiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <unistd.h>

namespace qv::weights {

using grading::Exact;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kMarker = QStringLiteral("Liesmich.txt");
// Trade code minus one indexes this list, so its order must follow the codes 1 to 7.
const char* const kShort[] = {"EnGeb", "Auto", "ITKo", "System", "Masch", "ITGeSys", "ITBuero"};

int tradeIndex(const QString& trade) {
  bool ok = false;
  const int n = trade.trimmed().toInt(&ok);
  // " 3 " trims to "3" and gives index 2; "0", "8" or non-numeric text give -1, which every caller
  // turns into an empty name.
  return ok && n >= 1 && n <= 7 ? n - 1 : -1;
}

QString withSlash(const QString& folder) {
  return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// The folder below base (found without regard to case), or base + relative
// as written when it does not exist.
QString folderBelow(const QString& base, const QString& relative) {
  const QString found = os::findPath(base, relative);
  // When the folder does not exist, the path is still built, so callers always get a folder string
  // ending with "/".
  return withSlash(found.isEmpty() ? base + relative : found);
}

} // namespace

QString tradeShortName(const QString& trade) {
  const int i = tradeIndex(trade);
  return i < 0 ? QString() : QString::fromLatin1(kShort[i]);
}

QString tradeFolderName(const QString& trade) {
  const int i = tradeIndex(trade);
  return i < 0 ? QString() : QString::number(i + 1) + u'_' + QString::fromLatin1(kShort[i]);
}

QString taskTableFolder(const QString& dataPath, const QString& yearSeason, const QString& trade) {
  const QString base = withSlash(dataPath);
  const QString tables = folderBelow(base, QStringLiteral("20") + yearSeason + QStringLiteral("/Tabellen"));
  // The "<code>_<short>" folder is tried before "<short>"; an unknown trade skips both and ends in
  // the "Tabellen" folder.
  for (const QString& sub : {tradeFolderName(trade), tradeShortName(trade)}) {
    if (sub.isEmpty()) continue;
    const QString folder = os::findPath(tables, sub);
    if (!folder.isEmpty() && os::existsNoCase(folder, kMarker)) return withSlash(folder);
  }
  return tables;
}

QString examineeKind(const QString& name, const QString& avnr) { return name + kAvSeparator + avnr; }

QString taskTableFileName(const TaskTableKey& key, const QString& kind) {
  // Period, trade and part are joined without separators ("23SO" + "1" + "QV1" gives "23SO1QV1"),
  // and the result passes through cleanNameText before ".TAB" is added.
  const QString joined = key.yearSeason + key.trade + key.part + u'_' + key.page + u'_' + key.requirement + u'_' + kind;
  return cleanNameText(joined) + QStringLiteral(".TAB");
}

QString legacyTaskTableName(const QString& fileName) {
  const int at = fileName.lastIndexOf(kAvSeparator);
  // Only the last character 127 counts, so the name part before it may itself contain one.
  return at < 0 ? QString() : fileName.left(at) + QStringLiteral(".TAB");
}

QString tableDateLine(const QDateTime& when) {
  return when.toString(QStringLiteral("dd.MM.yyyy")) + u' ' + when.toString(QStringLiteral("hh:mm:ss"));
}

QByteArray encodeTaskTable(const QStringList& headers, const TaskGrid& grid, bool withPoints) {
  QString text;
  for (const QString& h : headers) text += QStringLiteral("T;") + h + kCrLf;
  text += QStringLiteral("T;Nr;P1;P2;P3;%;Summe;P1%;P2%;P3%;Aufgabe") + kCrLf;
  for (const TaskRow& row : grid) {
    QStringList fields;
    for (int c = 0; c < TaskColumns; ++c)
      fields << ((withPoints || c == Weight || c == Text) ? row[c] : QString());
    text += QStringLiteral("W;") + fields.join(u';') + kCrLf;
  }
  return base::encode(text, base::CodePage::Ansi1252);
}

TaskTableContent parseTaskTable(const QByteArray& bytes) {
  TaskTableContent out;
  qsizetype pos = 0;
  while (pos < bytes.size()) {
    qsizetype end = bytes.indexOf('\n', pos);
    if (end < 0) end = bytes.size();
    QByteArray line = bytes.mid(pos, end - pos);
    // With no newline left, end is the size, so pos moves past the end and the loop stops.
    pos = end + 1;
    if (line.endsWith('\r')) line.chop(1);
    line.truncate(kMaxLineLength);
    // A blank line ends the whole read; any lines after it are ignored.
    if (line.isEmpty() || line == QByteArray(1, char(26))) break;
    const QString text = base::decode(line, base::CodePage::Ansi1252);
    if (text.startsWith(u'T'))
      out.headers << text.mid(2);
    else if (text.startsWith(u'W'))
      out.lines << text.split(u';');
  }
  return out;
}

bool readTaskTable(Window* owner, const QString& path, TaskTableContent* content) {
  // Opened as BIN_OPEN opens for reading, with its error box.
  os::UniqueFd fd(os::openFile(path, O_RDONLY));
  if (!fd.valid()) {
    DOS_ERRORBOX(owner, os::lastErrorCode(), path, QStringLiteral("Datei-Öffnungs-Fehler !"));
    return false;
  }
  QByteArray bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      DOS_ERRORBOX(owner, os::takeErrno(), path, QStringLiteral("Lese-Fehler in Binär-Datei !"));
      break;  // the lines read so far are used
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  *content = parseTaskTable(bytes);
  return true;
}

QString linePart(const QStringList& line, int position) {
  // Positions are 1-based: 0, a negative value, or one past the line's parts gives an empty
  // string.
  return position >= 1 && position <= line.size() ? line.at(position - 1) : QString();
}

QString tableFolderCaption(const QString& folder) {
  const int at = int(folder.toUpper().lastIndexOf(QStringLiteral("DATEN/")));
  // The search runs on the capitalised copy, but the caption is cut from the original;
  // "/x/Daten/23SO/" finds "DATEN/" at 3 and gives "../23SO/".
  return at < 0 ? QString() : QStringLiteral("..") + folder.mid(at + 5);
}

bool writeFileBeside(Window* owner, const QString& path, const QByteArray& bytes) {
  os::OutputFile out;
  // Open, write and commit run in order, and the first one that fails skips the rest and leads to
  // the error box.
  if (out.open(path) && out.write(bytes) && out.commit()) return true;
  DOS_ERRORBOX(owner, out.errorCode(), path, QStringLiteral("Schreib-Fehler in Binär-Datei !"));
  return false;
}

UgRange UGSTRINGKONVERT(const QString& ug) {
  UgRange r;
  QString t = ug;
  const int dot = t.lastIndexOf(u'.');
  // Only the text after the last dot counts: "1.1-5" becomes "1-5", and "1 - 5" keeps its digits
  // and dash as "1-5", giving first 1, last 5, count 5.
  if (dot >= 0) t = t.mid(dot + 1);
  for (const QChar c : t)
    if (c.isDigit() && c.unicode() < 128) r.text += c;
    else if (c == u'-') r.text += c;
  const int dash = r.text.lastIndexOf(u'-');
  if (dash < 0) return r;
  const QString before = r.text.left(dash);
  const QString after = r.text.mid(dash + 1);
  // The number at the start of the text before the dash (a further dash ends it).
  r.first = before.section(u'-', 0, 0).toInt();
  r.last = after.toInt();
  r.count = r.last >= r.first ? r.last - r.first + 1 : 0;
  return r;
}

QStringList equalShares(int n, int decimals) {
  QStringList out;
  if (n < 1) return out;
  const Exact hundred(100);
  // For n = 3 with two decimals each share is 33.33, and the last one is 100 − 66.66 = 33.34.
  const Exact share = (hundred / Exact(n)).rounded(decimals);
  // A share with no fraction is written as a whole number, so n = 4 gives "25" four times.
  const auto text = [&](const Exact& v) { return v == Exact(v.whole()) ? QString::number(v.whole()) : v.text(decimals); };
  for (int i = 1; i < n; ++i) out << text(share);
  out << text(hundred - share * Exact(n - 1));
  return out;
}

QByteArray masterContent(const MasterValues& master, const QDateTime& when) {
  const int n = master.range.count;
  QStringList headers;
  headers << tableDateLine(when)
          << QStringLiteral("QV") + master.part + u';' + master.tradeName + u';' +
                 (master.winter ? QStringLiteral("WINTER ") : QStringLiteral("SOMMER ")) + master.year
          << master.groupName + QStringLiteral(" Zeile: ") + master.requirement;
  const QStringList shares = equalShares(n, 2);
  TaskGrid grid;
  for (int k = 1; k <= n; ++k) {
    TaskRow row;
    row[Weight] = shares.value(k - 1);
    // From ten tasks on, numbers have two digits, "01" to "10", so the names keep their order when
    // sorted as text.
    const QString number = n > 9 ? QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')) : QString::number(k);
    row[Text] = QStringLiteral("Aufgabe ") + (master.range.first > 1 ? QString::number(master.range.first) + u'.' : QString()) +
                number;
    grid << row;
  }
  return encodeTaskTable(headers, grid, false);
}

} // namespace qv::weights
