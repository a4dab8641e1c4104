// The Word facade over our document layer.
#include "platform/os/process.h"
#include "printprogram/druck_testing.h"
#include "printprogram/vba_word.h"
#include "platform/os/datagate.h"
#include "testsupport/colleague.h"

#include <QProcess>

using namespace qv;
using namespace qv::druck_testing;

namespace {

class WordFassade : public DruckDaten {};

TEST(WordMasse, CentimetresToPoints) {
  EXPECT_DOUBLE_EQ(CENTIMETERSTOPOINTS(1.5), 42.519675);
  EXPECT_DOUBLE_EQ(CENTIMETERSTOPOINTS(1.0), 28.34645);
}

TEST_F(WordFassade, MissingBaseDocumentIsOfferedNew) {
  const QString base = dir.filePath(QStringLiteral("Formular/Start.dot"));
  test::boxes().answer(desktop::No);
  EXPECT_FALSE(OPENWORD(nullptr, base));
  ASSERT_EQ(captions(), QStringList({"Microsoft-Word"}));
  EXPECT_EQ(lastText(), u"die Datei\r\n"_qs + base + u"\r\nkonnte nicht gefunden werden.\r\n\r\nSoll diese Datei neu angelegt werden ?"_qs);

  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  auto word = OPENWORD(nullptr, base);
  ASSERT_TRUE(word);
  EXPECT_EQ(word->DOCCOUNT(), 1);
  // "Ja" made the start document (the old name's twin), so the next run asks
  // nothing and opens it.
  EXPECT_TRUE(QFileInfo::exists(base + u'x'));
  EXPECT_EQ(captions(), QStringList({"Microsoft-Word"}));
  test::boxes().clear();
  EXPECT_TRUE(OPENWORD(nullptr, base));
  EXPECT_TRUE(captions().isEmpty());
  // The file is a template as Word expects it by its ending.
  QProcess zip;
  zip.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                        QStringLiteral("import sys, zipfile; "
                                                       "print(zipfile.ZipFile(sys.argv[1]).read('[Content_Types].xml').decode())"),
                                        base + u'x'});
  ASSERT_TRUE(zip.waitForFinished(30000));
  const QString types = QString::fromUtf8(zip.readAllStandardOutput());
  EXPECT_TRUE(types.contains(QStringLiteral("wordprocessingml.template.main+xml"))) << types.toStdString();
  // An empty name gives a blank document without a question.
  test::boxes().clear();
  EXPECT_TRUE(OPENWORD(nullptr, QString()));
  EXPECT_TRUE(captions().isEmpty());
}

TEST_F(WordFassade, OldFormatBaseIsReadOnlyThroughItsTwin) {
  const QString base = dir.filePath(QStringLiteral("Formular/Start.dot"));
  {
    QFile f(base);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  }
  EXPECT_FALSE(OPENWORD(nullptr, base));
  EXPECT_EQ(captions(), QStringList({"Word-Information"}));
  EXPECT_TRUE(lastText().startsWith(u"Die Datei "_qs + QDir::toNativeSeparators(base) + u" liegt im alten Word-Format"_qs));

  vorlage(QStringLiteral("Start.dotx"), QStringLiteral("zeugnis322"));
  test::boxes().clear();
  auto word = OPENWORD(nullptr, base);
  ASSERT_TRUE(word);
  EXPECT_TRUE(word->TEXTMARKEPRUEFEN(QStringLiteral("note0")));
  EXPECT_TRUE(captions().isEmpty());
}

// The header of an inserted file that stays behind is sent to the start
// document the run opens: the macro template when that is the one.
TEST_F(WordFassade, TheHeaderWarningNamesTheStartDocumentOpened) {
  const auto writeZip = [&](const QString& name, const char* folder, std::map<std::string, QByteArray> extra) {
    QFile f(dir.filePath(QStringLiteral("Formular/") + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(word::testing::zipFolder(QStringLiteral(QV_WORD_TESTDATA_DIR "/") + QLatin1String(folder), extra));
  };
  writeZip(QStringLiteral("Start.dotm"), "basis", {{"word/vbaProject.bin", QByteArray(64, 'M')}});
  writeZip(QStringLiteral("Kopf.docx"), "kopfzeile", {{"word/media/logo.png", word::testing::pngBytes()}});
  const struct {
    QString base;   // what the run opens ("" without "Druck Vorlage")
    QString start;  // the start document of the run
    const char* named;
  } cases[] = {{dir.filePath(QStringLiteral("Formular/Start.dotm")), QStringLiteral("Start.dot"), "„Start.dotm“"},
               {QString(), QStringLiteral("Start.dotm"), "„Start.dotm“"},
               {QString(), QStringLiteral("Start.dot"), "„Start.dot“"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start.toStdString() + (c.base.isEmpty() ? " blank" : " opened"));
    test::boxes().clear();
    auto word = OPENWORD(nullptr, c.base);
    ASSERT_TRUE(word);
    word->STARTDOKUMENT(c.start);
    word->INSERTFILE(dir.filePath(QStringLiteral("Formular/Kopf.docx")));
    ASSERT_EQ(captions(), QStringList({"Word-Information"}));
    EXPECT_TRUE(lastText().contains(u"Kopf- und Fußzeilen gehören in das Startdokument "_qs + QString::fromUtf8(c.named)))
        << lastText().toStdString();
  }
}

// A save onto a colleague's link answers false with the gate's sentence (not
// an empty text, which means "taken, pick another name"), and nothing is
// written where the link points.
TEST_F(WordFassade, SavingOntoALinkNamesTheLink) {
  if (!test::colleagueAvailable()) GTEST_SKIP() << "needs root to act as a colleague";
  os::setDataRootProvider([] { return G().GCDATENPFAD; });
  auto word = OPENWORD(nullptr, QString());
  ASSERT_TRUE(word);
  word->TYPETEXT(QStringLiteral("Inhalt"));
  QTemporaryDir privat;
  const QString own = privat.filePath(QStringLiteral("eigen.docx"));
  test::writeFile(own, "privat");
  const QString temp = dir.filePath(QStringLiteral("Temp"));
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::ExeOther));
  ASSERT_TRUE(test::shareFolder(temp));
  ASSERT_TRUE(test::plantLinkAsColleague(own, temp + QStringLiteral("/Brief.docx")));
  EXPECT_FALSE(word->SAVEAS(temp + QStringLiteral("/Brief.docx")));
  EXPECT_TRUE(word->LETZTERFEHLER().contains(QStringLiteral("Verknüpfung")) &&
              word->LETZTERFEHLER().contains(QStringLiteral("Brief.docx")))
      << word->LETZTERFEHLER().toStdString();
  EXPECT_EQ(test::readFile(own), "privat");
  EXPECT_TRUE(QFileInfo(temp + QStringLiteral("/Brief.docx")).isSymLink());
}

// A start document with foreign chunks (altChunk) loses them when it is
// read; the run names that for the start document as for an inserted file,
// once per file.
TEST_F(WordFassade, WhatTheStartDocumentLostIsNamed) {
  {
    QFile f(dir.filePath(QStringLiteral("Formular/Fremd.dotx")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(word::testing::zipFolder(QStringLiteral(QV_WORD_TESTDATA_DIR "/fremdbezug"),
                                     {{"word/media/image1.png", word::testing::pngBytes()}}));
  }
  const QString start = dir.filePath(QStringLiteral("Formular/Fremd.dotx"));
  test::boxes().clear();
  auto word = OPENWORD(nullptr, start);
  ASSERT_TRUE(word);
  ASSERT_EQ(captions(), QStringList({"Word-Information"}));
  EXPECT_EQ(lastText(), u"Aus der Datei "_qs + QDir::toNativeSeparators(start) +
                            u" konnte nicht alles übernommen werden:\r\neingebettete Fremdinhalte (altChunk)"_qs);
  // Inserted in the same run, the file is not named twice.
  word->INSERTFILE(start);
  EXPECT_EQ(captions(), QStringList({"Word-Information"}));
}

TEST_F(WordFassade, SavingNeverOverwritesAndReportsWhatFails) {
  auto word = OPENWORD(nullptr, QString());
  ASSERT_TRUE(word);
  word->TYPETEXT(QStringLiteral("Inhalt"));
  const QString temp = dir.filePath(QStringLiteral("Temp/"));
  const QString existing = temp + QStringLiteral("Vorhanden.DOCX");
  test::writeFile(existing, "alte Bytes");
  // A name ending in ".DOC" is written as ".DOCX" all the same.
  EXPECT_FALSE(word->SAVEAS(temp + QStringLiteral("Vorhanden.DOC")));
  EXPECT_EQ(test::readFile(existing), "alte Bytes");
  EXPECT_TRUE(captions().isEmpty());

  EXPECT_TRUE(word->SAVEAS(temp + QStringLiteral("Neu.DOC")));
  EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("Neu.DOCX")));
  EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("Neu.DOC")));
  EXPECT_EQ(word->DOKUMENTNAME(), u"Neu.DOCX"_qs);
  EXPECT_EQ(word->DOKUMENTNAME(true), QDir::toNativeSeparators(temp + QStringLiteral("Neu.DOCX")));

  EXPECT_FALSE(word->SAVEAS(dir.filePath(QStringLiteral("gibtsnicht/X.docx"))));
  EXPECT_EQ(captions(), QStringList({"Word-Information"}));
  EXPECT_TRUE(lastText().contains(u"konnte nicht gespeichert werden"_qs));
  EXPECT_EQ(word->DOKUMENTNAME(), u"Neu.DOCX"_qs);

  // The finished document is shown as a document, never started as a program.
  QString opened;
  auto previous = os::setOpenHook([&](const QString& path) { opened = path; return true; });
  word->FENSTERFORMAT(2);
  EXPECT_TRUE(opened.isEmpty());
  word->FENSTERFORMAT(0);
  EXPECT_EQ(opened, QFileInfo(temp + QStringLiteral("Neu.DOCX")).absoluteFilePath());
  os::setOpenHook(previous);

  word->DOKUMENTALLESCHLIESSEN();
  EXPECT_EQ(word->DOCCOUNT(), 0);
  EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("Neu.DOCX")));  // a saved file stays
}

TEST_F(WordFassade, InsertingAndBookmarks) {
  vorlage(QStringLiteral("Z.dotx"), QStringLiteral("zeugnis322"));
  auto word = OPENWORD(nullptr, QString());
  ASSERT_TRUE(word);
  word->INSERTFILE(dir.filePath(QStringLiteral("Formular/fehlt.dotx")));  // nothing, no box
  EXPECT_FALSE(word->TEXTMARKEPRUEFEN(QStringLiteral("PT1")));
  EXPECT_TRUE(captions().isEmpty());
  // Data paths come from Windows: the file is found without regard to case.
  word->INSERTFILE(dir.filePath(QStringLiteral("FORMULAR/z.DOTX")).replace(u"FORMULAR"_qs, u"Formular"_qs));
  EXPECT_TRUE(word->TEXTMARKEPRUEFEN(QStringLiteral("PT1")));
  word->TEXTMARKEGEHE(QStringLiteral("PT1"));
  word->TEXTMARKEGEHE(QStringLiteral("Fehlt"));  // the selection stays on PT1
  word->TYPETEXT(QString());                     // nothing
  word->TYPETEXT(QStringLiteral("87"));
  EXPECT_TRUE(word->document()->plainText().contains(u"87"_qs));
}

} // namespace
