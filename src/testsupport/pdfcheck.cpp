/*
 * Runs poppler's pdftotext and LibreOffice's soffice as outside programs for the tests.
 * readPdfWords parses pdftotext's -bbox output into pages of placed words, and checkPdfLayout
 * measures those words against A4, the layout's margins, each other and the page footer.
 * convertWithLibreOffice converts a file with a profile kept under outDir, which a separate init
 * start sets up before the first conversion. convertToPdf and writerTemplates both go through it;
 * writerTemplates first writes a flat ODT such as writerDocument builds. runToEnd is how soffice
 * is started, waited for and killed when it runs too long.
 */
#include "testsupport/pdfcheck.h"

#include <QFile>
#include <QProcess>
#include <QUrl>
#include <QFileInfo>
#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <QStandardPaths>

namespace qv::test {
namespace {

// A program run to its end with its output (standard output and error together).
struct ProgramEnd {
  // True only when the program finished within its time and exited normally; a crash also leaves
  // it false.
  bool ended = false;
  // Stays -1 when the program never started.
  int exitCode = -1;
  QString output;
  // Gives the command line, then "exit N" or "did not end in time", then the trimmed output when
  // there is any.
  QString describe(const QString& program, const QStringList& args) const {
    return program + u' ' + args.join(u' ') + QStringLiteral(": ") +
           (ended ? QStringLiteral("exit %1").arg(exitCode) : QStringLiteral("did not end in time")) +
           (output.trimmed().isEmpty() ? QString() : QStringLiteral(", output: ") + output.trimmed());
  }
};

// Standard input comes from the null device, so the program cannot wait for typed input. Error
// output is merged into standard output, so readAll returns both. A program that does not start
// within 30 s gives ended false, with Qt's error text as its output.
ProgramEnd runToEnd(const QString& program, const QStringList& args, const QString& folder, int ms) {
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  p.setWorkingDirectory(folder);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.setStandardInputFile(QProcess::nullDevice());
  p.start();
  ProgramEnd r;
  if (!p.waitForStarted(30000)) {
    r.output = p.errorString();
    return r;
  }
  // A program that overruns ms is killed and given 10 s to go; its exit code and whatever output
  // it wrote are still read afterwards.
  r.ended = p.waitForFinished(ms) && p.exitStatus() == QProcess::NormalExit;
  if (!r.ended) {
    p.kill();
    p.waitForFinished(10000);
  }
  r.exitCode = p.exitCode();
  r.output = QString::fromLocal8Bit(p.readAll());
  return r;
}

// A word may reach this far past a limit, and two words may share this much
// in both directions, before it counts: pdftotext's boxes are the fonts'
// ascent and descent, a little taller than the ink.
constexpr double kTolerance = 1.0;  // points
// Two words on neighbouring lines may share this part of the lower box's height.
constexpr double kSharedHeight = 0.3;

// A point is 1/72 inch and an inch is 254 tenths of a millimetre. A4's 2100 x 2970 tenths are
// therefore about 595.3 x 841.9 pt.
constexpr double kPointsPerTenthMm = 72.0 / 254.0;
constexpr double kA4Width = 2100 * kPointsPerTenthMm, kA4Height = 2970 * kPointsPerTenthMm;

// "&amp;" is replaced last, so "&amp;lt;" becomes the literal "&lt;" and not "<": an escaped
// ampersand is never decoded twice.
QString unescape(QString s) {
  s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  s.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
  s.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
  s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return s;
}

// Gives the word's text and its box with one decimal, for problem messages.
QString describe(const PdfWord& w) {
  return QStringLiteral("\"%1\" at %2,%3-%4,%5 pt")
      .arg(w.text)
      .arg(w.x1, 0, 'f', 1)
      .arg(w.y1, 0, 'f', 1)
      .arg(w.x2, 0, 'f', 1)
      .arg(w.y2, 0, 'f', 1);
}

} // namespace

// pdftotext must be found on PATH. It writes its XHTML to standard output ("-") and gets 120 s. A
// nonzero exit or a crash returns no value, with its error output in error.
std::optional<QVector<PdfPage>> readPdfWords(const QString& pdf, QString* error) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (tool.isEmpty()) {
    if (error) *error = QStringLiteral("pdftotext not found (scripts/setup installs poppler-utils)");
    return std::nullopt;
  }
  QProcess p;
  p.start(tool, {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    if (error) *error = QStringLiteral("pdftotext failed on %1: %2").arg(pdf, QString::fromUtf8(p.readAllStandardError()));
    return std::nullopt;
  }
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  // One pattern matches either a page tag (captures 1-2) or a word tag (captures 3-7), in document
  // order. Word text stops at the first '<', which pdftotext writes escaped. The pattern is
  // static, so it is compiled only once.
  static const QRegularExpression item(
      QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">|"
                     "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>"));
  QVector<PdfPage> pages;
  for (auto it = item.globalMatch(out); it.hasNext();) {
    const auto m = it.next();
    if (!m.captured(1).isEmpty()) {
      pages.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), {}});
    } else if (!pages.isEmpty()) {
      pages.back().words.push_back({m.captured(3).toDouble(), m.captured(4).toDouble(), m.captured(5).toDouble(),
                                    m.captured(6).toDouble(), unescape(m.captured(7))});
    }
  }
  // Output without a single page tag counts as a failure, just like a missing tool.
  if (pages.isEmpty() && error) *error = QStringLiteral("pdftotext found no pages in ") + pdf;
  if (pages.isEmpty()) return std::nullopt;
  return pages;
}

QString pageText(const PdfPage& page) {
  QStringList words;
  for (const PdfWord& w : page.words) words << w.text;
  return words.join(u' ');
}

// An unreadable PDF yields exactly one problem, prefixed with the list's name.
QStringList checkPdfLayout(const QString& list, const QString& pdf, const PdfLayout& layout) {
  QStringList problems;
  QString error;
  const auto pages = readPdfWords(pdf, &error);
  if (!pages) return {list + QStringLiteral(": ") + error};
  const int count = int(pages->size());
  for (int p = 0; p < count; ++p) {
    const PdfPage& page = (*pages)[p];
    const QString where = QStringLiteral("%1: page %2 of %3: ").arg(list).arg(p + 1).arg(count);
    // The sheet must be A4 within 1 pt in each dimension, so a sheet of 595 x 842 pt passes.
    if (std::abs(page.width - kA4Width) > kTolerance || std::abs(page.height - kA4Height) > kTolerance)
      problems << where + QStringLiteral("the sheet is %1 x %2 pt, not A4").arg(page.width).arg(page.height);
    // Each limit is widened outwards by the tolerance. With the default left margin of 200 tenths
    // (56.7 pt), a word's left edge may reach 55.7 pt. With the default right margin of 100 tenths
    // (28.3 pt) on A4, the right limit is 595.3 - 28.3 + 1 = 568.0 pt. The message prints the
    // limits without the tolerance.
    const double left = layout.left * kPointsPerTenthMm - kTolerance;
    const double top = layout.top * kPointsPerTenthMm - kTolerance;
    const double right = page.width - layout.right * kPointsPerTenthMm + kTolerance;
    const double bottom = page.height - layout.bottom * kPointsPerTenthMm + kTolerance;
    for (const PdfWord& w : page.words) {
      if (w.x1 < left || w.y1 < top || w.x2 > right || w.y2 > bottom)
        problems << where + QStringLiteral("word %1 lies outside the margins (%2,%3-%4,%5 pt)")
                                .arg(describe(w))
                                .arg(left + kTolerance, 0, 'f', 1)
                                .arg(top + kTolerance, 0, 'f', 1)
                                .arg(right - kTolerance, 0, 'f', 1)
                                .arg(bottom - kTolerance, 0, 'f', 1);
    }
    // Words on top of each other: sorted by their left edge, each word is
    // compared with the words that start before it ends.
    QVector<const PdfWord*> byX;
    // These pointers into page.words stay valid because the page is const for the whole loop.
    for (const PdfWord& w : page.words) byX << &w;
    std::sort(byX.begin(), byX.end(), [](const PdfWord* a, const PdfWord* b) { return a->x1 < b->x1; });
    for (qsizetype i = 0; i < byX.size(); ++i) {
      const PdfWord& a = *byX[i];
      // The words are sorted by left edge, so the first word starting at or beyond a.x2 -
      // tolerance ends the search: no later word can overlap a horizontally by more. Since j > i,
      // each pair is compared once.
      for (qsizetype j = i + 1; j < byX.size() && byX[j]->x1 < a.x2 - kTolerance; ++j) {
        const PdfWord& b = *byX[j];
        // Widths and heights of the shared rectangle; they are negative when the boxes are apart.
        const double w = std::min(a.x2, b.x2) - std::max(a.x1, b.x1);
        const double h = std::min(a.y2, b.y2) - std::max(a.y1, b.y1);
        // Lines set closer than their fonts' boxes (a word processor's
        // single spacing) share a strip of their boxes; words on top of
        // each other share much more.
        const double tall = std::min(a.y2 - a.y1, b.y2 - b.y1);
        // Two 10 pt tall words on neighbouring lines may share up to max(1, 0.3 * 10) = 3 pt
        // vertically. A 2.5 pt strip passes, while sharing 5 pt counts as an overlap (given more
        // than 1 pt of shared width).
        if (w > kTolerance && h > std::max(kTolerance, kSharedHeight * tall))
          problems << where + QStringLiteral("word %1 overlaps word %2").arg(describe(a), describe(b));
      }
    }
    // The footer is sought as four consecutive words anywhere in pdftotext's order: page 2 of 5
    // needs "Seite", "2", "von", "5". A page with fewer than four words always reports it missing.
    if (layout.footer) {
      const QStringList want{QStringLiteral("Seite"), QString::number(p + 1), QStringLiteral("von"),
                             QString::number(count)};
      bool found = false;
      // i + 3 < size keeps all four compared words inside the page's list.
      for (qsizetype i = 0; i + 3 < page.words.size() && !found; ++i) {
        found = true;
        for (int k = 0; k < 4 && found; ++k) found = page.words[i + k].text == want[k];
      }
      if (!found) problems << where + QStringLiteral("the footer \"%1\" is missing").arg(want.join(u' '));
    }
  }
  return problems;
}

// The filter "pdf" has no colon, so the PDF lands in outDir/pdf.
QString convertToPdf(const QString& docx, const QString& outDir, QString* error) {
  return convertWithLibreOffice(docx, outDir, QStringLiteral("pdf"), error);
}

QString convertWithLibreOffice(const QString& docx, const QString& outDir, const QString& filter, QString* error) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) {
    if (error) *error = QStringLiteral("soffice not found (scripts/setup installs libreoffice-writer-nogui)");
    return {};
  }
  // The profile folder is passed as a file URL, the form -env:UserInstallation takes.
  const QString profile = QStringLiteral("-env:UserInstallation=") +
                          QUrl::fromLocalFile(outDir + QStringLiteral("/profile")).toString();
  // The extension is the filter's text before its first colon: "docx:MS Word 2007 XML" gives
  // "docx". The result is outDir/docx/<name>.docx, where <name> is the complete base name
  // ("a.b.fodt" gives "a.b").
  const QString extension = filter.section(u':', 0, 0);
  const QString out = outDir + u'/' + extension;
  QDir().mkpath(out);
  const QString pdf = out + u'/' + QFileInfo(docx).completeBaseName() + u'.' + extension;
  QFile::remove(pdf);  // an earlier conversion's file is no answer
  QStringList log;
  const QStringList init = {profile, QStringLiteral("--headless"), QStringLiteral("--norestore"),
                            QStringLiteral("--terminate_after_init")};
  // The init start runs only while the profile folder does not exist yet. Its failure is only
  // logged; the conversion is tried anyway.
  if (!QFileInfo::exists(outDir + QStringLiteral("/profile"))) {
    const ProgramEnd first = runToEnd(soffice, init, outDir, 180000);
    if (!first.ended || first.exitCode != 0) log << first.describe(soffice, init);
  }
  const QStringList convert = {profile, QStringLiteral("--headless"), QStringLiteral("--norestore"),
                               QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"), out,
                               docx};
  // There are at most two attempts, and the loop stops as soon as the expected file exists.
  for (int attempt = 1; attempt <= 2 && !QFileInfo::exists(pdf); ++attempt) {
    const ProgramEnd r = runToEnd(soffice, convert, outDir, 300000);
    log << QStringLiteral("attempt %1: ").arg(attempt) + r.describe(soffice, convert);
    if (!r.ended || r.exitCode != 0) break;  // only a silent failure is tried again
  }
  if (QFileInfo::exists(pdf)) return pdf;
  // The error holds the init start's failure, if any, and each attempt, separated by " | ".
  if (error) *error = QStringLiteral("soffice made no %1: ").arg(extension) + log.join(QStringLiteral(" | "));
  return {};
}

// A non-empty header or footer is wrapped in its style element; an empty one adds nothing. The
// header, footer and body are inserted as markup without escaping. The page layout is A4 with 2 cm
// margins on every side.
QByteArray writerDocument(const QString& body, const QString& header, const QString& footer) {
  const auto part = [](const char* tag, const QString& content) {
    return content.isEmpty() ? QString() : QStringLiteral("<style:%1>%2</style:%1>").arg(QString::fromLatin1(tag), content);
  };
  // All three arguments are substituted in a single arg() pass, so a "%1" inside the body text is
  // not replaced again.
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
             " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
             " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
             " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
             " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
             " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
             " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
             " office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.text\">"
             "<office:automatic-styles><style:page-layout style:name=\"pm1\"><style:page-layout-properties"
             " fo:page-width=\"21cm\" fo:page-height=\"29.7cm\" fo:margin-top=\"2cm\" fo:margin-bottom=\"2cm\""
             " fo:margin-left=\"2cm\" fo:margin-right=\"2cm\"/><style:header-style/><style:footer-style/>"
             "</style:page-layout></office:automatic-styles>"
             "<office:master-styles><style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\">%1%2"
             "</style:master-page></office:master-styles>"
             "<office:body><office:text>%3</office:text></office:body></office:document>\n")
      .arg(part("header", header), part("footer", footer), body)
      .toUtf8();
}

// A write that fails or comes up short ends here with the source path in error.
QStringList writerTemplates(const QString& name, const QByteArray& fodt, const QString& outDir, QString* error) {
  const QString source = outDir + u'/' + name + QStringLiteral(".fodt");
  QFile f(source);
  if (!f.open(QIODevice::WriteOnly) || f.write(fodt) != fodt.size()) {
    if (error) *error = QStringLiteral("cannot write ") + source;
    return {};
  }
  f.close();
  QStringList files;
  // Both conversions share outDir's profile, so only the first can need the init start. The first
  // conversion that fails returns an empty list, with convertWithLibreOffice's reason in error.
  for (const char* filter : {"docx:MS Word 2007 XML", "dotx:MS Word 2007 XML Template"}) {
    const QString file = convertWithLibreOffice(source, outDir, QString::fromLatin1(filter), error);
    if (file.isEmpty()) return {};
    files << file;
  }
  return files;
}

} // namespace qv::test
