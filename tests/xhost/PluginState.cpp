/*
 * Reads and replaces one numeric property of a plug-in state blob directly in its bytes, without
 * building a tree. The blob is taken as two binary trees in a row: a Reader skips the first and
 * then records where the parts of the second one's root lie. Lookups decode a number at a recorded
 * offset, while edits return a new vector that rebuilds the root's header and copies the rest byte
 * for byte. Offsets are only valid for the vector they were read from. A blob that does not parse
 * yields nullopt instead of a partial result.
 */
#include "xhost/PluginState.h"

#include <cstring>

namespace tarvolen::xhost::plugin_state
{
namespace
{
const std::string scaleProperty = "scale_fac_id";

// The markers of the framework's binary values (juce::var::writeToStream).
constexpr std::uint8_t intMarker = 1;
constexpr std::uint8_t doubleMarker = 4;
constexpr std::uint8_t int64Marker = 6;

/** Reads the binary tree form; every read fails (and stays failed) past the end. */
struct Reader
{
    // Held by reference, so the vector must outlive the Reader.
    const std::vector<std::uint8_t>& bytes;
    size_t at = 0;
    bool failed = false;

    // The one place that checks bounds: at never passes bytes.size(), so the subtraction cannot
    // wrap around. A failed take leaves at where it was.
    bool take (size_t count)
    {
        if (failed || bytes.size() - at < count)
        {
            failed = true;
            return false;
        }
        at += count;
        return true;
    }

    std::string string()
    {
        const auto start = at;
        while (at < bytes.size() && bytes[at] != 0)
            ++at;
        if (!take (1))
            return {};
        // take has stepped over the terminating zero, hence the one subtracted from the end. Text
        // that reaches the end of the bytes without a zero is a failure, not a shorter string.
        return std::string (bytes.begin() + (long)start, bytes.begin() + (long)at - 1);
    }

    /** The framework's compressed int: a byte with the count of little-endian bytes (and the sign in its top
        bit), then those bytes. */
    int compressedInt()
    {
        const auto start = at;
        if (!take (1))
            return 0;
        const auto head = bytes[start];
        // The low seven bits are the count, and more than four bytes would not fit the int. For
        // example, 02 2C 01 reads as 0x2C + (0x01 << 8) = 300, and 81 05 as -5.
        const int count = head & 0x7f;
        if (count > 4)
            failed = true;
        if (!take ((size_t)count))
            return 0;
        unsigned int value = 0;
        for (int i = 0; i < count; ++i)
            value |= (unsigned int)bytes[start + 1 + (size_t)i] << (8 * i);
        return (head & 0x80) != 0 ? -(int)value : (int)value;
    }

    /** Skips one value: its size, then that many bytes. */
    void skipValue()
    {
        const auto size = compressedInt();
        if (size < 0)
            failed = true;
        else
            take ((size_t)size);
    }

    void skipTree()
    {
        if (string().empty() || failed)
            return; // an empty tree: a type of nothing and nothing else
        // Testing failed in the loop stops a damaged, huge count at the first read past the end.
        for (int i = compressedInt(); i > 0 && !failed; --i)
        {
            string();
            skipValue();
        }
        for (int i = compressedInt(); i > 0 && !failed; --i)
            skipTree();
    }
};

// Zero is written as a single 0 byte with no magnitude bytes; 300 becomes 02 2C 01.
void writeCompressedInt (std::vector<std::uint8_t>& out, int value)
{
    auto magnitude = value < 0 ? (unsigned int)-value : (unsigned int)value;
    std::uint8_t data[5] = {};
    int count = 0;
    while (magnitude > 0)
    {
        data[++count] = (std::uint8_t)magnitude;
        magnitude >>= 8;
    }
    data[0] = (std::uint8_t)count;
    if (value < 0)
        data[0] |= 0x80;
    out.insert (out.end(), data, data + count + 1);
}

void writeString (std::vector<std::uint8_t>& out, const std::string& text)
{
    out.insert (out.end(), text.begin(), text.end());
    out.push_back (0);
}

void writeDouble (std::vector<std::uint8_t>& out, double value)
{
    // The size counts the marker as well as the eight payload bytes.
    writeCompressedInt (out, 9);
    out.push_back (doubleMarker);
    std::uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out.push_back ((std::uint8_t) (bits >> (8 * i)));
}

struct Property
{
    std::string name;
    // Including the size lets an unchanged value be copied verbatim, whatever its type.
    size_t valueStart = 0, valueEnd = 0; // the value's bytes, its size included
};

/** The parameter tree's root: where it starts, its type, its properties, where its children start and where
    the tree ends. */
struct Root
{
    size_t start = 0;
    std::string type;
    std::vector<Property> properties;
    size_t childrenStart = 0, end = 0;
};

std::optional<Root> parameterRoot (const std::vector<std::uint8_t>& state)
{
    Reader in{state};
    in.skipTree(); // the current preset's tree

    Root root;
    root.start = in.at;
    root.type = in.string();
    // An empty string is also what a failed read returns, so both cases end here.
    if (in.failed || root.type.empty())
        return std::nullopt;

    for (int i = in.compressedInt(); i > 0 && !in.failed; --i)
    {
        Property property;
        property.name = in.string();
        property.valueStart = in.at;
        in.skipValue();
        property.valueEnd = in.at;
        root.properties.push_back (property);
    }

    // Points at the child count, not the first child, so a copy from here carries the count along.
    root.childrenStart = in.at;
    for (int i = in.compressedInt(); i > 0 && !in.failed; --i)
        in.skipTree();
    root.end = in.at;

    if (in.failed)
        return std::nullopt;
    return root;
}

std::optional<double> numberAt (const std::vector<std::uint8_t>& state, const Property& property)
{
    Reader in{state, property.valueStart};
    const auto size = in.compressedInt();
    const auto markerAt = in.at;
    // Taking the whole value first guarantees that the marker and all size - 1 payload bytes read
    // below are inside the state.
    if (in.failed || size < 1 || !in.take ((size_t)size))
        return std::nullopt;

    const auto* payload = state.data() + markerAt + 1;
    switch (state[markerAt])
    {
    case doubleMarker:
    {
        if (size != 9)
            return std::nullopt;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= (std::uint64_t)payload[i] << (8 * i);
        double value = 0.0;
        std::memcpy (&value, &bits, sizeof value);
        return value;
    }
    case intMarker:
    case int64Marker:
    {
        std::int64_t value = 0;
        for (int i = 0; i < size - 1; ++i)
            value |= (std::int64_t)payload[i] << (8 * i);
        // Four payload bytes need their sign extended: FF FF FF FF is assembled as 4294967295 and
        // becomes -1 here.
        if (size == 5)
            value = (std::int32_t)value;
        return (double)value;
    }
    default:
        return std::nullopt;
    }
}
} // namespace

std::optional<double> rootNumber (const std::vector<std::uint8_t>& state, const std::string& name)
{
    const auto root = parameterRoot (state);
    if (!root)
        return std::nullopt;
    // The first property of that name decides, even if its value is not a number this code
    // decodes.
    for (const auto& property : root->properties)
        if (property.name == name)
            return numberAt (state, property);
    return std::nullopt;
}

// Replaces the named property in its place, or appends it after the others when the root lacks it.
// The new value is stored as a double whatever type it had before, so its length may change and
// everything behind it may shift.
std::optional<std::vector<std::uint8_t>> withRootNumber (const std::vector<std::uint8_t>& state,
                                                         const std::string& name, double value)
{
    const auto root = parameterRoot (state);
    if (!root)
        return std::nullopt;

    std::vector<std::uint8_t> out (state.begin(), state.begin() + (long)root->start);
    writeString (out, root->type);

    // Has to be known before any property is written, because the count comes ahead of them: three
    // properties stay three when the name is among them and become four when it is not.
    bool present = false;
    for (const auto& property : root->properties)
        present = present || property.name == name;
    writeCompressedInt (out, (int)root->properties.size() + (present ? 0 : 1));

    for (const auto& property : root->properties)
    {
        writeString (out, property.name);
        if (property.name == name)
            writeDouble (out, value);
        else
            out.insert (out.end(), state.begin() + (long)property.valueStart,
                        state.begin() + (long)property.valueEnd);
    }
    if (!present)
    {
        writeString (out, name);
        writeDouble (out, value);
    }

    // The children and whatever follows the tree, as they are.
    out.insert (out.end(), state.begin() + (long)root->childrenStart, state.end());
    return out;
}

std::optional<double> storedScale (const std::vector<std::uint8_t>& state)
{
    return rootNumber (state, scaleProperty);
}

std::optional<std::vector<std::uint8_t>> withStoredScale (const std::vector<std::uint8_t>& state,
                                                          double scale)
{
    return withRootNumber (state, scaleProperty, scale);
}
} // namespace tarvolen::xhost::plugin_state
