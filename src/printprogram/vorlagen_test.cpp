// Choice of the template by trade, part and form kind.
#include "printprogram/druck_testing.h"
#include "printprogram/vorlagen.h"

using namespace qv;
using namespace qv::druck_testing;

namespace {

// Runs on the DruckDaten fixture unchanged; vorlage, eintraege, captions, lastText, tabelle and
// dir come from it.
class Vorlagenwahl : public DruckDaten {};

// No entries are written, so the lookup stops at the empty-table notice before any key is built.
TEST_F(Vorlagenwahl, EmptyTableSaysSoAndGivesNothing) {
  EXPECT_EQ(VORLAGEN(nullptr, true, true, true), QString());
  EXPECT_EQ(captions(), QStringList({"Hinweis"}));
  EXPECT_EQ(lastText(), u"Noch kein Datensatz in Tabelle VORLAGEN vorhanden !"_qs);
}

TEST_F(Vorlagenwahl, KeyOfTradePartAndKind) {
  vorlage(QStringLiteral("Z322.dotx"), QStringLiteral("zeugnis322"));
  vorlage(QStringLiteral("Z323.dotx"), QStringLiteral("zeugnis323"));
  vorlage(QStringLiteral("Z322b.dotx"), QStringLiteral("zeugnis322"));
  vorlage(QStringLiteral("N321.dotx"), QStringLiteral("zeugnis322"));
  vorlage(QStringLiteral("Z312.dotx"), QStringLiteral("zeugnis322"));
  // Entry fields in order: caption, file name, trade, part and kind digits, list position. The
  // first and third entries share key "322", and the first has trailing blanks after its file
  // name.
  eintraege({{"Zeugnis bestanden", "Z322.dotx   ", "3", "22", "01"},
             {"Zeugnis nicht bestanden", "Z323.dotx", "3", "23", "02"},
             {"zweites mit gleichem Schlüssel", "Z322b.dotx", "3", "22", "03"},
             {"Niederschrift", "N321.dotx", "3", "21", "04"},
             {"Teil 1", "Z312.dotx", "3", "12", "05"}});
  struct Case {
    bool zeugnis, qv, bestanden;
    const char* expected;
  } cases[] = {
      {true, true, true, "Z322.dotx"},     // the lower record number wins; trailing blanks go
      {true, true, false, "Z323.dotx"},    // failed part 2: its own certificate
      {false, true, false, "N321.dotx"},   // a record whatever the pass flag says
      {true, false, false, "Z312.dotx"},   // part 1: "12" whatever the pass flag says
      {true, false, true, "Z312.dotx"},
  };
  // The boxes are cleared per case, so the empty-captions check sees only that call's boxes; a
  // successful lookup shows none.
  for (const Case& c : cases) {
    test::boxes().clear();
    EXPECT_EQ(VORLAGEN(nullptr, c.zeugnis, c.qv, c.bestanden), QString::fromLatin1(c.expected));
    EXPECT_TRUE(captions().isEmpty());
  }
  // After every call the global table slot is reset, whether or not an entry was found.
  EXPECT_FALSE(G().GOVORLAGEN);  // closed after every call
}

TEST_F(Vorlagenwahl, MissingEntryNamesTheKind) {
  vorlage(QStringLiteral("Z322.dotx"), QStringLiteral("zeugnis322"));
  // The second entry has kind "23" but trade "4", so key "323" for the fixture's trade "3" finds
  // nothing, because trade and kind are compared together.
  eintraege({{"Zeugnis", "Z322.dotx", "3", "22", "01"}, {"anderer Beruf", "Z322.dotx", "4", "23", "02"}});
  EXPECT_EQ(VORLAGEN(nullptr, true, true, false), QString());
  // The trade is shown by its name from the trade list, and the kind text for a failed part 2
  // begins with a blank, which yields the two blanks after "Teil 2".
  EXPECT_EQ(lastText(), u"Für den Fachbereich Informations- und Telekommunikationstechnik ist für die Druckart\r\n"
                        u"Teil 2  Zeugnis (nicht bestanden)\r\nkeine Vorlagen-Datei vorhanden !"_qs);
  // A part 1 certificate looks for key "312", which no entry holds.
  EXPECT_EQ(VORLAGEN(nullptr, true, false, false), QString());
  EXPECT_TRUE(lastText().contains(u"Teil 1 Zeugnis\r\n"_qs));
}

TEST_F(Vorlagenwahl, AFileThatCannotServeStopsTheRunBeforeItStarts) {
  vorlage(QStringLiteral("Gut.dotx"), QStringLiteral("zeugnis322"));
  {
    // A .dotx file whose content is plain text, so opening it as a document fails with the package
    // error below.
    QFile f(dir.filePath(QStringLiteral("Formular/Kaputt.dotx")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kein Paket");
    // An old-format file without a .dotx twin beside it yet, so its entry is refused with the
    // old-format text.
    QFile old(dir.filePath(QStringLiteral("Formular/Alt.dot")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  }
  struct Case {
    const char* datei;
    const char* message;
  } cases[] = {
      {"Fehlt.dotx", "Kann die Dokumentenvorlage \r\nFehlt.dotx\r\nnicht finden. Abbruch!"},
      {"../Formular/Gut.dotx", "Kann die Dokumentenvorlage \r\n../Formular/Gut.dotx\r\nnicht finden. Abbruch!"},
      {"..\\Gut.dotx", "Kann die Dokumentenvorlage \r\n..\\Gut.dotx\r\nnicht finden. Abbruch!"},
      {"Alt.dot", "im alten Word-Format (.doc/.dot) vor"},
      {"Kaputt.dotx", "kein ZIP-Paket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.datei);
    // The table is recreated for each case, so the single entry written below is the only record
    // and the first hit.
    QFile::remove(tabelle());
    ASSERT_TRUE(VORLAGEN_ANLEGEN(dir.path()));
    eintraege({{"Zeugnis", QString::fromLatin1(c.datei), "3", "22", "01"}});
    test::boxes().clear();
    EXPECT_EQ(VORLAGEN(nullptr, true, true, true), QString());
    EXPECT_EQ(captions(), QStringList({"Fehler"}));
    EXPECT_TRUE(lastText().contains(QString::fromLatin1(c.message))) << lastText().toStdString();
    // A missing template's box says where the templates are looked for.
    if (QByteArray(c.message).startsWith("Kann")) {
      EXPECT_TRUE(lastText().endsWith(u"Die Vorlagen liegen im Ordner "_qs +
                                      QDir::toNativeSeparators(dir.filePath(QStringLiteral("Formular/")))))
          << lastText().toStdString();
    }
  }
  // An old-format entry whose ".dotx" twin lies beside it is served by the twin.
  vorlage(QStringLiteral("Alt.dotx"), QStringLiteral("zeugnis322"));
  QFile::remove(tabelle());
  ASSERT_TRUE(VORLAGEN_ANLEGEN(dir.path()));
  eintraege({{"Zeugnis", "Alt.dot", "3", "22", "01"}});
  EXPECT_EQ(VORLAGEN(nullptr, true, true, true), u"Alt.dotx"_qs);
}

TEST_F(Vorlagenwahl, ADeletedEntryServesNoMore) {
  vorlage(QStringLiteral("A.dotx"), QStringLiteral("zeugnis322"));
  vorlage(QStringLiteral("B.dotx"), QStringLiteral("zeugnis322"));
  // The trailing true writes the first entry marked deleted, so the scan skips it, and the second
  // entry with the same key answers.
  eintraege({{"alt", "A.dotx", "3", "22", "01", true}, {"neu", "B.dotx", "3", "22", "02"}});
  EXPECT_EQ(VORLAGEN(nullptr, true, true, true), u"B.dotx"_qs);
}

} // namespace
