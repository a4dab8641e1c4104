#include "platform/xbase/filterexpr.h"

#include "platform/base/number.h"
#include "platform/xbase/table.h"

#include <QDate>
#include <QRegularExpression>
#include <vector>

namespace qv::xbase {

namespace {

enum class Kind { Text, Number, Date, Logical };

QString kindName(Kind k) {
  switch (k) {
    case Kind::Text: return QStringLiteral("Text");
    case Kind::Number: return QStringLiteral("Zahl");
    case Kind::Date: return QStringLiteral("Datum");
    case Kind::Logical: return QStringLiteral("logischer Wert");
  }
  return QString();
}

struct Value {
  QString text;
  double number = 0;
  QDate date;
  bool logical = false;
};

QDate readDate(const QString& s) {
  static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})\\s*$"));
  const auto m = re.match(s);
  if (!m.hasMatch()) return QDate();
  int year = m.captured(3).toInt();
  if (m.captured(3).size() == 2) year += year >= 90 ? 1900 : 2000;
  return QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
}

qint64 dayOf(const QDate& d) { return d.isValid() ? d.toJulianDay() : std::numeric_limits<qint64>::min(); }

} // namespace

struct FilterExpression::Node {
  Kind kind;
  std::function<Value(const Table&)> eval;
};

namespace {

using Node = FilterExpression::Node;
using NodeP = std::shared_ptr<const Node>;

struct Token {
  enum Type { End, Name, String, Number, Op, LParen, RParen, Comma } type = End;
  QString text;
  int pos = 0;
};

class Parser {
public:
  Parser(const QString& text, const RecordSource& layout) : s_(text), layout_(layout) { next(); }

  NodeP parse() {
    NodeP n = orExpr();
    if (!n) return nullptr;
    if (tok_.type != Token::End) return fail(QStringLiteral("Unerwartetes Zeichen an Position %1: \"%2\"").arg(tok_.pos + 1).arg(tok_.text));
    if (n->kind != Kind::Logical) return fail(QStringLiteral("Die Bedingung ergibt keinen logischen Wert."));
    return n;
  }
  QString error;

private:
  NodeP fail(const QString& e) {
    if (error.isEmpty()) error = e;
    return nullptr;
  }

  void next() {
    while (p_ < s_.size() && s_[p_].isSpace()) ++p_;
    tok_ = Token{};
    tok_.pos = int(p_);
    if (p_ >= s_.size()) return;
    const QChar c = s_[p_];
    if (c.isLetter() || c == u'_') {
      const qsizetype start = p_;
      while (p_ < s_.size() && (s_[p_].isLetterOrNumber() || s_[p_] == u'_')) ++p_;
      tok_ = {Token::Name, s_.mid(start, p_ - start), int(start)};
    } else if (c.isDigit()) {
      const qsizetype start = p_;
      while (p_ < s_.size() && s_[p_].isDigit()) ++p_;
      if (p_ + 1 < s_.size() && s_[p_] == u'.' && s_[p_ + 1].isDigit()) {
        ++p_;
        while (p_ < s_.size() && s_[p_].isDigit()) ++p_;
      }
      tok_ = {Token::Number, s_.mid(start, p_ - start), int(start)};
    } else if (c == u'"') {
      const qsizetype end = s_.indexOf(u'"', p_ + 1);
      if (end < 0) {
        tok_ = {Token::Op, QStringLiteral("\""), int(p_)};
        p_ = s_.size();
        unterminated_ = true;
        return;
      }
      tok_ = {Token::String, s_.mid(p_ + 1, end - p_ - 1), int(p_)};
      p_ = end + 1;
    } else if (c == u'(') {
      tok_ = {Token::LParen, QStringLiteral("("), int(p_++)};
    } else if (c == u')') {
      tok_ = {Token::RParen, QStringLiteral(")"), int(p_++)};
    } else if (c == u',') {
      tok_ = {Token::Comma, QStringLiteral(","), int(p_++)};
    } else if (c == u'.') {
      for (const char* word : {".and.", ".or."}) {
        const QString w = QString::fromLatin1(word);
        if (s_.mid(p_, w.size()).compare(w, Qt::CaseInsensitive) == 0) {
          tok_ = {Token::Op, w, int(p_)};
          p_ += w.size();
          return;
        }
      }
      tok_ = {Token::Op, QStringLiteral("."), int(p_++)};
    } else {
      for (const char* op : {"==", "!=", "<>", ">=", "<=", "=", "$", "!", "-"}) {
        const QString o = QString::fromLatin1(op);
        if (s_.mid(p_, o.size()) == o) {
          tok_ = {Token::Op, o, int(p_)};
          p_ += o.size();
          return;
        }
      }
      tok_ = {Token::Op, QString(c), int(p_++)};
    }
  }
  bool isOp(const char* op) const { return tok_.type == Token::Op && tok_.text == QLatin1String(op); }

  NodeP needLogical(NodeP n, const char* op) {
    if (n && n->kind != Kind::Logical)
      return fail(QStringLiteral("\"%1\" verbindet nur logische Werte, nicht %2.").arg(QLatin1String(op), kindName(n->kind)));
    return n;
  }

  // Nesting is bounded, so that no input can exhaust the stack.
  struct Depth {
    explicit Depth(int& d) : d_(d) { ++d_; }
    ~Depth() { --d_; }
    int& d_;
  };
  NodeP orExpr() {
    const Depth guard(depth_);
    if (depth_ > 100) return fail(QStringLiteral("Die Bedingung ist zu tief geschachtelt."));
    NodeP left = andExpr();
    while (left && isOp(".or.")) {
      if (!needLogical(left, ".or.")) return nullptr;
      next();
      NodeP right = needLogical(andExpr(), ".or.");
      if (!right) return nullptr;
      left = std::make_shared<Node>(Node{Kind::Logical, [l = left, r = right](const Table& t) {
                                           Value v;
                                           v.logical = l->eval(t).logical || r->eval(t).logical;
                                           return v;
                                         }});
    }
    return left;
  }
  NodeP andExpr() {
    NodeP left = notExpr();
    while (left && isOp(".and.")) {
      if (!needLogical(left, ".and.")) return nullptr;
      next();
      NodeP right = needLogical(notExpr(), ".and.");
      if (!right) return nullptr;
      left = std::make_shared<Node>(Node{Kind::Logical, [l = left, r = right](const Table& t) {
                                           Value v;
                                           v.logical = l->eval(t).logical && r->eval(t).logical;
                                           return v;
                                         }});
    }
    return left;
  }
  NodeP notExpr() {
    if (isOp("!")) {
      const Depth guard(depth_);
      if (depth_ > 100) return fail(QStringLiteral("Die Bedingung ist zu tief geschachtelt."));
      next();
      NodeP inner = needLogical(notExpr(), "!");
      if (!inner) return nullptr;
      return std::make_shared<Node>(Node{Kind::Logical, [inner](const Table& t) {
                                           Value v;
                                           v.logical = !inner->eval(t).logical;
                                           return v;
                                         }});
    }
    return comparison();
  }

  NodeP comparison() {
    NodeP left = operand();
    if (!left) return nullptr;
    static const char* ops[] = {"==", "=", "<>", "!=", ">=", "<=", "$"};
    QString op;
    for (const char* o : ops)
      if (isOp(o)) op = QLatin1String(o);
    if (op.isEmpty()) return left;
    next();
    NodeP right = operand();
    if (!right) return nullptr;
    if (left->kind != right->kind)
      return fail(QStringLiteral("\"%1\" vergleicht %2 mit %3.").arg(op, kindName(left->kind), kindName(right->kind)));
    const Kind k = left->kind;
    if (op == QLatin1String("$") && k != Kind::Text) return fail(QStringLiteral("\"$\" ist nur für Texte möglich."));
    if (k == Kind::Logical && op != QLatin1String("=") && op != QLatin1String("==") && op != QLatin1String("<>") &&
        op != QLatin1String("!="))
      return fail(QStringLiteral("\"%1\" ist für logische Werte nicht möglich.").arg(op));
    std::function<bool(const Value&, const Value&)> test;
    if (k == Kind::Text) {
      auto begins = [](const QString& a, const QString& b) { return b.isEmpty() || (a.size() >= b.size() && a.startsWith(b)); };
      if (op == QLatin1String("=")) test = [begins](const Value& a, const Value& b) { return begins(a.text, b.text); };
      else if (op == QLatin1String("==")) test = [](const Value& a, const Value& b) { return a.text == b.text; };
      else if (op == QLatin1String("<>") || op == QLatin1String("!="))
        test = [begins](const Value& a, const Value& b) { return !begins(a.text, b.text); };
      else if (op == QLatin1String("$")) test = [](const Value& a, const Value& b) { return b.text.contains(a.text); };
      else {
        const bool ge = op == QLatin1String(">=");
        test = [ge](const Value& a, const Value& b) {
          const int c = QString::compare(a.text.left(b.text.size()), b.text, Qt::CaseSensitive);
          return ge ? c >= 0 : c <= 0;
        };
      }
    } else {
      auto key = [k](const Value& v) -> double {
        if (k == Kind::Number) return v.number;
        if (k == Kind::Date) return double(dayOf(v.date));
        return v.logical ? 1 : 0;
      };
      if (op == QLatin1String("=") || op == QLatin1String("=="))
        test = [key](const Value& a, const Value& b) { return key(a) == key(b); };
      else if (op == QLatin1String("<>") || op == QLatin1String("!="))
        test = [key](const Value& a, const Value& b) { return key(a) != key(b); };
      else if (op == QLatin1String(">=")) test = [key](const Value& a, const Value& b) { return key(a) >= key(b); };
      else test = [key](const Value& a, const Value& b) { return key(a) <= key(b); };
    }
    return std::make_shared<Node>(Node{Kind::Logical, [left, right, test](const Table& t) {
                                         Value v;
                                         v.logical = test(left->eval(t), right->eval(t));
                                         return v;
                                       }});
  }

  NodeP operand() {
    if (unterminated_) return fail(QStringLiteral("Eine Zeichenkette ist nicht mit \" abgeschlossen."));
    const Token t = tok_;
    if (t.type == Token::String) {
      next();
      Value v;
      v.text = t.text;
      return std::make_shared<Node>(Node{Kind::Text, [v](const Table&) { return v; }});
    }
    if (t.type == Token::Number || isOp("-")) {
      bool negative = false;
      if (isOp("-")) {
        next();
        if (tok_.type != Token::Number) return fail(QStringLiteral("Nach \"-\" wird eine Zahl erwartet."));
        negative = true;
      }
      Value v;
      v.number = tok_.text.toDouble() * (negative ? -1 : 1);
      next();
      return std::make_shared<Node>(Node{Kind::Number, [v](const Table&) { return v; }});
    }
    if (t.type == Token::LParen) {
      next();
      NodeP inner = orExpr();
      if (!inner) return nullptr;
      if (tok_.type != Token::RParen) return fail(QStringLiteral("Eine Klammer \")\" fehlt."));
      next();
      return inner;
    }
    if (t.type == Token::Name) {
      next();
      if (tok_.type == Token::LParen) return call(t);
      return field(t);
    }
    if (t.type == Token::End) return fail(QStringLiteral("Die Bedingung endet zu früh."));
    return fail(QStringLiteral("Unerwartetes Zeichen an Position %1: \"%2\"").arg(t.pos + 1).arg(t.text));
  }

  NodeP field(const Token& t) {
    const int i = layout_.fieldIndex(t.text);
    if (i < 0) return fail(QStringLiteral("Das Feld \"%1\" gibt es in der Tabelle nicht.").arg(t.text));
    switch (layout_.fieldDef(i).type) {
      case 'C':
      case 'M':
        return std::make_shared<Node>(Node{Kind::Text, [i](const Table& tb) {
                                             Value v;
                                             v.text = tb.getString(i);
                                             return v;
                                           }});
      case 'N':
      case 'F':
      case 'I':
      case 'Y':
      case 'B':
        return std::make_shared<Node>(Node{Kind::Number, [i](const Table& tb) {
                                             Value v;
                                             v.number = tb.getNumber(i);
                                             return v;
                                           }});
      case 'D':
        return std::make_shared<Node>(Node{Kind::Date, [i](const Table& tb) {
                                             Value v;
                                             v.date = tb.getDate(i);
                                             return v;
                                           }});
      case 'L':
        return std::make_shared<Node>(Node{Kind::Logical, [i](const Table& tb) {
                                             Value v;
                                             v.logical = tb.getLogical(i);
                                             return v;
                                           }});
      default:
        return fail(QStringLiteral("Felder des Typs %1 (%2) können nicht geprüft werden.")
                        .arg(QChar::fromLatin1(layout_.fieldDef(i).type))
                        .arg(t.text));
    }
  }

  NodeP call(const Token& name) {
    next();  // "("
    std::vector<NodeP> args;
    if (tok_.type != Token::RParen) {
      for (;;) {
        NodeP a = orExpr();
        if (!a) return nullptr;
        args.push_back(a);
        if (tok_.type == Token::Comma) {
          next();
          continue;
        }
        break;
      }
    }
    if (tok_.type != Token::RParen) return fail(QStringLiteral("Eine Klammer \")\" fehlt nach %1(.").arg(name.text));
    next();
    const QString fn = name.text.toLower();
    auto want = [&](std::initializer_list<Kind> kinds, size_t min) -> bool {
      if (args.size() < min || args.size() > kinds.size()) {
        fail(QStringLiteral("%1() erwartet %2 Argument(e).").arg(name.text).arg(min == kinds.size() ? QString::number(min) : QStringLiteral("%1 bis %2").arg(min).arg(kinds.size())));
        return false;
      }
      size_t i = 0;
      for (Kind k : kinds) {
        if (i < args.size() && args[i]->kind != k) {
          fail(QStringLiteral("%1() erwartet als %2. Argument %3, nicht %4.").arg(name.text).arg(i + 1).arg(kindName(k), kindName(args[i]->kind)));
          return false;
        }
        ++i;
      }
      return true;
    };
    if (fn == QLatin1String("alltrim")) {
      if (!want({Kind::Text}, 1)) return nullptr;
      return std::make_shared<Node>(Node{Kind::Text, [a = args[0]](const Table& t) {
                                           Value v;
                                           v.text = a->eval(t).text.trimmed();
                                           return v;
                                         }});
    }
    if (fn == QLatin1String("upper")) {
      if (!want({Kind::Text}, 1)) return nullptr;
      return std::make_shared<Node>(Node{Kind::Text, [a = args[0]](const Table& t) {
                                           Value v = a->eval(t);
                                           // Each character on its own: "ß" stays one character.
                                           for (QChar& c : v.text) c = c.toUpper();
                                           return v;
                                         }});
    }
    if (fn == QLatin1String("val")) {
      if (!want({Kind::Text}, 1)) return nullptr;
      return std::make_shared<Node>(Node{Kind::Number, [a = args[0]](const Table& t) {
                                           Value v;
                                           v.number = base::parseNumber(a->eval(t).text);
                                           return v;
                                         }});
    }
    if (fn == QLatin1String("substr")) {
      if (!want({Kind::Text, Kind::Number, Kind::Number}, 2)) return nullptr;
      NodeP s = args[0], start = args[1], count = args.size() > 2 ? args[2] : nullptr;
      return std::make_shared<Node>(Node{Kind::Text, [s, start, count](const Table& t) {
                                           const QString text = s->eval(t).text;
                                           const qint64 from = std::max<qint64>(1, qint64(start->eval(t).number));
                                           Value v;
                                           if (count) {
                                             const qint64 n = qint64(count->eval(t).number);
                                             v.text = n > 0 ? text.mid(from - 1, n) : QString();
                                           } else {
                                             v.text = text.mid(from - 1);
                                           }
                                           return v;
                                         }});
    }
    if (fn == QLatin1String("empty")) {
      if (args.size() != 1) return fail(QStringLiteral("%1() erwartet 1 Argument(e).").arg(name.text));
      const Kind k = args[0]->kind;
      return std::make_shared<Node>(Node{Kind::Logical, [a = args[0], k](const Table& t) {
                                           const Value x = a->eval(t);
                                           Value v;
                                           switch (k) {
                                             case Kind::Text: v.logical = x.text.trimmed().isEmpty(); break;
                                             case Kind::Number: v.logical = x.number == 0; break;
                                             case Kind::Date: v.logical = !x.date.isValid(); break;
                                             case Kind::Logical: v.logical = !x.logical; break;
                                           }
                                           return v;
                                         }});
    }
    if (fn == QLatin1String("ctod")) {
      if (!want({Kind::Text}, 1)) return nullptr;
      return std::make_shared<Node>(Node{Kind::Date, [a = args[0]](const Table& t) {
                                           Value v;
                                           v.date = readDate(a->eval(t).text);
                                           return v;
                                         }});
    }
    return fail(QStringLiteral("Die Funktion \"%1\" ist unbekannt.").arg(name.text));
  }

  QString s_;
  qsizetype p_ = 0;
  const RecordSource& layout_;
  Token tok_;
  bool unterminated_ = false;
  int depth_ = 0;
};

} // namespace

std::optional<FilterExpression> FilterExpression::compile(const QString& text, const RecordSource& layout, QString* error) {
  if (text.trimmed().isEmpty()) {
    if (error) *error = QStringLiteral("Die Bedingung ist leer.");
    return std::nullopt;
  }
  Parser parser(text, layout);
  NodeP root = parser.parse();
  if (!root) {
    if (error) *error = parser.error.isEmpty() ? QStringLiteral("Die Bedingung ist fehlerhaft.") : parser.error;
    return std::nullopt;
  }
  FilterExpression f;
  f.root_ = std::move(root);
  return f;
}

bool FilterExpression::matches(const Table& table) const { return root_ && root_->eval(table).logical; }

std::function<bool(const Table&)> FilterExpression::predicate() const {
  return [root = root_](const Table& t) { return root && root->eval(t).logical; };
}

} // namespace qv::xbase
