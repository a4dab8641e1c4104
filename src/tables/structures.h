#pragma once
// The structures of the examination tables and their index tags.
#include "platform/xbase/record.h"

#include <QString>
#include <QVector>

namespace qv {

using FieldList = QVector<qv::xbase::FieldDef>;

// Examinee table DEVUDAZI: 62 fields in their fixed order.
FieldList DBSTRUC_DEVUDAZI();
// Examiner table PRUEFER: PRNAME, GRUPPE, SET.
FieldList DBSTRUC_PRUEFER();
// The field widths of the template table VORLAGEN, which its window's entry
// fields keep to as well.
namespace vorlagen {
constexpr int kBegriffLen = 50, kDateiLen = 30, kFachbLen = 1, kArtLen = 2, kPosLen = 2;
} // namespace vorlagen
// Template table VORLAGEN of the print program (OEM code page, no index):
// BEGRIFF, DATEI, FACHB, ART, POS, of the widths above.
FieldList DBSTRUC_VORLAGEN();
// Creates an empty VORLAGEN.DBF in folder with the default driver; the user
// installation, the main program before it hands over to the print program
// and the print program's start-up check make it. False with a German reason.
bool VORLAGEN_CREATE(const QString& folder, QString* error = nullptr);
// Group weighting table (part 1, part 2 and its variant): UG, BG, GG.
FieldList DBSTRUC_G1_G2();
// Settings table of older versions (25 fields); nothing creates or opens it.
FieldList DBSTRUC_INI();

// An index tag: its name (also the file name without extension), the table
// it belongs to and its key expression.
struct TagSpec {
  QString name;
  QString table;
  QString expression;
};
// The six tags in the order of their build: INNR, INNRG2, INNAME, INAVNR,
// INTIND on DEVUDAZI, INPRNAME on PRUEFER.
QVector<TagSpec> INDEXTAGS();
QVector<TagSpec> INDEXTAGS(const QString& table);

} // namespace qv
