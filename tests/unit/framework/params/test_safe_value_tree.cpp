/*
 * Runs readValueTreeSafely over bytes that JUCE's own writer produced and over bytes spelled out
 * by hand, and checks two outcomes: an equal tree with the stream right behind it, or an invalid
 * tree with the stream back where it started. Real trees are serialized through bytesOf, while
 * rawBytes and nestedArrays build the binary format directly, so malformed input can be tried too.
 * The main round-trip and refusal tests feed the same bytes through a memory stream and through
 * ChunkedStream. The refusal and limit tests bracket the reader's bounds from both sides, so a
 * changed bound usually concerns both.
 */
#include "framework/params/SafeValueTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quendrix::readValueTreeSafely;

namespace
{
juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// Takes ints so that a byte like 0xff can be listed without a narrowing error where char is
// signed; the cast below keeps the low eight bits.
juce::MemoryBlock rawBytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;

    for (auto v : values)
    {
        const auto byte = (char)v;
        block.append (&byte, 1);
    }

    return block;
}

juce::ValueTree richTree()
{
    juce::ValueTree root ("root_type");
    root.setProperty ("int", 42, nullptr);
    // Needs more than 32 bits, so a reader that went through int would lose the value.
    root.setProperty ("int64", (juce::int64)1 << 40, nullptr);
    root.setProperty ("double", -2.5, nullptr);
    root.setProperty ("yes", true, nullptr);
    root.setProperty ("no", false, nullptr);
    // Holds UTF-8 sequences of two, three and four bytes, so the check that refuses broken UTF-8
    // is also shown to let valid sequences of these lengths through.
    root.setProperty (
        "text", juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f \xe2\x9c\x93 \xf0\x9f\x8e\xb5")),
        nullptr);
    root.setProperty ("empty_text", juce::String(), nullptr);

    juce::Array<juce::var> tags;
    tags.add ("warm");
    tags.add (juce::var (juce::Array<juce::var>{1, 2.0, "three"}));
    root.setProperty ("tags", tags, nullptr);

    // Starts with a zero and has another inside, so the blob survives only if it is read by its
    // size and not as terminated text.
    const char binary[] = {0, 1, 2, 0, (char)0xff};
    root.setProperty ("blob", juce::var (juce::MemoryBlock (binary, sizeof (binary))), nullptr);

    juce::ValueTree child ("child");
    child.setProperty ("id", "mix", nullptr);
    child.appendChild (juce::ValueTree ("grandchild"), nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("second"), nullptr);
    return root;
}

// The root counts as the first level, which is why the loop starts at 1: nested (32) has 32 nodes
// in one chain, and nested (33) is one level too deep for the reader.
juce::ValueTree nested (int levels)
{
    juce::ValueTree root ("level");
    // Copying a ValueTree copies a reference to the same node, so appending to current grows the
    // chain under root.
    auto current = root;

    for (int i = 1; i < levels; ++i)
    {
        juce::ValueTree next ("level");
        current.appendChild (next, nullptr);
        current = next;
    }

    return root;
}

/** A tree whose one property holds arrays inside arrays, the given number deep. */
juce::MemoryBlock nestedArrays (int levels)
{
    // The innermost element is a void value, which the format stores as the single size byte 0.
    juce::MemoryBlock value = rawBytes ({0});

    for (int i = 0; i < levels; ++i)
    {
        juce::MemoryBlock outer;
        // The first array has size 1 + 3 = 4 and each further level adds 5, so level 32 has 159.
        // The size is written as one byte, which is enough up to level 51 (254); deeper nesting
        // would need a longer size field here.
        const auto size = (int)value.getSize() + 3; // marker, element count of one, element
        outer.append (rawBytes ({1, size, 7, 1, 1}).getData(), 5);
        outer.append (value.getData(), value.getSize());
        value = outer;
    }

    // Type "r", a property count of one stored as {1, 1} (one byte follows, value 1), then the
    // property name "a". The zero appended after the value is the child count.
    juce::MemoryBlock block = rawBytes ({'r', 0, 1, 1, 'a', 0});
    block.append (value.getData(), value.getSize());
    block.append (rawBytes ({0}).getData(), 1);
    return block;
}

/** A stream that is not a memory stream, so the reader has to take the bytes from it. */
class ChunkedStream : public juce::InputStream
{
public:
    explicit ChunkedStream (const juce::MemoryBlock& b) : bytes (b) {}

    juce::int64 getTotalLength() override { return (juce::int64)bytes.getSize(); }
    bool isExhausted() override { return position >= (juce::int64)bytes.getSize(); }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Clamps to the range from 0 to the length, so read never computes a negative offset or
        // one past the end.
        position = juce::jlimit ((juce::int64)0, (juce::int64)bytes.getSize(), newPosition);
        return true;
    }

    int read (void* dest, int maxBytes) override
    {
        // Hands out at most 7 bytes per call even when more are asked for, so a reader that does
        // not loop until it has everything ends up with a truncated tree.
        const auto n = (int)juce::jmin ((juce::int64)juce::jmin (maxBytes, 7), getTotalLength() - position);

        if (n <= 0)
            return 0;

        std::memcpy (dest, static_cast<const char*> (bytes.getData()) + position, (size_t)n);
        position += n;
        return n;
    }

private:
    juce::MemoryBlock bytes;
    juce::int64 position = 0;
};
} // namespace

TEST (SafeValueTree, ReadsWhatJuceWritesAndStopsRightAfterIt)
{
    const juce::ValueTree trees[] = {richTree(), juce::ValueTree ("x"), nested (32)};

    for (const auto& tree : trees)
    {
        auto bytes = bytesOf (tree);
        // Taken before the trailing bytes are added, so it marks where the reader has to stop.
        const auto treeSize = (juce::int64)bytes.getSize();
        bytes.append ("trailing", 8);

        juce::MemoryInputStream memory (bytes, false);
        ChunkedStream chunked (bytes);

        for (juce::InputStream* in : {(juce::InputStream*)&memory, (juce::InputStream*)&chunked})
        {
            const auto read = readValueTreeSafely (*in);
            ASSERT_TRUE (read.isValid()) << tree.getType().toString();
            EXPECT_TRUE (read.isEquivalentTo (tree)) << tree.getType().toString();
            EXPECT_EQ (in->getPosition(), treeSize);
            // Stricter than isEquivalentTo, which accepts properties in another order: equal bytes
            // also pin the order and the stored value types.
            EXPECT_EQ (bytesOf (read), bytesOf (tree));
        }
    }
}

TEST (SafeValueTree, ReadsTreesOneAfterAnother)
{
    juce::ValueTree meta ("PresetMetadata");
    meta.setProperty ("preset_name", "Init", nullptr);
    const auto state = richTree();

    // The two trees lie back to back with no separator, so the second read works only if the first
    // leaves the stream exactly behind its own tree. The third read meets an exhausted stream and
    // must give an invalid tree.
    juce::MemoryBlock block = bytesOf (meta);
    block.append (bytesOf (state).getData(), bytesOf (state).getSize());

    juce::MemoryInputStream in (block, false);
    EXPECT_TRUE (readValueTreeSafely (in).isEquivalentTo (meta));
    EXPECT_TRUE (readValueTreeSafely (in).isEquivalentTo (state));
    EXPECT_TRUE (in.isExhausted());
    EXPECT_FALSE (readValueTreeSafely (in).isValid());
}

TEST (SafeValueTree, RefusesMalformedBytesAndKeepsThePosition)
{
    auto manyChildren = [] (int count)
    {
        juce::MemoryBlock block;
        block.append ("r\0\0", 3);
        // The count is stored as a length byte, here 4, and then the value with its lowest byte
        // first: 70000 is 0x11170, giving 0x70, 0x11, 0x01, 0. The children that follow really
        // exist, so the node cap is the reason for refusal and not a count that exceeds the bytes.
        const char countBytes[] = {4, (char)(count & 0xff), (char)((count >> 8) & 0xff),
                                   (char)((count >> 16) & 0xff), 0};
        block.append (countBytes, sizeof (countBytes));

        for (int i = 0; i < count; ++i)
            block.append ("c\0\0\0", 4);

        return block;
    };

    auto manyProperties = [] (int count)
    {
        juce::MemoryBlock block;
        block.append ("r\0", 2);
        const char countBytes[] = {2, (char)(count & 0xff), (char)((count >> 8) & 0xff)};
        block.append (countBytes, sizeof (countBytes));

        for (int i = 0; i < count; ++i)
        {
            // Each name is different, so no property replaces another and the tree would really
            // hold the full count.
            const auto name = "p" + std::to_string (i);
            block.append (name.c_str(), name.size() + 1);
            block.append ("\0", 1); // a void value
        }

        block.append ("\0", 1);
        return block;
    };

    struct Case
    {
        std::string name;
        juce::MemoryBlock bytes;
    };

    // Each entry is meant to break one rule. In a count, the top bit of the length byte is the
    // sign, so {0x81, 1} means -1. A value's size includes its marker: in "array size not matching
    // its elements" the size is 5, but marker, count and one void element take 1 + 2 + 1 = 4
    // bytes, leaving one over.
    std::vector<Case> cases = {
        {"nothing", {}},
        {"empty type name", rawBytes ({0, 0, 0})},
        {"unterminated type name", rawBytes ({'a', 'b', 'c'})},
        {"type name with broken UTF-8", rawBytes ({0xc3, 0x28, 0, 0, 0})},
        {"overlong UTF-8", rawBytes ({0xc0, 0x80, 0, 0, 0})},
        {"UTF-16 surrogate in UTF-8", rawBytes ({0xed, 0xa0, 0x80, 0, 0, 0})},
        {"UTF-8 cut at the terminator", rawBytes ({'a', 0xe2, 0x9c, 0, 0, 0})},
        {"code point above the Unicode range", rawBytes ({0xf4, 0x90, 0x80, 0x80, 0, 0, 0})},
        {"property count larger than the bytes", rawBytes ({'t', 0, 4, 0xff, 0xff, 0xff, 0x7f})},
        {"child count larger than the bytes", rawBytes ({'t', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f})},
        {"negative property count", rawBytes ({'t', 0, 0x81, 1, 0})},
        {"count of more than four bytes", rawBytes ({'t', 0, 5, 1, 1, 1, 1, 1, 0})},
        {"count cut short", rawBytes ({'t', 0, 0, 2, 1})},
        {"empty property name", rawBytes ({'t', 0, 1, 1, 0, 0, 0})},
        {"property name unterminated", rawBytes ({'t', 0, 1, 1, 'p', 'q'})},
        {"value size past the end",
         rawBytes ({'t', 0, 1, 1, 'p', 0, 4, 0xff, 0xff, 0xff, 0x7f, 5, 'x', 0, 0})},
        {"negative value size", rawBytes ({'t', 0, 1, 1, 'p', 0, 0x81, 3, 1, 0})},
        {"int of the wrong size", rawBytes ({'t', 0, 1, 1, 'p', 0, 1, 3, 1, 7, 0, 0})},
        {"double cut short", rawBytes ({'t', 0, 1, 1, 'p', 0, 1, 9, 4, 0, 0, 0})},
        {"text without its terminator", rawBytes ({'t', 0, 1, 1, 'p', 0, 1, 3, 5, 'h', 'i', 0})},
        {"text with a zero inside", rawBytes ({'t', 0, 1, 1, 'p', 0, 1, 5, 5, 'h', 0, 'i', 0, 0})},
        {"text with broken UTF-8", rawBytes ({'t', 0, 1, 1, 'p', 0, 1, 4, 5, 0xff, 0xfe, 0, 0})},
        {"array count larger than the bytes",
         rawBytes ({'t', 0, 1, 1, 'p', 0, 1, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0})},
        {"array size not matching its elements", rawBytes ({'t', 0, 1, 1, 'p', 0, 1, 5, 7, 1, 1, 0, 0, 0})},
        {"child with an empty type", rawBytes ({'t', 0, 0, 1, 1, 0, 0, 0, 0})},
        {"missing child", rawBytes ({'t', 0, 0, 1, 2, 'c', 0, 0, 0})},
        {"nesting deeper than 32", bytesOf (nested (33))},
        {"arrays nested 32 deep", nestedArrays (32)},
        {"more nodes than the cap", manyChildren (70000)},
        {"more properties than a tree may hold", manyProperties (1100)},
    };

    const auto good = bytesOf (richTree());

    // Adds every proper prefix of a valid tree, including the empty one. The full length is left
    // out because it reads normally.
    for (size_t length = 0; length < good.getSize(); ++length)
        cases.push_back ({"cut to " + std::to_string (length), juce::MemoryBlock (good.getData(), length)});

    for (const auto& c : cases)
    {
        // Behind a few leading bytes, so that "where it was" is not the start.
        juce::MemoryBlock block ("abc", 3);
        block.append (c.bytes.getData(), c.bytes.getSize());

        juce::MemoryInputStream memory (block, false);
        ChunkedStream chunked (block);

        for (juce::InputStream* in : {(juce::InputStream*)&memory, (juce::InputStream*)&chunked})
        {
            in->setPosition (3);
            EXPECT_FALSE (readValueTreeSafely (*in).isValid()) << c.name;
            EXPECT_EQ (in->getPosition(), 3) << c.name;
        }
    }
}

TEST (SafeValueTree, AcceptsTreesAtTheLimits)
{
    // Well-formed trees just inside the bounds read normally.
    juce::ValueTree wide ("wide");

    for (int i = 0; i < 1000; ++i)
        wide.appendChild (juce::ValueTree ("c"), nullptr);

    juce::ValueTree manyProps ("props");

    // Exactly 1024 properties are accepted, while the refusal test uses 1100.
    for (int i = 0; i < 1024; ++i)
        manyProps.setProperty (juce::Identifier ("p" + juce::String (i)), i, nullptr);

    for (const auto& tree : {wide, manyProps, nested (32)})
    {
        const auto bytes = bytesOf (tree);
        juce::MemoryInputStream in (bytes, false);
        EXPECT_TRUE (readValueTreeSafely (in).isEquivalentTo (tree)) << tree.getType().toString();
    }

    // One array level fewer than the refused 32. The byte comparison at the end also shows that
    // the hand-built layout is what JUCE itself writes.
    const auto arrays = nestedArrays (31);
    juce::MemoryInputStream in (arrays, false);
    const auto read = readValueTreeSafely (in);
    ASSERT_TRUE (read.isValid());
    EXPECT_TRUE (read.getProperty ("a").isArray());
    EXPECT_EQ (bytesOf (read), arrays);
}
