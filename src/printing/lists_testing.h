#pragma once
// Test support of the lists: a private data path with the examinee table, its
// tags and weighting tables written through our table layer, the settings
// of a list print, and readers of the recorded pages.
#include "grading/pagerecords.h"
#include "platform/base/clock.h"
#include "platform/print/engine.h"
#include "platform/print/model.h"
#include "platform/xbase/table.h"
#include "printing/printing_testing.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/pdfcheck.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QMdiSubWindow>
#include <QMap>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <cmath>

namespace qv::test {

class ListFixture : public ::testing::Test {
protected:
  QTemporaryDir dir;
  RegistrySandbox registry;
  PrintStandInShell shell;

  void SetUp() override {
    resetGlobals();
    boxes().clear();
    SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
    Globals& g = G();
    g.GCDATENPFAD = dir.path() + u'/';
    g.GCPROGRAMMPFAD = dir.path() + QStringLiteral("/prog/");
    QDir().mkpath(g.GCPROGRAMMPFAD);
    writeLogo(g.GCPROGRAMMPFAD + QStringLiteral("jxco100.bmp"));
    g.GABERUFE = tradeNames();
    g.GCBERUF = QStringLiteral("1");
    g.GLWARNGRDAT = false;
    g.GCZEITQV1 = QStringLiteral("2005SO");
    tables::setRetryWait([] {});
    base::setFixedNow(QDateTime(QDate(2012, 8, 15), QTime(10, 0)));
    print::registerPreviewClasses();
    ASSERT_TRUE(xbase::Table::create(dir.filePath("DEVUDAZI"), DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  }
  void TearDown() override {
    DATABASECLOSE();
    tables::setRetryWait({});
    base::setFixedNow(QDateTime());
    for (QMdiSubWindow* w : shell.area->subWindowList()) delete w;
    resetGlobals();
  }

  // A weighting table: group g's task rows weigh rows[g] (empty rows blank),
  // the conversation rows 20 and 25, the group headers named "Gruppe g" and
  // weighing groupWeights[g]. count < 32 leaves the last records out.
  void weights(const QString& period, bool part2, const QString& trade, bool withA,
               const QVector<QStringList>& rows, const QStringList& groupWeights, int count = 32) {
    const QString name = (part2 ? QStringLiteral("G2") : QStringLiteral("G1")) + period + trade +
                         (withA ? QStringLiteral("A") : QString());
    const QString path = dir.filePath(period + u'/' + name + QStringLiteral(".DBF"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(period)));
    ASSERT_TRUE(xbase::Table::create(path, DBSTRUC_G1_G2(), xbase::Driver::Cdx));
    auto t = xbase::Table::open(path, {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (int i = 1; i <= count; ++i) {
      ASSERT_TRUE(t->appendBlank());
      if (i <= 25) {
        const int g = (i - 1) / 5, j = (i - 1) % 5;
        const QStringList w = g < rows.size() ? rows[g] : QStringList();
        t->putString("UG", QStringLiteral("%1.%2").arg(g + 1).arg(j + 1));
        t->putString("BG", QStringLiteral("Teilbereich %1.%2").arg(g + 1).arg(j + 1));
        t->putString("GG", j < w.size() ? w[j] : QString());
      } else if (i <= 27) {
        t->putString("BG", i == 26 ? QStringLiteral("Gesprächsphase 1") : QStringLiteral("Gesprächsphase 2"));
        t->putString("GG", i == 26 ? QStringLiteral("20") : QStringLiteral("25"));
      } else {
        t->putString("UG", QStringLiteral("GR%1").arg(i - 27));
        t->putString("BG", QStringLiteral("Gruppe %1").arg(i - 27));
        t->putString("GG", groupWeights.value(i - 28));
      }
    }
  }

  // Appends one examinee; returns its record number.
  quint32 add(const QMap<QString, QVariant>& fields) {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    EXPECT_TRUE(t);
    if (!t) return 0;
    EXPECT_TRUE(t->appendBlank());
    for (auto it = fields.begin(); it != fields.end(); ++it) EXPECT_TRUE(t->put(it.key(), it.value())) << it.key().toStdString();
    return t->recNo();
  }
  void markDeleted(quint32 rec) {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, false});
    ASSERT_TRUE(t->goTo(rec));
    ASSERT_TRUE(t->lockRecord());
    ASSERT_TRUE(t->deleteRecord());
    t->unlock();
  }
  QString field(quint32 rec, const QString& name) {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, true});
    t->goTo(rec);
    return t->getString(name);
  }
  // The tags of the examinee table, built after the records are in.
  void buildTags() {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    std::vector<xbase::TagDefinition> tags;
    for (const TagSpec& s : INDEXTAGS(QStringLiteral("DEVUDAZI")))
      tags.push_back({dir.filePath(s.name + xbase::tagExtension(xbase::Driver::Cdx)), s.expression});
    ASSERT_TRUE(t->createTags(tags));
  }

  // A page record of part 1 or 2 from point texts (row-wise, 21 slots) and flags.
  static QString page(bool part2, const QStringList& points, bool flag1 = false, bool flag2 = false,
                      const grading::Exact& weight = grading::Exact(), const QString& tail = QString()) {
    grading::PointArray a;
    for (int i = 0; i < points.size() && i < grading::kPointSlots; ++i) a.points[size_t(i)] = points[i];
    a.flag1 = flag1;
    a.flag2 = flag2;
    QString head = part2 ? grading::buildPage2Head(a, weight) : grading::buildPage1Head(a, weight);
    head = head.left(grading::kWeightCol - 1);
    return (head + tail);
  }

  // Every text drawn on the document's pages (with their page index).
  struct Drawn {
    int page;
    print::Op op;
  };
  static QVector<Drawn> texts(const AUSGABE& doc) {
    QVector<Drawn> out;
    const print::Document* d = print::document(doc.DOCUMENT_HANDLE());
    if (!d) return out;
    for (int p = 0; p < d->pages.size(); ++p)
      for (const print::Op& op : d->pages[p].ops)
        if (op.kind == print::Op::Text) out.push_back({p, op});
    return out;
  }
  static const print::Op* find(const QVector<Drawn>& all, const QString& text, int from = 0) {
    for (int i = from; i < all.size(); ++i)
      if (all[i].op.text == text) return &all[i].op;
    return nullptr;
  }
  static bool has(const AUSGABE& doc, const QString& text) { return find(texts(doc), text) != nullptr; }
  static int pages(const AUSGABE& doc) {
    const print::Document* d = print::document(doc.DOCUMENT_HANDLE());
    return d ? int(d->pages.size()) : 0;
  }
  // The lowest bottom of anything drawn on the pages (texts, lines, tables).
  static int lowest(const AUSGABE& doc) {
    int y = 0;
    const print::Document* d = print::document(doc.DOCUMENT_HANDLE());
    for (const print::Page& p : d->pages)
      for (const print::Op& op : p.ops) y = std::max(y, op.kind == print::Op::TableRef ? d->tables[op.table].bottom() : std::max(op.y1, op.y2));
    return y;
  }

  // True when the PDF holds the words one after the other on one line of a page.
  static bool onOneLine(const QString& pdf, const QStringList& words) {
    const auto pages = test::readPdfWords(pdf);
    if (!pages) return false;
    for (const test::PdfPage& page : *pages)
      for (qsizetype i = 0; i + words.size() <= page.words.size(); ++i) {
        bool all = true;
        for (qsizetype k = 0; k < words.size() && all; ++k)
          all = page.words[i + k].text == words[k] && std::abs(page.words[i + k].y1 - page.words[i].y1) < 1;
        if (all) return true;
      }
    return false;
  }
  // The problems the PDF check finds in a list written with the program's
  // margins, one a line; empty when there are none.
  static std::string pdfProblems(const QString& list, const QString& pdf, bool footer) {
    test::PdfLayout layout;
    layout.footer = footer;
    return test::checkPdfLayout(list, pdf, layout).join(u'\n').toStdString();
  }

  static desktop::PrintRequest toFile(const QString& file) {
    desktop::PrintRequest r;
    r.mode = desktop::PrintRequest::File;
    r.fileName = file;
    return r;
  }
  static desktop::PrintRequest toPreview() {
    desktop::PrintRequest r;
    r.mode = desktop::PrintRequest::Preview;
    return r;
  }
  // The boxes a list run showed, but the one that ends a list written as a
  // PDF file by naming it (written(): those).
  static bool saysWritten(const desktop::Shown& s) { return s.caption == QStringLiteral("Drucken in Datei"); }
  QStringList captions() const {
    QStringList out;
    for (const auto& s : boxes().shown())
      if (s.kind == desktop::Shown::Message && !saysWritten(s)) out << s.caption;
    return out;
  }
  QStringList messages() const {
    QStringList out;
    for (const auto& s : boxes().shown())
      if (s.kind == desktop::Shown::Message && !saysWritten(s)) out << s.caption + QStringLiteral(": ") + s.text;
    return out;
  }
  QStringList written() const {
    QStringList out;
    for (const auto& s : boxes().shown())
      if (s.kind == desktop::Shown::Message && saysWritten(s)) out << s.text;
    return out;
  }
};

} // namespace qv::test
