#pragma once
// Fixture pieces of the number-change tests: a data path with DEVUDAZI and
// its tags, records written through OPENDB so that the tags stay current.
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QMap>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

namespace qv::records::testing {

using Rec = QMap<QString, QVariant>;

inline void makeExamineeTable(const QTemporaryDir& dir) {
  resetGlobals();
  SETDEFAULTDRIVER(QStringLiteral("DBFCDX"));
  G().GCDATENPFAD = dir.path() + u'/';
  ASSERT_TRUE(xbase::Table::create(dir.filePath("DEVUDAZI"), DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, true, false});
  for (const TagSpec& tag : INDEXTAGS("DEVUDAZI")) ASSERT_TRUE(t->createTag(dir.filePath(tag.name), tag.expression));
  tables::setRetryWait([] {});
  test::boxes().clear();
}

// Writes the fields into record recno, or into a new record for 0.
inline void putRecord(quint32 recno, const Rec& r) {
  ASSERT_TRUE(OPENDB(QStringLiteral("DEVUDAZI")));
  xbase::Table& t = *G().GODEVUDAZI;
  if (recno == 0) ASSERT_TRUE(t.appendBlank());
  else t.goTo(recno);
  ASSERT_TRUE(t.lockRecord());
  for (auto it = r.begin(); it != r.end(); ++it) t.put(it.key(), it.value());
  t.unlock();
  DATABASECLOSE();
}

// A field of record recno as stored, trimmed (read through a table of its own).
inline QString storedField(const QTemporaryDir& dir, quint32 recno, const char* field) {
  auto t = xbase::Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, false});
  if (!t || !t->goTo(recno)) return QStringLiteral("<missing>");
  return t->get(QLatin1String(field)).toString().trimmed();
}

// Ends a test of this fixture: default lock retries, tables closed, globals reset.
inline void endExamineeTest() {
  tables::setRetryWait({});
  DATABASECLOSE();
  resetGlobals();
}

} // namespace qv::records::testing
