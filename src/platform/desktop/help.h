#pragma once
// Context help of windows: a window names its help file and topic; F1 in the
// window hands both to the help service that the program installs.
#include <QString>
#include <functional>

class QWidget;

namespace qv::desktop {

struct HelpRequest {
  QString file;   // help file name, e.g. "QV1.chm"
  QString topic;  // topic inside it, empty for the start page
};

// Switches help on for the window: F1 anywhere in it asks for the help.
// Calling it again replaces file and topic.
void enableHelp(QWidget* window, const QString& file, const QString& topic = QString());
// The help the window names; empty file when none was switched on.
HelpRequest helpOf(const QWidget* window);

// The service that shows help; without one, F1 does nothing.
using HelpHandler = std::function<void(QWidget* window, const HelpRequest& request)>;
void setHelpHandler(HelpHandler handler);
// Shows the window's help through the service (what F1 does).
void showHelp(QWidget* window);

} // namespace qv::desktop
