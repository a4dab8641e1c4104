// The note window and the additional-data window keep a record number like
// the entry windows: after another workstation's pack their save goes to the
// examinee they loaded (found again by its key) or is refused; a change made
// elsewhere since the load is not written over.
#include "records/memo_wnd.h"
#include "records/przu_wnd.h"
#include "records/records_testing.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>
#include <memory>

using namespace qv;
using namespace qv::records::testing;
using xbase::Table;

namespace {

// A window of one examinee: set up on a record, typed into, saved.
struct Editor {
  const char* field;  // what the save writes
  std::function<void(quint32 recno)> setUp;
  std::function<void(const QString& text)> type;
  std::function<void()> save;
};

class StaleSave : public Such {
protected:
  std::unique_ptr<MEMO_WND> memo;
  std::unique_ptr<PRZU_WND> przu;

  std::vector<Editor> editors() {
    return {
        {"NOTIZ", [this](quint32 r) { memo = std::make_unique<MEMO_WND>(&shell); memo->SETUP(r); },
         [this](const QString& t) { memo->controlAs<QPlainTextEdit>("MLE1")->setPlainText(t); },
         [this] { memo->PSHSAVE(); }},
        {"FINH", [this](quint32 r) { przu = std::make_unique<PRZU_WND>(&shell); przu->SETUP(r); },
         [this](const QString& t) {
           auto* e = przu->controlAs<QLineEdit>("SLE1");
           e->selectAll();
           QTest::keyClicks(e, t);  // typed as the user types
         },
         [this] { przu->PSHSAVE(); }},
    };
  }
  // Another workstation deletes the examinee named and packs the table.
  void packAway(const QString& name) {
    auto t = open(true);
    ASSERT_TRUE(t);
    for (t->goTop(); !t->eof() && t->getString("NAME").trimmed() != name;) t->skip();
    ASSERT_FALSE(t->eof()) << name.toStdString();
    ASSERT_TRUE(t->deleteRecord() && t->pack());
  }
  quint32 recordOf(const QString& name) {
    auto t = open();
    for (t->goTop(); !t->eof(); t->skip())
      if (t->getString("NAME").trimmed() == name) return t->recNo();
    return 0;
  }
  // The field of every examinee left, by name.
  QMap<QString, QString> column(const char* fieldName) {
    QMap<QString, QString> out;
    auto t = open();
    for (t->goTop(); !t->eof(); t->skip()) out[t->getString("NAME").trimmed()] = t->getString(fieldName).trimmed();
    return out;
  }
};

TEST_F(StaleSave, AfterAPackTheSaveFindsItsExamineeOrIsRefused) {
  for (const Editor& e : editors()) {
    SCOPED_TRACE(e.field);
    make(listFixture());
    QMap<QString, QString> expected = column(e.field);

    // Berg moves from record 2 to 1: the text goes to Berg, not to Cramer now at 2.
    e.setUp(recordOf("Berg"));
    packAway("Adler");
    expected.remove("Adler");
    e.type("fuer Berg");
    test::boxes().clear();
    e.save();
    expected["Berg"] = "fuer Berg";
    EXPECT_EQ(column(e.field), expected);

    // Cramer is deleted meanwhile: nothing is written anywhere, the user is told.
    e.setUp(recordOf("Cramer"));
    packAway("Cramer");
    expected.remove("Cramer");
    e.type("fuer Cramer");
    test::boxes().clear();
    e.save();
    EXPECT_FALSE(captions().isEmpty());
    EXPECT_TRUE(lastText().contains("nicht eindeutig wiedergefunden")) << lastText().toStdString();
    EXPECT_EQ(column(e.field), expected);
    memo.reset();
    przu.reset();
    DATABASECLOSE();
    QFile::remove(path + "DEVUDAZI.DBF");
  }
}

TEST_F(StaleSave, AChangeMadeElsewhereSinceTheLoadIsNotWrittenOver) {
  for (const Editor& e : editors()) {
    SCOPED_TRACE(e.field);
    make(listFixture());
    const quint32 r = recordOf("Dorn");
    e.setUp(r);
    {
      auto t = open();
      ASSERT_TRUE(t->goTo(r) && t->lockRecord() && t->putString(e.field, "vom Kollegen"));
    }
    e.type("meins");
    test::boxes().clear();
    test::boxes().answer(desktop::No);
    e.save();
    ASSERT_FALSE(captions().isEmpty());
    EXPECT_EQ(captions().first(), "Hinweis");
    EXPECT_TRUE(test::boxes().shown().first().text.contains("an einem anderen Arbeitsplatz geändert"));
    EXPECT_EQ(field(r, e.field).trimmed(), "vom Kollegen");
    memo.reset();
    przu.reset();
    DATABASECLOSE();
    QFile::remove(path + "DEVUDAZI.DBF");
  }
}

} // namespace
