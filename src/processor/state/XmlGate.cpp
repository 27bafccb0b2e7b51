/*
 * Checks that a text buffer is a plain XML document before the framework parser sees it. Accepted
 * is an optional leading declaration, then a single root element whose closing tags match their
 * open tags by name, followed only by whitespace and comments. Attributes must be quoted and
 * whitespace-separated, and entity references must be well-formed. Reader is a cursor bounded by
 * an end pointer that also treats a zero byte as the end of text. isPlainDocument walks the text
 * once, holding open element names on a fixed stack of maxDepth entries.
 */
#include "processor/state/XmlGate.h"

#include <cstring>

namespace XmlGate
{
namespace
{
struct Reader
{
    const char* p;
    const char* end;

    // A zero byte ends the text just as the end pointer does.
    bool atEnd() const { return p >= end || *p == 0; }
    // Lookahead past the end yields 0, so peeks never read beyond the buffer.
    char peek (size_t ahead = 0) const { return p + ahead < end ? p[ahead] : 0; }
    bool startsWith (const char* s) const
    {
        const size_t n = std::strlen (s);
        return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
    }
    void skipSpace()
    {
        while (! atEnd() && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
    }
    // Moves past the next occurrence of s; false when there is none.
    bool skipPast (const char* s)
    {
        const size_t n = std::strlen (s);
        // Stops at a zero byte or when fewer than n bytes remain.
        for (; p + n <= end; ++p)
        {
            if (*p == 0)
                return false;
            if (std::memcmp (p, s, n) == 0)
            {
                p += n;
                return true;
            }
        }
        return false;
    }
};

// Bytes at or above 0x80 count as name characters, so UTF-8 names pass without being decoded.
bool isNameStart (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (unsigned char) c >= 0x80; }
bool isNameChar (char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool readName (Reader& r, const char*& start, size_t& length)
{
    if (r.atEnd() || ! isNameStart (*r.p))
        return false;
    start = r.p;
    while (! r.atEnd() && isNameChar (*r.p))
        ++r.p;
    length = (size_t) (r.p - start);
    return true;
}

// &name; or &#digits; or &#xhex;
bool readEntity (Reader& r)
{
    ++r.p;  // '&'
    if (r.peek() == '#')
    {
        ++r.p;
        const bool hex = r.peek() == 'x';
        if (hex)
            ++r.p;
        int digits = 0;
        // Accepts decimal digits, or hex digits after a lowercase x. More than eight digits are
        // refused; the numeric value itself is not checked.
        while (! r.atEnd() && ((*r.p >= '0' && *r.p <= '9') || (hex && ((*r.p >= 'a' && *r.p <= 'f') || (*r.p >= 'A' && *r.p <= 'F')))))
        {
            ++r.p;
            if (++digits > 8)
                return false;
        }
        if (digits == 0)
            return false;
    }
    else
    {
        const char* s;
        size_t n;
        // Any XML name is accepted here, so &amp; and &foo; both pass.
        if (! readName (r, s, n))
            return false;
    }
    if (r.peek() != ';')
        return false;
    ++r.p;
    return true;
}

bool readComment (Reader& r)
{
    // The caller matched "<!--" with startsWith, so stepping four bytes stays within bounds.
    r.p += 4;  // "<!--"
    return r.skipPast ("-->");
}
} // namespace

bool isPlainDocument (const char* text, size_t length)
{
    if (text == nullptr || length == 0)
        return false;
    Reader r { text, text + length };

    r.skipSpace();
    // A declaration counts only at the start, after whitespace. Its content up to "?>" may hold no
    // '<' or '>'.
    if (r.startsWith ("<?xml"))
    {
        r.p += 5;
        while (! r.atEnd() && ! r.startsWith ("?>"))
        {
            if (*r.p == '<' || *r.p == '>')
                return false;
            ++r.p;
        }
        if (! r.startsWith ("?>"))
            return false;
        r.p += 2;
    }

    // Open element names, innermost last.
    struct Open { const char* name; size_t length; };
    // Names are stored as pointers into the text plus lengths, not as copies.
    Open stack[maxDepth];
    int depth = 0;
    bool rootDone = false;

    for (;;)
    {
        // Between tags: whitespace, text (only inside the root), comments.
        while (! r.atEnd() && r.peek() != '<')
        {
            const char c = *r.p;
            const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            // Non-whitespace at depth 0 is text before or after the root.
            if (! space && depth == 0)
                return false;  // text outside the root element
            if (c == '>')
                return false;
            if (c == '&')
            {
                if (! readEntity (r))
                    return false;
                continue;
            }
            ++r.p;
        }
        if (r.atEnd())
            return rootDone && depth == 0;

        if (r.startsWith ("<!--"))
        {
            if (! readComment (r))
                return false;
            continue;
        }
        if (rootDone)
            return false;  // a second root, a declaration or anything else after the document

        // A closing tag must match the innermost open name exactly, so <a><b></a> fails at </a>.
        if (r.peek (1) == '/')
        {
            r.p += 2;
            const char* name;
            size_t n;
            if (depth == 0 || ! readName (r, name, n))
                return false;
            const auto& open = stack[depth - 1];
            if (n != open.length || std::memcmp (name, open.name, n) != 0)
                return false;
            r.skipSpace();
            if (r.peek() != '>')
                return false;
            ++r.p;
            if (--depth == 0)
                rootDone = true;
            continue;
        }

        ++r.p;  // '<'
        const char* name;
        size_t n;
        if (! readName (r, name, n))
            return false;  // also refuses "<?", "<!DOCTYPE", CDATA and the like
        for (;;)
        {
            // Even the first attribute needs whitespace before it, so <a x='1'y='2'> is refused.
            const char* before = r.p;
            r.skipSpace();
            if (r.peek() == '/' || r.peek() == '>')
                break;
            if (r.p == before)
                return false;  // attributes are separated by whitespace
            const char* attribute;
            size_t attributeLength;
            if (! readName (r, attribute, attributeLength))
                return false;
            r.skipSpace();
            if (r.peek() != '=')
                return false;
            ++r.p;
            r.skipSpace();
            const char quote = r.peek();
            if (quote != '"' && quote != '\'')
                return false;
            ++r.p;
            // Values may not contain '<'. Entities inside them are checked, and reaching the end
            // before the closing quote fails.
            while (! r.atEnd() && *r.p != quote)
            {
                if (*r.p == '<')
                    return false;
                if (*r.p == '&')
                {
                    if (! readEntity (r))
                        return false;
                    continue;
                }
                ++r.p;
            }
            if (r.atEnd())
                return false;
            ++r.p;  // closing quote
        }
        // A '/' must be followed directly by '>'. A self-closed root completes the document.
        if (r.peek() == '/')
        {
            if (r.peek (1) != '>')
                return false;
            r.p += 2;
            if (depth == 0)
                rootDone = true;
            continue;
        }
        ++r.p;  // '>'
        // Deeper nesting is refused rather than written past the stack.
        if (depth == maxDepth)
            return false;
        stack[depth++] = { name, n };
    }
}
} // namespace XmlGate
