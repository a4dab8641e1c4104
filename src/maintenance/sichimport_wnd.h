#pragma once
// The restore dialog "Zurückspielung einer kompletten Datensicherung": the
// user chooses a backup folder, the window lists its period folders, and
// Execute restores it into the data path as a staged swap (see restore.h).
#include "platform/desktop/dialog.h"
#include "settings/periods.h"

#include <QVector>

namespace qv {

using desktop::Window;

class SICHIMPORT_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit SICHIMPORT_WND(Window* owner);

  // lAusnahme: keep the current period's folder from the present data.
  bool SETUP(bool lAusnahme = false);
  void PSHCANCEL() override { ENDDIALOG(0); }
  void PSHPFAD();
  QString FOLDER(const QString& cStart);
  void DIRINFO(bool lShow = false);
  void PSHOK();

  QString source() const;

private:
  void BUTTONCLICK();
  QString exception() const;

  QStringList _ADIRX;
};

} // namespace qv
