/*
 * Builds the benchmark data: the DEVUDAZI and PRUEFER tables filled with deterministic examinees,
 * CSV files for the import, period folders and task table files, swap-out copies, examiner sets,
 * and the tags built three different ways. Every generator derives its values from the record
 * number i through the same helpers (nameOf, avnrOf, attemptOf, firstAttemptOf, period). That is
 * why a CSV row, a task table name or a pass flag matches the record that generate() wrote for the
 * same i. generateDataPath or generatePeriodPath must run first; the pass flag, swap-out and tag
 * builders open or copy the DEVUDAZI.DBF they create.
 */
#include "datagen.h"

#include "tables/structures.h"

#include "platform/base/threads.h"
#include "platform/xbase/tagfile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <future>
#include <memory>

namespace qv::bench {

using qv::xbase::Table;

namespace {

const char* const kNames[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker",
                              "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf",
                              "Schröder", "Neumann", "Schwarz", "Zimmermann", "Braun", "Krüger", "Hofmann", "Hartmann"};
const char* const kTowns[] = {"Köln", "Bonn", "Düsseldorf", "Aachen", "Essen", "Dortmund", "Münster", "Bielefeld"};

// Cycles through ten years from 2015, with the suffix set by the parity of i. Because the year
// parity follows i as well, only ten periods occur: i=0 gives 2015WI, i=1 gives 2016SO and i=14
// gives 2019WI.
QString period(int i) { return QString::number(2015 + i % 10) + (i % 2 ? "SO" : "WI"); }

// Returns false so that callers can write `return fail(...)` or `x || fail(...)`. A null error
// pointer is allowed and simply drops the text.
bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

// Every generator writes through this exclusive open, so the table must not be open elsewhere.
std::shared_ptr<Table> openExclusive(qv::xbase::Driver driver, const QString& path, QString* error) {
  qv::xbase::OpenOptions o;
  o.driver = driver;
  o.exclusive = true;
  return Table::open(path, o, error);
}

// Each table of the data path in turn, opened exclusively; work puts its
// failure into *err. Stops at the first failure.
bool eachTable(const DataPath& target, QString* error, const std::function<bool(Table& t, const QString& name, QString* err)>& work) {
  // Handles only these two tables, DEVUDAZI first. A failure on DEVUDAZI returns before PRUEFER is
  // opened. Each table's pointer is released at the end of its loop pass.
  for (const QString& table : {QStringLiteral("DEVUDAZI"), QStringLiteral("PRUEFER")}) {
    QString err;
    auto t = openExclusive(target.driver, QDir(target.folder).filePath(table + ".DBF"), &err);
    if (!t) return fail(error, err);
    if (!work(*t, table, &err)) return fail(error, err);
  }
  return true;
}

// Seven and 24 share no factor, so consecutive i pass through all 24 names before one repeats. For
// example, i=5 picks index 35%24=11 and gives "Koch, Vorname5".
QString nameOf(int i) {
  return QString::fromUtf8(kNames[(i * 7) % 24]) + QStringLiteral(", ") + QStringLiteral("Vorname%1").arg(i % 997);
}
// The value always lies between 10000000 and 99999999, so the zero padding never triggers and the
// result is always eight digits. For example, i=1 gives "10007919".
QString avnrOf(int i) { return QStringLiteral("%1").arg(10000000 + (i * 7919) % 90000000, 8, 10, QChar(u'0')); }

// Attempt chains: in every block of ten records the first is a first attempt
// and the next one (every second block: the next two) are its later attempts.
int attemptOf(int i) {
  // Expects i of at least 1. With i=1..13, the results are 0,1,2,0,0,0,0,0,0,0 and then 0,1,0.
  // Block 0 allows two later attempts, block 1 allows one.
  const int inBlock = (i - 1) % 10;
  const int laterAttempts = ((i - 1) / 10) % 2 == 0 ? 2 : 1;
  return inBlock <= laterAttempts ? inBlock : 0;
}
// Steps back by the attempt number to the chain's first record. For example, i=3 gives 1 and i=12
// gives 11.
int firstAttemptOf(int i) { return i - attemptOf(i); }
// Every third chain's later attempts carry another training-contract number
// (found again by name and postcode).
bool changedAvnr(int i) { return attemptOf(i) > 0 && (firstAttemptOf(i) / 10) % 3 == 0; }
// A tenth of the records are deleted, a fiftieth have neither person number nor time index.
bool deletedRecord(int i) { return i % 10 == 6; }
// Records 8, 58, 108 and so on get neither PERSNR nor TINDEX in generate().
bool withoutChainIds(int i) { return i % 50 == 8; }

// Produces date_secondOfDay_record_attempt, for example "20000102_000001_000001_00" for
// 2000-01-02, i=1 and attempt 0. A record number above 999999 widens the third field beyond six
// digits.
QString timeIndex(const QDate& entered, int i, int attempt) {
  return entered.toString(QStringLiteral("yyyyMMdd")) + u'_' + QStringLiteral("%1").arg(i % 86400, 6, 10, QChar(u'0')) + u'_' +
         QStringLiteral("%1").arg(i, 6, 10, QChar(u'0')) + u'_' + QStringLiteral("%1").arg(attempt, 2, 10, QChar(u'0'));
}

} // namespace

// Every attempt of a chain gets the name of its first record, which is the NAME value generate()
// writes, so CSV rows and task table names find the stored record.
QString examineeName(int i) { return nameOf(firstAttemptOf(i)); }

namespace {

// One period and trade for every examinee; empty: spread over ten periods and seven trades.
struct Spread {
  // If both fields are empty, JAHR, JAHR_G and BERUF are derived from i. Otherwise every record
  // gets these values.
  QString period, trade;
};

// Creates both tables and fills DEVUDAZI with target.examinees records and PRUEFER with max(10,
// examinees/100) examiners. Each fill sits in its own block, so its exclusive table pointer is
// gone before buildAllTags reopens the tables exclusively.
bool generate(const DataPath& target, const Spread& spread, QString* error, bool withTags) {
  QDir().mkpath(target.folder);
  const QString dev = QDir(target.folder).filePath("DEVUDAZI.DBF");
  const QString pru = QDir(target.folder).filePath("PRUEFER.DBF");
  if (!Table::create(dev, DBSTRUC_DEVUDAZI(), target.driver, error)) return false;
  if (!Table::create(pru, DBSTRUC_PRUEFER(), target.driver, error)) return false;
  QString err;
  {
    auto t = openExclusive(target.driver, dev, &err);
    if (!t) return fail(error, err);
    // The entry date is base plus first%8000 days, so a whole chain shares it. For example,
    // first=11 gives 2000-01-12.
    const QDate base(2000, 1, 1);
    for (int i = 1; i <= target.examinees; ++i) {
      if (!t->appendBlank()) return fail(error, t->lastError());
      const int first = firstAttemptOf(i), attempt = attemptOf(i);
      // Only the later attempts of every third chain keep their own number. All others take the
      // first attempt's number, as examineeAvnr also computes.
      const QString avnr = avnrOf(changedAvnr(i) ? i : first);
      const QDate entered = base.addDays(first % 8000);
      // Person data (salutation, name, address, birth date, trade, PGRP) comes from first, so a
      // chain looks like one person. FIRMA, PNR, PGRP_G and PNR_G vary per record, and JAHR_G
      // moves by two periods per attempt. The && chain stops at the first failing write.
      bool ok = t->putString("AVNR", avnr) &&
                t->putString("ANREDE", first % 2 ? "Herr" : "Frau") && t->putString("NAME", nameOf(first)) &&
                t->putString("STRASSE", QStringLiteral("Hauptstraße %1").arg(first % 200)) &&
                t->putString("PLZ", QString::number(40000 + first % 10000)) &&
                t->putString("ORT", QString::fromUtf8(kTowns[first % 8])) &&
                t->putDate("GEBDATUM", QDate(1980 + first % 25, 1 + first % 12, 1 + first % 28)) && t->putDate("DATUM", entered) &&
                t->putString("BERUF", spread.trade.isEmpty() ? QString::number(1 + first % 7) : spread.trade) &&
                t->putString("FIRMA", QStringLiteral("Betrieb %1 GmbH").arg(i % 3000)) &&
                t->putString("JAHR", spread.period.isEmpty() ? period(i) : spread.period) && t->putString("PNR", QString::number(i % 100000)) &&
                t->putString("PGRP", QString::number(1 + first % 12)) && t->putString("PGRP_G", QString::number(1 + i % 12)) &&
                t->putString("JAHR_G", spread.period.isEmpty() ? period(first + 3 + 2 * attempt) : spread.period) && t->putString("PNR_G", QString::number((i * 3) % 100000)) &&
                t->putString("G1", QString(76, u'1')) && t->putString("GGW", QStringLiteral("  12,50  13,00  11,75").repeated(5)) &&
                t->putLogical("VNEU", i % 3 == 0) && t->putNumber("VRECNO", attempt > 0 ? i - 1 : 0) &&
                t->putString("ANFORD", "111112222");
      // PERSNR always uses the first attempt's AVNR even where changedAvnr gave the record another
      // one. For example, i=2 gets "A10007919_001", which links the chain across number changes.
      if (ok && !withoutChainIds(i))
        ok = t->putString("PERSNR", "A" + avnrOf(first) + QStringLiteral("_%1").arg(attempt, 3, 10, QChar(u'0'))) &&
             t->putString("TINDEX", timeIndex(entered, first, attempt));
      // Later attempts get "21" or "22"; first attempts leave WH empty.
      if (ok && attempt > 0) ok = t->putString("WH", QStringLiteral("2%1").arg(attempt));
      // An attempt with a successor is closed in both parts.
      if (ok && attemptOf(i + 1) > attempt) ok = t->putLogical("ZU1", true) && t->putLogical("ZU2", true);
      // Every fourth record gets one to five copies of the note. arg() fills every %1 after the
      // repetition, so each copy carries i, and i=4 gets five copies.
      if (ok && i % 4 == 0)
        ok = t->putString("NOTIZ", QStringLiteral("Notiz zu Prüfling %1: Unterlagen vollständig, Nachprüfung möglich.\r\n").repeated(1 + i % 5).arg(i));
      // The record is fully written before it is deleted. Since i%10==6 has inBlock 5, deleted
      // records are always first attempts without later attempts.
      if (ok && deletedRecord(i)) ok = t->deleteRecord();
      if (!ok) return fail(error, t->lastError());
    }
  }
  {
    auto t = openExclusive(target.driver, pru, &err);
    if (!t) return fail(error, err);
    // For example, 100,000 examinees give 1,000 examiners, while anything below 1,000 examinees
    // still gives 10.
    for (int i = 1; i <= std::max(10, target.examinees / 100); ++i) {
      if (!t->appendBlank() || !t->putString("PRNAME", QStringLiteral("Prüfer %1").arg(i)) ||
          !t->putString("GRUPPE", QString::number(1 + i % 3)) || !t->putString("SET", "A|B"))
        return fail(error, t->lastError());
    }
  }
  // Tags are built only after both tables are filled, so their keys cover every record in one
  // pass.
  return withTags ? buildAllTags(target, error) : true;
}

} // namespace

// An empty Spread spreads the records over ten periods and seven trades.
bool generateDataPath(const DataPath& target, QString* error, bool withTags) {
  return generate(target, Spread{}, error, withTags);
}

// Gives every record the same period and trade and never builds tags.
bool generatePeriodPath(const DataPath& target, const QString& period, const QString& trade, QString* error) {
  return generate(target, Spread{period, trade}, error, false);
}

// Works on an existing generated data path and edits DEVUDAZI record by record from 1 to
// examinees.
bool generatePassFlags(const DataPath& target, QString* error) {
  QString err;
  auto t = openExclusive(target.driver, QDir(target.folder).filePath("DEVUDAZI.DBF"), &err);
  if (!t) return fail(error, err);
  // The tags that exist stay current with the writes.
  for (const char* tag : {"INNR", "INNRG2", "INNAME", "INAVNR", "INTIND"}) t->openTag(QDir(target.folder).filePath(tag));
  // Turned off so that the walk by record number also reaches the deleted records.
  t->setDeletedFilter(false);
  QString previous;
  for (int i = 1; i <= target.examinees; ++i) {
    if (!t->goTo(quint32(i))) return fail(error, t->lastError());
    const QString avnr = t->getString("AVNR");
    // OK is set only on the last record of a chain whose number is not a multiple of 3. For
    // example, i=1 is false because record 2 is a later attempt, i=3 is false because 3%3==0, and
    // i=4 is true.
    bool ok = t->putLogical("OK", attemptOf(i + 1) <= attemptOf(i) && i % 3 != 0);
    // Records 3, 100, 197 and so on lose their AVNR. Some first attempts take the previous
    // record's AVNR, which gives duplicates. previous holds the value read before any write, so a
    // copied number is never a blanked one.
    if (ok && i % 97 == 3) ok = t->putString("AVNR", QString());
    else if (ok && i % 89 == 5 && attemptOf(i) == 0 && i > 1) ok = t->putString("AVNR", previous);
    // previous is updated even when this record kept its number, so it always refers to record
    // i-1.
    if (!ok) return fail(error, t->lastError());
    previous = avnr;
  }
  return true;
}

bool generatePeriodFolders(const DataPath& target, QString* error, int taskEvery) {
  static const char* const kShort[] = {"EnGeb", "Auto", "ITKo", "System", "Masch", "ITGeSys", "ITBuero"};
  // Creates the parent folder first. A short write counts as a failure, and the path goes into
  // *error.
  auto write = [&](const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) return true;
    return fail(error, QStringLiteral("%1 kann nicht geschrieben werden").arg(path));
  };
  for (int i = 0; i < 20; ++i) {
    const QString p = period(i);
    const QString folder = QDir(target.folder).filePath(p);
    if (!write(folder + "/Liesmich.Txt", "Zeitraum " + p.toLatin1() + "\r\n")) return false;
    for (int trade = 1; trade <= 7; ++trade)
      for (int part = 1; part <= 2; ++part)
        if (!write(folder + QStringLiteral("/G%1%2%3.DBF").arg(part).arg(p).arg(trade), QByteArray(32 * 40 + 200, 'g')))
          return false;
  }
  // taskEvery must be positive, otherwise the loop never ends. The number after char 127 has the
  // same value as avnrOf(i), computed inline.
  for (int i = taskEvery; i <= target.examinees; i += taskEvery) {
    const QString p = period(i);
    const int trade = 1 + i % 7;
    const QString name = QStringLiteral("T_%1%2QV1_").arg(p.right(4)).arg(trade) + examineeName(i).remove(u' ') +
                         QChar(127) + QString::number(10000000 + (i * 7919) % 90000000) + QStringLiteral(".TAB");
    const QString folder = QDir(target.folder).filePath(p + QStringLiteral("/Tabellen/%1_%2/").arg(trade).arg(QLatin1String(kShort[trade - 1])));
    if (!write(folder + name, QByteArray("T;Aufgaben\r\n") + QByteArray("W;10;9;8\r\n").repeated(12))) return false;
  }
  return true;
}

// Writes semicolon-separated rows with a header. Even r uses examinee r+1's AVNR and name with
// empty address fields. Odd r describes a new person, for example r=1 gives "900000001;Neu,
// Vorname1;Weg 1;50667;Köln". So ceil(rows/2) rows match stored examinees and floor(rows/2) rows
// are new.
bool generateCsvImport(const DataPath& target, const QString& csvPath, int rows, QString* error) {
  if (rows > target.examinees) return fail(error, QStringLiteral("Mehr CSV-Zeilen als Prüflinge."));
  QByteArray out = "AVNR;NAME;STRASSE;PLZ;ORT\r\n";
  // The reserve is only a size estimate; QByteArray still grows if the rows are longer.
  out.reserve(rows * 48);
  for (int r = 0; r < rows; ++r) {
    const QString line = r % 2 == 0 ? examineeAvnr(r + 1) + u';' + examineeName(r + 1) + QStringLiteral(";;;")
                                    : QStringLiteral("9%1;Neu, Vorname%2;Weg %3;50667;Köln").arg(r, 8, 10, QChar(u'0')).arg(r).arg(r % 300);
    // The file is encoded in Latin-1, so the umlauts take one byte each.
    out += line.toLatin1() + "\r\n";
  }
  QFile f(csvPath);
  if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) return fail(error, QStringLiteral("Die CSV-Datei kann nicht geschrieben werden."));
  return true;
}

// Gives the AVNR that generate() stores for record i, before generatePassFlags blanks or
// duplicates any.
QString examineeAvnr(int i) { return avnrOf(changedAvnr(i) ? i : firstAttemptOf(i)); }

// Writes four files per selected examinee: two pages in each of the record's two periods. These
// periods match JAHR and JAHR_G as generate() sets them without a Spread. trade must be "1" to
// "7".
bool generateExamineeTaskTables(const DataPath& target, QString* error, int every, const QString& trade) {
  static const char* const kShort[] = {"EnGeb", "Auto", "ITKo", "System", "Masch", "ITGeSys", "ITBuero"};
  const int code = trade.toInt();
  if (code < 1 || code > 7) return fail(error, QStringLiteral("unbekannter Beruf %1").arg(trade));
  const QString tradeFolder = trade + u'_' + QLatin1String(kShort[code - 1]);
  for (int i = every; i <= target.examinees; i += every) {
    const int first = firstAttemptOf(i), attempt = attemptOf(i);
    // The second part uses the same formula as JAHR_G.
    const QString part[2] = {period(i), period(first + 3 + 2 * attempt)};
    // The name part as the examinee window cleans it: no blanks, commas or umlauts.
    QString namePart = nameOf(first) + QChar(127) + examineeAvnr(i);
    // Each character of the list is removed from the name and number, including the comma and
    // blank of the name. For example, "Koch, Vorname5" plus char 127 and the number becomes
    // "KochVorname5" followed by char 127 and the number.
    for (const QChar c : QStringLiteral(" |!.'ß*+?/;,-@äüöÄÖÜ:\\")) namePart.remove(c);
    for (int k = 0; k < 2; ++k) {
      const QString folder = QDir(target.folder).filePath(part[k] + QStringLiteral("/Tabellen/") + tradeFolder + u'/');
      QDir().mkpath(folder);
      for (int page = 1; page <= 2; ++page) {
        QFile f(folder + part[k].right(4) + trade + QStringLiteral("QV%1_G%2_").arg(k + 1).arg(page) + namePart +
                QStringLiteral(".TAB"));
        // Only a failed write (negative result) counts as an error; a short write does not.
        if (!f.open(QIODevice::WriteOnly) || f.write("T;Aufgaben\r\nW;1;10;9;8\r\n") < 0)
          return fail(error, QStringLiteral("%1 kann nicht geschrieben werden").arg(f.fileName()));
      }
    }
  }
  return true;
}

// Copies DEVUDAZI's table and memo file to folder/baseName, sets PP on every record and adds task
// tables in the swap-out layout. Existing target files are removed first because QFile::copy does
// not overwrite.
bool generateSwapOut(const DataPath& target, const QString& folder, const QString& baseName, int taskEvery,
                     QString* error) {
  QDir().mkpath(folder);
  const QString from = QDir(target.folder).filePath(QStringLiteral("DEVUDAZI"));
  const QString to = QDir(folder).filePath(baseName);
  for (const QString& ext : {QStringLiteral(".DBF"), qv::xbase::memoExtension(target.driver)}) {
    QFile::remove(to + ext);
    if (QFileInfo::exists(from + ext) && !QFile::copy(from + ext, to + ext))
      return fail(error, QStringLiteral("%1 kann nicht kopiert werden").arg(from + ext));
  }
  {
    QString err;
    auto t = openExclusive(target.driver, to + QStringLiteral(".DBF"), &err);
    if (!t) return fail(error, err);
    for (quint32 r = 1; r <= t->recCount(); ++r)
      if (!t->goTo(r) || !t->putString("PP", QStringLiteral("45,00"))) return fail(error, t->lastError());
  }
  // The task tables are made beside, then moved into the swap-out layout.
  const DataPath side{QDir(folder).filePath(QStringLiteral("_neu")), target.driver, target.examinees};
  // Always uses trade 1.
  if (!generateExamineeTaskTables(side, error, taskEvery, QStringLiteral("1"))) return false;
  // Each period folder becomes period_baseName; a rename fails if that folder already exists.
  for (const QString& period : QDir(side.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (!QDir().rename(QDir(side.folder).filePath(period), QDir(folder).filePath(period + u'_' + baseName)))
      return fail(error, QStringLiteral("%1 kann nicht umbenannt werden").arg(period));
  QDir(side.folder).removeRecursively();
  return true;
}

// Replaces PRUEFER with n examiners spread over max(1, n*3/10) sets and then builds its tags from
// the filled records.
bool generateExaminerSets(const DataPath& target, int n, QString* error) {
  QDir().mkpath(target.folder);
  const QString pru = QDir(target.folder).filePath("PRUEFER.DBF");
  QFile::remove(pru);
  if (!Table::create(pru, DBSTRUC_PRUEFER(), target.driver, error)) return false;
  QString err;
  auto t = openExclusive(target.driver, pru, &err);
  if (!t) return fail(error, err);
  const int sets = std::max(1, n * 3 / 10);
  for (int i = 0; i < n; ++i) {
    QStringList member;
    // Examiner i belongs to 1 + i%3 sets, seven apart modulo sets. For example, n=10 gives three
    // sets, and i=2 gets "S2|S0|S1". The joined list is cut to 50 characters.
    for (int k = 0; k <= i % 3; ++k) member << QStringLiteral("S%1").arg((i + k * 7) % sets);
    if (!t->appendBlank() || !t->putString("PRNAME", QStringLiteral("Prüfer %1").arg(i)) ||
        !t->putString("GRUPPE", QString::number(1 + i % 3)) || !t->putString("SET", member.join(u'|').left(50)))
      return fail(error, t->lastError());
  }
  std::vector<qv::xbase::TagDefinition> tags;
  for (const TagSpec& tag : INDEXTAGS(QStringLiteral("PRUEFER")))
    tags.push_back({QDir(target.folder).filePath(tag.name), tag.expression});
  return t->createTags(tags) || fail(error, t->lastError());
}

// Passes all tags of a table to one createTags call.
bool buildAllTags(const DataPath& target, QString* error) {
  return eachTable(target, error, [&target](Table& t, const QString& table, QString* err) {
    std::vector<qv::xbase::TagDefinition> tags;
    for (const TagSpec& tag : INDEXTAGS(table)) tags.push_back({QDir(target.folder).filePath(tag.name), tag.expression});
    return t.createTags(tags) || fail(err, t.lastError());
  });
}

// Builds each tag with its own createTag call and stops at the first failure.
bool buildAllTagsByTag(const DataPath& target, QString* error) {
  return eachTable(target, error, [&target](Table& t, const QString& table, QString* err) {
    for (const TagSpec& tag : INDEXTAGS(table))
      if (!t.createTag(QDir(target.folder).filePath(tag.name), tag.expression)) return fail(err, t.lastError());
    return true;
  });
}

// Compiles each key expression, collects every key in one table pass, then builds each tag file on
// its own thread.
bool buildAllTagsEvaluated(const DataPath& target, QString* error) {
  using qv::xbase::KeyExpression;
  using qv::xbase::TagEntry;
  using qv::xbase::TagFile;
  const auto format = target.driver == qv::xbase::Driver::Ntx ? qv::xbase::TagFormat::Ntx : qv::xbase::TagFormat::Cdx;
  return eachTable(target, error, [&](Table& t, const QString& table, QString* errOut) {
    QString err;
    const QVector<TagSpec> tags = INDEXTAGS(table);
    std::vector<KeyExpression> exprs;
    for (const TagSpec& tag : tags) {
      auto e = KeyExpression::compile(tag.expression, t, &err);
      if (!e) return fail(errOut, err);
      exprs.push_back(*e);
    }
    std::vector<std::vector<TagEntry>> entries(exprs.size());
    for (auto& v : entries) v.reserve(t.recCount());
    // Each record adds one entry per tag, so entries[k] holds the keys in the order of the walk.
    for (t.goTop(); !t.eof(); t.skip())
      for (size_t k = 0; k < exprs.size(); ++k) entries[k].push_back({exprs[k].evaluate(t), t.recNo()});
    const auto build = [&](size_t k) {
      QString e;
      auto file = TagFile::build(QDir(target.folder).filePath(tags[static_cast<int>(k)].name) + qv::xbase::tagExtension(format),
                                 format, tags[static_cast<int>(k)].name, exprs[k], std::move(entries[k]), false, {}, &e);
      return file ? QString() : e;
    };
    std::vector<std::future<QString>> builds;
    // A build moves entries[k] away, so every k is built exactly once: on its thread, or in the
    // fallback below.
    for (size_t k = 0; k < exprs.size(); ++k) builds.push_back(qv::base::startAsync(build, k));
    // Waits for every build even after a failure. If several builds fail, the last error is kept.
    for (size_t k = 0; k < builds.size(); ++k) {
      // A tag whose thread was refused is built here.
      QString e = builds[k].valid() ? builds[k].get() : build(k);
      if (!e.isEmpty()) err = e;
    }
    return err.isEmpty() || fail(errOut, err);
  });
}

// Returns the number of records read in order, or -1 if the table cannot be opened. Each record
// reads the raw NAME field.
qint64 fullScan(const QString& dbfPath, qv::xbase::Driver driver) {
  qv::xbase::OpenOptions o;
  o.driver = driver;
  auto t = qv::xbase::Table::open(dbfPath, o);
  if (!t) return -1;
  const int name = t->fieldIndex(QStringLiteral("NAME"));
  qint64 n = 0, bytes = 0;
  for (t->goTop(); !t->eof(); t->skip()) {
    bytes += t->rawField(name).size();
    ++n;
  }
  // Keeps the reads from being optimised away.
  static volatile qint64 sink = 0;
  sink = sink + bytes;
  return n;
}

} // namespace qv::bench
