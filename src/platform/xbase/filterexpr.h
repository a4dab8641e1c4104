#pragma once
// Filter conditions of the Boolean table query: a small expression language
// of our own (fields, string and number literals, the comparisons = == <> !=
// >= <= $, !, .and., .or., brackets and the functions alltrim, Upper, Val,
// Substr, empty, ctod). A condition compiles once against a table's fields
// into a predicate for Table::setFilter; nothing is ever executed as code.
// Unknown fields or functions, wrong argument counts and operands of
// different kinds are found when compiling.
//
// Texts compare by character code; "=" on texts is true when the right side
// is empty or the left begins with it, "==" needs both identical; >= and <=
// compare the left side's first len(right) characters. Upper maps each
// character on its own ("ß" stays). Val reads the leading number of a text
// (decimal comma or point), 0 when there is none. ctod reads dd.mm.yyyy (a
// two-digit year lies between 1990 and 2089), an empty date otherwise.
#include "platform/xbase/record.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv::xbase {

class Table;

class FilterExpression {
public:
  // Null with a German reason in error when the text is no condition over the layout's fields.
  static std::optional<FilterExpression> compile(const QString& text, const RecordSource& layout, QString* error);
  // Whether the table's current record meets the condition.
  bool matches(const Table& table) const;
  // The predicate for Table::setFilter.
  std::function<bool(const Table&)> predicate() const;

  struct Node;

private:
  std::shared_ptr<const Node> root_;
};

} // namespace qv::xbase
