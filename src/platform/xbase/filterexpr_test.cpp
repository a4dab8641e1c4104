// Filter conditions: which records a condition selects, and the conditions
// refused when compiling (with their reason).
#include "platform/xbase/filterexpr.h"
#include "platform/xbase/table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv::xbase;

namespace {

class Filter : public ::testing::Test {
protected:
  QTemporaryDir dir;
  std::shared_ptr<Table> table;
  void SetUp() override {
    const QString path = dir.filePath("T.DBF");
    ASSERT_TRUE(Table::create(path,
                              {{"NAME", 'C', 12, 0}, {"PP", 'C', 5, 0}, {"N", 'N', 6, 2}, {"D", 'D', 8, 0},
                               {"OK", 'L', 1, 0}, {"NOTIZ", 'M', 10, 0}},
                              Driver::Cdx));
    table = Table::open(path, {Driver::Cdx, true, false});
    struct R {
      const char* name;
      const char* pp;
      double n;
      QDate d;
      bool ok;
      const char* notiz;
    };
    const R rows[] = {{"  Meier", "50", 12.5, QDate(2024, 5, 1), true, "ja; nein"},
                      {"Müller", "7,5", -3, QDate(), false, ""},
                      {"MEIERß", "", 0, QDate(2000, 1, 1), true, "x"},
                      {"", "abc", 100, QDate(1999, 12, 31), false, ""}};
    for (const R& r : rows) {
      ASSERT_TRUE(table->appendBlank());
      table->putString("NAME", QString::fromUtf8(r.name));
      table->putString("PP", QString::fromUtf8(r.pp));
      table->putNumber("N", r.n);
      table->putDate("D", r.d);
      table->putLogical("OK", r.ok);
      table->putString("NOTIZ", QString::fromUtf8(r.notiz));
    }
  }
  // The record numbers the condition selects, as "1,3".
  QString select(const QString& condition) {
    QString error;
    auto f = FilterExpression::compile(condition, *table, &error);
    if (!f) return "error: " + error;
    table->setFilter(f->predicate());
    QStringList hits;
    for (table->goTop(); !table->eof(); table->skip()) hits << QString::number(table->recNo());
    table->clearFilter();
    return hits.join(',');
  }
};

TEST_F(Filter, SelectsTheRecordsThatMeetTheCondition) {
  const struct {
    const char* condition;
    const char* records;
  } cases[] = {
      {" alltrim(NAME) = \"Mei\"", "1"},
      {" alltrim(Upper(NAME)) = \"MEI\"", "1,3"},
      {" alltrim(NAME) == \"Meier\"", "1"},
      {" alltrim(NAME) == \"Mei\"", ""},
      {"NAME <> \"M\"", "1,4"},
      {"NAME != \"M\"", "1,4"},
      {"NAME = \"\"", "1,2,3,4"},
      {"NAME >= \"MEI\"", "2,3"},
      {"NAME <= \"MEI\"", "1,3,4"},
      {"\"eier\" $ NAME", "1"},
      {" ! \"eier\" $ NAME", "2,3,4"},
      {" empty(NAME)", "4"},
      {" ! empty(NAME)", "1,2,3"},
      {"Upper(NAME) = \"MEIERß\"", "3"},
      {"N = 12.5", "1"},
      {"N >= 0 .and. N <= 12.5", "1,3"},
      {"N = -3", "2"},
      {"N <> 0", "1,2,4"},
      {"Val(PP) = 7.5", "2"},
      {"Val(PP) >= 50", "1"},
      {" alltrim(PP) = \"50\"", "1"},
      {"D = ctod(\"01.01.2000\")", "3"},
      {"D >= ctod(\"01.01.00\")", "1,3"},
      {"D <= ctod(\"31.12.99\")", "2,4"},
      {" empty(D)", "2"},
      {"D = ctod(\"31.02.2024\")", "2"},
      {"OK", "1,3"},
      {"!OK", "2,4"},
      {"OK .or. N = 100", "1,3,4"},
      {"OK .AND. N = 0", "3"},
      {"(OK .or. N = 100) .and. ! empty(NAME)", "1,3"},
      {"Substr(NAME, 3, 2) = \"Me\"", "1"},
      {"Substr(NAME,2) = \"EIER\"", "3"},
      {"Substr(NAME,2,0) == \"\"", "1,2,3,4"},
      {"\";\" $ NOTIZ", "1"},
      {" empty(NOTIZ)", "2,4"},
      {"\nOK\t.and.\r\nN=0", "3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(select(QString::fromUtf8(c.condition)).toStdString(), c.records) << c.condition;
}

TEST_F(Filter, RefusesWhatCannotBeEvaluated) {
  const struct {
    const char* condition;
    const char* reason;
  } cases[] = {
      {"", "leer"},
      {"   ", "leer"},
      {"NAME", "keinen logischen Wert"},
      {"FEHLT = \"x\"", "Das Feld \"FEHLT\""},
      {"frei(NAME) = \"x\"", "Die Funktion \"frei\" ist unbekannt"},
      {" alltrim(N) = \"1\"", "alltrim() erwartet als 1. Argument Text"},
      {" alltrim(Val(NAME)) = 5", "alltrim()"},
      {"N = \"5\"", "vergleicht Zahl mit Text"},
      {"D = \"01.01.2000\"", "vergleicht Datum mit Text"},
      {"N $ NAME", "vergleicht"},
      {"N $ N", "nur für Texte"},
      {"OK >= OK", "logische Werte"},
      {"(OK", "Klammer"},
      {"OK)", "Unerwartetes Zeichen"},
      {"N = 1 N = 2", "Unerwartetes Zeichen"},
      {" alltrim(NAME) = \"Me\"ier\"", "Unerwartetes Zeichen"},
      {"NAME = \"abc", "Zeichenkette"},
      {"OK .and.", "zu früh"},
      {"N .and. OK", "nur logische Werte"},
      {"Substr(NAME) = \"x\"", "Argument"},
      {"Substr(NAME, \"1\") = \"x\"", "2. Argument Zahl"},
      {"empty(NAME, NAME)", "Argument"},
      {"N = - \"1\"", "Zahl erwartet"},
      {"N = 1 # 2", "Unerwartetes Zeichen"},
  };
  for (const auto& c : cases) {
    const QString r = select(QString::fromUtf8(c.condition));
    EXPECT_TRUE(r.startsWith("error: ")) << c.condition << " gave " << r.toStdString();
    EXPECT_TRUE(r.contains(QString::fromUtf8(c.reason))) << c.condition << ": " << r.toStdString();
  }
  // Deep nesting is refused, not a crash.
  EXPECT_TRUE(select(QString(5000, u'(') + "OK" + QString(5000, u')')).contains("zu tief"));
  EXPECT_TRUE(select(QString(5000, u'!') + "OK").contains("zu tief"));
}

} // namespace
