/*
 * Turns feed bytes into an element tree with one forward pass of a recursive-descent reader.
 * parse_xml checks the encoding, drops a byte order mark and hands the rest to a Reader, whose
 * document() walks the prologue, the root element and whatever trails it. The parsing methods
 * share one cursor, m_pos: each expects it at the start of its construct and leaves it just past
 * the end on success. The first failure travels up through TRY as an Error, so a caller gets a
 * whole tree or none.
 */
#include "lib/update/update_xml.h"

#include "core/unicode.h"

#include <charconv>

namespace orr::update {

// The view points into this element's own string, so it is good only while the element and its
// attribute list stay unchanged. A present but empty value is an empty view, not nullopt.
std::optional<std::string_view> XmlElement::attribute(std::string_view key) const
{
    for (const auto& [name, value] : attributes)
        if (name == key)
            return std::string_view(value);
    return std::nullopt;
}

// The pointer leads into the children vector and dangles once that vector reallocates or the tree
// is destroyed.
const XmlElement* XmlElement::child(std::string_view child_name) const
{
    for (const auto& element : children)
        if (element.name == child_name)
            return &element;
    return nullptr;
}

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_name_start(char c)
{
    // Plain char may be signed, in which case bytes from 0x80 up would be negative and fail the
    // last comparison.
    unsigned char u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || u >= 0x80;
}

bool is_name_char(char c)
{
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Code points XML 1.0 allows in a document.
bool is_xml_char(uint32_t c)
{
    // Surrogates, U+FFFE, U+FFFF and most control characters are left out, so "&#0;" and
    // "&#xD800;" are refused.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

class Reader {
public:
    Reader(std::string_view input, XmlLimits limits)
        : m_in(input)
        , m_limits(limits)
    {
    }

    Result<XmlElement> document()
    {
        TRY(misc());
        // The root test below would refuse this too, since '!' starts no name; testing first gives
        // the more exact message.
        if (starts_with("<!DOCTYPE"))
            return fail("document type declarations are not accepted");
        // The size check guards the look at the byte after '<'. An empty document ends here as
        // well.
        if (!starts_with("<") || m_pos + 1 >= m_in.size() || !is_name_start(m_in[m_pos + 1]))
            return fail("expected the root element");
        // Depth counts from 1, so a max_depth of 32 allows the root and 31 levels below it.
        XmlElement root = TRY(element(1));
        TRY(misc());
        if (m_pos != m_in.size())
            return fail("content after the root element");
        return root;
    }

private:
    Error fail(std::string_view what) const
    {
        return Error(
            "the update feed is not well-formed XML: " + std::string(what) + " at byte " + std::to_string(m_pos));
    }

    // substr throws if m_pos is past the size. Each advance skips only bytes already seen, so the
    // cursor stops at size() at most, where no prefix matches.
    bool starts_with(std::string_view text) const { return m_in.substr(m_pos).starts_with(text); }
    bool at_end() const { return m_pos >= m_in.size(); }
    void skip_space()
    {
        while (!at_end() && is_space(m_in[m_pos]))
            ++m_pos;
    }

    // Comments, processing instructions and white space between markup outside the root.
    Result<void> misc()
    {
        // Each round consumes a whole construct or returns. Meeting other text is no error here;
        // the caller decides what may follow.
        for (;;) {
            skip_space();
            if (starts_with("<!--"))
                TRY(comment());
            else if (starts_with("<?"))
                TRY(processing_instruction());
            else
                return {};
        }
    }

    Result<void> comment()
    {
        // The search starts behind the opening four bytes, so the dashes of "<!-->" cannot also
        // close it.
        size_t end = m_in.find("-->", m_pos + 4);
        if (end == std::string_view::npos)
            return fail("unterminated comment");
        if (m_in.substr(m_pos + 4, end - m_pos - 4).find("--") != std::string_view::npos)
            return fail("\"--\" inside a comment");
        m_pos = end + 3;
        return {};
    }

    Result<void> processing_instruction()
    {
        // An XML declaration is skipped this way too, so an encoding named in it has no effect.
        size_t end = m_in.find("?>", m_pos + 2);
        if (end == std::string_view::npos)
            return fail("unterminated processing instruction");
        m_pos = end + 2;
        return {};
    }

    Result<std::string> name()
    {
        if (at_end() || !is_name_start(m_in[m_pos]))
            return fail("expected a name");
        size_t start = m_pos;
        while (!at_end() && is_name_char(m_in[m_pos]))
            ++m_pos;
        return std::string(m_in.substr(start, m_pos - start));
    }

    // An entity or character reference at '&'; appends what it stands for.
    Result<void> reference(std::string& out)
    {
        size_t end = m_in.find(';', m_pos);
        // The distance runs from '&' to ';', so at most 11 characters fit between them.
        // "&#x10FFFF;" gives 9. The limit keeps a stray '&' from pairing with a distant semicolon.
        if (end == std::string_view::npos || end - m_pos > 12)
            return fail("unterminated reference");
        std::string_view body = m_in.substr(m_pos + 1, end - m_pos - 1);
        if (body.starts_with('#')) {
            uint32_t code = 0;
            std::string_view digits = body.substr(1);
            int base = 10;
            if (digits.starts_with('x')) {
                digits.remove_prefix(1);
                base = 16;
            }
            // All digits must be consumed and fit 32 bits: "&#65;" and "&#x41;" both give 65, 'A',
            // while "&#12a;" stops early and is refused.
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
            if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || !is_xml_char(code))
                return fail("invalid character reference");
            append_utf8(out, static_cast<char32_t>(code));
        } else if (body == "lt") {
            out += '<';
        } else if (body == "gt") {
            out += '>';
        } else if (body == "amp") {
            out += '&';
        } else if (body == "quot") {
            out += '"';
        } else if (body == "apos") {
            out += '\'';
        } else {
            return fail("unknown entity");
        }
        // The cursor moves only on success, so the errors above report the position of the '&'.
        m_pos = end + 1;
        return {};
    }

    Result<std::string> attribute_value()
    {
        if (at_end() || (m_in[m_pos] != '"' && m_in[m_pos] != '\''))
            return fail("expected a quoted attribute value");
        // Remembering the opening quote lets the other kind appear inside the value as plain text.
        char quote = m_in[m_pos++];
        std::string value;
        for (;;) {
            if (at_end())
                return fail("unterminated attribute value");
            char c = m_in[m_pos];
            if (c == quote) {
                ++m_pos;
                return value;
            }
            if (c == '<')
                return fail("'<' in an attribute value");
            if (c == '&') {
                // reference() moves the cursor itself and appends directly, bypassing the blank
                // substitution below: "&#10;" stays a line feed.
                TRY(reference(value));
                continue;
            }
            // White space in a value is normalised to blanks, as XML asks.
            value += is_space(c) ? ' ' : c;
            ++m_pos;
        }
    }

    // Expects the cursor on the '<' of a start tag and returns after the matching end tag or "/>".
    // Children are read by recursion, so the depth check also bounds the call stack.
    Result<XmlElement> element(size_t depth)
    {
        if (depth > m_limits.max_depth)
            return fail("elements nested too deeply");
        ++m_pos; // '<'
        XmlElement element;
        element.name = TRY(name());
        for (;;) {
            // Compared after skipping space: in a="1"b="2" nothing is skipped before b, which is
            // an error. Tag ends are tested first and need no space.
            size_t before = m_pos;
            skip_space();
            if (starts_with("/>")) {
                m_pos += 2;
                return element;
            }
            if (starts_with(">")) {
                ++m_pos;
                break;
            }
            if (m_pos == before)
                return fail("expected white space before an attribute");
            std::string key = TRY(name());
            skip_space();
            if (!starts_with("="))
                return fail("expected '=' after an attribute name");
            ++m_pos;
            skip_space();
            std::string value = TRY(attribute_value());
            // Must come before the insertion, or the lookup would find the attribute just added.
            if (element.attribute(key))
                return fail("repeated attribute " + key);
            element.attributes.emplace_back(std::move(key), std::move(value));
        }

        // The order of these tests matters: "<!--" and "<![CDATA[" also begin with "<!", and all
        // markup begins with '<', so the longer openings come first.
        for (;;) {
            if (at_end())
                return fail("unclosed element " + element.name);
            if (starts_with("</")) {
                m_pos += 2;
                std::string closing = TRY(name());
                skip_space();
                if (closing != element.name || !starts_with(">"))
                    return fail("mismatched closing tag " + closing);
                ++m_pos;
                return element;
            }
            if (starts_with("<!--")) {
                TRY(comment());
            } else if (starts_with("<![CDATA[")) {
                size_t end = m_in.find("]]>", m_pos + 9);
                if (end == std::string_view::npos)
                    return fail("unterminated CDATA section");
                // Copied as it stands, without resolving references: "&amp;" inside CDATA remains
                // five characters.
                element.text += m_in.substr(m_pos + 9, end - m_pos - 9);
                m_pos = end + 3;
            } else if (starts_with("<?")) {
                TRY(processing_instruction());
            } else if (starts_with("<!")) {
                return fail("declarations are not accepted");
            } else if (starts_with("<")) {
                // Text around children is joined, so <p>a<b>x</b>c</p> gives p the text "ac" and b
                // the text "x". The local variable hides the method's name, hence this->.
                element.children.push_back(TRY(this->element(depth + 1)));
            } else if (m_in[m_pos] == '&') {
                TRY(reference(element.text));
            } else {
                if (starts_with("]]>"))
                    return fail("\"]]>\" in character data");
                element.text += m_in[m_pos++];
            }
        }
    }

    // Only a view, so the input must outlive the Reader. The tree holds copies and does not depend
    // on it.
    std::string_view m_in;
    XmlLimits m_limits;
    size_t m_pos = 0;
};

} // namespace

Result<XmlElement> parse_xml(std::string_view document, XmlLimits limits)
{
    // With the encoding checked once, the reader can go byte by byte: the delimiters are ASCII,
    // which never occurs inside a multi-byte sequence.
    if (!is_valid_utf8(document))
        return Error("the update feed is not well-formed XML: it is not UTF-8 text");
    // The mark is valid UTF-8 but would fail the test for the root's '<'.
    if (document.starts_with("\xEF\xBB\xBF"))
        document.remove_prefix(3);
    return Reader(document, limits).document();
}

} // namespace orr::update
