// The text form of an object's declared properties, used to copy configurations between
// objects and to keep them inside other stored texts:
//
//     (Size=8, Name='abc', Flags='fsBold,fsItalic', Sub(A=1), TItem#1[ (Enabled=True) ])
//
// A text value is written between single quotes with inner quotes doubled; the reader undoes
// that, so any text survives the trip. A set is written quoted for the same reason, since
// its members are separated by commas. An empty text is written as nothing and leaves the
// target's value unchanged when read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/declared_properties.h"

namespace pelvor {

std::string PersistentToText(const TPersistent& object, bool with_names = true);

// Reads the text from `pos` (moved past what was read) up to `end` (exclusive) into
// `object`. False on a syntax error, on an unknown enumerator or set member (the object then
// keeps what was read before it) and for an object without properties; the reason goes to
// the log.
bool TextToPersistent(TPersistent& object, std::string_view text, std::size_t& pos,
                      std::size_t end);
bool TextToPersistent(TPersistent& object, std::string_view text);

// The next name and value of the text. True when a delimiter or a quoted value was reached;
// false at the end of the text, or with name "Syntax error" and the reason in `value`.
bool NextPersistentToken(std::string_view text, std::size_t& pos, std::size_t end,
                         std::string& name, std::string& value);

// Moves past blanks, tabs and line breaks.
void SkipBlanks(std::string_view text, std::size_t& pos, std::size_t end);

// Moves past one value, a parenthesised group included, so a reader can pass over a
// configuration it does not know.
void SkipPersistentValue(std::string_view text, std::size_t& pos, std::size_t end);

} // namespace pelvor
