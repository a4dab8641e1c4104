/*
 * Lets the user pick a year, a season (CHK1) and an exam part (CHK2), shows how many examinees of
 * the current trade qualify, and writes their results to a CSV file in the temp folder. CSVEXPORT
 * builds the window and SETUP seeds it from ZEITRAUM. Every change of season, part or year runs
 * HOLEDATEN, which refills list_ from ergebSelection, and then WECHSLEGRUPPE. PSHOK hands list_ to
 * ergebExport. running_ marks a run in progress, and the global GLABBRUCH is how the exit button
 * asks that run to stop.
 */
#include "interfaces/ergeb_wnd.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"

#include "dialogs/dialogstyle.h"
#include "dialogs/pictures.h"
#include "platform/base/clock.h"
#include "printing/listpage.h"
#include "records/such_wnd.h"
#include "settings/globals.h"
#include "settings/messages.h"
#include "settings/periods.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace qv {

using desktop::ControlKind;
namespace CS = desktop::ControlStyle;

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

void CSVEXPORT(Window* owner) {
  ERGEB_WND w(owner);
  if (w.SETUP()) w.SHOW(desktop::Dialog::Modal);
}

ERGEB_WND::ERGEB_WND(Window* owner)
    : Dialog(owner, QStringLiteral("ERGEB_WND"), S("Ergebnis-Übergabe"), QSize(174, 133)) {
  auto C = [](const char* n, int id, int x, int y, int w, int h, const char* t) {
    return desktop::ControlSpec{QLatin1String(n), id, ControlKind::Check, x, y, w, h, QString::fromUtf8(t), 0, {}};
  };
  buildControls({
      {QStringLiteral("PSHCANCEL"), 100, ControlKind::Button, 140, 98, 26, 25, S("Beenden"), 0, {}},
      {QStringLiteral("TXT101"), 101, ControlKind::Text, 6, 6, 160, 18, S("Diese Schnittstelle ist noch nicht genormt !!!"),
       CS::AlignCenter | CS::WordWrap, {}},
      {QStringLiteral("PSHOK"), 102, ControlKind::Button, 6, 104, 76, 19, S("CSV-Datei erzeugen"), CS::Disabled, {}},
      {QStringLiteral("TXT108"), 108, ControlKind::Text, 33, 30, 40, 13, S("Zeitraum"), CS::AlignCenter | CS::VCenter, {}},
      {QStringLiteral("DTP1"), 103, ControlKind::Date, 73, 30, 33, 13, QString(), 0, {}},
      C("CHK1", 104, 106, 30, 60, 13, "SOMMER [W]"),
      C("CHK2", 105, 33, 43, 133, 12, "Davuzodizavirur Teil 1  [2]"),
      {QStringLiteral("TXT109"), 109, ControlKind::Text, 80, 55, 60, 12, S("Prüflinge"), CS::AlignCenter, {}},
      {QStringLiteral("TXT2"), 106, ControlKind::Text, 140, 55, 26, 12, QString(), CS::AlignCenter, {}},
      C("CHK6", 110, 6, 73, 162, 13, "markiert = Tabelle als Matrix ausgeben"),
      C("CHK5", 107, 6, 92, 107, 12, "CSV-Datei mit Excel öffnen"),
  });
  for (const char* n : {"CHK1", "CHK2"})
    controlAs<QCheckBox>(QLatin1String(n))->setLayoutDirection(Qt::RightToLeft);  // text left of the box
  setButtonPicture(controlAs<QPushButton>(QStringLiteral("PSHCANCEL")), RAUS(), S("Abbrechen - Fenster schließen"));
  valueBox(controlAs<QLabel>(QStringLiteral("TXT2")), G().GOBRUSHWEISS);
  auto* year = controlAs<QDateEdit>(QStringLiteral("DTP1"));
  year->setDisplayFormat(QStringLiteral("yyyy"));
  year->setButtonSymbols(QAbstractSpinBox::UpDownArrows);

  onClick(QStringLiteral("PSHOK"), [this] { PSHOK(); });
  onClick(QStringLiteral("PSHCANCEL"), [this] { PSHCANCEL(); });
  for (const char* n : {"CHK1", "CHK2"}) {
    const QString name = QLatin1String(n);
    connect(controlAs<QCheckBox>(name), &QCheckBox::clicked, this, [this, name] { BUTTONCLICK(name); });
  }
  // The editor shows only the year, so a date change inside the same year would only repeat the
  // last query; shownYear_ filters those out. Changes made while an export runs are ignored as
  // well.
  connect(year, &QDateEdit::dateChanged, this, [this](const QDate& now) {
    if (!running_ && now.year() != shownYear_) DATETIMESELECTIONCHANGED();
  });
  POSTINIT(this, QStringLiteral("CSV_Out"));
}

bool ERGEB_WND::ticked(const char* name) const { return controlAs<QCheckBox>(QLatin1String(name))->isChecked(); }

// Year plus season, for example 2023 with CHK1 ticked gives "2023WI" and unticked gives "2023SO".
QString ERGEB_WND::period() const {
  return QString::number(controlAs<QDateEdit>(QStringLiteral("DTP1"))->date().year()) +
         (ticked("CHK1") ? QStringLiteral("WI") : QStringLiteral("SO"));
}

bool ERGEB_WND::part2() const { return ticked("CHK2"); }

// The captions name the state each box is in now, so they are refreshed after every tick and after
// SETUP sets the boxes.
void ERGEB_WND::captions() {
  controlAs<QCheckBox>(QStringLiteral("CHK1"))
      ->setText(ticked("CHK1") ? QStringLiteral("WINTER [S]") : QStringLiteral("SOMMER [W]"));
  controlAs<QCheckBox>(QStringLiteral("CHK2"))
      ->setText(ticked("CHK2") ? S("Davuzodizavirur Teil 2  [1]") : S("Davuzodizavirur Teil 1  [2]"));
}

bool ERGEB_WND::SETUP() {
  controlAs<QCheckBox>(QStringLiteral("CHK5"))->setChecked(true);
  const QString current = ZEITRAUM();
  // ZEITRAUM's first four characters are the year and the next two the season, for example
  // "2024WI" gives 2024 and a ticked CHK1. shownYear_ is set before setDate so the dateChanged
  // handler sees no new year and does not query twice; HOLEDATEN below runs the query once.
  shownYear_ = current.left(4).toInt();
  controlAs<QDateEdit>(QStringLiteral("DTP1"))->setDate(QDate(shownYear_, 1, 1));
  controlAs<QCheckBox>(QStringLiteral("CHK1"))->setChecked(current.mid(4, 2) == u"WI");
  captions();
  G().GLABBRUCH = false;
  HOLEDATEN();
  // The period is where the user starts; the exit button comes first in the tab order.
  control(QStringLiteral("DTP1"))->setFocus();
  return true;
}

void ERGEB_WND::PSHCANCEL() {
  // Esc during an export asks the run to stop; the window stays until it has.
  if (running_) {
    // ergebExport reads this flag after pumping events between examinees, so the run stops before
    // the next examinee.
    G().GLABBRUCH = true;
    return;
  }
  ENDDIALOG(2);
}

void ERGEB_WND::BUTTONCLICK(const QString& name) {
  if (name != u"CHK1" && name != u"CHK2") return;
  captions();
  HOLEDATEN();
  // HOLEDATEN runs first so the group table is built from the freshly selected list_.
  WECHSLEGRUPPE(period(), part2());
}

void ERGEB_WND::DATETIMESELECTIONCHANGED() {
  // Recorded so that later signals carrying this same year are ignored by the handler in the
  // constructor.
  shownYear_ = controlAs<QDateEdit>(QStringLiteral("DTP1"))->date().year();
  HOLEDATEN();
  WECHSLEGRUPPE(period(), part2());
}

bool ERGEB_WND::WECHSLEGRUPPE(const QString& p, bool lPart2) {
  // The table the examinees of the period need, no other.
  groups_.FOREXAMINEES(list_, lPart2);
  return groups_.WECHSLEGRUPPE(p, lPart2);
}

void ERGEB_WND::HOLEDATEN() {
  auto* count = controlAs<QLabel>(QStringLiteral("TXT2"));
  // The count is cleared first. When DEVUDAZI cannot be opened, the label stays empty and PSHOK
  // keeps its state. An empty selection shows "0" and disables PSHOK.
  count->clear();
  const auto selected = interfaces::ergebSelection(period(), part2());
  if (!selected) return;
  list_ = *selected;
  count->setText(QString::number(list_.size()));
  control(QStringLiteral("PSHOK"))->setEnabled(!list_.isEmpty());
}

void ERGEB_WND::PSHOK() {
  // ergebExport pumps events, so a second click could arrive during a run; running_ drops it. Both
  // buttons are disabled until the run returns.
  if (running_) return;
  running_ = true;
  control(QStringLiteral("PSHOK"))->setEnabled(false);
  control(QStringLiteral("PSHCANCEL"))->setEnabled(false);
  lastRun_ = interfaces::ergebExport(this, period(), part2(), ticked("CHK6"), list_, base::now());
  // A file is opened and reported only when it was created and no write failed. A cancelled run
  // still keeps the rows it wrote, and the user is told it stopped.
  if (lastRun_.created && !lastRun_.failed) {
    if (ticked("CHK5") && os::pathExists(lastRun_.file)) callExplorer(this, lastRun_.file);
    if (lastRun_.cancelled)
      INFOBOX(this, QStringLiteral("Abbruch"), QStringLiteral("Ausgabe-Vorgang abgebrochen"));
    else
      INFOBOX(this, QStringLiteral("Fertig"),
              QStringLiteral("Ausgabe-Vorgang beendet") + kCrLf + QStringLiteral("Sie finden die Datei ") +
                  QFileInfo(lastRun_.file).fileName() + QStringLiteral(" im Verzeichnis") + kCrLf + G().GCTEMPPFAD);
  }
  // The cancel flag and the buttons are reset on every way out, so the next run starts clean and
  // PSHOK again follows whether list_ is empty.
  G().GLABBRUCH = false;
  running_ = false;
  control(QStringLiteral("PSHOK"))->setEnabled(!list_.isEmpty());
  control(QStringLiteral("PSHCANCEL"))->setEnabled(true);
}

} // namespace qv
