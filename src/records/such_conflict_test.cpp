// The examinee window's save against a colleague's change: it writes only the
// fields the clerk changed in the form (every other field stays as stored,
// changed elsewhere or empty), names a field changed both here and elsewhere
// with both values, and lets the clerk keep the entries over the data loaded
// again.
#include "records/records_testing.h"

#include <QLineEdit>

using namespace qv;
using namespace qv::records::testing;
using xbase::Table;

namespace {

int rowOf(const SUCH_WND& w, const QString& name) {
  for (int i = 0; i < w.list().size(); ++i)
    if (w.list()[i][ExamineeRow::NAME].trimmed() == name) return i;
  return -1;
}

class SuchConflict : public Such {
protected:
  // The colleague's save of one field of the examinee named.
  void colleague(const QString& name, const char* f, const QString& value) {
    auto t = open();
    for (t->goTop(); !t->eof() && t->getString("NAME").trimmed() != name;) t->skip();
    ASSERT_FALSE(t->eof());
    ASSERT_TRUE(t->lockRecord() && t->putString(f, value));
    t->unlock();
  }
};

// Field by field: what the clerk changed is written, what a colleague changed
// meanwhile in another field stays, an empty part-2 period and entry date stay empty.
TEST_F(SuchConflict, TheSaveWritesOnlyWhatTheClerkChanged) {
  auto ohne = person("Ohne", "1011", "2023SO", "14");
  ohne["JAHR_G"] = "";
  ohne["PNR_G"] = "";
  make({person("Adler", "1001", "2023SO", "5"), ohne});
  struct Case {
    const char* name;
    const char* clerkEdit;
    const char* clerkField;
    const char* colleagueField;
  };
  const Case cases[] = {{"Adler", "SLE6", "FIRMA", "ORT"}, {"Adler", "SLE5", "ORT", "FIRMA"},
                        {"Ohne", "SLE3", "STRASSE", "PLZ"}};
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1: %2 here, %3 elsewhere").arg(c.name, c.clerkField, c.colleagueField).toStdString());
    SUCH_WND w(&shell);
    ASSERT_TRUE(w.SETUP(true));
    w.LISTVIEWMOUSEBUTTONDOWN(rowOf(w, c.name));
    ASSERT_EQ(edit(w, "SLE2")->text(), c.name);
    const QString mine = QStringLiteral("Hier %1").arg(++k), theirs = QStringLiteral("D%1").arg(k);
    colleague(c.name, c.colleagueField, theirs);
    edit(w, c.clerkEdit)->setText(mine);
    w.EDITCHANGE(c.clerkEdit);
    test::boxes().clear();
    w.PSHSAVE();
    EXPECT_FALSE(captions().contains("Hinweis")) << lastText().toStdString();
    const quint32 r = c.name == QStringLiteral("Adler") ? 1 : 2;
    EXPECT_EQ(field(r, c.clerkField).trimmed(), mine);
    EXPECT_EQ(field(r, c.colleagueField).trimmed(), theirs) << "the colleague's change is not undone";
  }
  EXPECT_EQ(field(2, "JAHR_G").trimmed(), "") << "an empty part-2 period stays empty";
  EXPECT_EQ(field(2, "DATUM").trimmed(), "") << "an empty entry date stays empty";
  EXPECT_EQ(field(1, "JAHR").trimmed(), "2023SO");
}

// The same field changed here and elsewhere: named with both values; "Nein"
// keeps the clerk's entries over the rest loaded again, and the next save writes them.
TEST_F(SuchConflict, AFieldChangedHereAndElsewhereIsNamedAndTheEntriesCanBeKept) {
  make(listFixture());
  SUCH_WND w(&shell);
  ASSERT_TRUE(w.SETUP(true));
  w.LISTVIEWMOUSEBUTTONDOWN(rowOf(w, "Berg"));
  colleague("Berg", "FIRMA", "Dort GmbH");
  colleague("Berg", "ORT", "Dortstadt");
  edit(w, "SLE6")->setText("Hier GmbH");
  w.EDITCHANGE("SLE6");
  edit(w, "SLE3")->setText("Hierweg 1");
  w.EDITCHANGE("SLE3");
  test::boxes().clear();
  test::boxes().answer(desktop::No);
  w.PSHSAVE();
  ASSERT_EQ(captions(), QStringList{"Hinweis"});
  const QString text = lastText();
  EXPECT_TRUE(text.contains("  FIRMA: beim Laden \"\", jetzt \"Dort GmbH\"")) << text.toStdString();
  EXPECT_FALSE(text.contains("ORT:")) << "a field the clerk did not touch is no conflict";
  EXPECT_FALSE(text.contains("STRASSE:")) << "nor one changed here only";
  EXPECT_EQ(field(2, "FIRMA").trimmed(), "Dort GmbH") << "nothing written";
  EXPECT_EQ(field(2, "STRASSE").trimmed(), "");
  EXPECT_EQ(edit(w, "SLE6")->text(), "Hier GmbH") << "the entries stay";
  EXPECT_EQ(edit(w, "SLE3")->text(), "Hierweg 1");
  EXPECT_EQ(edit(w, "SLE5")->text(), "Dortstadt") << "the rest is loaded again";
  EXPECT_TRUE(on(w, "PSHSAVE"));

  test::boxes().clear();
  w.PSHSAVE();
  EXPECT_FALSE(captions().contains("Hinweis")) << lastText().toStdString();
  EXPECT_EQ(field(2, "FIRMA").trimmed(), "Hier GmbH");
  EXPECT_EQ(field(2, "STRASSE").trimmed(), "Hierweg 1");
  EXPECT_EQ(field(2, "ORT").trimmed(), "Dortstadt");
}

} // namespace
