// The template window: its states as scripted steps, saving and deleting
// under another workstation's changes, and its look.
#include "platform/os/process.h"
#include "printprogram/druck_testing.h"
#include "platform/desktop/help.h"
#include "platform/desktop/layoutcheck.h"
#include "printprogram/vorl_wnd.h"
#include "testsupport/screenshot.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTreeWidget>

using namespace qv;
using namespace qv::druck_testing;

namespace {

// Fixture that opens one VORL_WND over the DruckDaten set-up and drives it as a user would: it
// reaches controls by their object names and reads VORLAGEN.DBF back record by record to see what
// a step really wrote.
class Vorlagenfenster : public DruckDaten {
protected:
  void SetUp() override {
    DruckDaten::SetUp();
    // Each of these names is passed to vorlage, so the refusal cases below meet files that are
    // there. "Fehlt.dotx" and "Weg.dotx" are left out of this list, and they are the names that
    // meet the missing-file boxes.
    for (const char* name : {"N311.dotx", "Z312.dotx", "Z322.dotx", "Vorlage", "Vor-lage.dotx", "a b.dotx"})
      vorlage(QString::fromLatin1(name), QStringLiteral("zeugnis322"));
    // Alt.dot is written directly with eight fixed leading bytes. RefusedEntriesWriteNothing
    // expects saving this name to be refused with the old Word-format box, so the file must exist
    // under Formular. ASSERT_TRUE here stops the set-up if it cannot be created.
    QFile old(dir.filePath(QStringLiteral("Formular/Alt.dot")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  }

  // Replacing the unique_ptr destroys any earlier window first. The boxes SETUP shows are not
  // cleared here, so a test can read the empty-table note right after opening.
  VORL_WND& open() {
    wnd = std::make_unique<VORL_WND>(nullptr);
    EXPECT_TRUE(wnd->SETUP());
    return *wnd;
  }
  // The helpers below cast the looked-up control to the widget kind that name has in this window:
  // RDB, CHK and PSH are buttons, SLE are line edits, and TXT11 is a label.
  QWidget* ctl(const char* name) const { return wnd->control(QString::fromLatin1(name)); }
  bool on(const char* name) const { return ctl(name)->isEnabled(); }
  // QAbstractButton::click goes through the button's own clicked/toggled signals and flips check
  // boxes, unlike setChecked, so the window's handlers run as for a click.
  void click(const char* name) { qobject_cast<QAbstractButton*>(ctl(name))->click(); }
  // setText replaces the whole text and emits textChanged but moves no focus, so tests that need
  // the focus-out check call EDITFOCUSCHANGE by hand.
  void type(const char* name, const QString& text) { qobject_cast<QLineEdit*>(ctl(name))->setText(text); }
  QString textOf(const char* name) const {
    // SLE fields are line edits and TXT11 is a label; the first cast that fits gives the text.
    if (auto* e = qobject_cast<QLineEdit*>(ctl(name))) return e->text();
    return qobject_cast<QLabel*>(ctl(name))->text();
  }
  bool ticked(const char* name) const { return qobject_cast<QAbstractButton*>(ctl(name))->isChecked(); }

  // The records of VORLAGEN.DBF as "BEGRIFF|DATEI|FACHB|ART|POS", trimmed.
  QStringList records() const {
    QStringList out;
    // Opened apart from the window's own handle, so each call sees what is on disk at that moment.
    auto t = xbase::Table::open(tabelle(), xbase::OpenOptions{defaultXbaseDriver(), false, true});
    // A single sentinel row makes any comparison fail visibly instead of reading as an empty
    // table.
    if (!t) return {"<cannot open>"};
    // Record numbers are 1-based and run up to recCount.
    for (quint32 rec = 1; rec <= t->recCount(); ++rec) {
      t->goTo(rec);
      QStringList f;
      // Fields are trimmed because the table pads them, e.g. POS "05" and BEGRIFF without its
      // trailing blanks.
      for (const char* n : {"BEGRIFF", "DATEI", "FACHB", "ART", "POS"}) f << t->getString(QString::fromLatin1(n)).trimmed();
      // A deleted but still stored record keeps its row with a leading "*", so it shows up instead
      // of vanishing.
      out << (t->deleted() ? QStringLiteral("*") : QString()) + f.join(u'|');
    }
    return out;
  }

  // Kept across the steps of a test; open() replaces it and the last test resets it between cases.
  std::unique_ptr<VORL_WND> wnd;
};

TEST_F(Vorlagenfenster, EmptyTableThenTheFirstEntry) {
  VORL_WND& w = open();
  // The only box during set-up is the note that the table is empty.
  EXPECT_EQ(captions(), QStringList({"Hinweis"}));
  EXPECT_EQ(lastText(), u"Noch kein Datensatz in Tabelle VORLAGEN vorhanden !"_qs);
  // Browse mode after set-up.
  EXPECT_EQ(textOf("TXT11"), u"311"_qs);
  EXPECT_TRUE(ticked("RDB1") && ticked("RDB3"));
  EXPECT_TRUE(on("PSHNEU") && on("PSHCANCEL"));
  for (const char* off : {"PSHSAVE", "PSHDEL", "PSHWAHL", "PSHOK", "CHK1", "CHK3"}) EXPECT_FALSE(on(off)) << off;
  EXPECT_TRUE(qobject_cast<QLineEdit*>(ctl("SLE1"))->isReadOnly());
  EXPECT_EQ(desktop::helpOf(&w).file, u"VAZorez.chm"_qs);
  EXPECT_EQ(desktop::helpOf(&w).topic, u"Vorlagen"_qs);
  // Cleared so that the checks after saving see only the boxes the save showed.
  test::boxes().clear();

  click("PSHNEU");
  EXPECT_TRUE(w.neu());
  EXPECT_FALSE(qobject_cast<QLineEdit*>(ctl("SLE1"))->isReadOnly());
  EXPECT_TRUE(on("PSHWAHL"));
  type("SLE1", QStringLiteral("Niederschrift Teil 1"));
  // A description alone does not enable saving; file name and position are needed too.
  EXPECT_FALSE(on("PSHSAVE"));
  type("SLE2", QStringLiteral("N311.dotx"));
  type("SLE3", QStringLiteral("5"));
  EXPECT_TRUE(on("PSHSAVE"));
  test::screenshot(&w, QStringLiteral("VORL_WND"));
  click("PSHSAVE");
  // On failure the streamed text tells which box appeared.
  EXPECT_TRUE(captions().isEmpty()) << lastText().toStdString();
  // Code 311 is stored as FACHB "3" and ART "11", and the typed position "5" is stored padded as
  // "05".
  EXPECT_EQ(records(), QStringList({"Niederschrift Teil 1|N311.dotx|3|11|05"}));
  // A good save returns the window to browse mode, with the new entry as the only row.
  EXPECT_FALSE(w.neu() || w.edit());
  ASSERT_EQ(w.listView()->topLevelItemCount(), 1);
  EXPECT_EQ(w.listView()->topLevelItem(0)->text(0), u"Niederschrift Teil 1"_qs);
  EXPECT_FALSE(on("PSHSAVE"));
}

// With no entry yet, choosing "Teil 2" (or another trade, kind or part)
// repeats no box, and the first "Neu" starts the entry at once.
TEST_F(Vorlagenfenster, AChoiceOnAnEmptyTableKeepsNeuReady) {
  VORL_WND& w = open();
  ASSERT_EQ(lastText(), u"Noch kein Datensatz in Tabelle VORLAGEN vorhanden !"_qs);
  // Each choice changes the code over the still-empty table and must neither show a box nor
  // disable "Neu".
  for (const char* choice : {"RDB2", "RDB4", "RDB1"}) {
    test::boxes().clear();
    click(choice);
    EXPECT_TRUE(captions().isEmpty()) << choice << ": " << lastText().toStdString();
    EXPECT_TRUE(on("PSHNEU")) << choice;
  }
  click("RDB2");
  test::boxes().clear();
  click("PSHNEU");
  EXPECT_TRUE(w.neu());
  EXPECT_TRUE(captions().isEmpty()) << lastText().toStdString();
  // After the loop RDB1 and RDB4 are ticked; RDB2 then gives part 2 and kind 2, so "322".
  EXPECT_EQ(textOf("TXT11"), u"322"_qs);  // part 2, the kind last chosen
}

TEST_F(Vorlagenfenster, RefusedEntriesWriteNothing) {
  struct Case {
    const char* datei;
    const char* pos;
    const char* caption;
    const char* text;
  } cases[] = {
      {"N311.dotx", "0", "Fehler", "Alle Felder müssen gefüllt sein !"},
      {"N311.dotx", "00", "Fehler", "Alle Felder müssen gefüllt sein !"},
      {"Vorlage", "1", "Dateiname", "nicht zulässiges Zeichen ! im Dateinamen !"},
      {"Vor-lage.dotx", "1", "Dateiname", "nicht zulässiges Zeichen - im Dateinamen !"},
      {"../Formular/N311.dotx", "1", "Dateiname", "nicht zulässiges Zeichen / im Dateinamen !"},
      // Error boxes without a caption of their own read "Fehler", as every error box of the system.
      {"Fehlt.dotx", "1", "Fehler", "Diese Winword-Datei ist noch nicht vorhanden !\r\nBitte erstellen Sie diese zuerst mit Winword !"},
      {"Alt.dot", "1", "Fehler", "liegt im alten Word-Format (.doc/.dot) vor"},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.datei);
    // Each case starts a fresh entry, because PSHCANCEL at the end of the previous case abandoned
    // it.
    click("PSHNEU");
    type("SLE1", QStringLiteral("Eintrag"));
    type("SLE2", QString::fromLatin1(c.datei));
    type("SLE3", QString::fromLatin1(c.pos));
    test::boxes().clear();
    click("PSHSAVE");
    // Exactly one box per refusal; contains() is used because some box texts carry more around the
    // quoted part.
    ASSERT_EQ(captions().size(), 1);
    EXPECT_EQ(captions().first(), QString::fromLatin1(c.caption));
    EXPECT_TRUE(lastText().contains(QString::fromUtf8(c.text))) << lastText().toStdString();
    EXPECT_TRUE(records().isEmpty());
    // Called directly: in edit or new mode the first cancel only abandons the entry and does not
    // close the window.
    wnd->PSHCANCEL();
  }
  // Blanks in a name are accepted.
  click("PSHNEU");
  type("SLE1", QStringLiteral("Eintrag"));
  type("SLE2", QStringLiteral("a b.dotx"));
  type("SLE3", QStringLiteral("1"));
  test::boxes().clear();
  click("PSHSAVE");
  // The blank in the name passes; the stored code is 311 with position "1" padded to "01".
  EXPECT_EQ(records(), QStringList({"Eintrag|a b.dotx|3|11|01"}));
}

TEST_F(Vorlagenfenster, CodeFromTheRadioButtons) {
  eintraege({{"A", "N311.dotx", "3", "11", "01"}});
  VORL_WND& w = open();
  click("PSHNEU");
  type("SLE3", QStringLiteral("7"));
  // The position typed as "7" is reset to "01" when the part changes.
  click("RDB2");  // in new mode the list stays; the typed position goes
  EXPECT_EQ(textOf("TXT11"), u"321"_qs);
  EXPECT_EQ(textOf("SLE3"), u"01"_qs);
  // CHK1 is enabled only for part 2 with the certificate kind: off at 321, on at 322, off again at
  // 312.
  EXPECT_FALSE(on("CHK1"));
  click("RDB4");
  EXPECT_EQ(textOf("TXT11"), u"322"_qs);
  EXPECT_TRUE(on("CHK1"));
  click("CHK1");
  EXPECT_EQ(textOf("TXT11"), u"323"_qs);
  // The choice is the code followed by the position: "323" and "01".
  EXPECT_EQ(w.auswahl(), u"32301"_qs);
  // Back to part 1 while RDB4 stays ticked, so 312, and CHK1 is unticked as well as disabled.
  click("RDB1");
  EXPECT_EQ(textOf("TXT11"), u"312"_qs);
  EXPECT_FALSE(on("CHK1"));
  EXPECT_FALSE(ticked("CHK1"));
  EXPECT_TRUE(w.neu());
  // In browse mode every change refreshes the list.
  wnd->PSHCANCEL();
  test::boxes().clear();
  click("RDB3");
  EXPECT_EQ(textOf("TXT11"), u"311"_qs);
  EXPECT_EQ(w.listView()->topLevelItemCount(), 1);
  // Code 312 has no entry here.
  click("RDB4");
  // A choice without entries says so in the list, not in a box.
  EXPECT_TRUE(captions().isEmpty()) << lastText().toStdString();
  ASSERT_EQ(w.listView()->topLevelItemCount(), 1);
  EXPECT_EQ(w.listView()->topLevelItem(0)->text(0), u"Kein Datensatz mit dem gewählten Begriff in Tabelle VORLAGEN vorhanden !"_qs);
  EXPECT_FALSE(w.listView()->isEnabled());
  // With CHK2 the list no longer filters by the chosen code, so the one 311 entry shows again.
  click("CHK2");  // all codes, by position
  EXPECT_EQ(w.listView()->topLevelItemCount(), 1);
}

TEST_F(Vorlagenfenster, DuplicateCodeRefusedWhenNewAndAskedWhenEdited) {
  // A holds code 311 at position 02, B holds 312 at position 01.
  eintraege({{"A", "N311.dotx", "3", "11", "02"}, {"B", "Z312.dotx", "3", "12", "01"}});
  VORL_WND& w = open();
  click("PSHNEU");
  type("SLE1", QStringLiteral("C"));
  type("SLE2", QStringLiteral("N311.dotx"));
  // C shares code 311 and the file N311.dotx with A, and saving it is refused with no record
  // written.
  type("SLE3", QStringLiteral("3"));
  test::boxes().clear();
  click("PSHSAVE");
  EXPECT_EQ(lastText(), u"Für diesen Fachbereich ist bereits ein solches Dokument gespeichert!"_qs);
  EXPECT_EQ(records().size(), 2);

  // Load B (certificate, part 1) and turn it into a record: asked, and after Yes saved.
  wnd->PSHCANCEL();
  // Code 312 lists only B.
  click("RDB4");
  ASSERT_EQ(w.listView()->topLevelItemCount(), 1);
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  EXPECT_TRUE(w.edit());
  EXPECT_EQ(textOf("SLE1"), u"B"_qs);
  EXPECT_FALSE(on("CHK1"));  // ART "12": not enabled until part 2 and certificate
  // Moves B to code 311, where A already sits, so saving asks before it writes.
  click("RDB3");
  EXPECT_EQ(textOf("TXT11"), u"311"_qs);
  type("SLE1", QStringLiteral("B neu"));
  test::boxes().clear();
  // On No nothing is written and the window stays in edit mode.
  test::boxes().answer(desktop::No);
  click("PSHSAVE");
  EXPECT_EQ(captions(), QStringList({"Hinweis"}));
  EXPECT_EQ(records()[1], u"B|Z312.dotx|3|12|01"_qs);
  EXPECT_TRUE(w.edit());
  // records() trims, so the trailing blank does not show in the comparison below.
  type("SLE1", QStringLiteral("B neu "));
  test::boxes().answer(desktop::Yes);
  click("PSHSAVE");
  // B's record is rewritten in place with code 311 and its position 01; A is untouched.
  EXPECT_EQ(records(), QStringList({"A|N311.dotx|3|11|02", "B neu|Z312.dotx|3|11|01"}));
}

TEST_F(Vorlagenfenster, DeletingAsksAndKeepsTheFile) {
  eintraege({{"Alt", "N311.dotx", "3", "11", "01"}, {"Bleibt", "Z312.dotx", "3", "12", "01"}});
  VORL_WND& w = open();
  // Loads the first row, "Alt".
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  test::boxes().answer(desktop::No);
  // The question names the description, not the file; after No both records remain.
  click("PSHDEL");
  EXPECT_EQ(lastText(), u"Soll die Datei Alt wirklich gelöscht werden ?"_qs);
  EXPECT_EQ(records().size(), 2);
  test::boxes().answer(desktop::Yes);
  click("PSHDEL");
  // No "*"-marked row remains, so the deleted record is gone from the table.
  EXPECT_EQ(records(), QStringList({"Bleibt|Z312.dotx|3|12|01"}));
  // Deleting the entry leaves its Word file on disk.
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Formular/N311.dotx"))));
  EXPECT_FALSE(w.edit());
}

TEST_F(Vorlagenfenster, TextTakeoverKeepsTheShownEntryForTheNewOne) {
  eintraege({{"Vorbild", "N311.dotx", "3", "11", "04"}});
  VORL_WND& w = open();
  // The takeover box is enabled only once an entry is loaded.
  EXPECT_FALSE(on("CHK3"));
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  EXPECT_TRUE(on("CHK3"));
  click("CHK3");
  click("PSHNEU");
  EXPECT_TRUE(w.neu());
  EXPECT_EQ(textOf("SLE1"), u"Vorbild"_qs);
  EXPECT_EQ(textOf("SLE2"), u"N311.dotx"_qs);
  EXPECT_EQ(textOf("SLE3"), u"04"_qs);
  type("SLE1", QStringLiteral("Nachbild"));
  click("RDB4");  // another code, so that the new entry is not refused as a duplicate
  click("PSHSAVE");
  // The new record keeps file and position "04" from the shown entry but gets code 312 from RDB1
  // with RDB4.
  EXPECT_EQ(records(), QStringList({"Vorbild|N311.dotx|3|11|04", "Nachbild|N311.dotx|3|12|04"}));
  // Every save unticks and disables the box.
  EXPECT_FALSE(ticked("CHK3"));
  EXPECT_FALSE(on("CHK3"));
}

TEST_F(Vorlagenfenster, BeendenFirstAbandonsTheEntryThenCloses) {
  eintraege({{"A", "N311.dotx", "3", "11", "01"}});
  VORL_WND& w = open();
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  ASSERT_TRUE(w.edit());
  // The first "Beenden" only abandons the loaded entry and clears the fields; the second closes
  // the window.
  click("PSHCANCEL");
  EXPECT_FALSE(w.isEnded());
  EXPECT_FALSE(w.edit());
  EXPECT_TRUE(on("PSHNEU"));
  EXPECT_TRUE(textOf("SLE1").isEmpty());
  click("PSHCANCEL");
  EXPECT_TRUE(w.isEnded());
}

TEST_F(Vorlagenfenster, AnotherWorkstationPackingBetweenLoadAndSaveWritesNothing) {
  eintraege({{"Erst", "N311.dotx", "3", "11", "01"}, {"Zweit", "N311.dotx", "3", "11", "02"}});
  VORL_WND& w = open();
  // Row 1 of the list is record 2 of the table.
  w.LISTVIEWMOUSEBUTTONDOWN(1);  // "Zweit", record 2
  ASSERT_EQ(textOf("SLE1"), u"Zweit"_qs);
  {
    // Another workstation deletes "Erst" and packs: "Zweit" becomes record 1.
    QProcess other;
    // A separate process stands in for the other workstation; the index kind passed matches the
    // driver the tests use, and "1" is the record it deletes before packing.
    other.start(QStringLiteral(QV_XBASE_HELPER),
                {QStringLiteral("delete-pack"), tabelle(),
                 defaultXbaseDriver() == xbase::Driver::Ntx ? QStringLiteral("NTX") : QStringLiteral("CDX"), QStringLiteral("1")});
    // Waits up to 30 seconds; the helper reports "done" on its standard output when the pack is
    // complete.
    ASSERT_TRUE(other.waitForFinished(30000));
    ASSERT_EQ(other.readAllStandardOutput().trimmed(), "done");
  }
  // The window still holds record number 2, which no longer exists after the pack.
  type("SLE1", QStringLiteral("Zweit geändert"));
  test::boxes().clear();
  click("PSHSAVE");
  EXPECT_EQ(captions(), QStringList({"Hinweis"}));
  EXPECT_TRUE(lastText().startsWith(u"Der Eintrag wurde inzwischen an einem anderen Arbeitsplatz geändert oder gelöscht."_qs));
  // Nothing was written: the packed record 1 still reads "Zweit" with position 02.
  EXPECT_EQ(records(), QStringList({"Zweit|N311.dotx|3|11|02"}));
  EXPECT_EQ(w.liste().size(), 1);  // the list was loaded anew
  EXPECT_FALSE(w.edit());

  // The same for a deletion after another workstation changed the entry.
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  {
    // The handle is closed at the end of the block, so the changed description is on disk before
    // the delete.
    auto t = xbase::Table::open(tabelle(), xbase::OpenOptions{defaultXbaseDriver(), true, false});
    ASSERT_TRUE(t);
    t->goTo(1);
    ASSERT_TRUE(t->putString(QStringLiteral("BEGRIFF"), QStringLiteral("Anders")));
  }
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  click("PSHDEL");
  // "Anfrage" is the delete question; the "Hinweis" box then reports the change and nothing is
  // deleted.
  EXPECT_EQ(captions(), QStringList({"Anfrage", "Hinweis"}));
  EXPECT_EQ(records(), QStringList({"Anders|N311.dotx|3|11|02"}));
}

TEST_F(Vorlagenfenster, DescriptionNamesOneEntry) {
  eintraege({{"Erst", "N311.dotx", "3", "11", "01"}, {"Zweit", "N311.dotx", "3", "11", "02"}});
  VORL_WND& w = open();
  click("PSHNEU");
  // The surrounding blanks do not help: " Erst " is refused as the description "Erst" already
  // taken.
  type("SLE1", QStringLiteral(" Erst "));
  // Called by hand because setText moves no focus.
  w.EDITFOCUSCHANGE(ctl("SLE1"), false);
  EXPECT_EQ(lastText(), u"Der Begriff Erst ist bereits vergeben !"_qs);
  // The refused description is cleared, which leaves saving disabled.
  EXPECT_TRUE(textOf("SLE1").isEmpty());
  EXPECT_FALSE(on("PSHSAVE"));
  // The loaded entry keeps its own description.
  test::boxes().clear();
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  // Loading "Erst" and leaving its own description raises no box.
  w.EDITFOCUSCHANGE(ctl("SLE1"), false);
  EXPECT_TRUE(captions().isEmpty());
  // Taking the other entry's description is refused.
  type("SLE1", QStringLiteral("Zweit"));
  w.EDITFOCUSCHANGE(ctl("SLE1"), false);
  EXPECT_EQ(captions(), QStringList({"Fehler"}));
}

TEST_F(Vorlagenfenster, ClicksFilesAndOpening) {
  eintraege({{"Fehlende Datei", "Weg.dotx", "3", "11", "01"}, {"Da", "N311.dotx", "3", "11", "02"}});
  VORL_WND& w = open();
  // -1 stands for a click below the rows.
  w.LISTVIEWMOUSEBUTTONDOWN(-1);
  EXPECT_EQ(lastText(), u"Warum klicken Sie in ein leeres Feld ?"_qs);
  // A missing file still loads the entry, with a note, but leaves OK disabled.
  w.LISTVIEWMOUSEBUTTONDOWN(0);
  EXPECT_EQ(lastText(), u"Diese Winword-Datei steht Ihnen nicht zur Verfügung !\r\nKontaktieren Sie den Administrator !"_qs);
  EXPECT_FALSE(on("PSHOK"));
  EXPECT_TRUE(on("PSHDEL"));  // a missing file never blocks loading or deleting
  w.LISTVIEWMOUSEBUTTONDOWN(1);
  EXPECT_TRUE(on("PSHOK"));
  QString opened;
  // The hook records the path instead of opening the file; setOpenHook returns the previous hook,
  // which is put back right after.
  auto previous = os::setOpenHook([&](const QString& path) { opened = path; return true; });
  click("PSHOK");
  os::setOpenHook(previous);
  // Only the file name is compared, since the directory comes from the fixture.
  EXPECT_EQ(QFileInfo(opened).fileName(), u"N311.dotx"_qs);

  // A file picked elsewhere: only its name is kept, and saving finds no such template.
  test::boxes().clear();
  // Supplies the path the file dialog returns.
  test::boxes().answerFile(QStringLiteral("/anderswo/Fremd.dotx"));
  click("PSHWAHL");
  EXPECT_EQ(test::boxes().shown().first().caption, u"Vorlagen-Pfad auswählen"_qs);
  // The first choice of the dialog shows templates and Word documents alike.
  const QString firstFilter = test::boxes().shown().first().filter.section(u";;"_qs, 0, 0);
  for (const char* pattern : {"*.dotx", "*.dotm", "*.docx", "*.DOCX"})
    EXPECT_TRUE(firstFilter.contains(QLatin1String(pattern))) << pattern << " " << firstFilter.toStdString();
  // Only the file name of the picked path is kept.
  EXPECT_EQ(textOf("SLE2"), u"Fremd.dotx"_qs);
  click("PSHSAVE");
  EXPECT_TRUE(lastText().startsWith(u"Diese Winword-Datei ist noch nicht vorhanden !"_qs));
  // The refused save leaves record 2 as it was.
  EXPECT_EQ(records()[1], u"Da|N311.dotx|3|11|02"_qs);
}

} // namespace

// "Zeugnis" and "nicht bestanden" chosen with the mouse where the table has
// no entry for the code: no box comes in between, the list says it, and the
// next click on "Neu" starts the entry.
TEST_F(Vorlagenfenster, NeuRightAfterAChoiceWithoutEntries) {
  // Entries exist for 311 and 322 only.
  eintraege({{"A", "N311.dotx", "3", "11", "01"}, {"C", "Z322.dotx", "3", "22", "01"}});
  struct Case {
    const char* name;
    QStringList clicks;
    const char* code;
  } cases[] = {
      {"Zeugnis", {"RDB4"}, "312"},
      {"nicht bestanden", {"RDB2", "RDB4", "CHK1"}, "323"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VORL_WND& w = open();
    // Shown modeless so that real mouse events reach the widgets.
    w.SHOW(desktop::Dialog::Modeless);
    test::boxes().clear();
    for (const QString& name : c.clicks) {
      QWidget* b = ctl(name.toLatin1().constData());
      // The click at x 4, half height, lands at the left edge, where the round or square indicator
      // sits.
      QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
    }
    EXPECT_EQ(textOf("TXT11"), QString::fromLatin1(c.code));
    EXPECT_TRUE(captions().isEmpty()) << lastText().toStdString();
    ASSERT_EQ(w.listView()->topLevelItemCount(), 1);
    EXPECT_EQ(w.listView()->topLevelItem(0)->text(0),
              u"Kein Datensatz mit dem gewählten Begriff in Tabelle VORLAGEN vorhanden !"_qs);
    EXPECT_FALSE(w.listView()->isEnabled());
    // The note is read whole in the house font (DejaVu Sans): no row of the
    // list, nor anything else of the window, is cut.
    const QStringList faults = desktop::layoutFaults(&w);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    QWidget* neu = ctl("PSHNEU");
    // "Neu" is clicked in its centre, as a user would.
    QTest::mouseClick(neu, Qt::LeftButton, {}, neu->rect().center());
    EXPECT_TRUE(w.neu());
    EXPECT_FALSE(qobject_cast<QLineEdit*>(ctl("SLE1"))->isReadOnly());
    EXPECT_EQ(textOf("TXT11"), QString::fromLatin1(c.code));
    EXPECT_TRUE(captions().isEmpty()) << lastText().toStdString();
    // Destroys the window before the next case opens a new one.
    wnd.reset();
  }
}
