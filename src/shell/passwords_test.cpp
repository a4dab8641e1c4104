// The access lock and the start password editor: their cases as tables, and
// the stored start password that never holds the password.
#include "settings/registry.h"
#include "shell/passmit_wnd.h"
#include "shell/passw_wnd.h"
#include "shell/passwords.h"
#include "shell/startup_testing.h"
#include "testsupport/screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace qv;

namespace {

// Both helpers look controls up by name, the same way the dialogs themselves address their
// widgets.
QLineEdit* sle(desktop::Dialog& d, const char* name) { return d.controlAs<QLineEdit>(QLatin1String(name)); }
bool enabled(desktop::Dialog& d, const char* name) { return d.control(QLatin1String(name))->isEnabled(); }

// boxes lists the captions of the message boxes in the order they were shown; changeEnabled is the
// expected state of PSHNEU at the end.
struct LockCase {
  const char* name;
  std::optional<QString> code;  // nothing: the default code
  bool change;
  QStringList typed;            // each text is typed and confirmed with Enter
  int result;                   // 0: still open
  QStringList boxes;
  bool changeEnabled;
};

TEST(AccessLock, Cases) {
  test::ShellEnvironment env;
  const QVector<LockCase> cases = {
      {"EmptyCodeAtStartUp", QString(), true, {}, 0, {}, true},
      {"EmptyCodeNeverGrants", QString(), false, {"", " ", "x"}, 2, {"Passwort", "Passwort", "Fatal"}, false},
      {"CorrectFirstTry", "geheim", false, {"geheim"}, 1, {}, false},
      {"TwoWrongThenRight", "geheim", true, {"x", "Geheim", "geheim"}, 1, {"Passwort", "Passwort"}, true},
      {"TrailingBlankAndCaseAreWrong", "geheim", false, {"geheim ", "GEHEIM", "Geheim"}, 2,
       {"Passwort", "Passwort", "Fatal"}, false},
      {"DefaultCode", std::nullopt, false, {"~"}, 1, {}, false},
      {"BlankCodeCountsAsEmpty", "   ", true, {"   "}, 0, {"Passwort"}, true},
  };
  // BlankCodeCountsAsEmpty builds an empty verifier from "   ", so SETUP(true) opens PSHNEU at
  // once, and Enter on "   " is one wrong try with one "Passwort" box while the lock stays open.
  // In TwoWrongThenRight the code is not empty, so PSHNEU opens only once "geheim" matches.
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Boxes are cleared for each case so captions never carry over, and EmptyCodeNeverGrants can
    // then expect exactly two "Passwort" boxes and one "Fatal".
    test::boxes().clear();
    // A case without a code uses the one-argument constructor, which is how DefaultCode checks
    // that "~" grants.
    auto lock = c.code ? std::make_unique<PASSW_WND>(nullptr, CodeVerifier::ofCode(*c.code))
                       : std::make_unique<PASSW_WND>(nullptr);
    EXPECT_TRUE(lock->SETUP(c.change));
    lock->SHOW(desktop::Dialog::Modeless);
    for (const QString& t : c.typed) {
      // After a grant or the third miss the lock has ended, and the remaining texts are not typed.
      if (lock->isEnded()) break;
      sle(*lock, "SLE1")->setText(t);
      // Enter goes through the edit's returnPressed, so this reaches OK just as a user's key press
      // does.
      QTest::keyClick(sle(*lock, "SLE1"), Qt::Key_Return);
    }
    EXPECT_EQ(lock->isEnded() ? lock->result() : 0, c.result);
    EXPECT_EQ(test::boxes().captions(), c.boxes);
    EXPECT_EQ(enabled(*lock, "PSHNEU"), c.changeEnabled);
  }
}

TEST(AccessLock, GrantFollowsEveryKeystrokeAndTheChangeButtonStays) {
  PASSW_WND lock(nullptr, CodeVerifier::ofHash(hashCode("abc")));
  lock.SETUP(true);
  lock.SHOW(desktop::Dialog::Modeless);
  QLineEdit* e = sle(lock, "SLE1");
  // The box takes 15 characters: a 16th typed is refused.
  QTest::keyClicks(e, "0123456789ABCDEF");
  // The sixteenth character, F, is dropped by the 15-character limit.
  EXPECT_EQ(e->text(), "0123456789ABCDE");
  EXPECT_FALSE(lock.granted());
  QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(e, Qt::Key_Delete);
  ASSERT_TRUE(e->text().isEmpty());
  QTest::keyClicks(e, "abc");
  EXPECT_TRUE(lock.granted());
  EXPECT_TRUE(enabled(lock, "PSHNEU"));
  QTest::keyClicks(e, "d");
  // Adding "d" makes granted_ false again, which shows the flag follows each keystroke.
  EXPECT_FALSE(lock.granted());
  EXPECT_TRUE(enabled(lock, "PSHNEU")) << "once enabled it stays";
  QTest::keyClick(e, Qt::Key_Backspace);
  EXPECT_TRUE(lock.granted());
  // Esc ends with 2 even after a matching text.
  QTest::keyClick(&lock, Qt::Key_Escape);
  EXPECT_EQ(lock.result(), PASSW_WND::Refused);
  test::screenshot(&lock, "PASSW_WND");
}

TEST(AccessLock, CodesLongerThanTheEditCannotMatch) {
  // A code of 16 characters can never be typed into a 15-character edit, so such a lock cannot
  // open.
  PASSW_WND lock(nullptr, CodeVerifier::ofCode("sechzehnZeichen!"));
  lock.SHOW(desktop::Dialog::Modeless);
  QTest::keyClicks(sle(lock, "SLE1"), "sechzehnZeichen!");
  EXPECT_EQ(sle(lock, "SLE1")->text().size(), 15);
  EXPECT_FALSE(lock.granted());
}

TEST(StartPassword, IdentNeverHoldsThePassword) {
  test::ShellEnvironment env;
  // The three passwords cover a blank inside, an umlaut, and blanks at both ends.
  for (const QString& password : {QStringLiteral("geheimes Wort"), QStringLiteral("Fünfzehn Zeich"), QStringLiteral(" mit Blank ")}) {
    storeStartPassword(password);
    const QString first = storedStartPassword();
    storeStartPassword(password);
    const QString second = storedStartPassword();
    EXPECT_NE(first, second) << "a fresh salt every time";
    for (const QString& stored : {first, second}) {
      EXPECT_FALSE(stored.contains(password.trimmed()));
      EXPECT_FALSE(stored.contains(QString::fromLatin1(password.toUtf8().toBase64())));
      EXPECT_TRUE(verifyCode(stored, password));
      // The trimmed text with an x appended is a near miss that must not verify.
      EXPECT_FALSE(verifyCode(stored, password.trimmed() + "x"));
    }
  }
  EXPECT_FALSE(verifyCode("kein Hash", ""));
  // Only an empty value means no password; an unreadable one keeps the lock shut.
  EXPECT_FALSE(CodeVerifier::ofHash("alt, unlesbar").empty());
  EXPECT_TRUE(CodeVerifier::ofHash("alt, unlesbar").damaged());
}

TEST(StartPassword, OnlyAnEmptyValueMeansNoPassword) {
  test::ShellEnvironment env;
  const QString good = hashCode("geheim");
  // The good hash is split into its four parts so that single characters can be removed from one
  // part at a time.
  const QStringList parts = good.split(u'$');
  ASSERT_EQ(parts.size(), 4);
  struct Case {
    const char* name;
    QString stored;
    bool empty, damaged, opensWithGeheim;
  } cases[] = {
      {"missing", QString(), true, false, false},
      {"blanks", QStringLiteral("   "), true, false, false},
      {"whole hash", good, false, false, true},
      {"hash with blanks around", u' ' + good + u' ', false, false, true},
      // One character of the stored hash deleted, at its end, in the salt, in the scheme.
      {"last character lost", good.left(good.size() - 1), false, true, false},
      {"salt character lost", parts[0] + u'$' + parts[1] + u'$' + parts[2].mid(1) + u'$' + parts[3], false, true, false},
      {"scheme character lost", good.mid(1), false, true, false},
      {"no iterations", parts[0] + QStringLiteral("$$") + parts[2] + u'$' + parts[3], false, true, false},
      {"a password in clear", QStringLiteral("geheim"), false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes Ident directly rather than through storeStartPassword, so damaged forms can
    // be planted.
    SAVEREG_HKCU("Ident", c.stored);
    const CodeVerifier v = startPasswordVerifier();
    EXPECT_EQ(v.empty(), c.empty);
    EXPECT_EQ(v.damaged(), c.damaged);
    EXPECT_EQ(v.matches("geheim"), c.opensWithGeheim);
    EXPECT_FALSE(v.matches(QString()));
    // The stored text itself never opens the lock; for the clear "geheim" case this holds because
    // the value is damaged, not because the texts differ.
    EXPECT_FALSE(v.matches(c.stored));
    // The lock of the start-up: "Passwort ändern" is open at once only without a password.
    test::boxes().clear();
    PASSW_WND lock(nullptr, v);
    lock.SETUP(true);
    lock.SHOW(desktop::Dialog::Modeless);
    // After SETUP(true), PSHNEU starts enabled only in the two empty cases, because SETUP enables
    // it only when there is no code.
    EXPECT_EQ(enabled(lock, "PSHNEU"), c.empty);
    // Typing up to the first 15 characters of the stored form never grants, so PSHNEU keeps its
    // starting state.
    for (const QString& typed : {QString(), QStringLiteral("x"), c.stored.left(15)}) {
      sle(lock, "SLE1")->setText(typed);
      EXPECT_FALSE(lock.granted()) << typed.toStdString();
    }
    EXPECT_EQ(enabled(lock, "PSHNEU"), c.empty);
    lock.PSHCANCEL();
    // The box of a damaged store names the value and the file the administrator edits.
    EXPECT_EQ(damagedStartPasswordBox(nullptr, v), c.damaged);
    if (c.damaged) {
      ASSERT_EQ(test::boxes().captions(), QStringList{"Passwortspeicher beschädigt"});
      const QString text = test::boxes().shown()[0].text;
      EXPECT_TRUE(text.contains("„Ident“")) << text.toStdString();
      EXPECT_TRUE(text.contains("values.reg")) << text.toStdString();
      EXPECT_TRUE(text.contains("gesperrt")) << text.toStdString();
    } else {
      EXPECT_TRUE(test::boxes().captions().isEmpty());
    }
  }
}

class Editor : public ::testing::Test {
protected:
  // Each Editor test gets its own ShellEnvironment, as the lock tests create one inline.
  test::ShellEnvironment env;
};

// A lock that records what the editor hands back.
struct Taker : public PASSW_WND {
  // It starts with an empty verifier, and GETPASS still forwards to the base so the lock's code
  // changes as it does in real use.
  Taker() : PASSW_WND(nullptr, CodeVerifier()) {}
  void GETPASS(const QString& p) override {
    got = p;
    PASSW_WND::GETPASS(p);
  }
  QString got;
};

TEST_F(Editor, FirstPasswordWithoutAnOldOne) {
  Taker lock;
  PASSMIT_WND editor(&lock);
  editor.SETUP(false);
  editor.SHOW(desktop::Dialog::Modeless);
  EXPECT_FALSE(enabled(editor, "SLE1"));
  EXPECT_TRUE(enabled(editor, "SLE2"));
  EXPECT_FALSE(enabled(editor, "PSHSAVE"));
  QTest::keyClicks(sle(editor, "SLE2"), " neu ");
  // " ne" in SLE3 still differs from " neu " in SLE2, so saving stays disabled until "u "
  // completes the text.
  QTest::keyClicks(sle(editor, "SLE3"), " ne");
  EXPECT_FALSE(enabled(editor, "PSHSAVE"));
  QTest::keyClicks(sle(editor, "SLE3"), "u ");
  EXPECT_TRUE(enabled(editor, "PSHSAVE"));
  editor.PSHSAVE();
  EXPECT_EQ(test::boxes().captions(), QStringList{"Hinweis"});
  EXPECT_EQ(lock.got, " neu ") << "handed over as typed";
  // The result is 2 because a first password runs no old-password check, so verified_ is false
  // when PSHSAVE ends through PSHCANCEL.
  EXPECT_EQ(editor.result(), 2);
  EXPECT_TRUE(verifyCode(storedStartPassword(), " neu "));
  EXPECT_FALSE(verifyCode(storedStartPassword(), "neu"));
}

TEST_F(Editor, BlankNewPasswordsCannotBeSaved) {
  PASSMIT_WND editor(nullptr);
  editor.SETUP(false);
  sle(editor, "SLE2")->setText("   ");
  sle(editor, "SLE3")->setText("   ");
  // setText emits textChanged, so EDITCHANGE runs; the two texts are equal but blank after
  // trimming.
  EXPECT_FALSE(enabled(editor, "PSHSAVE"));
}

TEST_F(Editor, OldPasswordChecks) {
  // Every case compares against this stored hash of "alt".
  storeStartPassword("alt");
  struct Case {
    const char* name;
    QStringList old;  // typed into the first edit, then the edit is left
    bool verified;
    QStringList boxes;
    bool ended;
  };
  const QVector<Case> cases = {
      {"Right", {"alt"}, true, {}, false},
      {"EmptyRunsNoCheck", {""}, false, {}, false},
      {"WrongTwiceThenRight", {"x", "ALT", "alt"}, true, {"Passwort", "Passwort"}, false},
      {"ThreeWrong", {"x", "y", "z"}, false, {"Passwort", "Passwort", "Fatal"}, true},
      {"RightThenWrong", {"alt", "x"}, false, {"Passwort"}, false},
  };
  // In RightThenWrong the wrong second try resets verified_ and shows one box, while SLE2 and SLE3
  // stay enabled from the first match. ThreeWrong ends with 2 after the "Fatal" box.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::boxes().clear();
    PASSMIT_WND editor(nullptr);
    editor.SETUP(true);
    editor.SHOW(desktop::Dialog::Modeless);
    EXPECT_FALSE(enabled(editor, "SLE2"));
    for (const QString& t : c.old) {
      if (editor.isEnded()) break;
      sle(editor, "SLE1")->setText(t);
      editor.PWPRUEF();
    }
    EXPECT_EQ(editor.verified(), c.verified);
    EXPECT_EQ(test::boxes().captions(), c.boxes);
    EXPECT_EQ(editor.isEnded(), c.ended);
    if (c.ended) { EXPECT_EQ(editor.result(), 2); }
    if (QLatin1String(c.name) == QLatin1String("Right") || QLatin1String(c.name) == QLatin1String("RightThenWrong")) {
      EXPECT_TRUE(enabled(editor, "SLE2")) << "the new edits stay open";
    }
  }
}

TEST_F(Editor, ViewShowsTheNewPassword) {
  PASSMIT_WND editor(nullptr);
  editor.SETUP(false);
  editor.SHOW(desktop::Dialog::Modeless);
  auto* view = editor.controlAs<QLabel>("TXT4");
  QTest::keyClicks(sle(editor, "SLE2"), "ab");
  EXPECT_EQ(view->text(), "");
  editor.PSHVIEW();
  EXPECT_EQ(view->text(), "ab");
  QTest::keyClicks(sle(editor, "SLE3"), "x");
  EXPECT_EQ(view->text(), "x");
  editor.PSHVIEW();
  EXPECT_EQ(view->text(), "");
  test::screenshot(&editor, "PASSMIT_WND");
  editor.PSHCANCEL();
  EXPECT_EQ(editor.result(), 2);
}

} // namespace
