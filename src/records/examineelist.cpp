#include "records/examineelist.h"

#include "platform/base/codepage.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"

#include <algorithm>
#include <numeric>

namespace qv::records {

namespace {

// The value of the leading digits after leading blanks, as the system's Val
// reads a text (0 when there are none).
qint64 leadingNumber(QStringView text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i) == QLatin1Char(' ')) ++i;
  qint64 v = 0;
  for (; i < text.size() && text.at(i).isDigit() && v < 1000000000000LL; ++i) v = v * 10 + text.at(i).digitValue();
  return v;
}

// The order of n keys of equal width (a shorter key padded with zeros, which
// keeps its place before the longer ones) laid out one after the other:
// ascending, or descending, equal keys by their position. The first 48 bytes
// of each key travel inline with its index, so that the sort works in one
// compact array; only keys equal in all of them look at the rest.
template <size_t kWords, class C>
std::vector<int> keyOrderWith(const std::vector<C>& flat, size_t width, size_t n, bool descending) {
  constexpr size_t perWord = 8 / sizeof(C);
  using U = std::make_unsigned_t<C>;
  struct Item {
    std::array<quint64, kWords> w;
    int index;
  };
  const size_t words = std::min(kWords, (width + perWord - 1) / perWord);
  std::vector<Item> items(n);
  for (size_t i = 0; i < n; ++i) {
    const C* key = flat.data() + i * width;
    for (size_t k = 0; k < words; ++k) {
      quint64 p = 0;
      for (size_t j = 0; j < perWord; ++j) {
        const size_t at = k * perWord + j;
        p = (p << (8 * sizeof(C))) | quint64(at < width ? U(key[at]) : 0);
      }
      items[i].w[k] = p;
    }
    items[i].index = int(i);
  }
  const size_t inlined = words * perWord;
  auto less = [&](const Item& a, const Item& b) {
    for (size_t k = 0; k < words; ++k)
      if (a.w[k] != b.w[k]) return descending ? b.w[k] < a.w[k] : a.w[k] < b.w[k];
    if (width > inlined) {
      const C* x = flat.data() + size_t(a.index) * width;
      const C* y = flat.data() + size_t(b.index) * width;
      for (size_t k = inlined; k < width; ++k)
        if (x[k] != y[k]) return descending ? U(y[k]) < U(x[k]) : U(x[k]) < U(y[k]);
    }
    return a.index < b.index;
  };
  std::sort(items.begin(), items.end(), less);
  std::vector<int> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = items[i].index;
  return order;
}

// Items as small as the keys allow: short keys sort in a smaller array.
template <class C>
std::vector<int> keyOrder(const std::vector<C>& flat, size_t width, size_t n, bool descending) {
  const size_t bytes = width * sizeof(C);
  if (bytes <= 8) return keyOrderWith<1>(flat, width, n, descending);
  if (bytes <= 16) return keyOrderWith<2>(flat, width, n, descending);
  if (bytes <= 32) return keyOrderWith<4>(flat, width, n, descending);
  return keyOrderWith<6>(flat, width, n, descending);
}

// The rows in the order: moved when the list is ours alone, copied (and not
// first detached) when the list's model shares them.
ExamineeRows permuted(ExamineeRows& rows, const std::vector<int>& order) {
  ExamineeRows out;
  out.reserve(rows.size());
  if (rows.isDetached())
    for (int i : order) out.push_back(std::move(rows[i]));
  else
    for (int i : order) out.push_back(std::as_const(rows)[i]);
  return out;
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
  int beruf, wh, zu1, zu2, jahr, pnr, pgrp, name, ok, avnr;
  Fields(const xbase::Table& t, bool part2)
      : beruf(t.fieldIndex(QStringLiteral("BERUF"))), wh(t.fieldIndex(QStringLiteral("WH"))),
        zu1(t.fieldIndex(QStringLiteral("ZU1"))), zu2(t.fieldIndex(QStringLiteral("ZU2"))),
        jahr(t.fieldIndex(part2 ? QStringLiteral("JAHR_G") : QStringLiteral("JAHR"))),
        pnr(t.fieldIndex(part2 ? QStringLiteral("PNR_G") : QStringLiteral("PNR"))),
        pgrp(t.fieldIndex(part2 ? QStringLiteral("PGRP_G") : QStringLiteral("PGRP"))),
        name(t.fieldIndex(QStringLiteral("NAME"))), ok(t.fieldIndex(QStringLiteral("OK"))),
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

ExamineeRow rowWith(const xbase::Table& t, bool part2, const Fields& x) {
  const QString name = text(t, x.name);
  const QString wh = text(t, x.wh);
  const QString jahr = text(t, x.jahr), pnr = text(t, x.pnr), pgrp = text(t, x.pgrp);
  const QString avnr = text(t, x.avnr);
  const bool locked = logical(t, x.zu1) && logical(t, x.zu2);
  const QString trade = tradeName(text(t, x.beruf));
  const std::array<QStringView, ExamineeRow::Texts> texts = {
      QStringView(name).left(3), jahr, pnr, name, pgrp, QStringView(wh).right(1), QStringView(wh).left(1),
      part2 && logical(t, x.ok) ? QStringView(u"OK") : QStringView(),
      locked ? QStringView(u"* ") : QStringView(), trade};
  ExamineeRow r(texts, QStringView(avnr).trimmed(), t.recNo());
  return r;
}

} // namespace

ExamineeRow::ExamineeRow(const std::array<QStringView, Texts>& texts, QStringView avnrTail, quint32 recordNumber)
    : recno(recordNumber) {
  qsizetype size = avnrTail.size();
  for (const QStringView& v : texts) size += v.size();
  texts_.reserve(size);
  for (int c = 0; c < Texts; ++c) {
    texts_ += texts[size_t(c)];
    if (c == AVNR) texts_ += avnrTail;
    ends_[size_t(c)] = qint32(texts_.size());
  }
}

void ExamineeRow::set(int c, const QString& text) {
  const qint32 begin = c == 0 ? 0 : ends_[size_t(c - 1)];
  const qint32 old = ends_[size_t(c)] - begin;
  texts_.replace(begin, old, text);
  const qint32 shift = qint32(text.size()) - old;
  for (int k = c; k < Texts; ++k) ends_[size_t(k)] += shift;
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

ExamineeRow examineeRow(const xbase::Table& t, bool part2) { return rowWith(t, part2, Fields(t, part2)); }

bool passes(const xbase::Table& t, const ListFilter& f) { return passesWith(t, f, Fields(t, f.part2)); }

ExamineeRows walkExaminees(xbase::Table& t, const ListFilter& f, WalkOrder order) {
  ExamineeRows rows;
  const Fields x(t, f.part2);
  if (order == WalkOrder::Index) {
    t.setOrder(f.part2 ? QStringLiteral("INNRG2") : QStringLiteral("INNR"));
    for (t.goTop(); !t.eof(); t.skip()) {
      if (t.deleted()) continue;
      if (passesWith(t, f, x)) rows.push_back(rowWith(t, f.part2, x));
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
    rows.push_back(rowWith(t, f.part2, x));
    const QByteArrayView jahr = t.rawFieldView(x.jahr), pnr = t.rawFieldView(x.pnr);
    keys.insert(keys.end(), jahr.begin(), jahr.end());
    keys.insert(keys.end(), pnr.begin(), pnr.end());
    keys.resize(size_t(rows.size()) * width, 0);
  }
  return permuted(rows, keyOrder(keys, width, size_t(rows.size()), false));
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
  return !t.eof() && !t.deleted() && t.getString(QStringLiteral("NAME")).trimmed() == nameTrimmed &&
         t.getString(QStringLiteral("AVNR")).trimmed() == avnrTrimmed;
}

bool recordHolds(const xbase::Table& t, const ExamineeRow& row) {
  return !t.eof() && !t.deleted() && t.getString(QStringLiteral("NAME")) == row[ExamineeRow::NAME] &&
         t.getString(QStringLiteral("AVNR")).trimmed() == row.avnr();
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
void appendDigits(QString& out, qint64 v, qsizetype width) {
  char buf[24];
  int n = 0;
  do {
    buf[n++] = char('0' + v % 10);
    v /= 10;
  } while (v > 0 && n < 24);
  for (qsizetype k = n; k < width; ++k) out += QLatin1Char('0');
  while (n > 0) out += QLatin1Char(buf[--n]);
}
void appendZeroFilled(QString& out, QStringView text) { appendDigits(out, leadingNumber(text), text.size()); }

// The key of a row appended to out, without allocating per row.
void appendSortKey(QString& out, const ExamineeRow& r, SortColumn c) {
  switch (c) {
    case SortColumn::Jahr: out += r.view(ExamineeRow::JAHR); appendZeroFilled(out, r.view(ExamineeRow::PRNR)); break;
    case SortColumn::PrNr: appendZeroFilled(out, r.view(ExamineeRow::PRNR)); break;
    case SortColumn::Name: out += r.view(ExamineeRow::NAME); appendDigits(out, r.recno, 7); break;
    case SortColumn::Gruppe: appendZeroFilled(out, r.view(ExamineeRow::PGRP)); out += r.view(ExamineeRow::NAME); break;
    case SortColumn::WH: out += r.view(ExamineeRow::WH); break;
    case SortColumn::Teil: out += r.view(ExamineeRow::TEIL); break;
    case SortColumn::Best: out += r.view(ExamineeRow::OK); break;
    case SortColumn::AvNr: out += r.view(ExamineeRow::AVNR); break;
    case SortColumn::None: break;
  }
}
} // namespace

QString zeroFilled(const QString& text) {
  QString out;
  appendZeroFilled(out, text);
  return out;
}

QString sortKey(const ExamineeRow& r, SortColumn c) {
  QString out;
  appendSortKey(out, r, c);
  return out;
}

void sortRows(ExamineeRows& rows, SortColumn column) {
  if (column == SortColumn::None || rows.size() < 2) return;
  // Keys built once per row; exact comparison of the texts (UTF-16 code
  // units), a strict order with equal keys in their previous order.
  const size_t n = size_t(rows.size());
  QString all;
  all.reserve(qsizetype(n) * (sortKey(rows.first(), column).size() + 8));
  std::vector<qsizetype> start(n + 1);
  size_t width = 0;
  for (size_t i = 0; i < n; ++i) {
    start[i] = all.size();
    appendSortKey(all, std::as_const(rows)[qsizetype(i)], column);
    width = std::max(width, size_t(all.size() - start[i]));
  }
  start[n] = all.size();
  const char16_t* text = reinterpret_cast<const char16_t*>(all.utf16());
  const bool narrow = std::all_of(text, text + all.size(), [](char16_t c) { return c < 0x100; });
  std::vector<int> order;
  if (narrow) {  // one byte per character orders the same and halves the keys
    std::vector<unsigned char> flat(n * width, 0);
    for (size_t i = 0; i < n; ++i) std::copy(text + start[i], text + start[i + 1], flat.begin() + qsizetype(i * width));
    order = keyOrder(flat, width, n, column == SortColumn::Best);
  } else {
    std::vector<char16_t> flat(n * width, 0);
    for (size_t i = 0; i < n; ++i) std::copy(text + start[i], text + start[i + 1], flat.begin() + qsizetype(i * width));
    order = keyOrder(flat, width, n, column == SortColumn::Best);
  }
  rows = permuted(rows, order);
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
  if (role == Qt::DisplayRole) return cellText(index.row(), index.column());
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
