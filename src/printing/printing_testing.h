#pragma once
// Test support of the print classes: a stand-in main window with an MDI area
// and two registered child windows that record the notices they get, a
// composed test document, and readers of PDF files (poppler's tools).
#include "platform/desktop/window.h"
#include "printing/ausgabe.h"
#include "printing/doc_tabelle.h"
#include "printing/previewhost.h"

#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QMdiArea>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace qv::test {

class PrintStandInShell : public QMainWindow,
                     public desktop::Window,
                     public desktop::ShellWindow,
                     public printing::PreviewHost {
public:
  PrintStandInShell() {
    area = new QMdiArea(this);
    setCentralWidget(area);
    resize(1200, 900);
  }
  QWidget* widget() override { return this; }
  QMdiArea* mdiArea() override { return area; }
  // The entry window answers both notices; the examinee window only the first.
  void SENDTOCHILDREN(const QString& operation) override {
    entryNotices << operation;
    if (operation == QLatin1String("ICONIZECHILD")) examineeNotices << operation;
  }
  QMdiArea* area;
  QStringList entryNotices, examineeNotices;
};

// A window owned by the stand-in, as a list's dialog would be.
class OwnedWindow : public desktop::Window {
public:
  explicit OwnedWindow(Window* owner) : Window(owner) {}
  QWidget* widget() override { return nullptr; }
};

// The test document: per page a title left and a period right on one line, a
// centred value, a rule to -200000, a table with shaded heading cells and
// borders, a BMP logo; the footer "Seite %s von %g". Two pages.
inline void composeTestDocument(AUSGABE& doc, const QString& bmp) {
  doc.DOC_FUSSZEILEN_MODUS();
  doc.WAEHLE_SCHRIFT(QStringLiteral("ARIAL"), 35, 48, 0);
  doc.TXT_GERICHTET(2680, 2, QStringLiteral("Seite %s von %g"));
  doc.DOC_SEITEN_MODUS();
  auto self = doc.shared_from_this();
  for (int page = 1; page <= 2; ++page) {
    doc.SEITE_NEUE_SEITE();
    doc.SEITE_WAEHLE_PAPIERFORMAT(9, 1);
    doc.SEITE_SETZE_RAENDER(200, 100, 100, 150);
    doc.WAEHLE_SCHRIFT(QStringLiteral("ARIAL"), 55, 48, 1);
    doc.TXT_GERICHTET(0, 1, QStringLiteral("Davuzodizavirur Teil 1"));
    doc.TXT_GERICHTET(0, 2, QStringLiteral("SOMMER 2012"));
    doc.DI_BITMAP_BLT(1700, 70, 1800, 192, bmp);
    doc.WAEHLE_SCHRIFT(QStringLiteral("ARIAL"), 35, 48, 0);
    doc.TXT_BEREICH(650, 200, 780, 240, 3, QStringLiteral("87,5"));
    doc.GDI_LINE(0, 360, -200000, 360);
    DOC_TABELLE tab(self, 0, 450, 3, 4);
    tab.TAB_ZEILENHOEHE(50);
    tab.TAB_SPALTENBREITE(300);
    tab.TAB_RAHMEN(1, 1, 3, 4, 0, 0, 2, 3);
    tab.TAB_SETZE_ZELLE(1, 1, 5, QStringLiteral("Nr."), 1);
    tab.TAB_SETZE_ZELLE(2, 1, 0, QStringLiteral("P1"), 3);
    tab.TAB_SETZE_ZELLE(3, 1, 0, QStringLiteral("P2"), 3);
    tab.WAEHLE_FARBE(11);
    tab.WAEHLE_FARB_PINSEL();
    tab.WAEHLE_FARBE(7);
    for (int c = 1; c <= 3; ++c) tab.TAB_RAHMEN(c, 1, c, 1, 5, 5, 2, 17);
    tab.WAEHLE_FARBE(6);
    tab.WAEHLE_FARB_PINSEL();
    tab.WAEHLE_FARBE(7);
    tab.TAB_SETZE_ZELLE(1, 2, 5, QStringLiteral("Seite %1").arg(page), 1);
    tab.TAB_SETZE_ZELLE(2, 2, 0, QStringLiteral("42"), 3);
    tab.TAB_SETZE_ZELLEEX(3, 2, 0, 0, 17, QStringLiteral("0 - 29,99"));
  }
}

// A small BMP file.
inline void writeLogo(const QString& path) {
  QImage img(60, 72, QImage::Format_RGB32);
  img.fill(QColor(0, 70, 140));
  QPainter p(&img);
  p.fillRect(10, 10, 40, 52, Qt::white);
  p.end();
  img.save(path, "BMP");
}

namespace detail {
// The program's standard output; a program that does not start, fails or does
// not end in time fails the test with its exit code and its error output.
inline QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  const bool ended = p.waitForFinished(120000);
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    ADD_FAILURE() << program.toStdString() << ' ' << args.join(u' ').toStdString() << ": "
                  << (ended ? "exit " + std::to_string(p.exitCode()) : std::string("did not end")) << ", "
                  << p.errorString().toStdString() << ", " << p.readAllStandardError().trimmed().toStdString();
  return out;
}
} // namespace detail

// The text and the document information of a PDF file, read by poppler's tools.
inline QString pdfText(const QString& pdf) {
  return detail::run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}
inline QString pdfInfo(const QString& pdf) { return detail::run(QStringLiteral("pdfinfo"), {pdf}); }

} // namespace qv::test
