#include "platform/xbase/keyexpr.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::xbase {
namespace {

// A record layout and one record, made by the test itself.
class FakeRecord : public RecordSource {
public:
  struct Field {
    FieldDef def;
    QByteArray value;
  };
  explicit FakeRecord(std::vector<Field> fields, qv::base::CodePage cp = qv::base::CodePage::Oem850)
      : fields_(std::move(fields)), cp_(cp) {}
  int fieldIndex(const QString& name) const override {
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].def.name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
  }
  FieldDef fieldDef(int index) const override { return fields_[static_cast<size_t>(index)].def; }
  QByteArray rawField(int index) const override { return fields_[static_cast<size_t>(index)].value; }
  qv::base::CodePage codePage() const override { return cp_; }

private:
  std::vector<Field> fields_;
  qv::base::CodePage cp_;
};

FakeRecord examinee() {
  return FakeRecord({
      {{"JAHR", 'C', 6, 0}, "2023SO"},
      {{"PNR", 'C', 5, 0}, "12   "},
      {{"NAME", 'C', 10, 0}, QByteArray("M\x81ller ab", 10)},  // "Müller ab" in OEM 850
      {{"GEBDATUM", 'D', 8, 0}, "19991231"},
      {{"LEER", 'D', 8, 0}, "        "},
      {{"VRECNO", 'N', 6, 0}, "    42"},
      {{"BETRAG", 'N', 8, 2}, "  -3.5  "},
      {{"OK", 'L', 1, 0}, "T"},
      {{"NOTIZ", 'M', 10, 0}, "         1"},
  });
}

TEST(KeyExpression, EvaluatesTheExpressionsOfOurTags) {
  struct Case {
    const char* text;
    QByteArray key;
    char type;
  };
  const std::vector<Case> cases = {
      {"JAHR+PNR", "2023SO12   ", 'C'},
      {"Upper(NAME)", QByteArray("M\x9ALLER AB", 10), 'C'},
      {"UPPER(NAME)", QByteArray("M\x9ALLER AB", 10), 'C'},
      {"lower(JAHR)", "2023so", 'C'},
      {"Padr(PNR, 3)", "12 ", 'C'},
      {"PADR(JAHR,8)", "2023SO  ", 'C'},
      {"Padl(Substr(PNR,1,2),4)", "  12", 'C'},
      {"Str(VRECNO)", "        42", 'C'},
      {"STR(VRECNO,6)", "    42", 'C'},
      {"Str(BETRAG,8,2)", "   -3.50", 'C'},
      {"Dtos(GEBDATUM)", "19991231", 'C'},
      {"DTOS(LEER)+JAHR", "        2023SO", 'C'},
      {"Substr(JAHR,5)", "SO", 'C'},
      {"SUBSTR(JAHR, 1, 4) + 'x'", "2023x", 'C'},
      {"Left(JAHR,4)+Right(JAHR,2)", "2023SO", 'C'},
      {"DEVUDAZI->JAHR", "2023SO", 'C'},
      {"(JAHR)+[-]+\"/\"", "2023SO-/", 'C'},
      {"VRECNO", "    42", 'N'},
      {"BETRAG", "   -3.50", 'N'},
      {"GEBDATUM", "19991231", 'D'},
      {"OK", "T", 'C'},
  };
  FakeRecord rec = examinee();
  for (const Case& c : cases) {
    QString error;
    auto e = KeyExpression::compile(QString::fromLatin1(c.text), rec, &error);
    ASSERT_TRUE(e) << c.text << ": " << error.toStdString();
    EXPECT_EQ(e->evaluate(rec), c.key) << c.text;
    EXPECT_EQ(e->keyLength(), c.key.size()) << c.text;
    EXPECT_EQ(e->keyType(), c.type) << c.text;
  }
}

TEST(KeyExpression, UpperFollowsTheCodePage) {
  FakeRecord oem({{{"NAME", 'C', 4, 0}, QByteArray("\x84\x94\x81\xE1", 4)}});  // ä ö ü ß in 850
  FakeRecord ansi({{{"NAME", 'C', 4, 0}, QByteArray("\xE4\xF6\xFC\xDF", 4)}}, qv::base::CodePage::Ansi1252);
  QString error;
  auto e = KeyExpression::compile("Upper(NAME)", oem, &error);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->evaluate(oem), QByteArray("\x8E\x99\x9A\xE1", 4));
  EXPECT_EQ(e->evaluate(ansi), QByteArray("\xC4\xD6\xDC\xDF", 4));
}

TEST(KeyExpression, RefusesWhatItDoesNotUnderstandWithAGermanText) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"", "leer"},
      {"   ", "leer"},
      {"NICHTDA", "NICHTDA"},
      {"Upper(NAME", ")"},
      {"Upper()", "Argument"},
      {"System('rm -rf /')", "Unbekannte Funktion"},
      {"JAHR+", "endet"},
      {"JAHR-PNR", "Zeichen"},
      {"NOTIZ", "Typ M"},
      {"VRECNO+JAHR", "Zeichenkette"},
      {"Str(JAHR)", "numerisch"},
      {"Dtos(JAHR)", "Datum"},
      {"Padr(JAHR, 'x')", "Zahl"},
      {"Substr(JAHR,0)", "Zahl"},
      {"'offen", "Ende"},
      {"42", "Zahl"},
      {"Padr(JAHR,300)", "Zahl"},
  };
  FakeRecord rec = examinee();
  for (const auto& [text, part] : cases) {
    QString error;
    EXPECT_FALSE(KeyExpression::compile(QString::fromLatin1(text), rec, &error)) << text;
    EXPECT_TRUE(error.contains(QString::fromLatin1(part))) << text << " -> " << error.toStdString();
  }
}

TEST(KeyExpression, KeyHasTheCompiledLengthWhateverTheRecordHolds) {
  FakeRecord shortValue({{{"NAME", 'C', 10, 0}, "AB"}});  // a record source handing too few bytes
  auto e = KeyExpression::compile("Upper(NAME)+'|'", shortValue, nullptr);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->evaluate(shortValue), QByteArray("AB        |"));
}

// The key writer of bulk builds reads a record's bytes; it must give the bytes
// the general evaluator gives, for every expression and record.
TEST(RecordKeyWriter, WritesTheKeysTheEvaluatorGives) {
  struct Expr {
    const char* text;
    bool direct;  // false: numbers are formatted, the general evaluator is used
  };
  const std::vector<Expr> exprs = {
      {"JAHR+PNR", true},
      {"Upper(NAME)", true},
      {"Lower(NAME)+Upper(JAHR)", true},
      {"Upper(Substr(NAME,2,5))+Lower(Left(JAHR,4))", true},
      {"Padl(Upper(NAME),12)+Padr(PNR,2)+Padr(PNR,7)", true},
      {"Right(Upper(NAME)+JAHR,7)", true},
      {"Lower(Upper(NAME))+Upper(Lower(NAME))", true},
      {"Upper('\u00e4b'+NAME)", true},
      {"Substr(Dtos(GEBDATUM),3,4)+Dtos(LEER)", true},
      {"Substr(JAHR,9)+PNR", true},
      {"Padr(OK,3)+OK", true},
      {"GEBDATUM", true},
      {"Str(VRECNO,6)+JAHR", false},
      {"BETRAG", false},
  };
  struct Rec {
    QByteArray name, gebdatum, ok;
  };
  const std::vector<Rec> recs = {
      {QByteArray("M\x81ller ab", 10), "19991231", "T"},
      {QByteArray("\x84\x94\x81\xE4\xF6\xFCxyzQ", 10), "1999 231", "F"},  // umlauts of both code pages
      {"          ", "        ", " "},
  };
  for (auto cp : {qv::base::CodePage::Oem850, qv::base::CodePage::Ansi1252}) {
    for (const Rec& r : recs) {
      FakeRecord rec({{{"JAHR", 'C', 6, 0}, "2023so"},
                      {{"PNR", 'C', 5, 0}, "12   "},
                      {{"NAME", 'C', 10, 0}, r.name},
                      {{"GEBDATUM", 'D', 8, 0}, r.gebdatum},
                      {{"LEER", 'D', 8, 0}, "        "},
                      {{"VRECNO", 'N', 6, 0}, "    42"},
                      {{"BETRAG", 'N', 8, 2}, "  -3.5  "},
                      {{"OK", 'L', 1, 0}, r.ok}},
                     cp);
      // The record as the table holds it: deleted flag, then the fields.
      QByteArray bytes(" ");
      std::vector<int> offsets, widths;
      for (int i = 0; i < 8; ++i) {
        offsets.push_back(static_cast<int>(bytes.size()));
        widths.push_back(rec.fieldDef(i).length);
        bytes += rec.rawField(i);
      }
      for (const Expr& x : exprs) {
        SCOPED_TRACE(x.text);
        QString error;
        auto e = KeyExpression::compile(QString::fromUtf8(x.text), rec, &error);
        ASSERT_TRUE(e) << error.toStdString();
        RecordKeyWriter w(*e, offsets, widths, cp);
        EXPECT_EQ(w.direct(), x.direct);
        ASSERT_EQ(w.keyLength(), e->keyLength());
        QByteArray out(w.keyLength() + 1, '#');
        w.write(bytes.constData(), out.data());
        EXPECT_EQ(out.left(w.keyLength()).toHex(), e->evaluate(rec).toHex());
        EXPECT_EQ(out.back(), '#') << "wrote past the key";
      }
    }
  }
}

} // namespace
} // namespace qv::xbase
