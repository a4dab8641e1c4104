#pragma once
// The end a desktop session asks for: at a logout or a shutdown the session
// sends SIGTERM, and a program that dies of it skips what its own end saves
// (the window's place, the examinee table's stamp the next start compares).
// A TerminationWatch turns the signal into a call in the event loop: the
// handler only writes a byte into a pipe (the one thing a signal handler may
// safely do), a socket notifier reads it and calls the program's end, which
// then runs as "Programm beenden" does, without questions nobody is there to
// answer.
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace qv::desktop {

class TerminationWatch : public QObject {
public:
  // Catches SIGTERM for the life of the object (one watch at a time; a
  // second one takes over until it ends) and calls onTerminate for it.
  explicit TerminationWatch(std::function<void()> onTerminate);
  ~TerminationWatch() override;
  // Whether the signal is caught (false when the pipe could not be made:
  // the signal then ends the program as before).
  bool active() const { return active_; }

private:
  void readSignal();
  std::function<void()> onTerminate_;
  int fds_[2] = {-1, -1};
  bool active_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
  TerminationWatch* previous_ = nullptr;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// Ends every modal window above stop (all of them when stop is null): a
// dialog of the window base as its own end does (without its cancel
// operation's questions), any other dialog with "rejected". Their event loops
// return once the current event is handled.
void endModalWindows(QWidget* stop = nullptr);

} // namespace qv::desktop
