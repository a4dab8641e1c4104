#pragma once
// What the batch task entry (SLEGRP_WND) asks of the entry tab page that
// opened it and of the entry window behind that page. The part-1 and part-2
// entry pages and windows implement these; the batch entry tests for each
// with dynamic_cast before every call, so a window that offers nothing is
// simply not asked.
#include "grading/resultarray.h"

#include <QString>
#include <QStringList>

namespace qv {

// An entry tab page ("TC1_PAGE2", ...).
class TaskEntryPage {
public:
  virtual ~TaskEntryPage() = default;
  // The page's caption ("Montage").
  virtual QString pageCaption() const = 0;
  // The page's eight group rows as HOLEGRUPPE returned them when the page was
  // set up; rows 1 to 5 are the requirement rows, element 2 the requirement.
  virtual grading::TextRows GRUPPE() const = 0;
  // Puts the three values into the named point edit and the two after it.
  virtual void SLEUPDATE(const QString& controlName, const QStringList& values) = 0;
};

// The entry window that owns the page (ERFQV1_WND, ERFQV2_WND).
class TaskEntryWindow {
public:
  virtual ~TaskEntryWindow() = default;
  // "QV1" or "QV2".
  virtual QString FENSTER() const = 0;
  // "SOMMER 2023" or "WINTER 2023".
  virtual QString ZEITRAUM() const = 0;
  // Name, exam number, examiners 1 to 3, period caption, training-contract number.
  virtual QStringList DEVUDAZI() const = 0;
  // Shows the entry mode GCERFASSMODUS in the window.
  virtual void UPDATEERFMODUS() = 0;
};

} // namespace qv
