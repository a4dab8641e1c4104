// A certificate run end to end, offscreen and scripted: the template choice,
// the facade and the fillers make one protected .docx of three examinees in
// the data path's Temp folder, read back by python-docx and laid out as PDF by LibreOffice. The steps of the
// run are those the print program's output run takes for a Word document.
#include "platform/os/process.h"
#include "printprogram/dokschutz.h"
#include "printprogram/druck_testing.h"
#include "printprogram/fillers.h"
#include "printprogram/vba_word.h"
#include "settings/strings.h"
#include "testsupport/pdfcheck.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>

using namespace qv;
using namespace qv::druck_testing;

namespace {

const QString kWordTestdata = QStringLiteral(QV_WORD_TESTDATA_DIR);

struct Kandidat {
  PRUEFLING p;
  bool bestanden;
  ERGEBNIS R;
};

Kandidat kandidat(const QString& name, bool bestanden, int punkte) {
  Kandidat k;
  k.p.ANREDE = QStringLiteral("Herr");
  k.p.NAME = name;
  k.p.STRASSE = QStringLiteral("Weg 1");
  k.p.PLZ = QStringLiteral("10115");
  k.p.ORT = QStringLiteral("Berlin");
  k.p.FIRMA = QStringLiteral("Firma ") + name.left(name.indexOf(u','));
  k.p.JAHR_G = QStringLiteral("2024SO");
  k.p.GEBDATUM = QDate(2004, 2, 29);
  k.bestanden = bestanden;
  for (int r = 1; r <= 13; ++r) {
    k.R.set(r, 12, QStringLiteral("%1,50").arg(punkte + r));
    k.R.set(r, 14, bestanden ? QStringLiteral("gut") : QStringLiteral("mangelhaft"));
    k.R.set(r, 15, bestanden ? QStringLiteral(" ") : QStringLiteral("W"));
  }
  return k;
}

// The print program's main dialog as far as the fillers see it.
class Lauf : public FORMULARQUELLE {
public:
  Window* fenster() override { return nullptr; }
  VBA_WORD* _OWORD() override { return word.get(); }
  bool _LQV() const override { return true; }
  bool _LBESTANDEN() const override { return current->bestanden; }
  PRUEFLING pruefling() const override { return current->p; }
  ERGEBNIS HOLENSDATENNEU(bool) override { return current->R; }

  std::unique_ptr<VBA_WORD> word;
  const Kandidat* current = nullptr;
};

// LibreOffice as a second, independent reader: converts the document to PDF
// with a profile of its own (parallel runs must not share one) and answers the
// text of each page as pdftotext reads it, whitespace simplified. Empty with
// the reason in error (each program's output included) when anything is
// missing or fails.
// A fresh profile is set up by a start of its own first: soffice can otherwise
// end its first start with "Error: source file could not be loaded", exit 0 and
// no PDF. A conversion that still ends like that is tried once more.
QStringList pdfPages(const QString& docx, QString* error) {
  QTemporaryDir work;
  const QString pdf = test::convertToPdf(docx, work.path(), error);
  if (pdf.isEmpty()) return {};
  const auto read = [&](const QString& program, const QStringList& args) -> std::optional<QString> {
    QProcess p;
    p.start(program, args);
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    if (ok) return text;
    *error = program + u' ' + args.join(u' ') + QStringLiteral(": exit %1 ").arg(p.exitCode()) + p.errorString() +
             u' ' + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return std::nullopt;
  };
  const QRegularExpression pagesLine(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption);
  const std::optional<QString> info = read(QStringLiteral("pdfinfo"), {pdf});
  if (!info) return {};
  const int pages = pagesLine.match(*info).captured(1).toInt();
  QStringList texts;
  for (int i = 1; i <= pages; ++i) {
    const std::optional<QString> text = read(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-f"), QString::number(i), QStringLiteral("-l"), QString::number(i), pdf, QStringLiteral("-")});
    if (!text) return {};
    texts << text->simplified();
  }
  if (texts.isEmpty()) *error = QStringLiteral("pdfinfo counts no pages in ") + pdf + QStringLiteral(": ") + *info;
  return texts;
}

class Formularlauf : public DruckDaten {
protected:
  // Certificates of part 2 for the examinees; answers the saved document.
  QString zeugnisse(const QVector<Kandidat>& kandidaten) {
    Lauf lauf;
    const QString temp = G().GCDATENPFAD + QStringLiteral("Temp/");
    if (VORLAGEN(nullptr, true, true, false).isEmpty()) return QString();
    lauf.word = OPENWORD(nullptr, G().GCDATENPFAD + QStringLiteral("Formular/Start.dot"));
    if (!lauf.word) return QString();
    VBA_WORD& w = *lauf.word;
    w.SAVEFORMAT(QStringLiteral("DOCX"));
    w.FONTNAME(QStringLiteral("Arial"));
    w.FONTSIZE(10);
    w.SEITENRANDOBEN(1.0);
    w.SEITENRANDUNTEN(1.0);
    w.SEITENRANDLINKS(1.5);
    w.SEITENRANDRECHTS(1.0);
    w.DEFAULTTABSTOP(4.0);
    w.ABSATZ();
    EXPECT_TRUE(w.SAVEAS(temp + QStringLiteral("!_20240613_101500.DOC")));
    int counted = 0;
    for (const Kandidat& k : kandidaten) {
      lauf.current = &k;
      ++counted;
      const QString vorlage = VORLAGEN(nullptr, true, true, k.bestanden);
      if (vorlage.isEmpty()) return QString();
      w.SAVEAS(temp + QFileInfo(vorlage).completeBaseName() + QStringLiteral(".DOC"));
      if (counted >= 2) {
        w.TEXTMARKEGEHE(QStringLiteral("TAB"));
        w.TYPETEXT(QString(QChar(12)));
      }
      w.INSERTFILE(G().GCDATENPFAD + QStringLiteral("Formular/") + vorlage);
      w.TEXTMARKESETZ(QStringLiteral("TAB"));
      DRUCK_ZEUGNIS(lauf);
      TEXTMARKE(w, {{QStringLiteral("ORT"), QStringLiteral("Berlin, 13.06.2024")}});
    }
    w.ALLESMARKIEREN();
    w.FONTNAME(QStringLiteral("Arial"));
    w.DOKUMENTSCHUETZEN(DOKSCHUTZ());
    w.HOMEKEY();
    const QString final = temp + QStringLiteral("Zeugnis322_20240613_101502.DOC");
    EXPECT_TRUE(w.SAVEAS(final));
    w.FENSTERFORMAT(0);
    return w.DOKUMENTNAME(true);
  }
};

TEST_F(Formularlauf, ThreeCertificatesOneFailedInOneProtectedDocument) {
  vorlage(QStringLiteral("Zeugnis322.dotx"), QStringLiteral("zeugnis322"));
  vorlage(QStringLiteral("Zeugnis323.dotx"), QStringLiteral("zeugnis323"));
  {
    // The base document as the board keeps it: converted to .dotx beside the old name.
    QFile f(dir.filePath(QStringLiteral("Formular/Start.dotx")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(word::testing::zipFolder(kWordTestdata + QStringLiteral("/basis")));
  }
  eintraege({{"Zeugnis Teil 2", "Zeugnis322.dotx", "3", "22", "01"},
             {"Zeugnis Teil 2 nicht bestanden", "Zeugnis323.dotx", "3", "23", "02"}});
  QString shown;
  auto previous = os::setOpenHook([&](const QString& path) { shown = path; return true; });
  const QVector<Kandidat> kandidaten = {kandidat(QStringLiteral("Alpha, Anton"), true, 80),
                                        kandidat(QStringLiteral("Beta, Bernd"), false, 40),
                                        kandidat(QStringLiteral("Gamma, Gustav"), true, 70)};
  const QString saved = zeugnisse(kandidaten);
  os::setOpenHook(previous);
  ASSERT_FALSE(saved.isEmpty());
  EXPECT_TRUE(captions().isEmpty()) << lastText().toStdString();
  EXPECT_EQ(shown, saved);
  EXPECT_TRUE(saved.endsWith(u"Temp/Zeugnis322_20240613_101502.DOCX"_qs));
  // The first save and the saves under the templates' names lie beside it.
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("Temp"))).entryList(QDir::Files),
            QStringList({"!_20240613_101500.DOCX", "Zeugnis322.DOCX", "Zeugnis322_20240613_101502.DOCX", "Zeugnis323.DOCX"}));

  const QJsonObject r = word::testing::docxReport(kWordTestdata + QStringLiteral("/docx_report.py"), saved);
  ASSERT_FALSE(r.contains("error")) << r["error"].toString().toStdString();
  const QStringList body = [&] {
    QStringList out;
    for (const QJsonValue& v : r["body"].toArray()) out << v.toString();
    return out;
  }();
  // Three copies, two page breaks.
  EXPECT_EQ(body.filter(u"Gesellenprüfungszeugnis"_qs).size(), 3);
  EXPECT_EQ(r["pagebreaks"].toInt(), 2);
  EXPECT_EQ(r["cells"].toArray().size(), 3);
  // Each examinee's values in his copy.
  EXPECT_TRUE(body.contains(u"Herr  Anton Alpha"_qs));
  EXPECT_TRUE(body.contains(u"Herr  Gustav Gamma"_qs));
  EXPECT_TRUE(body.contains(u"Herr"_qs));  // the failed one gets the address block
  EXPECT_TRUE(body.contains(u"Beta, Bernd"_qs));
  EXPECT_EQ(body.filter(u"Ort, Datum: Berlin, 13.06.2024"_qs).size(), 3);
  {
    // Each copy keeps the paragraph formats of its template: the heading its
    // style, the closing line none (the page break does not join the next
    // copy's heading to it).
    const QJsonArray styles = r["paragraphStyles"].toArray();
    ASSERT_EQ(styles.size(), body.size());
    for (int i = 0; i < body.size(); ++i) {
      if (body[i].startsWith(u"Ort, Datum"_qs)) {
        EXPECT_EQ(styles[i].toString(), QString()) << i;
      }
      if (body[i].contains(u"Gesellenprüfungszeugnis"_qs)) {
        EXPECT_EQ(styles[i].toString(), u"Ueberschrift1"_qs) << i;
      }
    }
  }
  const QJsonArray tables = r["cells"].toArray();
  auto cell = [&](int t, int row, int col) { return tables[t].toArray()[row].toArray()[col].toString(); };
  EXPECT_EQ(cell(0, 1, 1), u"92"_qs);  // PT1 = VORKOMMA("92,50")
  EXPECT_EQ(cell(1, 1, 1), u"52"_qs);
  EXPECT_EQ(cell(1, 1, 3), u"W"_qs);   // XT1 of the failed examinee
  EXPECT_EQ(cell(2, 3, 2), u"gut"_qs);
  EXPECT_EQ(cell(0, 0, 0), u"geboren am 29.02.2004"_qs);
  QStringList boxes;
  for (const QJsonValue& v : r["textboxes"].toArray()) boxes << v.toString();
  EXPECT_EQ(boxes.filter(u"Box: gut"_qs).size(), 4);            // NOTE0 of the two passed ones, drawing and VML copy
  EXPECT_EQ(boxes.filter(u"Box: Firma Beta"_qs).size(), 2);     // FIRMA of the failed one
  // Images, lists and the base's own style survive.
  EXPECT_EQ(r["images"].toArray().size(), 3);
  EXPECT_EQ(r["numIds"].toArray().size(), 3);
  EXPECT_EQ(r["styles"].toObject().value("Ueberschrift1").toString(), u"FF0000"_qs);
  // Page set-up and the editing restriction.
  for (const QJsonValue& m : r["margins"].toArray())
    EXPECT_EQ(m.toObject(), QJsonObject({{"top", "567"}, {"bottom", "567"}, {"left", "850"}, {"right", "567"}}));
  EXPECT_EQ(r["defaultTabStop"].toString(), u"2268"_qs);
  EXPECT_EQ(r["runFonts"].toArray().size(), 1);
  QProcess p;
  p.start(word::testing::systemPython(), {kWordTestdata + QStringLiteral("/protection_check.py"), saved, DOKSCHUTZ()});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.readAllStandardOutput().trimmed(), "ok") << p.readAllStandardError().toStdString();

  // LibreOffice lays it out on one page per certificate, each examinee with
  // his grades and the closing "Ort, Datum" line on his own.
  if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
    GTEST_SKIP() << "soffice not found (scripts/setup installs libreoffice-writer-nogui)";
  QString error;
  const QStringList pages = pdfPages(saved, &error);
  ASSERT_EQ(pages.size(), kandidaten.size()) << error.toStdString();
  const QString ortDatum = QStringLiteral("Ort, Datum: Berlin, 13.06.2024");
  for (int i = 0; i < pages.size(); ++i) {
    EXPECT_TRUE(pages[i].startsWith(u"Gesellenprüfungszeugnis"_qs)) << i << ": " << pages[i].toStdString();
    EXPECT_EQ(pages[i].count(ortDatum), 1) << i << ": " << pages[i].toStdString();
  }
  struct Seite {
    const char* name;
    const char* note;
    const char* punkte;  // part 1
  } seiten[] = {{"Herr Anton Alpha", "Note gut gut", "Teil 1 92"},
                {"Herr Beta, Bernd", "mangelhaft W mangelhaft", "Punkte 52"},
                {"Herr Gustav Gamma", "Note gut gut", "Teil 1 82"}};
  for (int i = 0; i < 3; ++i) {
    const QString& page = pages[i];
    EXPECT_TRUE(page.contains(QString::fromUtf8(seiten[i].name))) << i << ": " << page.toStdString();
    EXPECT_TRUE(page.contains(QString::fromUtf8(seiten[i].note))) << i << ": " << page.toStdString();
    EXPECT_TRUE(page.contains(QString::fromUtf8(seiten[i].punkte))) << i << ": " << page.toStdString();
    for (int j = 0; j < 3; ++j) {
      if (j != i) {
        EXPECT_FALSE(page.contains(QString::fromUtf8(seiten[j].name))) << i << ": " << page.toStdString();
      }
    }
  }
  EXPECT_FALSE(pages[1].contains(u"gut"_qs));
  // The first certificate alone (saved under the second template's name
  // before the second was inserted) lays out as its page in the whole.
  const QStringList alone = pdfPages(dir.filePath(QStringLiteral("Temp/Zeugnis323.DOCX")), &error);
  ASSERT_EQ(alone.size(), 1) << error.toStdString();
  EXPECT_EQ(alone[0], pages[0]);
}

// A certificate template made in LibreOffice Writer and saved there as .docx:
// the job title and the name line alone in their paragraphs, the birth date
// over a placeholder, points and grades each alone in a table cell, the
// overall grade in a text frame, the place line, a header and a footer. Five
// passed examinees: every value stands once in its place.
TEST_F(Formularlauf, AWriterCertificateTakesEveryValueOnce) {
  if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
    GTEST_SKIP() << "soffice not found (scripts/setup installs libreoffice-writer-nogui)";
  const auto mark = [](const char* name) {
    return QStringLiteral("<text:bookmark text:name=\"%1\"/>").arg(QString::fromLatin1(name));
  };
  const struct {
    const char *label, *punkte, *note;
  } zeilen[] = {{"Teil 1", "PT1", "NOTET1"}, {"Teil 2", "PT2", "NOTET2"}, {"Bereich 1", "P1", "NOTE1"},
                {"Bereich 2", "P2", "NOTE2"}, {"Bereich 3", "P3", "NOTE3"}, {"Bereich 4", "P4", "NOTE4"}};
  QString tabelle = QStringLiteral("<table:table table:name=\"Noten\"><table:table-column table:number-columns-repeated=\"3\"/>");
  for (const auto& z : zeilen)
    tabelle += QStringLiteral("<table:table-row><table:table-cell><text:p>%1</text:p></table:table-cell>"
                              "<table:table-cell><text:p>%2</text:p></table:table-cell>"
                              "<table:table-cell><text:p>%3</text:p></table:table-cell></table:table-row>")
                   .arg(QString::fromLatin1(z.label), mark(z.punkte), mark(z.note));
  tabelle += QStringLiteral("</table:table>");
  const QString body =
      QStringLiteral("<text:h text:outline-level=\"1\">Gesellenprüfungszeugnis</text:h><text:p>") + mark("BERUF") +
      QStringLiteral("</text:p><text:p>") + mark("AZUBI") +
      QStringLiteral("</text:p><text:p>geboren am <text:bookmark-start text:name=\"GEBDATUM\"/>TT.MM.JJJJ"
                     "<text:bookmark-end text:name=\"GEBDATUM\"/></text:p>") +
      tabelle +
      QStringLiteral("<text:p>Gesamt<draw:frame draw:name=\"Gesamt\" text:anchor-type=\"paragraph\" svg:width=\"8cm\""
                     " svg:height=\"2cm\"><draw:text-box><text:p>Gesamtnote: ") +
      mark("NOTE0") + QStringLiteral("</text:p></draw:text-box></draw:frame></text:p><text:p>Ort, Datum: ") + mark("ORT") +
      QStringLiteral("</text:p>");
  QString error;
  const QStringList files = test::writerTemplates(
      QStringLiteral("Zeugnis322"),
      test::writerDocument(body, QStringLiteral("<text:p>Handwerkskammer Musterstadt</text:p>"),
                           QStringLiteral("<text:p>Seite <text:page-number/> von <text:page-count/></text:p>")),
      dir.path(), &error);
  ASSERT_EQ(files.size(), 2) << error.toStdString();
  ASSERT_TRUE(QFile::copy(files[0], dir.filePath(QStringLiteral("Formular/Zeugnis322.docx"))));
  {
    QFile f(dir.filePath(QStringLiteral("Formular/Start.dotx")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(word::testing::zipFolder(kWordTestdata + QStringLiteral("/basis")));
  }
  eintraege({{"Zeugnis Teil 2", "Zeugnis322.docx", "3", "22", "01"},
             {"Zeugnis Teil 2 nicht bestanden", "Zeugnis322.docx", "3", "23", "02"}});
  QVector<Kandidat> kandidaten;
  for (const char* name : {"Alpha, Anton", "Beta, Bernd", "Gamma, Gustav", "Delta, Dora", "Epsilon, Emil"})
    kandidaten << kandidat(QString::fromUtf8(name), true, 40 + 10 * int(kandidaten.size()));
  auto previous = os::setOpenHook([](const QString&) { return true; });
  const QString saved = zeugnisse(kandidaten);
  os::setOpenHook(previous);
  ASSERT_FALSE(saved.isEmpty());
  // Only the box that names the header and footer the template leaves behind.
  EXPECT_EQ(captions(), QStringList({"Word-Information"})) << lastText().toStdString();

  const QJsonObject r = word::testing::docxReport(kWordTestdata + QStringLiteral("/docx_report.py"), saved);
  ASSERT_FALSE(r.contains("error")) << r["error"].toString().toStdString();
  QStringList body5, boxes;
  for (const QJsonValue& v : r["body"].toArray()) body5 << v.toString().remove(u"<PAGE>"_qs);
  for (const QJsonValue& v : r["textboxes"].toArray()) boxes << v.toString();
  EXPECT_EQ(body5.count(u"Ort, Datum: Berlin, 13.06.2024"_qs), 5) << body5.join(u'|').toStdString();
  EXPECT_EQ(body5.count(u"geboren am 29.02.2004"_qs), 5) << body5.join(u'|').toStdString();
  EXPECT_EQ(boxes.count(u"Gesamtnote: gut"_qs), 10);  // drawing and VML copy of each
  const QJsonArray tables = r["cells"].toArray();
  ASSERT_EQ(tables.size(), 5);
  const int reihe[] = {12, 11, 3, 5, 7, 9};  // the result rows of PT1, PT2, P1 to P4
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(body5.contains(QStringLiteral("Herr ") + DREHNAME(kandidaten[k].p.NAME, QStringLiteral(","))));
    for (int z = 0; z < 6; ++z) {
      const QJsonArray row = tables[k].toArray()[z].toArray();
      EXPECT_EQ(row[1].toString(), QString::number(40 + 10 * k + reihe[z]));
      EXPECT_EQ(row[2].toString(), u"gut"_qs);
    }
  }
}

// A conversion that soffice ends with exit 0 and no PDF is tried once more, and
// the failure names both attempts with soffice's own words.
TEST_F(Formularlauf, ASilentSofficeFailureIsRetriedAndReportedWithItsOutput) {
  if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
    GTEST_SKIP() << "soffice not found (scripts/setup installs libreoffice-writer-nogui)";
  QString error;
  EXPECT_TRUE(pdfPages(dir.filePath(QStringLiteral("fehlt.docx")), &error).isEmpty());
  EXPECT_TRUE(error.contains(QStringLiteral("attempt 1: "))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("attempt 2: "))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("source file could not be loaded"))) << error.toStdString();
}

TEST_F(Formularlauf, AMissingBookmarkIsNamedOnceAndTheRestIsFilled) {
  // A template without the bookmark "PT1".
  QFile f(QStringLiteral(QV_TESTDATA_DIR "/zeugnis322/word/document.xml"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray xml = f.readAll();
  xml.replace("w:name=\"PT1\"", "w:name=\"ANDERS\"");
  vorlage(QStringLiteral("Zeugnis322.dotx"), QStringLiteral("zeugnis322"), {{"word/document.xml", xml}});
  eintraege({{"Zeugnis", "Zeugnis322.dotx", "3", "22", "01"}});
  Lauf lauf;
  lauf.word = OPENWORD(nullptr, QString());
  ASSERT_TRUE(lauf.word);
  const Kandidat k = kandidat(QStringLiteral("Muster, Erika"), true, 60);
  lauf.current = &k;
  lauf.word->INSERTFILE(dir.filePath(QStringLiteral("Formular/Zeugnis322.dotx")));
  DRUCK_ZEUGNIS(lauf);
  EXPECT_EQ(captions(), QStringList({"Zeugnisdruck"}));
  EXPECT_EQ(lastText(), u"An das Zeugnis für Muster, Erika konnten nicht alle Werte übergeben werden.\r\n"
                        "Im Formular fehlt die Textmarke PT1."_qs);
  const QString text = lauf.word->document()->plainText();
  EXPECT_TRUE(text.contains(u"Herr  Erika Muster"_qs));
  EXPECT_TRUE(text.contains(u"71"_qs));  // PT2 = VORKOMMA("71,50")
}

} // namespace

namespace {

TEST_F(Formularlauf, EveryFillerNamesTheExamineeOnceWhenBookmarksAreMissing) {
  struct Case {
    void (*filler)(FORMULARQUELLE&);
    const char* caption;
    const char* text;
  } cases[] = {
      {DRUCK_NIEDERSCHRIFT, "Niederschriftdruck", "An die Niederschrift für Muster, Erika konnten nicht alle Werte übergeben werden."},
      {DRUCK_NIEDERSCHRIFT_IT, "Niederschriftdruck", "An die Niederschrift für Muster, Erika konnten nicht alle Werte übergeben werden."},
      {DRUCK_ZEUGNIS, "Zeugnisdruck", "An das Zeugnis für Muster, Erika konnten nicht alle Werte übergeben werden."},
      {DRUCK_ZEUGNIS_IT, "Zeugnisdruck", "An das Zeugnis für Muster, Erika konnten nicht alle Werte übergeben werden."},
  };
  const Kandidat k = kandidat(QStringLiteral("Muster, Erika "), false, 10);
  for (const Case& c : cases) {
    Lauf lauf;
    lauf.word = OPENWORD(nullptr, QString());
    ASSERT_TRUE(lauf.word);
    lauf.current = &k;
    test::boxes().clear();
    c.filler(lauf);
    EXPECT_EQ(captions(), QStringList({QString::fromUtf8(c.caption)}));
    // A blank document lacks every bookmark of the list: the second line names them all.
    const QStringList lines = lastText().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2) << lastText().toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8(c.text));
    EXPECT_TRUE(lines[1].startsWith(u"Im Formular fehlen die Textmarken BERUF, "_qs)) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u"."_qs)) << lines[1].toStdString();
    // Without a facade nothing happens.
    lauf.word.reset();
    test::boxes().clear();
    c.filler(lauf);
    EXPECT_TRUE(captions().isEmpty());
  }
}

} // namespace
