#pragma once
// The examinee note editor: the free note (NOTIZ) of one examinee record and
// a link (DATEI) to an outside file. Saving writes both under a record lock;
// a failed save says so and keeps the text in the window. The linked file is
// opened as a document, never started as a program.
#include "platform/desktop/dialog.h"
#include "tables/loadedexaminee.h"

#include <cstdint>

namespace qv {

using desktop::Window;

// What the windows that open the editor offer: their note marker, hidden for
// 0 and shown in red otherwise (n = length of the saved note and link).
class MachRotOwner {
public:
  virtual ~MachRotOwner() = default;
  virtual void MACHROT(int n) = 0;
};

class MEMO_WND : public desktop::Dialog {
  Q_OBJECT
public:
  explicit MEMO_WND(Window* owner);

  // Loads the record; editable false makes the note read-only. Always true.
  bool SETUP(std::uint32_t recNo, bool editable = true);
  // Loads the examinee remembered by a window, found again by its key where
  // a pack moved it; false after the notice when it is gone.
  bool SETUP(const records::LoadedExaminee& who, bool editable = true);
  // The record loaded (0: none).
  std::uint32_t recordNumber() const { return _NRECNO; }
  // Writes note and link into the record; false (after a message) when the
  // table could not be opened or the record not locked: then nothing is
  // written and the edits stay in the window, ready for another try.
  bool PSHSAVE();
  void PSHUNDO();
  // Lets the user choose the linked file, then saves.
  void PSHWAHL();
  // Opens the linked file as a document.
  void PSHOK();
  void PSHCANCEL() override { ENDDIALOG(0); }

  QString memo() const;
  QString link() const;

private:
  bool load(std::uint32_t recNo, const records::LoadedExaminee* who, bool editable);
  void EDITCHANGE();
  void setButtons(bool changed);

  QString _CMEMO;
  std::uint32_t _NRECNO = 0;
  // The examinee loaded, with the note and link as they were.
  records::LoadedExaminee loaded_;
  // The stored note could not be read whole (no end in its memo file): the
  // window shows its readable start, and a save over it asks first.
  bool noteCut_ = false;
};

} // namespace qv
