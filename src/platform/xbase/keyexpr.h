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
  std::shared_ptr<const Node> root_;
  QString text_;
};

// Upper case of one byte of a table's text: ASCII letters and the German umlauts.
char upperByte(char c, qv::base::CodePage cp);
char lowerByte(char c, qv::base::CodePage cp);

} // namespace qv::xbase
