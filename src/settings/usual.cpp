#include "settings/usual.h"

#include "platform/base/codepage.h"

#include <cmath>

namespace qv {

Usual Usual::symbol(const QString& name) { Usual u; u.v_ = SymbolValue{base::upperText(name)}; return u; }
Usual Usual::pointer(const void* p) { Usual u; u.v_ = PointerValue{p}; return u; }
Usual Usual::object(std::shared_ptr<void> o) { Usual u; u.v_ = ObjectValue{std::move(o)}; return u; }
Usual Usual::code(Block b) { Usual u; u.v_ = CodeValue{std::move(b)}; return u; }

Usual::Kind Usual::kind() const {
  switch (v_.index()) {
    case 0: return Empty;
    case 1: return Integer;
    case 2: return Date;
    case 3: return Float;
    case 4: return Array;
    case 5: return Object;
    case 6: return Text;
    case 7: return Logical;
    case 8: return Code;
    case 9: return Symbol;
    default: return Pointer;
  }
}

long long Usual::toInteger() const {
  if (auto* i = std::get_if<long long>(&v_)) return *i;
  if (auto* f = std::get_if<FloatValue>(&v_)) return static_cast<long long>(std::trunc(f->value));
  return 0;
}

double Usual::toDouble() const {
  if (auto* i = std::get_if<long long>(&v_)) return static_cast<double>(*i);
  if (auto* f = std::get_if<FloatValue>(&v_)) return f->value;
  return 0.0;
}

int Usual::decimals() const {
  if (auto* f = std::get_if<FloatValue>(&v_)) return f->decimals;
  return 0;
}

bool Usual::toBool() const {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  return false;
}

QDate Usual::toDate() const {
  if (auto* d = std::get_if<QDate>(&v_)) return *d;
  return QDate();
}

QString Usual::toText() const {
  if (auto* s = std::get_if<QString>(&v_)) return *s;
  if (auto* s = std::get_if<SymbolValue>(&v_)) return s->name;
  return QString();
}

UsualArray& Usual::array() {
  if (auto* a = std::get_if<std::shared_ptr<UsualArray>>(&v_)) return **a;
  static UsualArray none;
  none.clear();
  return none;
}

const UsualArray& Usual::array() const {
  if (auto* a = std::get_if<std::shared_ptr<UsualArray>>(&v_)) return **a;
  static const UsualArray none;
  return none;
}

} // namespace qv
