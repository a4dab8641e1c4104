// Examinee note editor: loading, undo, saving under a record lock, failed
// saves that keep the text, the file link and opening it as a document.
#include "platform/base/codepage.h"
#include "platform/os/process.h"
#include "platform/xbase/table.h"
#include "records/memo_wnd.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using xbase::Table;

namespace {

// A bare owner window that records every MACHROT value it receives. This lets the tests see what
// the note window reports after a save or a file choice.
class Owner : public QWidget, public desktop::Window, public MachRotOwner {
public:
  QWidget* widget() override { return this; }
  void MACHROT(int n) override { marks.push_back(n); }
  std::vector<int> marks;
};

// The three fields the tests write and read back; read trims name and datei but returns notiz as
// stored.
struct Record {
  QString name, notiz, datei;
};

class Memo : public ::testing::Test {
protected:
  QTemporaryDir dir;
  Owner owner;
  std::vector<QString> opened;
  os::OpenHook previousHook;

  // Every test starts from two records. Record 1 has an empty note and no link. Record 2 has a
  // two-line note and a link to scan.pdf, a file that is not created here.
  void SetUp() override {
    resetGlobals();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    G().GCDATENPFAD = dir.path() + u'/';
    ASSERT_TRUE(Table::create(dir.filePath("DEVUDAZI"), DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
    add({QStringLiteral("Müller"), QString(), QString()});
    add({QStringLiteral("Schulze  "), QStringLiteral("Zeugnis nachgereicht.\nRückfrage bei der Firma."),
         dir.filePath("scan.pdf")});
    // An empty wait makes lock retries run without pausing.
    tables::setRetryWait([] {});
    // Opening a file only records its path and reports success; TearDown restores the previous
    // hook.
    previousHook = os::setOpenHook([this](const QString& p) {
      opened.push_back(p);
      return true;
    });
  }
  void TearDown() override {
    os::setOpenHook(previousHook);
    tables::setRetryWait({});
    DATABASECLOSE();
    resetGlobals();
  }
  std::shared_ptr<Table> open() { return Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, false}); }
  // Each record is written under its own record lock; record numbers follow the call order, so the
  // first add is record 1.
  void add(const Record& r) {
    auto t = open();
    ASSERT_TRUE(t && t->appendBlank());
    ASSERT_TRUE(t->lockRecord());
    t->putString("NAME", r.name);
    t->putString("NOTIZ", r.notiz);
    t->putString("DATEI", r.datei);
    t->unlock();
  }
  // Trimming makes the padded "Schulze  " read back as "Schulze".
  Record read(quint32 recno) {
    auto t = open();
    t->goTo(recno);
    return {t->getString("NAME").trimmed(), t->getString("NOTIZ"), t->getString("DATEI").trimmed()};
  }
  static QPlainTextEdit* note(MEMO_WND& w) { return w.controlAs<QPlainTextEdit>("MLE1"); }
  static bool enabled(MEMO_WND& w, const char* name) { return w.control(QLatin1String(name))->isEnabled(); }
  QStringList boxTexts() const {
    QStringList out;
    for (const auto& s : test::boxes().shown()) out << s.text;
    return out;
  }
};

TEST_F(Memo, LoadsNoteLinkAndName) {
  MEMO_WND w(&owner);
  // The title shows the trimmed name, and the table is closed again once SETUP has read the
  // record.
  EXPECT_TRUE(w.SETUP(2));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Notiz-Fenster  * Name: Schulze"));
  EXPECT_EQ(w.memo(), QStringLiteral("Zeugnis nachgereicht.\nRückfrage bei der Firma."));
  EXPECT_EQ(w.link(), dir.filePath("scan.pdf"));
  EXPECT_FALSE(enabled(w, "PSHSAVE"));
  EXPECT_FALSE(enabled(w, "PSHUNDO"));
  EXPECT_TRUE(enabled(w, "PSHOK")) << "a link makes 'Datei öffnen' usable";
  EXPECT_TRUE(G().GODEVUDAZI == nullptr || !G().GODEVUDAZI->isOpen()) << "the table is closed again";

  MEMO_WND without(&owner);
  // Record 1 has no link, so the open button stays disabled.
  without.SETUP(1);
  EXPECT_FALSE(enabled(without, "PSHOK"));
  EXPECT_TRUE(without.memo().isEmpty());
}

TEST_F(Memo, TypingEnablesSaveAndUndoAndUndoRestores) {
  MEMO_WND w(&owner);
  w.SETUP(2);
  QTest::keyClicks(note(w), QStringLiteral(" ergaenzt"));
  EXPECT_TRUE(enabled(w, "PSHSAVE"));
  EXPECT_TRUE(enabled(w, "PSHUNDO"));
  // Undo restores the loaded text and disables save, but the undo button itself stays enabled.
  w.PSHUNDO();
  EXPECT_EQ(w.memo(), QStringLiteral("Zeugnis nachgereicht.\nRückfrage bei der Firma."));
  EXPECT_FALSE(enabled(w, "PSHSAVE"));
  EXPECT_TRUE(enabled(w, "PSHUNDO"));
}

TEST_F(Memo, NotEditableNoteIsReadOnly) {
  MEMO_WND w(&owner);
  // The second SETUP argument false makes the note box ignore typing.
  w.SETUP(2, false);
  QTest::keyClicks(note(w), QStringLiteral("x"));
  EXPECT_EQ(w.memo(), QStringLiteral("Zeugnis nachgereicht.\nRückfrage bei der Firma."));
  EXPECT_FALSE(enabled(w, "PSHSAVE"));
}

TEST_F(Memo, SavesUnderTheRecordLockAndTellsTheOwner) {
  // A note of blanks only is stored empty, while trailing blanks and the line end are dropped and
  // leading blanks kept. The expected mark is the trimmed note length plus the link length. That
  // gives 0 for record 1's blank case, 16 for "Attest liegt vor", and 3 plus the scan.pdf path
  // length for record 2.
  struct Case { quint32 recno; QString typed; QString stored; int mark; } cases[] = {
      {1, QStringLiteral("   \n  "), QString(), 0},  // blanks only: empty note, marker hidden
      {1, QStringLiteral("  Attest liegt vor  \n"), QStringLiteral("  Attest liegt vor"), 16},
      {2, QStringLiteral("Neu"), QStringLiteral("Neu"), 3 + int(dir.filePath("scan.pdf").size())},
  };
  for (const Case& c : cases) {
    // Marks are cleared so each case expects exactly one MACHROT call from its own save.
    owner.marks.clear();
    MEMO_WND w(&owner);
    w.SETUP(c.recno);
    note(w)->setPlainText(c.typed);
    EXPECT_TRUE(w.PSHSAVE());
    EXPECT_EQ(read(c.recno).notiz, c.stored);
    EXPECT_EQ(owner.marks, std::vector<int>{c.mark});
    EXPECT_FALSE(enabled(w, "PSHSAVE"));
    EXPECT_FALSE(enabled(w, "PSHUNDO"));
    // Undo now goes back to the saved text, trimmed.
    note(w)->setPlainText(QStringLiteral("anders"));
    w.PSHUNDO();
    EXPECT_EQ(w.memo(), c.stored.trimmed());
  }
  // A note save leaves the other fields of the record untouched.
  EXPECT_EQ(read(1).name, QStringLiteral("Müller"));
  EXPECT_TRUE(test::boxes().shown().isEmpty());
}

TEST_F(Memo, NotesKeepTheirCrLfLineEnds) {
  // Record 3 is added with a CR LF line end to test the conversion both ways.
  add({QStringLiteral("Neu"), QStringLiteral("Zeile1\r\nZeile2"), QString()});
  MEMO_WND w(&owner);
  w.SETUP(3);
  EXPECT_EQ(w.memo(), QStringLiteral("Zeile1\nZeile2")) << "the box shows one line end per line";
  note(w)->moveCursor(QTextCursor::End);
  note(w)->insertPlainText(QStringLiteral(" ergänzt"));
  EXPECT_TRUE(w.PSHSAVE());
  // On save every line end becomes CR LF again, blank lines included, as "a\r\n\r\nb" shows.
  EXPECT_EQ(read(3).notiz, QStringLiteral("Zeile1\r\nZeile2 ergänzt"));
  note(w)->setPlainText(QStringLiteral("a\n\nb"));
  EXPECT_TRUE(w.PSHSAVE());
  EXPECT_EQ(read(3).notiz, QStringLiteral("a\r\n\r\nb"));
  note(w)->setPlainText(QStringLiteral("anders"));
  w.PSHUNDO();
  EXPECT_EQ(w.memo(), QStringLiteral("a\n\nb"));
}

TEST_F(Memo, CharactersTheTableCannotHoldAreSavedOnlyAfterAsking) {
  const QString typed = QStringLiteral("Gebühr 25 € bezahlt");
  MEMO_WND w(&owner);
  w.SETUP(1);
  note(w)->setPlainText(typed);
  // The euro sign triggers a question; "Nein" refuses the save and keeps the typed text in the
  // window.
  test::boxes().answer(desktop::No);
  EXPECT_FALSE(w.PSHSAVE());
  EXPECT_EQ(w.memo(), typed);
  EXPECT_EQ(read(1).notiz, QString());
  ASSERT_EQ(test::boxes().captions(), QStringList{"Hinweis"});

  test::boxes().answer(desktop::Yes);
  EXPECT_TRUE(w.PSHSAVE());
  // After "Ja" the character the table cannot hold is stored as '?'.
  EXPECT_EQ(read(1).notiz, QStringLiteral("Gebühr 25 ? bezahlt"));
}

TEST_F(Memo, RefusedLockSaysSoAndKeepsTheText) {
  auto other = open();  // another workstation holds the record
  other->goTo(2);
  ASSERT_TRUE(other->lockRecord());
  MEMO_WND w(&owner);
  w.SETUP(2);
  note(w)->setPlainText(QStringLiteral("Wichtige Ergänzung"));
  test::boxes().answer(desktop::No);  // do not try again
  EXPECT_FALSE(w.PSHSAVE());
  // The lock notice comes first and its "Nein" stops retrying; the error box follows, and nothing
  // is written or reported to the owner.
  EXPECT_EQ(test::boxes().captions(), (QStringList{"Satz-Verriegelung", "Fehler"}));
  EXPECT_EQ(w.memo(), QStringLiteral("Wichtige Ergänzung"));
  EXPECT_TRUE(enabled(w, "PSHSAVE")) << "the user can try again";
  EXPECT_TRUE(owner.marks.empty());
  other->unlock();
  EXPECT_EQ(read(2).notiz, QStringLiteral("Zeugnis nachgereicht.\nRückfrage bei der Firma."));
  // The other workstation is done: the next try saves.
  EXPECT_TRUE(w.PSHSAVE());
  EXPECT_EQ(read(2).notiz, QStringLiteral("Wichtige Ergänzung"));
}

// A note far beyond 64 KB: 2,000 lines of 48 characters with umlauts and
// CR LF, 100,000 characters. Under either driver the window shows it whole,
// a line added is saved with all of it, and the memo file holds the bytes of
// the whole text in the table's code page; nothing asks or warns.
TEST_F(Memo, LongNotesAreShownAndSavedWhole) {
  QString stored;
  // Each line is padded to 48 characters plus CR LF, so 2,000 lines make 2000 × 50 = 100,000
  // characters.
  for (int i = 0; i < 2000; ++i)
    stored += QStringLiteral("Zeile %1: Prüfung für Jürgen Weiß").arg(i, 4, 10, QChar(u'0')).leftJustified(48, u'.') +
              QStringLiteral("\r\n");
  ASSERT_EQ(stored.size(), 100000);
  const QString added = stored + QStringLiteral("Nachtrag vom Prüfungsamt");
  // Each driver gets its own folder, default driver and table, so the two runs do not share files.
  for (const auto& [name, driver] : {std::pair{"DBFCDX", xbase::Driver::Cdx}, std::pair{"DBFNTX", xbase::Driver::Ntx}}) {
    SCOPED_TRACE(name);
    const QString folder = dir.filePath(QString::fromLatin1(name)) + u'/';
    ASSERT_TRUE(QDir().mkpath(folder));
    SETDEFAULTDRIVER(QString::fromLatin1(name));
    G().GCDATENPFAD = folder;
    ASSERT_TRUE(Table::create(folder + "DEVUDAZI", DBSTRUC_DEVUDAZI(), driver));
    const auto openHere = [&] { return Table::open(folder + "DEVUDAZI", {driver, false, false}); };
    {
      auto t = openHere();
      ASSERT_TRUE(t && t->appendBlank());
      ASSERT_TRUE(t->lockRecord());
      ASSERT_TRUE(t->putString("NAME", QStringLiteral("Lang")));
      ASSERT_TRUE(t->putString("NOTIZ", stored));
      t->unlock();
    }
    test::boxes().clear();
    {
      MEMO_WND w(&owner);
      ASSERT_TRUE(w.SETUP(1));
      QString shown = stored;
      EXPECT_EQ(w.memo(), shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
      note(w)->moveCursor(QTextCursor::End);
      note(w)->insertPlainText(QStringLiteral("Nachtrag vom Prüfungsamt"));
      EXPECT_TRUE(w.PSHSAVE());
    }
    auto t = openHere();
    ASSERT_TRUE(t && t->goTo(1));
    EXPECT_EQ(t->getString("NOTIZ"), added);
    const QByteArray bytes = base::encode(added, t->codePage());
    // The memo's stored length must equal the byte count of the whole text encoded in the table's
    // code page, so nothing was cut off.
    EXPECT_EQ(t->memoStoredLength(t->fieldIndex("NOTIZ")), std::optional<qint64>(bytes.size()));
    const QString memoFile = t->memoPath();
    t->close();
    EXPECT_TRUE(test::readFile(memoFile).contains(bytes)) << "the whole text lies in the memo file";
    // Opened again, the window shows all of it.
    MEMO_WND again(&owner);
    ASSERT_TRUE(again.SETUP(1));
    // The window shows 2,000 fewer characters than stored, because each of the 2,000 CR LF pairs
    // appears as one line end; the appended line has none.
    EXPECT_EQ(again.memo().size(), added.size() - 2000);
    EXPECT_TRUE(test::boxes().shown().isEmpty()) << boxTexts().join(u'|').toStdString();
    // The open table is closed before the next driver's run replaces the data path.
    DATABASECLOSE();
  }
}

// A note whose memo has no end up to the end of its file (damage, another
// program) can be read only in part: the window says so when it opens and
// asks before a save replaces it; "Nein" leaves the memo file as it was.
TEST_F(Memo, ANoteThatCannotBeReadWholeIsNamedBeforeItIsReplaced) {
  const QString folder = dir.filePath("ntx") + u'/';
  ASSERT_TRUE(QDir().mkpath(folder));
  SETDEFAULTDRIVER(QStringLiteral("DBFNTX"));
  G().GCDATENPFAD = folder;
  ASSERT_TRUE(Table::create(folder + "DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Ntx));
  QString dbt;
  {
    auto t = Table::open(folder + "DEVUDAZI", {xbase::Driver::Ntx, false, false});
    ASSERT_TRUE(t && t->appendBlank());
    ASSERT_TRUE(t->lockRecord());
    ASSERT_TRUE(t->putString("NAME", QStringLiteral("Kaputt")));
    ASSERT_TRUE(t->putString("NOTIZ", QStringLiteral("a")));
    t->unlock();
    dbt = t->memoPath();
  }
  // From its first block on: 100,000 characters without an end mark.
  test::writeFile(dbt, test::readFile(dbt).left(512) + QByteArray(100000, 'x'));
  // The damaged bytes are kept to prove that a refused save leaves the memo file unchanged byte
  // for byte.
  const QByteArray damaged = test::readFile(dbt);
  test::boxes().clear();
  MEMO_WND w(&owner);
  ASSERT_TRUE(w.SETUP(1));
  // Opening the note shows exactly one notice, naming the missing end and 65536; the window holds
  // the first 65536 characters.
  ASSERT_EQ(test::boxes().captions(), QStringList{"Hinweis"});
  EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("kein Ende"))) << boxTexts()[0].toStdString();
  EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("65536"))) << boxTexts()[0].toStdString();
  EXPECT_EQ(w.memo(), QString(65536, u'x'));
  note(w)->setPlainText(QStringLiteral("neu"));
  test::boxes().clear();
  // "Nein" to the question before replacing refuses the save and keeps the new text in the window.
  test::boxes().answer(desktop::No);
  EXPECT_FALSE(w.PSHSAVE());
  EXPECT_EQ(test::boxes().captions(), QStringList{"Hinweis"});
  EXPECT_EQ(test::readFile(dbt), damaged);
  EXPECT_EQ(w.memo(), QStringLiteral("neu"));
  test::boxes().answer(desktop::Yes);
  EXPECT_TRUE(w.PSHSAVE());
  auto t = Table::open(folder + "DEVUDAZI", {xbase::Driver::Ntx, false, true});
  ASSERT_TRUE(t && t->goTo(1));
  EXPECT_EQ(t->getString("NOTIZ"), QStringLiteral("neu"));
}

TEST_F(Memo, MissingTableSaysSoAndKeepsTheText) {
  MEMO_WND w(&owner);
  w.SETUP(2);
  note(w)->setPlainText(QStringLiteral("Text, der nicht verloren gehen darf"));
  // The table file is renamed after the load, so the save cannot open it.
  QFile::rename(dir.filePath("DEVUDAZI.DBF"), dir.filePath("weg.DBF"));
  test::boxes().clear();
  EXPECT_FALSE(w.PSHSAVE());
  // Two boxes follow: one naming the missing table, then one saying the note was not saved; the
  // text and the save button stay.
  ASSERT_EQ(test::boxes().shown().size(), 2);
  EXPECT_TRUE(boxTexts()[0].endsWith(QStringLiteral("ist nicht vorhanden !")));
  EXPECT_TRUE(boxTexts()[1].startsWith(QStringLiteral("Die Notiz konnte nicht gespeichert werden !")));
  EXPECT_EQ(w.memo(), QStringLiteral("Text, der nicht verloren gehen darf"));
  EXPECT_TRUE(enabled(w, "PSHSAVE"));
  EXPECT_TRUE(owner.marks.empty());
}

TEST_F(Memo, WindowOpenedWithoutTableNeverWritesAnotherRecord) {
  QFile::rename(dir.filePath("DEVUDAZI.DBF"), dir.filePath("weg.DBF"));
  MEMO_WND w(&owner);
  w.SETUP(2);
  // With no table at SETUP the window loads nothing.
  EXPECT_TRUE(w.memo().isEmpty());
  QFile::rename(dir.filePath("weg.DBF"), dir.filePath("DEVUDAZI.DBF"));
  note(w)->setPlainText(QStringLiteral("x"));
  // Even with the table restored, the save writes neither record 1 nor record 2.
  EXPECT_FALSE(w.PSHSAVE());
  EXPECT_EQ(read(1).notiz, QString());
  EXPECT_EQ(read(2).notiz, QStringLiteral("Zeugnis nachgereicht.\nRückfrage bei der Firma."));
}

TEST_F(Memo, OverlongLinkIsReportedAndOnlyTheNoteSaved) {
  MEMO_WND w(&owner);
  w.SETUP(2);
  // The link is set to 7 + 120 + 4 = 131 characters.
  w.controlAs<QLabel>("TXT1")->setText(QStringLiteral("/daten/") + QString(120, u'a') + QStringLiteral(".pdf"));
  note(w)->setPlainText(QStringLiteral("Notiz"));
  // The save still succeeds: the note is stored, a notice reports the link, and the stored link
  // stays as it was.
  EXPECT_TRUE(w.PSHSAVE());
  EXPECT_EQ(test::boxes().captions(), QStringList{"Hinweis"});
  EXPECT_EQ(boxTexts(), QStringList{"Der Pfadverweis auf die externe Datei ist zu groß !"});
  EXPECT_EQ(read(2).notiz, QStringLiteral("Notiz"));
  EXPECT_EQ(read(2).datei, dir.filePath("scan.pdf"));
}

TEST_F(Memo, ChoosingAFileSavesAtOnce) {
  MEMO_WND w(&owner);
  w.SETUP(1);
  test::boxes().answerFile(dir.filePath("brief.doc"));
  // With a file scripted, the dialog returns it; the link is stored at once and the mark equals
  // the link length, since the note is empty.
  w.PSHWAHL();
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].caption, QStringLiteral("Datei auswählen"));
  // Record 1 has no link, so the dialog starts in GCDATENPFAD.
  EXPECT_EQ(test::boxes().shown()[0].text, G().GCDATENPFAD) << "no link yet: start in the data path";
  EXPECT_EQ(read(1).datei, dir.filePath("brief.doc"));
  EXPECT_TRUE(enabled(w, "PSHOK"));
  EXPECT_EQ(owner.marks, std::vector<int>{int(dir.filePath("brief.doc").size())});
}

TEST_F(Memo, CancellingTheFileChoiceAsksBeforeDroppingTheLink) {
  struct Case { int answer; QString stored; bool openable; } cases[] = {
      {desktop::No, QString(), true},   // keeps the old link
      {desktop::Yes, QString(), false}, // drops it
  };
  for (const Case& c : cases) {
    add({QStringLiteral("Neu"), QString(), dir.filePath("alt.pdf")});
    // The loop adds records 3 and 4; &c - cases is the case index 0 or 1, giving 2 + 0 + 1 = 3 and
    // 2 + 1 + 1 = 4.
    const quint32 recno = 2 + quint32(&c - cases) + 1;
    MEMO_WND w(&owner);
    w.SETUP(recno);
    test::boxes().clear();
    // No file is scripted, so the dialog counts as cancelled and the answer goes to the question
    // that follows.
    test::boxes().answer(c.answer);  // the file dialog is cancelled (no file scripted)
    w.PSHWAHL();
    EXPECT_EQ(test::boxes().captions(), (QStringList{"Datei auswählen", "Hinweis"}));
    // With a link present, the dialog starts in the link's folder.
    EXPECT_EQ(test::boxes().shown()[0].text, dir.path() + u'/') << "start in the link's folder";
    EXPECT_EQ(read(recno).datei, c.answer == desktop::No ? dir.filePath("alt.pdf") : QString());
    EXPECT_EQ(enabled(w, "PSHOK"), c.openable);
  }
}

TEST_F(Memo, LinkOpensOnlyAsADocument) {
  // A real PDF and an executable script are created, so the three cases differ only in the link's
  // target.
  QFile doc(dir.filePath("scan.pdf"));
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
  doc.write("%PDF-1.4\n");
  doc.close();
  QFile prog(dir.filePath("setup.sh"));
  ASSERT_TRUE(prog.open(QIODevice::WriteOnly));
  prog.write("#!/bin/sh\necho hallo\n");
  prog.close();
  prog.setPermissions(prog.permissions() | QFileDevice::ExeUser);

  struct Case { QString link; bool opens; QString message; } cases[] = {
      {dir.filePath("scan.pdf"), true, QString()},
      {dir.filePath("fehlt.pdf"), false, QStringLiteral("Der Link verweist auf eine nicht vorhandene Datei !")},
      {dir.filePath("setup.sh"), false, QString()},  // refused with the reason of the refusal
  };
  for (const Case& c : cases) {
    opened.clear();
    test::boxes().clear();
    MEMO_WND w(&owner);
    w.SETUP(2);
    w.controlAs<QLabel>("TXT1")->setText(c.link);
    w.PSHOK();
    // Only the existing document reaches the open hook; the missing file and the executable script
    // each show a box instead.
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.link.toStdString();
    EXPECT_EQ(test::boxes().shown().isEmpty(), c.opens);
    if (!c.message.isEmpty()) { EXPECT_EQ(boxTexts(), QStringList{c.message}); }
  }
}

TEST_F(Memo, Screenshot) {
  MEMO_WND w(&owner);
  w.SETUP(2);
  note(w)->insertPlainText(QStringLiteral("\nTelefonat am 06.05.: Unterlagen folgen."));
  // The window is shown modeless so it can be captured, then closed with ENDDIALOG.
  w.SHOW(desktop::Dialog::Modeless);
  EXPECT_FALSE(test::screenshot(&w, QStringLiteral("MEMO_WND")).isEmpty());
  w.ENDDIALOG();
}

} // namespace
