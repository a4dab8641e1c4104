// The preview of a CSV import: the pre-check's fault lines, the selection
// toggle, sorting with a new check, the keys and the hand-back of the rows.
#include "interfaces/import_wnd.h"

#include "settings/globals.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QDate>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Test owner: a widget and window the dialog can belong to, recording the rows handed to it and
// how often.
struct Owner : QWidget, desktop::Window, CsvDatenOwner {
  QWidget* widget() override { return this; }
  void setCSVDATEN(const QVector<QVector<QVariant>>& rows) override {
    handed = rows;
    ++calls;
  }
  QVector<QVector<QVariant>> handed;
  int calls = 0;
};

using Rows = QVector<QVector<QVariant>>;
// Columns in the order each row() fills them; GEBDATUM is index 6.
const QStringList kColumns = {"AVNR", "NAME", "STRASSE", "PLZ", "ORT", "FTEL", "GEBDATUM", "VRECNO"};

// A preview row: the street is always "Weg 1", VRECNO is 3.0, and a default QDate() gives an
// invalid birth date.
QVector<QVariant> row(const char* avnr, const char* name, const char* plz, const char* ort, const char* tel,
                      QDate born = QDate(2004, 5, 6)) {
  return {QString::fromUtf8(avnr), QString::fromUtf8(name), QStringLiteral("Weg 1"), QString::fromUtf8(plz),
          QString::fromUtf8(ort),  QString::fromUtf8(tel),  QVariant(born),         QVariant(3.0)};
}

QString mle(IMPORT_WND& w) { return w.hints(); }
QString label(IMPORT_WND& w, const char* name) { return w.controlAs<QLabel>(QLatin1String(name))->text(); }
bool enabled(IMPORT_WND& w, const char* name) { return w.control(QLatin1String(name))->isEnabled(); }
QString caption(IMPORT_WND& w) { return w.controlAs<QPushButton>(QStringLiteral("PSHSELEKT"))->text(); }

// The first hint text as the window shows it, kLook followed by CR LF.
const QString kStart = QStringLiteral("Pr\u00fcfen Sie die Daten optisch auf Richtigkeit. Ein Pr\u00fcflauf auf grobe "
                                      "Fehler wird automatisch ausgel\u00f6st.\r\n");

class ImportPreview : public ::testing::Test {
protected:
  // Message boxes are recorded by the test environment; clearing them lets each test check only
  // its own boxes.
  void SetUp() override { test::boxes().clear(); }
  void TearDown() override { resetGlobals(); }
};

// Row 2 holds a 3-character AVNR, ';' and '+' in NAME, and a 4-digit PLZ. Row 3 holds a blank
// NAME, a 6-digit PLZ, an empty ORT and an invalid date. Row 4 has no AVNR and no PLZ.
TEST_F(ImportPreview, FaultLinesBlockTheImportAlsoAfterSorting) {
  Owner owner;
  IMPORT_WND w(&owner);
  const Rows rows = {
      row("4711", "Adler", "50667", "K\u00f6ln", "0221 1"),
      row("123", "Be;rg+", "1234", "Bonn", "+49 228"),
      row("4713", "  ", "123456", "", "", QDate()),
      row("", "Dahl", "", "Ulm", ""),
  };
  // SETUP must clear a stale cancel flag.
  G().GLABBRUCH = true;
  ASSERT_TRUE(w.SETUP(kColumns, rows, QStringLiteral("2")));
  EXPECT_FALSE(G().GLABBRUCH);
  // The only box is SETUP's notice.
  EXPECT_EQ(test::boxes().captions(), QStringList{"Hinweis"});
  // TXT101 shows the row count and TXT103 the part passed to SETUP.
  EXPECT_EQ(label(w, "TXT101"), "4");
  EXPECT_EQ(label(w, "TXT103"), "2");
  EXPECT_EQ(caption(w), QStringLiteral("ALLE Pr\u00fcflinge selektierem"));
  EXPECT_FALSE(enabled(w, "PSHOK"));

  // The check is called directly here, not through the window's one-second timer.
  EXPECT_FALSE(w.PRUEFDATEN());
  const QString lines = QStringLiteral(
      "Zeile >2< Spalte >AVNR< min. 4 Zeichen zwingend\r\n"
      "Zeile >2< Spalte >NAME< Semikolon enthalten >Be;rg+<\r\n"
      "Zeile >2< Spalte >NAME< Plus enthalten >Be;rg+<\r\n"
      "Zeile >2< Spalte >PLZ< 5 Zeichen zwingend\r\n"
      "Zeile >2< Spalte >FTEL< Plus enthalten >+49 228<\r\n"
      "Zeile >3< Spalte >NAME< Fehlender Inhalt\r\n"
      "Zeile >3< Spalte >PLZ< zu lang (max. 5 Zeichen) >123456<\r\n"  // the table would cut it
      "Zeile >3< Spalte >ORT< Fehlender Inhalt\r\n"
      "Zeile >3< Spalte >GEBDATUM< Fehlerhaftes Datum >.  .<\r\n"
      "Zeile >4< Spalte >AVNR< Fehlender Inhalt\r\n"
      "Zeile >4< Spalte >PLZ< Fehlender Inhalt\r\n");
  const QString advice = QStringLiteral("Beheben Sie die angezeigten Fehler in der CSV-Datei per Text-Editor (nicht mit Excel) !");
  EXPECT_EQ(mle(w), kStart + QStringLiteral("\r\n") + lines + advice);
  EXPECT_EQ(w.selectedRows(), QVector<int>{1});  // the first faulty row
  EXPECT_FALSE(enabled(w, "PSHSELEKT"));
  EXPECT_FALSE(enabled(w, "PSHOK"));
  test::screenshot(&w, QStringLiteral("import_wnd"));

  // Sorted by AVNR the faulty rows move; the lines name the new positions.
  w.LISTVIEWCOLUMNCLICK(0);
  EXPECT_EQ(w.rows()[0][0].toString(), "");
  EXPECT_EQ(w.rows()[1][0].toString(), "123");
  EXPECT_TRUE(mle(w).startsWith(QStringLiteral("Neue Sortierung- ") + kStart + QStringLiteral("\r\nZeile >1< Spalte >AVNR< Fehlender Inhalt\r\n")));
  EXPECT_TRUE(mle(w).contains("Zeile >2< Spalte >AVNR< min. 4 Zeichen zwingend\r\n"));
  EXPECT_TRUE(mle(w).contains("Zeile >4< Spalte >NAME< Fehlender Inhalt\r\n"));
  EXPECT_EQ(w.selectedRows(), QVector<int>{0});
  // Nothing makes "Aus&führen" usable again.
  w.list()->selectAll();
  // The click shows all 4 rows as marked, but a failed check keeps the import button off.
  w.LISTVIEWMOUSEBUTTONDOWN();
  EXPECT_FALSE(enabled(w, "PSHOK"));
  EXPECT_EQ(label(w, "TXT102"), "4");

  // Cancel ends with result 2 and hands nothing to the owner.
  w.PSHCANCEL();
  EXPECT_EQ(w.result(), 2);
  EXPECT_EQ(owner.calls, 0);
}

TEST_F(ImportPreview, SelectionToggleKeysSortAndHandBack) {
  Owner owner;
  IMPORT_WND w(&owner);
  const Rows rows = {row("4713", "Carl", "50667", "K\u00f6ln", ""), row("4711", "Anna", "50667", "Bonn", ""),
                     row("4712", "Bert", "53111", "Ulm", "")};
  w.SETUP(kColumns, rows, QStringLiteral("1"));
  // With no faults the check selects all rows itself, so the button reads "RESET Auswahl" and
  // TXT102 shows 3.
  EXPECT_TRUE(w.PRUEFDATEN());
  EXPECT_EQ(mle(w), kStart + QStringLiteral("Pr\u00fcflauf >keine Fehler erkannt."));
  EXPECT_EQ(caption(w), "RESET Auswahl");
  EXPECT_EQ(label(w, "TXT102"), "3");
  EXPECT_TRUE(enabled(w, "PSHOK"));

  // A second toggle clears the selection and empties the position label.
  w.PSHSELEKT();  // reset
  EXPECT_EQ(caption(w), QStringLiteral("ALLE Pr\u00fcflinge selektieren"));
  EXPECT_EQ(label(w, "TXT102"), "0");
  EXPECT_FALSE(enabled(w, "PSHOK"));
  // With no row selected, key handling stops before showing a position.
  w.LISTVIEWKEYDOWN(Qt::Key_Down);  // no row selected: nothing shown
  EXPECT_EQ(label(w, "TXT104"), "");

  // A click that selects rows enables the button again and shows the first one.
  auto* sel = w.list()->selectionModel();
  // Rows 2 and 1 are selected; the first in list order is row 1, position 2, Anna.
  sel->select(w.list()->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  sel->select(w.list()->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  w.LISTVIEWMOUSEBUTTONDOWN();
  EXPECT_EQ(label(w, "TXT102"), "2");
  EXPECT_EQ(label(w, "TXT104"), "2");
  EXPECT_EQ(label(w, "TXT105"), "Anna");
  EXPECT_TRUE(enabled(w, "PSHOK"));

  // Keys show where the selection will go and change nothing else.
  const struct {
    int key;
    const char* position;
    const char* name;
  } keys[] = {{Qt::Key_Down, "3", "Bert"}, {Qt::Key_Up, "1", "Carl"}, {Qt::Key_End, "3", "Bert"},
              {Qt::Key_Home, "1", "Carl"}, {Qt::Key_A, "2", "Anna"}};
  for (const auto& k : keys) {
    w.LISTVIEWKEYDOWN(k.key);
    EXPECT_EQ(label(w, "TXT104"), k.position) << k.key;
    EXPECT_EQ(label(w, "TXT105"), k.name) << k.key;
  }
  EXPECT_EQ(label(w, "TXT102"), "2");

  // Sorting by name, twice ascending, checks again and selects all.
  w.LISTVIEWCOLUMNCLICK(1);
  w.LISTVIEWCOLUMNCLICK(1);
  EXPECT_EQ(w.rows()[0][1].toString(), "Anna");
  EXPECT_EQ(w.rows()[2][1].toString(), "Carl");
  EXPECT_EQ(label(w, "TXT102"), "3");
  EXPECT_EQ(caption(w), "RESET Auswahl");

  // "Aus&führen" hands back exactly the selected rows, in list order.
  sel->clearSelection();
  // Rows are selected in reverse; the owner is expected to get them in list order, Anna then Carl,
  // with the birth date as a QDate.
  sel->select(w.list()->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  sel->select(w.list()->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  w.PSHOK();
  EXPECT_EQ(w.result(), 1);
  ASSERT_EQ(owner.handed.size(), 2);
  EXPECT_EQ(owner.handed[0][1].toString(), "Anna");
  EXPECT_EQ(owner.handed[1][1].toString(), "Carl");
  EXPECT_EQ(owner.handed[1][6].toDate(), QDate(2004, 5, 6));
}

// With a single row, keys show no position and a column click neither sorts nor rewrites the
// hints.
TEST_F(ImportPreview, OneRowIsNeitherSortedNorMoved) {
  Owner owner;
  IMPORT_WND w(&owner);
  w.SETUP(kColumns, {row("4711", "Adler", "50667", "Bonn", "")}, QStringLiteral("1"));
  ASSERT_TRUE(w.PRUEFDATEN());
  w.LISTVIEWKEYDOWN(Qt::Key_Down);
  EXPECT_EQ(label(w, "TXT104"), "");
  const QString before = mle(w);
  w.LISTVIEWCOLUMNCLICK(0);
  EXPECT_EQ(mle(w), before);
}

} // namespace
