// The list sorts against the plain comparison order they replace: every
// column's key built per row and compared character by character (UTF-16 code
// units, a shorter key filled with zeros), ascending, descending for "Best.",
// equal keys in their previous order.
#include "records/examineelist.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <functional>
#include <random>

namespace {

using qv::records::ExamineeRow;
using qv::records::ExamineeRows;
using qv::records::SortColumn;

// The order by comparing whole keys, as the list sorted before.
void comparisonSort(ExamineeRows& rows, SortColumn column) {
  // SortColumn::None has an empty key for every row, so the reference leaves the order unchanged,
  // just as sortRows is expected to.
  if (column == SortColumn::None) return;
  QStringList keys;
  for (const ExamineeRow& r : rows) keys << qv::records::sortKey(r, column);
  // Compares UTF-16 code units one by one. A key that has run out counts as code unit 0, so "ab"
  // and "ab" plus a zero character are equal, while "ab" sorts before "abc" because 0 is less than
  // 'c'.
  auto less = [](const QString& a, const QString& b) {
    for (qsizetype k = 0; k < std::max(a.size(), b.size()); ++k) {
      const char16_t x = k < a.size() ? a[k].unicode() : 0, y = k < b.size() ? b[k].unicode() : 0;
      if (x != y) return x < y;
    }
    return false;
  };
  // Sorts indexes into the key list rather than the rows, so each key is built once and a row is
  // copied only once at the end.
  std::vector<int> order(size_t(rows.size()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    // "Best." is descending, done by swapping the arguments of less. stable_sort keeps equal keys
    // in their previous order in both directions.
    return column == SortColumn::Best ? less(keys[b], keys[a]) : less(keys[a], keys[b]);
  });
  ExamineeRows out;
  for (int i : order) out << rows[i];
  // The rows are rebuilt in sorted order and replace the input, so the next column's sort starts
  // from this order.
  rows = out;
}

// Each row's identity: a running number in the trade column, which no sort reads.
QStringList identities(const ExamineeRows& rows) {
  QStringList out;
  // The running number set in the BERUF text by makeRows is unique per row, so the list of these
  // texts shows the row order exactly.
  for (const ExamineeRow& r : rows) out << r.view(ExamineeRow::BERUF).toString();
  return out;
}

using Pick = std::function<QString(std::mt19937&)>;

Pick oneOf(QStringList texts) {
  // Assumes a non-empty list; an empty one would make the modulo divide by zero.
  return [texts](std::mt19937& g) { return texts[int(g() % quint32(texts.size()))]; };
}

// A text of up to max characters from the alphabet.
Pick anyText(QString alphabet, int max) {
  return [alphabet, max](std::mt19937& g) {
    QString s;
    // The length is drawn from 0 to max inclusive, so empty texts occur too.
    for (int n = int(g() % quint32(max + 1)); n > 0; --n) s += alphabet[int(g() % quint32(alphabet.size()))];
    return s;
  };
}

// Builds one test data set. count rows are made, each column text is drawn by its own Pick, and
// records bounds the record numbers.
struct RowKind {
  const char* what;
  int count;
  Pick jahr, prnr, name, pgrp, wh, ok, avnr;
  quint32 records;  // record numbers drawn from 1..records
};

ExamineeRows makeRows(const RowKind& kind, quint32 seed) {
  std::mt19937 g(seed);
  ExamineeRows rows;
  for (int i = 0; i < kind.count; ++i) {
    const QString jahr = kind.jahr(g), prnr = kind.prnr(g), name = kind.name(g), pgrp = kind.pgrp(g), wh = kind.wh(g),
                  ok = kind.ok(g), avnr = kind.avnr(g), id = QString::number(i);
    // Texts follow the Col order. ALPHA is the first three characters of the name. From a drawn wh
    // such as "12", WH gets "2" and TEIL gets "1". AVNR starts empty, and the drawn text arrives
    // as avnrTail.
    const std::array<QStringView, ExamineeRow::Texts> texts = {
        QStringView(name).left(3), jahr, prnr, name, pgrp, QStringView(wh).right(1), QStringView(wh).left(1), ok, QStringView(), id};
    // Record numbers run from 1 to kind.records. Small bounds such as 3 or 10 give many
    // duplicates.
    rows << ExamineeRow(texts, avnr, 1 + g() % kind.records);
  }
  return rows;
}

// Checks sortRows against comparisonSort on data sets built to stress ties, long common prefixes,
// non-Latin and zero characters, and 60,000 rows.
TEST(ExamineeListSort, SameOrderAsComparingWholeKeys) {
  const QString latin = QStringLiteral("  aAbzZ09äÄöüß,.-é");
  const QString digits = QStringLiteral(" 0123456789");
  const QList<RowKind> kinds = {
      {"random texts", 3000, anyText(QStringLiteral("2023SOWI "), 6), anyText(digits + "x", 6),
       anyText(latin, 45), anyText(digits + "a", 4), anyText(QStringLiteral(" 0123"), 2), oneOf({"", "OK"}),
       anyText(QStringLiteral("* 0123456789"), 12), 1000000},
      {"many ties", 3000, oneOf({"2023SO", "2023WI", ""}), oneOf({"", "5", "05", " 5", "005  ", "12", "100"}),
       oneOf({"Müller, Hans", "Müller, Hans ", "Meier", ""}), oneOf({"1", "10", " 1", ""}), oneOf({"", "1", "11", "2"}),
       oneOf({"", "OK"}), oneOf({"* 1", "1", "12", ""}), 40},
      {"long shared prefixes", 2000, oneOf({"2023SO"}),
       anyText(QStringLiteral("09"), 5),
       [](std::mt19937& g) { return QStringLiteral("Schmidt-Leutheusser, Vorname%1").arg(g() % 997).leftJustified(60, g() % 2 ? QChar(u'a') : QChar(u' ')); },
       oneOf({"7"}), oneOf({"1"}), oneOf({"OK"}), oneOf({"* 123456789012"}), 3000},
      {"characters beyond one byte", 1500, anyText(QStringLiteral("2023ŁŻ"), 6), anyText(digits + QStringLiteral("١٢٣"), 5),
       anyText(QStringLiteral("aŁzł €Ä"), 20), anyText(digits + QStringLiteral("٣"), 3), anyText(QStringLiteral("1Ł"), 2),
       oneOf({"", "OK", QStringLiteral("Ő")}), anyText(QStringLiteral("9Ł* "), 6), 500},
      {"texts with zero characters", 1000, oneOf({"", QString(QChar(0)), "a"}), oneOf({"", "1"}),
       oneOf({"ab", QStringLiteral("ab") + QChar(0), "a", QString(QChar(0))}), oneOf({""}), oneOf({""}), oneOf({"", "OK"}),
       oneOf({"", QString(QChar(0))}), 10},
      {"many rows, names standing several times", 60000, oneOf({"2023SO", "2023WI", "2024SO"}), anyText(digits, 5),
       [](std::mt19937& g) { return QStringLiteral("%1, Vorname %2").arg(g() % 2 ? "Müller" : "Schulz").arg(g() % 9000).leftJustified(30); },
       anyText(digits, 3), anyText(QStringLiteral(" 0123"), 2), oneOf({"", "OK"}), anyText(QStringLiteral("0123456789"), 10),
       1000000},
      {"a few rows", 3, anyText(latin, 3), anyText(digits, 3), anyText(latin, 3), anyText(digits, 2), oneOf({"1"}),
       oneOf({"", "OK"}), anyText(digits, 3), 3},
  };
  // The columns are applied in sequence to the same rows, so stability is checked against orders
  // that earlier sorts left behind.
  const QList<SortColumn> columns = {SortColumn::Jahr, SortColumn::PrNr, SortColumn::Name, SortColumn::Gruppe, SortColumn::WH,
                                     SortColumn::Teil, SortColumn::Best, SortColumn::AvNr, SortColumn::None};
  for (const RowKind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    for (quint32 seed : {1u, 2u}) {
      // sorted and expected start as identical copies of one generated set for each seed.
      ExamineeRows sorted = makeRows(kind, seed), expected = sorted;
      // One column after the other: each sort starts from the order the one before left.
      for (SortColumn c : columns) {
        SCOPED_TRACE(int(c));
        qv::records::sortRows(sorted, c);
        comparisonSort(expected, c);
        // The comma join lets the first differing order show up as one readable string in a
        // failure.
        ASSERT_EQ(identities(sorted).join(u','), identities(expected).join(u','));
      }
    }
  }
}

} // namespace
