#pragma once
// Support of the shell tests (header only, nothing of it goes into the
// library): a stand-in main window that records what the table maintenance
// asks of it, and the answer to the modal report windows.
#include "dialogs/infomle_wnd.h"
#include "shell/dbfneu.h"
#include "shell/reindex.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

namespace qv::test {

class StandInShell : public desktop::Window, public desktop::ShellWindow, public ShellServices {
public:
  QWidget* widget() override { return nullptr; }
  desktop::Window* shellWindow() override { return this; }
  void HAUPTMENUE(bool lEnable) override { menu << (lEnable ? "full" : "reduced"); }
  void SETSTATUSTEXT(const QString& cText) override { status << cText; }
  void SETBUSYPOINTER(bool lBusy) override { pointer << (lBusy ? "hourglass" : "arrow"); }
  bool REINDEX(bool a, const QString& t, const QString& g, bool c) override {
    reindexCalls << QStringLiteral("%1|%2|%3|%4").arg(a).arg(t, g).arg(c);
    return qv::REINDEX(*this, a, t, g, c);
  }
  void TABELLENLOESCH() override { qv::TABELLENLOESCH(*this); }

  QStringList menu, status, pointer, reindexCalls;
};

// Closes every modal report window as soon as it shows and keeps its text.
class ReportCloser {
public:
  ReportCloser() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* report = qobject_cast<INFOMLE_WND*>(QApplication::activeModalWidget());
      if (!report) return;
      texts << report->controlAs<QPlainTextEdit>(QStringLiteral("MLE1"))->toPlainText();
      report->PSHCANCEL();
    });
    timer_.start();
  }
  QStringList texts;

private:
  QTimer timer_;
};

} // namespace qv::test
