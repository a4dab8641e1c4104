#pragma once
// The window "Punkte-Import" (PUNKTEIMP_WND): choice of a swap-out table that
// came back from the computer where points were entered, its examinees in the
// import list with marks and sort, and the run that takes the points and task
// tables over (pointsimport.h).
#include "interfaces/points/pointsimport.h"
#include "platform/desktop/dialog.h"

namespace qv {

namespace interfaces {
class ImportList;
}

// The main window's handler of "Prü&ferpunkte und Tabellen übernehmen".
void PUNKTEIMPORT(desktop::Window* owner);

class PUNKTEIMP_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit PUNKTEIMP_WND(desktop::Window* owner);

  bool SETUP() { return true; }
  void PSHDATEI();
  void PSHOK();
  void PSHCANCEL() override;

  interfaces::ImportList& list() const { return *list_; }
  const points::PointsResult& lastRun() const { return lastRun_; }

private:
  QString text(const char* name) const;
  void setText(const char* name, const QString& value);
  // A refused or cancelled choice: file field, rows and list go together.
  void refuse();

  interfaces::ImportList* list_ = nullptr;
  points::PointsResult lastRun_;
  bool running_ = false;
};

} // namespace qv
