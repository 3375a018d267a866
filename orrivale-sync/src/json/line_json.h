// The JSON grammar of transcript lines, and the compact form a rewritten line takes.
//
// This is not the reader of service answers (that one has a nesting limit and refuses numbers a
// double cannot hold). A transcript line is another program's text, and a line that is JSON has
// to stay JSON after redaction whatever it holds, so it is read by RFC 8259's grammar alone: any
// nesting depth, any number the grammar allows (1e400 too), any \u escape (a lone surrogate too).
// Whitespace around the value is allowed and nothing else; a byte order mark is not whitespace;
// strings must be well-formed UTF-8.
//
// read_line_json records the value as a flat list of nodes in document order: a container is
// followed by its whole subtree, and an object's children alternate member name and value. The
// reader works with an explicit stack, so depth costs no native stack. Offsets are 32 bits: a
// text of 4 GiB or more is never taken as JSON.
//
// Pure functions; a LineJson is one caller's buffer, reused from line to line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orrivale_sync {

enum class LineNodeKind : uint8_t { Object, Array, String, Number, Literal };

struct LineNode {
    // Strings: the bytes between the quotation marks, escapes as written. Numbers and literals:
    // their text. Containers: from the opening bracket to one past the closing one.
    uint32_t begin;
    uint32_t end;
    // Containers: the index one past the last node of the subtree. Strings: the string's ordinal
    // among the strings of the text, in document order. Numbers and literals: unused.
    uint32_t aux;
    LineNodeKind kind;
    bool escapes; // a string holding at least one escape
    bool member_name; // a string that names an object member
    // A string whose escapes are all the ones append_json_string writes (\" \\ \b \f \n \r \t and
    // \u00xx in lower case for the other controls): its text as written is its compact form.
    bool compact_escapes;
};

struct LineJson {
    std::vector<LineNode> nodes;
    size_t strings = 0; // how many string nodes
    size_t depth = 0; // deepest nesting of arrays and objects; the outermost is level 1
    std::vector<uint32_t> open; // the reader's stack
};

// Whether `text` is one JSON value; its nodes are left in `out` (partly filled when it is not).
bool read_line_json(std::string_view text, LineJson& out);

// Cheap test before reading: whether the first non-whitespace byte can start a JSON value.
bool may_start_json_value(std::string_view text);

// The index of the node after `index` among its siblings.
inline uint32_t next_sibling(const LineJson& tree, uint32_t index)
{
    const LineNode& node = tree.nodes[index];
    return node.kind == LineNodeKind::Object || node.kind == LineNodeKind::Array ? node.aux : index + 1;
}

// Appends the decoded text of a string node's raw bytes (a raw span read_line_json accepted). A
// lone surrogate escape becomes the surrogate's three-byte form, which append_json_string writes
// back as the same escape.
void decode_line_string(std::string_view raw, std::string& out);

// The value node of the last member named `name` in the object at `object` (the last of two equal
// names counts, as in the parsed tree of the image rules), or none.
std::optional<uint32_t> find_member(
    const LineJson& tree, std::string_view text, uint32_t object, std::string_view name);

// The decoded text of a string node.
std::string line_string(const LineJson& tree, std::string_view text, uint32_t node);

class BufferedText;

// Writes a number's text in the compact form of a rewritten line: an integer from -2^63 to
// 2^64-1 as that integer, any other number as the shortest text of its double value; a number
// beyond a double's range keeps its text, which stays a JSON number.
void write_line_number(BufferedText& out, std::string_view number);

} // namespace orrivale_sync
