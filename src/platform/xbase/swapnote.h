#pragma once
// The swap of a packed table and its new tag files as a caller notes it, and
// the check of a tag file against its table.
//
// Table::packAndCreateTags writes the packed table file and the new tag files
// beside their final names and then renames them over the old ones, the table
// file first. A program stopped between those renames would leave the packed
// table beside tags of the old numbering; a SwapNoteScope lets the caller note
// the renames before the first one, where the next holder of the table finds
// them to finish or undo the swap.
#include "platform/xbase/table.h"

#include <QString>
#include <functional>
#include <vector>

namespace qv::xbase {

// A file written and synced beside its final name (temp) that the swap
// renames over target; both full paths.
struct BesideMove {
  QString temp, target;
};

// For its lifetime, the packs on this thread (packAndCreateTags, pack) call
// beforeSwap with every file written beside (the table file first, then each
// tag file) once all are written and synced, before the first rename; false
// from it replaces nothing (the files beside go and the pack fails). tagPut
// hears each tag's name once its file is in place. Scopes nest; the inner one
// is heard.
class SwapNoteScope {
public:
  SwapNoteScope(std::function<bool(const std::vector<BesideMove>&)> beforeSwap, std::function<void(const QString&)> tagPut = {});
  ~SwapNoteScope();
  SwapNoteScope(const SwapNoteScope&) = delete;
  SwapNoteScope& operator=(const SwapNoteScope&) = delete;

  // The innermost scope of this thread, or null.
  static const SwapNoteScope* current();
  bool beforeSwap(const std::vector<BesideMove>& moves) const { return !beforeSwap_ || beforeSwap_(moves); }
  void tagPut(const QString& tag) const {
    if (tagPut_) tagPut_(tag);
  }

private:
  std::function<bool(const std::vector<BesideMove>&)> beforeSwap_;
  std::function<void(const QString&)> tagPut_;
  const SwapNoteScope* outer_;
};

// Whether the tag file tagPath is a tag of table t with keyExpression as it
// stands now: a whole file (checked through), one entry per record of the
// table (marked deleted ones too), and every entry naming its record under
// that record's key. False with a German reason in *why: a tag left from
// before a pack or a reorganisation, or outdated by a change to one record,
// points at other records or misses one. Moves t's current record.
bool tagFitsTable(Table& t, const QString& tagPath, const QString& keyExpression, QString* why);
// The same for several tags of t at once, the table's records read once in
// record order for all of them: fits and why of each as tagFitsTable gives them.
struct TagFit {
  QString tagPath, keyExpression;
  bool fits = false;
  QString why;
};
void tagsFitTable(Table& t, std::vector<TagFit>& tags);
// The positions of the tags that do not fit t, those whose file is there
// checked together (tagsFitTable); a tag without a file counts with missing.
std::vector<size_t> unfitTags(Table& t, std::vector<TagFit>& tags, bool missing);

} // namespace qv::xbase
