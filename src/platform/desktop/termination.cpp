#include "platform/desktop/termination.h"

#include "platform/desktop/dialog.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qv::desktop {

namespace {
// The write end of the active watch's pipe; read by the signal handler.
volatile sig_atomic_t gWriteFd = -1;
TerminationWatch* gActive = nullptr;

extern "C" void onTermSignal(int) {
  const int saved = errno;
  const int fd = gWriteFd;
  if (fd >= 0) {
    const char byte = 'T';
    // A full pipe means an end is already on its way.
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}
} // namespace

struct TerminationWatch::Saved {
  struct sigaction action {};
  int writeFd = -1;
};

TerminationWatch::TerminationWatch(std::function<void()> onTerminate)
    : onTerminate_(std::move(onTerminate)), saved_(std::make_unique<Saved>()) {
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    fds_[0] = fds_[1] = -1;
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationWatch::readSignal);
  previous_ = gActive;
  saved_->writeFd = gWriteFd;
  gWriteFd = fds_[1];
  gActive = this;
  struct sigaction action {};
  action.sa_handler = onTermSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &saved_->action);
  active_ = true;
}

TerminationWatch::~TerminationWatch() {
  if (active_) {
    ::sigaction(SIGTERM, &saved_->action, nullptr);
    gWriteFd = saved_->writeFd;
    gActive = previous_;
  }
  notifier_.reset();
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

void TerminationWatch::readSignal() {
  char buffer[64];
  bool signalled = false;
  while (::read(fds_[0], buffer, sizeof buffer) > 0) signalled = true;
  if (signalled && onTerminate_) onTerminate_();
}

void endModalWindows(QWidget* stop) {
  // Each ended window hands the modality to the one below it; a bound keeps
  // a window that refuses to end from holding the loop.
  for (int guard = 0; guard < 64; ++guard) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == stop) return;
    if (auto* d = dynamic_cast<Dialog*>(modal)) {
      d->ENDDIALOG(0);
    } else if (auto* q = qobject_cast<QDialog*>(modal)) {
      q->done(QDialog::Rejected);
    } else {
      modal->close();
    }
    if (QApplication::activeModalWidget() == modal) modal->hide();
  }
}

} // namespace qv::desktop
