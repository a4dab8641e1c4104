#include "records/examineelist.h"

#include "platform/xbase/table.h"
#include "settings/globals.h"

#include <algorithm>
#include <numeric>

namespace qv::records {

namespace {

// The value of the leading digits after leading blanks, as the system's Val
// reads a text (0 when there are none).
qint64 leadingNumber(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i) == QLatin1Char(' ')) ++i;
  qint64 v = 0;
  for (; i < text.size() && text.at(i).isDigit() && v < 1000000000000LL; ++i) v = v * 10 + text.at(i).digitValue();
  return v;
}

QString recno7(quint32 recno) { return QStringLiteral("%1").arg(recno, 7, 10, QLatin1Char('0')); }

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

bool passesWith(const xbase::Table& t, const ListFilter& f, const Fields& x) {
  if (f.tradeOnly && t.getString(x.beruf) != f.trade) return false;
  if (f.repeatersOnly && leadingNumber(t.getString(x.wh)) == 0) return false;
  if (!f.showLocked && t.getLogical(x.zu1) && t.getLogical(x.zu2)) return false;
  if (!f.period.isEmpty()) {
    const QString period = t.getString(x.jahr);
    if (period != f.period && period.left(4) != f.period) return false;
  }
  if (!f.group.isEmpty() && t.getString(x.pgrp).trimmed() != f.group) return false;
  return true;
}

ExamineeRow rowWith(const xbase::Table& t, bool part2, const Fields& x) {
  ExamineeRow r;
  const QString name = t.getString(x.name);
  const QString wh = t.getString(x.wh);
  r[ExamineeRow::ALPHA] = name.left(3);
  r[ExamineeRow::JAHR] = t.getString(x.jahr);
  r[ExamineeRow::PRNR] = t.getString(x.pnr);
  r[ExamineeRow::NAME] = name;
  r[ExamineeRow::PGRP] = t.getString(x.pgrp);
  r[ExamineeRow::WH] = wh.right(1);
  r[ExamineeRow::TEIL] = wh.left(1);
  r[ExamineeRow::OK] = part2 && t.getLogical(x.ok) ? QStringLiteral("OK") : QString();
  const bool locked = t.getLogical(x.zu1) && t.getLogical(x.zu2);
  r[ExamineeRow::AVNR] = (locked ? QStringLiteral("* ") : QString()) + t.getString(x.avnr).trimmed();
  r[ExamineeRow::BERUF] = tradeName(t.getString(x.beruf));
  r.recno = t.recNo();
  return r;
}

} // namespace

QString ExamineeRow::avnr() const {
  const QString& a = text[AVNR];
  return a.startsWith(QLatin1String("* ")) ? a.mid(2) : a;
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

ExamineeRows walkExaminees(xbase::Table& t, const ListFilter& f) {
  ExamineeRows rows;
  const Fields x(t, f.part2);
  t.setOrder(f.part2 ? QStringLiteral("INNRG2") : QStringLiteral("INNR"));
  for (t.goTop(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    if (passesWith(t, f, x)) rows.push_back(rowWith(t, f.part2, x));
  }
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
  return paddedExamNumber(digits, ok ? places : 0);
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

QString zeroFilled(const QString& text) {
  const QString digits = QString::number(leadingNumber(text));
  if (digits.size() >= text.size()) return digits;
  return QString(text.size() - digits.size(), QLatin1Char('0')) + digits;
}

QString sortKey(const ExamineeRow& r, SortColumn c) {
  switch (c) {
    case SortColumn::Jahr: return r[ExamineeRow::JAHR] + zeroFilled(r[ExamineeRow::PRNR]);
    case SortColumn::PrNr: return zeroFilled(r[ExamineeRow::PRNR]);
    case SortColumn::Name: return r[ExamineeRow::NAME] + recno7(r.recno);
    case SortColumn::Gruppe: return zeroFilled(r[ExamineeRow::PGRP]) + r[ExamineeRow::NAME];
    case SortColumn::WH: return r[ExamineeRow::WH];
    case SortColumn::Teil: return r[ExamineeRow::TEIL];
    case SortColumn::Best: return r[ExamineeRow::OK];
    case SortColumn::AvNr: return r[ExamineeRow::AVNR];
    case SortColumn::None: break;
  }
  return QString();
}

void sortRows(ExamineeRows& rows, SortColumn column) {
  if (column == SortColumn::None || rows.size() < 2) return;
  std::vector<QString> keys;
  keys.reserve(size_t(rows.size()));
  for (const ExamineeRow& r : rows) keys.push_back(sortKey(r, column));
  std::vector<int> order(size_t(rows.size()));
  std::iota(order.begin(), order.end(), 0);
  const bool descending = column == SortColumn::Best;
  // Exact comparison of the texts (UTF-16 code units), a strict order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return descending ? QString::compare(keys[size_t(b)], keys[size_t(a)], Qt::CaseSensitive) < 0
                      : QString::compare(keys[size_t(a)], keys[size_t(b)], Qt::CaseSensitive) < 0;
  });
  ExamineeRows sorted;
  sorted.reserve(rows.size());
  for (int i : order) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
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

void ExamineeListModel::setRows(const ExamineeRows& rows) {
  beginResetModel();
  rows_ = rows;
  placeholder_ = rows.isEmpty();
  endResetModel();
}

int ExamineeListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return placeholder_ ? 1 : int(rows_.size());
}

QString ExamineeListModel::cellText(int row, int column) const {
  if (placeholder_) {
    if (column == ExamineeRow::NAME) return QStringLiteral("kein Eintrag");
    return column == ExamineeRow::Texts ? QStringLiteral("0") : QString();
  }
  const ExamineeRow& r = rows_[row];
  return column == ExamineeRow::Texts ? QString::number(r.recno) : r[column];
}

} // namespace qv::records
