/*
 * Writes ESCAPE exchange tables as xBase files with the table layer, for the ESCAPE benchmarks.
 * Every table goes through writeTable, which creates it, appends one blank record per row and lets
 * a lambda fill that record from its 1-based row number. The import folder links its tables by
 * PERSNUMMER and BETRIEBSNR. The export folder spreads five PHPRNIED rows over each examinee.
 * giveEscapeNumbers rewrites the examinee table of an existing data path and then rebuilds its
 * tags.
 */
#include "escapedata.h"

#include "tables/structures.h"

#include <QDir>

namespace qv::bench {

namespace {
using xbase::Driver;
using xbase::FieldDef;

// Memo field that writeTable adds as the last field of every table, so each table carries a memo
// file.
const FieldDef kMemo{"BEMERKUNG", 'M', 10, 0};

// Creates folder/<name>.DBF (with FPT) and appends rows through fill(table, row).
template <class Fill>
bool writeTable(const QString& folder, const char* name, QVector<FieldDef> fields, int rows, Fill fill, QString* error) {
  // Appended to the by-value copy, so the caller's field list stays as it was.
  fields.append(kMemo);
  const QString path = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".DBF");
  // The tables are created for the CDX driver in code page 1252 whatever driver the data path
  // uses.
  if (!xbase::Table::create(path, fields, Driver::Cdx, error, base::CodePage::Ansi1252)) return false;
  auto t = xbase::Table::open(path, {Driver::Cdx, true, false}, error);
  if (!t) return false;
  // With rows 0 the table is only created and stays empty. On a failed append the table's last
  // error is handed back and later rows are not written.
  for (int r = 1; r <= rows; ++r) {
    if (!t->appendBlank()) {
      if (error) *error = t->lastError();
      return false;
    }
    // Fill results are not checked: only a failed appendBlank ends the loop.
    fill(*t, r);
  }
  return true;
}

// PHPRTEIL rows for persons 1..rows, all in year 2020, period SOMMER, circle "Kreis" and the given
// examination kind.
bool participants(const QString& folder, int rows, const QString& art, QString* error) {
  return writeTable(folder, "PHPRTEIL",
                    {{"PERSNUMMER", 'N', 8, 0}, {"P_NUMMER", 'N', 3, 0}, {"LFD_NUMMER", 'N', 6, 0}, {"WIEDERHOLE", 'N', 1, 0},
                     {"GRUPPE2", 'N', 3, 0}, {"GRUPPE1", 'N', 3, 0}, {"JAHR", 'C', 4, 0}, {"PERIODE", 'C', 10, 0},
                     {"PR_KREIS", 'C', 20, 0}, {"PRUEF_ART", 'C', 30, 0}, {"FACHRICHT", 'C', 40, 0},
                     {"T1_PUNKTE", 'N', 6, 2}, {"T1_ERGEB", 'N', 6, 2}},
                    rows,
                    [&](xbase::Table& t, int r) {
                      t.putNumber(QStringLiteral("PERSNUMMER"), r);
                      t.putNumber(QStringLiteral("P_NUMMER"), 2);
                      t.putNumber(QStringLiteral("LFD_NUMMER"), r);
                      // GRUPPE1 cycles through 1..9: r = 8 gives 9, r = 9 gives 1.
                      t.putNumber(QStringLiteral("GRUPPE1"), 1 + r % 9);
                      t.putString(QStringLiteral("JAHR"), QStringLiteral("2020"));
                      t.putString(QStringLiteral("PERIODE"), QStringLiteral("SOMMER"));
                      t.putString(QStringLiteral("PR_KREIS"), QStringLiteral("Kreis"));
                      t.putString(QStringLiteral("PRUEF_ART"), art);
                      t.putString(QStringLiteral("FACHRICHT"), QStringLiteral("Energie"));
                      t.putNumber(QStringLiteral("T1_PUNKTE"), 50);
                      t.putNumber(QStringLiteral("T1_ERGEB"), 55.5);
                    },
                    error);
}
} // namespace

// Record r gets AVNR and PERSNR "r_1", for example record 7 gets "7_1". An empty period leaves
// JAHR and BERUF as they are.
bool giveEscapeNumbers(const DataPath& target, const QString& period, const QString& trade, QString* error) {
  {
    auto t = xbase::Table::open(target.folder + QStringLiteral("/DEVUDAZI.DBF"), {target.driver, true, false}, error);
    if (!t) return false;
    // Records are visited by number from 1 to recCount.
    for (quint32 r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      const QString number = QString::number(r) + QStringLiteral("_1");
      t->putString(QStringLiteral("AVNR"), number);
      t->putString(QStringLiteral("PERSNR"), number);
      if (!period.isEmpty()) {
        t->putString(QStringLiteral("JAHR"), period);
        t->putString(QStringLiteral("BERUF"), trade);
      }
    }
  }
  return buildAllTags(target, error);
}

// Every table below is written even when mkpath fails; a failure then shows as a create error. The
// && chain stops at the first table that fails, leaving its error.
bool generateEscapeImportFolder(const QString& folder, int rows, QString* error) {
  QDir().mkpath(folder);
  // Even j keeps its own number, and odd j gets one no examinee has: j = 4 gives 4, j = 5 gives
  // 1000005.
  const auto bav = [](int j) { return j % 2 == 0 ? j : 1000000 + j; };
  return writeTable(folder, "PHLLROLL",
                    {{"PERSNUMMER", 'N', 8, 0}, {"BAV_NR", 'N', 10, 0}, {"BAV_INTERN", 'N', 3, 0}, {"A0_R_VON", 'D', 8, 0},
                     {"A0_R_BIS", 'D', 8, 0}, {"BETRIEBSNR", 'N', 8, 0}, {"VBNR", 'C', 4, 0}},
                    rows,
                    [&](xbase::Table& t, int j) {
                      t.putNumber(QStringLiteral("PERSNUMMER"), j);
                      t.putNumber(QStringLiteral("BAV_NR"), bav(j));
                      t.putNumber(QStringLiteral("BAV_INTERN"), 1);
                      t.putDate(QStringLiteral("A0_R_VON"), QDate(2018, 8, 1));
                      t.putDate(QStringLiteral("A0_R_BIS"), QDate(2022, 1, 31));
                      // j % 997 lies in 0..996, which are exactly the BETRIEBSNR values PHBETRIE
                      // writes below, so every roll row finds its company.
                      t.putNumber(QStringLiteral("BETRIEBSNR"), j % 997);
                      t.putString(QStringLiteral("VBNR"), QStringLiteral("A"));
                    },
                    error) &&
         writeTable(folder, "PHADRESS",
                    {{"PERSNUMMER", 'N', 8, 0}, {"ANREDE", 'C', 20, 0}, {"NAME1", 'C', 30, 0}, {"VNAME", 'C', 30, 0},
                     {"STRASSE", 'C', 30, 0}, {"POSTFACH", 'C', 10, 0}, {"PLZ_STR", 'C', 5, 0}, {"PLZ_PF", 'C', 5, 0},
                     {"ORT", 'C', 30, 0}, {"GEBURTSTAG", 'D', 8, 0}},
                    rows,
                    [&](xbase::Table& t, int j) {
                      t.putNumber(QStringLiteral("PERSNUMMER"), j);
                      t.putString(QStringLiteral("ANREDE"), QStringLiteral("Herrn"));
                      t.putString(QStringLiteral("NAME1"), QStringLiteral("Name%1").arg(j));
                      t.putString(QStringLiteral("VNAME"), QStringLiteral("Vorname"));
                      t.putString(QStringLiteral("STRASSE"), QStringLiteral("Weg %1").arg(j % 100));
                      t.putString(QStringLiteral("PLZ_STR"), QStringLiteral("50667"));
                      t.putString(QStringLiteral("ORT"), QStringLiteral("Köln"));
                      // Birthdays repeat every 3000 rows, starting on 1 January 2000.
                      t.putDate(QStringLiteral("GEBURTSTAG"), QDate(2000, 1, 1).addDays(j % 3000));
                    },
                    error) &&
         writeTable(folder, "PHBETRIE",
                    {{"BETRIEBSNR", 'N', 8, 0}, {"VBNR", 'C', 4, 0}, {"NAME1", 'C', 30, 0}, {"NAME2", 'C', 30, 0},
                     {"STRASSE", 'C', 30, 0}, {"PLZ_STR", 'C', 5, 0}, {"ORT", 'C', 30, 0}, {"INHABER", 'C', 30, 0}},
                    997,
                    [&](xbase::Table& t, int r) {
                      // r - 1 turns the 1-based rows 1..997 into company numbers 0..996.
                      t.putNumber(QStringLiteral("BETRIEBSNR"), r - 1);
                      t.putString(QStringLiteral("VBNR"), QStringLiteral("A"));
                      t.putString(QStringLiteral("NAME1"), QStringLiteral("Betrieb %1").arg(r));
                      t.putString(QStringLiteral("ORT"), QStringLiteral("Bonn"));
                    },
                    error) &&
         participants(folder, rows, QStringLiteral("Zwischenprüfung"), error) &&
         writeTable(folder, "PHPRNIED", {{"PERSNUMMER", 'N', 8, 0}}, 0, [](xbase::Table&, int) {}, error) &&
         writeTable(folder, "PHPRBETE", {{"PERSNUMMER", 'N', 8, 0}}, 0, [](xbase::Table&, int) {}, error);
}

// PHPRNIED gets five consecutive rows per examinee; PHPRTEIL and PHPRBETE follow only when it
// succeeds.
bool generateEscapeExportFolder(const QString& folder, int examinees, QString* error) {
  QDir().mkpath(folder);
  return writeTable(folder, "PHPRNIED",
                    {{"BAV_NR", 'N', 10, 0}, {"BAV_INTERN", 'N', 3, 0}, {"PERSNUMMER", 'N', 8, 0}, {"NUM1", 'N', 2, 0},
                     {"NUM2", 'N', 2, 0}, {"NUM3", 'N', 2, 0}, {"NUM4", 'N', 2, 0}, {"NUM5", 'N', 2, 0},
                     {"P1", 'N', 7, 2}, {"P2", 'N', 7, 2}, {"P3", 'N', 7, 2}, {"ERFASST", 'L', 1, 0},
                     {"FAKTOR", 'N', 5, 2}, {"MX_GEWICHT", 'N', 7, 2}, {"MXPLUS_GEW", 'N', 7, 2},
                     {QString::fromUtf8("MÜNDL_J_N"), 'C', 1, 0}, {QString::fromUtf8("MÜND_WEGEN"), 'C', 20, 0}},
                    examinees * 5,
                    [&](xbase::Table& t, int row) {
                      // Row 7 gives examinee r = 2, item 2; row 10 gives r = 2, item 5.
                      const int r = (row - 1) / 5 + 1, item = (row - 1) % 5 + 1;
                      t.putNumber(QStringLiteral("BAV_NR"), r);
                      t.putNumber(QStringLiteral("BAV_INTERN"), 1);
                      t.putNumber(QStringLiteral("PERSNUMMER"), r);
                      t.putNumber(QStringLiteral("NUM1"), 1);
                      t.putNumber(QStringLiteral("NUM2"), 1);
                      // NUM1 and NUM2 are always 1 and NUM3 is the item.
                      t.putNumber(QStringLiteral("NUM3"), item);
                    },
                    error) &&
         participants(folder, examinees, QStringLiteral("Zwischenprüfung"), error) &&
         writeTable(folder, "PHPRBETE", {{"PERSNUMMER", 'N', 8, 0}}, 1, [](xbase::Table&, int) {}, error);
}

} // namespace qv::bench
