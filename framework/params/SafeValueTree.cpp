/*
 * Decodes a juce::ValueTree in two passes. TreeValidator first walks the raw bytes without
 * building anything, then JUCE's own reader parses exactly the stretch that was measured, and both
 * must agree on its length. The validator moves one cursor, pos, forward through recursive calls
 * that check the bytes left before advancing, and the first false ends the whole walk.
 * readValueTreeSafely supplies the bytes and afterwards puts the stream position right.
 */
#include "framework/params/SafeValueTree.h"

#include <cstdint>
#include <cstring>

namespace quendrix
{
namespace
{
// Limits of the validation pass. Real state and preset trees are a few levels deep and hold a few hundred
// nodes; these bounds leave a wide margin while keeping the work and memory of a crafted blob small.
constexpr int maxNestingDepth = 32;
// One budget for the entire walk, not for each level.
constexpr int maxTotalItems = 65536; // trees, properties and values (array elements included)
constexpr int maxPropertiesPerTree = 1024;
// 67108864 bytes, the most that is buffered from a stream that is not in memory.
constexpr std::int64_t maxBytesFromStream = 64 * 1024 * 1024;

// Value markers of juce::var's stream encoding.
enum : std::uint8_t
{
    // The numbers belong to the stored format and cannot be reassigned.
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8
};

// Decodes each sequence and then judges the code point. For E2 82 AC the lead byte gives 0x2, the
// next makes it 0x82 and the last 0x20AC, which is above the three-byte minimum of 0x800 and
// passes.
bool isValidUtf8 (const std::uint8_t* p, size_t length) noexcept
{
    size_t i = 0;

    while (i < length)
    {
        const auto c = p[i];

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        std::uint32_t codePoint = 0;
        // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80
        // decodes to 0, below 0x80, and is refused.
        std::uint32_t minimum = 0;

        if ((c & 0xe0) == 0xc0)
        {
            extra = 1;
            codePoint = c & 0x1fu;
            minimum = 0x80;
        }
        else if ((c & 0xf0) == 0xe0)
        {
            extra = 2;
            codePoint = c & 0x0fu;
            minimum = 0x800;
        }
        else if ((c & 0xf8) == 0xf0)
        {
            extra = 3;
            codePoint = c & 0x07u;
            minimum = 0x10000;
        }
        else
        {
            // Reached by a continuation byte with no lead byte before it, and by bytes from F8
            // upwards.
            return false;
        }

        // The remaining length includes the lead byte, so it must exceed extra. A three-byte lead
        // with two bytes left fails, as 2 <= 2.
        if (length - i <= (size_t)extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const auto cc = p[i + (size_t)k];

            if ((cc & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (cc & 0x3fu);
        }

        // The last range is the UTF-16 surrogates, which UTF-8 may not encode; ED A0 80, for
        // example, gives 0xD800.
        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += (size_t)extra + 1;
    }

    return true;
}

/** One pass over the bytes that mirrors what juce::ValueTree::readFromStream consumes, refusing anything the
   writer never produces and anything whose sizes point past the end. */
class TreeValidator
{
public:
    // Borrows the bytes, which must outlive the object. Neither pos nor items is ever reset, so
    // each object can measure only once.
    TreeValidator (const std::uint8_t* data, size_t size) noexcept
        : start (data), pos (data), end (data + size)
    {
    }

    /** The number of bytes the tree occupies, or 0 when the bytes do not hold one well-formed tree. */
    size_t measure() noexcept { return readTree (0) ? (size_t)(pos - start) : 0; }

private:
    size_t bytesLeft() const noexcept { return (size_t)(end - pos); }

    bool countItem() noexcept { return ++items <= maxTotalItems; }

    // The first byte holds the number of bytes that follow in its low seven bits and the sign in
    // its top bit; the magnitude follows, lowest byte first. 02 2C 01 is 0x012C, or 300, and 82 2C
    // 01 is -300.
    bool readCompressedInt (int& result) noexcept
    {
        if (bytesLeft() < 1)
            return false;

        const auto sizeByte = *pos++;

        if (sizeByte == 0)
        {
            result = 0;
            return true;
        }

        const auto numBytes = (size_t)(sizeByte & 0x7f);

        if (numBytes > 4 || bytesLeft() < numBytes)
            return false;

        std::uint32_t value = 0;

        for (size_t i = 0; i < numBytes; ++i)
            value |= (std::uint32_t)pos[i] << (8 * i);

        pos += numBytes;

        // With the magnitude held to the int maximum, neither the cast nor the negation below can
        // overflow.
        if (value > (std::uint32_t)std::numeric_limits<int>::max())
            return false;

        result = (sizeByte & 0x80) != 0 ? -(int)value : (int)value;
        return true;
    }

    /** A zero-terminated UTF-8 string; an empty one fails when notEmpty is set. */
    bool readString (bool notEmpty) noexcept
    {
        // The search stops at the end of the data, so a string without a terminator fails instead
        // of running on.
        const auto* terminator = static_cast<const std::uint8_t*> (std::memchr (pos, 0, bytesLeft()));

        if (terminator == nullptr)
            return false;

        const auto length = (size_t)(terminator - pos);

        if ((notEmpty && length == 0) || !isValidUtf8 (pos, length))
            return false;

        pos = terminator + 1;
        return true;
    }

    bool skip (size_t numBytes) noexcept
    {
        if (bytesLeft() < numBytes)
            return false;

        pos += numBytes;
        return true;
    }

    // A value is a length, a marker byte and a payload, and the length counts the marker. An int
    // therefore has length 5: one marker and four bytes.
    bool readVar (int depth) noexcept
    {
        if (!countItem())
            return false;

        int numBytes = 0;

        if (!readCompressedInt (numBytes) || numBytes < 0)
            return false;

        // Length zero is a void value, which has no marker to read.
        if (numBytes == 0)
            return true;

        if (bytesLeft() < (size_t)numBytes)
            return false;

        const auto marker = *pos++;
        const auto payload = (size_t)numBytes - 1;

        switch (marker)
        {
        case markerInt:
            return payload == 4 && skip (4);
        case markerInt64:
        case markerDouble:
            return payload == 8 && skip (8);
        case markerBoolTrue:
        case markerBoolFalse:
            return payload == 0;
        case markerString:
        {
            if (payload == 0)
                return false;

            const auto* text = pos;
            const auto textLength = payload - 1;

            // The only zero must be the last byte. For "ab" the payload is 3 and textLength 2, so
            // text[2] is the terminator and the two bytes before it are searched for a stray zero.
            if (text[textLength] != 0 || std::memchr (text, 0, textLength) != nullptr ||
                !isValidUtf8 (text, textLength))
                return false;

            pos += payload;
            return true;
        }
        case markerArray:
        {
            // Arrays continue the depth of the tree that holds them, so both kinds of nesting draw
            // on the same limit and the recursion stays bounded.
            if (depth + 1 >= maxNestingDepth)
                return false;

            const auto* arrayStart = pos;
            int numElements = 0;

            // Each element takes at least its length byte, so a count above the bytes left cannot
            // be true and is refused before the loop.
            if (!readCompressedInt (numElements) || numElements < 0 || (size_t)numElements > bytesLeft())
                return false;

            for (int i = 0; i < numElements; ++i)
                if (!readVar (depth + 1))
                    return false;

            // The elements must fill the declared payload exactly; a gap or an overrun means the
            // length and the contents disagree.
            return (size_t)(pos - arrayStart) == payload;
        }
        case markerBinary:
        default:
            // Binary blocks are taken as they are; unknown markers are skipped by the reader too.
            return skip (payload);
        }
    }

    // The layout is the type name, a property count, name and value pairs, a child count and the
    // children. The root is depth 0, so depths 0 to 31 are accepted.
    bool readTree (int depth) noexcept
    {
        if (depth >= maxNestingDepth || !countItem())
            return false;

        if (!readString (true))
            return false;

        int numProperties = 0;

        if (!readCompressedInt (numProperties) || numProperties < 0 || numProperties > maxPropertiesPerTree ||
            (size_t)numProperties > bytesLeft())
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            // A property uses up two items of the budget, one here and one in readVar.
            if (!countItem() || !readString (true) || !readVar (depth))
                return false;
        }

        int numChildren = 0;

        // A child takes at least four bytes: a one-character type, its terminator and two zero counts.
        if (!readCompressedInt (numChildren) || numChildren < 0 || (size_t)numChildren > bytesLeft() / 4)
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (!readTree (depth + 1))
                return false;

        return true;
    }

    const std::uint8_t* const start;
    const std::uint8_t* pos;
    const std::uint8_t* const end;
    int items = 0;
};

juce::ValueTree readValidated (const void* data, size_t size, size_t& consumed)
{
    consumed = 0;

    if (data == nullptr || size == 0)
        return {};

    const auto length = TreeValidator (static_cast<const std::uint8_t*> (data), size).measure();

    // Zero can only mean failure, because the smallest tree takes four bytes.
    if (length == 0)
        return {};

    // Limited to the measured length, so the reader cannot reach bytes that the validator did not
    // cover.
    juce::MemoryInputStream in (data, length, false);
    auto tree = juce::ValueTree::readFromStream (in);

    // A different end position means the two passes understood the bytes differently, and the tree
    // is discarded.
    if (!tree.isValid() || in.getPosition() != (juce::int64)length)
        return {};

    consumed = length;
    return tree;
}
} // namespace

juce::ValueTree readValueTreeSafely (juce::InputStream& in)
{
    const auto startPosition = in.getPosition();
    size_t consumed = 0;
    juce::ValueTree tree;

    // A memory stream is checked in place, starting at its current position, which avoids a copy.
    if (auto* memory = dynamic_cast<juce::MemoryInputStream*> (&in))
    {
        const auto total = (juce::int64)memory->getDataSize();

        if (startPosition >= 0 && startPosition < total)
            tree = readValidated (static_cast<const char*> (memory->getData()) + startPosition,
                                  (size_t)(total - startPosition), consumed);
    }
    else
    {
        juce::MemoryBlock bytes;
        auto remaining = in.getNumBytesRemaining();

        // A negative count means the stream does not know its length; it is then read up to the
        // cap, as is a longer one.
        if (remaining < 0 || remaining > maxBytesFromStream)
            remaining = maxBytesFromStream;

        in.readIntoMemoryBlock (bytes, (::ssize_t)remaining);
        tree = readValidated (bytes.getData(), bytes.getSize(), consumed);
    }

    // Buffering may have read far past the tree, so the position is set explicitly. Starting at
    // 100 with 40 bytes consumed, it ends at 140.
    in.setPosition (tree.isValid() ? startPosition + (juce::int64)consumed : startPosition);
    return tree;
}
} // namespace quendrix
