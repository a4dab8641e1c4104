#include "settings/strings.h"

#include "settings/globals.h"
#include "testsupport/testenv.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(Strings, SplitsSeparatedTexts) {
  struct Case { QString text; QString sep; bool lf, drop; QStringList want; };
  const Case cases[] = {
      {"a;;b;", ";", false, false, {"a", "", "b", ""}},
      {"a;;b;", ";", false, true, {"a", "b"}},
      {"", ";", false, false, {""}},
      {"", ";", false, true, {}},
      {"a\nb;c\r\nd", ";", false, false, {"a\nb", "cd"}},
      {"a\r\nb\r\n", "\r", true, true, {"a", "b"}},
      {" a ; b   ", ";", false, false, {" a ", " b"}},
      {"x| \t|y", "|", false, true, {"x", "y"}},
      {"a;b", "", false, false, {"a;b"}},  // an empty separator splits nothing
      {"a;b,c", ",", false, false, {"a;b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(STRING2ARRAY(c.text, c.sep, c.lf, c.drop), c.want) << c.text.toStdString();
}

TEST(Strings, ArraysAsText) {
  const Usual rows(UsualArray{Usual(UsualArray{1, "x"}), Usual(UsualArray{2, "y"})});
  EXPECT_EQ(ARRAY2STRINGX(nullptr, rows, CRLF, "|"), "1|x|\r\n2|y|\r\n");
  EXPECT_EQ(ARRAY2STRINGX(nullptr, rows, CRLF, "|", 2), "x\r\ny\r\n");
  EXPECT_EQ(ARRAY2STRINGX(nullptr, rows, CRLF, "|", -1), "1x\r\n2y\r\n");
  EXPECT_EQ(ARRAY2STRINGX(nullptr, rows, CRLF, "|", 0, true), "\"1\"|\"x\"|\r\n\"2\"|\"y\"|\r\n");
  EXPECT_EQ(ARRAY2STRINGX(nullptr, rows, "", ""), "1x2y");
  EXPECT_EQ(ARRAY2STRINGX(nullptr, Usual(UsualArray{"Text", 5, true})), "Text\r\n5\r\nTrue\r\n");
  EXPECT_EQ(ARRAY2STRINGX(nullptr, Usual(UsualArray{Usual(UsualArray{1}), Usual(UsualArray{2})})),
            "5 Datentyp unbekannt\r\n5 Datentyp unbekannt\r\n");
  EXPECT_EQ(ARRAY2STRINGX(nullptr, Usual(UsualArray{})), "");
  EXPECT_EQ(ARRAY2STRINGX(nullptr, Usual()), "");
  // A row shorter than the first gives empty cells instead of failing.
  EXPECT_EQ(ARRAY2STRINGX(nullptr, Usual(UsualArray{Usual(UsualArray{1, "x"}), Usual(UsualArray{2})}), CRLF, "|"),
            "1|x|\r\n2||\r\n");
  EXPECT_EQ(ARRAY2STRING(Usual(UsualArray{"a", 1, 2.5})), "a 1 2,5 ");
}

TEST(Strings, ValuesAsTextWithTheirKind) {
  struct Case { Usual v; const char* text; const char* kind; };
  const Case cases[] = {
      {Usual("abc"), "abc", "7/STRING"},  {Usual(42), "42", "1/LINT"},       {Usual(2.5, 2), "2,50", "3/FLOAT"},
      {Usual(true), "True", "8/LOGIC"},   {Usual(QDate(2024, 3, 5)), "05.03.2024", "2/DATE"},
      {Usual(), "0 Datentyp unbekannt", "0/XX"}, {Usual::symbol("x"), "10 Datentyp unbekannt", "10/XX"}};
  for (const auto& c : cases) {
    const UsualArray r = USUALTYPE2STRING(c.v);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0][0].toText(), c.text);
    EXPECT_EQ(r[0][1].toText(), c.kind);
  }
}

TEST(Strings, SortsWholeTextsInPlace) {
  Usual a(UsualArray{"2024WI", "2023SO", "2023", "2024SO"});
  Usual same = a;  // shares the array
  ASORTEXACT(same);
  QStringList got;
  for (const Usual& e : a.array()) got << e.toText();
  EXPECT_EQ(got, (QStringList{"2023", "2023SO", "2024SO", "2024WI"}));
  Usual n(UsualArray{5, 3, 9, 1});
  ASORTEXACT(n, 2, 2);
  EXPECT_EQ(n[0].toInteger(), 5);
  EXPECT_EQ(n[1].toInteger(), 3);
  EXPECT_EQ(n[2].toInteger(), 9);
  ASORTEXACT(n, 1, -1, [](const Usual& x, const Usual& y) { return x.toInteger() > y.toInteger(); });
  EXPECT_EQ(n[0].toInteger(), 9);
}

TEST(Strings, ValuesAsLogicals) {
  for (const Usual& yes : {Usual("JA"), Usual("Ein"), Usual("y"), Usual("1"), Usual(1), Usual(true), Usual("ja_/_yes")})
    EXPECT_TRUE(USUAL2LOGIC(yes)) << USUALTEXT(yes).toStdString();
  for (const Usual& no : {Usual("nein"), Usual(""), Usual(" ja"), Usual(2), Usual(false), Usual()})
    EXPECT_FALSE(USUAL2LOGIC(no)) << USUALTEXT(no).toStdString();
}

TEST(Strings, Names) {
  EXPECT_EQ(DREHNAME("  Max Otto Muster "), "Muster, Max Otto");
  EXPECT_EQ(DREHNAME("Muster"), "Muster");
  EXPECT_EQ(DREHNAME("Max;Muster", ";"), "Muster Max");
  EXPECT_EQ(TRENNNAME("Muster, Max Otto"), (QStringList{"MAX", "MUSTER"}));
  EXPECT_EQ(TRENNNAME("Max Muster"), (QStringList{"MUSTER", "MAX"}));
  EXPECT_EQ(TRENNNAME("Elektro-Muster GmbH"), (QStringList{"", "MUSTER"}));
  EXPECT_EQ(TRENNNAME(""), (QStringList{"", ""}));
  EXPECT_EQ(TRENNNAME("Muster ,  Max  Otto "), (QStringList{"MAX", "MUSTER"}));
  EXPECT_EQ(TRENNNAME("Muster,"), (QStringList{"", "MUSTER"}));
  EXPECT_EQ(TRENNNAME("Gmbh"), (QStringList{"", ""}));
  // Upper case keeps the length: "ß" stays "ß" as in the system's code page.
  EXPECT_EQ(TRENNNAME("Weiß, Hans"), (QStringList{"HANS", "WEIß"}));
  EXPECT_EQ(TRENNNAME("Jürgen Strauß-Öztürk"), (QStringList{"STRAUß", "JÜRGEN"}));
}

TEST(Strings, TokensBlanksAndIndentation) {
  EXPECT_EQ(TOKEN("a,b,c", 2), "b");
  EXPECT_EQ(TOKEN("a,b,c", 5), "c");
  EXPECT_EQ(TOKEN("a,b,c", 0), "a");
  EXPECT_EQ(TOKEN("a;b", 2, ";"), "b");
  EXPECT_EQ(TOKEN("a,b", 2, ""), "a,b");  // an empty delimiter stays empty: no token boundary
  EXPECT_EQ(TOKEN("a,b", 1, ""), "a,b");
  EXPECT_EQ(PROPERB("  a b  "), "a b");
  resetGlobals();
  EXPECT_EQ(CSP(2, 3), "");
  G().GLXMLEINRUECKEN = true;
  EXPECT_EQ(CSP(2, 3), "      ");
  EXPECT_EQ(CSP(4), "    ");
  resetGlobals();
}

TEST(Strings, DecodesEscapedTexts) {
  struct Case { QString in, want; };
  const Case cases[] = {
      {"\"Hallo Welt\",", "Hallo Welt"},
      {"a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;&nbsp;&euro;", "a <b> & \"c\" 'd' &euro;"},
      {"\\a\\b", "a\\b"},
      {"\\ax\\b", "ax\\b"},
      {"\\axy\\b", "axyb"},
      {"eins\\r\\nzwei\\n", "eins\r\nzwei"},
      {"  x\r\ny\nz  ", "xy\r\nz"},
      {QString("a") + QChar(160) + "b", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(TEXTDECODE(c.in), c.want) << c.in.toStdString();
}

TEST(Strings, FixedNotices) {
  DUMMY();
  UNFREI();
  ASSERT_EQ(test::boxes().captions(), (QStringList{"Dummy", "Nicht zugelassen"}));
  EXPECT_EQ(test::boxes().shown()[0].text, "Methode noch nicht implementiert !");
  EXPECT_TRUE(test::boxes().shown()[1].text.endsWith("Der Programmteil wurde daher wieder gesperrt."));
}

namespace {

QString withControls(std::initializer_list<char16_t> units) {
  QString s;
  for (char16_t u : units) s += QChar(u);
  return s;
}

TEST(Strings, ControlCharactersFromImportsBecomeBlanks) {
  const struct Case {
    QString in;
    bool keepLineBreaks;
    QString out;
    int count;
    QStringList kinds;
  } cases[] = {
      {QStringLiteral("Meier"), false, QStringLiteral("Meier"), 0, {}},
      {withControls({u'A', 0, u'B'}), false, QStringLiteral("A B"), 1, {"NUL"}},
      {QStringLiteral("Zeile 1\r\nZeile 2"), false, QStringLiteral("Zeile 1  Zeile 2"), 2, {"CR", "LF"}},
      {QStringLiteral("a\tb\x1a"), false, QStringLiteral("a b "), 2, {"TAB", "SUB"}},
      {withControls({u'x', 0x7F, 0x85, 0x2028}), false, QStringLiteral("x   "), 3, {"DEL", "U+0085", "U+2028"}},
      {QStringLiteral("Notiz\r\nzwei\tdrei"), true, QStringLiteral("Notiz\r\nzwei\tdrei"), 0, {}},
      {withControls({u'N', 0, u'\n'}), true, QStringLiteral("N \n"), 1, {"NUL"}},
      {QStringLiteral("Hähnel, Käthe €"), false, QStringLiteral("Hähnel, Käthe €"), 0, {}},
  };
  for (const Case& c : cases) {
    QString t = c.in;
    QStringList kinds;
    EXPECT_EQ(blankControls(t, c.keepLineBreaks, &kinds), c.count) << c.in.toStdString();
    EXPECT_EQ(t, c.out);
    EXPECT_EQ(kinds, c.kinds);
  }
}

TEST(Strings, OneLineTextHasNoLineBreak) {
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("Meier, Anna"), QStringLiteral("Meier, Anna")},
      {QStringLiteral("Zeile 1\r\nZeile 2"), QStringLiteral("Zeile 1 Zeile 2")},
      {QStringLiteral("a\nb\rc"), QStringLiteral("a b c")},
      {QStringLiteral("Tab\tbleibt"), QStringLiteral("Tab\tbleibt")},
      {withControls({u'A', 0, u'B', 0x2029}), QStringLiteral("A B ")},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(oneLineText(in), out) << in.toStdString();
}

} // namespace
