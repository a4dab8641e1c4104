#pragma once
// Small helpers of the entry windows.
#include <QCoreApplication>

namespace qv::entry {

// Lets pending window events run, but no user input: a load in progress must
// not see keys or clicks meant for the loaded examinee.
inline void letEventsRun() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace qv::entry
