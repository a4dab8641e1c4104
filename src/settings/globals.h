#pragma once
// The program-wide values of one program run. They keep the system's names:
// GC text, GL logical, GN number, GD date, GA array, GO object. Start-up fills
// them; tests reset them with resetGlobals().
#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

namespace qv::xbase { class Table; }
namespace qv::desktop { class Window; }

namespace qv {

using TableSlot = std::shared_ptr<qv::xbase::Table>;

struct Globals {
  // Program identity
  QString GCAPPKEY = QStringLiteral("Daduzadiredadure");  // program key under Software\MERAT
  QString GCVERSION = QStringLiteral("23/11/20");  // version date of the program (yy/mm/dd)
  QString GCTITEL;              // caption of the main window
  QString GCCRYPTKEY;           // key of the stored start password

  // Paths (folders end with a separator)
  QString GCPROGRAMMPFAD;       // program folder
  QString GCINSTALLPFAD;        // installation folder
  QString GCDATENPFAD;          // data path
  QString GCSTRUKTURPFAD;       // structure (template) folder of the installation
  QString GCTEMPPFAD;           // temp folder
  QString GCTABPFAD;            // task-table folder
  QString GCSICHPFAD;           // backup folder
  QString GCIMEXPORTPFAD;       // import and export folder
  QString GCDBFPFAD;            // folder of the last dBASE import
  QString GCTABELLENPROG;       // spreadsheet program
  QString GCTEXTPROG;           // word-processing program

  // Settings
  bool GLADMIN = false;
  bool GLVISUAL = true;
  bool GLSTARTINFO = true;
  bool GLDISPLAYNULL = false;
  QString GCUSERDATE;
  QString GCERFASSMODUS = QStringLiteral("3");
  bool GLWNDMOVE = true;
  bool GLWARNGRDAT = true;
  bool GLPWSTART = false;
  QString GCBERUF = QStringLiteral("1");
  QString GCSCHRIFT = QStringLiteral("ARIAL");
  int GNRANDOBEN = 100, GNRANDUNTEN = 150, GNRANDLINKS = 200, GNRANDRECHTS = 100;
  int GNSCHRIFT1 = 55, GNSCHRIFT2 = 35, GNSCHRIFT3 = 28;
  int GNSCHRIFTAKT = 0;
  int GNSEITEBREITE = 0, GNSEITEHOEHE = 0;
  QString GCZEITQV1, GCZEITQV2;  // earliest exam periods of part 1 and part 2
  QString GCPRUEFORT;
  QString GCINTERVALL = QStringLiteral("0");
  bool GLUPDATEINFO = true;
  QDate GDUPDATEDATUM;
  bool GLOFFICEDOCX = false;
  QString GCDOKSCHUTZ;

  // Trade
  QStringList GABERUFE;         // long names, index 0 for trade code "1"
  QStringList GABERUFKURZ;      // short names
  // The information-technology trade (code above 5): a property of the trade
  // code, read from it each time, so that no road holds one without the other.
  bool GLITBERUF() const;
  QString GCWICHTUNGEN;  // the four part-2 page weights, six characters each (the part-2 window fills it)

  // Run state
  bool GLFENSTERZU = true;      // close a print window after printing
  bool GLDATENGEAENDERT = false;  // data saved since the program started
  bool GLGEAENDERT = false;
  QString GCLISTEGRUPPE;        // examinee window's group filter
  bool GLABBRUCH = false;       // cancel flag of long loops
  bool GLBEENDEN = false;       // end without questions
  QString GCSLEWERT;            // text of a point field when it got the focus
  bool GLXMLEINRUECKEN = false; // indent XML output
  bool GLRESSOURCENHINWEIS = true;
  bool GLRESWARNUNG = true;
  bool GLWISOFREI = false;
  bool GLRECHNEN = false;
  bool GL_BREAK_PRUEF = false;

  // Shared table objects, filled only by OPENDB
  TableSlot GODEVUDAZI, GOPRUEFER, GOGRUPPE, GOVORLAGEN;

  // Shared brushes
  QColor GOBRUSHGELB = QColor(255, 255, 160);
  QColor GOBRUSHWEISS = QColor(255, 255, 255);
  QColor GOBRUSHROT = QColor(255, 96, 96);
  QColor GOBRUSHGRUEN = QColor(128, 224, 128);
  QColor GOBRUSHGRAU = QColor(212, 208, 200);
  QColor GOBRUSHCYAN = QColor(160, 240, 240);
};

Globals& G();
void resetGlobals();

// Whether the data path leads to another folder than the one the program
// opened (replaced, moved or removed while it runs): then the restart text is
// said once for the command that asked (unless the gate's own notice said it
// just now) and the command does nothing more. False otherwise, with no box.
bool dataFolderReplacedBox(desktop::Window* owner);

// Whether a trade code ("1" to "7", blanks around it allowed) is one of the
// information-technology trades: code above 5. The one rule the IT flag is
// taken from, for the program's trade and for an examinee's alike.
bool isItTrade(const QString& tradeCode);

} // namespace qv
