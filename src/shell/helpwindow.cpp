/*
 * Maps help topics to HTML page names and shows those pages in one shared QTextBrowser window,
 * which installHelp connects to the desktop layer's help requests. helpPage turns a topic into a
 * page name, with a separate mapping for one named help file, and falls back to the contents page.
 * showHelpTopic creates or reuses the viewer, sets its search paths to the program folder's
 * "Hilfe" folder first and the built-in ":/qvhelp" resources second, and loads the page there.
 * helpPageText reads a page through the same two-step lookup, and writeHelpPages copies the
 * built-in pages out to a folder.
 */
#include "shell/helpwindow.h"

#include "platform/desktop/help.h"
#include "settings/globals.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>

// Q_INIT_RESOURCE may not be used inside a namespace, so it sits in this file-scope wrapper; each
// function that reads ":/qvhelp" calls it first.
static void initHelpResources() { Q_INIT_RESOURCE(help); }

namespace qv {

namespace {

// The one shared viewer. The viewer is made with WA_DeleteOnClose, so closing it deletes it; the
// QPointer then turns null and the next request builds a new viewer.
QPointer<QTextBrowser>& browser() {
  static QPointer<QTextBrowser> b;
  return b;
}

// Resource path of a built-in page, e.g. "inhalt.html" gives ":/qvhelp/inhalt.html".
QString builtIn(const QString& page) { return QStringLiteral(":/qvhelp/") + page; }

} // namespace

// Only *.html and *.css files of the built-in folder, sorted by name; these are the files
// writeHelpPages copies.
QStringList helpPages() {
  initHelpResources();
  return QDir(QStringLiteral(":/qvhelp")).entryList({QStringLiteral("*.html"), QStringLiteral("*.css")}, QDir::Files,
                                                     QDir::Name);
}

// Topics are matched after trimming and lower-casing, so " Inhalt " gives "inhalt.html". Several
// topics share a page: "index" and "help_index" both give "stichwort.html".
QString helpPage(const QString& topic) {
  static const QHash<QString, QString> pages = {
      {QStringLiteral("inhalt"), QStringLiteral("inhalt.html")},
      {QStringLiteral("index"), QStringLiteral("stichwort.html")},
      {QStringLiteral("help_index"), QStringLiteral("stichwort.html")},
      {QStringLiteral("file"), QStringLiteral("programm.html")},
      {QStringLiteral("file_exit"), QStringLiteral("programmende.html")},
      {QStringLiteral("file_printer_setup"), QStringLiteral("drucker.html")},
      {QStringLiteral("ergebnis"), QStringLiteral("ergebnis.html")},
      {QStringLiteral("druck"), QStringLiteral("ergebnisliste.html")},
      {QStringLiteral("ueber"), QStringLiteral("ueber.html")},
      {QStringLiteral("passwort"), QStringLiteral("passwort.html")},
      {QStringLiteral("jahrwahl"), QStringLiteral("jahrwahl.html")},
      {QStringLiteral("konfig"), QStringLiteral("konfig.html")},
      {QStringLiteral("stapel"), QStringLiteral("stapel.html")},
      {QStringLiteral("start"), QStringLiteral("start.html")},
      {QStringLiteral("startinfo"), QStringLiteral("start.html")},
      {QStringLiteral("system"), QStringLiteral("system.html")},
      {QStringLiteral("sichern"), QStringLiteral("sichern.html")},
      {QStringLiteral("kplimport"), QStringLiteral("kplimport.html")},
      {QStringLiteral("datenbank"), QStringLiteral("datenbank.html")},
      {QStringLiteral("sucheersetze"), QStringLiteral("sucheersetze.html")},
      {QStringLiteral("db_filter"), QStringLiteral("dbfilter.html")},
      {QStringLiteral("plausibilitaet"), QStringLiteral("plausibilitaet.html")},
      {QStringLiteral("wiederholung"), QStringLiteral("wiederholung.html")},
      {QStringLiteral("pruefer"), QStringLiteral("pruefer.html")},
      {QStringLiteral("avnrwechsel"), QStringLiteral("avnrwechsel.html")},
      {QStringLiteral("such"), QStringLiteral("such.html")},
      {QStringLiteral("przu"), QStringLiteral("przu.html")},
      {QStringLiteral("edit_persnr"), QStringLiteral("edit_persnr.html")},
      {QStringLiteral("csv_in"), QStringLiteral("csvin.html")},
      {QStringLiteral("csvimport"), QStringLiteral("csvimport.html")},
      {QStringLiteral("punkteimport"), QStringLiteral("punkteimport.html")},
      {QStringLiteral("dbf_in"), QStringLiteral("dbfin.html")},
      {QStringLiteral("csv_out"), QStringLiteral("csvout.html")},
      {QStringLiteral("schnittstellen"), QStringLiteral("schnittstellen.html")},
      {QStringLiteral("odav_in"), QStringLiteral("odav_in.html")},
      {QStringLiteral("odav_out"), QStringLiteral("odav_out.html")},
      {QStringLiteral("escape_in"), QStringLiteral("escape_in.html")},
      {QStringLiteral("escape_out"), QStringLiteral("escape_out.html")},
      {QStringLiteral("escape_para"), QStringLiteral("escape_para.html")},
      {QStringLiteral("erfassungqv1"), QStringLiteral("erfassungqv1.html")},
      {QStringLiteral("erfassungqv2"), QStringLiteral("erfassungqv2.html")},
      {QStringLiteral("laufzettel"), QStringLiteral("laufzettel.html")},
      {QStringLiteral("pliste"), QStringLiteral("pliste.html")},
      {QStringLiteral("qv1zu"), QStringLiteral("erfassungqv2.html")},
      {QStringLiteral("xhw_in"), QStringLiteral("xhw_in.html")},
      {QStringLiteral("xhw_out"), QStringLiteral("xhw_out.html")},
      {QStringLiteral("reorg"), QStringLiteral("reorg.html")},
      {QStringLiteral("statistik"), QStringLiteral("statistik.html")},
      {QStringLiteral("tools"), QStringLiteral("werkzeuge.html")},
      {QStringLiteral("intup"), QStringLiteral("intup.html")},
      {QStringLiteral("erfassmodus"), QStringLiteral("erfassmodus.html")},
      {QStringLiteral("memo"), QStringLiteral("memo.html")},
      {QStringLiteral("dateistruktur"), QStringLiteral("dateistruktur.html")},
  };
  // Any topic not in the table, the empty one included, gives the contents page; value() with a
  // default does not insert the key.
  return pages.value(topic.trimmed().toLower(), QStringLiteral("inhalt.html"));
}

// The file name is compared case-insensitively after trimming. For that file, "vorlagen" gives
// "vorlagen.html", and "", "druck" and "inhalt" give "druckprogramm.html"; any other topic of that
// file falls through to the general table.
QString helpPage(const QString& topic, const QString& file) {
  // The print program's help file: its main window and its template window.
  if (file.trimmed().compare(QLatin1String("VAZorez.chm"), Qt::CaseInsensitive) == 0) {
    const QString t = topic.trimmed().toLower();
    if (t == u"vorlagen") return QStringLiteral("vorlagen.html");
    if (t.isEmpty() || t == u"druck" || t == u"inhalt") return QStringLiteral("druckprogramm.html");
  }
  return helpPage(topic);
}

QString helpPageText(const QString& page) {
  initHelpResources();
  QStringList paths;
  // The prefix is joined without a separator, so this path is only right when GCPROGRAMMPFAD ends
  // with '/'. A copy in the program folder comes first and so wins over the built-in page; pages
  // are decoded as UTF-8.
  if (!G().GCPROGRAMMPFAD.isEmpty()) paths << G().GCPROGRAMMPFAD + QStringLiteral("Hilfe/") + page;
  paths << builtIn(page);
  for (const QString& path : paths) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) return QString::fromUtf8(f.readAll());
  }
  return QString();
}

QTextBrowser* helpBrowser() { return browser(); }

void showHelpTopic(QWidget* parent, const QString& topic) { showHelpTopic(parent, topic, QString()); }

void showHelpTopic(QWidget* parent, const QString& topic, const QString& file) {
  initHelpResources();
  QPointer<QTextBrowser>& b = browser();
  // The top-level window of parent is the window the viewer is compared with and centred on; a
  // null parent gives a viewer without owner.
  QWidget* const asking = parent ? parent->window() : nullptr;
  // A viewer left open behind a modal window is blocked by it: it could be
  // neither raised nor used, and the clerk's next Esc would close his own
  // window. It moves to the modal window asking, which it then stands over.
  if (b && asking && asking != b && asking->isModal() && b->parentWidget() != asking) {
    // setParent hides the widget and can change its placement, so position and size are saved
    // first and restored afterwards; the show() below makes it visible again. setParent replaces
    // the flags, so Qt::Window is added to keep it a separate window rather than a child inside
    // the modal one.
    const QPoint at = b->pos();
    const QSize size = b->size();
    b->setParent(asking, b->windowFlags() | Qt::Window);
    b->resize(size);
    b->move(at);
  }
  if (!b) {
    QWidget* top = asking;
    // The viewer belongs to the asking window, when there is one, so it also goes when that window
    // is deleted.
    b = new QTextBrowser(top);
    b->setWindowFlag(Qt::Window);
    b->setAttribute(Qt::WA_DeleteOnClose);
    b->setWindowTitle(QStringLiteral("Hilfe zum QV-Programm"));
    // Links are followed inside the viewer through its search paths rather than handed to the
    // desktop.
    b->setOpenExternalLinks(false);
    b->resize(640, 520);
    // Like every window of the program: Esc closes it, and it opens centred
    // on the window that asked for it.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), b);
    // WindowShortcut: Esc works whenever the viewer is the active window, whichever widget inside
    // it has focus.
    esc->setContext(Qt::WindowShortcut);
    QObject::connect(esc, &QShortcut::activated, b, &QWidget::close);
    // Example: an asking window whose frame is centred at (500,400) and a 640x520 viewer whose
    // rect centre is (319,259) give a move to (181,141).
    if (top && top->isVisible()) {
      b->move(top->frameGeometry().center() - b->rect().center());
    } else if (QScreen* s = b->screen()) {
      b->move(s->availableGeometry().center() - b->rect().center());
    }
  }
  // The paths are set on every call from the current GCPROGRAMMPFAD, in the same order as
  // helpPageText. The page names from helpPage are relative, so they resolve against these paths.
  QStringList paths;
  if (!G().GCPROGRAMMPFAD.isEmpty()) paths << G().GCPROGRAMMPFAD + QStringLiteral("Hilfe");
  paths << QStringLiteral(":/qvhelp");
  b->setSearchPaths(paths);
  b->setSource(QUrl(helpPage(topic, file)));
  // An existing viewer, possibly hidden by the reparenting above, is shown, raised and activated
  // the same way as a new one.
  b->show();
  b->raise();
  b->activateWindow();
}

bool writeHelpPages(const QString& folder) {
  if (!QDir().mkpath(folder)) return false;
  for (const QString& page : helpPages()) {
    const QString target = QDir(folder).filePath(page);
    // QFile::copy does not overwrite, so an old page is removed first. The first failed copy
    // returns false and leaves the pages already copied in place; setPermissions then makes each
    // page owner-writable and readable by everyone.
    QFile::remove(target);
    if (!QFile::copy(builtIn(page), target)) return false;
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  }
  return true;
}

void installHelp() {
  desktop::setHelpHandler([](QWidget* window, const desktop::HelpRequest& request) {
    // An empty topic becomes "Inhalt", which helpPage lower-cases to the contents page.
    showHelpTopic(window, request.topic.isEmpty() ? QStringLiteral("Inhalt") : request.topic, request.file);
  });
}

} // namespace qv
