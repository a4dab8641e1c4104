#pragma once
// Every message box, question and file or folder dialog of the programs goes
// through this service. The program shows real Qt dialogs with German buttons;
// tests install a scripted service that answers from a queue and records what
// was shown, so that every path with a question runs headless.
#include <QString>
#include <QStringList>
#include <QVector>
#include <deque>
#include <functional>
#include <memory>

class QWidget;

namespace qv::desktop {

// The system's answer codes.
enum Answer : int { Abort = 0, Cancel = 1, Ignore = 2, No = 3, Ok = 4, Retry = 5, Yes = 6 };

// Message-box style values as the system passes them (buttons + icon).
namespace Style {
constexpr int OkOnly = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5;
constexpr int IconHand = 16, IconQuestion = 32, IconExclamation = 48, IconInformation = 64;
constexpr int ButtonMask = 0x0F, IconMask = 0xF0;
constexpr int DefButton2 = 0x100, DefButton3 = 0x200;
} // namespace Style

struct FileRequest {
  enum Kind { Open, Save, Folder } kind = Open;
  QString caption;
  QString directory;   // start folder or suggested file
  QString filter;      // Qt filter text, e.g. "Tabellen (*.dbf)"
};

// The print dialog: where a document goes (1 printer, 2 file, 3 preview),
// which printer, how many copies, which pages ("1-3,5", empty for all) and
// the target file. The caller fills in the preselection; a confirmed dialog
// leaves the user's choice in it.
struct PrintRequest {
  enum Mode { Printer = 1, File = 2, Preview = 3 };
  int mode = Preview;
  QStringList printers;  // the printers to offer
  QString printer;       // chosen printer
  int copies = 1;
  QString pages;
  QString fileName;
  bool previewOffered = true;                     // false: the preview choice is shown disabled
  std::function<bool(const QString&)> checkPages; // accepts a page text
};

// What a test sees of a box or dialog that was shown.
struct Shown {
  enum Kind { Message, File, Print } kind = Message;
  QString caption;
  QString text;        // message text, or the start folder of a file dialog
  int style = 0;       // message style, or the FileRequest kind
  QString filter;      // a file dialog's name filter
};

class Interaction {
public:
  virtual ~Interaction() = default;
  // Returns one of the Answer codes.
  virtual int message(QWidget* owner, const QString& caption, const QString& text, int style) = 0;
  // Returns the chosen path, or an empty text when the user cancelled.
  virtual QString file(QWidget* owner, const FileRequest& request) = 0;
  // An open dialog that takes several files: the chosen paths in the
  // dialog's order, none when the user cancelled.
  virtual QStringList files(QWidget* owner, const FileRequest& request);
  // The print dialog; true when the user confirmed (request then holds the choice).
  virtual bool print(QWidget* owner, PrintRequest& request) = 0;
};

// The caption of a box shown without one: the program's own title (set by
// the start-up), never the executable's name that the window system would put
// in an empty title bar.
void setProgramCaption(const QString& caption);
// The caption a box is shown with: caption, or the program's when it is empty.
QString boxCaption(const QString& caption);

// The service in force; the program installs the Qt one at start.
Interaction& interaction();
// Takes ownership; returns the previous service.
std::unique_ptr<Interaction> setInteraction(std::unique_ptr<Interaction> service);

// The window a box or file dialog asked for by owner is shown over: owner's
// window when it is on screen, else the nearest visible window above it, else
// the active or main window of the program; null when nothing is visible.
QWidget* visibleAnchor(QWidget* owner);

class QtInteraction : public Interaction {
public:
  int message(QWidget* owner, const QString& caption, const QString& text, int style) override;
  QString file(QWidget* owner, const FileRequest& request) override;
  QStringList files(QWidget* owner, const FileRequest& request) override;
  bool print(QWidget* owner, PrintRequest& request) override;
};

// Answers from a queue; with an empty queue a box answers its default button
// (the first one: OK, Yes, Abort or Retry) and a file dialog is cancelled.
class ScriptedInteraction : public Interaction {
public:
  int message(QWidget* owner, const QString& caption, const QString& text, int style) override;
  QString file(QWidget* owner, const FileRequest& request) override;
  // Answers from the queue of file lists; when it is empty, from the queue of
  // single files (one path or none).
  QStringList files(QWidget* owner, const FileRequest& request) override;
  // An empty queue cancels the print dialog. A confirmed answer takes mode,
  // copies, pages, file name and (when not empty) printer from the answer.
  bool print(QWidget* owner, PrintRequest& request) override;

  void answer(int code) { answers_.push_back(code); }
  void answerFile(const QString& path) { files_.push_back(path); }
  void answerFiles(const QStringList& paths) { fileLists_.push_back(paths); }
  void answerPrint(const PrintRequest& choice) { prints_.push_back(choice); }
  // The requests the print dialogs were opened with, in order.
  const QVector<PrintRequest>& printRequests() const { return printRequests_; }
  const QVector<Shown>& shown() const { return shown_; }
  QStringList captions() const;
  void clear() {
    shown_.clear();
    answers_.clear();
    files_.clear();
    fileLists_.clear();
    prints_.clear();
    printRequests_.clear();
  }

private:
  std::deque<int> answers_;
  std::deque<QString> files_;
  std::deque<QStringList> fileLists_;
  std::deque<PrintRequest> prints_;
  QVector<PrintRequest> printRequests_;
  QVector<Shown> shown_;
};

// Convenience for tests: the scripted service in force, or null.
ScriptedInteraction* scripted();

int defaultButton(int style);

// Short forms used throughout the programs.
void infoBox(QWidget* owner, const QString& caption, const QString& text);
// An error box never goes without a caption: an empty one reads "Fehler".
void errorBox(QWidget* owner, const QString& caption, const QString& text);
void warnBox(QWidget* owner, const QString& caption, const QString& text);
// Yes/No question with the question icon; true for Yes.
bool askYesNo(QWidget* owner, const QString& caption, const QString& text);

} // namespace qv::desktop
