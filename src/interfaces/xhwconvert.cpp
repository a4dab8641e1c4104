#include "interfaces/xhwconvert.h"

#include "interfaces/xhwfiles.h"
#include "platform/base/xmldepth.h"
#include "platform/desktop/interaction.h"
#include "platform/desktop/pump.h"
#include "platform/os/datagate.h"
#include "platform/os/files.h"
#include "platform/os/folder.h"
#include "platform/os/gatedopen.h"
#include "platform/os/process.h"
#include "platform/os/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::xhw {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

int& timeoutMs() {
  static int ms = kConverterTimeoutMs;
  return ms;
}

int& builtinTimeoutMs() {
  static int ms = kBuiltinTimeoutMs;
  return ms;
}

// 0: the default (a base amount and a multiple of the files).
qint64& builtinMemory() {
  static qint64 bytes = 0;
  return bytes;
}

// What a transformation may read: files inside this folder (cleaned, absolute,
// with "/"), held open for the transformation.
QString& readableFolder() {
  static QString folder;
  return folder;
}
std::unique_ptr<os::FolderReader>& heldFolder() {
  static std::unique_ptr<os::FolderReader> held;
  return held;
}

// The most a file of the transformation may hold (the memory bound of the
// run holds it further).
constexpr qint64 kMaxDocumentBytes = kBuiltinMemoryBase;

// The local path of a URI or path libxml2 hands over; empty for another scheme.
QString localPath(const char* uri) {
  if (!uri) return {};
  const QString text = QString::fromUtf8(uri);
  if (text.startsWith(u'/')) return QDir::cleanPath(text);
  const QUrl url(text);
  if (url.isLocalFile()) return QDir::cleanPath(url.toLocalFile());
  if (url.scheme().isEmpty()) return QDir::cleanPath(QDir(readableFolder()).absoluteFilePath(text));
  return {};
}

// Whether the name lies inside the folder as written (".." taken away); what
// it leads to is checked where it is opened.
bool mayRead(const char* uri) {
  const QString path = localPath(uri);
  return !path.isEmpty() && !readableFolder().isEmpty() && path.startsWith(readableFolder());
}

bool& loadRefused();
QString& loadComplaint();

QString outsideText(const QString& name) {
  return name + QStringLiteral(": Die Datei liegt nicht im Import-Pfad und wird nicht gelesen.\n");
}

int readCheck(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* value) {
  if (mayRead(value)) return 1;
  loadRefused() = true;
  loadComplaint() += outsideText(QString::fromUtf8(value));
  return 0;
}

// Parse options of every document: no network, no DTD loading, no entity substitution.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;

// Reads the file a URI names through the held import folder (the os layer's
// rule for links, and only what lies inside the folder) and holds it to the
// rule of every XML reader (nesting, no entity declarations, markup the scan
// follows). False with the reason added to *complaint.
bool readDocument(const char* uri, QByteArray* bytes, QString* complaint) {
  const QString name = QString::fromUtf8(uri ? uri : "");
  const QString path = localPath(uri);
  if (!mayRead(uri) || !heldFolder()) {
    *complaint += outsideText(name);
    return false;
  }
  QString why;
  switch (heldFolder()->read(path, *bytes, kMaxDocumentBytes, &why)) {
  case os::FolderReader::Result::Outside:
    *complaint += outsideText(name);
    return false;
  case os::FolderReader::Result::Failed:
    *complaint += path + QStringLiteral(": ") + why + u'\n';
    return false;
  case os::FolderReader::Result::Ok:
    break;
  }
  const base::XmlScan scan = base::xmlScan(*bytes);
  if (scan == base::XmlScan::Ok) return true;
  *complaint += path + QStringLiteral(": ") + base::xmlScanReason(scan) + u'\n';
  return false;
}

// Parses bytes read through the gate; uri stays the document's name, so that
// what it includes is found beside it (and read through the gate again).
xmlDocPtr parseBytes(xmlParserCtxtPtr p, const QByteArray& bytes, const char* uri) {
  return xmlCtxtReadMemory(p, bytes.constData(), int(bytes.size()), uri, nullptr, kParseOptions);
}

QString& loadComplaint() {
  static QString complaint;
  return complaint;
}

// A document the stylesheet asked for was refused: the transformation fails
// (document() would otherwise go on with an empty node set).
bool& loadRefused() {
  static bool refused = false;
  return refused;
}

// xsl:include, xsl:import and document(): read through the gate, never by
// libxml2 by name.
xmlDocPtr loadDocument(const xmlChar* uri, xmlDictPtr dict, int, void*, xsltLoadType) {
  QByteArray bytes;
  if (!readDocument(reinterpret_cast<const char*>(uri), &bytes, &loadComplaint())) {
    loadRefused() = true;
    return nullptr;
  }
  xmlParserCtxtPtr p = xmlNewParserCtxt();
  if (!p) return nullptr;
  if (dict) {
    if (p->dict) xmlDictFree(p->dict);
    p->dict = dict;
    xmlDictReference(dict);
  }
  xmlDocPtr doc = parseBytes(p, bytes, reinterpret_cast<const char*>(uri));
  xmlFreeParserCtxt(p);
  return doc;
}

// Entities and DTDs (the parse options load none; a document that declares
// an entity is refused before) come from inside the folder through the gate
// too, never from the network.
xmlParserInputPtr folderEntity(const char* url, const char*, xmlParserCtxtPtr ctxt) {
  QByteArray bytes;
  if (!ctxt || !readDocument(url, &bytes, &loadComplaint())) return nullptr;
  xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateMem(bytes.constData(), int(bytes.size()), XML_CHAR_ENCODING_NONE);
  if (!buffer) return nullptr;
  xmlParserInputPtr input = xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE);
  if (!input) xmlFreeParserInputBuffer(buffer);
  return input;
}

// Restores the process-wide hooks of libxml2 and libxslt when a transformation ends.
class Guard {
public:
  explicit Guard(const QString& folder) {
    readableFolder() = QDir::cleanPath(QDir(folder).absolutePath()) + u'/';
    heldFolder() = std::make_unique<os::FolderReader>(readableFolder());
    if (!heldFolder()->isOpen()) loadComplaint() += readableFolder() + QStringLiteral(": ") + heldFolder()->failure() + u'\n';
    previousEntityLoader_ = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(folderEntity);
    xsltSetLoaderFunc(loadDocument);
  }
  bool open() const { return heldFolder() && heldFolder()->isOpen(); }
  ~Guard() {
    xsltSetLoaderFunc(nullptr);
    xmlSetExternalEntityLoader(previousEntityLoader_);
    heldFolder().reset();
    readableFolder().clear();
  }

private:
  xmlExternalEntityLoader previousEntityLoader_;
};

void collectError(void* ctx, const char* msg, ...) {
  auto* out = static_cast<QString*>(ctx);
  char buffer[512];
  va_list args;
  va_start(args, msg);
  std::vsnprintf(buffer, sizeof buffer, msg, args);
  va_end(args);
  *out += QString::fromUtf8(buffer);
}

void problemBox(desktop::Window* owner, const QString& text) {
  desktop::infoBox(desktop::widgetOf(owner), QStringLiteral("Problem"), text);
}

QString programPath(const QString& program, const QString& folder) {
  if (program.contains(u'/')) {
    const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(program));
    return os::isExecutableFile(path) ? path : QString();
  }
  return os::findProgram(program);
}

// The file exists, is not empty and is no longer a raw message, as far as
// the caller's reading will tell; here only its presence counts.

// Whether the library's complaint tells of memory that ran out.
bool ranOutOfMemory(const QString& complaint) {
  return complaint.contains(QLatin1String("Memory allocation failed"), Qt::CaseInsensitive) ||
         complaint.contains(QLatin1String("out of memory"), Qt::CaseInsensitive);
}

constexpr int kChildOutOfMemory = 3;

// What became of a child that ended by a signal: a crash of its own, or a
// signal from outside (a colleague's kill, the system shutting down).
QString signalText(int sig) {
  const QString name = QString::fromLocal8Bit(::strsignal(sig));
  switch (sig) {
    case SIGSEGV: case SIGBUS: case SIGILL: case SIGFPE: case SIGABRT: case SIGTRAP: case SIGSYS:
      return QStringLiteral("Der Konverter ist abgestürzt (Signal %1: %2); es wurde nichts übernommen.").arg(sig).arg(name);
    default:
      return QStringLiteral("Der Konverter wurde von außen beendet (Signal %1: %2); es wurde nichts übernommen.")
          .arg(sig)
          .arg(name);
  }
}

bool writeAll(int fd, const char* data, qint64 size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(qMin<qint64>(size, 1 << 20)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

// The child: bounds itself, transforms, hands over output and complaint, ends.
[[noreturn]] void runChild(const QString& stylesheet, const QString& input, const QString& folder, qint64 memory,
                           int limitMs, int outFd, int errFd);
}

void setConverterTimeout(int ms) { timeoutMs() = ms > 0 ? ms : kConverterTimeoutMs; }

QStringList converterArguments(const QString& command, const QString& input, const QString& output) {
  QStringList words = QProcess::splitCommand(command);
  for (QString& w : words) {
    if (w == u"%1") w = input;
    else if (w == u"%2") w = output;
  }
  return words;
}

bool builtinTransform(const QString& stylesheet, const QString& input, const QString& folder, QByteArray* output,
                      QString* error) {
  static const bool registered = [] {
    exsltRegisterAll();
    return true;
  }();
  (void)registered;
  QString complaint;
  xmlSetGenericErrorFunc(&complaint, collectError);
  xsltSetGenericErrorFunc(&complaint, collectError);
  bool ok = false;
  {
    loadComplaint().clear();
    loadRefused() = false;
    Guard guard(folder);
    const QByteArray styleName = QFile::encodeName(QDir::cleanPath(stylesheet));
    const QByteArray inputName = QFile::encodeName(QDir::cleanPath(input));
    xsltStylesheetPtr style = nullptr;
    xmlDocPtr doc = nullptr;
    // The input and the stylesheet are read through the gate and held to
    // the rule of every XML reader before libxml2 parses the bytes read.
    QByteArray styleBytes, inputBytes;
    if (guard.open() && readDocument(styleName.constData(), &styleBytes, &complaint) &&
        readDocument(inputName.constData(), &inputBytes, &complaint)) {
      if (xmlParserCtxtPtr p = xmlNewParserCtxt()) {
        xmlDocPtr styleDoc = parseBytes(p, styleBytes, styleName.constData());
        xmlFreeParserCtxt(p);
        if (styleDoc) {
          style = xsltParseStylesheetDoc(styleDoc);
          if (!style) xmlFreeDoc(styleDoc);
        }
      }
      styleBytes.clear();
      if (style) {
        if (xmlParserCtxtPtr p = xmlNewParserCtxt()) {
          doc = parseBytes(p, inputBytes, inputName.constData());
          xmlFreeParserCtxt(p);
        }
      }
      inputBytes.clear();
    }
    if (style && doc) {
      xsltTransformContextPtr ctxt = xsltNewTransformContext(style, doc);
      xsltSecurityPrefsPtr sec = xsltNewSecurityPrefs();
      if (ctxt && sec) {
        xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(sec, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(sec, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(sec, XSLT_SECPREF_READ_FILE, readCheck);
        xsltSetCtxtSecurityPrefs(sec, ctxt);
        xsltSetCtxtParseOptions(ctxt, kParseOptions);
        xmlDocPtr result = xsltApplyStylesheetUser(style, doc, nullptr, nullptr, nullptr, ctxt);
        if (result && ctxt->state == XSLT_STATE_OK && !loadRefused()) {
          xmlChar* bytes = nullptr;
          int length = 0;
          if (xsltSaveResultToString(&bytes, &length, result, style) == 0) {
            if (output) *output = QByteArray(reinterpret_cast<const char*>(bytes), length);
            ok = length > 0;
          }
          xmlFree(bytes);
        }
        if (result) xmlFreeDoc(result);
      }
      if (ctxt) xsltFreeTransformContext(ctxt);
      if (sec) xsltFreeSecurityPrefs(sec);
    }
    if (doc) xmlFreeDoc(doc);
    if (style) xsltFreeStylesheet(style);
    complaint += loadComplaint();
    loadComplaint().clear();
    if (loadRefused()) ok = false;
    loadRefused() = false;
  }
  xmlSetGenericErrorFunc(nullptr, nullptr);
  xsltSetGenericErrorFunc(nullptr, nullptr);
  // A run that ran out of memory may still hand over a cut result: never a success.
  if (ranOutOfMemory(complaint)) ok = false;
  if (error) *error = complaint;
  return ok;
}

void setBuiltinLimits(int timeoutMs, qint64 memoryBytes) {
  builtinTimeoutMs() = timeoutMs > 0 ? timeoutMs : kBuiltinTimeoutMs;
  builtinMemory() = memoryBytes > 0 ? memoryBytes : 0;
}

namespace {

void runChild(const QString& stylesheet, const QString& input, const QString& folder, qint64 memory, int limitMs,
              int outFd, int errFd) {
  // The bound counts from what the process holds already (the libraries, the parent's heap).
  const qint64 base = os::addressSpaceNow();
  if (base > 0) {
    const rlimit space{rlim_t(base + memory), rlim_t(base + memory)};
    ::setrlimit(RLIMIT_AS, &space);
  }
  const rlim_t seconds = rlim_t(limitMs / 1000 + 2);
  const rlimit cpu{seconds, seconds + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
  int code = 1;
  try {
    QByteArray out;
    QString complaint;
    const bool ok = builtinTransform(stylesheet, input, folder, &out, &complaint);
    const QByteArray text = complaint.toUtf8().left(16 << 10);
    writeAll(errFd, text.constData(), text.size());
    if (ranOutOfMemory(complaint)) code = kChildOutOfMemory;
    else if (ok && writeAll(outFd, out.constData(), out.size())) code = 0;
  } catch (const std::bad_alloc&) {
    code = kChildOutOfMemory;
  }
  ::_exit(code);
}

} // namespace

TransformEnd boundedTransform(const QString& stylesheet, const QString& input, const QString& folder,
                              QByteArray* output, QString* error) {
  const qint64 memory = builtinMemory() > 0 ? builtinMemory()
                                            : kBuiltinMemoryBase + kBuiltinMemoryPerInputByte *
                                                                       (qMax<qint64>(0, os::fileSizeOf(stylesheet)) +
                                                                        qMax<qint64>(0, os::fileSizeOf(input)));
  const int limitMs = builtinTimeoutMs();
  const auto end = [&](TransformEnd e, const QString& why) {
    if (error) *error = why;
    return e;
  };
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return end(TransformEnd::Failed, QStringLiteral("Der Konverter konnte nicht gestartet werden."));
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return end(TransformEnd::Failed, QStringLiteral("Der Konverter konnte nicht gestartet werden."));
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    runChild(stylesheet, input, folder, memory, limitMs, outPipe[1], errPipe[1]);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (child < 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return end(TransformEnd::Failed, QStringLiteral("Der Konverter konnte nicht gestartet werden."));
  }
  // Reads both pipes while the child runs; the window's events go on.
  QByteArray out, complaint;
  bool outOpen = true, errOpen = true, killedForTime = false, killedForSize = false;
  QElapsedTimer clock;
  clock.start();
  while (outOpen || errOpen) {
    if (clock.elapsed() > limitMs) {
      killedForTime = true;
      break;
    }
    pollfd fds[2] = {{outPipe[0], outOpen ? short(POLLIN) : short(0), 0}, {errPipe[0], errOpen ? short(POLLIN) : short(0), 0}};
    const int n = ::poll(fds, 2, 50);
    if (n < 0 && errno != EINTR) break;
    char buffer[65536];
    for (int k = 0; k < 2; ++k) {
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
      if (got > 0) {
        QByteArray& into = k == 0 ? out : complaint;
        // The output is bounded like the child's memory; the complaint by a few KB.
        if (into.size() + got > (k == 0 ? memory : qint64(64 << 10))) {
          if (k == 0) killedForSize = true;
          else continue;
        } else {
          into.append(buffer, got);
        }
      } else if (got == 0 || errno != EINTR) {
        (k == 0 ? outOpen : errOpen) = false;
      }
    }
    if (killedForSize) break;
    desktop::pumpEvents();
  }
  if (killedForTime || killedForSize) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  const QString libraryText = QString::fromUtf8(complaint).trimmed();
  const QString seconds = QString::number((limitMs + 999) / 1000);
  if (killedForTime || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
    return end(TransformEnd::TimedOut,
               QStringLiteral("Der Konverter wurde nach %1 Sekunden abgebrochen.").arg(seconds));
  const QString memoryText = QStringLiteral("Der Konverter hat mehr als %1 MB Speicher gebraucht und wurde abgebrochen "
                                            "(Memory allocation failed).")
                                 .arg(memory >> 20);
  // The memory sentence only where the memory bound was the cause: the output
  // past it, or the child's own report of an allocation that failed.
  if (killedForSize || (WIFEXITED(status) && WEXITSTATUS(status) == kChildOutOfMemory) ||
      (WIFEXITED(status) && WEXITSTATUS(status) != 0 && ranOutOfMemory(libraryText)))
    return end(TransformEnd::OutOfMemory, memoryText);
  if (WIFSIGNALED(status)) return end(TransformEnd::Failed, signalText(WTERMSIG(status)));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.isEmpty())
    return end(TransformEnd::Failed, libraryText.left(2000));
  if (output) *output = out;
  return end(TransformEnd::Ok, QString());
}

bool XMLKONVERT(desktop::Window* owner, const QString& command, const QString& chosenFile, const QString& folder,
                QString* reason) {
  if (reason) reason->clear();
  const QString dir = QDir(folder).absolutePath() + u'/';
  // A name of our own beside the target: a stale or half-written output is never read.
  const QString part = dir + QStringLiteral(".") + kConvertedName + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
  // The output and the target are acted on in the import folder, opened once here.
  const os::Folder held = os::Folder::open(dir);
  const QByteArray partName = QFile::encodeName(QFileInfo(part).fileName()), targetName = QFile::encodeName(kConvertedName);
  const auto dropPart = [&] {
    os::trust::Ident id;
    if (held.identOf(partName, id)) held.remove(partName, id);
  };
  dropPart();
  const QStringList words = converterArguments(command, chosenFile, part);
  if (words.isEmpty()) return false;
  bool ok = false;
  if (words.first() == kBuiltinConverter) {
    // xslt <stylesheet> <input> <output>
    const QString style = words.value(1);
    const QString stylePath = style.isEmpty() ? QString() : QDir(dir).absoluteFilePath(style);
    if (stylePath.isEmpty() || !os::isFilePath(stylePath)) {
      problemBox(owner, QStringLiteral("Die nachfolgend aufgeführten Dateien werden im Import-Pfad der XML-Dateien benötigt.") +
                            kCrLf + u'"' + (style.isEmpty() ? QStringLiteral("merat.xsl") : style) + u'"' +
                            (os::lastCallRefused() ? kCrLf + os::gateRefusalText() : QString()));
      return false;
    }
    QByteArray bytes;
    desktop::pumpEvents();
    QString why;
    if (boundedTransform(stylePath, words.value(2), dir, &bytes, &why) == TransformEnd::Ok && words.value(3) == part)
      ok = writeBytes(owner, part, bytes, true);
    else if (reason)
      *reason = why;
  } else {
    const QString program = programPath(words.first(), dir);
    if (program.isEmpty()) {
      problemBox(owner, QStringLiteral("JAVA wird für das Ausführen der XML-Datei-Konvertierung auf diesem Rechner benötigt.") +
                            kCrLf +
                            QStringLiteral("Installieren Sie JAVA oder importieren Sie eine bereits an anderer Stelle konvertierte Datei."));
      return false;
    }
    const os::ProcessResult r = os::runProcess(program, words.mid(1), dir, timeoutMs(), [] { desktop::pumpEvents(); });
    ok = r.started && r.finished && !r.timedOut && r.exitCode == 0;
  }
  // The output as it is read now (a plain file with bytes) takes the target's place, and only
  // while the target is what was looked at here.
  const os::UniqueFd out(ok && held.valid() ? held.openFile(partName, O_RDONLY) : -1);
  struct stat st {};
  os::trust::Ident outId, targetId;
  ok = out.valid() && ::fstat(out.get(), &st) == 0 && st.st_size > 0 && os::trust::identOf(out.get(), outId);
  if (ok) {
    held.identOf(targetName, targetId);
    ok = held.replace(partName, outId, held, targetName, targetId);
  }
  dropPart();
  return ok;
}

} // namespace qv::xhw
