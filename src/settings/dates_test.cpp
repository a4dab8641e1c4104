#include "settings/dates.h"

#include "testsupport/testenv.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(Dates, VersionDatesWithSlashes) {
  EXPECT_EQ(std::get<QString>(STRDATE2DATE("23/11/20")), "20231120");
  EXPECT_EQ(std::get<QString>(STRDATE2DATE("2023/11/20")), "20231120");
  EXPECT_EQ(std::get<QString>(STRDATE2DATE("231120")), "20231120");
  EXPECT_EQ(std::get<QDate>(STRDATE2DATE("23/11/20", false, true)), QDate(2023, 11, 20));
  EXPECT_EQ(std::get<QString>(STRDATE2DATE("23/11/20", true)), "20.11.2023");
  EXPECT_TRUE(test::boxes().shown().isEmpty());

  EXPECT_EQ(std::get<QString>(STRDATE2DATE("23/13/40", false, false, "I", true)), "20231340");
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].caption, "Datum in Funktion STRDate2Date");
  EXPECT_EQ(test::boxes().shown()[0].text, "ungültiges Datum >20231340\r\nI");
  EXPECT_EQ(std::get<QString>(STRDATE2DATE("23/13/40", true)), "  .  .    ");
}

TEST(Dates, ImportDatesInTheirForms) {
  const QDate day(2024, 3, 15);
  struct Case { const char* text; QDate want; };
  const Case cases[] = {
      {"15.03.2024", day}, {"15-03-2024", day}, {"2024-03-15", day}, {"2024/03/15", day}, {"20240315", day},
      {"15032024", day},   {"  15.03.2024 ", day}, {"15.03.24", day}, {"15.03.95", QDate(1995, 3, 15)},
      {"2024.03.15", {}},  {"15/03/2024", {}}, {"12122012", QDate(2012, 12, 12)}, {"31.02.2024", {}},
      {"", {}},            {"abc", {}}, {"1.3.2024", {}}};
  for (const auto& c : cases) EXPECT_EQ(XSTRING2DATE(c.text), c.want) << c.text;
}

TEST(Dates, WeekdaysAndIsoForms) {
  EXPECT_EQ(WOCHEDIN(QString("18.03.2024")), 1);
  EXPECT_EQ(WOCHEDIN(QDate(2024, 3, 17)), 7);
  EXPECT_EQ(WOCHEDIN(QDate()), 0);
  EXPECT_EQ(SQLDATUM(QDate(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(SQLDATUM(QDate()), "2000-01-01");
  EXPECT_EQ(SQLDATUM2DATE("2024-03-05"), QDate(2024, 3, 5));
  EXPECT_EQ(SQLDATUM2DATE("2024-02-30"), QDate());
  EXPECT_EQ(SQLDATUM2DATE("kein Datum"), QDate());
}
