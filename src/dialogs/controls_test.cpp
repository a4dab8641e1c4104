/*
 * Tests CLEARCONTROL and VISUALCONTROL on a dialog that is built fresh for each test from a
 * control table. SetUp builds three SLE edits, one MLE, two CHK boxes, one RDB and two TXT texts,
 * of which only TXT102 carries a border. It also checks all the buttons, so that unchecking can be
 * seen. The tests pass the dialog's control list with prefixes in varying case and check text,
 * enabled and read-only state, background brush, frame and alignment.
 */
#include "dialogs/controls.h"

#include "platform/desktop/dialog.h"
#include "settings/globals.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace qv;
using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {

class Controls : public ::testing::Test {
protected:
  std::unique_ptr<desktop::Dialog> dlg;
  void SetUp() override {
    // Called before the controls are built, so the dialog is built against freshly reset globals.
    resetGlobals();
    dlg = std::make_unique<desktop::Dialog>(nullptr, "TEST_WND", "Test", QSize(200, 100));
    desktop::ControlTable t;
    // Every SLE starts with "Wert", so clearing shows as an empty text.
    for (int n = 1; n <= 3; ++n) t.push_back({"SLE" + QString::number(n), 100 + n, ControlKind::Edit, 0, 0, 40, 12, "Wert"});
    t.push_back({"MLE1", 110, ControlKind::MultiEdit, 0, 0, 40, 40, "Notiz"});
    t.push_back({"CHK1", 120, ControlKind::Check, 0, 0, 40, 12, "A"});
    t.push_back({"CHK2", 121, ControlKind::Check, 0, 0, 40, 12, "B"});
    t.push_back({"RDB1", 130, ControlKind::Radio, 0, 0, 40, 12, "R"});
    t.push_back({"TXT101", 140, ControlKind::Text, 0, 0, 40, 12, "Text 1"});
    // TXT102 alone gets CS::Border | CS::VCenter; TXT101 starts plain.
    t.push_back({"TXT102", 141, ControlKind::Text, 0, 0, 40, 12, "Text 2", CS::Border | CS::VCenter});
    dlg->buildControls(t);
    // Checked in advance so that CLEARCONTROL's unchecking can be seen; RDB1 is a radio, whose
    // exclusivity uncheck has to work around.
    for (const char* n : {"CHK1", "CHK2", "RDB1"}) dlg->controlAs<QAbstractButton>(n)->setChecked(true);
  }
  QLineEdit* sle(int n) { return dlg->controlAs<QLineEdit>("SLE" + QString::number(n)); }
  const QVector<QWidget*>& list() { return dlg->controls(); }
};

} // namespace

TEST_F(Controls, BareCallEmptiesDisablesAndMakesReadOnly) {
  // A lower-case prefix with the defaults, writable false, enabled false and clear true.
  CLEARCONTROL(nullptr, list(), 1, 3, "sle");
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(sle(n)->text(), QString());
    EXPECT_FALSE(sle(n)->isEnabled());
    EXPECT_TRUE(sle(n)->isReadOnly());
    EXPECT_EQ(desktop::backgroundOf(sle(n)), G().GOBRUSHWEISS);
  }
}

TEST_F(Controls, SwitchesInEveryCombination) {
  struct Case { bool writable, enabled, clear; } cases[] = {
      {true, true, true}, {false, true, false}, {true, false, false}, {false, false, true}};
  for (const auto& c : cases) {
    // Refilled on each pass because a clearing case empties the texts.
    for (int n = 1; n <= 3; ++n) sle(n)->setText("Wert");
    dlg->controlAs<QPlainTextEdit>("MLE1")->setPlainText("Notiz");
    CLEARCONTROL(nullptr, list(), 1, 3, "SLE", c.writable, c.enabled, c.clear);
    CLEARCONTROL(nullptr, list(), 1, 1, "Mle", c.writable, c.enabled, c.clear);
    for (int n = 1; n <= 3; ++n) {
      EXPECT_EQ(sle(n)->text(), c.clear ? QString() : QString("Wert"));
      EXPECT_EQ(sle(n)->isEnabled(), c.enabled);
      EXPECT_EQ(sle(n)->isReadOnly(), !c.writable);
      EXPECT_EQ(desktop::backgroundOf(sle(n)), c.writable ? G().GOBRUSHGELB : G().GOBRUSHWEISS);
    }
    auto* mle = dlg->controlAs<QPlainTextEdit>("MLE1");
    EXPECT_EQ(mle->toPlainText(), c.clear ? QString() : QString("Notiz"));
    EXPECT_EQ(mle->isReadOnly(), !c.writable);
  }
}

TEST_F(Controls, ChecksRadiosTextsAndMissingNames) {
  // Writable has no effect on buttons; clear unchecks them and enabled false disables them.
  CLEARCONTROL(nullptr, list(), 1, 2, "CHK", true, false, true);
  CLEARCONTROL(nullptr, list(), 1, 1, "RDB");
  // Clears TXT101's text while leaving it enabled; TXT102 lies outside the range and keeps "Text
  // 2".
  CLEARCONTROL(nullptr, list(), 101, 101, "TXT", false, true);
  for (const char* n : {"CHK1", "CHK2", "RDB1"}) {
    EXPECT_FALSE(dlg->controlAs<QAbstractButton>(n)->isChecked()) << n;
    EXPECT_FALSE(dlg->control(n)->isEnabled()) << n;
  }
  // uncheck restores autoExclusive after unchecking.
  EXPECT_TRUE(dlg->controlAs<QRadioButton>("RDB1")->autoExclusive());
  EXPECT_EQ(dlg->controlAs<QLabel>("TXT101")->text(), QString());
  EXPECT_TRUE(dlg->control("TXT101")->isEnabled());
  EXPECT_EQ(dlg->controlAs<QLabel>("TXT102")->text(), "Text 2");

  // No SLE7 to SLE9 exist, and 3 to 1 is an empty range, so neither call touches SLE1.
  CLEARCONTROL(nullptr, list(), 7, 9, "SLE");
  CLEARCONTROL(nullptr, list(), 3, 1, "SLE");
  EXPECT_EQ(sle(1)->text(), "Wert");
  EXPECT_TRUE(sle(1)->isEnabled());
}

TEST_F(Controls, FrameOnAndOff) {
  auto* t1 = dlg->controlAs<QLabel>("TXT101");
  auto* t2 = dlg->controlAs<QLabel>("TXT102");
  const int plainStyle = t1->frameStyle();
  const Qt::Alignment plainAlign = t1->alignment();
  // TXT101 has no Box | Plain frame, so switching off changes neither its frame nor its alignment.
  VISUALCONTROL(nullptr, list(), 101, 101, "txt", false);
  EXPECT_EQ(t1->frameStyle(), plainStyle);
  EXPECT_EQ(t1->alignment(), plainAlign);
  VISUALCONTROL(nullptr, list(), 101, 102, "TXT", true);
  for (QLabel* l : {t1, t2}) {
    EXPECT_EQ(l->frameStyle(), QFrame::Box | QFrame::Plain);
    EXPECT_TRUE(l->alignment() & Qt::AlignVCenter);
  }
  // With the default on false, both texts now carry the frame, so both lose it and drop to top
  // alignment.
  VISUALCONTROL(nullptr, list(), 101, 102, "TXT");
  for (QLabel* l : {t1, t2}) {
    EXPECT_EQ(l->frameStyle(), int(QFrame::NoFrame));
    EXPECT_FALSE(l->alignment() & Qt::AlignVCenter);
  }
  // Switching off a text that never had the frame leaves it where it stands,
  // vertically centred or not.
  for (Qt::Alignment align : {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignBottom}) {
    t2->setAlignment(align);
    // t2 is no longer framed, so the call returns before touching its alignment.
    VISUALCONTROL(nullptr, list(), 102, 102, "TXT", false);
    EXPECT_EQ(t2->alignment(), align);
    EXPECT_EQ(t2->frameStyle(), int(QFrame::NoFrame));
  }
  auto* mle = dlg->controlAs<QPlainTextEdit>("MLE1");
  const int mleStyle = mle->frameStyle();
  // MLE1's frame is not Box | Plain, so switching off leaves it as it was.
  VISUALCONTROL(nullptr, list(), 1, 1, "MLE", false);
  EXPECT_EQ(mle->frameStyle(), mleStyle);
}
