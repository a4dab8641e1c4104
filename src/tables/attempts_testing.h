#pragma once
// Test support for roads stopped after any of their writes: the data folder
// put back as it was, the start-up's repairs of the examinee table (the open
// changes noted by a stopped road applied again, tags that do not fit their
// table rebuilt, as the start-up's index check does), and the check that every tag names every record under
// its key. Header only; nothing of it goes into the library.
#include "platform/os/files.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/filelock.h"
#include "platform/xbase/swapnote.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/changejournal.h"
#include "tables/datpruef.h"
#include "tables/opendb.h"
#include "tables/rebuildjournal.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <vector>

namespace qv::tables::testkit {

// Puts every file of folder back as snapshot (test::snapshotTree) holds it;
// files made since are removed.
inline void restoreTree(const QString& folder, const QMap<QString, QByteArray>& snapshot) {
  const QString base = QDir(folder).absolutePath() + u'/';
  QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!snapshot.contains(path.mid(base.size()))) QFile::remove(path);
  }
  for (auto s = snapshot.cbegin(); s != snapshot.cend(); ++s)
    if (s.value() != "<dir>") test::writeFile(base + s.key(), s.value());
}

inline std::vector<xbase::TagDefinition> examineeTags(const QString& folder) {
  std::vector<xbase::TagDefinition> defs;
  for (const TagSpec& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) defs.push_back({folder + tag.name, tag.expression, false});
  return defs;
}

// Builds every tag of DEVUDAZI in folder.
inline bool buildExamineeTags(const QString& folder) {
  auto t = xbase::Table::open(folder + QStringLiteral("DEVUDAZI"), xbase::OpenOptions{defaultXbaseDriver(), true, false});
  return t && t->createTags(examineeTags(folder));
}

// The start-up's repairs of the examinee table after a stopped program.
inline void startUp(const QString& folder) {
  xbase::detail::setWriteLimitForTests(-1);
  {
    // The start's own first step, in its order (on the data path it holds).
    const QString saved = G().GCDATENPFAD;
    G().GCDATENPFAD = folder;
    settleJournalsAtStart();
    DATABASECLOSE();
    G().GCDATENPFAD = saved;
  }
  if (!staleTags(folder, QStringLiteral("DEVUDAZI")).isEmpty()) buildExamineeTags(folder);
}

// Empty when every tag of DEVUDAZI fits its table record by record (one
// entry per record, each record under its own key); else the reason.
inline QString tagsMisfit(const QString& folder) {
  auto t = xbase::Table::open(folder + QStringLiteral("DEVUDAZI"), xbase::OpenOptions{defaultXbaseDriver(), false, true});
  if (!t) return QStringLiteral("DEVUDAZI cannot be opened");
  for (const TagSpec& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) {
    QString why;
    const QString file = xbase::findFileNoCase(folder + tag.name + xbase::tagExtension(defaultXbaseDriver()));
    if (!xbase::tagFitsTable(*t, file, tag.expression, &why)) return tag.name + QStringLiteral(": ") + why;
  }
  return QString();
}

// Notes a change of record 2 of DEVUDAZI (TINDEX "T9") in folder's change
// note, as a program at work does, and holds the note's mark in holder as
// long as that program would run. Call through ASSERT_NO_FATAL_FAILURE.
inline void holdChangeNoteAtWork(xbase::Table& t, const QString& folder, os::UniqueFd& holder) {
  ChangeNote c(folder, QStringLiteral("DEVUDAZI"), QStringLiteral("Probe"));
  QByteArray before, after;
  ASSERT_TRUE(t.goTo(2) && t.stageUpdate([](xbase::Table& r) { return r.putString("TINDEX", "T9"); }, &before, &after));
  c.change(2, before, after);
  QString why;
  ASSERT_TRUE(c.write(t, &why)) << why.toStdString();
  c.keep();
  holder.reset(::open(QFile::encodeName(changeNotePath(folder, QStringLiteral("DEVUDAZI"))).constData(), O_RDWR));
  ASSERT_TRUE(holder.valid() && xbase::lockRange(holder.get(), os::kBesideMarkOffset, 1, xbase::LockKind::Write));
}

} // namespace qv::tables::testkit
