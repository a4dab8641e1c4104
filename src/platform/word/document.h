#pragma once
// A Word document (.docx) in memory with a cursor, as the print program drives
// it: a blank document or one opened from a package, other packages inserted
// at the cursor, bookmarks set, tested and gone to, text typed, page margins,
// the default tab stop, fonts and paragraph spacing set, an editing
// restriction added, and the result saved as a new .docx file.
//
// Reading accepts .docx, .dotx and .dotm packages; a template becomes a
// document (its macro project is dropped). Whatever a package points to
// outside itself is dropped when it is read, so that no record or certificate
// fetches anything when it is opened: a remote attached template, linked
// pictures, links to files and shares, foreign chunks and sub-documents, and
// fields that include text or pictures from outside (their shown result
// stays). Web links (http, https, mailto) that a reader has to click stay. Files in the old binary format
// (.doc, .dot) are never read. Every operation answers success; a German
// reason is in lastError(). Nothing throws.
#include <QString>
#include <QStringList>
#include <memory>

namespace qv::word {

class DocumentData;

// Paper margins and distances are given in points (1/72 inch); the file keeps
// twentieths of a point, rounded half away from zero.
int pointsToTwips(double points);

class Document {
public:
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // A new blank document: A4 portrait, style "Normal" Arial 10 pt, one empty
  // paragraph, the cursor in it.
  static std::unique_ptr<Document> blank();
  // Opens a .docx, .dotx or .dotm file; the cursor at the start. Null with a
  // German reason in error (old format, not a package, damaged XML, no main
  // part, oversized part).
  static std::unique_ptr<Document> open(const QString& path, QString* error);
  // The same for bytes in memory (file names the source in messages).
  static std::unique_ptr<Document> fromBytes(const QByteArray& bytes, const QString& file, QString* error);

  QString lastError() const;
  // What the last insertFile could not carry over (footnotes, comments, the
  // header and footer of the file's final section, ...); empty when
  // everything came along. Right after open or fromBytes: what the opened
  // file itself lost when it was read (foreign chunks, "altChunk").
  QStringList lastWarnings() const;
  // Whether the last insertFile left a header or footer that shows anything
  // behind (named in lastWarnings as "Kopfzeile", "Fußzeile").
  bool lastInsertLeftHeaderOrFooter() const;

  // Inserts the body of another package at the cursor; the cursor ends after
  // the inserted content. Styles the document lacks come along (a style it
  // has keeps its definition), lists get fresh numbers, images, links and the
  // headers and footers of inner sections get fresh relationships and parts;
  // the final section's properties, header and footer stay behind, as in
  // Word. A bookmark of the inserted content whose name the document already has
  // replaces the old one. Right after a page break the inserted content starts
  // with a paragraph of its own. False (document unchanged) when the file cannot be read.
  bool insertFile(const QString& path);

  // Bookmarks, names without regard to case. A name has one bookmark: of
  // several starts of one name in a file read (LibreOffice writes two for a
  // bookmark alone in a paragraph or cell) the first with an end is kept; a
  // text box's copies (drawing and VML) hold one each and are filled together.
  bool hasBookmark(const QString& name) const;
  // Selects the bookmark (its content, or the place of a collapsed one);
  // false and nothing changed when the document lacks it.
  bool goToBookmark(const QString& name);
  // Adds the bookmark at the cursor (collapsed); one of the same name moves here.
  void setBookmark(const QString& name);
  // Bookmark names in document order (each name once).
  QStringList bookmarkNames() const;

  // Types at the selection: a selected bookmark's content is replaced in the
  // format of its first run, a collapsed cursor types in the format of the run
  // before it. CR LF (or a lone CR or LF) starts a paragraph with the same
  // properties, chr 12 a page break, chr 11 a line break, tab a tab.
  void typeText(const QString& text);

  // Selects the whole main story; font changes then apply to all its runs.
  void selectAll();
  // Collapses the selection to the start of the main story.
  void homeKey();

  // Page margins of every section, in points.
  void setTopMargin(double points);
  void setBottomMargin(double points);
  void setLeftMargin(double points);
  void setRightMargin(double points);
  void setDefaultTabStop(double points);
  // At a collapsed cursor: what is typed there; after selectAll: every run
  // and paragraph mark of the main story.
  void setFontName(const QString& name);
  void setFontSize(double points);
  // Single line spacing, no space before and after, for the paragraph at the
  // cursor (all paragraphs after selectAll).
  void setSingleSpacing();
  // Allows comments only, enforced, with the password's salted hash.
  void protect(const QString& password);

  // Writes the document as a new .docx file; refuses (false) when a file of
  // that name exists or the file cannot be written. Nothing is left half-written.
  bool saveAs(const QString& path);
  // The same as a template: a name ending in ".dotm" gets the macro-enabled
  // template's content type (without macros), any other that of a .dotx, so
  // that Word opens the file by its ending. The document in memory stays a
  // document.
  bool saveAsTemplate(const QString& path);
  // The package bytes.
  QByteArray toBytes();

  // The text of the main story, paragraphs separated by "\n" (tests, checks).
  QString plainText() const;

private:
  explicit Document(std::unique_ptr<DocumentData> data);
  std::unique_ptr<DocumentData> d;
};

// Whether the file is in the old binary format (.doc, .dot by extension, or a
// compound file by its signature).
bool isOldWordFormat(const QString& path);
// For a file in the old format: the file of the same name with "x" appended
// beside it (found without regard to case), or empty. Other files: the path.
QString modernCounterpart(const QString& path);
// The German message for an old-format file that has no counterpart.
QString oldFormatMessage(const QString& path);

} // namespace qv::word
