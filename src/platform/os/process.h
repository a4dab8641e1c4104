#pragma once
// External programs and documents. A program is started with an argument
// list, never through a shell, and waited for. A document is handed to the
// desktop's default handler only when it is a plain document: programs,
// scripts and desktop entries are refused by their content, type and ending
// (not by their mode bits, which shares mounted from Windows set on all files).
#include <QString>
#include <QStringList>
#include <functional>

namespace qv::os {

struct ProcessResult {
  bool started = false;
  bool finished = false;  // ended by itself (not crashed)
  int exitCode = -1;
  QString error;          // why it did not start or did not end normally
  bool timedOut = false;  // killed after the time limit
};

// Starts program (a path, or a name looked up in PATH) with the arguments and
// waits for its end, without a time limit when timeoutMs < 0; after the limit
// the program is killed (timedOut). workingFolder empty: the current one.
// idle, when given, runs about every 50 ms while the program runs (a GUI
// caller lets its pending events run there).
ProcessResult runProcess(const QString& program, const QStringList& arguments,
                         const QString& workingFolder = QString(), int timeoutMs = -1,
                         const std::function<void()>& idle = {});

// The program name (without "/") as found in PATH, absolute; empty when no
// executable of that name is there. runProcess and startDetached check what
// they start themselves; this only tells whether there is one.
QString findProgram(const QString& name);

// Starts program with the arguments and does not wait for it; it goes on
// running after this program ends. False with the reason in error.
bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder = QString(),
                   QString* error = nullptr);

// Why a file may not be opened as a document; empty when it may. Judged on
// the file as the rule for links opened it; *real (where given) gets the
// place it was opened at.
QString documentRefusal(const QString& path, QString* real = nullptr);

// Why the desktop did not show what it was handed.
enum class NotShown {
  Refused,        // not handed over: a program, a link refused, not there
  NoProgram,      // the opener found no program for it
  ProgramFailed,  // a program was started for it and ended with an error
};

// Hands the file to the desktop's default handler as a document. The opener
// is judged by its first answer: it ends at once (its exit status says
// whether a program took the file), or it is still running after a short
// grace, which means that it has started a program and waits for its end (as
// xdg-open does without a desktop environment); that program is the user's
// from then on: it is left running, never waited for, and its end is never
// reported. False with a German reason in error (naming the file and its
// folder) and the kind in why, where given, when nothing shows the file.
bool openDocument(const QString& path, QString* error = nullptr, NotShown* why = nullptr);
// Opens a folder in the desktop's file manager; false as for a document.
bool openFolder(const QString& path, QString* error = nullptr, NotShown* why = nullptr);

// Tests: instead of the desktop, the hook receives what would be opened (the
// absolute path) and answers whether that worked. An empty hook restores the
// desktop. Answers the previous hook.
using OpenHook = std::function<bool(const QString& path)>;
OpenHook setOpenHook(OpenHook hook);
// Tests: the grace in milliseconds after which an opener that has not
// answered is taken to have started a program. Answers the previous grace.
int setOpenerGrace(int ms);

// Opens a web or mail address (http, https, mailto) with the desktop's
// handler; other schemes are refused. Goes through the open hook in tests.
bool openAddress(const QString& address, QString* error = nullptr);

// Starts program with an argument list and does not wait for it. The program
// is a path or a name looked up in PATH. On failure errorCode holds the
// classic code: 2 program not found, 3 working folder not found, 5 not
// allowed (not executable), 31 anything else.
struct StartResult {
  bool started = false;
  int errorCode = 0;
};
StartResult startProgram(const QString& program, const QStringList& arguments = {},
                         const QString& workingFolder = QString());
// Tests: receives the resolved program, its arguments and the folder instead
// of starting anything; answers whether the start worked. Answers the previous hook.
using StartHook = std::function<bool(const QString& program, const QStringList& arguments, const QString& folder)>;
StartHook setStartHook(StartHook hook);

} // namespace qv::os
