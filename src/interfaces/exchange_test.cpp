// The frame of the exchange windows: the start-number and exam-day rules, the
// three cancel forms with a run under way, the season, part and numbering
// boxes, the folder choice, the protocol button, the examinees of a period.
#include "interfaces/exchange_wnd.h"

#include "interfaces/exchange_testing.h"
#include "platform/desktop/interaction.h"
#include "settings/globals.h"
#include "settings/registry.h"
#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::exchange;
using desktop::ControlKind;

namespace {

// Each case feeds the start text and the found-record count into startNumberRule. When S exceeds
// 99999 − N, the start is lowered to that difference; otherwise the text stays as typed. The digit
// count is the length of S + N, so 99995 with 5 becomes 99994, and 99994 + 5 = 99999 has five
// digits. Empty fields read as 0.
TEST(ExchangeRules, StartNumberWhileEditing) {
  struct Case {
    const char *start, *count, *wantStart, *wantDigits;
  } cases[] = {
      {"1", "9", "1", "2"},          // 1 + 9 = 10 has two digits
      {"1", "8", "1", "1"},
      {"99999", "5", "99994", "5"},  // above 99999 - N: lowered to the difference
      {"99995", "5", "99994", "5"},
      {"99994", "5", "99994", "5"},
      {"120", "0", "120", "3"},
      {"0", "0", "0", "1"},          // S + N = 0: one digit
      {"", "", "", "1"},
      {"7", "", "7", "1"},
  };
  for (const Case& c : cases) {
    const StartNumber r = startNumberRule(QString::fromLatin1(c.start), QString::fromLatin1(c.count));
    EXPECT_EQ(r.start, QLatin1String(c.wantStart)) << c.start << " + " << c.count;
    EXPECT_EQ(r.digits, QLatin1String(c.wantDigits)) << c.start << " + " << c.count;
  }
}

// Unlike the editing rule, this rule subtracts the whole count once S + N passes 99999: 99990 + 20
// = 100010, so the start becomes 99970, while 99980 + 19 = 99999 is still allowed and stays.
TEST(ExchangeRules, StartNumberAfterReadingAFile) {
  struct Case {
    const char* start;
    qint64 count;
    const char *wantStart, *wantDigits;
  } cases[] = {
      {"1", 120, "1", "3"},
      {"99990", 20, "99970", "5"},  // S + N above 99999 becomes S - N
      {"99980", 19, "99980", "5"},
      {"1", 0, "1", "1"},
  };
  for (const Case& c : cases) {
    const StartNumber r = startNumberAfterRead(QString::fromLatin1(c.start), c.count);
    EXPECT_EQ(r.start, QLatin1String(c.wantStart)) << c.start;
    EXPECT_EQ(r.digits, QLatin1String(c.wantDigits)) << c.start;
  }
}

// examDay adds 150 days to the year date for summer or 370 for winter, then moves a weekend day on
// to Monday. From 1 January 2025 that gives Saturday 31 May, hence 2 June, and Tuesday 6 January
// 2026.
TEST(ExchangeRules, ExamDay) {
  struct Case {
    int year;
    bool winter;
    QDate want;
  } cases[] = {
      {2025, false, QDate(2025, 6, 2)},   // Saturday 31.05. moved to Monday
      {2025, true, QDate(2026, 1, 6)},    // Tuesday stays
      {2026, false, QDate(2026, 6, 1)},   // Sunday 31.05. moved to Monday
      {2023, true, QDate(2024, 1, 8)},    // Saturday 06.01.2024
      {2024, true, QDate(2025, 1, 6)},    // Sunday 05.01.2025
      {2024, false, QDate(2024, 5, 30)},  // Thursday stays
  };
  for (const Case& c : cases) EXPECT_EQ(examDay(QDate(c.year, 1, 1), c.winter), c.want) << c.year << c.winter;
  EXPECT_EQ(periodCode(2025, true), QStringLiteral("2025WI"));
  EXPECT_EQ(periodCode(2025, false), QStringLiteral("2025SO"));
}

// A window of the family with the controls the frame members use.
class TestWindow : public EXCHANGE_WND {
public:
  // Builds the controls that the frame's helpers address by name; PSHOK and PSHCANCEL serve as the
  // run and cancel buttons.
  TestWindow(Window* owner, CancelForm form)
      : EXCHANGE_WND(owner, QStringLiteral("TEST_WND"), QStringLiteral("Test"), QSize(220, 120),
                     QStringLiteral("ODAV_In"), form) {
    buildControls({
        {QStringLiteral("CHK1"), 101, ControlKind::Check, 4, 4, 160, 10, QStringLiteral("Prüfnummern automatisch vergeben, ab Nr."), 0, {}},
        {QStringLiteral("SLE1"), 102, ControlKind::Edit, 166, 4, 30, 12, QStringLiteral("1"), 0, {}},
        {QStringLiteral("SLE5"), 103, ControlKind::Edit, 200, 4, 14, 12, QStringLiteral("2"), 0, {}},
        {QStringLiteral("TXT103"), 104, ControlKind::Text, 4, 20, 30, 10, QString(), 0, {}},
        {QStringLiteral("DTP1"), 105, ControlKind::Date, 4, 34, 40, 12, QString(), 0, {}},
        {QStringLiteral("CHK3"), 106, ControlKind::Check, 50, 34, 60, 10, QString(), 0, {}},
        {QStringLiteral("CHK4"), 107, ControlKind::Check, 4, 50, 120, 10, QString(), 0, {}},
        {QStringLiteral("SLE3"), 108, ControlKind::Edit, 4, 64, 20, 12, QString(), 0, {}},
        {QStringLiteral("TXT102"), 109, ControlKind::Text, 30, 64, 30, 10, QString(), 0, {}},
        {QStringLiteral("DTP2"), 110, ControlKind::Date, 70, 64, 60, 12, QString(), 0, {}},
        {QStringLiteral("PSHOK"), 111, ControlKind::Button, 4, 90, 60, 14, QStringLiteral("Aus&führen"), 0, {}},
        {QStringLiteral("PSHCANCEL"), 112, ControlKind::Button, 70, 90, 60, 14, QStringLiteral("A&bbrechen"), 0, {}},
    });
    // Ticked before binding, so the start box begins enabled and holding "1".
    controlAs<QCheckBox>(QStringLiteral("CHK1"))->setChecked(true);
    // The callback is tied to clicked, so seasonClicks counts clicks and not setChecked calls;
    // each click also moves DTP2 to the exam day of the new season.
    bindSeason(QStringLiteral("CHK3"), [this] {
      ++seasonClicks;
      EXAMDAY(QStringLiteral("DTP1"), QStringLiteral("CHK3"), QStringLiteral("DTP2"));
    });
    bindPart(QStringLiteral("CHK4"));
    // bindAutoNumbers looks the start rule up at click time, so binding it before bindStartNumber
    // still reaches the rule.
    bindAutoNumbers(QStringLiteral("CHK1"), QStringLiteral("SLE1"));
    bindStartNumber(QStringLiteral("SLE1"), QStringLiteral("SLE5"), QStringLiteral("TXT103"));
    // In order: year picker, season box, part box, group edit, count text and run button, which
    // HOLEDATEN reads back.
    setSelectionControls({QStringLiteral("DTP1"), QStringLiteral("CHK3"), QStringLiteral("CHK4"), QStringLiteral("SLE3"),
                          QStringLiteral("TXT102"), QStringLiteral("PSHOK")});
    POSTINIT();
  }
  void setProtocol(const QString& p) { _CDATEI = p; }
  int seasonClicks = 0;
};

// Sent straight to the widget, so the Escape press is handled without focus or a running event
// loop.
void pressEscape(QWidget* w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// Only the two forms that respect a run are tried; the Close form ends the window even during a
// run.
TEST(ExchangeWindow, EscapeDuringARunSetsTheFlagAndASecondOneClosesAfterIt) {
  for (auto form : {EXCHANGE_WND::CancelForm::RunAware, EXCHANGE_WND::CancelForm::AbortAndClose}) {
    test::ExchangeOwner owner;
    TestWindow w(&owner, form);
    w.show();
    {
      // The scope marks the run, clears the abort flag and disables the listed controls,
      // remembering their earlier states for the restore.
      EXCHANGE_WND::RunScope run(w, {QStringLiteral("PSHOK"), QStringLiteral("CHK1")});
      EXPECT_TRUE(w.running());
      EXPECT_FALSE(w.control(QStringLiteral("PSHOK"))->isEnabled());
      EXPECT_FALSE(run.cancelled());
      // cancelled() pumps events before reading the flag, so this press shows up as the run's stop
      // request.
      pressEscape(&w);
      EXPECT_TRUE(G().GLABBRUCH);
      EXPECT_TRUE(run.cancelled());
      EXPECT_FALSE(w.isEnded());
      pressEscape(&w);  // the second press closes, but not under the running loop
      EXPECT_FALSE(w.isEnded());
      EXPECT_TRUE(w.closePending());
    }
    // Leaving the scope restores the controls, clears the flag and only then ends the dialog that
    // the second Escape asked to close: 2 for run-aware, 0 for abort-and-close.
    EXPECT_TRUE(w.isEnded());
    EXPECT_FALSE(w.running());
    EXPECT_FALSE(G().GLABBRUCH);
    EXPECT_EQ(w.result(), form == EXCHANGE_WND::CancelForm::RunAware ? 2 : 0);
  }
}

// Calling PSHCANCEL directly acts like the first Escape; with no second press, the run ends and
// the window stays open with PSHOK enabled again.
TEST(ExchangeWindow, OneEscapeStopsTheRunAndTheWindowStaysOpen) {
  test::ExchangeOwner owner;
  TestWindow w(&owner, EXCHANGE_WND::CancelForm::RunAware);
  {
    EXCHANGE_WND::RunScope run(w, {QStringLiteral("PSHOK")});
    w.PSHCANCEL();
    EXPECT_TRUE(run.cancelled());
  }
  EXPECT_FALSE(w.isEnded());
  EXPECT_TRUE(w.control(QStringLiteral("PSHOK"))->isEnabled());
  EXPECT_FALSE(G().GLABBRUCH);
}

// With no run, every form ends the dialog at once; only run-aware returns 2 and clears the flag.
TEST(ExchangeWindow, CancelFormsWhileIdle) {
  struct Case {
    EXCHANGE_WND::CancelForm form;
    bool abortAfter;
    int result;
  } cases[] = {{EXCHANGE_WND::CancelForm::RunAware, false, 2},
               {EXCHANGE_WND::CancelForm::AbortAndClose, true, 0},
               {EXCHANGE_WND::CancelForm::Close, true, 0}};
  for (const Case& c : cases) {
    test::ExchangeOwner owner;
    TestWindow w(&owner, c.form);
    G().GLABBRUCH = true;  // a left-over flag: run-aware clears it, the others leave or set it
    w.show();
    pressEscape(&w);
    EXPECT_TRUE(w.isEnded());
    EXPECT_EQ(w.result(), c.result);
    EXPECT_EQ(G().GLABBRUCH, c.abortAfter);
    G().GLABBRUCH = false;
  }
}

// Checks that the captions follow the ticks, that PERIOD and the exam-day picker follow the season
// box, and that typed input runs the start-number rules.
TEST(ExchangeWindow, SeasonPartAndNumberBoxes) {
  test::RegistrySandbox registry;
  test::ExchangeOwner owner;
  TestWindow w(&owner, EXCHANGE_WND::CancelForm::RunAware);
  auto* season = w.controlAs<QCheckBox>(QStringLiteral("CHK3"));
  auto* part = w.controlAs<QCheckBox>(QStringLiteral("CHK4"));
  EXPECT_EQ(season->text(), QStringLiteral("SOMMER [W]"));
  EXPECT_EQ(part->text(), QStringLiteral("Davuzodizavirur Teil 1  [2]"));
  w.controlAs<QDateEdit>(QStringLiteral("DTP1"))->setDate(QDate(2025, 1, 1));
  season->click();
  EXPECT_EQ(season->text(), QStringLiteral("WINTER [S]"));
  EXPECT_EQ(w.PERIOD(QStringLiteral("DTP1"), QStringLiteral("CHK3")), QStringLiteral("2025WI"));
  EXPECT_EQ(w.controlAs<QDateEdit>(QStringLiteral("DTP2"))->date(), QDate(2026, 1, 6));
  season->setText(QStringLiteral("WINTER [S]"));
  season->click();  // the code follows the box, not the caption
  EXPECT_EQ(w.PERIOD(QStringLiteral("DTP1"), QStringLiteral("CHK3")), QStringLiteral("2025SO"));
  EXPECT_EQ(w.controlAs<QDateEdit>(QStringLiteral("DTP2"))->date(), QDate(2025, 6, 2));
  EXPECT_EQ(w.seasonClicks, 2);
  part->click();
  EXPECT_EQ(part->text(), QStringLiteral("Davuzodizavirur Teil 2  [1]"));

  // The start-number rule while editing, with 9 found records.
  auto* start = w.controlAs<QLineEdit>(QStringLiteral("SLE1"));
  // The count label is the N that the start rule reads.
  w.controlAs<QLabel>(QStringLiteral("TXT103"))->setText(QStringLiteral("9"));
  auto typeInto = [&](const QString& text) {
    start->setFocus();
    start->selectAll();
    QTest::keyClicks(start, text);
  };
  typeInto(QStringLiteral("1"));
  EXPECT_EQ(w.controlAs<QLineEdit>(QStringLiteral("SLE5"))->text(), QStringLiteral("2"));
  // 99995 > 99999 − 9, so the rule lowers the start to 99990, and 99990 + 9 = 99999 has five
  // digits.
  typeInto(QStringLiteral("99995"));
  EXPECT_EQ(start->text(), QStringLiteral("99990"));
  EXPECT_EQ(w.controlAs<QLineEdit>(QStringLiteral("SLE5"))->text(), QStringLiteral("5"));

  // The automatic-numbers box enables and fills, or disables and empties, the start box.
  auto* numbers = w.controlAs<QCheckBox>(QStringLiteral("CHK1"));
  // Unticking empties and disables the start box; ticking again writes "1" and reruns the start
  // rule, since setText emits no textEdited.
  numbers->click();
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(start->text().isEmpty());
  numbers->click();
  EXPECT_TRUE(start->isEnabled());
  EXPECT_EQ(start->text(), QStringLiteral("1"));
  // The start number the window sets itself gets its digit count too (1 + 9 found).
  EXPECT_EQ(w.controlAs<QLineEdit>(QStringLiteral("SLE5"))->text(), QStringLiteral("2"));
  test::screenshot(&w, QStringLiteral("exchange_frame"));
}

// boxes() records each dialog shown and replays a prepared answer; with no answer prepared, the
// folder dialog counts as cancelled.
TEST(ExchangeWindow, FolderChoice) {
  test::RegistrySandbox registry;
  test::boxes().clear();
  test::ExchangeOwner owner;
  TestWindow w(&owner, EXCHANGE_WND::CancelForm::AbortAndClose);
  QTemporaryDir dir;
  const QString start = dir.path() + QLatin1Char('/');
  G().GCIMEXPORTPFAD = QStringLiteral("/alt/");
  // Cancelled: the start folder comes back, nothing changes.
  EXPECT_EQ(w.FOLDER(start, QStringLiteral("Export-Pfad für die ODAV-Datei auswählen"), QStringLiteral("/prog/")), start);
  ASSERT_EQ(test::boxes().shown().size(), 1);
  EXPECT_EQ(test::boxes().shown()[0].caption, QStringLiteral("Export-Pfad für die ODAV-Datei auswählen"));
  EXPECT_EQ(test::boxes().shown()[0].text, start);
  EXPECT_EQ(G().GCIMEXPORTPFAD, QStringLiteral("/alt/"));
  // An empty start folder starts at the window's default.
  // Cancelled there, the empty box stays empty.
  test::boxes().clear();
  EXPECT_TRUE(w.FOLDER(QString(), QStringLiteral("T"), QStringLiteral("/prog/")).isEmpty());
  EXPECT_EQ(test::boxes().shown()[0].text, QStringLiteral("/prog/"));
  EXPECT_EQ(G().GCIMEXPORTPFAD, QStringLiteral("/alt/"));
  // The start folder chosen again: taken for this run, not written again.
  test::boxes().answerFile(dir.path());
  EXPECT_EQ(w.FOLDER(start, QStringLiteral("T"), QString()), start);
  EXPECT_EQ(G().GCIMEXPORTPFAD, start);
  EXPECT_TRUE(GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), QStringLiteral("ImExportPath"), false).isEmpty());
  // Another folder: taken and stored.
  const QString other = dir.filePath(QStringLiteral("aus"));
  test::boxes().answerFile(other);
  // A different folder comes back with a trailing separator and is also written to ImExportPath.
  EXPECT_EQ(w.FOLDER(start, QStringLiteral("T"), QString()), other + QLatin1Char('/'));
  EXPECT_EQ(GETREG_EINZELWERT(nullptr, QStringLiteral("HKCU"), QString(), QStringLiteral("ImExportPath"), false),
            other + QLatin1Char('/'));
  // Undoes the changes to G(), so later tests start from the same state.
  resetGlobals();
}

// PSHPROT hands the protocol file to the owner's CALLEXPLORER only when the name is not blank and
// the file exists.
TEST(ExchangeWindow, ProtocolButtonAndOwnerUpdate) {
  QTemporaryDir dir;
  struct UpdatingOwner : test::ExchangeOwner, ImportUpdateTarget {
    void UPDATE() override { ++updates; }
    int updates = 0;
  } owner;
  TestWindow w(&owner, EXCHANGE_WND::CancelForm::RunAware);
  w.PSHPROT();  // no protocol yet: nothing
  w.setProtocol(dir.filePath(QStringLiteral("Prot.TXT")));
  w.PSHPROT();  // not there: nothing
  EXPECT_TRUE(owner.opened.isEmpty());
  test::writeFile(w.protocolFile(), "x");
  w.PSHPROT();
  EXPECT_EQ(owner.opened, QStringList{w.protocolFile()});
  // This owner also implements ImportUpdateTarget, so notifyOwnerUpdate reaches its UPDATE once.
  w.notifyOwnerUpdate();
  EXPECT_EQ(owner.updates, 1);
  test::ExchangeOwner plain;  // an owner without UPDATE is left alone
  TestWindow w2(&plain, EXCHANGE_WND::CancelForm::RunAware);
  // There is nothing to check here: the call has to pass without effect for an owner that lacks
  // UPDATE.
  w2.notifyOwnerUpdate();
}

// Among records of trade 3 in 2025WI, another trade and another period, the selection keeps trade
// and period, includes the deleted record and orders by exam number.
TEST(ExchangeWindow, ExamineesOfAPeriod) {
  test::RegistrySandbox registry;
  QTemporaryDir dir;
  G().GCDATENPFAD = dir.path() + QLatin1Char('/');
  G().GCBERUF = QStringLiteral("3");
  test::makeDevudazi(dir.path());
  using M = QMap<QString, QVariant>;
  auto add = [&](const char* jahr, const char* pnr, const char* beruf, const char* grp, bool deleted = false) {
    return test::addExaminee(dir.path(), M{{"JAHR", jahr}, {"PNR", pnr}, {"BERUF", beruf}, {"PGRP", grp},
                                           {"JAHR_G", "2026SO"}, {"PNR_G", pnr}, {"PGRP_G", grp}},
                             deleted);
  };
  const quint32 a = add("2025WI", "03", "3", "3 ");
  const quint32 b = add("2025WI", "01", "3", "1");
  add("2025WI", "02", "4", "3");  // another trade
  const quint32 d = add("2025WI", "04", "3", "3", true);  // deleted: counted
  add("2025SO", "01", "3", "3");  // another period

  test::ExchangeOwner owner;
  TestWindow w(&owner, EXCHANGE_WND::CancelForm::AbortAndClose);
  w.controlAs<QDateEdit>(QStringLiteral("DTP1"))->setDate(QDate(2025, 1, 1));
  w.setSeason(QStringLiteral("CHK3"), true);
  w.HOLEDATEN();
  // The list is ordered by PNR: b has 01, a has 03 and d has 04, although a was appended first.
  EXPECT_EQ(w.selectionList(), (QVector<quint32>{b, a, d}));
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT102"))->text(), QStringLiteral("3"));
  EXPECT_TRUE(w.control(QStringLiteral("PSHOK"))->isEnabled());
  // The test requires the table handle to be gone again after HOLEDATEN.
  EXPECT_FALSE(G().GODEVUDAZI);
  // Group 3 finds "3 " too: both sides are trimmed.
  w.controlAs<QLineEdit>(QStringLiteral("SLE3"))->setText(QStringLiteral("3"));
  w.HOLEDATEN();
  EXPECT_EQ(w.selectionList(), (QVector<quint32>{a, d}));
  // Part 2 walks JAHR_G; nobody in 2025WI there.
  w.setPart(QStringLiteral("CHK4"), true);
  w.HOLEDATEN();
  EXPECT_EQ(w.controlAs<QLabel>(QStringLiteral("TXT102"))->text(), QStringLiteral("0"));
  EXPECT_FALSE(w.control(QStringLiteral("PSHOK"))->isEnabled());
  // No table: the run button stays disabled.
  QFile::remove(dir.filePath(QStringLiteral("DEVUDAZI.DBF")));
  w.control(QStringLiteral("PSHOK"))->setEnabled(true);
  test::boxes().clear();
  w.HOLEDATEN();
  EXPECT_FALSE(w.control(QStringLiteral("PSHOK"))->isEnabled());
  resetGlobals();
}

} // namespace

namespace {

// The selection as the tag gives it: seek of the period, walk while it holds.
QVector<quint32> byTag(const QString& folder, const QString& period, bool part2, const QString& trade, const QString& group) {
  auto t = xbase::Table::open(folder + "/DEVUDAZI.DBF", {xbase::Driver::Cdx, false, true});
  const QString tag = part2 ? "INNRG2" : "INNR";
  t->openTag(folder + u'/' + tag);
  t->setOrder(tag);
  QVector<quint32> list;
  // A period with no key gives an empty list, as 2027SO does below.
  if (!t->seek(period)) return list;
  // Walks the tag while the period field of the current record still equals the period.
  for (; !t->eof() && t->getString(part2 ? "JAHR_G" : "JAHR") == period; t->skip()) {
    if (t->getString("BERUF") != trade) continue;
    // Both sides are trimmed, so the group " 2" matches a stored "2".
    if (!group.trimmed().isEmpty() && t->getString(part2 ? "PGRP_G" : "PGRP").trimmed() != group.trimmed()) continue;
    list.append(t->recNo());
  }
  return list;
}

// Builds 300 generated records and checks that periodSelection returns the same list as the walk
// through the tag for each period, part and group.
TEST(ExchangeRules, PeriodSelectionEqualsTheWalkThroughTheTag) {
  QTemporaryDir dir;
  test::makeDevudazi(dir.path());
  {
    auto t = xbase::Table::open(dir.filePath("DEVUDAZI.DBF"), {xbase::Driver::Cdx, true, false});
    // The tags are opened so that every appended record enters each index.
    for (const TagSpec& tag : INDEXTAGS(QStringLiteral("DEVUDAZI"))) t->openTag(dir.filePath(tag.name));
    const char* periods[] = {"2025SO", "2025WI", "2026SO"};
    quint32 seed = 7;
    // A linear congruential generator with a fixed seed, so every run builds the same table; the
    // upper bits reduced modulo n give a value from 0 to n − 1.
    auto next = [&seed](quint32 n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    for (int i = 0; i < 300; ++i) {
      t->appendBlank();
      t->putString("JAHR", periods[next(3)]);
      t->putString("JAHR_G", periods[next(3)]);
      // Repeated PNR values check that equal keys keep the same order in both selections.
      t->putString("PNR", QString::number(next(40)).rightJustified(2, u'0'));  // equal numbers occur
      t->putString("PNR_G", next(5) ? QString::number(next(40)) : QString());
      t->putString("BERUF", next(4) ? "3" : "4");
      // Some groups get a trailing space, which tests the trimming on both sides.
      t->putString("PGRP", QString::number(next(3)) + (next(2) ? " " : ""));
      t->putString("PGRP_G", QString::number(next(3)));
      // About one record in ten is deleted, and both selections still have to contain it.
      if (next(10) == 0) t->deleteRecord();
    }
    t->close();
  }
  auto t = xbase::Table::open(dir.filePath("DEVUDAZI.DBF"), {xbase::Driver::Cdx, false, true});
  // 2027SO has no records, so both lists have to be empty for it.
  for (const char* period : {"2025SO", "2025WI", "2026SO", "2027SO"})
    for (bool part2 : {false, true})
      for (const char* group : {"", "1", " 2"}) {
        const QVector<quint32> want = byTag(dir.path(), period, part2, "3", group);
        EXPECT_EQ(periodSelection(*t, period, part2, "3", group), want) << period << part2 << group;
        // Requires more than 50 hits in one case, so the comparison runs over a sizeable list.
        if (QLatin1String(period) == QLatin1String("2025WI") && !part2 && !*group) { EXPECT_GT(want.size(), 50); }
      }
}

} // namespace
