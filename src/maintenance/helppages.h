#pragma once
// The short help pages of the maintenance windows ("System", "Sichern",
// "KPLIMPORT"), shown by F1 in a help window.
#include <QString>

class QWidget;

namespace qv {

// The HTML page of a help topic; empty for a topic without a page.
QString helpPage(const QString& topic);
// Shows the topic's page in a help window beside parent; false without a page.
bool showHelpPage(QWidget* parent, const QString& topic);

} // namespace qv
