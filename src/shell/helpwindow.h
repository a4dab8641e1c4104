#pragma once
// The program's help: short German HTML pages of our own, shown in one help
// window (a QTextBrowser) behind the desktop layer's help hook. A window's
// help topic selects its page; unknown topics show the contents page. The
// pages are read from the program folder's "Hilfe" folder and, when missing
// there, from the pages built into the program.
#include <QString>
#include <QStringList>

class QTextBrowser;
class QWidget;

namespace qv {

// Installs the help service (F1 of every window, the help commands).
void installHelp();
// Shows a topic ("Inhalt" for the contents, "Index" for the index).
void showHelpTopic(QWidget* parent, const QString& topic);
// The same for a topic of the named help file (the print program has its own).
void showHelpTopic(QWidget* parent, const QString& topic, const QString& file);
// The page file name of a topic ("inhalt.html" for unknown ones).
QString helpPage(const QString& topic);
// The page of a topic of the named help file: the print program's file
// "VAZorez.chm" has pages of its own, every other file those of helpPage.
QString helpPage(const QString& topic, const QString& file);
// The page files that make up the help.
QStringList helpPages();
// The text of a page ("" when it does not exist).
QString helpPageText(const QString& page);
// The help window, null before the first help was shown.
QTextBrowser* helpBrowser();
// Writes every help page into folder (for the installation).
bool writeHelpPages(const QString& folder);

} // namespace qv
