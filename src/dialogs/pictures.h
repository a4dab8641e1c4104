#pragma once
// The pictures of the dialog buttons and the state lamps of the entry pages.
// One class per picture, named like the picture; each construction draws a
// fresh icon that a button takes as its image or an image list as its next
// image. Nothing is shared or cached.
#include <QIcon>
#include <QSize>
#include <QString>

class QAbstractButton;

namespace qv {

// The icon of both programs (16 x 16 and 32 x 32): their main windows, the
// print previews and every box carry it.
QIcon programIcon();

class Picture : public QIcon {
public:
  // The picture's name ("Raus", "OK", ...), without regard to case.
  QString name() const { return name_; }
  // The picture's designed size (32 x 32 for button pictures).
  QSize designSize() const { return size_; }

protected:
  // loadOption is accepted for callers that pass it and has no effect;
  // width and height, when both above 0, replace the designed size.
  Picture(const QString& name, QSize designSize, int loadOption, int width, int height);

private:
  QString name_;
  QSize size_;
};

#define QV_PICTURE_CLASS(cls)                                   \
  class cls : public Picture {                                  \
  public:                                                       \
    explicit cls(int loadOption = 0, int width = 0, int height = 0); \
  };

QV_PICTURE_CLASS(OK)       // confirm or run: a green tick
QV_PICTURE_CLASS(RAUS)     // close or cancel: an open door and an arrow out
QV_PICTURE_CLASS(DATEI)    // choose a file or folder: a folder with a sheet
QV_PICTURE_CLASS(SAFE)     // save: a disk
QV_PICTURE_CLASS(DRUCKEN)  // print: a printer
QV_PICTURE_CLASS(DELETE)   // delete: a waste bin
QV_PICTURE_CLASS(NEU)      // new record: a sheet with a star
QV_PICTURE_CLASS(SUCHE)    // search: a magnifying glass
QV_PICTURE_CLASS(UNDO)     // undo: an arrow turning back
QV_PICTURE_CLASS(AUGE)     // show the password: an eye (14 x 16)
QV_PICTURE_CLASS(EDIT12)   // edit: a pencil on a sheet
QV_PICTURE_CLASS(GRUEN8)   // green state lamp (8 x 8)
QV_PICTURE_CLASS(ROT8)     // red state lamp (8 x 8)

// The print program's close picture, a drawing of its own; code in its
// namespace takes it in place of the main program's.
namespace druck {
QV_PICTURE_CLASS(RAUS)
}

#undef QV_PICTURE_CLASS

// Puts a picture on a push button the way the dialogs show their icon
// buttons: the picture alone, at its designed size; the button's text goes
// into its accessible name and its "&" letter stays the Alt shortcut.
void setButtonPicture(QAbstractButton* button, const Picture& picture, const QString& toolTip = QString());

} // namespace qv
