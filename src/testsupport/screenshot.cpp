#include "testsupport/screenshot.h"

#include "platform/desktop/layoutcheck.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#ifndef QV_SCREENSHOT_DIR
#define QV_SCREENSHOT_DIR "screenshots"
#endif

namespace qv::test {

QString screenshotDir() {
  const QByteArray over = qgetenv("QV_SCREENSHOT_DIR");
  return over.isEmpty() ? QStringLiteral(QV_SCREENSHOT_DIR) : QString::fromLocal8Bit(over);
}

QString screenshot(QWidget* widget, const QString& name) {
  if (!widget) return QString();
  widget->ensurePolished();
  // Let pending layouts (scroll bars, header sections) settle first.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  // What the user meets: every control reachable by the mouse, every text whole.
  for (const QString& fault : desktop::layoutFaults(widget))
      ADD_FAILURE() << "window " << name.toStdString() << ": " << fault.toStdString();
  const QPixmap image = widget->grab();
  QDir dir(screenshotDir());
  if (!dir.mkpath(QStringLiteral("."))) return QString();
  const QString path = dir.filePath(name + QStringLiteral(".png"));
  return image.save(path, "PNG") ? path : QString();
}

QString focusWhenOpened(QWidget* dialog) {
  if (!dialog) return QString();
  dialog->show();
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  QWidget* f = dialog->isActiveWindow() ? QApplication::focusWidget() : dialog->focusWidget();
  // The edit inside a date or combo box stands for its box: the control of
  // the window's table (which carries its id) that holds it.
  while (f && f != dialog && !f->property("controlId").isValid()) f = f->parentWidget();
  return f && f != dialog ? f->objectName() : QString();
}

} // namespace qv::test
