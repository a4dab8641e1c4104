#pragma once
// The data-path quick switch "Auswahl des Prüfungspfades": lists the data
// folders beside the current data path, switches to one by double-click or
// to any folder chosen with "Wahl" (filling an empty one from the
// installation data path first), stores the new path and restarts the
// program on it.
#include "platform/desktop/dialog.h"

class QTreeWidget;

namespace qv {

using desktop::Window;

class JAHRWAHL_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit JAHRWAHL_WND(Window* owner);

  // Fills the paths and the folder list; always true.
  bool SETUP();
  void PSHWAHL();
  // Double-click on a row (or on the empty area below the rows: row -1).
  void LISTVIEWMOUSEBUTTONDOUBLECLICK(int row);
  void PSHCANCEL() override { ENDDIALOG(0); }

  // The browse step: the chosen folder with a trailing "/", or what the
  // user's answers give when none was chosen.
  QString FOLDER(const QString& start);
  // Switches to the new path; false when it stopped (the dialog stays open).
  bool PFADWECHSEL(const QString& newPath, const QString& previous, bool copyAllowed = false);
  // Fills a folder without tables from the installation data path.
  bool PFADINHALTCOPY(const QString& newPath);

  QTreeWidget* list() const;
  // The folder the list was built from (the data path's parent, with "/").
  QString listFolder() const { return listFolder_; }

private:
  QString listFolder_;
};

} // namespace qv
