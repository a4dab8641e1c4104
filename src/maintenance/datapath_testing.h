#pragma once
// A small data path for the backup, restore and settings tests, written
// through our table layer: DEVUDAZI (with both memo files) and PRUEFER,
// period folders with task tables, a hidden file, an empty folder and
// umlaut names.
#include "maintenance/sich_wnd.h"
#include "platform/xbase/table.h"
#include "settings/globals.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace qv::test {

// The owner of the windows under test.
class Owner : public QWidget, public desktop::Window {
public:
  QWidget* widget() override { return this; }
};

struct Examinee {
  QString name, avnr, jahr, jahrG;
};

inline void makeDataPath(const QString& data, const QVector<Examinee>& examinees) {
  QDir().mkpath(data);
  ASSERT_TRUE(xbase::Table::create(data + "/DEVUDAZI", DBSTRUC_DEVUDAZI(), xbase::Driver::Cdx));
  ASSERT_TRUE(xbase::Table::create(data + "/PRUEFER", DBSTRUC_PRUEFER(), xbase::Driver::Cdx));
  {
    auto t = xbase::Table::open(data + "/DEVUDAZI.DBF", {xbase::Driver::Cdx, true, false});
    ASSERT_TRUE(t);
    for (const Examinee& e : examinees) {
      ASSERT_TRUE(t->appendBlank());
      t->putString("NAME", e.name);
      t->putString("AVNR", e.avnr);
      t->putString("JAHR", e.jahr);
      t->putString("JAHR_G", e.jahrG);
    }
    t->close();
  }
  writeFile(data + "/DEVUDAZI.DBT", QByteArray(512, '\x1a'));
  writeFile(data + "/.qv-hinweis", "versteckt");
  writeFile(data + "/Notizen für Prüfer.txt", "Prüfung am Montag\r\n");
  writeFile(data + "/2024SO/Liesmich.Txt", "Zeitraum 2024SO");
  // A weighting table: a real, small table, as every table of a backup is checked.
  ASSERT_TRUE(xbase::Table::create(data + "/2024SO/G1_2024SO1", {{QStringLiteral("AUFGABE"), 'C', 10, 0}},
                                   xbase::Driver::Cdx));
  writeFile(data + "/2023WI/Liesmich.Txt", "Zeitraum 2023WI");
  QDir().mkpath(data + "/Escape/leer");
  QDir().mkpath(data + "/Struktur");
  writeFile(data + "/Formular/Zeugnis.docx", "PK\x03\x04");
}

// The file name of an examinee's task table of a period, part and trade.
inline QString taskTableName(const QString& period, const QString& trade, const QString& part, const Examinee& e) {
  return QStringLiteral("T_") + period.right(4) + trade + QStringLiteral("QV") + part + u'_' +
         taskTableTail(e.name, e.avnr) + QStringLiteral(".TAB");
}

} // namespace qv::test
