#pragma once
// Test fixtures of the exchange windows: a data path with an examinee table
// and its tags, an owner that records what the main window was asked to
// open, and records written through our own table layer.
#include "interfaces/exchange_wnd.h"
#include "platform/xbase/table.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "tables/shellservices.h"
#include "tables/structures.h"

#include <QDir>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QWidget>
#include <gtest/gtest.h>

namespace qv::test {

// A window owner that opens nothing: files handed to the main window are recorded.
struct ExchangeOwner : QWidget, desktop::Window, ExplorerHost {
  QWidget* widget() override { return this; }
  int CALLEXPLORER(Window*, const QString& file) override {
    opened.append(file);
    return 33;
  }
  QStringList opened;
};

// A main window for the runs: records the index rebuilds asked for.
struct ExchangeShell : ExchangeOwner, ShellServices {
  desktop::Window* shellWindow() override { return this; }
  void HAUPTMENUE(bool) override {}
  void SETSTATUSTEXT(const QString&) override {}
  void SETBUSYPOINTER(bool) override {}
  bool REINDEX(bool ask, const QString&, const QString&, bool) override {
    reindexed.append(ask);
    return true;
  }
  void TABELLENLOESCH() override {}
  QVector<bool> reindexed;
};

// Creates DEVUDAZI (CDX driver) with every tag in folder.
inline void makeDevudazi(const QString& folder) {
  const QString dbf = QDir(folder).filePath(QStringLiteral("DEVUDAZI.DBF"));
  ASSERT_TRUE(xbase::Table::create(dbf, DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  auto t = xbase::Table::open(dbf, {xbase::Driver::Cdx, true, false});
  ASSERT_TRUE(t);
  for (const TagSpec& tag : INDEXTAGS(QStringLiteral("DEVUDAZI")))
    ASSERT_TRUE(t->createTag(QDir(folder).filePath(tag.name), tag.expression));
  t->close();
}

// Appends one record with the given field values (tags of folder kept current).
inline quint32 addExaminee(const QString& folder, const QMap<QString, QVariant>& values, bool deleted = false) {
  auto t = xbase::Table::open(QDir(folder).filePath(QStringLiteral("DEVUDAZI.DBF")), {xbase::Driver::Cdx, true, false});
  if (!t) return 0;
  for (const TagSpec& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) t->openTag(QDir(folder).filePath(tag.name));
  if (!t->appendBlank()) return 0;
  for (auto it = values.begin(); it != values.end(); ++it) EXPECT_TRUE(t->put(it.key(), it.value())) << it.key().toStdString();
  if (deleted) t->deleteRecord();
  const quint32 recno = t->recNo();
  t->close();
  return recno;
}

} // namespace qv::test
