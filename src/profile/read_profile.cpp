/*
 * Turns profile text into MyData in two passes. First, nlohmann's SAX parser drives
 * StrictTreeBuilder, which rebuilds the JSON tree on a stack of frames and stops at a repeated
 * member name in the top level or a section, or at the parser's own error. Then members_of,
 * text_record and button_record check the tree against the three section layouts. Each layout
 * accepts an object with named members or an array of values in declared order, and the first
 * mismatch becomes the error.
 */
#include "profile/read_profile.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel::profile {
namespace {

using nlohmann::json;

// The order matters: the array form of the profile takes its sections by position.
constexpr std::array<std::string_view, 3> section_names = {"launcher", "modpack", "button"};

// A member or section name as messages show it: `name`.
std::string backquoted(std::string_view name) {
    std::string text;
    text.reserve(name.size() + 2);
    text.append("`").append(name).append("`");
    return text;
}

// Builds the document as a tree through the reader's SAX events, which see every member name:
// the plain parser would keep the last of two equal names silently.
class StrictTreeBuilder {
public:
    // Each value event stores its value in the innermost open container through put and lets
    // parsing go on.
    bool null() { return scalar(nullptr); }
    bool boolean(bool value) { return scalar(value); }
    bool number_integer(json::number_integer_t value) { return scalar(value); }
    bool number_unsigned(json::number_unsigned_t value) { return scalar(value); }
    bool number_float(json::number_float_t value, const json::string_t&) { return scalar(value); }
    bool string(json::string_t& value) { return scalar(std::move(value)); }
    bool binary(json::binary_t& value) { return scalar(json::binary(std::move(value))); }

    // A container is placed like a value, then pushed as a frame; later events fill it until its
    // end event pops it.
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& name) {
        auto& frame = frames_.back();
        // Only frames with a record name, the top level and the three sections, are checked; in
        // deeper objects put's assignment keeps the last value. The check works because put has
        // already inserted every earlier name of this object.
        if (frame.record_name && frame.container->contains(name)) {
            error_ = "duplicate member " + backquoted(name) + " in " + *frame.record_name;
            return false;
        }
        frame.pending_key = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        // Drop nlohmann's "[json.exception.parse_error.101] " prefix; the rest names the place.
        std::string_view text = e.what();
        // Only text that starts with the library's prefix and contains "] " is cut; any other text
        // is kept whole.
        if (auto end = text.find("] "); text.starts_with("[json.exception.") && end != std::string_view::npos)
            text.remove_prefix(end + 2);
        error_ = std::string(text);
        return false;
    }

    json& root() { return root_; }
    const std::string& error() const { return error_; }

private:
    struct Frame {
        json* container;
        std::optional<std::string> record_name;  // set for the top level and the three sections
        std::string pending_key;
    };

    // Frames point into their parents. An array gets its next element only after the previous
    // child has been closed and popped, so push_back never moves a pointer an open frame still
    // holds.
    json* put(json value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        auto& frame = frames_.back();
        if (frame.container->is_array()) {
            frame.container->push_back(std::move(value));
            return &frame.container->back();
        }
        // pending_key holds the name from the latest key event, which always comes before a value
        // inside an object.
        auto& slot = (*frame.container)[frame.pending_key];
        slot = std::move(value);
        return &slot;
    }
    bool scalar(json value) {
        put(std::move(value));
        return true;
    }

    // Only children at depth one get a record name. In array form the index is the parent's size
    // before the child is put: in [{...},{...},{...}] the second object opens while the array
    // holds one value, so it is named `modpack`. A fourth element, or a key other than a section
    // name, gets none.
    std::optional<std::string> record_name_of_next_child() const {
        if (frames_.empty()) return "the profile";
        if (frames_.size() != 1) return std::nullopt;
        const auto& top = frames_.front();
        if (top.container->is_array()) {
            auto index = top.container->size();
            if (index < section_names.size()) return backquoted(section_names[index]);
            return std::nullopt;
        }
        for (auto name : section_names)
            if (top.pending_key == name) return backquoted(name);
        return std::nullopt;
    }

    bool open(json container) {
        auto record_name = record_name_of_next_child();
        json* placed = put(std::move(container));
        frames_.push_back({placed, std::move(record_name), {}});
        return true;
    }
    bool close() {
        frames_.pop_back();
        return true;
    }

    json root_;
    std::vector<Frame> frames_;
    std::string error_;
};

std::string found(const json& value) { return std::string(value.type_name()); }

// The values of a record's members in declared order, from either of its two forms.
Result<std::vector<const json*>> members_of(const json& record, const std::string& where,
                                            std::span<const std::string_view> names) {
    std::vector<const json*> values;
    if (record.is_array()) {
        // The array form must match the name count exactly, so three values for `launcher` fails
        // with "holds 3 values, expected 4"; the object form skips unlisted members.
        if (record.size() != names.size())
            return fail(where + " in its array form holds " + std::to_string(record.size()) + " values, expected " +
                        std::to_string(names.size()));
        for (const auto& element : record) values.push_back(&element);
        return values;
    }
    if (!record.is_object()) return fail(where + " must be an object or an array, found " + found(record));
    for (auto name : names) {
        auto it = record.find(name);
        if (it == record.end()) return fail("missing member " + backquoted(name) + " in " + where);
        values.push_back(&*it);
    }
    return values;
}

Result<std::string> text_member(const json& value, std::string_view name, std::string_view section) {
    // Only JSON strings pass; a value such as 5 is reported as "found number".
    if (!value.is_string())
        return fail(backquoted(name) + " in " + backquoted(section) + " must be a string, found " + found(value));
    return value.get<std::string>();
}

template <std::size_t N>
Result<std::array<std::string, N>> text_record(const json& record, std::string_view section,
                                               const std::array<std::string_view, N>& names) {
    auto values = members_of(record, backquoted(section), names);
    if (!values) return std::unexpected(values.error());
    std::array<std::string, N> texts;
    for (std::size_t i = 0; i < N; ++i) {
        auto text = text_member(*(*values)[i], names[i], section);
        if (!text) return std::unexpected(text.error());
        texts[i] = std::move(*text);
    }
    return texts;
}

Result<Button> button_record(const json& record) {
    constexpr std::array<std::string_view, 2> names = {"mode", "text"};
    auto values = members_of(record, "`button`", names);
    if (!values) return std::unexpected(values.error());
    const json& mode = *(*values)[0];
    // Only a literal true or false; the string "true" is rejected.
    if (!mode.is_boolean()) return fail("`mode` in `button` must be true or false, found " + found(mode));
    auto text = text_member(*(*values)[1], "text", "button");
    if (!text) return std::unexpected(text.error());
    return Button{mode.get<bool>(), std::move(*text)};
}

}  // namespace

Result<MyData> read_profile(std::string_view text) {
    StrictTreeBuilder builder;
    // A handler returning false ends the parse, and sax_parse's default strict mode also rejects
    // text after the one value; either way error_ holds the message.
    if (!json::sax_parse(text, &builder)) return fail(builder.error());
    const json& root = builder.root();

    auto sections = members_of(root, "the profile", section_names);
    if (!sections) return std::unexpected(sections.error());
    // N is spelled out because a braced list cannot deduce std::array's size.
    auto launcher = text_record<4>(*(*sections)[0], "launcher", {"color", "instance", "presence", "background"});
    if (!launcher) return std::unexpected(launcher.error());
    auto modpack = text_record<4>(*(*sections)[1], "modpack", {"version", "web", "large_image", "small_image"});
    if (!modpack) return std::unexpected(modpack.error());
    auto button = button_record(*(*sections)[2]);
    if (!button) return std::unexpected(button.error());

    auto& [color, instance, presence, background] = *launcher;
    auto& [version, web, large_image, small_image] = *modpack;
    return MyData{{std::move(color), std::move(instance), std::move(presence), std::move(background)},
                  {std::move(version), std::move(web), std::move(large_image), std::move(small_image)},
                  std::move(*button)};
}

}  // namespace quorvel::profile
