#include "update/manifest_nesting.h"

#include <tinyxml.h>

#include <cstring>

namespace {

// TinyXML's own reading of white space, names and byte sequences. Each piece
// of markup ends exactly where the parser ends it: in UTF-8 a lead byte takes
// the bytes after it along, a quote or "<" among them.
struct Lexer : TiXmlBase {
    using TiXmlBase::IsAlpha;
    using TiXmlBase::ReadName;
    using TiXmlBase::SkipWhiteSpace;
    using TiXmlBase::StringEqual;
};

enum class Node { Element, Declaration, Comment, CData, Unknown };

// What TiXmlNode::Identify makes of the markup at `p` (a "<").
Node Identify(const char* p, TiXmlEncoding encoding) {
    if (Lexer::StringEqual(p, "<?xml", true, encoding)) return Node::Declaration;
    if (Lexer::StringEqual(p, "<!--", false, encoding)) return Node::Comment;
    if (Lexer::StringEqual(p, "<![CDATA[", false, encoding)) return Node::CData;
    if (Lexer::StringEqual(p, "<!", false, encoding)) return Node::Unknown;
    if (Lexer::IsAlpha(static_cast<unsigned char>(p[1]), encoding) || p[1] == '_') return Node::Element;
    return Node::Unknown;
}

// The encoding in which TinyXML reads the rest of the document after its
// first declaration.
TiXmlEncoding EncodingAfter(const TiXmlDeclaration& declaration) {
    const char* encoding = declaration.Encoding();
    if (!*encoding || Lexer::StringEqual(encoding, "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
        Lexer::StringEqual(encoding, "UTF8", true, TIXML_ENCODING_UNKNOWN))
        return TIXML_ENCODING_UTF8;
    return TIXML_ENCODING_LEGACY;
}

// A start tag at `p`, read as TiXmlElement::Parse reads it. `opened` tells
// whether it ended in ">", so that content follows; "/>" closes the element
// at once. Null where the parser would stop.
const char* ReadStartTag(const char* p, TiXmlEncoding encoding, bool& opened) {
    opened = false;
    TIXML_STRING name;
    p = Lexer::ReadName(Lexer::SkipWhiteSpace(p + 1, encoding), &name, encoding);
    while (p && *p) {
        p = Lexer::SkipWhiteSpace(p, encoding);
        if (!p || !*p) return nullptr;
        if (*p == '/') return p[1] == '>' ? p + 2 : nullptr;
        if (*p == '>') {
            opened = true;
            return p + 1;
        }
        TiXmlAttribute attribute;
        p = attribute.Parse(p, nullptr, encoding);
    }
    return nullptr;
}

// Any node but an element, parsed by TinyXML's own class for it.
const char* SkipNode(Node node, const char* p, TiXmlEncoding encoding) {
    switch (node) {
    case Node::Comment: {
        TiXmlComment comment;
        return comment.Parse(p, nullptr, encoding);
    }
    case Node::CData: {
        TiXmlText cdata("");
        cdata.SetCDATA(true);
        return cdata.Parse(p, nullptr, encoding);
    }
    case Node::Unknown: {
        TiXmlUnknown unknown;
        return unknown.Parse(p, nullptr, encoding);
    }
    default: {
        TiXmlDeclaration declaration;
        return declaration.Parse(p, nullptr, encoding);
    }
    }
}

}  // namespace

// The walk follows TiXmlDocument::Parse and TiXmlElement::ReadValue without
// their recursion: `depth` counts the elements open. Where the parser would
// stop at an error the walk may go on; it then counts elements the parser
// never reaches, which can only refuse more, never less.
bool NestsNoDeeperThan(const char* text, int limit) {
    TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN;
    if (std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) encoding = TIXML_ENCODING_UTF8;
    int depth = 0;
    const char* p = text;
    while (p) {
        const char* withWhiteSpace = p;
        p = Lexer::SkipWhiteSpace(p, encoding);
        if (!p || !*p) break;
        if (*p != '<') {
            // Outside every element the parser takes only markup.
            if (depth == 0) break;
            TiXmlText content("");
            p = content.Parse(withWhiteSpace, nullptr, encoding);
            continue;
        }
        if (depth > 0 && Lexer::StringEqual(p, "</", false, encoding)) {
            // A matching end tag ends at its first ">"; any other stops the parser.
            p = std::strchr(p, '>');
            if (p) ++p;
            --depth;
            continue;
        }
        const Node node = Identify(p, encoding);
        if (node == Node::Element) {
            bool opened = false;
            p = ReadStartTag(p, encoding, opened);
            if (opened && ++depth > limit) return false;
        } else if (node == Node::Declaration && depth == 0 && encoding == TIXML_ENCODING_UNKNOWN) {
            TiXmlDeclaration declaration;
            p = declaration.Parse(p, nullptr, encoding);
            encoding = EncodingAfter(declaration);
        } else {
            p = SkipNode(node, p, encoding);
        }
    }
    return true;
}
