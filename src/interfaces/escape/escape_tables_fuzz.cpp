// Fuzz target of the ESCAPE folder check and join maps: a valid folder is
// written once; each input overwrites bytes of its PHPRTEIL.DBF and
// PHLLROLL.DBF (three input bytes per change: position low, high, value),
// then the folder is checked, the head read and the roll joined to its
// participants as the import does.
#include "interfaces/escape/escapetables.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

using namespace qv;
using namespace qv::escape;

namespace {

// Built once per process through the static in the fuzz entry: the folder holds all six tables,
// and the pristine bytes of the roll and participant tables are kept so that every input mutates
// the same starting files.
struct Folder {
  QTemporaryDir dir;
  QString path;
  QByteArray roll, teil;
  Folder() {
    path = dir.path() + "/";
    const QVector<xbase::FieldDef> memo{{"BEMERKUNG", 'M', 10, 0}};
    // Each table gets the memo field BEMERKUNG appended. It is created with the CDX driver in code
    // page 1252, then filled with rows whose values depend only on the row number, so that joins
    // on PERSNUMMER can match across tables.
    auto make = [&](const char* name, QVector<xbase::FieldDef> fields, int rows) {
      fields += memo;
      xbase::Table::create(path + name, fields, xbase::Driver::Cdx, nullptr, base::CodePage::Ansi1252);
      auto t = xbase::Table::open(path + name, {xbase::Driver::Cdx, true, false});
      for (int r = 1; t && r <= rows; ++r) {
        t->appendBlank();
        for (int f = 0; f < t->fieldCount(); ++f) {
          const xbase::FieldDef d = t->fieldDef(f);
          // Numbers are r*3%7: row 1 gives 3, row 2 gives 6, row 3 gives 2 and row 4 gives 5. Memo
          // and other field types stay blank.
          if (d.type == 'N') t->putNumber(f, r * 3 % 7);
          else if (d.type == 'C') t->putString(f, QStringLiteral("T%1").arg(r));
          else if (d.type == 'D') t->putDate(f, QDate(2024, 1, r));
        }
      }
    };
    make("PHLLROLL", {{"PERSNUMMER", 'N', 8, 0}, {"BAV_NR", 'N', 10, 0}, {"BAV_INTERN", 'N', 3, 0}, {"A0_R_VON", 'D', 8, 0},
                      {"A0_R_BIS", 'D', 8, 0}, {"BETRIEBSNR", 'N', 8, 0}, {"VBNR", 'C', 4, 0}}, 4);
    QVector<xbase::FieldDef> teilFields;
    // The participant layout comes from requiredFields, so it follows what the check demands.
    // JAHR, PERIODE, PR* and FACHRICHT become character fields of width 10, T1_PUNKTE and T1_ERGEB
    // become N(6,2), and every other field becomes N(10,0).
    for (const QString& f : requiredFields("PHPRTEIL"))
      teilFields.append({f, f == "JAHR" || f == "PERIODE" || f.startsWith("PR") || f == "FACHRICHT" ? 'C' : 'N',
                         f == "T1_PUNKTE" || f == "T1_ERGEB" ? 6 : 10, f == "T1_PUNKTE" || f == "T1_ERGEB" ? 2 : 0});
    make("PHPRTEIL", teilFields, 4);
    for (const char* other : {"PHADRESS", "PHBETRIE", "PHPRNIED", "PHPRBETE"}) make(other, {{"PERSNUMMER", 'N', 8, 0}}, 1);
    // The tables opened in make are local to the lambda and are gone by now, so these reads see
    // the finished files.
    QFile a(path + "PHLLROLL.DBF"), b(path + "PHPRTEIL.DBF");
    if (a.open(QIODevice::ReadOnly)) roll = a.readAll();
    if (b.open(QIODevice::ReadOnly)) teil = b.readAll();
  }
};

// The base bytes come in by value, and the file is truncated and rewritten on each call, so
// changes from one input never carry over to the next. Each change takes three input bytes, and
// its position wraps modulo the file size: bytes 0x02 0x01 give position 258, which lands at 58 in
// a 200-byte file. One or two trailing input bytes are ignored.
void writeMutated(const QString& file, QByteArray bytes, const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 2 < size && !bytes.isEmpty(); i += 3)
    bytes[(data[i] | (data[i + 1] << 8)) % bytes.size()] = char(data[i + 2]);
  QFile f(file);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  // The input is split in half: 7 bytes give 3 to the participants (one change) and 4 to the roll
  // (one change plus one ignored byte).
  const size_t half = size / 2;
  writeMutated(folder.path + "PHPRTEIL.DBF", folder.teil, data, half);
  writeMutated(folder.path + "PHLLROLL.DBF", folder.roll, data + half, size - half);
  (void)missingFiles(folder.path, importFiles());
  QString error;
  auto teil = openEscapeTable(folder.path, "PHPRTEIL", &error);
  auto roll = openEscapeTable(folder.path, "PHLLROLL", &error);
  // A table that no longer opens ends the input quietly; the error text is not looked at.
  if (!teil || !roll) return 0;
  const EscapeHead head = readHead(*teil);
  (void)head;
  const JoinMap participants = personMap(*teil);
  // The walk is capped at 99 records, so a mutated record count in the header cannot make one
  // input run long. It also stops at the first failed goTo or at eof.
  for (quint32 n = 1; n <= roll->recCount() && n < 100; ++n) {
    if (!roll->goTo(n) || roll->eof()) break;
    // An unknown person gives 0 from the map, so the participant table is only positioned for
    // persons that actually join.
    const quint32 r = participants.value(valueText(*roll, "PERSNUMMER"));
    if (r && teil->goTo(r)) (void)valueText(*teil, "P_NUMMER");
    (void)companyKey(valueText(*roll, "BETRIEBSNR"), valueText(*roll, "VBNR"));
    (void)valueText(*roll, "A0_R_VON");
  }
  return 0;
}
