// The printed grade key: title, the twelve cells, font sizes and the answer.
#include "printing/notentabelle.h"

#include "platform/print/engine.h"
#include "printing/ausgabe.h"
#include "settings/globals.h"
#include "testsupport/testenv.h"

#include <gtest/gtest.h>

using namespace qv;
namespace p = qv::print;

namespace {

TEST(GradeKey, PrintsTitleTwoTablesAndAnswersTheTopOfTheSecond) {
  resetGlobals();
  G().GNSEITEBREITE = 1800;
  // With a page height of 2500 and no nY given, NOTENTABELLE starts the title at 2500 - 100 =
  // 2400.
  G().GNSEITEHOEHE = 2500;
  auto doc = std::make_shared<AUSGABE>(QStringLiteral("Notenschlüssel"));
  ASSERT_EQ(doc->SEITE_NEUE_SEITE(), 0);
  const int y = NOTENTABELLE(nullptr, doc);
  // Font 28: line height 28 + 4 = 32; title at 2400, first table at 2432, 84 high.
  EXPECT_EQ(y, 2400 + 32 + 84);
  // Before returning, NOTENTABELLE switches to the second font size (35 after resetGlobals), so
  // the rows printed after it are not drawn in the key's size.
  EXPECT_EQ(G().GNSCHRIFTAKT, 35);
  EXPECT_EQ(doc->hasError(), false);

  const p::Document& d = *p::document(doc->DOCUMENT_HANDLE());
  ASSERT_EQ(d.pages.size(), 1);
  ASSERT_FALSE(d.pages[0].ops.isEmpty());
  // The title is the first op drawn on the page, before either table.
  const p::Op& title = d.pages[0].ops[0];
  EXPECT_EQ(title.text, "Punkte-Notenschlüssel");
  EXPECT_EQ(title.y1, 2400);
  EXPECT_EQ(title.align, p::AlignLeft);
  EXPECT_EQ(title.font.height, 28);
  EXPECT_EQ(title.font.name, "ARIAL");
  ASSERT_EQ(d.tables.size(), 2);
  const QStringList expected[2] = {
      {"ungenügend (6)       von-bis", "mangelhaft (5)       von-bis", "ausreichend (4)      von-bis",
       "befriedigend (3)     von-bis", "           gut (2)            von-bis", "        sehr gut (1)          von-bis"},
      {"0 - 29,99", "30 - 49,99", "50 - 66,99", "67 - 80,99", "81 - 91,99", "92 - 100"}};
  // The second table starts where the first ends: 2432 + 84 = 2516, which is also the answer. Its
  // single row is one line of 32.
  const int tops[2] = {2432, 2516};
  const int heights[2] = {84, 32};
  for (int t = 0; t < 2; ++t) {
    const p::Table& table = d.tables[t];
    EXPECT_EQ(table.x, 0);
    EXPECT_EQ(table.y, tops[t]);
    EXPECT_EQ(table.heights, QVector<int>{heights[t]});
    // Each column is the page width split six ways: 1800 / 6 = 300.
    EXPECT_EQ(table.widths, QVector<int>(6, 300));
    ASSERT_EQ(table.borders.size(), 1);
    // The border fields are compared in the order keyRow passes them to TAB_RAHMEN.
    EXPECT_EQ((QList<int>{table.borders[0].c1, table.borders[0].r1, table.borders[0].c2, table.borders[0].r2,
                          table.borders[0].fill, table.borders[0].reserved, table.borders[0].width, table.borders[0].lines}),
              (QList<int>{1, 1, 6, 1, 0, 0, 2, 3}));
    ASSERT_EQ(table.cells.size(), 6);
    for (int c = 0; c < 6; ++c) {
      EXPECT_EQ(table.cells[c].column, c + 1);
      EXPECT_EQ(table.cells[c].text, expected[t][c]);
      EXPECT_EQ(table.cells[c].format, 17);
      // The cells keep the font size that was current when they were set (28), not the 35 chosen
      // afterwards.
      EXPECT_EQ(table.cells[c].font.height, 28);
    }
  }
  EXPECT_EQ(d.state.font.height, 35);
  // The globals are reset again so that the changed page size does not leak into later tests.
  resetGlobals();
}

} // namespace
