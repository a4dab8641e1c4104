#pragma once
// The dynamically typed value of the general helpers: its kind is known only
// at run time. Arrays have reference semantics: copies of a value share one
// array, so a function that sorts "the same array" sorts the caller's array.
#include <QDate>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <variant>

namespace qv {

class Usual;
using UsualArray = QVector<Usual>;

class Usual {
public:
  // The kind codes the system writes into its texts.
  enum Kind { Empty = 0, Integer = 1, Date = 2, Float = 3, Array = 5, Object = 6, Text = 7, Logical = 8,
              Code = 9, Symbol = 10, Pointer = 18 };
  using Block = std::function<Usual(const UsualArray&)>;

  Usual() = default;
  Usual(int v) : v_(static_cast<long long>(v)) {}
  Usual(long long v) : v_(v) {}
  // A floating-point number carries the decimals it shows; -1 means as many as it needs.
  Usual(double v, int decimals = -1) : v_(FloatValue{v, decimals}) {}
  Usual(bool v) : v_(v) {}
  Usual(const QDate& d) : v_(d) {}
  Usual(const QString& s) : v_(s) {}
  Usual(const char* s) : v_(QString::fromUtf8(s)) {}
  Usual(UsualArray a) : v_(std::make_shared<UsualArray>(std::move(a))) {}
  static Usual symbol(const QString& name);
  static Usual pointer(const void* p);
  static Usual object(std::shared_ptr<void> o);
  static Usual code(Block b);

  Kind kind() const;
  bool isEmpty() const { return kind() == Empty; }
  bool isNumeric() const { return kind() == Integer || kind() == Float; }
  bool isText() const { return kind() == Text; }
  bool isArray() const { return kind() == Array; }
  bool isLogical() const { return kind() == Logical; }
  bool isDate() const { return kind() == Date; }

  long long toInteger() const;  // numbers (truncated), else 0
  double toDouble() const;      // numbers, else 0
  int decimals() const;         // of a floating-point number, else 0
  bool toBool() const;          // a logical, else false
  QDate toDate() const;         // a date, else the empty date
  QString toText() const;       // a text or symbol, else empty
  // The array this value refers to (an empty array for other kinds).
  UsualArray& array();
  const UsualArray& array() const;
  qsizetype size() const { return isArray() ? array().size() : 0; }
  const Usual& operator[](qsizetype i) const { return array()[i]; }
  Usual& operator[](qsizetype i) { return array()[i]; }

private:
  struct FloatValue { double value; int decimals; };
  struct SymbolValue { QString name; };
  struct PointerValue { const void* p; };
  struct ObjectValue { std::shared_ptr<void> o; };
  struct CodeValue { Block b; };
  std::variant<std::monostate, long long, QDate, FloatValue, std::shared_ptr<UsualArray>, ObjectValue, QString,
               bool, CodeValue, SymbolValue, PointerValue>
      v_;
};

} // namespace qv
