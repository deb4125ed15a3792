/*
 * Parses a version resource from raw bytes into a VersionBlock by walking its tree of nodes.
 * Reader decodes one node at a time with NodeAt, which finds the node's key, value and first
 * child, and Children steps through the nodes nested in a parent. ParseVersionBlock requires the
 * root's value to be the fixed part, then walks the StringFileInfo tables with their strings and
 * the VarFileInfo Translation entry, keeping what it finds in stored order and skipping any other
 * child.
 */
#include "host/file/version_block.h"

#include <cstring>

#include "host/core/little_endian.h"

namespace gauge_host {

namespace {

// One node of the block: length, value length, type (1 text, 0 binary), a UTF-16 key, then the
// value and the child nodes, each aligned to 4 bytes.
struct Node {
    std::size_t begin, end;  // the node's bytes
    std::string key;
    std::size_t value;       // where the value starts
    std::size_t value_bytes;
    std::size_t children;    // where the first child starts
};

class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    std::uint16_t Word16(std::size_t at) const { return bytes_.Word16(at); }
    std::uint32_t Word32(std::size_t at) const { return bytes_.Word32(at); }

    // UTF-16 text from `at` up to its NUL or `end`, kept to ASCII.
    std::string Text(std::size_t at, std::size_t end, std::size_t* after = nullptr) const {
        std::string text;
        // Stops at a NUL unit or where fewer than two bytes remain before end, so an unterminated
        // text never reads past its node.
        while (at + 2 <= end && Word16(at) != 0) {
            const std::uint16_t unit = Word16(at);
            // Each unit below 0x80 becomes its char; any other unit, each half of a surrogate pair
            // included, becomes '?'.
            text += unit < 0x80 ? static_cast<char>(unit) : '?';
            at += 2;
        }
        // Points past the two-byte NUL: for the key "AB" at 6, units lie at 6 and 8, the NUL at
        // 10, so after is 12.
        if (after) *after = at + 2;
        return text;
    }

    std::optional<Node> NodeAt(std::size_t at, std::size_t limit) const {
        if (at + 6 > limit) return std::nullopt;
        const std::uint16_t length = Word16(at);
        // A stated length under the six header bytes, or one running past limit, makes the node
        // unreadable.
        if (length < 6 || at + length > limit) return std::nullopt;
        Node node{at, at + length, {}, 0, 0, 0};
        std::size_t after_key;
        node.key = Text(at + 6, node.end, &after_key);
        node.value = Align(after_key);
        const std::uint16_t value_length = Word16(at + 2);
        node.value_bytes = Word16(at + 4) == 1 ? value_length * 2u : value_length;  // text counts characters
        // A value claiming more than the node holds is cut to what lies before node.end, or to
        // nothing where the value would start past it.
        if (node.value + node.value_bytes > node.end) node.value_bytes = node.end > node.value ? node.end - node.value : 0;
        node.children = Align(node.value + node.value_bytes);
        return node;
    }

    template <class Visit>
    void Children(const Node& parent, Visit&& visit) const {
        for (std::size_t at = parent.children; at < parent.end;) {
            auto child = NodeAt(at, parent.end);
            // The first child that does not fit in its parent ends the walk, dropping it and every
            // child after it.
            if (!child) return;
            visit(*child);
            // Children start on 4-byte boundaries, so the padding after a child whose length is
            // not a multiple of 4 is skipped.
            at = Align(child->end);
        }
    }

    // Rounds up to a multiple of 4: 13 gives 16, and 16 stays 16.
    static std::size_t Align(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

private:
    LittleEndianBytes bytes_;
};

}  // namespace

std::optional<VersionBlock> ParseVersionBlock(const std::vector<std::uint8_t>& bytes) {
    Reader reader(bytes);
    auto root = reader.NodeAt(0, bytes.size());
    // The root's value must be exactly 52 bytes, thirteen 32-bit words.
    if (!root || root->value_bytes != 52) return std::nullopt;
    VersionBlock block;
    block.key = root->key;
    std::uint32_t fixed[13];
    // Each word is read little-endian, and the thirteen go into block.fixed in the order of its
    // fields.
    for (int i = 0; i < 13; ++i) fixed[i] = reader.Word32(root->value + 4 * i);
    std::memcpy(&block.fixed, fixed, sizeof fixed);

    reader.Children(*root, [&](const Node& info) {
        if (info.key == "StringFileInfo") {
            reader.Children(info, [&](const Node& table) {
                block.string_tables.push_back(table.key);
                reader.Children(table, [&](const Node& string) {
                    block.strings.emplace_back(string.key,
                                               reader.Text(string.value, string.value + string.value_bytes));
                });
            });
        } else if (info.key == "VarFileInfo") {
            reader.Children(info, [&](const Node& var) {
                if (var.key != "Translation") return;
                // Each four bytes hold a language and then a code page; a tail shorter than four
                // bytes is ignored.
                for (std::size_t at = var.value; at + 4 <= var.value + var.value_bytes; at += 4)
                    block.translations.emplace_back(reader.Word16(at), reader.Word16(at + 2));
            });
        }
    });
    return block;
}

}  // namespace gauge_host
