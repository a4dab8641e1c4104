#include "platform/xbase/keyexpr.h"

#include "platform/base/number.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qv::xbase {

using qv::base::CodePage;

struct KeyExpression::Node {
  enum Kind { Field, Literal, Number, Concat, Upper, Lower, Padr, Padl, Str, Dtos, Substr, Left, Right };
  Kind kind = Literal;
  char type = 'C';   // 'C', 'N', 'D' (numbers given as arguments are 'N' too)
  int len = 0;       // length of the value's text
  int dec = 0;       // decimals of an 'N' value
  int field = -1;
  int width = 0;     // width of the field in the record
  QByteArray literal;
  double number = 0;
  int p1 = 0, p2 = 0;  // constant parameters (start, length, width, decimals)
  std::vector<std::shared_ptr<const Node>> args;
};

using NodePtr = std::shared_ptr<const KeyExpression::Node>;

char upperByte(char c, CodePage cp) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  if (cp == CodePage::Ansi1252) {
    if (u == 0xE4) return static_cast<char>(0xC4);
    if (u == 0xF6) return static_cast<char>(0xD6);
    if (u == 0xFC) return static_cast<char>(0xDC);
  } else {  // 850 and 437 share the places of the umlauts
    if (u == 0x84) return static_cast<char>(0x8E);
    if (u == 0x94) return static_cast<char>(0x99);
    if (u == 0x81) return static_cast<char>(0x9A);
  }
  return c;
}

char lowerByte(char c, CodePage cp) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 32);
  if (cp == CodePage::Ansi1252) {
    if (u == 0xC4) return static_cast<char>(0xE4);
    if (u == 0xD6) return static_cast<char>(0xF6);
    if (u == 0xDC) return static_cast<char>(0xFC);
  } else {
    if (u == 0x8E) return static_cast<char>(0x84);
    if (u == 0x99) return static_cast<char>(0x94);
    if (u == 0x9A) return static_cast<char>(0x81);
  }
  return c;
}

namespace {

constexpr int kMaxKeyLength = 256;

struct Token {
  enum Kind { End, Ident, String, Number, LParen, RParen, Comma, Plus, Arrow, Bad } kind = End;
  QString text;
  int pos = 0;
};

class Parser {
public:
  Parser(const QString& text, const RecordSource& layout) : s_(text), layout_(layout) { advance(); }

  NodePtr parse(QString* error) {
    NodePtr n = expression();
    if (n && tok_.kind != Token::End) fail(QStringLiteral("Unerwartetes Zeichen an Stelle %1").arg(tok_.pos + 1));
    if (!error_.isEmpty()) {
      if (error) *error = QStringLiteral("Schlüsselausdruck \"%1\": %2").arg(s_, error_);
      return nullptr;
    }
    return n;
  }

private:
  void fail(const QString& msg) {
    if (error_.isEmpty()) error_ = msg;
  }

  void advance() {
    while (i_ < s_.size() && s_[i_].isSpace()) ++i_;
    tok_ = Token{};
    tok_.pos = static_cast<int>(i_);
    if (i_ >= s_.size()) return;
    QChar c = s_[i_];
    if (c.isLetter() || c == u'_') {
      qsizetype b = i_;
      while (i_ < s_.size() && (s_[i_].isLetterOrNumber() || s_[i_] == u'_')) ++i_;
      tok_.kind = Token::Ident;
      tok_.text = s_.mid(b, i_ - b);
    } else if (c.isDigit()) {
      qsizetype b = i_;
      while (i_ < s_.size() && s_[i_].isDigit()) ++i_;
      tok_.kind = Token::Number;
      tok_.text = s_.mid(b, i_ - b);
    } else if (c == u'"' || c == u'\'' || c == u'[') {
      QChar close = c == u'[' ? QChar(u']') : c;
      qsizetype b = ++i_;
      while (i_ < s_.size() && s_[i_] != close) ++i_;
      if (i_ >= s_.size()) {
        tok_.kind = Token::Bad;
        fail(QStringLiteral("Zeichenkette ohne Ende an Stelle %1").arg(b));
        return;
      }
      tok_.kind = Token::String;
      tok_.text = s_.mid(b, i_ - b);
      ++i_;
    } else if (c == u'-' && i_ + 1 < s_.size() && s_[i_ + 1] == u'>') {
      tok_.kind = Token::Arrow;
      i_ += 2;
    } else {
      ++i_;
      switch (c.unicode()) {
      case '(': tok_.kind = Token::LParen; break;
      case ')': tok_.kind = Token::RParen; break;
      case ',': tok_.kind = Token::Comma; break;
      case '+': tok_.kind = Token::Plus; break;
      default:
        tok_.kind = Token::Bad;
        fail(QStringLiteral("Unerwartetes Zeichen \"%1\" an Stelle %2").arg(c).arg(tok_.pos + 1));
      }
    }
  }

  NodePtr expression() {
    NodePtr left = term();
    while (left && tok_.kind == Token::Plus) {
      advance();
      NodePtr right = term();
      if (!right) return nullptr;
      if (left->type != 'C' || right->type != 'C') {
        fail(QStringLiteral("\"+\" verbindet nur Zeichenketten"));
        return nullptr;
      }
      auto n = std::make_shared<KeyExpression::Node>();
      n->kind = KeyExpression::Node::Concat;
      n->type = 'C';
      n->len = left->len + right->len;
      n->args = {left, right};
      left = n;
      if (left->len > kMaxKeyLength) {
        fail(QStringLiteral("Der Schlüssel ist länger als %1 Zeichen").arg(kMaxKeyLength));
        return nullptr;
      }
    }
    return left;
  }

  NodePtr term() {
    if (!error_.isEmpty()) return nullptr;
    switch (tok_.kind) {
    case Token::String: {
      auto n = std::make_shared<KeyExpression::Node>();
      n->kind = KeyExpression::Node::Literal;
      n->literal = qv::base::encode(tok_.text, layout_.codePage());
      n->len = static_cast<int>(n->literal.size());
      advance();
      return n;
    }
    case Token::Number: {
      auto n = std::make_shared<KeyExpression::Node>();
      n->kind = KeyExpression::Node::Number;
      n->type = 'N';
      bool ok = false;
      n->number = tok_.text.toInt(&ok);
      if (!ok) {
        fail(QStringLiteral("Zahl \"%1\" ist zu groß").arg(tok_.text));
        return nullptr;
      }
      n->len = static_cast<int>(tok_.text.size());
      advance();
      return n;
    }
    case Token::LParen: {
      advance();
      NodePtr n = expression();
      if (!n) return nullptr;
      if (tok_.kind != Token::RParen) {
        fail(QStringLiteral("\")\" fehlt an Stelle %1").arg(tok_.pos + 1));
        return nullptr;
      }
      advance();
      return n;
    }
    case Token::Ident: {
      QString name = tok_.text;
      int pos = tok_.pos;
      advance();
      if (tok_.kind == Token::Arrow) {  // alias: ignored, the field is read from the record at hand
        advance();
        if (tok_.kind != Token::Ident) {
          fail(QStringLiteral("Feldname fehlt nach \"->\" an Stelle %1").arg(tok_.pos + 1));
          return nullptr;
        }
        name = tok_.text;
        pos = tok_.pos;
        advance();
        return fieldNode(name, pos);
      }
      if (tok_.kind == Token::LParen) return call(name, pos);
      return fieldNode(name, pos);
    }
    case Token::End:
      fail(QStringLiteral("Ausdruck endet unerwartet"));
      return nullptr;
    default:
      fail(QStringLiteral("Unerwartetes Zeichen an Stelle %1").arg(tok_.pos + 1));
      return nullptr;
    }
  }

  NodePtr fieldNode(const QString& name, int pos) {
    int idx = layout_.fieldIndex(name);
    if (idx < 0) {
      fail(QStringLiteral("Das Feld \"%1\" gibt es in der Tabelle nicht").arg(name));
      return nullptr;
    }
    FieldDef def = layout_.fieldDef(idx);
    auto n = std::make_shared<KeyExpression::Node>();
    n->kind = KeyExpression::Node::Field;
    n->field = idx;
    n->width = def.length;
    switch (def.type) {
    case 'C':
      n->type = 'C';
      n->len = def.length;
      break;
    case 'N':
    case 'F':
      n->type = 'N';
      n->len = def.length;
      n->dec = def.decimals;
      break;
    case 'D':
      n->type = 'D';
      n->len = 8;
      break;
    case 'L':  // a logical field reads as its one character
      n->type = 'C';
      n->len = 1;
      break;
    default:
      fail(QStringLiteral("Das Feld \"%1\" (Typ %2) kann nicht in einem Schlüssel stehen")
               .arg(name, QChar::fromLatin1(def.type)));
      return nullptr;
    }
    if (n->len <= 0 || n->len > kMaxKeyLength) {
      fail(QStringLiteral("Das Feld \"%1\" hat eine ungültige Länge").arg(name));
      return nullptr;
    }
    Q_UNUSED(pos);
    return n;
  }

  // Constant whole-number argument.
  static bool constant(const NodePtr& n, int* out) {
    if (n->kind != KeyExpression::Node::Number) return false;
    *out = static_cast<int>(n->number);
    return true;
  }

  NodePtr call(const QString& rawName, int pos) {
    QString name = rawName.toUpper();
    advance();  // '('
    std::vector<NodePtr> args;
    if (tok_.kind != Token::RParen) {
      for (;;) {
        NodePtr a = expression();
        if (!a) return nullptr;
        args.push_back(a);
        if (tok_.kind == Token::Comma) {
          advance();
          continue;
        }
        break;
      }
    }
    if (tok_.kind != Token::RParen) {
      fail(QStringLiteral("\")\" fehlt an Stelle %1").arg(tok_.pos + 1));
      return nullptr;
    }
    advance();

    auto n = std::make_shared<KeyExpression::Node>();
    n->args = args;
    auto argCount = [&](size_t lo, size_t hi) {
      if (args.size() < lo || args.size() > hi) {
        fail(QStringLiteral("Falsche Anzahl von Argumenten für %1()").arg(rawName));
        return false;
      }
      return true;
    };
    auto needText = [&](size_t i) {
      if (args[i]->type != 'C' || args[i]->kind == KeyExpression::Node::Number) {
        fail(QStringLiteral("%1() erwartet eine Zeichenkette").arg(rawName));
        return false;
      }
      return true;
    };
    auto needConst = [&](size_t i, int* out, int lo, int hi) {
      if (!constant(args[i], out) || *out < lo || *out > hi) {
        fail(QStringLiteral("%1() erwartet als %2. Argument eine Zahl von %3 bis %4")
                 .arg(rawName).arg(i + 1).arg(lo).arg(hi));
        return false;
      }
      return true;
    };

    if (name == u"UPPER" || name == u"LOWER") {
      if (!argCount(1, 1) || !needText(0)) return nullptr;
      n->kind = name == u"UPPER" ? KeyExpression::Node::Upper : KeyExpression::Node::Lower;
      n->len = args[0]->len;
    } else if (name == u"PADR" || name == u"PADL") {
      if (!argCount(2, 2) || !needText(0) || !needConst(1, &n->p1, 0, kMaxKeyLength)) return nullptr;
      n->kind = name == u"PADR" ? KeyExpression::Node::Padr : KeyExpression::Node::Padl;
      n->len = n->p1;
    } else if (name == u"STR") {
      if (!argCount(1, 3)) return nullptr;
      if (args[0]->type != 'N' || args[0]->kind == KeyExpression::Node::Number) {
        fail(QStringLiteral("Str() erwartet ein numerisches Feld"));
        return nullptr;
      }
      n->kind = KeyExpression::Node::Str;
      n->p1 = 10;
      n->p2 = 0;
      if (args.size() >= 2 && !needConst(1, &n->p1, 1, 64)) return nullptr;
      if (args.size() >= 3 && !needConst(2, &n->p2, 0, 30)) return nullptr;
      n->len = n->p1;
    } else if (name == u"DTOS") {
      if (!argCount(1, 1)) return nullptr;
      if (args[0]->type != 'D') {
        fail(QStringLiteral("Dtos() erwartet ein Datumsfeld"));
        return nullptr;
      }
      n->kind = KeyExpression::Node::Dtos;
      n->len = 8;
    } else if (name == u"SUBSTR") {
      if (!argCount(2, 3) || !needText(0) || !needConst(1, &n->p1, 1, kMaxKeyLength)) return nullptr;
      int avail = std::max(0, args[0]->len - (n->p1 - 1));
      n->p2 = avail;
      if (args.size() == 3 && !needConst(2, &n->p2, 0, kMaxKeyLength)) return nullptr;
      n->kind = KeyExpression::Node::Substr;
      n->p2 = std::min(n->p2, avail);
      n->len = n->p2;
    } else if (name == u"LEFT" || name == u"RIGHT") {
      if (!argCount(2, 2) || !needText(0) || !needConst(1, &n->p1, 0, kMaxKeyLength)) return nullptr;
      n->kind = name == u"LEFT" ? KeyExpression::Node::Left : KeyExpression::Node::Right;
      n->p1 = std::min(n->p1, args[0]->len);
      n->len = n->p1;
    } else {
      fail(QStringLiteral("Unbekannte Funktion \"%1\" an Stelle %2").arg(rawName).arg(pos + 1));
      return nullptr;
    }
    n->type = 'C';
    return n;
  }

  QString s_;
  const RecordSource& layout_;
  qsizetype i_ = 0;
  Token tok_;
  QString error_;
};

double numberOf(const KeyExpression::Node& n, const RecordSource& rec) {
  if (n.kind == KeyExpression::Node::Number) return n.number;
  QByteArray raw = rec.rawField(n.field);
  return qv::base::parseNumber(QString::fromLatin1(raw));
}

QByteArray fixLength(QByteArray b, int len) {
  if (b.size() > len) b.truncate(len);
  else if (b.size() < len) b.append(len - b.size(), ' ');
  return b;
}

QByteArray strText(double v, int width, int dec) {
  return fixLength(qv::base::formatNumber(v, width, dec, QChar(u'.')).toLatin1(), width);
}

QByteArray eval(const KeyExpression::Node& n, const RecordSource& rec) {
  using K = KeyExpression::Node;
  switch (n.kind) {
  case K::Field:
    if (n.type == 'N') return strText(numberOf(n, rec), n.len, n.dec);
    if (n.type == 'D') {
      QByteArray d = fixLength(rec.rawField(n.field), 8);
      for (char c : d)
        if (c < '0' || c > '9') return QByteArray(8, ' ');
      return d;
    }
    return fixLength(rec.rawField(n.field), n.len);
  case K::Literal:
    return n.literal;
  case K::Number:
    return strText(n.number, n.len, 0);
  case K::Concat:
    return eval(*n.args[0], rec) + eval(*n.args[1], rec);
  case K::Upper:
  case K::Lower: {
    QByteArray b = eval(*n.args[0], rec);
    auto cp = rec.codePage();
    for (char& c : b) c = n.kind == K::Upper ? upperByte(c, cp) : lowerByte(c, cp);
    return b;
  }
  case K::Padr:
    return fixLength(eval(*n.args[0], rec), n.p1);
  case K::Padl: {
    QByteArray b = eval(*n.args[0], rec);
    if (b.size() >= n.p1) return b.left(n.p1);
    return QByteArray(n.p1 - b.size(), ' ') + b;
  }
  case K::Str:
    return strText(numberOf(*n.args[0], rec), n.p1, n.p2);
  case K::Dtos:
    return eval(*n.args[0], rec);
  case K::Substr:
    return eval(*n.args[0], rec).mid(n.p1 - 1, n.p2);
  case K::Left:
    return eval(*n.args[0], rec).left(n.p1);
  case K::Right:
    return eval(*n.args[0], rec).right(n.p1);
  }
  return QByteArray();
}

} // namespace

std::optional<KeyExpression> KeyExpression::compile(const QString& text, const RecordSource& layout, QString* error) {
  if (text.trimmed().isEmpty()) {
    if (error) *error = QStringLiteral("Der Schlüsselausdruck ist leer");
    return std::nullopt;
  }
  Parser p(text, layout);
  NodePtr root = p.parse(error);
  if (!root) return std::nullopt;
  if (root->kind == Node::Number) {
    if (error) *error = QStringLiteral("Schlüsselausdruck \"%1\": eine Zahl allein ist kein Schlüssel").arg(text);
    return std::nullopt;
  }
  if (root->len <= 0 || root->len > kMaxKeyLength) {
    if (error) *error = QStringLiteral("Schlüsselausdruck \"%1\": ungültige Schlüssellänge %2").arg(text).arg(root->len);
    return std::nullopt;
  }
  KeyExpression e;
  e.root_ = root;
  e.text_ = text.trimmed();
  return e;
}

QByteArray KeyExpression::evaluate(const RecordSource& record) const {
  if (!root_) return QByteArray();
  return fixLength(eval(*root_, record), root_->len);
}

int KeyExpression::keyLength() const { return root_ ? root_->len : 0; }
char KeyExpression::keyType() const { return root_ ? root_->type : 'C'; }
int KeyExpression::keyDecimals() const { return root_ && root_->type == 'N' ? root_->dec : 0; }
QString KeyExpression::text() const { return text_; }

// ---------------------------------------------------------------- RecordKeyWriter

namespace {

using Piece = RecordKeyWriter::Piece;
using Pieces = std::vector<Piece>;

Piece fixedBytes(const QByteArray& bytes) {
  Piece p;
  p.kind = Piece::Bytes;
  p.len = static_cast<int>(bytes.size());
  p.bytes = bytes;
  return p;
}

void append(Pieces* out, const Pieces& more) {
  for (const Piece& p : more)
    if (p.len > 0) out->push_back(p);
}

// The bytes [start, start + len) of a value made of pieces.
Pieces slice(const Pieces& in, int start, int len) {
  Pieces out;
  int pos = 0;
  for (const Piece& p : in) {
    const int b = std::max(start, pos), e = std::min(start + len, pos + p.len);
    if (b < e) {
      Piece q = p;
      q.from = p.from + (b - pos);
      q.len = e - b;
      if (p.kind == Piece::Bytes) q.bytes = p.bytes.mid(b - pos, e - b);
      out.push_back(q);
    }
    pos += p.len;
  }
  return out;
}

// The value of a node as pieces; false when it formats numbers.
bool flatten(const KeyExpression::Node& n, CodePage cp, Pieces* out) {
  using K = KeyExpression::Node;
  auto child = [&](Pieces* p) { return flatten(*n.args[0], cp, p); };
  const int childLen = n.args.empty() ? 0 : n.args[0]->len;
  Pieces tmp;
  switch (n.kind) {
  case K::Field:
    if (n.type == 'N') return false;
    if (n.type == 'D') {
      if (n.width < 8) {
        out->push_back(fixedBytes(QByteArray(8, ' ')));
      } else {
        Piece p;
        p.kind = Piece::Date;
        p.field = n.field;
        p.len = 8;
        out->push_back(p);
      }
      return true;
    } else {
      const int take = std::min(n.width, n.len);
      if (take > 0) {
        Piece p;
        p.kind = Piece::Field;
        p.field = n.field;
        p.len = take;
        out->push_back(p);
      }
      if (n.len > take) out->push_back(fixedBytes(QByteArray(n.len - take, ' ')));
      return true;
    }
  case K::Literal:
    if (!n.literal.isEmpty()) out->push_back(fixedBytes(n.literal));
    return true;
  case K::Number:
  case K::Str:
    return false;
  case K::Concat:
    return flatten(*n.args[0], cp, out) && flatten(*n.args[1], cp, out);
  case K::Upper:
  case K::Lower:
    if (!child(&tmp)) return false;
    for (Piece& p : tmp) {
      if (p.kind == Piece::Field) p.caseMode = n.kind == K::Upper ? 'U' : 'L';  // the outer case change wins
      if (p.kind == Piece::Bytes)
        for (char& c : p.bytes) c = n.kind == K::Upper ? upperByte(c, cp) : lowerByte(c, cp);
    }
    append(out, tmp);
    return true;
  case K::Padr:
    if (!child(&tmp)) return false;
    append(out, slice(tmp, 0, std::min(childLen, n.p1)));
    if (n.p1 > childLen) out->push_back(fixedBytes(QByteArray(n.p1 - childLen, ' ')));
    return true;
  case K::Padl:
    if (!child(&tmp)) return false;
    if (n.p1 > childLen) out->push_back(fixedBytes(QByteArray(n.p1 - childLen, ' ')));
    append(out, slice(tmp, 0, std::min(childLen, n.p1)));
    return true;
  case K::Dtos:
    return child(out);
  case K::Substr:
    if (!child(&tmp)) return false;
    append(out, slice(tmp, n.p1 - 1, n.p2));
    return true;
  case K::Left:
    if (!child(&tmp)) return false;
    append(out, slice(tmp, 0, n.p1));
    return true;
  case K::Right:
    if (!child(&tmp)) return false;
    append(out, slice(tmp, childLen - n.p1, n.p1));
    return true;
  }
  return false;
}

// A record's bytes seen through field offsets, for the general evaluator.
class BytesRecord : public RecordSource {
public:
  BytesRecord(const char* record, const std::vector<int>& offsets, const std::vector<int>& widths, CodePage cp)
      : record_(record), offsets_(offsets), widths_(widths), cp_(cp) {}
  int fieldIndex(const QString&) const override { return -1; }
  FieldDef fieldDef(int) const override { return FieldDef(); }
  QByteArray rawField(int index) const override {
    if (index < 0 || static_cast<size_t>(index) >= offsets_.size() || static_cast<size_t>(index) >= widths_.size()) return QByteArray();
    return QByteArray(record_ + offsets_[static_cast<size_t>(index)], widths_[static_cast<size_t>(index)]);
  }
  CodePage codePage() const override { return cp_; }

private:
  const char* record_;
  const std::vector<int>& offsets_;
  const std::vector<int>& widths_;
  CodePage cp_;
};

} // namespace

RecordKeyWriter::RecordKeyWriter(const KeyExpression& expression, std::vector<int> offsets, std::vector<int> widths,
                                 CodePage cp)
    : expression_(expression), offsets_(std::move(offsets)), widths_(std::move(widths)), cp_(cp) {
  for (int c = 0; c < 256; ++c) {
    upper_[c] = static_cast<unsigned char>(upperByte(static_cast<char>(c), cp));
    lower_[c] = static_cast<unsigned char>(lowerByte(static_cast<char>(c), cp));
  }
  length_ = expression.keyLength();
  if (!expression.root_) return;
  Pieces pieces;
  direct_ = flatten(*expression.root_, cp, &pieces);
  int at = 0;
  for (Piece& p : pieces) {
    p.at = at;
    at += p.len;
    if (p.kind != Piece::Bytes) {
      const bool known = p.field >= 0 && static_cast<size_t>(p.field) < offsets_.size() &&
                         static_cast<size_t>(p.field) < widths_.size() && offsets_[static_cast<size_t>(p.field)] >= 0;
      const int need = p.kind == Piece::Date ? 8 : p.from + p.len;
      if (!known || widths_[static_cast<size_t>(p.field)] < need) direct_ = false;
    }
  }
  if (at != length_) direct_ = false;
  if (direct_) pieces_ = std::move(pieces);
}

void RecordKeyWriter::write(const char* record, char* out) const {
  if (!direct_) {
    const QByteArray key = expression_.evaluate(BytesRecord(record, offsets_, widths_, cp_));
    const int n = static_cast<int>(std::min<qsizetype>(key.size(), length_));
    std::memcpy(out, key.constData(), static_cast<size_t>(n));
    if (n < length_) std::memset(out + n, ' ', static_cast<size_t>(length_ - n));
    return;
  }
  for (const Piece& p : pieces_) {
    char* d = out + p.at;
    switch (p.kind) {
    case Piece::Field: {
      const char* s = record + offsets_[static_cast<size_t>(p.field)] + p.from;
      if (p.caseMode == 0) {
        std::memcpy(d, s, static_cast<size_t>(p.len));
      } else {
        const unsigned char* map = p.caseMode == 'U' ? upper_ : lower_;
        for (int i = 0; i < p.len; ++i) d[i] = static_cast<char>(map[static_cast<unsigned char>(s[i])]);
      }
      break;
    }
    case Piece::Date: {
      const char* s = record + offsets_[static_cast<size_t>(p.field)];
      bool digits = true;
      for (int i = 0; i < 8; ++i) digits = digits && s[i] >= '0' && s[i] <= '9';
      if (digits) std::memcpy(d, s + p.from, static_cast<size_t>(p.len));
      else std::memset(d, ' ', static_cast<size_t>(p.len));
      break;
    }
    case Piece::Bytes:
      std::memcpy(d, p.bytes.constData(), static_cast<size_t>(p.len));
      break;
    }
  }
}

} // namespace qv::xbase
