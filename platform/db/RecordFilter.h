#pragma once
// Client-side record filters: the expression language of dataset filters.
//   expr   := term { "or" term }
//   term   := factor { "and" factor }
//   factor := "not" factor | "(" expr ")" | operand op operand
//   op     := "=" | "<>" | "<" | ">" | "<=" | ">=" | "like"
// Operands are field names (optionally in [brackets]), 'quoted texts' ('' inside is a quote) or
// numbers. "like" takes % (any run) and _ (one character). An empty or blank filter matches
// every record. Parentheses and "not" nest at most 256 deep.

#include "platform/Export.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace db::RecordFilter {

struct Node;

// Parses a filter; nullptr for a blank one. Raises db::DbError for a malformed filter.
VUZ_PLATFORM_EXPORT std::shared_ptr<const Node> parse(const QString &text);

// Looks up a field's value of the record being tested; sets *found to false for an unknown name.
using FieldLookup = std::function<QVariant(const QString &name, bool *found)>;

VUZ_PLATFORM_EXPORT bool matches(const Node &node, const FieldLookup &lookup, bool caseInsensitive);

// SQL-style pattern match with % and _.
VUZ_PLATFORM_EXPORT bool likeMatch(const QString &text, const QString &pattern, bool caseInsensitive);

} // namespace db::RecordFilter
