#include "records/examineelist.h"

#include "grading/passdecision.h"
#include "grading/weights.h"
#include "platform/base/codepage.h"
#include "platform/base/keysort.h"
#include "platform/base/workbuffer.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace qv::records {

namespace {

// The value of the leading digits after leading blanks, as the system's Val
// reads a text (0 when there are none).
qint64 leadingNumber(QStringView text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i) == QLatin1Char(' ')) ++i;
  qint64 v = 0;
  for (; i < text.size() && v < 1000000000000LL; ++i) {
    const char16_t c = text.at(i).unicode();
    if (c >= u'0' && c <= u'9') v = v * 10 + (c - u'0');
    else if (c < 0x80 || !QChar::isDigit(c)) break;  // other scripts' digits count too
    else v = v * 10 + QChar::digitValue(c);
  }
  return v;
}

// The passes over the rows in an order other than their own ask for the
// memory of the row this many ahead, so that the reads overlap.
constexpr size_t kAhead = 16;

inline void prefetchRow(const ExamineeRow* r) {
  __builtin_prefetch(r);
  __builtin_prefetch(reinterpret_cast<const char*>(r) + sizeof(ExamineeRow) - 1);
}

// The rows in the order (a permutation of all of them). A list that is ours
// alone has its rows relocated: gathered byte for byte into a buffer in the
// new order and copied back, which neither touches the texts nor writes to
// the rows left behind. A list the model shares is copied.
void permute(ExamineeRows& rows, const std::vector<quint32>& order) {
  const size_t n = size_t(rows.size());
  Q_ASSERT(order.size() == n);
  if (!rows.isDetached()) {
    ExamineeRows out;
    out.reserve(rows.size());
    const ExamineeRow* from = std::as_const(rows).data();
    for (size_t k = 0; k < n; ++k) {
      if (k + kAhead < n) prefetchRow(from + order[k + kAhead]);
      out.push_back(from[order[k]]);
    }
    rows = std::move(out);
    return;
  }
  static_assert(QTypeInfo<ExamineeRow>::isRelocatable);
  constexpr size_t size = sizeof(ExamineeRow);
  ExamineeRow* at = rows.data();
  thread_local base::WorkBuffer<std::byte> buffer;
  std::byte* moved = buffer.take(n * size);
  for (size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) prefetchRow(at + order[k + kAhead]);
    std::memcpy(moved + k * size, static_cast<const void*>(at + order[k]), size);
  }
  std::memcpy(static_cast<void*>(at), moved, n * size);
  buffer.done();
}

const QStringList& builtInTrades() {
  static const QStringList names = {
      QStringLiteral("Energie- und Gebäudetechnik"), QStringLiteral("Automatisierungstechnik"),
      QStringLiteral("Informations- und Telekommunikationstechnik"), QStringLiteral("Systemelektronik"),
      QStringLiteral("Maschinen- und Antriebstechnik"), QStringLiteral("Geräte+Systemtechnik"),
      QStringLiteral("Bürosystemtechnik")};
  return names;
}

// Field positions of DEVUDAZI, looked up once per walk.
struct Fields {
  int beruf, wh, zu1, zu2, jahr, pnr, pgrp, name, avnr;
  Fields(const xbase::Table& t, bool part2)
      : beruf(t.fieldIndex(QStringLiteral("BERUF"))), wh(t.fieldIndex(QStringLiteral("WH"))),
        zu1(t.fieldIndex(QStringLiteral("ZU1"))), zu2(t.fieldIndex(QStringLiteral("ZU2"))),
        jahr(t.fieldIndex(part2 ? QStringLiteral("JAHR_G") : QStringLiteral("JAHR"))),
        pnr(t.fieldIndex(part2 ? QStringLiteral("PNR_G") : QStringLiteral("PNR"))),
        pgrp(t.fieldIndex(part2 ? QStringLiteral("PGRP_G") : QStringLiteral("PGRP"))),
        name(t.fieldIndex(QStringLiteral("NAME"))),
        avnr(t.fieldIndex(QStringLiteral("AVNR"))) {}
};

// A text field of the current record, read without copying its bytes first.
QString text(const xbase::Table& t, int field) {
  const QByteArrayView v = t.rawFieldView(field);
  return base::decode(v.data(), v.size(), t.codePage());
}
bool logical(const xbase::Table& t, int field) {
  const QByteArrayView v = t.rawFieldView(field);
  if (v.isEmpty()) return false;
  const char c = v[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == 'J' || c == 'j';
}

bool passesWith(const xbase::Table& t, const ListFilter& f, const Fields& x) {
  if (f.tradeOnly && text(t, x.beruf) != f.trade) return false;
  if (f.repeatersOnly && leadingNumber(text(t, x.wh)) == 0) return false;
  if (!f.showLocked && logical(t, x.zu1) && logical(t, x.zu2)) return false;
  if (!f.period.isEmpty()) {
    const QString period = text(t, x.jahr);
    if (period != f.period && QStringView(period).left(4) != f.period) return false;
  }
  if (!f.group.isEmpty() && QStringView(text(t, x.pgrp)).trimmed() != f.group) return false;
  return true;
}

// "Best." of a part-2 row: today's verdict of the stored record from the
// grading engine (passedMark), not the stored OK.
QString bestOf(const xbase::Table& t, const grading::GradingContext* context) {
  if (!context) return QString();
  return passedMark(grading::storedVerdict(context->forRecord(t), t));
}

ExamineeRow rowWith(const xbase::Table& t, bool part2, const Fields& x, const grading::GradingContext* context) {
  const QString name = text(t, x.name);
  const QString wh = text(t, x.wh);
  const QString jahr = text(t, x.jahr), pnr = text(t, x.pnr), pgrp = text(t, x.pgrp);
  const QString avnr = text(t, x.avnr);
  const bool locked = logical(t, x.zu1) && logical(t, x.zu2);
  const QString trade = tradeName(text(t, x.beruf));
  const QString best = part2 ? bestOf(t, context) : QString();
  const std::array<QStringView, ExamineeRow::Texts> texts = {
      QStringView(name).left(3), jahr, pnr, name, pgrp, QStringView(wh).right(1), QStringView(wh).left(1), best,
      locked ? QStringView(u"* ") : QStringView(), trade};
  ExamineeRow r(texts, QStringView(avnr).trimmed(), t.recNo());
  return r;
}

// The most characters a row's texts hold together.
constexpr qsizetype kMaxTexts = 0xFFFF;

} // namespace

ExamineeRow::ExamineeRow(const std::array<QStringView, Texts>& texts, QStringView avnrTail, quint32 recordNumber)
    : recno(recordNumber) {
  qsizetype size = avnrTail.size();
  for (const QStringView& v : texts) size += v.size();
  texts_.reserve(std::min<qsizetype>(size, kMaxTexts));
  auto add = [&](QStringView v) { texts_ += v.left(kMaxTexts - texts_.size()); };
  for (int c = 0; c < Texts; ++c) {
    add(texts[size_t(c)]);
    if (c == AVNR) add(avnrTail);
    ends_[size_t(c)] = quint16(texts_.size());
  }
}

void ExamineeRow::set(int c, const QString& text) {
  const qsizetype begin = c == 0 ? 0 : ends_[size_t(c - 1)];
  const qsizetype old = ends_[size_t(c)] - begin;
  const QStringView fitted = QStringView(text).left(kMaxTexts - (texts_.size() - old));
  texts_.replace(begin, old, fitted.data(), fitted.size());
  const qsizetype shift = fitted.size() - old;
  for (int k = c; k < Texts; ++k) ends_[size_t(k)] = quint16(ends_[size_t(k)] + shift);
}

QString ExamineeRow::avnr() const {
  const QStringView a = view(AVNR);
  return (a.startsWith(QLatin1String("* ")) ? a.mid(2) : a).toString();
}

QString tradeName(const QString& code) {
  bool ok = false;
  const int n = code.trimmed().toInt(&ok);
  if (!ok || n < 1 || n > 7) return QStringLiteral("unbekannt");
  const QStringList& names = G().GABERUFE.size() >= 7 ? G().GABERUFE : builtInTrades();
  return names.at(n - 1);
}

QString passedMark(const grading::StoredVerdict& v) {
  if (v.passed) return QStringLiteral("OK");
  if (!v.today() && v.storedOk) return QStringLiteral("(OK)");
  return QString();
}

grading::GradingContext listContext() {
  grading::GradingContext c = grading::GradingContext::fromGlobals();
  c.weights = std::make_shared<grading::CachedWeightSource>();
  return c;
}

ExamineeRow examineeRow(const xbase::Table& t, bool part2) {
  const grading::GradingContext context = part2 ? listContext() : grading::GradingContext();
  return rowWith(t, part2, Fields(t, part2), part2 ? &context : nullptr);
}

bool passes(const xbase::Table& t, const ListFilter& f) { return passesWith(t, f, Fields(t, f.part2)); }

ExamineeRows walkExaminees(xbase::Table& t, const ListFilter& f, WalkOrder order) {
  ExamineeRows rows;
  const Fields x(t, f.part2);
  // One source of the weighting tables for the walk: each table read once.
  const grading::GradingContext context = f.part2 ? listContext() : grading::GradingContext();
  const grading::GradingContext* const verdicts = f.part2 ? &context : nullptr;
  if (order == WalkOrder::Index) {
    t.setOrder(f.part2 ? QStringLiteral("INNRG2") : QStringLiteral("INNR"));
    for (t.goTop(); !t.eof(); t.skip()) {
      if (t.deleted()) continue;
      if (passesWith(t, f, x)) rows.push_back(rowWith(t, f.part2, x, verdicts));
    }
    return rows;
  }
  // One pass in record order (the file is read ahead in blocks), then the
  // passing rows put into the order of the tag: its key bytes (period code and
  // exam number as stored), equal keys by record number as the tag keeps them.
  const size_t width = size_t(t.fieldDef(x.jahr).length + t.fieldDef(x.pnr).length);
  std::vector<unsigned char> keys;
  t.setOrder(QString());
  rows.reserve(qsizetype(t.recCount()));
  for (t.goTop(); !t.eof(); t.skip()) {
    if (t.deleted() || !passesWith(t, f, x)) continue;
    rows.push_back(rowWith(t, f.part2, x, verdicts));
    const QByteArrayView jahr = t.rawFieldView(x.jahr), pnr = t.rawFieldView(x.pnr);
    keys.insert(keys.end(), jahr.begin(), jahr.end());
    keys.insert(keys.end(), pnr.begin(), pnr.end());
    keys.resize(size_t(rows.size()) * width, 0);
  }
  permute(rows, base::sortKeys(reinterpret_cast<const char*>(keys.data()), int(width), size_t(rows.size()), nullptr, false));
  return rows;
}

QString paddedExamNumber(const QString& entered, int places) {
  const QString t = entered.trimmed();
  if (!t.isEmpty() && t.size() < places) return QString(places - t.size(), QLatin1Char('0')) + t;
  return t;
}

QString autoExamNumber(qint64 n, const QString& placesText) {
  const QString digits = QString::number(n);
  if (digits.size() > 5) return QString();
  bool ok = false;
  const int places = placesText.trimmed().toInt(&ok);
  if (!ok || places < 1) return QString();  // no place count: no number
  return paddedExamNumber(digits, places);
}

bool recordHolds(const xbase::Table& t, const QString& nameTrimmed, const QString& avnrTrimmed) {
  return LoadedExaminee::ofKey(t.recNo(), {{QStringLiteral("AVNR"), avnrTrimmed}, {QStringLiteral("NAME"), nameTrimmed}})
      .holds(t);
}

bool recordHolds(const xbase::Table& t, const ExamineeRow& row) {
  return recordHolds(t, row[ExamineeRow::NAME].trimmed(), row.avnr().trimmed());
}

LoadedExaminee rowKey(const ExamineeRow& row, bool part2) {
  return LoadedExaminee::ofKey(row.recno, {{QStringLiteral("AVNR"), row.avnr()},
                                           {QStringLiteral("NAME"), row[ExamineeRow::NAME]},
                                           {part2 ? QStringLiteral("JAHR_G") : QStringLiteral("JAHR"), row[ExamineeRow::JAHR]},
                                           {part2 ? QStringLiteral("PNR_G") : QStringLiteral("PNR"), row[ExamineeRow::PRNR]}});
}

SortColumn sortColumnOf(int column) {
  switch (column) {
    case ExamineeRow::JAHR: return SortColumn::Jahr;
    case ExamineeRow::PRNR: return SortColumn::PrNr;
    case ExamineeRow::NAME: return SortColumn::Name;
    case ExamineeRow::PGRP: return SortColumn::Gruppe;
    case ExamineeRow::WH: return SortColumn::WH;
    case ExamineeRow::TEIL: return SortColumn::Teil;
    case ExamineeRow::OK: return SortColumn::Best;
    case ExamineeRow::AVNR: return SortColumn::AvNr;
    default: return SortColumn::None;
  }
}

namespace {
// Appends the number as digits, filled with leading zeros to width.
template <class Out>
void appendDigits(Out& out, qint64 v, qsizetype width) {
  char buf[24];
  int n = 0;
  do {
    buf[n++] = char('0' + v % 10);
    v /= 10;
  } while (v > 0 && n < 24);
  for (qsizetype k = n; k < width; ++k) out += QLatin1Char('0');
  while (n > 0) out += QLatin1Char(buf[--n]);
}
template <class Out>
void appendZeroFilled(Out& out, QStringView text) { appendDigits(out, leadingNumber(text), text.size()); }

// What a key is made of: the texts of its (at most two) columns and the
// record number, taken from the row without reading the texts.
struct KeyParts {
  QStringView a, b;
  quint32 recno = 0;
};

KeyParts keyParts(const ExamineeRow& r, SortColumn c) {
  auto of = [&](int first, int second = -1) { return KeyParts{r.view(first), second < 0 ? QStringView() : r.view(second), r.recno}; };
  switch (c) {
    case SortColumn::Jahr: return of(ExamineeRow::JAHR, ExamineeRow::PRNR);
    case SortColumn::PrNr: return of(ExamineeRow::PRNR);
    case SortColumn::Name: return of(ExamineeRow::NAME);
    case SortColumn::Gruppe: return of(ExamineeRow::PGRP, ExamineeRow::NAME);
    case SortColumn::WH: return of(ExamineeRow::WH);
    case SortColumn::Teil: return of(ExamineeRow::TEIL);
    case SortColumn::Best: return of(ExamineeRow::OK);
    case SortColumn::AvNr: return of(ExamineeRow::AVNR);
    case SortColumn::None: break;
  }
  return {};
}

// The key appended to out, without allocating per row.
template <class Out>
void appendSortKey(Out& out, const KeyParts& p, SortColumn c) {
  switch (c) {
    case SortColumn::Jahr: out += p.a; appendZeroFilled(out, p.b); break;
    case SortColumn::PrNr: appendZeroFilled(out, p.a); break;
    case SortColumn::Name: out += p.a; appendDigits(out, p.recno, 7); break;
    case SortColumn::Gruppe: appendZeroFilled(out, p.a); out += p.b; break;
    case SortColumn::WH: case SortColumn::Teil: case SortColumn::Best: case SortColumn::AvNr: out += p.a; break;
    case SortColumn::None: break;
  }
}

// The length of the key from the lengths of its texts alone: a zero-filled
// number is as long as its text, at least one digit.
qsizetype sortKeyLength(const KeyParts& p, SortColumn c) {
  auto digits = [](quint32 v) {
    qsizetype d = 1;
    for (; v >= 10; v /= 10) ++d;
    return d;
  };
  auto filled = [](QStringView v) { return std::max<qsizetype>(1, v.size()); };
  switch (c) {
    case SortColumn::Jahr: return p.a.size() + filled(p.b);
    case SortColumn::PrNr: return filled(p.a);
    case SortColumn::Name: return p.a.size() + std::max<qsizetype>(7, digits(p.recno));
    case SortColumn::Gruppe: return filled(p.a) + p.b.size();
    case SortColumn::WH: case SortColumn::Teil: case SortColumn::Best: case SortColumn::AvNr: return p.a.size();
    case SortColumn::None: break;
  }
  return 0;
}

// Writes one key into its slot of a flat buffer of equal-width byte keys:
// one byte per character while every character is below 0x100, else two
// (high byte first), so that the bytes order as the UTF-16 code units do.
// Shorter keys are filled with zeros, which keeps them before the longer ones
// they begin. Inverted bytes turn the ascending byte order into a descending
// one (a filled key then follows the longer ones, as before).
class KeySlot {
public:
  KeySlot(unsigned char* at, qsizetype chars, bool wide, unsigned char invert)
      : at_(at), end_(at + chars * (wide ? 2 : 1)), wide_(wide), invert_(invert) {}
  void operator+=(QLatin1Char c) { put(char16_t(c.unicode())); }  // digits: one byte
  void operator+=(QStringView v) {
    const char16_t* c = v.utf16();
    const qsizetype n = v.size();
    count_ += n;
    if (wide_) {
      const qsizetype fit = std::min<qsizetype>(n, (end_ - at_) / 2);
      for (qsizetype k = 0; k < fit; ++k) {
        *at_++ = (unsigned char)(c[k] >> 8) ^ invert_;
        *at_++ = (unsigned char)(c[k] & 0xFF) ^ invert_;
      }
      return;
    }
    const qsizetype fit = std::min<qsizetype>(n, end_ - at_);
    char16_t all = 0;
    for (qsizetype k = 0; k < fit; ++k) {
      all |= c[k];
      at_[k] = (unsigned char)c[k] ^ invert_;
    }
    at_ += fit;
    for (qsizetype k = fit; k < n; ++k) all |= c[k];
    if (all >= 0x100) narrow_ = false;
  }
  // Fills the rest; answers the characters put (more than the slot holds
  // when the key was longer) and whether each fitted in one byte.
  qsizetype finish(bool* narrow) {
    while (at_ < end_) *at_++ = invert_;
    *narrow = narrow_;
    return count_;
  }

private:
  void put(char16_t c) {
    ++count_;
    if (wide_) {
      if (end_ - at_ < 2) return;
      *at_++ = (unsigned char)(c >> 8) ^ invert_;
      *at_++ = (unsigned char)(c & 0xFF) ^ invert_;
    } else if (at_ < end_) {
      *at_++ = (unsigned char)c ^ invert_;
    }
  }
  unsigned char* at_;
  unsigned char* end_;
  bool wide_;
  unsigned char invert_;
  bool narrow_ = true;
  qsizetype count_ = 0;
};

} // namespace

QString zeroFilled(const QString& text) {
  QString out;
  appendZeroFilled(out, text);
  return out;
}

QString sortKey(const ExamineeRow& r, SortColumn c) {
  QString out;
  appendSortKey(out, keyParts(r, c), c);
  return out;
}

void sortRows(ExamineeRows& rows, SortColumn column) {
  if (column == SortColumn::None || rows.size() < 2) return;
  // Keys built once per row into one flat buffer; exact comparison of the
  // texts (UTF-16 code units), a strict order with equal keys in their
  // previous order. The sort is linear: a radix sort on the key bytes.
  const size_t n = size_t(rows.size());
  const unsigned char invert = column == SortColumn::Best ? 0xFF : 0;
  const ExamineeRow* row = std::as_const(rows).data();
  // Work memory kept for the next sort (see WorkBuffer).
  struct Visit {
    KeyParts parts;
    quint32 index;
  };
  thread_local base::WorkBuffer<quintptr> textBuffer;
  thread_local base::WorkBuffer<Visit> visitBuffer;
  thread_local base::WorkBuffer<quint32> placeBuffer;
  thread_local base::WorkBuffer<unsigned char> keyBuffer;
  struct Release {
    ~Release() {
      textBuffer.done();
      visitBuffer.done();
      placeBuffer.done();
      keyBuffer.done();
    }
  } release;

  // The first pass reads the rows alone (lengths and where each key's text
  // lies), not their texts.
  quintptr* textAt = textBuffer.take(n);
  qsizetype width = 0;
  quintptr low = ~quintptr(0), high = 0;
  for (size_t i = 0; i < n; ++i) {
    const KeyParts p = keyParts(row[i], column);
    width = std::max(width, sortKeyLength(p, column));
    const quintptr at = textAt[i] = quintptr(p.a.data());
    low = std::min(low, at);
    high = std::max(high, at);
  }
  if (width == 0) return;

  // The texts are read in the order they lie in memory, in blocks of 64 KB
  // (a counting sort by address), block by block instead of jumping through
  // the whole heap: after a sort the rows' order is not the texts' order.
  // Each row's key parts are laid out in that order by a second pass over
  // the rows, so that the key pass reads no row.
  Visit* visit = visitBuffer.take(n);
  {
    int shift = 16;
    while (((high - low) >> shift) > n) ++shift;
    std::vector<quint32> start(((high - low) >> shift) + 2, 0);
    for (size_t i = 0; i < n; ++i) ++start[((textAt[i] - low) >> shift) + 1];
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (size_t i = 0; i < n; ++i) visit[start[(textAt[i] - low) >> shift]++] = {keyParts(row[i], column), quint32(i)};
  }

  // The key pass: each row's key into its slot, one after the other in the
  // order of the visit; each slot's record for the sort is its row's place
  // (plus one), so that equal keys keep their rows' previous order. Keys are
  // one byte a character while every character is below 0x100; else the
  // pass is made again with two.
  quint32* place = placeBuffer.take(n);
  for (size_t k = 0; k < n; ++k) place[k] = visit[k].index + 1;
  bool wide = false;
  size_t bytes = 0;
  unsigned char* keys = nullptr;
  for (;;) {
    bytes = size_t(width) * (wide ? 2 : 1);
    keys = keyBuffer.take(n * bytes);
    bool narrow = true;
    for (size_t k = 0; k < n; ++k) {
      if (k + kAhead < n) {
        const char* ahead = reinterpret_cast<const char*>(visit[k + kAhead].parts.a.data());
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 64);
      }
      const Visit& v = visit[k];
      KeySlot slot(keys + k * bytes, width, wide, invert);
      appendSortKey(slot, v.parts, column);
      bool fits = true;
      slot.finish(&fits);
      narrow = narrow && fits;
    }
    if (!narrow && !wide) wide = true;
    else break;
  }
  std::vector<quint32> ord = base::sortKeys(reinterpret_cast<const char*>(keys), int(bytes), n, place, false);
  for (quint32& o : ord) o = place[o] - 1;
  permute(rows, ord);
}

RowTableModel::RowTableModel(QVector<ListColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

int RowTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant RowTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
  if (role == Qt::DisplayRole) return columns_[section].caption;
  return {};
}

QVariant RowTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole) {
    // The table's fields come padded with blanks; they are not shown.
    QString text = cellText(index.row(), index.column());
    while (text.endsWith(u' ')) text.chop(1);
    return text;
  }
  if (role == Qt::TextAlignmentRole) {
    const int a = columns_[index.column()].align;
    return int((a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  return {};
}

QVector<ListColumn> examineeColumns() {
  return {{QString(), QStringLiteral("ALPHA"), 0, 0},
          {QStringLiteral("Jahr"), QStringLiteral("JAHR"), 6, 0},
          {QStringLiteral("PrüfNr."), QStringLiteral("PRNR"), 5, 1},
          {QStringLiteral("Name"), QStringLiteral("NAME"), 16, 0},
          {QStringLiteral("Gruppe"), QStringLiteral("PGRP"), 5, 1},
          {QStringLiteral("WH"), QStringLiteral("WH"), 4, 2},
          {QStringLiteral("Teil"), QStringLiteral("TEIL"), 4, 2},
          {QStringLiteral("Best."), QStringLiteral("OK"), 4, 2},
          {QStringLiteral("AVNr."), QStringLiteral("AVNR"), 10, 0},
          {QStringLiteral("Beruf"), QStringLiteral("BERUF"), 20, 0},
          {QString(), QStringLiteral("RECNO"), 0, 0}};
}

ExamineeListModel::ExamineeListModel(QObject* parent) : RowTableModel(examineeColumns(), parent) {}

void ExamineeListModel::setRows(const ExamineeRows* rows) {
  beginResetModel();
  rows_ = rows;
  placeholder_ = !rows || rows->isEmpty();
  endResetModel();
}

int ExamineeListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return placeholder_ ? 1 : rows_ ? int(rows_->size()) : 0;
}

QString ExamineeListModel::cellText(int row, int column) const {
  if (placeholder_) {
    if (column == ExamineeRow::NAME) return QStringLiteral("kein Eintrag");
    return column == ExamineeRow::Texts ? QStringLiteral("0") : QString();
  }
  if (!rows_ || row < 0 || row >= rows_->size()) return QString();
  const ExamineeRow& r = (*rows_)[row];
  return column == ExamineeRow::Texts ? QString::number(r.recno) : r[column];
}

} // namespace qv::records
