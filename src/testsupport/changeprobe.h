#pragma once
// The probe table of the change note's tests: Adler, Berg and Cramer (number
// 1 each) with Adler's task table; the first steps of the changes noted on it
// (Dietz appended, Adler closed with a note text); its state read back; and
// a test over it in a folder of its own. Header only.
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/changejournal.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

inline const QString kProbeTable = QStringLiteral("PROBE");

// Creates table in folder: NAME, NR, ZU (closed) and NOTIZ (a memo), the
// three records, and Adler's task table "Tabellen/A_Adler.TAB".
inline void makeProbeTable(const QString& folder, const QString& table) {
  ASSERT_TRUE(xbase::Table::create(folder + table,
                                   {{"NAME", 'C', 12, 0}, {"NR", 'N', 5, 0}, {"ZU", 'L', 1, 0}, {"NOTIZ", 'M', 10, 0}},
                                   xbase::Driver::Cdx));
  auto t = xbase::Table::open(folder + table, xbase::OpenOptions{xbase::Driver::Cdx, false, false});
  ASSERT_TRUE(t);
  for (const char* name : {"Adler", "Berg", "Cramer"})
    ASSERT_TRUE(t->appendWith([&](xbase::Table& r) { return r.putString("NAME", QString::fromLatin1(name)) && r.putNumber("NR", 1); }));
  writeFile(folder + "Tabellen/A_Adler.TAB", "aufgaben");
}

// Notes in note the first steps on t: Dietz appended (number 1), Adler
// (record 1, locked here) closed with the text "abgeschlossen". False where
// a step cannot be staged.
inline bool noteDietzAndClosedAdler(xbase::Table& t, tables::ChangeNote& note) {
  QByteArray image, before, after;
  if (!t.stageAppend([](xbase::Table& n) { return n.putString("NAME", "Dietz") && n.putNumber("NR", 1); }, &image)) return false;
  note.append(t.recCount() + 1, image, {QStringLiteral("NAME")});
  if (!t.goTo(1) || !t.lockRecord(1) ||
      !t.stageUpdate([](xbase::Table& r) { return r.putLogical("ZU", true) && r.putString("NOTIZ", "abgeschlossen"); }, &before, &after))
    return false;
  note.change(1, before, after);
  return true;
}

// The records of table in folder ("name|number|closed|text|deleted") and
// the task tables.
inline QStringList probeState(const QString& folder, const QString& table) {
  QStringList s;
  auto t = xbase::Table::open(folder + table, xbase::OpenOptions{xbase::Driver::Cdx, false, true});
  if (!t) return {"<no table>"};
  for (quint32 r = 1; r <= t->recCount(); ++r) {
    t->goTo(r);
    s << QStringLiteral("%1|%2|%3|%4|%5")
             .arg(t->getString("NAME").trimmed())
             .arg(t->getNumber("NR"))
             .arg(t->getLogical("ZU") ? "T" : "F")
             .arg(t->getString("NOTIZ"))
             .arg(t->deleted() ? "*" : "");
  }
  for (const QString& f : QDir(folder + "Tabellen").entryList(QDir::Files | QDir::Hidden)) s << "file " + f;
  return s;
}

// A test over the probe table in a folder of its own, the program-wide
// values reset before and after it and the write limit lifted after it.
class ProbeTableTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString folder;

  void SetUp() override {
    resetGlobals();
    folder = dir.path() + u'/';
  }
  void TearDown() override {
    xbase::detail::setWriteLimitForTests(-1);
    resetGlobals();
  }
  // The probe table, open for writing.
  std::shared_ptr<xbase::Table> open() {
    return xbase::Table::open(folder + kProbeTable, xbase::OpenOptions{xbase::Driver::Cdx, false, false});
  }
};

} // namespace qv::test
