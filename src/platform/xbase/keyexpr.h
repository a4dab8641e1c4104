#pragma once
// Key expressions of index tags: a small parser and evaluator of our own for
// the xBase expressions our tags use. Nothing is ever executed as code.
//
// Understood: field names (an alias "X->" in front is ignored), "+" joining
// texts, string literals ('..', "..", [..]), whole numbers as arguments, and
// the functions (names without regard to case)
//   Upper(c), Lower(c), Padr(c, n), Padl(c, n), Str(n [, len [, dec]]),
//   Dtos(d), Substr(c, start [, len]), Left(c, n), Right(c, n).
// The key is always of fixed length: its length is known when compiling.
#include "platform/xbase/record.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qv::xbase {

class KeyExpression {
public:
  // Null with a German error text when the text is not an expression we
  // understand or names a field the layout does not have.
  static std::optional<KeyExpression> compile(const QString& text, const RecordSource& layout, QString* error);

  // Exactly keyLength() bytes in the table's code page. Type 'N' gives the
  // Str(value, len, dec) text, type 'D' the Dtos() text ("YYYYMMDD" or blanks).
  QByteArray evaluate(const RecordSource& record) const;

  int keyLength() const;
  char keyType() const;       // 'C', 'N' or 'D'
  int keyDecimals() const;    // decimals of an 'N' key, else 0
  QString text() const;

  struct Node;  // parsed form, shared between copies

private:
  friend class RecordKeyWriter;
  std::shared_ptr<const Node> root_;
  QString text_;
};

// A key expression bound to the byte layout of a table's records, for bulk
// builds: writes the key of a record straight from the record's bytes into a
// buffer of the caller. Text keys are put together from field bytes and
// literals and change case in place, with no allocation per key; keys that
// format numbers (Str(), numeric fields) go through the general evaluator.
class RecordKeyWriter {
public:
  // offsets[i] and widths[i]: where field i of the layout the expression was
  // compiled on starts in a record, and its width. cp: the table's code page.
  RecordKeyWriter(const KeyExpression& expression, std::vector<int> offsets, std::vector<int> widths,
                  qv::base::CodePage cp);

  int keyLength() const { return length_; }
  // Whether keys are written without the general evaluator.
  bool direct() const { return direct_; }
  // Writes exactly keyLength() bytes: the bytes KeyExpression::evaluate gives
  // for that record.
  void write(const char* record, char* out) const;

  // One stretch of the key: field bytes (case changed when upper/lower set),
  // a date field's bytes (blanks unless the whole date is digits), or fixed
  // bytes (literals and padding).
  struct Piece {
    enum Kind : quint8 { Field, Date, Bytes } kind = Bytes;
    char caseMode = 0;  // 0, 'U' or 'L' (Field only)
    int field = -1;
    int from = 0;       // first byte within the field
    int len = 0;
    int at = 0;         // position in the key
    QByteArray bytes;   // Bytes
  };

private:
  KeyExpression expression_;
  std::vector<int> offsets_, widths_;
  qv::base::CodePage cp_;
  int length_ = 0;
  bool direct_ = false;
  std::vector<Piece> pieces_;
  unsigned char upper_[256], lower_[256];
};

// Upper case of one byte of a table's text: ASCII letters and the German umlauts.
char upperByte(char c, qv::base::CodePage cp);
char lowerByte(char c, qv::base::CodePage cp);

} // namespace qv::xbase
