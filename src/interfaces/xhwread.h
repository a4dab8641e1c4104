#pragma once
// Reading an xHandwerk registration file with an XML reader (no entity
// declarations, no external entities): the declaration check, the import form or the raw
// message, the header values of the root element "Teilnahme" and one
// registration per "Pruefling" element. Elements are matched by local name,
// entities are decoded and comments ignored.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace qv::xhw {

// The company address of a registration.
struct CompanyAddress {
  QString street, number, postcode, town;
};

// An earlier attempt's result ("Uebernahme"): its text and the area code
// found in its attributes or text ("/PR/1", "/PR/2/1", ... "/PR/5"; empty: none).
struct Takeover {
  QString value;
  QString area;
};

struct Registration {
  QString avnr;                 // first "Ausbildungsnummer"
  QString surname, firstName, sex, birthDate, street, postcode, town;
  QString companyNumber, companyName, wisoExempt;
  bool hasCompanyAddress = false;
  CompanyAddress company;
  QString repeat;               // "Wiederholung"
  QString examNumber;           // "Nummer"
  QString attemptYear, attemptSeason, attemptTime;  // attributes of the first "Ablegung"
  bool hasAttempt = false;
  QStringList oldAvnrs;         // "AusbildungsnummerAlt"
  QVector<Takeover> takeovers;  // "Uebernahme"
};

struct RegistrationFile {
  enum Form { ImportForm, RawMessage, Neither };
  Form form = Neither;
  QString period;               // "2018SO", empty when the file names none (or no valid one)
  QString part;                 // "1", "2" or empty
  QString prefix;               // "T" or "G" with the part
  QString tradeName;            // the trade the reference names, or empty
  QVector<Registration> registrations;
};

// TooDeep: elements nested deeper than any reader of the system accepts
// (base::kXmlMaxDepth); Refused: the file declares entities or holds markup
// the scan before the reading cannot follow (base::xmlScan). Both are refused
// before the reading, like a damaged file. TooLong: a text of the file is
// longer than any field of a registration (kMaxFieldChars) or a run of text
// or a tag longer than kMaxMarkupGap bytes; refused like a damaged file, so
// that no text of a hostile file is held many times over.
enum class ReadStatus { Ok, NotRead, NoHeader, NotWellFormed, TooDeep, Refused, TooLong };

// The longest value a registration's field may have (the longest field of
// the examinee table is far below it).
inline constexpr int kMaxFieldChars = 4096;
// The longest text between two markup characters ('<', '>') of the file:
// element texts, attribute lists, comments.
inline constexpr qsizetype kMaxMarkupGap = 64 * 1024;

// Whether the bytes start with a declaration holding VERSION= and ENCODING=,
// and whether it names UTF-8.
bool hasDeclaration(const QByteArray& bytes, bool* utf8 = nullptr);

// Reads the bytes (UTF-8 when the declaration says so, else CP1252). Nothing
// of the reading recurses per element level.
ReadStatus readRegistrations(const QByteArray& bytes, RegistrationFile* out);

// The German box text of a status other than Ok.
QString readStatusText(ReadStatus status);

// A period code "yyyySO" or "yyyyWI".
bool validPeriod(const QString& period);

} // namespace qv::xhw
