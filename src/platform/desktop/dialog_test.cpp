#include "platform/desktop/application.h"
#include "platform/desktop/dialog.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/layoutcheck.h"

#include "testsupport/screenshot.h"
#include "testsupport/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QHeaderView>
#include <QTreeWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <new>
#include <QMainWindow>
#include <QMessageBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace qv::desktop;

namespace {

class Probe : public Dialog {
public:
  explicit Probe(Window* owner = nullptr) : Dialog(owner, "PROBE_WND", "Probe", QSize(200, 100)) {
    buildControls({
        {"TXT1", 101, ControlKind::Text, 7, 7, 60, 8, "Name:"},
        {"SLE1", 102, ControlKind::Edit, 70, 5, 100, 12, ""},
        {"CHK1", 103, ControlKind::Check, 70, 20, 100, 10, "Aktiv", ControlStyle::Disabled},
        {"PSHOK", 1, ControlKind::Button, 90, 80, 50, 14, "OK", ControlStyle::DefaultButton},
        {"PSHCANCEL", 2, ControlKind::Button, 145, 80, 50, 14, "Abbrechen"},
    });
    onClick("PSHOK", [this] { ENDDIALOG(1); });
    onClick("PSHCANCEL", [this] { PSHCANCEL(); });
  }
  void PSHCANCEL() override {
    ++cancels;
    ENDDIALOG(0);
  }
  int cancels = 0;
};

class Shell : public Dialog, public ShellWindow {
public:
  Shell() : Dialog(nullptr, "SHELL", "Hauptfenster", QSize()) {}
};

TEST(Dialog, ControlsFromATableInDialogUnits) {
  Probe p;
  ASSERT_EQ(p.controls().size(), 5);
  EXPECT_EQ(p.control("sle1"), p.control("SLE1"));
  EXPECT_EQ(p.control("nicht da"), nullptr);
  auto* edit = p.controlAs<QLineEdit>("SLE1");
  ASSERT_TRUE(edit);
  // Dialog units scale with the font: x by a quarter of the average
  // character width, y by an eighth of the height.
  const QRect r = edit->geometry();
  const QPoint origin = p.toPixels(70, 5);
  EXPECT_EQ(r.topLeft(), origin);
  EXPECT_EQ(r.size(), p.toPixels(QSize(100, 12)));
  EXPECT_GT(p.toPixels(4, 8).x(), 2);
  EXPECT_FALSE(p.controlAs<QCheckBox>("CHK1")->isEnabled());
  EXPECT_TRUE(p.controlAs<QPushButton>("PSHOK")->isDefault());
  EXPECT_EQ(p.control("PSHOK")->property("controlId").toInt(), 1);
}

// The dialog units of each dialog follow the font it opens with, also when
// the program's font changes between dialogs and changes back: x a quarter
// of the average width of the letters A-Z and a-z, y an eighth of the height.
TEST(Dialog, UnitsFollowTheFontEachDialogOpensWith) {
  const QFont before = QApplication::font();
  for (const int points : {9, 14, 9, 22}) {
    QFont f = before;
    f.setPointSize(points);
    QApplication::setFont(f);
    const QFontMetricsF fm(f);
    const double x = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    const Probe p;
    EXPECT_EQ(p.toPixels(400, 800), QPoint(qRound(100 * x), qRound(100 * fm.height()))) << points;
  }
  QApplication::setFont(before);
}

TEST(Dialog, EndsOnceAndRoutesEscapeToCancel) {
  Probe p;
  p.SHOW(Dialog::Modeless);
  EXPECT_TRUE(p.isVisible());
  QTest::keyClick(&p, Qt::Key_Escape);
  EXPECT_EQ(p.cancels, 1);
  EXPECT_TRUE(p.isEnded());
  EXPECT_FALSE(p.isVisible());
  p.ENDDIALOG(5);  // harmless
  EXPECT_EQ(p.result(), 0);

  Probe modal;
  QTimer::singleShot(0, [&] { modal.controlAs<QPushButton>("PSHOK")->click(); });
  EXPECT_EQ(modal.SHOW(Dialog::Modal), 1);
  EXPECT_EQ(modal.cancels, 0);
}

TEST(Dialog, FindsTheMainWindowThroughTheOwnerChain) {
  Shell shell;
  Probe child(&shell);
  Probe grandChild(&child);
  EXPECT_EQ(findShell(&grandChild), static_cast<ShellWindow*>(&shell));
  Probe orphan;
  EXPECT_EQ(findShell(&orphan), nullptr);
}

// A window opened from a control inside another window (a page of an entry
// window) comes up centred on that control on the screen, not at the
// control's place inside its window taken as a place on the screen.
TEST(Dialog, OpensCentredOnItsOwnerAlsoWhenTheOwnerIsAControlInsideAWindow) {
  Shell top;
  top.setGeometry(300, 200, 800, 600);
  top.show();
  struct Page : QWidget, Window {
    explicit Page(QWidget* parent) : QWidget(parent), Window(nullptr) {}
    QWidget* widget() override { return this; }
  } page(&top);
  page.setGeometry(400, 300, 200, 100);
  page.show();
  const QPoint centre = page.mapToGlobal(QPoint(100, 50));
  ASSERT_EQ(centre, top.mapToGlobal(QPoint(500, 350)));
  for (Window* owner : {static_cast<Window*>(&top), static_cast<Window*>(&page)}) {
    Probe p(owner);
    p.SHOW(Dialog::Modeless);
    const QPoint expected = owner == &page ? centre : top.frameGeometry().center();
    EXPECT_LE((p.geometry().center() - expected).manhattanLength(), 4)
        << (owner == &page ? "page" : "window") << ": centre at " << p.geometry().center().x() << ","
        << p.geometry().center().y() << ", owner's at " << expected.x() << "," << expected.y();
    p.ENDDIALOG(0);
  }
}

// A window whose owner is not on screen (its set-up ran from a box of a
// window that has gone, or from a hidden one) comes up over the window the
// clerk sees, as the boxes do, not at the top left of the screen; so does a
// window without owner while a main window is on screen.
TEST(Dialog, OpensCentredOnTheVisibleWindowWhenItsOwnerIsNotOnScreen) {
  Shell top;
  top.setGeometry(500, 400, 800, 600);
  top.show();
  Probe hiddenOwner(&top);  // set up but never shown
  for (Window* owner : {static_cast<Window*>(&hiddenOwner), static_cast<Window*>(nullptr)}) {
    Probe p(owner);
    p.SHOW(Dialog::Modeless);
    EXPECT_LE((p.geometry().center() - top.frameGeometry().center()).manhattanLength(), 4)
        << (owner ? "hidden owner" : "no owner") << ": centre at " << p.geometry().center().x() << ","
        << p.geometry().center().y();
    p.ENDDIALOG(0);
  }
}

// Memory that runs out in an event handler ends the handler with a box, and
// the program goes on: the next event is handled.
TEST(Interaction, MemoryRunningOutInAHandlerEndsItWithABox) {
  auto& boxes = qv::test::boxes();
  boxes.clear();
  EXPECT_FALSE(runGuarded([]() -> bool { throw std::bad_alloc(); }));
  ASSERT_EQ(boxes.shown().size(), 1);
  EXPECT_EQ(boxes.shown()[0].caption, "Fehler");
  EXPECT_TRUE(boxes.shown()[0].text.startsWith("Der Arbeitsspeicher reichte nicht aus")) << boxes.shown()[0].text.toStdString();
  EXPECT_TRUE(runGuarded([] { return true; }));
  EXPECT_EQ(boxes.shown().size(), 1);
  boxes.clear();
}

TEST(Interaction, ScriptedAnswersAndRecordedBoxes) {
  auto& boxes = qv::test::boxes();
  boxes.answer(No);
  EXPECT_EQ(interaction().message(nullptr, "Frage", "Weiter?", Style::YesNo | Style::IconQuestion), No);
  // An empty script answers the default button.
  EXPECT_EQ(interaction().message(nullptr, "F", "x", Style::YesNo), Yes);
  EXPECT_EQ(interaction().message(nullptr, "F", "x", Style::YesNo | Style::DefButton2), No);
  EXPECT_EQ(interaction().message(nullptr, "F", "x", Style::RetryCancel), Retry);
  EXPECT_EQ(interaction().message(nullptr, "F", "x", Style::OkOnly), Ok);
  boxes.answerFile("/tmp/a.csv");
  EXPECT_EQ(interaction().file(nullptr, {FileRequest::Open, "Datei wählen", "/tmp", "*.csv"}), "/tmp/a.csv");
  EXPECT_EQ(interaction().file(nullptr, {FileRequest::Folder, "Ordner", "/tmp", ""}), "");
  ASSERT_EQ(boxes.shown().size(), 7);
  EXPECT_EQ(boxes.shown()[0].caption, "Frage");
  EXPECT_EQ(boxes.shown()[0].style, Style::YesNo | Style::IconQuestion);
  EXPECT_EQ(boxes.shown()[5].kind, Shown::File);
}

TEST(Interaction, QtBoxesHaveGermanButtons) {
  QtInteraction qt;
  QString seen;
  int answer = -1;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        for (QAbstractButton* b : box->buttons()) seen += b->text().remove(u'&') + u' ';
        for (QAbstractButton* b : box->buttons())
          if (b->text().remove(u'&') == QLatin1String("Nein")) b->click();
      }
    }
  });
  answer = qt.message(nullptr, "Sicherheits-Anfrage", "Wirklich?", Style::YesNo | Style::IconQuestion);
  EXPECT_EQ(seen.trimmed(), "Ja Nein");
  EXPECT_EQ(answer, No);
}


// A box asked for by a window that is still opening (not on screen yet) is
// centred on the window the clerk sees, not on the hidden one's place in the
// corner of the screen; so is a box without owner.
TEST(Interaction, ABoxOfAWindowStillOpeningIsCentredOnTheVisibleWindow) {
  QMainWindow main;
  // Whole on the test screen (800 x 600), so that no box is pushed back onto
  // the screen by the width it has.
  main.setGeometry(100, 50, 600, 500);
  main.show();
  QDialog opening(&main);  // its set-up asks before it is shown
  EXPECT_EQ(visibleAnchor(&opening), &main);
  EXPECT_EQ(visibleAnchor(nullptr), &main);
  QtInteraction qt;
  for (QWidget* owner : {static_cast<QWidget*>(&opening), static_cast<QWidget*>(nullptr)}) {
    QPoint centre;
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          centre = box->geometry().center();
          box->buttons().first()->click();
        }
    });
    qt.message(owner, "Fehlende Gruppendatei", "Text", Style::OkOnly);
    // Qt may still widen the box after placing it; its middle lies well inside
    // the main window (the hidden window's place is the screen's corner).
    EXPECT_TRUE(main.geometry().adjusted(150, 150, -150, -150).contains(centre))
        << centre.x() << "," << centre.y();
  }
}

// A box whose caption is longer than its text is wide enough for the caption
// in its title bar: the "zu alt" warning's title is not shortened.
TEST(Interaction, ABoxIsWideEnoughForItsCaption) {
  QtInteraction qt;
  const QString caption = QStringLiteral("Das Datum der Gruppen-Datei für den Zeitraum 2024SO ist zu alt !") + QString(20, u' ');
  int width = 0;
  QFont bold;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        width = box->width();
        bold = box->font();
        box->buttons().first()->click();
      }
  });
  qt.message(nullptr, caption, QStringLiteral("Text"), Style::OkOnly);
  bold.setBold(true);
  EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(caption.trimmed()) + 100) << width;
}

TEST(Interaction, ABoxWithoutCaptionCarriesTheProgramsTitle) {
  QtInteraction qt;
  setProgramCaption("Veduzedirurevuv Adiv 1+2");
  struct Case { QString given, shown; } cases[] = {{"", "Veduzedirurevuv Adiv 1+2"}, {"Fehler", "Fehler"}};
  for (const Case& c : cases) {
    QString title;
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          title = box->windowTitle();
          box->buttons().first()->click();
        }
    });
    qt.message(nullptr, c.given, "Text", Style::OkOnly);
    EXPECT_EQ(title, c.shown) << "never empty: the window system would show the executable's name";
  }
  setProgramCaption(QString());
}

// A window whose table lists the frames after the controls inside them, as
// the examinee window's does.
class Framed : public Dialog {
public:
  Framed() : Dialog(nullptr, "FRAMED_WND", "Rahmen", QSize(240, 120)) {
    buildControls({
        {"SLE1", 101, ControlKind::Edit, 70, 14, 100, 12, ""},
        {"PSHNEU", 102, ControlKind::Button, 20, 40, 40, 14, "Neu"},
        {"CHK1", 103, ControlKind::Check, 70, 40, 60, 12, "Eingabe"},
        {"TXT1", 104, ControlKind::Text, 14, 14, 50, 10, "Name"},
        {"GB2", 105, ControlKind::Group, 12, 34, 130, 30, "Datensatz bearbeiten"},
        {"GB1", 106, ControlKind::Group, 6, 4, 220, 100, "Personenbezogene Daten"},
    });
  }
};

TEST(Dialog, FramesLieBehindTheControlsWhateverTheirPlaceInTheTable) {
  Framed w;
  EXPECT_TRUE(layoutFaults(&w).isEmpty()) << layoutFaults(&w).join(u'\n').toStdString();
  for (const char* name : {"SLE1", "PSHNEU", "CHK1"}) {
    QWidget* c = w.control(QLatin1String(name));
    EXPECT_EQ(w.childAt(c->geometry().center()), c) << name;
  }
  // The inner frame stays in front of the outer one: its title shows.
  const QWidget* inner = w.control("GB2");
  EXPECT_EQ(w.childAt(inner->geometry().topLeft() + QPoint(inner->width() - 3, 3)), inner);
}

// The check names the control and what is wrong with it.
TEST(LayoutCheck, NamesCoveredControlsAndCutTexts) {
  QWidget top;
  top.setObjectName("TOP");
  top.resize(400, 300);
  auto* edit = new QLineEdit(&top);
  edit->setObjectName("SLE1");
  edit->setGeometry(10, 10, 100, 20);
  auto* cover = new QGroupBox("Rahmen", &top);  // made after the edit: on top of it
  cover->setObjectName("GB1");
  cover->setGeometry(0, 0, 200, 100);
  auto* button = new QPushButton("alle Daten des markierten Prüflings", &top);
  button->setObjectName("PSHALL");
  button->setGeometry(10, 120, 60, 24);
  auto* list = new QTreeWidget(&top);
  list->setObjectName("LISTVIEW1");
  list->setGeometry(10, 160, 300, 120);
  list->setHeaderLabels({"Gruppe", "Name"});
  list->setColumnWidth(0, 12);
  list->setColumnWidth(1, 200);
  list->addTopLevelItem(new QTreeWidgetItem(QStringList{"1", "Bauer, Vorname"}));
  auto* across = new QCheckBox("laden", &top);  // half inside the frame, half outside
  across->setObjectName("CHK5");
  across->setGeometry(150, 40, 100, 20);
  const QStringList faults = layoutFaults(&top);
  const QString all = faults.join(u'\n');
  EXPECT_TRUE(all.contains("SLE1: a click at its centre reaches GB1")) << all.toStdString();
  EXPECT_TRUE(all.contains("PSHALL: text \"alle Daten des markierten Prüflings\"")) << all.toStdString();
  EXPECT_TRUE(all.contains("LISTVIEW1: column header \"Gruppe\"")) << all.toStdString();
  EXPECT_FALSE(all.contains("column header \"Name\"")) << all.toStdString();
  EXPECT_TRUE(all.contains("CHK5: crosses the edge of the frame GB1")) << all.toStdString();
  EXPECT_FALSE(all.contains("SLE1: crosses")) << "wholly inside its frame";
  // The rule of the dialog base fixes the cover; the texts stay to be widened.
  lowerFrames(&top);
  EXPECT_FALSE(layoutFaults(&top).join(u'\n').contains("SLE1"));
}

// Two controls on one parent must not cover each other; a frame and what it
// holds, controls that only touch, and a hidden control are no fault.
// A dialog opens with the keyboard focus in its first input unless it chose
// another, also when the one it chose was disabled before it opened; read-only
// displays and disabled controls are passed over.
TEST(Dialog, OpensWithTheFocusInTheFirstInput) {
  struct Case {
    const char* name;
    std::function<void(Probe&)> prepare;
    const char* focus;
  } cases[] = {
      {"nothing chosen", [](Probe&) {}, "SLE1"},
      {"the edit read-only", [](Probe& p) { p.controlAs<QLineEdit>("SLE1")->setReadOnly(true); }, "PSHOK"},
      {"the edit disabled", [](Probe& p) { p.control("SLE1")->setEnabled(false); }, "PSHOK"},
      {"the cancel button chosen", [](Probe& p) { p.control("PSHCANCEL")->setFocus(); }, "PSHCANCEL"},
      {"the chosen one disabled since",
       [](Probe& p) {
         p.control("PSHCANCEL")->setFocus();
         p.control("PSHCANCEL")->setEnabled(false);
       },
       "SLE1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe p;
    c.prepare(p);
    EXPECT_EQ(qv::test::focusWhenOpened(&p), c.focus);
    p.ENDDIALOG(0);
  }
}

// The check names an open dialog whose keyboard focus is on a control that
// takes no input while it has one that does.
TEST(LayoutCheck, NamesADialogOpenWithoutAFocusedInput) {
  QDialog plain;
  plain.setObjectName("PLAIN");
  plain.resize(300, 100);
  auto* shown = new QLineEdit(&plain);
  shown->setObjectName("SLE1");
  shown->setGeometry(10, 10, 100, 20);
  shown->setReadOnly(true);
  auto* ok = new QPushButton("OK", &plain);
  ok->setObjectName("PSHOK");
  ok->setGeometry(120, 10, 80, 24);
  shown->setFocus();
  plain.show();
  QCoreApplication::processEvents();
  const QString faults = layoutFaults(&plain).join(u'\n');
  EXPECT_TRUE(faults.contains("PLAIN: opens with the keyboard focus on SLE1, which takes no input")) << faults.toStdString();
  ok->setFocus();
  EXPECT_FALSE(layoutFaults(&plain).join(u'\n').contains("keyboard focus"));
  // A window with nothing to work with has nothing to focus.
  ok->setEnabled(false);
  EXPECT_FALSE(layoutFaults(&plain).join(u'\n').contains("keyboard focus"));
}

TEST(LayoutCheck, NamesControlsThatOverlap) {
  QWidget top;
  top.setObjectName("TOP");
  top.resize(400, 300);
  const auto add = [&](QWidget* w, const char* name, QRect r) {
    w->setObjectName(name);
    w->setGeometry(r);
    return w;
  };
  add(new QPushButton("BAT", &top), "PSHBAT", QRect(10, 10, 120, 24));
  add(new QLineEdit(&top), "SLE6", QRect(10, 32, 120, 20));         // 2 pixels over the button's foot
  add(new QLineEdit(&top), "SLE7", QRect(10, 52, 120, 20));         // touches SLE6 only
  add(new QGroupBox("Rahmen", &top), "GB1", QRect(0, 0, 200, 100));  // holds them all
  add(new QCheckBox("an", &top), "CHK1", QRect(150, 40, 40, 20));
  add(new QLabel("Text", &top), "TXT1", QRect(170, 45, 40, 10))->hide();
  const QStringList faults = layoutFaults(&top);
  EXPECT_EQ(faults.filter("overlaps"), QStringList{"PSHBAT: overlaps SLE6 by 120x2"}) << faults.join(u'\n').toStdString();
}

} // namespace
