#pragma once
// What the entry windows need of the main window and of the windows that
// other modules build, each through a small interface or an installable
// opener: a main window that offers nothing, or a missing opener, simply
// leaves that step out.
#include "platform/desktop/window.h"
#include "records/setowner.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>

namespace qv {

using desktop::Window;

// The result-list print dialog for one record (0: the whole group), a period
// and a part. A main window that does not offer it gets the print module's
// DRUCKEN with itself as owner.
class DruckenHost {
public:
  virtual ~DruckenHost() = default;
  virtual void DRUCKEN(std::uint32_t recNo, const QString& period, bool part2) = 0;
};

// Part 2 only: the regulation of the examinee handed back by the picker.
class EntryFrame;

namespace entry {

// The examinee picker (SUCH_WND in pick mode) for a period and part: it calls
// the frame back with UPDATEZEIT, UPDATESLE2 and SUCHRECNO as it does for
// every owner. Without an opener a search with empty fields picks nothing.
using PickerOpener = std::function<void(EntryFrame& owner, const QString& period, bool part2)>;
void setPickerOpener(PickerOpener opener);
// The examiner-set list (SET_WND); it calls UPDATESET on its owner.
using SetListOpener = std::function<void(EntryFrame& owner)>;
void setSetListOpener(SetListOpener opener);
// The entry-mode dialog; without an opener ERFMOD_WND itself (modal). It may
// change GCERFASSMODUS.
using ModeDialogOpener = std::function<void(Window* owner)>;
void setModeDialogOpener(ModeDialogOpener opener);
// The picker over the examinee window of the records module.
void installExamineePicker();
// Adds (add) or removes a window from the main window's list of children; the
// program installs it for its main window. A main window that offers
// ChildWindowHost itself is asked directly.
using ChildRegistry = std::function<void(Window* shell, Window* child, bool add)>;
void setChildRegistry(ChildRegistry registry);

PickerOpener pickerOpener();
SetListOpener setListOpener();
ModeDialogOpener modeDialogOpener();

} // namespace entry

} // namespace qv
