/*
 * Checks and reads the ESCAPE handover folder. missingFiles tests a folder against the file lists,
 * and openEscapeTable opens one table and refuses it when a field from requiredFields is absent.
 * valueText renders any field as the import stores it. readHead takes the head data from a
 * participant table's first record. personMap and companyMap walk a table once to map join keys to
 * record numbers.
 */
#include "interfaces/escape/escapetables.h"

#include "platform/base/number.h"
#include "platform/os/datagate.h"

#include <QDir>
#include <QFileInfo>

namespace qv::escape {

namespace {
// UTF-8 is needed for field names with umlauts such as "MÜNDL_J_N"; names() uses Latin-1 and
// serves only the plain-ASCII lists.
QString S(const char* s) { return QString::fromUtf8(s); }

QStringList names(std::initializer_list<const char*> list) {
  QStringList out;
  for (const char* n : list) out << QString::fromLatin1(n);
  return out;
}

// These types are read through getNumber; every other type is handled by the switch in valueText.
bool isNumberType(char type) { return type == 'N' || type == 'F' || type == 'I' || type == 'Y' || type == 'B'; }
} // namespace

const QStringList& importFiles() {
  static const QStringList files =
      names({"PHLLROLL.DBF", "PHADRESS.DBF", "PHBETRIE.DBF", "PHLLROLL.FPT", "PHADRESS.FPT", "PHBETRIE.FPT",
             "PHPRBETE.DBF", "PHPRTEIL.DBF", "PHPRNIED.DBF", "PHPRBETE.FPT", "PHPRTEIL.FPT", "PHPRNIED.FPT"});
  return files;
}

const QStringList& exportFiles() {
  static const QStringList files =
      names({"PHPRBETE.DBF", "PHPRBETE.FPT", "PHPRNIED.DBF", "PHPRTEIL.DBF", "PHPRNIED.FPT", "PHPRTEIL.FPT"});
  return files;
}

QString folderPath(const QString& shown) {
  QString f = shown.trimmed();
  // "C:\data" becomes "C:\data/", while "C:\data\" and "/x/" stay as they are. An empty folder
  // stays empty, so missingFiles can tell that no path was chosen.
  if (!f.isEmpty() && !f.endsWith(u'/') && !f.endsWith(u'\\')) f += u'/';
  return f;
}

QString folderFile(const QString& folder, const QString& name) { return xbase::findFileNoCase(folder + name); }

QStringList missingFiles(const QString& folder, const QStringList& list) {
  QStringList missing;
  // An empty folder reports every name as missing without touching the file system. Otherwise each
  // name is looked up without regard to case, and os::lastCallRefused tells a refused path apart
  // from a plainly absent file.
  for (const QString& name : list)
    if (folder.trimmed().isEmpty()) missing << name;
    else if (!os::isFilePath(folderFile(folder, name)))
      // A link below the data path counts as missing, and says so.
      missing << (os::lastCallRefused() ? name + S(": ") + os::gateRefusalText() : name);
  return missing;
}

QStringList requiredFields(const QString& table) {
  if (table == u"PHLLROLL") return names({"PERSNUMMER", "BAV_NR", "BAV_INTERN", "A0_R_VON", "A0_R_BIS", "BETRIEBSNR", "VBNR"});
  if (table == u"PHADRESS")
    return names({"PERSNUMMER", "ANREDE", "NAME1", "VNAME", "STRASSE", "POSTFACH", "PLZ_STR", "PLZ_PF", "ORT", "GEBURTSTAG"});
  if (table == u"PHBETRIE") return names({"BETRIEBSNR", "VBNR", "NAME1", "NAME2", "STRASSE", "PLZ_STR", "ORT", "INHABER"});
  // The PZ participant table must carry the same fields as PHPRTEIL.
  if (table == u"PHPRTEIL" || table == u"PZPRTEIL")
    return names({"PERSNUMMER", "P_NUMMER", "LFD_NUMMER", "WIEDERHOLE", "GRUPPE2", "GRUPPE1", "JAHR", "PERIODE", "PR_KREIS",
                  "PRUEF_ART", "FACHRICHT", "T1_PUNKTE", "T1_ERGEB"});
  if (table == u"PZPRNIED")
    return {S("BAV_NR"), S("BAV_INTERN"), S("PERSNUMMER"), S("NUM1"), S("NUM2"), S("NUM3"), S("NUM4"), S("NUM5"),
            S("P1"), S("P2"), S("P3"), S("ERFASST"), S("FAKTOR"), S("MX_GEWICHT"), S("MXPLUS_GEW"), S("MÜNDL_J_N"),
            S("MÜND_WEGEN")};
  // An unknown table name gives no requirements, so missingField finds nothing and openEscapeTable
  // accepts the table with whatever fields it has.
  return {};
}

QString missingField(const xbase::Table& table, const QStringList& fields) {
  for (const QString& f : fields)
    if (table.fieldIndex(f) < 0) return f;
  return {};
}

std::shared_ptr<xbase::Table> openEscapeTable(const QString& folder, const QString& table, QString* error,
                                              std::optional<base::CodePage> unmarkedAs) {
  const QString path = folderFile(folder, table + QStringLiteral(".DBF"));
  QString reason;
  xbase::OpenOptions options{xbase::Driver::Cdx, false, true, true};
  options.unmarkedAs = unmarkedAs;
  auto t = xbase::Table::open(path, options, &reason);
  if (!t) {
    // error may be null; the caller then gets only the null result.
    if (error) *error = reason;
    return nullptr;
  }
  // The field check runs only after a successful open. A missing field turns the open table into a
  // null result with a German message naming the first absent field.
  const QString missing = missingField(*t, requiredFields(table));
  if (!missing.isEmpty()) {
    if (error) *error = S("Das Feld ") + missing + S(" fehlt in der Tabelle.");
    return nullptr;
  }
  return t;
}

QString valueText(const xbase::Table& table, int field) {
  // fieldIndex gives a negative index for an unknown name, and the string overload passes that
  // index straight through here, so an unknown field reads as "".
  if (field < 0) return {};
  const xbase::FieldDef def = table.fieldDef(field);
  if (isNumberType(def.type)) return base::formatNumber(table.getNumber(field), 0, def.decimals);
  switch (def.type) {
    case 'D': {
      const QDate d = table.getDate(field);
      // An empty or unreadable date yields "" instead of an invalid date string.
      return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString();
    }
    case 'L': return table.getLogical(field) ? QStringLiteral("T") : QStringLiteral("F");
    default: return table.getString(field).trimmed();
  }
}

QString valueText(const xbase::Table& table, const QString& field) { return valueText(table, table.fieldIndex(field)); }

EscapeHead readHead(xbase::Table& t) {
  EscapeHead h;
  h.count = t.recCount();
  // With no index order set, both the goTo(1) here and the walks in the maps follow record order.
  t.setOrder(QString());
  if (t.goTo(1) && !t.eof()) {
    h.kreis = t.getString(QStringLiteral("PR_KREIS")).trimmed();
    h.art = t.getString(QStringLiteral("PRUEF_ART")).trimmed();
    // The year is kept untrimmed, exactly as stored; the other head fields are trimmed.
    h.jahr = t.getString(QStringLiteral("JAHR"));
    h.periode = t.getString(QStringLiteral("PERIODE")).trimmed();
    h.fachricht = t.getString(QStringLiteral("FACHRICHT")).trimmed();
  }
  return h;
}

QString companyKey(const QString& betriebsnr, const QString& vbnr) {
  // The third argument truncates, so each part is always exactly 15 characters. "12" and "3"
  // become "12" plus 13 blanks, then "3" plus 14 blanks, making a 30-character key.
  return betriebsnr.trimmed().leftJustified(15, u' ', true) + vbnr.trimmed().leftJustified(15, u' ', true);
}

JoinMap personMap(xbase::Table& t) {
  JoinMap map;
  t.setOrder(QString());
  const int f = t.fieldIndex(QStringLiteral("PERSNUMMER"));
  for (bool ok = t.goTop(); ok && !t.eof(); ok = t.skip()) {
    // Deleted records never enter the map, even when they come first.
    if (t.deleted()) continue;
    const QString key = valueText(t, f);
    // The first record with a key wins. A later duplicate keeps the lower record number already
    // stored.
    if (!map.contains(key)) map.insert(key, t.recNo());
  }
  return map;
}

JoinMap companyMap(xbase::Table& t) {
  JoinMap map;
  t.setOrder(QString());
  const int a = t.fieldIndex(QStringLiteral("BETRIEBSNR")), b = t.fieldIndex(QStringLiteral("VBNR"));
  for (bool ok = t.goTop(); ok && !t.eof(); ok = t.skip()) {
    if (t.deleted()) continue;
    // Both parts go through valueText first, so a numeric BETRIEBSNR is formatted the same way as
    // at the place where the key is looked up.
    const QString key = companyKey(valueText(t, a), valueText(t, b));
    if (!map.contains(key)) map.insert(key, t.recNo());
  }
  return map;
}

} // namespace qv::escape
