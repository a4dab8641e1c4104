// The plausibility dialog: its presets by the month it opens in, the radio
// and check rules, the enabling during a run, a run that opens its protocol
// at once, the protocol picker, "Ende" during a run, and a screenshot.
#include "checks/plaus_wnd.h"
#include "testsupport/fulldisk.h"

#include "checks/checks_testing.h"
#include "platform/os/process.h"
#include "records/such_wnd.h"
#include "testsupport/screenshot.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QTimer>
#include <QWidget>

using namespace qv;

namespace {

// Owner serves as the dialog's parent window and as its explorer host. CALLEXPLORER records each
// path the dialog asks to open instead of opening it, so the tests count and compare the paths in
// opened.
struct Owner : QWidget, desktop::Window, ExplorerHost {
  QWidget* widget() override { return this; }
  int CALLEXPLORER(Window*, const QString& f) override {
    opened << f;
    return 0;
  }
  QStringList opened;
};

// The helpers look controls up by object name. controlAs casts to the expected button type, so a
// wrong name or type fails inside the helper.
class PlausDialog : public checks::testkit::ChecksTest {
protected:
  Owner owner;
  bool isOn(PLAUS_WND& w, const char* n) { return w.controlAs<QAbstractButton>(n)->isChecked(); }
  bool enabled(PLAUS_WND& w, const char* n) { return w.control(n)->isEnabled(); }
  void click(PLAUS_WND& w, const char* n) { w.controlAs<QAbstractButton>(n)->click(); }
};

// The period follows the opening day. March gives summer of that year, so "2024SO". November gives
// winter of that year, "2024WI". January 2025 still gives the winter that began in 2024, so the
// year is 2024, not 2025.
TEST_F(PlausDialog, PresetsFollowTheMonthItOpensIn) {
  struct Case {
    QDate day;
    int year;
    bool winter;
    const char* text;
  } cases[] = {
      {QDate(2024, 3, 15), 2024, false, "SOMMER [W]"},
      {QDate(2024, 11, 2), 2024, true, "WINTER [S]"},
      {QDate(2025, 1, 20), 2024, true, "WINTER [S]"},
  };
  for (const Case& c : cases) {
    // The clock is fixed before the dialog is built, because SETUP reads today's date to choose
    // these presets.
    base::setFixedNow(QDateTime(c.day, QTime(9, 0)));
    PLAUS_WND w(&owner);
    ASSERT_TRUE(w.SETUP());
    EXPECT_EQ(w.controlAs<QDateEdit>("DTP1")->date(), QDate(c.year, 1, 1));
    EXPECT_EQ(isOn(w, "CHK3"), c.winter);
    EXPECT_EQ(w.controlAs<QAbstractButton>("CHK3")->text(), c.text);
    EXPECT_TRUE(isOn(w, "RDB1") && isOn(w, "RDB3") && isOn(w, "CHK1") && isOn(w, "CHK2"));
    EXPECT_FALSE(isOn(w, "CHK4") || isOn(w, "CHK5"));
    EXPECT_FALSE(enabled(w, "RDB5"));
    EXPECT_EQ(w.options().period, QString::number(c.year) + (c.winter ? "WI" : "SO"));
  }
}

// Choosing RDB2 makes RDB5 available and greys out the period controls. RDB5 then sets the Period
// order with allRecords true. Going back to RDB1 moves the choice from RDB5 to RDB3 and disables
// RDB5 again.
TEST_F(PlausDialog, ScopeAndSeasonClicks) {
  PLAUS_WND w(&owner);
  w.SETUP();
  click(w, "RDB2");
  EXPECT_TRUE(enabled(w, "RDB5"));
  EXPECT_FALSE(enabled(w, "DTP1"));
  EXPECT_FALSE(enabled(w, "CHK3"));
  click(w, "RDB5");
  EXPECT_EQ(w.options().order, checks::ListOrder::Period);
  EXPECT_TRUE(w.options().allRecords);
  click(w, "RDB1");
  EXPECT_TRUE(isOn(w, "RDB3"));
  EXPECT_FALSE(isOn(w, "RDB5"));
  EXPECT_FALSE(enabled(w, "RDB5"));
  EXPECT_TRUE(enabled(w, "DTP1"));
  // Each CHK3 click flips its caption between the two seasons.
  click(w, "CHK3");
  EXPECT_EQ(w.controlAs<QAbstractButton>("CHK3")->text(), "WINTER [S]");
  click(w, "CHK3");
  EXPECT_EQ(w.controlAs<QAbstractButton>("CHK3")->text(), "SOMMER [W]");
}

// RESETBUTTON(false) locks every setting and both start buttons while a run is going. CHK4, CHK5
// and PSHCANCEL stay usable during the run.
TEST_F(PlausDialog, ResetButtonStates) {
  PLAUS_WND w(&owner);
  w.SETUP();
  w.RESETBUTTON(false);
  for (const char* n : {"RDB1", "RDB2", "RDB3", "RDB4", "RDB5", "RDB6", "CHK1", "CHK2", "CHK3", "DTP1", "PSHOK", "PSHPROT"})
    EXPECT_FALSE(enabled(w, n)) << n;
  for (const char* n : {"CHK4", "CHK5", "PSHCANCEL"}) EXPECT_TRUE(enabled(w, n)) << n;
  w.RESETBUTTON(true);
  for (const char* n : {"RDB1", "RDB2", "RDB3", "RDB4", "RDB6", "CHK1", "CHK2", "CHK3", "DTP1", "PSHOK", "PSHPROT"})
    EXPECT_TRUE(enabled(w, n)) << n;
  EXPECT_FALSE(enabled(w, "RDB5"));  // only for all records
  // With RDB2 chosen, a disable/enable cycle must restore RDB5 rather than leave it off.
  click(w, "RDB2");
  w.RESETBUTTON(false);
  w.RESETBUTTON(true);
  EXPECT_TRUE(enabled(w, "RDB5"));
  EXPECT_TRUE(enabled(w, "DTP1"));
}

// A protocol that fills the disk partway: the run ends with "Fehler" naming
// the full disk, never "Fertig", and the protocol is not opened as if whole.
TEST_F(PlausDialog, AProtocolThatFillsTheDiskEndsTheRunWithoutFertig) {
  standardWeights();
  for (int i = 0; i < 20; ++i) add({{"NAME", ""}});
  finishTable();
  PLAUS_WND w(&owner);
  w.SETUP();
  // The boxes are cleared after SETUP, so the captions below come only from this run.
  test::boxes().clear();
  {
    test::FullDiskAfter full(300);  // the heading, not the findings
    w.PSHOK();
  }
  const QStringList captions = test::boxes().captions();
  EXPECT_FALSE(captions.contains("Fertig")) << captions.join(", ").toStdString();
  ASSERT_FALSE(test::boxes().shown().isEmpty());
  const auto& last = test::boxes().shown().last();
  EXPECT_EQ(last.caption, "Fehler");
  EXPECT_TRUE(last.text.startsWith(QStringLiteral("Die Plausibilitätsprüfung wurde wegen eines Fehlers abgebrochen: Die Datei ")))
      << last.text.toStdString();
  EXPECT_TRUE(last.text.contains(QStringLiteral(" kann nicht geschrieben werden (der Datenträger ist voll).\r\nDas Protokoll ist unvollständig.\r\n")))
      << last.text.toStdString();
  // What the run did is in the box, since the protocol cannot say it.
  EXPECT_TRUE(last.text.endsWith(QStringLiteral(" von 20 Datensätzen geprüft.\r\nEs wurden keine Datensätze geändert.")))
      << last.text.toStdString();
  // A protocol that stops short is not handed to the host. The start button is enabled again for
  // another run.
  EXPECT_TRUE(owner.opened.isEmpty());
  EXPECT_TRUE(enabled(w, "PSHOK"));
}

TEST_F(PlausDialog, ARunOpensItsProtocolAndTheNextClickOffersThePicker) {
  standardWeights();
  add({});
  add({{"NAME", ""}});
  finishTable();
  PLAUS_WND w(&owner);
  w.SETUP();
  w.PSHOK();
  // TXT3 shows the count of checked records; both records were checked.
  EXPECT_EQ(w.controlAs<QLabel>("TXT3")->text(), "2");
  ASSERT_EQ(owner.opened.size(), 1);
  EXPECT_TRUE(owner.opened[0].endsWith("Prot_Plaus_20240315_142501.TXT")) << owner.opened[0].toStdString();
  // After the run the protocol path is cleared, so the next PSHPROT click shows a file picker
  // instead of reopening that file.
  EXPECT_TRUE(w.protocolPath().isEmpty());
  EXPECT_TRUE(test::boxes().captions().contains("Fertig"));
  EXPECT_TRUE(enabled(w, "PSHOK"));
  // The next click asks for a file; a cancelled picker opens nothing.
  w.PSHPROT();
  EXPECT_EQ(owner.opened.size(), 1);
  // answerFile makes the next picker return this path, which the host then opens a second time.
  test::boxes().answerFile(owner.opened[0]);
  w.PSHPROT();
  EXPECT_EQ(owner.opened.size(), 2);
}

TEST_F(PlausDialog, WithoutAHostTheProtocolGoesToTheDesktopOpener) {
  standardWeights();
  add({});
  finishTable();
  QStringList opened;
  // With no host, opening goes through the process-wide hook. The inner scope destroys the dialog
  // before the previous hook is restored.
  auto previous = os::setOpenHook([&](const QString& p) {
    opened << p;
    return true;
  });
  {
    PLAUS_WND w(nullptr);
    w.SETUP();
    w.PSHOK();
  }
  os::setOpenHook(previous);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].endsWith(".TXT"));
}

TEST_F(PlausDialog, EndDuringARunStopsAfterTheRecordAndEndsTheDialog) {
  standardWeights();
  for (int i = 0; i < 5; ++i) add({});
  finishTable();
  PLAUS_WND w(&owner);
  w.SETUP();
  // CHK5 is checked so the run has more work after the records, which the cancel must also skip.
  w.controlAs<QAbstractButton>("CHK5")->setChecked(true);
  // A zero-delay timer fires only when events are processed, which happens inside PSHOK's run. The
  // expected count of 1 places the click after the first record.
  QTimer::singleShot(0, &w, [&] { w.controlAs<QAbstractButton>("PSHCANCEL")->click(); });
  w.PSHOK();
  EXPECT_TRUE(w.isEnded());
  EXPECT_TRUE(w.lastResult().userCancelled);
  EXPECT_EQ(w.lastResult().checked, 1);
  EXPECT_TRUE(owner.opened.isEmpty());
  // The protocol is decoded as Windows-1252. It ends at the cancel line, because the run returns
  // after the cancel, before the repeat-chain pass.
  const QString t = base::decode(test::readFile(w.lastResult().protocol), base::CodePage::Ansi1252);
  EXPECT_TRUE(t.endsWith("Abbruch der Prüfung durch den Benutzer.\r\n")) << t.toStdString();
  EXPECT_FALSE(t.contains("Satzfolge bei Wiederholern"));
}

TEST_F(PlausDialog, AnUnopenableTableStillEndsWithTheClosingBoxAndTheProtocol) {
  // Without the table file, OPENDB fails. The run still writes a protocol, shows "Fertig" with 0
  // of 0 records, and opens that protocol.
  QFile::remove(dir.filePath("DEVUDAZI.DBF"));
  PLAUS_WND w(&owner);
  w.SETUP();
  w.PSHOK();
  EXPECT_FALSE(w.lastResult().opened);
  EXPECT_TRUE(enabled(w, "PSHOK"));
  bool closing = false;
  for (const auto& b : test::boxes().shown())
    if (b.caption == "Fertig" && b.text.startsWith("Es wurden 0 von 0 Datensätzen geprüft.")) closing = true;
  EXPECT_TRUE(closing);
  ASSERT_EQ(owner.opened.size(), 1);
  EXPECT_EQ(owner.opened[0], w.lastResult().protocol);
}

TEST_F(PlausDialog, Screenshot) {
  PLAUS_WND w(&owner);
  w.SETUP();
  // A non-empty result means the capture of the set-up dialog was produced.
  EXPECT_FALSE(test::screenshot(&w, QStringLiteral("PLAUS_WND")).isEmpty());
}

} // namespace
