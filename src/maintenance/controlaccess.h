#pragma once
// Short access to the named controls of the maintenance dialogs.
#include "platform/desktop/dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace qv::maint {

inline const QString CRLF = QStringLiteral("\r\n");
inline const QString HKCU = QStringLiteral("HKCU");
inline const QString kWinter = QStringLiteral("WINTER [S]");
inline const QString kSummer = QStringLiteral("SOMMER [W]");

inline QLineEdit* sle(const desktop::Dialog* d, const char* n) { return d->controlAs<QLineEdit>(QLatin1String(n)); }
inline QCheckBox* chk(const desktop::Dialog* d, const char* n) { return d->controlAs<QCheckBox>(QLatin1String(n)); }
inline QLabel* txt(const desktop::Dialog* d, const char* n) { return d->controlAs<QLabel>(QLatin1String(n)); }
// The caption of a season box.
inline QString seasonText(bool winter) { return winter ? kWinter : kSummer; }

} // namespace qv::maint
