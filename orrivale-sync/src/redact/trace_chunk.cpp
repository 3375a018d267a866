#include "orrivale-sync/redact/trace_chunk.h"

#include "core/ascii.h"
#include "orrivale-sync/json/json_writer.h"
#include "orrivale-sync/json/line_json.h"
#include "orrivale-sync/redact/byte_search.h"
#include "orrivale-sync/redact/line_walk.h"
#include "orrivale-sync/redact/redact.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace orrivale_sync::redact {

namespace {

// The image rules look at lines nested less deeply than this; deeper lines are still redacted.
constexpr size_t kImageDepthLimit = 128;

// What a string of a JSON value is to the walk.
enum class Role : uint8_t {
    Plain, // text for the rules
    Nested, // a JSON text of its own, handled one level down
    ImageUrl, // replaced by the data-URL rule
    ImageData, // the data of an image object
};

// Where a string's current text lives.
enum class Source : uint8_t { Raw, Decoded, Final, Redacted };

struct Slot {
    uint32_t node;
    Role role;
    Source source;
    uint32_t media; // ImageData: index into Level::media
    size_t offset;
    size_t length;
};

struct Frame {
    uint32_t position; // arrays: the next child; objects: the next entry of Level::members
    uint32_t stop; // arrays: one past the last node; objects: one past the last entry
    uint32_t base; // objects: the first entry of Level::members
    bool object;
    bool first;
};

struct Member {
    std::string_view name;
    uint32_t node; // the name's node; the value is the next one
};

struct ImageParent {
    uint32_t node;
    uint32_t after;
    bool image_object;
    uint32_t media;
};

// The buffers of one nesting level of JSON text held in strings; reused from line to line.
struct Level {
    LineJson tree;
    std::vector<Slot> slots;
    std::string decoded; // decoded strings, back to back
    std::string finals; // texts that took a string's place
    std::string join; // strings joined for the rules
    std::vector<size_t> marks;
    std::vector<size_t> starts;
    std::string redacted; // the rules' output for `join`
    std::string nested; // the rewritten text of a level below
    std::vector<std::pair<size_t, size_t>> blocks;
    bool names_changed = false; // a member name changed since the strings were last ordered
    std::vector<uint32_t> order; // slots in the order they are written
    std::vector<Member> members;
    std::vector<Frame> frames;
    std::vector<ImageParent> parents;
    std::vector<std::string> media;
};

bool is_json_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Calls `visit(piece, line, ends_in_newline)` for each line of the text: the piece with its line
// feed, the line without it.
template <typename Visit> void for_each_line(std::string_view text, Visit visit)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t newline = text.find('\n', pos);
        size_t piece_end = newline == std::string_view::npos ? text.size() : newline + 1;
        std::string_view piece = text.substr(pos, piece_end - pos);
        bool ends_in_newline = newline != std::string_view::npos;
        visit(piece, ends_in_newline ? piece.substr(0, piece.size() - 1) : piece, ends_in_newline);
        pos = piece_end;
    }
}

// Whether a text may be JSON that holds strings: nothing else can change under the walk.
bool may_hold_json_strings(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && is_json_space(text[i]))
        ++i;
    return i < text.size() && (text[i] == '{' || text[i] == '[' || text[i] == '"');
}

// Separates the strings joined for the rules. No rule matches across a quotation mark followed
// by a line feed: every class stops at one of the two, an optional quotation mark before an
// assignment's value cannot be followed by a line feed in the value, and whitespace after a name
// or "bearer" cannot start with a quotation mark. Private-key blocks are dealt with before.
constexpr std::string_view kJoinSeparator = "\"\n";

enum class Outcome { NotJson, Unchanged, Rewritten };

class LineEngine {
public:
    LineEngine(detail::WalkMode mode, std::vector<TraceImagePayload>& payloads, ImageDigests& digests)
        : m_mode(mode)
        , m_payloads(payloads)
        , m_digests(digests)
    {
    }

    // One line (without its line feed). A rewritten line is appended to `out`.
    Outcome line(std::string_view line, std::string& out)
    {
        if (!may_start_json_value(line))
            return Outcome::NotJson;
        return process(line, 0, m_mode.images, may_spell_a_boundary(line), out);
    }

    // Raw text that came out of the rules: a line that is JSON now is walked as such.
    void append_text_lines(std::string_view text, std::string& out)
    {
        std::string rewritten;
        for_each_line(text, [&](std::string_view piece, std::string_view content, bool ends_in_newline) {
            rewritten.clear();
            if (line(content, rewritten) == Outcome::Rewritten) {
                out += rewritten;
                if (ends_in_newline)
                    out += '\n';
            } else {
                out += piece;
            }
        });
    }

private:
    Level& level(size_t depth)
    {
        while (m_levels.size() <= depth)
            m_levels.push_back(std::make_unique<Level>());
        return *m_levels[depth];
    }

    static std::string_view view(const Level& lv, std::string_view text, const Slot& slot)
    {
        const char* base = nullptr;
        switch (slot.source) {
        case Source::Raw:
            base = text.data();
            break;
        case Source::Decoded:
            base = lv.decoded.data();
            break;
        case Source::Final:
            base = lv.finals.data();
            break;
        case Source::Redacted:
            base = lv.redacted.data();
            break;
        }
        return std::string_view(base + slot.offset, slot.length);
    }

    static void set_final(Level& lv, Slot& slot, std::string_view text)
    {
        slot.offset = lv.finals.size();
        slot.length = text.size();
        slot.source = Source::Final;
        lv.finals.append(text);
    }

    // The whole walk of one JSON text at one nesting level. A rewritten text is appended to `out`.
    // Whether the decoded strings of a line, at any depth, can hold "--": only if its text holds
    // two dashes in a row or a \u escape, since every other escape stands for one character that
    // is not a dash.
    static bool may_spell_a_boundary(std::string_view line)
    {
        static constexpr BytePair kPairs[] = { { '-', '-' }, { '\\', 'u' } };
        return holds_a_pair(line, kPairs);
    }

    Outcome process(std::string_view text, size_t depth, bool images, bool boundaries, std::string& out)
    {
        Level& lv = level(depth);
        if (!read_line_json(text, lv.tree))
            return Outcome::NotJson;
        images = images && lv.tree.depth < kImageDepthLimit;

        lv.slots.clear();
        lv.decoded.clear();
        lv.finals.clear();
        // Decoding never lengthens a string, so the decoded texts (and the decoder's slack of 16
        // bytes) fit and never move.
        lv.decoded.reserve(text.size() + 16);
        for (uint32_t i = 0; i < lv.tree.nodes.size(); ++i) {
            const LineNode& node = lv.tree.nodes[i];
            if (node.kind != LineNodeKind::String)
                continue;
            Slot slot { i, Role::Plain, Source::Raw, 0, node.begin, node.end - node.begin };
            if (node.escapes) {
                slot.source = Source::Decoded;
                slot.offset = lv.decoded.size();
                decode_line_string(text.substr(node.begin, node.end - node.begin), lv.decoded);
                slot.length = lv.decoded.size() - slot.offset;
            }
            lv.slots.push_back(slot);
        }

        bool changed = images && classify_images(lv, text);
        if (m_mode.redact) {
            changed |= walk_nested(lv, text, depth, boundaries);
            join_plain_strings(lv, text);
            if (boundaries && holds_both_boundaries(lv, text))
                changed |= redact_with_key_blocks(lv, text, depth, boundaries);
            else
                changed |= apply_rules_to_join(lv, text, depth, boundaries);
        }
        if (!changed)
            return Outcome::Unchanged;
        write_compact(lv, text, out);
        return Outcome::Rewritten;
    }

    // Marks the strings the image rules replace. An image object is one whose `type` is "image",
    // or "base64" with an image media type (the last of a repeated member counts); its `data`
    // strings are images, and a `data` that is not a string is not looked into for images.
    bool classify_images(Level& lv, std::string_view text)
    {
        const auto& nodes = lv.tree.nodes;
        lv.parents.clear();
        lv.media.clear();
        uint32_t suppressed_until = 0;
        bool any = false;
        for (uint32_t i = 0; i < nodes.size(); ++i) {
            while (!lv.parents.empty() && i >= lv.parents.back().after)
                lv.parents.pop_back();
            const LineNode& node = nodes[i];
            const ImageParent* parent = lv.parents.empty() ? nullptr : &lv.parents.back();
            bool data_member = parent && parent->image_object && i > 0 && nodes[i - 1].member_name
                && name_is(lv, text, i - 1, "data");
            if (node.kind == LineNodeKind::Object || node.kind == LineNodeKind::Array) {
                if (data_member)
                    suppressed_until = std::max(suppressed_until, node.aux);
                ImageParent entry { i, node.aux, false, 0 };
                if (node.kind == LineNodeKind::Object && i >= suppressed_until)
                    entry.image_object = is_image_object(lv, text, i, entry.media);
                lv.parents.push_back(entry);
                continue;
            }
            if (node.kind != LineNodeKind::String || node.member_name || i < suppressed_until)
                continue;
            Slot& slot = lv.slots[node.aux];
            if (data_member) {
                slot.role = Role::ImageData;
                slot.media = parent->media;
                any = true;
            } else {
                std::string_view value = view(lv, text, slot);
                if (orr::starts_with_ignoring_ascii_case(value, "data:") && detail::is_image_data_url(value)) {
                    slot.role = Role::ImageUrl;
                    any = true;
                }
            }
        }
        return any;
    }

    // Whether the name node's decoded text is `name`, without building it.
    bool name_is(const Level& lv, std::string_view text, uint32_t node, std::string_view name)
    {
        return view(lv, text, lv.slots[lv.tree.nodes[node].aux]) == name;
    }

    bool is_image_object(Level& lv, std::string_view text, uint32_t object, uint32_t& media_index)
    {
        const LineNode& node = lv.tree.nodes[object];
        // The last of a repeated member counts, as in the parsed tree of the rules.
        std::optional<uint32_t> type, media_type, mime_type;
        for (uint32_t child = object + 1; child < node.aux; child = next_sibling(lv.tree, child + 1)) {
            std::string_view name = view(lv, text, lv.slots[lv.tree.nodes[child].aux]);
            if (name == "type")
                type = child + 1;
            else if (name == "media_type")
                media_type = child + 1;
            else if (name == "mimeType")
                mime_type = child + 1;
        }
        auto lower_string = [&](std::optional<uint32_t> value) -> std::string {
            if (!value || lv.tree.nodes[*value].kind != LineNodeKind::String)
                return {};
            return orr::ascii_lowercase(view(lv, text, lv.slots[lv.tree.nodes[*value].aux]));
        };
        if (!type)
            return false;
        std::string kind = lower_string(type);
        if (kind != "image" && kind != "base64")
            return false;
        // A present media_type decides, whatever its kind; mimeType is only its stand-in.
        std::string media = lower_string(media_type ? media_type : mime_type);
        if (kind == "base64" && !(media.size() >= 6 && media.compare(0, 6, "image/") == 0))
            return false;
        media_index = static_cast<uint32_t>(lv.media.size());
        lv.media.push_back(std::move(media));
        return true;
    }

    // Strings that hold JSON text are walked one level down. Only a string with escapes can hold
    // JSON text with strings in it, and nothing else in JSON text can change.
    bool walk_nested(Level& lv, std::string_view text, size_t depth, bool boundaries)
    {
        bool any = false;
        for (Slot& slot : lv.slots) {
            if (slot.role != Role::Plain || slot.source != Source::Decoded)
                continue;
            std::string_view value = view(lv, text, slot);
            if (!may_hold_json_strings(value))
                continue;
            // A rewritten text is written straight after the texts that took other strings' places.
            size_t written = lv.finals.size();
            Outcome outcome = process(value, depth + 1, false, boundaries, lv.finals);
            if (outcome == Outcome::NotJson)
                continue;
            slot.role = Role::Nested;
            if (outcome == Outcome::Rewritten) {
                slot.offset = written;
                slot.length = lv.finals.size() - written;
                slot.source = Source::Final;
                any = true;
            }
        }
        return any;
    }

    static bool is_image(const Slot& slot) { return slot.role == Role::ImageUrl || slot.role == Role::ImageData; }

    // Whether some string holds a begin boundary's start and some string an end boundary's:
    // without both no order of the strings can hold a private-key block. The plain strings are
    // looked at in lv.join, as join_plain_strings left it (a string too short for the rules is
    // too short for a boundary too).
    bool holds_both_boundaries(const Level& lv, std::string_view text)
    {
        constexpr std::string_view kBegin = "-----BEGIN ";
        constexpr std::string_view kEnd = "-----END ";
        auto holds = [&](std::string_view needle) {
            if (find_substring(lv.join, 0, needle) != std::string_view::npos)
                return true;
            for (const Slot& slot : lv.slots) {
                if (slot.role == Role::Nested
                    && find_substring(view(lv, text, slot), 0, needle) != std::string_view::npos)
                    return true;
            }
            return false;
        };
        return holds(kBegin) && holds(kEnd);
    }

    // Private-key blocks across strings are looked for in the order the strings are written, as
    // the next reading of the line will see them. Masking a member name or redacting one can
    // move members, so this repeats until the written order holds no block; if a few rounds do
    // not settle it (only a text built to keep moving names can do that), every string of this
    // value is redacted, which settles it in any order.
    bool redact_with_key_blocks(Level& lv, std::string_view text, size_t depth, bool boundaries)
    {
        constexpr int kRounds = 4;
        bool any = false;
        for (int round = 0; round < kRounds; ++round) {
            written_order(lv, text);
            lv.names_changed = false;
            bool masked = mask_private_key_blocks(lv, text);
            if (!masked && round > 0)
                return any;
            any |= masked;
            any |= apply_rules(lv, text, depth, boundaries);
            // Masking leaves no block in the order it looked at; only a changed name can make
            // another order.
            if (!lv.names_changed)
                return any;
        }
        for (Slot& slot : lv.slots) {
            if (is_image(slot) || view(lv, text, slot) == kRedacted)
                continue;
            slot.role = Role::Plain;
            set_final(lv, slot, kRedacted);
        }
        return true;
    }

    // A private-key block that the strings hold when joined by line feeds in written order: each
    // string it touches loses the part inside the block to "[redacted]". Image strings are left
    // out, as they are replaced whole.
    bool mask_private_key_blocks(Level& lv, std::string_view text)
    {
        lv.join.clear();
        lv.starts.assign(lv.slots.size(), 0);
        for (uint32_t index : lv.order) {
            const Slot& slot = lv.slots[index];
            if (is_image(slot))
                continue;
            lv.starts[index] = lv.join.size();
            lv.join.append(view(lv, text, slot));
            lv.join.push_back('\n');
        }
        private_key_blocks(lv.join, lv.blocks);
        if (lv.blocks.empty())
            return false;
        // A string is touched when a block meets its text or the line feed after it (which an
        // empty string inside a block has to be found by).
        std::string masked;
        size_t b = 0;
        for (uint32_t index : lv.order) {
            Slot& slot = lv.slots[index];
            if (is_image(slot))
                continue;
            size_t start = lv.starts[index];
            size_t end = start + slot.length;
            while (b < lv.blocks.size() && lv.blocks[b].second <= start)
                ++b;
            if (b == lv.blocks.size() || lv.blocks[b].first > end)
                continue;
            masked.clear();
            size_t pos = start;
            for (size_t k = b; k < lv.blocks.size() && lv.blocks[k].first <= end; ++k) {
                if (lv.blocks[k].first > pos)
                    masked.append(lv.join, pos, lv.blocks[k].first - pos);
                masked.append(kRedacted);
                pos = std::min(end, lv.blocks[k].second);
                if (lv.blocks[k].second > end)
                    break;
            }
            if (pos < end)
                masked.append(lv.join, pos, end - pos);
            slot.role = Role::Plain;
            set_final(lv, slot, masked);
            lv.names_changed = lv.names_changed || lv.tree.nodes[slot.node].member_name;
        }
        return true;
    }

    // The rules over every plain string at once: joined with separators no match can cross, the
    // strings are redacted in one run of the rules, and marks bring each one's part back.
    // No rule matches fewer bytes than this (an assignment: a five-letter word, the separator and
    // eight characters), so shorter strings, most names among them, stay out of the run.
    static constexpr size_t kShortestMatch = 14;

    static bool for_rules(const Slot& slot) { return slot.role == Role::Plain && slot.length >= kShortestMatch; }

    void join_plain_strings(Level& lv, std::string_view text)
    {
        lv.join.clear();
        lv.marks.clear();
        for (const Slot& slot : lv.slots) {
            if (!for_rules(slot))
                continue;
            lv.marks.push_back(lv.join.size());
            lv.join.append(view(lv, text, slot));
            lv.marks.push_back(lv.join.size());
            lv.join.append(kJoinSeparator);
        }
    }

    bool apply_rules(Level& lv, std::string_view text, size_t depth, bool boundaries)
    {
        join_plain_strings(lv, text);
        return apply_rules_to_join(lv, text, depth, boundaries);
    }

    // The rules over lv.join as join_plain_strings left it.
    bool apply_rules_to_join(Level& lv, std::string_view text, size_t depth, bool boundaries)
    {
        if (lv.marks.empty() || !redact_into(lv.join, lv.redacted, NulCharacters::Keep, &lv.marks))
            return false;
        bool any = false;
        size_t m = 0;
        for (Slot& slot : lv.slots) {
            if (!for_rules(slot))
                continue;
            size_t start = lv.marks[m];
            size_t end = lv.marks[m + 1];
            m += 2;
            std::string_view after = std::string_view(lv.redacted).substr(start, end - start);
            if (after == view(lv, text, slot))
                continue;
            any = true;
            lv.names_changed = lv.names_changed || lv.tree.nodes[slot.node].member_name;
            slot.source = Source::Redacted;
            slot.offset = start;
            slot.length = end - start;
            // Text that the rules turned into JSON (an invalid escape went with a value) is what
            // the next reading will see as JSON, so it is walked as such now.
            if (may_hold_json_strings(after)) {
                lv.nested.clear();
                if (process(after, depth + 1, false, boundaries, lv.nested) == Outcome::Rewritten)
                    set_final(lv, slot, lv.nested);
            }
        }
        return any;
    }

    void write_string(Level& lv, std::string_view text, const Slot& slot, BufferedText& out)
    {
        switch (slot.role) {
        case Role::ImageUrl:
            write_json_string(out, detail::data_url_replacement(view(lv, text, slot), m_payloads, m_digests));
            return;
        case Role::ImageData: {
            auto reference = capture_image(lv.media[slot.media], view(lv, text, slot), m_payloads, m_digests);
            write_json_string(out, reference ? *reference : std::string(kImageOmitted));
            return;
        }
        default:
            break;
        }
        const LineNode& node = lv.tree.nodes[slot.node];
        if (slot.source == Source::Raw || (slot.source == Source::Decoded && node.compact_escapes)) {
            // Written as it stands: already the compact form.
            out.put('"');
            out.write(text.data() + node.begin, node.end - node.begin);
            out.put('"');
        } else {
            write_json_string(out, view(lv, text, slot));
        }
    }

    // Appends one node; a container opens a frame instead.
    void write_node(Level& lv, std::string_view text, uint32_t index, BufferedText& out)
    {
        const LineNode& node = lv.tree.nodes[index];
        switch (node.kind) {
        case LineNodeKind::String:
            write_string(lv, text, lv.slots[node.aux], out);
            return;
        case LineNodeKind::Number:
            write_line_number(out, text.substr(node.begin, node.end - node.begin));
            return;
        case LineNodeKind::Literal:
            out.write(text.substr(node.begin, node.end - node.begin));
            return;
        case LineNodeKind::Array:
            out.put('[');
            open_frame(lv, text, index);
            return;
        case LineNodeKind::Object:
            out.put('{');
            open_frame(lv, text, index);
            return;
        }
    }

    // A frame for a container: an array's children in order, an object's members by name.
    void open_frame(Level& lv, std::string_view text, uint32_t index)
    {
        const LineNode& node = lv.tree.nodes[index];
        if (node.kind == LineNodeKind::Array) {
            lv.frames.push_back({ index + 1, node.aux, 0, false, true });
            return;
        }
        uint32_t first = static_cast<uint32_t>(lv.members.size());
        for (uint32_t child = index + 1; child < node.aux; child = next_sibling(lv.tree, child + 1))
            lv.members.push_back({ view(lv, text, lv.slots[lv.tree.nodes[child].aux]), child });
        const size_t count = lv.members.size() - first;
        // An empty object has nothing to order (and no member to take an offset into).
        if (count > 1)
            sort_members(lv.members.data() + first, count);
        lv.frames.push_back({ first, static_cast<uint32_t>(lv.members.size()), first, true, true });
    }

    static void sort_members(Member* begin, size_t count)
    {
        Member* end = begin + count;
        auto by_name = [](const Member& a, const Member& b) { return a.name < b.name; };
        if (count <= 16) {
            // Insertion sort: stable, and without the buffer stable_sort allocates.
            for (Member* it = begin + 1; it < end; ++it) {
                Member member = *it;
                Member* hole = it;
                for (; hole > begin && by_name(member, *(hole - 1)); --hole)
                    *hole = *(hole - 1);
                *hole = member;
            }
        } else {
            std::stable_sort(begin, end, by_name);
        }
    }

    // The strings in the order write_compact writes them.
    void written_order(Level& lv, std::string_view text)
    {
        lv.order.clear();
        lv.frames.clear();
        lv.members.clear();
        auto visit = [&](uint32_t index) {
            const LineNode& node = lv.tree.nodes[index];
            if (node.kind == LineNodeKind::String)
                lv.order.push_back(node.aux);
            else if (node.kind == LineNodeKind::Object || node.kind == LineNodeKind::Array)
                open_frame(lv, text, index);
        };
        visit(0);
        while (!lv.frames.empty()) {
            Frame& frame = lv.frames.back();
            if (frame.position >= frame.stop) {
                if (frame.object)
                    lv.members.resize(frame.base);
                lv.frames.pop_back();
                continue;
            }
            if (frame.object) {
                uint32_t name = lv.members[frame.position++].node;
                lv.order.push_back(lv.tree.nodes[name].aux);
                visit(name + 1);
            } else {
                uint32_t child = frame.position;
                frame.position = next_sibling(lv.tree, child);
                visit(child);
            }
        }
    }

    // Compact text, members in ascending byte order of their (redacted) names, repeated names
    // kept in their order.
    void write_compact(Level& lv, std::string_view text, std::string& destination)
    {
        BufferedText out(destination);
        lv.frames.clear();
        lv.members.clear();
        write_node(lv, text, 0, out);
        while (!lv.frames.empty()) {
            Frame& frame = lv.frames.back();
            if (frame.position >= frame.stop) {
                out.put(frame.object ? '}' : ']');
                if (frame.object)
                    lv.members.resize(frame.base);
                lv.frames.pop_back();
                continue;
            }
            if (!frame.first)
                out.put(',');
            frame.first = false;
            if (frame.object) {
                uint32_t name = lv.members[frame.position++].node;
                write_string(lv, text, lv.slots[lv.tree.nodes[name].aux], out);
                out.put(':');
                write_node(lv, text, name + 1, out);
            } else {
                uint32_t child = frame.position;
                frame.position = next_sibling(lv.tree, child);
                write_node(lv, text, child, out);
            }
        }
    }

    detail::WalkMode m_mode;
    std::vector<TraceImagePayload>& m_payloads;
    ImageDigests& m_digests;
    std::vector<std::unique_ptr<Level>> m_levels;
};

} // namespace

namespace detail {

ExtractedChunk rewrite_lines(std::string_view text, WalkMode mode)
{
    ExtractedChunk result;
    rewrite_lines(text, mode, result);
    return result;
}

namespace {

// One run of lines, in order, on the calling thread.
void rewrite_run(std::string_view text, WalkMode mode, ExtractedChunk& result)
{
    result.text.clear();
    result.images.clear();
    result.text.reserve(text.size());
    ImageDigests digests;
    LineEngine engine(mode, result.images, digests);

    // Consecutive lines that are not JSON, redacted together when the next JSON line (or the
    // end) is reached.
    size_t raw_start = 0;
    size_t raw_end = 0;
    std::string redacted;
    auto flush_raw = [&]() {
        if (raw_end == raw_start)
            return;
        std::string_view segment = text.substr(raw_start, raw_end - raw_start);
        if (mode.redact && redact_into(segment, redacted))
            engine.append_text_lines(redacted, result.text);
        else
            result.text.append(segment);
        raw_start = raw_end;
    };

    std::string rewritten;
    size_t pos = 0;
    for_each_line(text, [&](std::string_view piece, std::string_view line, bool ends_in_newline) {
        size_t piece_end = pos + piece.size();
        rewritten.clear();
        Outcome outcome = engine.line(line, rewritten);
        if (outcome == Outcome::NotJson) {
            raw_end = piece_end;
        } else {
            flush_raw();
            raw_start = raw_end = piece_end;
            if (outcome == Outcome::Unchanged) {
                result.text.append(piece);
            } else {
                result.text.append(rewritten);
                if (ends_in_newline)
                    result.text.push_back('\n');
            }
        }
        pos = piece_end;
    });
    flush_raw();
}

// A text is cut for threads only into runs of at least this much.
constexpr size_t min_run_bytes = size_t { 1 } << 20;
// Lines looked at past a cut point for one that is JSON before that cut is given up.
constexpr size_t cut_search_lines = 64;

// Where a run may end at or after `from`: just after a line that is JSON. Lines are independent
// of each other except for consecutive lines that are not JSON, which are redacted together (a
// key block can span them); after a JSON line nothing is pending, so the rest can be rewritten
// apart and give the same bytes. None when no such line ends soon after `from`.
std::optional<size_t> cut_after_json_line(std::string_view text, size_t from, WalkMode mode)
{
    std::vector<TraceImagePayload> payloads;
    ImageDigests digests;
    LineEngine probe(mode, payloads, digests);
    std::string ignored;
    size_t start = from == 0 ? 0 : text.rfind('\n', from - 1);
    start = start == std::string_view::npos || from == 0 ? 0 : start + 1;
    for (size_t looked = 0; looked < cut_search_lines; ++looked) {
        size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos || newline + 1 >= text.size())
            return std::nullopt;
        ignored.clear();
        if (newline + 1 > from && probe.line(text.substr(start, newline - start), ignored) != Outcome::NotJson)
            return newline + 1;
        start = newline + 1;
    }
    return std::nullopt;
}

} // namespace

void rewrite_lines(std::string_view text, WalkMode mode, ExtractedChunk& result, size_t max_runs)
{
    size_t runs = std::min(max_runs, text.size() / min_run_bytes);
    if (runs <= 1)
        return rewrite_run(text, mode, result);

    std::vector<size_t> cuts { 0 };
    for (size_t i = 1; i < runs; ++i) {
        auto cut = cut_after_json_line(text, std::max(cuts.back(), text.size() / runs * i), mode);
        if (cut && *cut > cuts.back())
            cuts.push_back(*cut);
    }
    cuts.push_back(text.size());
    if (cuts.size() == 2)
        return rewrite_run(text, mode, result);

    // The first run goes into the result itself; the others each into their own, on threads.
    std::vector<ExtractedChunk> rest(cuts.size() - 2);
    {
        std::vector<std::jthread> threads;
        threads.reserve(rest.size());
        for (size_t i = 0; i < rest.size(); ++i)
            threads.emplace_back(
                [&, i] { rewrite_run(text.substr(cuts[i + 1], cuts[i + 2] - cuts[i + 1]), mode, rest[i]); });
        rewrite_run(text.substr(0, cuts[1]), mode, result);
    }
    // The images in the order first met, each digest once, as one run would list them.
    ImageDigests digests;
    for (const auto& image : result.images)
        digests.insert(image.sha256);
    for (auto& run : rest) {
        result.text += run.text;
        for (auto& image : run.images) {
            if (digests.insert(image.sha256).second)
                result.images.push_back(std::move(image));
        }
    }
}

void rewrite_lines(std::string_view text, WalkMode mode, ExtractedChunk& result)
{
    rewrite_lines(text, mode, result, default_runs());
}

size_t default_runs()
{
    static const size_t runs = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    return runs;
}

} // namespace detail

ExtractedChunk extract_images_and_redact(std::string_view chunk)
{
    return detail::rewrite_lines(chunk, { true, true });
}
void extract_images_and_redact(std::string_view chunk, ExtractedChunk& out)
{
    detail::rewrite_lines(chunk, { true, true }, out);
}

} // namespace orrivale_sync::redact
