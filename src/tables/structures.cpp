#include "tables/structures.h"

#include "platform/xbase/table.h"
#include "tables/tabledriver.h"

#include <QDir>

namespace qv {

namespace {
qv::xbase::FieldDef f(const char* name, char type, int length) { return {QString::fromLatin1(name), type, length, 0}; }
} // namespace

FieldList DBSTRUC_DEVUDAZI() {
  return {
      f("PERSNR", 'C', 50),   f("AVNR", 'C', 30),     f("ANREDE", 'C', 40),   f("NAME", 'C', 40),
      f("STRASSE", 'C', 40),  f("PLZ", 'C', 5),       f("ORT", 'C', 40),      f("GEBDATUM", 'D', 8),
      f("LZ1DATUM", 'D', 8),  f("LZ2DATUM", 'D', 8),  f("DATUM", 'D', 8),     f("INNUNG", 'C', 150),
      f("ZUSATZ", 'C', 150),  f("NOTIZ", 'M', 10),    f("BERUF", 'C', 1),     f("DATEI", 'C', 100),
      f("BETRNR", 'C', 10),   f("FIRMA", 'C', 40),    f("FIRMA2", 'C', 40),   f("FINH", 'C', 40),
      f("FSTRASSE", 'C', 40), f("FPLZ", 'C', 5),      f("FORT", 'C', 40),     f("FTEL", 'C', 25),
      f("JAHR", 'C', 6),      f("PNR", 'C', 5),       f("PGRP", 'C', 2),      f("P1", 'C', 20),
      f("P2", 'C', 20),       f("P3", 'C', 20),       f("G1", 'C', 76),       f("G2", 'C', 76),
      f("G3", 'C', 76),       f("G4", 'C', 76),       f("G5", 'C', 76),       f("GGW", 'C', 105),
      f("PP100", 'C', 6),     f("PP", 'C', 5),        f("JAHR_G", 'C', 6),    f("PNR_G", 'C', 5),
      f("PGRP_G", 'C', 2),    f("P1_G", 'C', 20),     f("P2_G", 'C', 20),     f("P3_G", 'C', 20),
      f("G1_G", 'C', 82),     f("G2_G", 'C', 82),     f("G3_G", 'C', 82),     f("G4_G", 'C', 82),
      f("G5_G", 'C', 82),     f("GGW_G", 'C', 105),   f("XHW_G", 'C', 105),   f("PP_G", 'C', 5),
      f("VNEU", 'L', 1),      f("VPJAHR", 'C', 6),    f("ZULASS", 'C', 1),    f("WH", 'C', 2),
      f("OK", 'L', 1),        f("ZU1", 'L', 1),       f("ZU2", 'L', 1),       f("VRECNO", 'N', 6),
      f("TINDEX", 'C', 25),   f("ANFORD", 'C', 9),
  };
}

FieldList DBSTRUC_PRUEFER() { return {f("PRNAME", 'C', 50), f("GRUPPE", 'C', 1), f("SET", 'C', 50)}; }

FieldList DBSTRUC_VORLAGEN() {
  using namespace vorlagen;
  return {f("BEGRIFF", 'C', kBegriffLen), f("DATEI", 'C', kDateiLen), f("FACHB", 'C', kFachbLen),
          f("ART", 'C', kArtLen), f("POS", 'C', kPosLen)};
}

bool VORLAGEN_CREATE(const QString& folder, QString* error) {
  return xbase::Table::create(QDir(folder).filePath(QStringLiteral("VORLAGEN.DBF")), DBSTRUC_VORLAGEN(),
                              defaultXbaseDriver(), error, base::CodePage::Oem850);
}

FieldList DBSTRUC_G1_G2() { return {f("UG", 'C', 5), f("BG", 'C', 25), f("GG", 'C', 6)}; }

FieldList DBSTRUC_INI() {
  return {
      f("SERVPATH", 'C', 255), f("TABPATH", 'C', 255), f("IMEXPATH", 'C', 255), f("SICHPATH", 'C', 255),
      f("EXCELPATH", 'C', 255), f("PRORT", 'C', 30),   f("SNAME", 'C', 20),     f("OSR", 'C', 3),
      f("USR", 'C', 3),        f("LSR", 'C', 3),       f("RSR", 'C', 3),        f("SG1", 'C', 3),
      f("SG2", 'C', 3),        f("SG3", 'C', 3),       f("START", 'C', 1),      f("NULL", 'C', 1),
      f("FINST", 'C', 1),      f("BERUF", 'C', 1),     f("VISTA", 'C', 1),      f("ZEIT1", 'C', 6),
      f("ZEIT2", 'C', 6),      f("ESCP1", 'C', 90),    f("ESCP2", 'C', 90),     f("UPDATUM", 'D', 8),
      f("UPDATE", 'L', 1),
  };
}

QVector<TagSpec> INDEXTAGS() {
  return {
      {QStringLiteral("INNR"), QStringLiteral("DEVUDAZI"), QStringLiteral("JAHR+PNR")},
      {QStringLiteral("INNRG2"), QStringLiteral("DEVUDAZI"), QStringLiteral("JAHR_G+PNR_G")},
      {QStringLiteral("INNAME"), QStringLiteral("DEVUDAZI"), QStringLiteral("Upper(NAME)")},
      {QStringLiteral("INAVNR"), QStringLiteral("DEVUDAZI"), QStringLiteral("AVNR")},
      {QStringLiteral("INTIND"), QStringLiteral("DEVUDAZI"), QStringLiteral("TINDEX")},
      {QStringLiteral("INPRNAME"), QStringLiteral("PRUEFER"), QStringLiteral("UPPER(PRNAME)")},
  };
}

QVector<TagSpec> INDEXTAGS(const QString& table) {
  QVector<TagSpec> out;
  for (const TagSpec& t : INDEXTAGS())
    if (t.table == table) out.append(t);
  return out;
}

} // namespace qv
