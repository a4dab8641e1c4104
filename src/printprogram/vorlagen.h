#pragma once
// The template table VORLAGEN of the print program and the choice of the
// template for a trade, examination part and form kind.
//
// VORLAGEN.DBF in the data path (OEM code page, no index; structure and
// field widths in tables/structures.h), one record per template: BEGRIFF
// caption (only for the template window), DATEI the template's bare file
// name in the data path's folder "Formular", FACHB trade code, ART part digit
// + kind digit ("1" record, "2" certificate, "3" certificate of a failed
// part 2), POS position in the window's list. The lookup key is FACHB + ART.
#include "platform/desktop/window.h"
#include "platform/xbase/record.h"
#include "tables/structures.h"

#include <QString>
#include <QVector>

namespace qv {

using desktop::Window;

// The structure of VORLAGEN.DBF.
QVector<xbase::FieldDef> VORLAGEN_STRUKTUR();
// Creates an empty VORLAGEN.DBF in folder (the start-up check does it when
// the file is missing); false with a German reason in error.
bool VORLAGEN_ANLEGEN(const QString& folder, QString* error = nullptr);

// The template folder of the data path: GCDATENPFAD + "Formular/".
QString VORLAGENPFAD();

// The key of a lookup: trade, part digit ("2" when lQV), kind digit ("1" for
// a record; for a certificate "3" when lQV and not lBestanden, else "2").
QString VORLAGENSCHLUESSEL(const QString& cBeruf, bool lZeugnis, bool lQV, bool lBestanden);

// The template for the current trade GCBERUF: the bare file name (in the
// template folder) of the first entry with the key, read from the table anew
// on every call. Empty after one box when the table cannot be opened, holds
// no record, has no entry for the key, or when the entry's file is missing,
// is not a bare name, or cannot be read (old format without its twin,
// damaged). An old-format entry with a twin answers the twin's name.
QString VORLAGEN(Window* oOwner, bool lZeugnis, bool lQV, bool lBestanden);

// Whether a template file name is a bare name (no folder, not "." or "..").
bool VORLAGEN_NAME_OK(const QString& cName);

} // namespace qv
