#pragma once

#include <cstddef>

// A strict, bounded check that a text is a plain XML document of the kind this plug-in writes
// (an optional declaration, one element tree with quoted attributes, comments, whitespace) before
// the framework's parser sees it. Malformed documents can send that parser into an endless loop
// and deep nesting into deep recursion; anything this check refuses is not a state or preset of
// ours anyway, so it is ignored like any other foreign file.
namespace XmlGate
{
inline constexpr int maxDepth = 32;

bool isPlainDocument (const char* text, size_t length);
} // namespace XmlGate
