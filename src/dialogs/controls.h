#pragma once
// Runs of numbered controls of one kind ("SLE1" ... "SLE3") cleared, enabled
// or disabled, made writable (yellow) or read-only (white), and framed.
#include "platform/desktop/window.h"

#include <QString>
#include <QVector>

class QWidget;

namespace qv {

using desktop::Window;

void CLEARCONTROL(Window* owner, const QVector<QWidget*>& controls, int from, int to, const QString& prefix,
                  bool writable = false, bool enabled = false, bool clear = true);
void VISUALCONTROL(Window* owner, const QVector<QWidget*>& controls, int from, int to, const QString& prefix,
                   bool on = false);

} // namespace qv
