#pragma once
// The short name of the current trade, the task tables of a period, trade and
// part, texts that become file or folder names, and file names without their
// extension.
#include "platform/desktop/window.h"
#include "settings/periods.h"
#include "settings/usual.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace qv {

using desktop::Window;

// Short name of GCBERUF ("1" "EnGeb" ... "7" "ITBuero"), empty for other codes.
QString TAB_BERUF();
// Task tables (*.TAB) in folder of the period, trade (empty: the current
// trade) and part ("1" or "2"), empty masters ("_LEER") left out, in listing order.
QVector<DirEntry> HOLETABELLEN(const QString& part, const QString& period, const QString& folder,
                               const QString& trade = QString());
// Whether a file of that name is one HOLETABELLEN lists for part, period and
// trade: a *.TAB name with their mark, no empty master.
bool isPartTable(const QString& name, const QString& part, const QString& period, const QString& trade = QString());
// The same with the mark of part, period and trade (partTableMark) made once
// for a listing's many names.
QString partTableMark(const QString& part, const QString& period, const QString& trade = QString());
bool isPartTable(const QString& name, const QString& mark);
// With change: the text without blanks and the characters that do not belong
// in file names (a text). Without change: true when the text holds none of
// them, else false after a warning (a logical). path allows the folder
// separator, ":" and "\".
Usual DATEINAMENTEXT(Window* owner, const QString& text, bool change = true, bool path = false);
// The two forms of DATEINAMENTEXT with their own result types; the warning
// names the fields the text comes from where they are given.
QString cleanNameText(const QString& text, bool path = false);
bool checkNameText(Window* owner, const QString& text, bool path = false, const QStringList& fields = {});
// The name before its last "."; "!" when it has none.
QString DELEXPRESSION(const QString& fileName);

} // namespace qv
