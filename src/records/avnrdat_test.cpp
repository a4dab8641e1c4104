// The number-change window: choice and checks of the old and the new record,
// the carry-over and the manual copy through the window, coupling refusals.
#include "platform/xbase/table.h"
#include "records/numberchange_testing.h"
#include "records/avnrdat_wnd.h"
#include "settings/globals.h"
#include "tables/opendb.h"
#include "tables/structures.h"
#include "tables/tabledriver.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using xbase::Table;
using records::testing::Rec;

namespace {

// A bare window owner, so the dialog gets a real parent widget without the rest of the program.
struct Owner : QWidget, desktop::Window {
  QWidget* widget() override { return this; }
};

// Each test gets a fresh examinee table in a temporary folder, with two records for the same
// examinee, and a picker hook in place of the search window.
class AvnrWindow : public ::testing::Test {
protected:
  QTemporaryDir dir;
  Owner owner;
  QStringList oldRow, newRow;  // what the fake picker hands over per mode

  // The hook replaces the search dialog. The old side (mode 1) or new side (mode 2) gets the row
  // the test set, and an empty row leaves the fields empty, as a picker closed without a choice
  // would.
  void SetUp() override {
    records::testing::makeExamineeTable(dir);
    setAvnrPicker([this](AVNRDAT_WND& w, int mode) {
      const QStringList& row = mode == 1 ? oldRow : newRow;
      if (!row.isEmpty()) w.setUPDATE1(row);
    });
    // Record 1 holds the old number 4711 with points (GGW, PP), a personnel number and both
    // periods. Record 2 carries the new number 5000 for the same name and part 1 period, with an
    // empty part 2 period.
    add({{"AVNR", "4711"}, {"NAME", "Adler"}, {"BERUF", "1"}, {"JAHR", "2023SO"}, {"JAHR_G", "2024WI"},
         {"PNR", "12"}, {"GGW", "77,5"}, {"PP", "80"}});
    add({{"AVNR", "5000"}, {"NAME", "Adler"}, {"BERUF", "1"}, {"JAHR", "2023SO"}, {"JAHR_G", ""}});
  }
  // The hook and the retry wait are reset before the tables are closed and the globals cleared, so
  // no test leaks its fake picker into the next.
  void TearDown() override {
    setAvnrPicker({});
    tables::setRetryWait({});
    DATABASECLOSE();
    resetGlobals();
  }
  // putRecord with 0 appends a new record; change writes the given fields into an existing record
  // number.
  void add(const Rec& r) { records::testing::putRecord(0, r); }
  void change(quint32 recno, const Rec& r) { records::testing::putRecord(recno, r); }
  // Opens the table afresh from the test folder, so the value read is what the window actually
  // wrote to disk.
  QVariant field(quint32 recno, const char* f) {
    auto t = Table::open(dir.filePath("DEVUDAZI"), {xbase::Driver::Cdx, false, false});
    t->goTo(recno);
    return t->get(f);
  }
  // Reads the enabled state of a window control by its name.
  static bool on(AVNRDAT_WND& w, const char* n) { return w.control(QLatin1String(n))->isEnabled(); }
  static bool ticked(AVNRDAT_WND& w, const char* n) { return w.controlAs<QCheckBox>(QLatin1String(n))->isChecked(); }
  static QString txt(AVNRDAT_WND& w, const char* n) { return w.controlAs<QLabel>(QLatin1String(n))->text(); }
  QStringList captions() const {
    QStringList out;
    for (const auto& s : test::boxes().shown()) out << s.caption;
    return out;
  }
  QStringList texts() const {
    QStringList out;
    for (const auto& s : test::boxes().shown()) out << s.text;
    return out;
  }
};

// The window opens with the keyboard focus on its first step, the choice of
// the examinee with the old number (the new number's box is locked until then).
TEST_F(AvnrWindow, OpensWithTheFocusOnTheFirstStep) {
  AVNRDAT_WND w(&owner);
  ASSERT_TRUE(w.SETUP());
  EXPECT_EQ(test::focusWhenOpened(&w), "PSHPRUEFLALT");
  w.ENDDIALOG(0);
}

// Each case resets record 1 to points present and both parts open, then applies its fields. A
// missing GGW yields the no-points notice and refuses; both closure flags yield "Problem" and
// refuse. Only ZU1 set still accepts.
TEST_F(AvnrWindow, OldRecordRefusals) {
  struct Case {
    Rec fields;
    QStringList captions;
    bool accepted;
  } cases[] = {
      {{}, {"Hinweis"}, true},
      {{{"GGW", ""}}, {"Hinweis"}, false},
      {{{"ZU1", true}, {"ZU2", true}}, {"Problem"}, false},
      {{{"ZU1", true}}, {"Hinweis"}, true},  // closed in one part only
      {{{"GGW", ""}, {"ZU1", true}, {"ZU2", true}}, {"Hinweis", "Problem"}, false},
  };
  for (const Case& c : cases) {
    // Record 1 is reset before the case's fields, so each case starts from the same accepted
    // state.
    change(1, {{"GGW", "77,5"}, {"ZU1", false}, {"ZU2", false}});
    change(1, c.fields);
    test::boxes().clear();
    AVNRDAT_WND w(&owner);
    w.SETUP();
    oldRow = {"Adler", "4711", "1"};
    w.PSHPRUEFLALT();
    EXPECT_EQ(captions(), c.captions);
    EXPECT_EQ(on(w, "PSHPRUEFLNEU"), c.accepted);
    EXPECT_EQ(on(w, "PSHMANUELL"), c.accepted);
    // Coupling stays enabled in every case because record 1's VRECNO is 0.
    EXPECT_TRUE(on(w, "PSHMERGE"));
    // The old side shows the record number the picker handed over.
    EXPECT_EQ(txt(w, "TXT14"), "1");
  }
  // No choice in the picker.
  oldRow.clear();
  // No SETUP here: the old-number step alone must still refuse an empty choice with the missing
  // name and number lines.
  test::boxes().clear();
  AVNRDAT_WND w(&owner);
  w.PSHPRUEFLALT();
  EXPECT_EQ(texts().value(0), QString::fromUtf8("Der ausgewählte Prüfling hat\r\nkeinen Namenseintrag\r\nkeine "
                                                 "Ausbildungsvertragsnummer\r\nDer Vorgang kann nicht ausgeführt werden."));
}

// Record 2 is reset to open, same name and period for each case, then given the case's fields. The
// picker row may list a different name or number than the record holds.
TEST_F(AvnrWindow, NewRecordChecks) {
  struct Case {
    Rec fields;
    QString listedName, listedNumber;
    QString problem;  // empty: accepted
  } cases[] = {
      {{}, "Adler", "5000", ""},
      {{{"ZU2", true}}, "Adler", "5000", "Der gewählte Datensatz ist im Teil 1 und/oder Teil 2 bereits gegen weitere "
                                         "Bearbeitung gesperrt!\r\nMöglicherweise existiert bereits ein Folgesatz, bzw. "
                                         "Wiederholersatz."},
      {{{"NAME", "Berg"}}, "Berg", "4711", "-Die Ausbildungsvertragsnummer ist gleich- "},
      {{}, "Adl", "5000", ""},  // the old name begins with the new one
      {{}, "Adlerin", "5000", "Unterschiedlicher -Name- "},
      {{{"JAHR", "2000SO"}, {"NAME", "Adlerin"}}, "Adlerin", "5000",
       "Unterschiedlicher -Name- -Zeitraum T1 aus vorherigem Satz übernommen- "},
      {{{"JAHR", "2024SO"}}, "Adler", "5000", "Unterschiedlicher -Zeitraum T1- "},
      // The picker lists names padded to the field's 40 characters: the check
      // compares the trimmed names, as for a record loaded by number.
      {{}, QStringLiteral("Adl").leftJustified(40), "5000", ""},
      {{}, QStringLiteral("Adler").leftJustified(40), "5000", ""},
      {{}, QStringLiteral("Adlerin").leftJustified(40), "5000", "Unterschiedlicher -Name- "},
  };
  for (const Case& c : cases) {
    // Both closure flags are cleared and name and period restored, so each case changes only what
    // it lists.
    change(2, {{"ZU1", false}, {"ZU2", false}, {"NAME", "Adler"}, {"JAHR", "2023SO"}});
    change(2, c.fields);
    AVNRDAT_WND w(&owner);
    w.SETUP();
    oldRow = {"Adler", "4711", "1"};
    w.PSHPRUEFLALT();
    // Boxes are cleared after the old side is chosen, so only the boxes of the new step are
    // compared.
    test::boxes().clear();
    // A listed number of 4711 equals the old one. In the "Berg" case that refusal alone is shown,
    // because the name comparison runs only when nothing was refused before it.
    newRow = {c.listedName, c.listedNumber, "2"};
    w.PSHPRUEFLNEU();
    if (c.problem.isEmpty()) {
      // Record 2 holds no points, so no question box comes between the choice and the "Ausführen"
      // notice.
      EXPECT_EQ(captions(), QStringList{"Ausführen"}) << c.listedName.toStdString();
      EXPECT_TRUE(on(w, "PSHOK"));
      EXPECT_TRUE(ticked(w, "CHK2")) << "the part the old record holds is proposed";
      EXPECT_FALSE(ticked(w, "CHK4"));
    } else {
      EXPECT_EQ(texts().value(0), c.problem + QString::fromUtf8(
                                                  "\r\n\r\nEine Daten-Übernahme für eine neue AV-Nummer kann nicht "
                                                  "ausgeführt werden."));
      EXPECT_FALSE(on(w, "PSHOK"));
      EXPECT_TRUE(on(w, "PSHPRUEFLNEU"));
    }
  }
}

// First block: the picker road, confirmed with Yes. Record 2 receives part 1 points and a link
// back to record 1, and record 1's part 1 is closed. Second block: the manual road with a typed
// number.
TEST_F(AvnrWindow, CarryOverAndManualCopyThroughTheWindow) {
  {
    AVNRDAT_WND w(&owner);
    w.SETUP();
    oldRow = {"Adler", "4711", "1"};
    w.PSHPRUEFLALT();
    newRow = {"Adler", "5000", "2"};
    w.PSHPRUEFLNEU();
    EXPECT_FALSE(test::screenshot(&w, "AVNRDAT_WND").isEmpty());
    test::boxes().clear();
    // Answers the security question with Yes.
    test::boxes().answer(desktop::Yes);
    w.PSHOK();
    EXPECT_EQ(field(2, "PNR").toString().trimmed(), "12");
    EXPECT_EQ(field(2, "VRECNO").toInt(), 1);
    EXPECT_TRUE(field(1, "ZU1").toBool());
    EXPECT_TRUE(texts().last().startsWith(
        QString::fromUtf8("Die Teil 1-Daten aus dem vorherigen Datensatz wurden in den neuen Datensatz übernommen.")));
    EXPECT_TRUE(on(w, "PSHPRUEFLALT"));
    EXPECT_FALSE(on(w, "PSHOK"));
  }
  // Record 1 is reopened, so the same old record can be chosen again; oldRow still holds its row
  // from the first block.
  change(1, {{"ZU1", false}, {"ZU2", false}});
  AVNRDAT_WND w(&owner);
  w.SETUP();
  w.PSHPRUEFLALT();
  w.PSHMANUELL();
  auto* sle = w.controlAs<QLineEdit>("SLE1");
  // Trimmed to "50", two characters, below the four the OK button needs.
  sle->setText(" 50 ");
  EXPECT_FALSE(on(w, "PSHOK"));
  sle->setText("4711");  // taken
  EXPECT_TRUE(on(w, "PSHOK"));
  test::boxes().clear();
  test::boxes().answer(desktop::Yes);
  w.PSHOK();
  // The first box is the security question, so the refusal is the second text.
  EXPECT_EQ(texts().value(1), "Die neu vergebene AV-Nummer ist bereits vorhanden.");
  // After a refused number the edit is writable again for another try.
  EXPECT_TRUE(sle->isEnabled());
  sle->setText("6000");
  test::boxes().answer(desktop::Yes);
  w.PSHOK();
  // The manual road appends a new record, which becomes record 3 with the typed number, the
  // carried-over personnel number and the link to record 1.
  EXPECT_EQ(field(3, "AVNR").toString().trimmed(), "6000");
  EXPECT_EQ(field(3, "PNR").toString().trimmed(), "12");
  EXPECT_EQ(field(3, "VRECNO").toInt(), 1);
}

// Record 2 (number 5000) is the old side, with points set through GGW, and record 1 is offered as
// the record to couple.
TEST_F(AvnrWindow, CouplingRefusals) {
  AVNRDAT_WND w(&owner);
  w.SETUP();
  oldRow = {"Adler", "5000", "2"};
  change(2, {{"GGW", "1"}});
  w.PSHPRUEFLALT();
  newRow = {"Adler", "4711", "1"};
  test::boxes().clear();
  // Upper record 2 and lower record 1 break the rule that the upper number must be the smaller;
  // the first box is the hint that PSHMERGE shows before the picker.
  w.PSHMERGE();
  EXPECT_EQ(texts().value(1), QString::fromUtf8(" Diese Satzfolge kann nicht verkoppelt werden !\r\nDie obere "
                                                 "Satz-Nummer muss kleiner als die untere sein."));
  EXPECT_TRUE(on(w, "PSHMERGE")) << "wrong order re-enables the button";

  // Record 1's VRECNO is set to 2; record 3 added below also carries VRECNO 2.
  change(1, {{"VRECNO", 2.0}});
  test::boxes().clear();
  // The lower record already points to the upper one (record 1 -> 2 would be refused for order, so use 3).
  add({{"AVNR", "7000"}, {"NAME", "Adler"}, {"VRECNO", 2.0}});
  newRow = {"Adler", "7000", "3"};
  w.PSHMERGE();
  EXPECT_EQ(texts().value(1), QString::fromUtf8(" Diese Satzfolge ist bereits verkoppelt !"));
  // The already-coupled record holds no points, so a points-only copy is offered and part 1 is
  // proposed from the old side.
  EXPECT_TRUE(on(w, "PSHDATEN"));
  EXPECT_TRUE(ticked(w, "CHK2"));
}

} // namespace
