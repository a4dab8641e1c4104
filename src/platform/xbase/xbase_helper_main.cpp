// Helper program of the two-process tests of the table layer.
//
//   qv_xbase_helper hold-open <dbf> <NTX|CDX> <shared|exclusive>
//   qv_xbase_helper hold-record <dbf> <NTX|CDX> <recno>
//   qv_xbase_helper hold-file <dbf> <NTX|CDX>
//       take the open or the lock, print "ready" (or "failed: <text>") and
//       keep it until a line arrives on standard input or it is closed.
//   qv_xbase_helper increment <dbf> <NTX|CDX> <recno> <field> <times>
//       adds 1 to the numeric field <times> times, each under a record lock
//       (retrying the lock until it is granted); prints "done".
//   qv_xbase_helper append <dbf> <NTX|CDX> <times> <field> <value>
//       appends <times> records with <value> in the text field; prints "done".
//   qv_xbase_helper delete-pack <dbf> <NTX|CDX> <recno>
//       opens the table exclusively, deletes the record and packs; prints "done".
//   qv_xbase_helper pack-short <dbf> <NTX|CDX> <KB>
//       opens the table exclusively and packs it with an address space of
//       what the process holds then plus <KB> kilobytes (a machine short of
//       memory); prints "done", "failed memory: <text>" or "failed: <text>".
#include "platform/xbase/table.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/resource.h>

using namespace qv::xbase;

namespace {

int usage() {
  std::fprintf(stderr, "usage: qv_xbase_helper hold-open|hold-record|hold-file|increment ...\n");
  return 2;
}

void waitForLine() {
  std::string line;
  std::getline(std::cin, line);
}

int failed(const QString& text) {
  std::printf("failed: %s\n", text.toUtf8().constData());
  std::fflush(stdout);
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) return usage();
  const QString cmd = QString::fromLocal8Bit(argv[1]);
  const QString file = QString::fromLocal8Bit(argv[2]);
  const Driver driver = QString::fromLocal8Bit(argv[3]).toUpper() == u"NTX" ? Driver::Ntx : Driver::Cdx;
  QString err;

  if (cmd == u"hold-open" && argc >= 5) {
    const bool exclusive = QString::fromLocal8Bit(argv[4]) == u"exclusive";
    auto t = Table::open(file, OpenOptions{driver, exclusive, false}, &err);
    if (!t) return failed(err);
    std::printf("ready\n");
    std::fflush(stdout);
    waitForLine();
    return 0;
  }
  if ((cmd == u"hold-record" && argc >= 5) || cmd == u"hold-file") {
    auto t = Table::open(file, OpenOptions{driver, false, false}, &err);
    if (!t) return failed(err);
    const bool ok = cmd == u"hold-file" ? t->lockFile() : t->lockRecord(QString::fromLocal8Bit(argv[4]).toUInt());
    if (!ok) return failed(t->lastError());
    std::printf("ready\n");
    std::fflush(stdout);
    waitForLine();
    return 0;
  }
  if (cmd == u"increment" && argc >= 7) {
    auto t = Table::open(file, OpenOptions{driver, false, false}, &err);
    if (!t) return failed(err);
    const quint32 recno = QString::fromLocal8Bit(argv[4]).toUInt();
    const QString field = QString::fromLocal8Bit(argv[5]);
    const int times = QString::fromLocal8Bit(argv[6]).toInt();
    for (int i = 0; i < times; ++i) {
      if (!t->goTo(recno)) return failed(t->lastError());
      while (!t->lockRecord()) QThread::usleep(200);
      if (!t->putNumber(field, t->getNumber(field) + 1)) return failed(t->lastError());
      t->unlock();
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
  }
  if (cmd == u"append" && argc >= 7) {
    auto t = Table::open(file, OpenOptions{driver, false, false}, &err);
    if (!t) return failed(err);
    const int times = QString::fromLocal8Bit(argv[4]).toInt();
    const QString field = QString::fromLocal8Bit(argv[5]);
    const QString value = QString::fromLocal8Bit(argv[6]);
    for (int i = 0; i < times; ++i) {
      while (!t->appendBlank()) QThread::usleep(200);
      while (!t->lockRecord()) QThread::usleep(200);
      if (!t->putString(field, value)) return failed(t->lastError());
      t->unlock();
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
  }
  if (cmd == u"delete-pack" && argc >= 5) {
    auto t = Table::open(file, OpenOptions{driver, true, false}, &err);
    if (!t) return failed(err);
    if (!t->goTo(QString::fromLocal8Bit(argv[4]).toUInt()) || !t->deleteRecord() || !t->pack())
      return failed(t->lastError());
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
  }
  if (cmd == u"pack-short" && argc >= 5) {
    auto t = Table::open(file, OpenOptions{driver, true, false}, &err);
    if (!t) return failed(err);
    qint64 held = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
      for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:")) held = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    rlimit rl{};
    ::getrlimit(RLIMIT_AS, &rl);
    rl.rlim_cur = rlim_t(held + QString::fromLocal8Bit(argv[4]).toLongLong() * 1024);
    if (held == 0 || ::setrlimit(RLIMIT_AS, &rl) != 0) return failed(QStringLiteral("setrlimit"));
    const bool packed = t->pack();
    rl.rlim_cur = rl.rlim_max;
    ::setrlimit(RLIMIT_AS, &rl);
    if (!packed && t->lastFailure() == Table::Failure::Memory) return failed(QStringLiteral("memory: ") + t->lastError());
    if (!packed) return failed(t->lastError());
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
  }
  return usage();
}
