#pragma once
// Dates from and to the texts the system meets: version dates (yy/mm/dd),
// import dates in several forms, ISO dates of XML messages. Two-digit years
// are read within 1990 to 2089.
#include <QDate>
#include <QString>
#include <variant>

namespace qv {

// Display form dd.mm.yyyy (the empty date gives "  .  .    ").
QString DTOC(const QDate& d);
// Compact form yyyymmdd (the empty date gives eight blanks).
QString DTOS(const QDate& d);
// Reads dd.mm.yyyy or dd.mm.yy; the empty date when it is no valid date.
QDate CTOD(const QString& text);
// Reads yyyymmdd; the empty date when it is no valid date.
QDate STOD(const QString& text);

// Answers the date (asDate) or the normalised text (compact, or display form
// with display); with showError an invalid date is reported in a box.
std::variant<QDate, QString> STRDATE2DATE(const QString& text, bool display = false, bool asDate = false,
                                          const QString& info = QString(), bool showError = false);
QDate XSTRING2DATE(const QString& text);
// Monday 1 .. Sunday 7; 0 for the empty date or a text that is no date.
int WOCHEDIN(const QDate& d);
int WOCHEDIN(const QString& displayText);
QString SQLDATUM(const QDate& d);
QDate SQLDATUM2DATE(const QString& text);

} // namespace qv
