// The examinee window's save against a colleague's change: it writes only the
// fields the clerk changed in the form (every other field stays as stored,
// changed elsewhere or empty), names a field changed both here and elsewhere
// with both values, and lets the clerk keep the entries over the data loaded
// again.
#include "records/records_testing.h"

#include <QFile>
#include <QLineEdit>
#include <utility>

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

// Boxes answered from a script that let a colleague act while the box of a
// caption waits for the clerk.
class ActingBoxes : public desktop::ScriptedInteraction {
public:
  ActingBoxes(QString caption, std::function<void()> action) : caption_(std::move(caption)), action_(std::move(action)) {}
  int message(QWidget* owner, const QString& caption, const QString& text, int style) override {
    if (caption == caption_ && action_) std::exchange(action_, nullptr)();
    return ScriptedInteraction::message(owner, caption, text, style);
  }

private:
  QString caption_;
  std::function<void()> action_;
};

// A colleague's program writes FIRMA of record 1 straight into the file (it
// takes no lock) while the save's question about the task tables waits: the
// save leaves his value, says which field it kept and what to do, and the
// window shows the stored value, not the clerk's entry as if saved. The
// tables' box is not used for it.
TEST_F(SuchConflict, AFieldKeptFromAColleagueIsNamedAndShown) {
  make(listFixture());
  G().GCBERUF = "1";
  const QString folder = path + "2023SO/Tabellen/1_EnGeb/";
  test::writeFile(folder + "23SO1QV1_G1_Adler" + kMark + "1001.TAB", "G1");
  const auto colleague = [this] {
    QFile f(xbase::findFileNoCase(path + "DEVUDAZI.DBF"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray head = f.read(32);
    const int headerLength = quint8(head[8]) | quint8(head[9]) << 8;
    // The field descriptors: FIRMA's offset in the record.
    int offset = 1, length = 0;
    for (int at = 32; at + 32 <= headerLength; at += 32) {
      f.seek(at);
      const QByteArray d = f.read(32);
      if (d[0] == '\r') break;
      const QByteArray name = d.left(11).split('\0').first();
      if (name == "FIRMA") {
        length = quint8(d[16]);
        break;
      }
      offset += quint8(d[16]) | (d[11] == 'C' ? quint8(d[17]) << 8 : 0);
    }
    ASSERT_GT(length, 0);
    f.seek(headerLength + offset);  // record 1
    f.write(QByteArray("Dort GmbH").leftJustified(length, ' '));
  };
  desktop::setInteraction(std::make_unique<ActingBoxes>(QStringLiteral("Hinweis und Anfrage"), colleague));
  test::boxes().answer(desktop::Yes);
  {
    SUCH_WND w(&shell);
    ASSERT_TRUE(w.SETUP(true));
    w.LISTVIEWMOUSEBUTTONDOWN(rowOf(w, "Adler"));
    ASSERT_EQ(edit(w, "SLE2")->text(), "Adler");
    edit(w, "SLE6")->setText("Hier GmbH");
    w.EDITCHANGE("SLE6");
    box(w, "CHK5")->setChecked(true);
    w.BUTTONCLICK("CHK5");
    w.PSHSAVE();
    EXPECT_EQ(field(1, "FIRMA").trimmed(), "Dort GmbH") << "the colleague's value stays";
    EXPECT_EQ(field(1, "JAHR").trimmed(), "2023WI") << "the rest is saved";
    EXPECT_FALSE(captions().contains("Problem")) << captions().join(" | ").toStdString();
    ASSERT_TRUE(captions().contains("Inzwischen geändert")) << captions().join(" | ").toStdString();
    const QString text = lastText();
    EXPECT_TRUE(text.contains("bis auf das Feld FIRMA")) << text.toStdString();
    EXPECT_TRUE(text.contains("tragen Sie ihn erneut ein und speichern Sie")) << text.toStdString();
    EXPECT_EQ(edit(w, "SLE6")->text(), "Dort GmbH") << "the window shows what is stored";
  }
  test::boxes();
}

} // namespace
