// The condition builder's exact texts: the ten comparisons across the field
// types, its refusals, connectors, brackets, modifiers with undo, deletion.
#include "platform/desktop/interaction.h"
#include "testsupport/testenv.h"
#include "tools/condition.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Comparison entries are numbered from 1, as in the list shown to the user.
QString entry(int n) { return operatorEntries().at(n - 1); }

TEST(Condition, EntriesAsListed) {
  const QStringList ops = operatorEntries();
  ASSERT_EQ(ops.size(), 10);
  // Entry 4 has 19 characters and all the others have 17. Every entry keeps its operator in the
  // last two characters.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ops[i].size(), i == 3 ? 19 : 17) << i;
  EXPECT_EQ(connectorEntries(), QStringList({"       UND     .and.", "      ODER     .or."}));
}

// Each case gives the typed value, the field entry with its type letter, the comparison number and
// the exact expected text.
TEST(Condition, ComparisonTextsByType) {
  const struct {
    const char* value;
    const char* field;
    int op;
    const char* text;
  } cases[] = {
      {" Meier ", "NAMEC", 1, " alltrim(NAME) = \"Meier\""},
      {"Meier", "NAMEC", 2, " alltrim(NAME) == \"Meier\""},
      {"Meier", "NAMEC", 3, "NAME <> \"Meier\""},
      {"Meier", "NAMEM", 4, "NAME != \"Meier\""},
      {"M", "NAMEC", 5, "NAME >= \"M\""},
      {"M", "NAMEC", 6, "NAME <= \"M\""},
      {"eier", "NAMEC", 7, "\"eier\" $ NAME"},
      {"eier", "NAMEC", 8, " ! \"eier\" $ NAME"},
      {"x", "NAMEC", 9, " empty(NAME)"},
      {"x", "NAMEC", 10, " ! empty(NAME)"},
      {"Name", "NAMEC", 1, " alltrim(NAME) = \"Name\""},
      {"050", "PUNKTEN", 1, "PUNKTE = 50"},
      {"", "PUNKTEN", 3, "PUNKTE <> 0"},
      {"12,50", "PUNKTEN", 5, "PUNKTE >= 12.5"},
      {"-3", "PUNKTEN", 6, "PUNKTE <= -3"},
      {"abc", "PUNKTEN", 2, "PUNKTE == 0"},
      {"", "DATUMD", 1, "DATUM = ctod(\"01.01.2000\")"},
      {"03.02.2024", "DATUMD", 4, "DATUM != ctod(\"03.02.2024\")"},
      {"1.2.95", "DATUMD", 5, "DATUM >= ctod(\"1.2.95\")"},
      {"T", "OKL", 1, "OK = T"},
  };
  for (const auto& c : cases) {
    // A null owner is passed because no window is needed for the box.
    const ComparisonResult r = GET_ART(nullptr, QString::fromUtf8(c.value), c.field, entry(c.op));
    EXPECT_EQ(r.text.toStdString(), c.text) << c.field << " " << c.op;
  }
  // Equality on a text field offers the Val box ticked, while containment offers it unticked.
  EXPECT_EQ(GET_ART(nullptr, "x", "NAMEC", entry(1)).valCheck, std::optional<bool>(true));
  EXPECT_EQ(GET_ART(nullptr, "x", "NAMEC", entry(7)).valCheck, std::optional<bool>(false));
  // Numeric fields leave valCheck unset.
  EXPECT_FALSE(GET_ART(nullptr, "1", "PUNKTEN", entry(1)).valCheck.has_value());
}

// Each refusal must return an empty text and show exactly one box with the given message.
TEST(Condition, RefusalsShowTheirBox) {
  const struct {
    const char* value;
    const char* field;
    int op;
    const char* message;
  } cases[] = {
      {"NAME", "NAMEC", 1, "Der Suchbegriff ist exakt gleich dem Feldnamen.\r\nDas kann zu Problemen in der Suchroutine führen !"},
      {"1", "PUNKTEN", 7, "Die gewählte Funktion ist nur in Zeichenketten (Strings) möglich !"},
      {"", "DATUMD", 10, "Die gewählte Funktion ist nur in Zeichenketten (Strings) möglich !"},
      {"  ", "NAMEC", 1, "kein Suchbegriff vorhanden !"},
      {"", "NAMEC", 9, "kein Suchbegriff vorhanden !"},
      {"31.02.2024", "DATUMD", 1, "Falsche Datumeingabe !"},
      {"morgen", "DATUMD", 1, "Falsche Datumeingabe !"},
  };
  for (const auto& c : cases) {
    // The box record is cleared before each case, so the count checks only the box of that call.
    test::boxes().clear();
    const ComparisonResult r = GET_ART(nullptr, QString::fromUtf8(c.value), c.field, entry(c.op));
    EXPECT_TRUE(r.text.isEmpty());
    ASSERT_EQ(test::boxes().shown().size(), 1) << c.value;
    EXPECT_EQ(test::boxes().shown()[0].text.toStdString(), c.message);
  }
  // The Val box is offered for a text field even when the value is refused.
  EXPECT_EQ(GET_ART(nullptr, "", "NAMEC", entry(1)).valCheck, std::optional<bool>(true));
}

TEST(Condition, PartsConnectorsBracketsAndDeletion) {
  ConditionParts c;
  // A connector or bracket given before any part does nothing, which is why the count is still 0.
  c.addConnector(connectorEntries()[0]);
  c.openBracket();
  EXPECT_EQ(c.count(), 0);
  c.add(GET_ART(nullptr, "Mei", "NAMEC", entry(1)).text);
  // The bracket is prepended to the part just added, giving "( alltrim(NAME) ...".
  c.openBracket();
  c.addConnector(connectorEntries()[1]);
  c.add("OK");
  c.closeBracket();
  c.addConnector(connectorEntries()[0]);
  c.add(GET_ART(nullptr, "a.and.b", "NOTIZC", entry(7)).text);
  // The parts are joined with nothing between them. Each connector contributes its own surrounding
  // spaces.
  EXPECT_EQ(c.text().toStdString(), "( alltrim(NAME) = \"Mei\" .or. OK) .and. \"a.and.b\" $ NOTIZ");
  // Removing the NOTIZ part also strips the ".and." from "OK) .and. ".
  c.deleteLast();
  EXPECT_EQ(c.text().toStdString(), "( alltrim(NAME) = \"Mei\" .or. OK)");
  c.add("X");
  c.deleteLast();
  // This removes "OK)" and strips ".or." from the first part, which then loses its trailing space.
  c.deleteLast();
  EXPECT_EQ(c.text().toStdString(), "( alltrim(NAME) = \"Mei\"");
  // A value holding the connector text loses it too.
  c.reset();
  // The part holds the connector itself here, so deleting "OK" strips ".and." from both the
  // connector and the quoted value.
  c.add(GET_ART(nullptr, "a.and.b", "NOTIZC", entry(7)).text + " .and. ");
  c.add("OK");
  c.deleteLast();
  EXPECT_EQ(c.text().toStdString(), "\"ab\" $ NOTIZ");
}

// Each case ticks a modifier on one part, checks the result, then unticks it and expects the
// original part back.
TEST(Condition, ModifiersWithUndo) {
  const struct {
    ConditionParts::Modifier which;
    const char* part;
    const char* start;
    const char* length;
    const char* result;
  } cases[] = {
      {ConditionParts::Upper, " alltrim(NAME) = \"Mei\"", "", "", " alltrim(Upper(NAME)) = \"Mei\""},
      {ConditionParts::Val, " alltrim(PP) = \"50\"", "", "", " alltrim(Val(PP)) = 50"},
      {ConditionParts::Val, " alltrim(PP) == \"50\"", "", "", " alltrim(Val(PP)) == 50"},
      {ConditionParts::Substr, "NAME <> \"M\"", "2", "3", "Substr(NAME,2,3) <> \"M\""},
      {ConditionParts::Substr, "NAME <> \"M\"", "2", "0", "Substr(NAME,2) <> \"M\""},
      {ConditionParts::Substr, "NAME <> \"M\"", "", "", "Substr(NAME,) <> \"M\""},
      {ConditionParts::Upper, "\"NAMEN\" $ NAME", "", "", "\"Upper(NAME)N\" $ NAME"},
      {ConditionParts::Upper, " empty(VORNAME)", "", "", " empty(VORUpper(NAME))"},
      {ConditionParts::Upper, " empty(ORT)", "", "", " empty(ORT)"},
  };
  for (const auto& c : cases) {
    ConditionParts p;
    p.add(c.part);
    // The field name is PP for the Val cases and NAME for all the others.
    const QString field = QString(c.part).contains("PP") ? "PP" : "NAME";
    p.modifier(c.which, true, field, c.start, c.length);
    EXPECT_EQ(p.text().toStdString(), c.result) << c.part;
    // The field name plays no part when unticking; only the undo copy is used.
    p.modifier(c.which, false, "NAME");
    // The NAMEN and VORNAME cases pin that the first occurrence of the text is wrapped, even
    // inside a quoted value or a longer name. The ORT case shows that a part without the name is
    // left unchanged.
    EXPECT_EQ(p.text().toStdString(), c.part);
  }
  // Tick Upper, add a connector, untick: the part as it was before the tick.
  ConditionParts p;
  p.add(" alltrim(NAME) = \"Mei\"");
  p.modifier(ConditionParts::Upper, true, "NAME");
  p.addConnector(connectorEntries()[0]);
  // The connector added after the tick is gone, because the undo copy was saved before it was
  // added.
  p.modifier(ConditionParts::Upper, false, "NAME");
  EXPECT_EQ(p.text().toStdString(), " alltrim(NAME) = \"Mei\"");
  // Without a part nothing happens.
  ConditionParts empty;
  empty.modifier(ConditionParts::Val, true, "NAME");
  EXPECT_EQ(empty.count(), 0);
}

// Empty text, signs, separators and spaces all fail; leading zeros pass.
TEST(Condition, Numerisch) {
  const struct {
    const char* text;
    bool numeric;
  } cases[] = {{"", false}, {"12 ", false}, {"-1", false}, {"+1", false}, {"1,5", false}, {"1.5", false},
               {"007", true}, {"5", true}};
  for (const auto& c : cases) EXPECT_EQ(NUMERISCH(c.text), c.numeric) << c.text;
}

} // namespace
