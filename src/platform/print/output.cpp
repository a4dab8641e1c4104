// Output of a document: the printer and PDF files, page by page through the
// same replay as the preview.
#include "platform/desktop/pump.h"
#include "platform/os/outputfile.h"
#include "platform/print/engine.h"
#include "platform/print/render.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>

namespace qv::print {

namespace {
// Why the last PDF of this thread could not be written.
QString& fileFailure() {
  // Each thread keeps its own cause; printToFile clears it first, so lastFileFailure() reports
  // only the latest call on that thread.
  thread_local QString text;
  return text;
}
} // namespace
namespace {

// When set, print() takes its printer from this factory, passing the document's chosen printer
// name, instead of searching the system's printers.
std::function<std::unique_ptr<QPrinter>(const QString&)>& printerFactory() {
  static std::function<std::unique_ptr<QPrinter>(const QString&)> f;
  return f;
}
// When set, Progress calls this with (pages done, total) instead of showing a dialog; a false
// return cancels the output.
std::function<bool(int, int)>& progressHook() {
  static std::function<bool(int, int)> f;
  return f;
}

// Tenths become millimetres, and width and height are swapped for landscape (2). The A4 paper code
// replaces the computed size with the standard A4 size. The layout has no margins of its own.
QPageLayout layoutOf(const Page& page) {
  QPageSize size(QSizeF(page.orientation == 2 ? page.paperHeight / 10.0 : page.paperWidth / 10.0,
                        page.orientation == 2 ? page.paperWidth / 10.0 : page.paperHeight / 10.0),
                 QPageSize::Millimeter);
  if (page.paper == kPaperA4) size = QPageSize(QPageSize::A4);
  return QPageLayout(size, page.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

// The 0-based page indexes to output, or an error.
int selectPages(const Document& d, const QString& pages, QList<int>& out) {
  if (d.pages.isEmpty()) return ErrEmptyDocument;
  auto chosen = parsePageString(pages);
  if (!chosen) return ErrPageString;
  out.clear();
  // An empty choice selects every page, in order.
  if (chosen->isEmpty()) {
    for (int i = 0; i < d.pages.size(); ++i) out << i;
  } else {
    // Page numbers are 1-based; numbers past the end are dropped, so the choice {2, 9} on three
    // pages gives the indexes {1}.
    for (int p : *chosen)
      if (p <= d.pages.size()) out << p - 1;
  }
  // A choice that leaves no page is reported as a bad page string.
  return out.isEmpty() ? int(ErrPageString) : int(Ok);
}

// Tells the progress of a print; false when the user cancelled.
class Progress {
public:
  Progress(QWidget* owner, int total) : total_(total) {
    // No dialog is made when a hook is set or when the application has no widgets.
    if (progressHook() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    dialog_ = std::make_unique<QProgressDialog>(QStringLiteral("Drucken ..."), QStringLiteral("Abbrechen"), 0,
                                                total, owner);
    dialog_->setWindowTitle(QStringLiteral("Drucken"));
    dialog_->setWindowModality(Qt::WindowModal);
    // The dialog appears only when the output takes longer than half a second.
    dialog_->setMinimumDuration(500);
  }
  bool step(int done) {
    if (auto& hook = progressHook()) return hook(done, total_);
    if (!dialog_) return true;
    dialog_->setValue(done);
    // Pumping events lets the dialog paint and register a click on cancel while the loop runs.
    desktop::pumpEvents();
    return !dialog_->wasCanceled();
  }

private:
  int total_;
  std::unique_ptr<QProgressDialog> dialog_;
};

// Replays the chosen pages count times onto a paged device.
int replayOnto(const Document& d, QPagedPaintDevice& device, const QList<int>& pages, int count, QWidget* owner,
               const std::function<void()>& abort) {
  // A count below 1 still outputs one copy.
  const int copies = std::max(1, count);
  // The first page's layout must be set before painting begins; each later page sets its own
  // layout before newPage().
  device.setPageLayout(layoutOf(d.pages[pages.first()]));
  QPainter painter;
  if (!painter.begin(&device)) return ErrPrinterFailed;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  Progress progress(owner, copies * int(pages.size()));
  int done = 0;
  for (int copy = 0; copy < copies; ++copy) {
    for (int index : pages) {
      // begin() already opened the first sheet, so every later page, including the first page of
      // each further copy, needs newPage().
      if (done > 0) {
        device.setPageLayout(layoutOf(d.pages[index]));
        if (!device.newPage()) {
          painter.end();
          return ErrPrinterFailed;
        }
      }
      painter.resetTransform();
      // The replay draws in tenths of a millimetre, 254 to the inch, so at 600 dpi one tenth is
      // about 2.36 device pixels.
      const double scale = device.logicalDpiX() / 254.0;
      painter.scale(scale, device.logicalDpiY() / 254.0);
      replayPage(d, index, painter);
      ++done;
      if (!progress.step(done)) {
        // The callback lets a printer drop the job; PDF output passes a no-op, and printToFile
        // discards the file itself.
        abort();
        painter.end();
        return ErrCancelled;
      }
    }
  }
  return painter.end() ? int(Ok) : int(ErrPrinterFailed);
}

} // namespace

int print(Handle doc, const QString& pages, int count, QWidget* owner) {
  if (int e = failureFor("print")) return e;
  const Document* d = document(doc);
  if (!d) return ErrNoDocument;
  QList<int> chosen;
  if (int e = selectPages(*d, pages, chosen)) return e;
  std::unique_ptr<QPrinter> printer;
  if (auto& make = printerFactory()) {
    printer = make(d->printer);
  } else {
    if (QPrinterInfo::availablePrinterNames().isEmpty()) return ErrNoPrinter;
    // An unknown printer name, like an empty one, falls back to the default printer.
    QPrinterInfo info = d->printer.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(d->printer);
    if (info.isNull()) info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return ErrNoPrinter;
    printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  }
  if (!printer || !printer->isValid()) return ErrNoPrinter;
  // With full-page mode, coordinates start at the sheet's corner rather than the printable area.
  printer->setFullPage(true);
  printer->setDocName(d->name);
  QPrinter* raw = printer.get();
  return replayOnto(*d, *printer, chosen, count, owner, [raw] { raw->abort(); });
}

int printToFile(Handle doc, const QString& file, const QString& pages, int count, QWidget* owner) {
  fileFailure().clear();
  if (int e = failureFor("printToFile")) return e;
  const Document* d = document(doc);
  if (!d) return ErrNoDocument;
  // A name made only of whitespace counts as no name.
  if (file.trimmed().isEmpty()) return ErrFileNotWritable;
  QList<int> chosen;
  if (int e = selectPages(*d, pages, chosen)) return e;
  // Written beside the target and renamed over it once complete: a failed
  // write leaves no half file, and the cause is kept for the message.
  os::OutputDevice out(QDir::cleanPath(file.trimmed()));
  if (!out.open(QIODevice::WriteOnly)) {
    fileFailure() = out.file().error();
    return ErrFileNotWritable;
  }
  int result;
  {
    // The writer lives in its own scope, so it is destroyed before the file is discarded or
    // committed.
    QPdfWriter writer(&out);
    // At 600 dpi, 2100 tenths of a millimetre map to 4961 pixels.
    writer.setResolution(600);
    writer.setTitle(d->name);
    writer.setCreator(QStringLiteral("QV"));
    result = replayOnto(*d, writer, chosen, count, owner, [] {});
  }
  if (result != Ok) {
    out.discard();
    return result;
  }
  if (out.commit()) return Ok;
  fileFailure() = out.file().error();
  return ErrFileNotWritable;
}

QString lastFileFailure() { return fileFailure(); }

void setPrinterFactory(std::function<std::unique_ptr<QPrinter>(const QString&)> factory) {
  printerFactory() = std::move(factory);
}
void setProgressHook(std::function<bool(int, int)> hook) { progressHook() = std::move(hook); }

} // namespace qv::print
