#pragma once
// Several helper processes that start their work at the same moment: each is
// started, says "ready" and waits for a line on its standard input; go()
// sends the line to all of them, results() collects the line each prints
// when done. Bounded in time: a helper that does not answer is killed.
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <vector>

namespace qv::test {

class HelperGroup {
public:
  HelperGroup(const QString& program, const std::vector<QStringList>& argumentLists) {
    for (const QStringList& args : argumentLists) {
      auto p = std::make_unique<QProcess>();
      p->setProgram(program);
      p->setArguments(args);
      p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
      p->start();
      procs_.push_back(std::move(p));
    }
  }
  ~HelperGroup() {
    for (auto& p : procs_) {
      if (p->state() == QProcess::NotRunning) continue;
      p->closeWriteChannel();
      if (!p->waitForFinished(5000)) p->kill(), p->waitForFinished();
    }
  }
  // Whether every helper said "ready" in time.
  bool ready(int ms = 20000) {
    for (auto& p : procs_)
      if (line(*p, ms) != QLatin1String("ready")) return false;
    return true;
  }
  void go() {
    for (auto& p : procs_) p->write("go\n"), p->waitForBytesWritten(1000);
  }
  // The line each helper printed after its work ("" when none came in time).
  QStringList results(int ms = 120000) {
    QStringList out;
    for (auto& p : procs_) out << line(*p, ms);
    return out;
  }

private:
  static QString line(QProcess& p, int ms) {
    QDeadlineTimer deadline(ms);
    while (!p.canReadLine() && p.state() != QProcess::NotRunning && !deadline.hasExpired()) p.waitForReadyRead(100);
    if (!p.canReadLine()) p.waitForReadyRead(100);
    return QString::fromUtf8(p.readLine()).trimmed();
  }
  std::vector<std::unique_ptr<QProcess>> procs_;
};

} // namespace qv::test
