// The document layer, read back by an independent reader (python-docx).
#include "testsupport/fulldisk.h"
#include "platform/word/document.h"
#include "platform/word/package.h"
#include "platform/word/protection.h"
#include "platform/word/word_testing.h"
#include "testsupport/pdfcheck.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv::word;
using namespace qv::word::testing;

namespace {

const QString kTestdata = QStringLiteral(QV_TESTDATA_DIR);

QString report() { return kTestdata + QStringLiteral("/docx_report.py"); }

QStringList strings(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& x : v.toArray()) out << x.toString();
  return out;
}

class WordDocument : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    vorlage = dir.filePath(QStringLiteral("Vorlage.dotx"));
    writeBytes(vorlage, zipFolder(kTestdata + QStringLiteral("/vorlage"), {{"word/media/image1.png", pngBytes()}}));
  }
  static void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QJsonObject saveAndRead(Document& doc, const QString& name) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(doc.saveAs(path)) << doc.lastError().toStdString();
    QJsonObject r = docxReport(report(), path);
    EXPECT_FALSE(r.contains("error")) << r.value("error").toString().toStdString();
    return r;
  }
  QTemporaryDir dir;
  QString vorlage;
};

// The template's paragraphs with {T} where a bookmark's text goes; a CR LF in
// the text splits the paragraph, chr 12 shows as a page break.
QStringList expand(const QStringList& lines, const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(12), QStringLiteral("<PAGE>"));
  QStringList out;
  for (QString line : lines) out << line.replace(QStringLiteral("{T}"), t).split(u'\n');
  return out;
}

TEST_F(WordDocument, EveryKindOfBookmarkTakesEveryKindOfText) {
  const QStringList texts = {QStringLiteral("Wert"), QStringLiteral("Zeile1\r\nZeile2"), QStringLiteral("A\x0c" "B"),
                             QStringLiteral("<&>\"'"), QStringLiteral("Ärger über Öl – ß")};
  // Collapsed, split over runs (mixed case), over two paragraphs, at body
  // level, in a cell, at row level, in a text box, mixed case.
  const QStringList kinds = {"leer", "hp2A", "Mehr", "Koerper", "Zelle", "Zeile", "Kasten", "P100A"};
  const QStringList body = {"Überschrift", "Vor:{T} Nach", "Wert: {T}", "Anfang {T} Ende", "{T}", "p100: {T}",
                            " Leerzeichen davor", "", "", "Punkt eins", "Verweis", "Schluss"};
  int n = 0;
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    auto doc = Document::blank();
    ASSERT_TRUE(doc->insertFile(vorlage)) << doc->lastError().toStdString();
    for (const QString& kind : kinds) {
      ASSERT_TRUE(doc->goToBookmark(kind)) << kind.toStdString();
      doc->typeText(text);
    }
    const QJsonObject r = saveAndRead(*doc, QStringLiteral("kinds%1.docx").arg(n++));
    EXPECT_EQ(strings(r["body"]), expand(body, text));
    const QJsonArray rows = r["cells"].toArray().at(0).toArray();
    QString t = text;
    // python-docx shows a page break in a cell as a line end.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(12), QStringLiteral("\n"));
    EXPECT_EQ(strings(rows.at(0)), QStringList({QStringLiteral("Zelle:") + t, QStringLiteral("c2")}));
    EXPECT_EQ(strings(rows.at(1)), QStringList({t, QString()}));
    // The drawing and its VML copy both carry the text.
    QString box = text;
    box.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(12), QStringLiteral("<PAGE>"));
    EXPECT_EQ(strings(r["textboxes"]), QStringList({"Kasten: " + box, "Kasten: " + box}));
    EXPECT_EQ(r["pagebreaks"].toInt(), text.contains(QChar(12)) ? 9 : 0);
    if (text == u"Wert") {
      // A collapsed bookmark types in the format of the run before it; a
      // filled one in the format of its first run.
      EXPECT_TRUE(strings(r["bold"]).contains(u"Wert"_qs));
      EXPECT_TRUE(strings(r["italic"]).contains(u"Wert"_qs));
      EXPECT_EQ(strings(r["italic"]).count(u"Wert"_qs), 1);
    }
  }
}

TEST_F(WordDocument, CopiesOneAfterAnotherKeepIdsReferencesAndNamesApart) {
  auto doc = Document::blank();
  for (int i = 1; i <= 3; ++i) {
    if (i > 1) {
      ASSERT_TRUE(doc->goToBookmark(QStringLiteral("TAB")));
      doc->typeText(QString(QChar(12)));
    }
    ASSERT_TRUE(doc->insertFile(vorlage)) << doc->lastError().toStdString();
    EXPECT_TRUE(doc->lastWarnings().isEmpty()) << doc->lastWarnings().join(u',').toStdString();
    doc->setBookmark(QStringLiteral("TAB"));
    // The name reaches the newest copy.
    ASSERT_TRUE(doc->goToBookmark(QStringLiteral("Leer")));
    doc->typeText(QStringLiteral("Name%1").arg(i));
  }
  const QJsonObject r = saveAndRead(*doc, QStringLiteral("drei.docx"));
  const QStringList body = strings(r["body"]);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(body.count(QStringLiteral("Vor:Name%1 Nach").arg(i)), 1) << i;
  // The page break ends the paragraph it was typed in; each copy starts with
  // its own first paragraph in its own style, the text before the break keeps
  // its paragraph's.
  EXPECT_EQ(body.filter(QRegularExpression(u"^(Schluss<PAGE>)?Überschrift$"_qs)).size(), 3);
  EXPECT_EQ(body.count(u"Überschrift"_qs), 3);
  EXPECT_EQ(body.count(u"Schluss<PAGE>"_qs), 2);
  const QStringList styles = strings(r["paragraphStyles"]);
  ASSERT_EQ(styles.size(), body.size());
  for (int i = 0; i < body.size(); ++i) {
    if (body[i] == u"Überschrift") {
      EXPECT_EQ(styles[i], u"Ueberschrift1"_qs) << i;
    }
    if (body[i].startsWith(u"Schluss"_qs)) {
      EXPECT_EQ(styles[i], QString()) << i;
    }
  }
  EXPECT_EQ(r["pagebreaks"].toInt(), 2);
  // Each bookmark name once (the text box's VML copy aside), ids unique.
  QStringList names = strings(r["bookmarks"]);
  EXPECT_EQ(names.count(u"Kasten"_qs), 2);
  names.removeAll(u"Kasten"_qs);
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
  const QStringList docPr = strings(r["docPrIds"]);
  EXPECT_EQ(docPr.size(), 6);
  EXPECT_EQ(QSet<QString>(docPr.begin(), docPr.end()).size(), 6);
  // The text box's VML fallback in each copy has its own id, numbered like its drawing.
  const QStringList vml = strings(r["vmlShapeIds"]);
  EXPECT_EQ(vml.size(), 3);
  EXPECT_EQ(QSet<QString>(vml.begin(), vml.end()).size(), 3) << vml.join(u',').toStdString();
  for (const QString& id : vml) EXPECT_TRUE(docPr.contains(id.mid(id.lastIndexOf(u' ') + 1))) << id.toStdString();
  // Images, lists and links survive, each copy with its own parts and numbers.
  const QJsonArray images = r["images"].toArray();
  ASSERT_EQ(images.size(), 3);
  QSet<QString> imageParts;
  for (const QJsonValue& img : images) {
    EXPECT_EQ(img["type"].toString(), u"image/png"_qs);
    EXPECT_EQ(img["bytes"].toInt(), pngBytes().size());
    imageParts << img["part"].toString();
  }
  EXPECT_EQ(imageParts.size(), 3);
  const QStringList numIds = strings(r["numIds"]);
  ASSERT_EQ(numIds.size(), 3);
  EXPECT_EQ(QSet<QString>(numIds.begin(), numIds.end()).size(), 3);
  QSet<QString> abstracts;
  for (const QString& id : numIds) abstracts << r["nums"].toObject().value(id).toString();
  EXPECT_EQ(abstracts.size(), 3);
  EXPECT_EQ(strings(r["links"]), QStringList(3, u"https://www.example.org/pruefung"_qs));
  // Styles came along with the styles they build on.
  EXPECT_EQ(r["styles"].toObject().value("Ueberschrift1").toString(), u"0000FF"_qs);
  EXPECT_TRUE(r["styles"].toObject().contains("Basisliste"));
  EXPECT_EQ(r["mainType"].toString(), u"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"_qs);
}

TEST_F(WordDocument, MacroTemplateAsBaseKeepsItsStylesAndLosesItsMacros) {
  const QString basis = dir.filePath(QStringLiteral("Start.dotm"));
  writeBytes(basis, zipFolder(kTestdata + QStringLiteral("/basis"), {{"word/vbaProject.bin", QByteArray(64, 'M')}}));
  QString err;
  auto doc = Document::open(basis, &err);
  ASSERT_TRUE(doc) << err.toStdString();
  ASSERT_TRUE(doc->insertFile(vorlage));
  const QJsonObject r = saveAndRead(*doc, QStringLiteral("basis.docx"));
  // On a name clash the document's own definition stays.
  EXPECT_EQ(r["styles"].toObject().value("Ueberschrift1").toString(), u"FF0000"_qs);
  EXPECT_EQ(r["images"].toArray().size(), 1);
  EXPECT_EQ(strings(r["numIds"]).size(), 1);
  EXPECT_FALSE(strings(r["partnames"]).contains(u"/word/vbaProject.bin"_qs));
  EXPECT_EQ(r["mainType"].toString(), u"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"_qs);
}

TEST_F(WordDocument, MeasuresFontsAndProtection) {
  auto doc = Document::blank();
  doc->setTopMargin(1.0 * 28.34645);
  doc->setBottomMargin(1.0 * 28.34645);
  doc->setLeftMargin(1.5 * 28.34645);
  doc->setRightMargin(1.0 * 28.34645);
  doc->setDefaultTabStop(4.0 * 28.34645);
  doc->setFontName(QStringLiteral("Courier New"));
  doc->typeText(QStringLiteral("erst"));
  ASSERT_TRUE(doc->insertFile(vorlage));
  doc->selectAll();
  doc->setFontName(QStringLiteral("Arial"));
  doc->protect(QStringLiteral("Rk2#pW9=tQ8~zL4+bN6x"));
  doc->homeKey();
  const QString path = dir.filePath(QStringLiteral("mass.docx"));
  const QJsonObject r = saveAndRead(*doc, QStringLiteral("mass.docx"));
  const QJsonArray margins = r["margins"].toArray();
  ASSERT_EQ(margins.size(), 1);
  EXPECT_EQ(margins[0].toObject(), QJsonObject({{"top", "567"}, {"bottom", "567"}, {"left", "850"}, {"right", "567"}}));
  EXPECT_EQ(r["defaultTabStop"].toString(), u"2268"_qs);
  EXPECT_EQ(strings(r["runFonts"]), QStringList({"Arial"}));
  EXPECT_EQ(strings(r["body"]).first(), u"erstÜberschrift"_qs);
  EXPECT_EQ(r["protection"].toObject().value("edit").toString(), u"comments"_qs);

  QProcess p;
  p.start(systemPython(), {kTestdata + QStringLiteral("/protection_check.py"), path, QStringLiteral("Rk2#pW9=tQ8~zL4+bN6x")});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.readAllStandardOutput().trimmed(), "ok") << p.readAllStandardError().toStdString();
}

TEST(WordProtection, HashEqualsOneWordWrote) {
  // Password "johnjohn" as Word 2019 stored it.
  const QByteArray salt = QByteArray::fromBase64("pH1TDVHSfGBxkd3Q88UNhQ==");
  EXPECT_EQ(protectionHash(QStringLiteral("johnjohn"), salt).toBase64(),
            "pVjR9ktO9vlxijXcMPlH+4PLwD4Xwy1aqbNQOFmWaSpvBjipNh//T8S3nBhq6HRoRVfWL6s/+NdUCPTxUr0vZw==");
  EXPECT_EQ(legacyPasswordKey(QStringLiteral("password")), 0x147A83AFu);
  EXPECT_EQ(legacyPasswordKey(QString()), 0u);
}

TEST_F(WordDocument, MissingBookmarkLeavesTheCursorWhereItWas) {
  auto doc = Document::blank();
  ASSERT_TRUE(doc->insertFile(vorlage));
  ASSERT_TRUE(doc->goToBookmark(QStringLiteral("P100a")));
  doc->typeText(QStringLiteral("1"));
  EXPECT_FALSE(doc->goToBookmark(QStringLiteral("Fehlt")));
  EXPECT_FALSE(doc->hasBookmark(QStringLiteral("Fehlt")));
  doc->typeText(QStringLiteral("2"));
  EXPECT_TRUE(doc->plainText().contains(u"p100: 12"_qs)) << doc->plainText().toStdString();
}

TEST_F(WordDocument, SaveNeverReplacesAFileAndWritesNothingOnFailure) {
  auto doc = Document::blank();
  const QString existing = dir.filePath(QStringLiteral("da.docx"));
  writeBytes(existing, "alter Inhalt");
  EXPECT_FALSE(doc->saveAs(existing));
  EXPECT_TRUE(doc->lastError().contains(u"bereits vorhanden"_qs));
  QFile f(existing);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "alter Inhalt");

  EXPECT_FALSE(doc->saveAs(dir.filePath(QStringLiteral("fehlt/neu.docx"))));
  EXPECT_FALSE(doc->lastError().isEmpty());
  // Only what the test wrote lies in the folder: no temporary file was left.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A document that fills the disk: nothing is left, neither cut nor beside its
// name, and the message names the full disk; with room it is saved whole.
TEST_F(WordDocument, ADocumentThatFillsTheDiskLeavesNothingAndSaysWhy) {
  auto doc = Document::blank();
  const QString folder = dir.filePath(QStringLiteral("voll"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString target = folder + QStringLiteral("/Zeugnis.docx");
  {
    qv::test::FullDiskAfter full(1000);
    EXPECT_FALSE(doc->saveAs(target));
  }
  EXPECT_EQ(doc->lastError(), QStringLiteral("Die Datei %1 konnte nicht gespeichert werden: der Datenträger ist voll.")
                                  .arg(QDir::toNativeSeparators(target)));
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_TRUE(doc->saveAs(target)) << doc->lastError().toStdString();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Zeugnis.docx")});
}

TEST_F(WordDocument, OldFormatIsNeverReadAndItsNewerTwinIsFound) {
  const QString dot = dir.filePath(QStringLiteral("Zeugnis.DOT"));
  writeBytes(dot, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
  EXPECT_TRUE(isOldWordFormat(dot));
  EXPECT_TRUE(modernCounterpart(dot).isEmpty());
  QString err;
  EXPECT_FALSE(Document::open(dot, &err));
  EXPECT_EQ(err, oldFormatMessage(dot));
  EXPECT_TRUE(err.contains(u"im alten Word-Format (.doc/.dot) vor und kann nicht gelesen werden"_qs));
  auto doc = Document::blank();
  EXPECT_FALSE(doc->insertFile(dot));
  EXPECT_EQ(doc->lastError(), oldFormatMessage(dot));

  // The twin with "x" appended (any case) is taken instead.
  QFile::copy(vorlage, dir.filePath(QStringLiteral("Zeugnis.dotx")));
  EXPECT_EQ(modernCounterpart(dot), dir.filePath(QStringLiteral("Zeugnis.dotx")));
  // A compound file under a modern name is old format all the same.
  const QString disguised = dir.filePath(QStringLiteral("Tarnung.docx"));
  QFile::copy(dot, disguised);
  EXPECT_TRUE(isOldWordFormat(disguised));
}

// A main part whose body holds a paragraph nested n elements deeper than
// document, body and paragraph themselves (n + 3 levels in all).
QByteArray deepDocument(int n) {
  QByteArray open, close;
  open.reserve(qsizetype(n) * 6);
  close.reserve(qsizetype(n) * 7);
  for (int i = 0; i < n; ++i) {
    open += "<w:r>";
    close += "</w:r>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
         "wordprocessingml/2006/main\"><w:body><w:p>" + open + close + "</w:p></w:body></w:document>";
}

TEST_F(WordDocument, ADocumentAsDeepAsTheBoundIsRead) {
  const QString path = dir.filePath(QStringLiteral("tief.docx"));
  writeBytes(path, zipFolder(kTestdata + QStringLiteral("/vorlage"), {{"word/document.xml", deepDocument(256 - 3)}}));
  QString err;
  auto doc = Document::open(path, &err);
  ASSERT_TRUE(doc) << err.toStdString();
  auto blank = Document::blank();
  EXPECT_TRUE(blank->insertFile(path)) << blank->lastError().toStdString();
}

// The deep fuzz seeds are refused, whichever part holds the nesting.
TEST_F(WordDocument, TheDeepFuzzSeedsAreRefused) {
  const QDir seeds(kTestdata + QStringLiteral("/fuzz-seeds/package_fuzz"));
  const QStringList deep = seeds.entryList({QStringLiteral("tief_*")}, QDir::Files);
  EXPECT_EQ(deep.size(), 3);
  for (const QString& name : deep) {
    SCOPED_TRACE(name.toStdString());
    auto blank = Document::blank();
    EXPECT_FALSE(blank->insertFile(seeds.filePath(name)));
    EXPECT_TRUE(blank->lastError().contains(QStringLiteral("verschachtelt"))) << blank->lastError().toStdString();
  }
}

TEST_F(WordDocument, DamagedPackagesAreNamedWithTheirReason) {
  QByteArray goodDoc;
  {
    QFile f(kTestdata + QStringLiteral("/vorlage/word/document.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    goodDoc = f.readAll();
  }
  const QString folder = kTestdata + QStringLiteral("/vorlage");
  QByteArray zipped = zipFolder(folder);
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* reason;
  } cases[] = {
      {"text", "Das ist kein Paket", "kein ZIP-Paket"},
      {"truncated", zipped.left(zipped.size() / 2), "beschädigt"},
      {"badxml", zipFolder(folder, {{"word/document.xml", goodDoc.left(goodDoc.size() - 30)}}), "word/document.xml"},
      {"nomain", zipFolder(folder, {{"_rels/.rels", "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>"}}), "Hauptteil"},
      {"dtd", zipFolder(folder, {{"word/document.xml", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><w:document/>"}}), "DTD"},
      {"huge", zipFolder(folder, {{"word/media/big.bin", QByteArray(kMaxPartBytes + 1, '\0')}}), "zu groß"},
      // A million nested elements in the main part and in the styles: refused before a walk follows them.
      {"deep", zipFolder(folder, {{"word/document.xml", deepDocument(1000000)}}), "tiefer als 256 Ebenen verschachtelt"},
      {"deepstyles", zipFolder(folder, {{"word/styles.xml", deepDocument(1000000)}}), "word/styles.xml"},
      {"deep257", zipFolder(folder, {{"word/document.xml", deepDocument(257 - 3)}}), "tiefer als 256 Ebenen"},
      // Part names are equal without regard to case: a second main part under another case is a duplicate.
      {"casedup", zipFolder(folder, {{"Word/Document.xml", goodDoc}}), "kommt doppelt vor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".docx"));
    writeBytes(path, c.bytes);
    QString err;
    EXPECT_FALSE(Document::open(path, &err));
    EXPECT_TRUE(err.contains(QDir::toNativeSeparators(path))) << err.toStdString();
    EXPECT_TRUE(err.contains(QString::fromUtf8(c.reason))) << err.toStdString();
    auto doc = Document::blank();
    const QString before = doc->plainText();
    EXPECT_FALSE(doc->insertFile(path));
    EXPECT_EQ(doc->plainText(), before);
  }
}

// A template that points outside itself: a remote template, linked pictures
// (DrawingML, VML, in the header), links to a program and a share, an
// altChunk on a web server and one whose page loads a remote picture, and
// fields that include text and pictures from a server or a share.
QJsonObject outsideReport(const QString& docx) {
  QJsonObject r = docxReport(kTestdata + QStringLiteral("/outside_report.py"), docx);
  EXPECT_FALSE(r.contains("error")) << r.value("error").toString().toStdString();
  return r;
}

TEST_F(WordDocument, ReferencesOutsideTheTemplateAreNotWritten) {
  const QString fremd = dir.filePath(QStringLiteral("Fremd.dotx"));
  writeBytes(fremd, zipFolder(kTestdata + QStringLiteral("/fremdbezug"), {{"word/media/image1.png", pngBytes()}}));
  // The fixture as read by the independent reader: everything the test is about is in it.
  {
    const QJsonObject before = outsideReport(fremd);
    EXPECT_EQ(before["external"].toArray().size(), 7);
    EXPECT_EQ(before["elements"].toObject()["attachedTemplate"].toInt(), 1);
    EXPECT_EQ(before["elements"].toObject()["altChunk"].toInt(), 2);
  }
  QString err;
  auto opened = Document::open(fremd, &err);
  ASSERT_TRUE(opened) << err.toStdString();
  // The start document's own foreign chunks are named as well.
  EXPECT_EQ(opened->lastWarnings(), QStringList{QStringLiteral("eingebettete Fremdinhalte (altChunk)")});
  auto inserted = Document::blank();
  ASSERT_TRUE(inserted->insertFile(fremd)) << inserted->lastError().toStdString();
  // The foreign chunks' text is missing from the insertion, and is named.
  EXPECT_TRUE(inserted->lastWarnings().contains(QStringLiteral("eingebettete Fremdinhalte (altChunk)")))
      << inserted->lastWarnings().join(u',').toStdString();
  for (auto* doc : {opened.get(), inserted.get()}) {
    const bool asBase = doc == opened.get();
    SCOPED_TRACE(asBase ? "opened as the base" : "inserted");
    const QString out = dir.filePath(asBase ? QStringLiteral("basis.docx") : QStringLiteral("eingefuegt.docx"));
    ASSERT_TRUE(doc->saveAs(out)) << doc->lastError().toStdString();
    const QJsonObject r = outsideReport(out);
    EXPECT_TRUE(r["opens"].toBool()) << r["opens"].toString().toStdString();
    EXPECT_TRUE(strings(r["foreignHost"]).isEmpty()) << strings(r["foreignHost"]).join(u' ').toStdString();
    // The web link a reader clicks stays; nothing else points outside.
    const QJsonArray external = r["external"].toArray();
    ASSERT_EQ(external.size(), 1);
    EXPECT_EQ(strings(external[0]), (QStringList{"word/_rels/document.xml.rels", "hyperlink", "https://www.example.org/pruefung"}));
    EXPECT_TRUE(r["dangling"].toArray().isEmpty()) << QJsonDocument(r["dangling"].toArray()).toJson().toStdString();
    for (const char* tag : {"attachedTemplate", "altChunk", "subDoc"})
      EXPECT_EQ(r["elements"].toObject()[tag].toInt(), 0) << tag;
    // Fields that compute stay, with a link to a bookmark; the fetching ones leave their result.
    EXPECT_EQ(strings(r["instructions"]), (QStringList{"PAGE", "DATE \\@ \"dd.MM.yyyy\"", "HYPERLINK \\l \"Anfang\""}));
    const QStringList body = strings(r["body"]);
    for (const char* line : {"Anfang", "Bild: Bild-Ersatz Ende", "Text-Ersatz", "Seite 1 am 01.01.2026",
                                "Rechner Sprung", "Webseite Datei Freigabe", "Schluss"})
      EXPECT_TRUE(body.contains(QString::fromUtf8(line))) << line << " in " << body.join(u'|').toStdString();
    const QStringList parts = strings(r["parts"]);
    EXPECT_EQ(parts.filter(QStringLiteral("word/media/")).size(), 1) << "the picture inside the package stays";
    EXPECT_FALSE(parts.contains("word/afchunk.htm"));
    if (asBase) {
      const QJsonArray headers = r["headers"].toArray();
      ASSERT_EQ(headers.size(), 1);
      EXPECT_EQ(strings(headers[0]), (QStringList{"Kopf-Text", ""}));
    }
  }
}

// Word reads an address with blanks before its scheme as without them: a
// VML picture named so is dropped as the one without blanks is, opened as the
// base and inserted.
TEST_F(WordDocument, AnAddressWithBlanksBeforeItsSchemeIsDroppedToo) {
  QFile xml(kTestdata + QStringLiteral("/fremdbezug/word/document.xml"));
  ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
  QByteArray body = xml.readAll();
  ASSERT_TRUE(body.contains("src=\"http://fremd.invalid/bild.png\""));
  body.replace("src=\"http://fremd.invalid/bild.png\"", "src=\"  http://fremd.invalid/bild.png\"");
  body.replace("src=\"http://fremd.invalid/vml.png\"", "src=\" http://fremd.invalid/vml.png \"");
  const QString fremd = dir.filePath(QStringLiteral("Leer.dotx"));
  writeBytes(fremd, zipFolder(kTestdata + QStringLiteral("/fremdbezug"),
                              {{"word/media/image1.png", pngBytes()}, {"word/document.xml", body}}));
  QString err;
  auto opened = Document::open(fremd, &err);
  ASSERT_TRUE(opened) << err.toStdString();
  auto inserted = Document::blank();
  ASSERT_TRUE(inserted->insertFile(fremd)) << inserted->lastError().toStdString();
  for (auto* doc : {opened.get(), inserted.get()}) {
    SCOPED_TRACE(doc == opened.get() ? "opened as the base" : "inserted");
    const QString out = dir.filePath(doc == opened.get() ? QStringLiteral("leer-basis.docx") : QStringLiteral("leer-eingefuegt.docx"));
    ASSERT_TRUE(doc->saveAs(out)) << doc->lastError().toStdString();
    const QJsonObject r = outsideReport(out);
    EXPECT_TRUE(strings(r["foreignHost"]).isEmpty()) << strings(r["foreignHost"]).join(u' ').toStdString();
  }
}

TEST(WordMeasure, TwipsRoundHalfAwayFromZero) {
  EXPECT_EQ(pointsToTwips(28.34645), 567);
  EXPECT_EQ(pointsToTwips(42.519675), 850);
  EXPECT_EQ(pointsToTwips(113.3858), 2268);
  EXPECT_EQ(pointsToTwips(0.025), 1);
  EXPECT_EQ(pointsToTwips(-0.025), -1);
}

} // namespace

namespace {

TEST_F(WordDocument, InnerSectionsBringTheirHeadersAndFootnotesAreNamed) {
  const QString kopf = dir.filePath(QStringLiteral("Kopf.docx"));
  writeBytes(kopf, zipFolder(kTestdata + QStringLiteral("/kopfzeile"), {{"word/media/logo.png", pngBytes(Qt::blue)}}));
  auto doc = Document::blank();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(doc->insertFile(kopf)) << doc->lastError().toStdString();
    // The final section's header stays behind and is named.
    EXPECT_EQ(doc->lastWarnings(), QStringList({"Fußnoten", "Kopfzeile"}));
    EXPECT_TRUE(doc->lastInsertLeftHeaderOrFooter());
  }
  const QJsonObject r = saveAndRead(*doc, QStringLiteral("kopf.docx"));
  // The inner section of each copy has its own header part with its own image;
  // the template's final section (and its header) stays behind.
  const QJsonArray headers = r["headers"].toArray();
  ASSERT_EQ(headers.size(), 2);
  EXPECT_NE(headers[0]["part"].toString(), headers[1]["part"].toString());
  ASSERT_EQ(headers[0]["images"].toArray().size(), 1);
  ASSERT_EQ(headers[1]["images"].toArray().size(), 1);
  EXPECT_NE(headers[0]["images"][0].toString(), headers[1]["images"][0].toString());
  // The second copy's first paragraph continues the paragraph the cursor stood in.
  EXPECT_EQ(strings(r["body"]), QStringList({"Deckblatt", "InhaltDeckblatt", "Inhalt"}));
}

} // namespace

namespace {

// Templates as the staff make them in LibreOffice Writer, saved as .docx and
// .dotx by LibreOffice itself in the test run.
class WordLibreOffice : public WordDocument {
protected:
  void SetUp() override {
    WordDocument::SetUp();
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
      GTEST_SKIP() << "soffice not found (scripts/setup installs libreoffice-writer-nogui)";
  }
  QStringList writer(const QString& body, const QString& header, const QString& footer) {
    QString error;
    const QStringList files =
        qv::test::writerTemplates(QStringLiteral("Vorlage"), qv::test::writerDocument(body, header, footer), dir.path(), &error);
    EXPECT_EQ(files.size(), 2) << error.toStdString();
    return files;
  }
};

// A bookmark inserted in Writer with nothing selected, alone in a paragraph or
// a cell, reaches the .docx as two starts of its name; it is still one
// bookmark and takes its value once. Bookmarks spanning text, in cells and
// in a text frame (drawing and VML copy) alike.
TEST_F(WordLibreOffice, EveryBookmarkOfAWriterTemplateTakesItsValueOnce) {
  const QString body = QStringLiteral(
      "<text:h text:outline-level=\"1\">Zeugnis</text:h>"
      "<text:p><text:bookmark text:name=\"LEER\"/></text:p>"
      "<text:p>Name: <text:bookmark-start text:name=\"SPANNE\"/>Platzhalter<text:bookmark-end text:name=\"SPANNE\"/> Ende</text:p>"
      "<table:table table:name=\"Noten\"><table:table-column table:number-columns-repeated=\"2\"/>"
      "<table:table-row><table:table-cell><text:p><text:bookmark text:name=\"ZELLE\"/></text:p></table:table-cell>"
      "<table:table-cell><text:p><text:bookmark-start text:name=\"ZELLSPANNE\"/>xx<text:bookmark-end text:name=\"ZELLSPANNE\"/></text:p></table:table-cell></table:table-row>"
      "<table:table-row><table:table-cell><text:p>Note: <text:bookmark text:name=\"ZELLTEXT\"/></text:p></table:table-cell>"
      "<table:table-cell><text:p>c</text:p></table:table-cell></table:table-row></table:table>"
      "<text:p>Absatz<draw:frame draw:name=\"Rahmen1\" text:anchor-type=\"paragraph\" svg:width=\"8cm\" svg:height=\"3cm\">"
      "<draw:text-box><text:p>Box: <text:bookmark text:name=\"RAHMEN\"/></text:p><text:p><text:bookmark text:name=\"RAHMENLEER\"/></text:p>"
      "<text:p>S: <text:bookmark-start text:name=\"RAHMENSPANNE\"/>yy<text:bookmark-end text:name=\"RAHMENSPANNE\"/></text:p>"
      "</draw:text-box></draw:frame></text:p>"
      "<text:p>Ort: <text:bookmark text:name=\"ORT\"/></text:p>");
  const QStringList files = writer(body, QStringLiteral("<text:p>Kammer Musterstadt</text:p>"),
                                   QStringLiteral("<text:p>Seite <text:page-number/> von <text:page-count/></text:p>"));
  ASSERT_EQ(files.size(), 2);
  enum Where { Body, Cell, Box };
  const struct {
    const char* name;
    Where where;
  } marks[] = {{"LEER", Body}, {"SPANNE", Body}, {"ZELLE", Cell}, {"ZELLSPANNE", Cell}, {"ZELLTEXT", Cell},
               {"RAHMEN", Box}, {"RAHMENLEER", Box}, {"RAHMENSPANNE", Box}, {"ORT", Body}};
  int n = 0;
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    auto doc = Document::blank();
    ASSERT_TRUE(doc->insertFile(file)) << doc->lastError().toStdString();
    // The header and footer stay behind with the final section and are named.
    EXPECT_EQ(doc->lastWarnings(), QStringList({"Fußzeile", "Kopfzeile"}));
    for (const auto& m : marks) {
      ASSERT_TRUE(doc->goToBookmark(QString::fromLatin1(m.name))) << m.name;
      doc->typeText(QStringLiteral("[%1]").arg(QString::fromLatin1(m.name)));
    }
    const QJsonObject r = saveAndRead(*doc, QStringLiteral("writer%1.docx").arg(n++));
    const QString bodyText = strings(r["body"]).join(u'\n');
    QString cellText;
    for (const QJsonValue& t : r["cells"].toArray())
      for (const QJsonValue& row : t.toArray()) cellText += strings(row).join(u'\n') + u'\n';
    const QString boxText = strings(r["textboxes"]).join(u'\n');
    const QStringList bookmarks = strings(r["bookmarks"]);
    for (const auto& m : marks) {
      SCOPED_TRACE(m.name);
      const QString value = QStringLiteral("[%1]").arg(QString::fromLatin1(m.name));
      EXPECT_EQ(bodyText.count(value), m.where == Body ? 1 : 0) << bodyText.toStdString();
      EXPECT_EQ(cellText.count(value), m.where == Cell ? 1 : 0) << cellText.toStdString();
      // The frame's text stands twice: in the drawing and in its VML copy.
      EXPECT_EQ(boxText.count(value), m.where == Box ? 2 : 0) << boxText.toStdString();
      EXPECT_EQ(bookmarks.count(QString::fromLatin1(m.name)), m.where == Box ? 2 : 1);
    }
    EXPECT_TRUE(strings(r["body"]).contains(u"Name: [SPANNE] Ende"_qs));
    EXPECT_TRUE(strings(r["body"]).contains(u"Ort: [ORT]"_qs));
    for (const char* placeholder : {"Platzhalter", "xx", "yy"})
      EXPECT_FALSE((bodyText + cellText + boxText).contains(QString::fromLatin1(placeholder))) << placeholder;
  }
}

// The header and footer of a template's one section stay behind with its
// final section properties; they are named when they show anything.
TEST_F(WordLibreOffice, AHeaderOrFooterThatStaysBehindIsNamed) {
  const struct {
    const char* header;
    const char* footer;
    QStringList lost;
  } cases[] = {
      // (Header and footer both: the test above.)
      {"<text:p>Kammer Musterstadt</text:p>", "<text:p> </text:p>", {"Kopfzeile"}},  // a footer switched on, but empty
      {"<text:p/>", "<text:p><text:page-number/></text:p>", {"Fußzeile"}},          // a field alone shows something
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " | " + c.footer);
    const QStringList files = writer(QStringLiteral("<text:p>Inhalt</text:p>"), QString::fromUtf8(c.header),
                                     QString::fromUtf8(c.footer));
    ASSERT_EQ(files.size(), 2);
    for (const QString& file : files) {
      auto doc = Document::blank();
      ASSERT_TRUE(doc->insertFile(file)) << doc->lastError().toStdString();
      EXPECT_EQ(doc->lastWarnings(), c.lost) << file.toStdString();
      EXPECT_EQ(doc->lastInsertLeftHeaderOrFooter(), !c.lost.isEmpty()) << file.toStdString();
    }
  }
}

} // namespace
