/*
 * Exercises typed message fields, the self-converting Value and the text helpers. A Message keeps
 * values under a name with one type per name, and the tests add, replace, remove and find by name
 * and index, checking the returned code as well as the output variable. Copies are read after the
 * source was emptied, which shows that they hold their own storage. The dump tests capture
 * standard output around PrintToStream and search the captured text. Outputs are often preset to a
 * marker value so that a write on a failing path shows up.
 */
#include "trel/message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Trel;

TEST(TrelMessage, FieldsKeepOneTypeAndIndexOrder)
{
    Message m;
    EXPECT_TRUE(m.IsEmpty());
    int32_t l = -1;
    EXPECT_EQ(m.FindLong("a", &l), TREL_NO_NAME);

    // The first add fixes the type of "a" as long, so the float that follows is refused and the
    // next long becomes index 1.
    EXPECT_EQ(m.addLong("a", 1), TREL_OK);
    EXPECT_EQ(m.addFloat("a", 2.0f), TREL_WRONG_TYPE);
    EXPECT_EQ(m.addLong("a", 2), TREL_OK);
    EXPECT_EQ(m.FindLong("a", &l, 1), TREL_OK);
    EXPECT_EQ(l, 2);
    // The markers 99 and 7 must outlive the two failing finds: a bad index or a wrong type leaves
    // the caller's variable as it was.
    l = 99;
    EXPECT_EQ(m.FindLong("a", &l, 2), TREL_BAD_INDEX);
    float f = 7;
    EXPECT_EQ(m.FindFloat("a", &f), TREL_WRONG_TYPE);
    EXPECT_EQ(l, 99);
    EXPECT_EQ(f, 7);

    // Removing index 0 shifts later values down: {1, 2} becomes {2}, so index 0 now answers 2 and
    // index 1 is past the end.
    EXPECT_EQ(m.RemoveData("a", 0), TREL_OK);
    EXPECT_EQ(m.FindLong("a", &l, 0), TREL_OK);
    EXPECT_EQ(l, 2);
    EXPECT_EQ(m.RemoveData("a", 1), TREL_BAD_INDEX);
    EXPECT_EQ(m.RemoveName("zz"), TREL_NO_NAME);
    EXPECT_EQ(m.RemoveName("a"), TREL_OK);
    EXPECT_TRUE(m.IsEmpty());
}

TEST(TrelMessage, AllLongsOfAFieldInIndexOrder)
{
    Message m;
    // The preset 9 shows that FindLongs empties the vector even when it fails, so a caller never
    // sees results of an earlier search.
    std::vector<int32_t> all{9};
    EXPECT_EQ(m.FindLongs("id", &all), TREL_NO_NAME);
    EXPECT_TRUE(all.empty());
    for (int32_t v : {5, -1, 7})
        m.addLong("id", v);
    // "idx" begins with "id", so the expected three values also prove that the whole name is
    // compared and not a prefix.
    m.addLong("idx", 3);
    m.addFloat("f", 1.0f);
    EXPECT_EQ(m.FindLongs("id", &all), TREL_OK);
    EXPECT_EQ(all, (std::vector<int32_t>{5, -1, 7}));
    all = {1};
    EXPECT_EQ(m.FindLongs("f", &all), TREL_WRONG_TYPE);
    EXPECT_TRUE(all.empty());
}

TEST(TrelMessage, ReplaceForms)
{
    Message m;
    EXPECT_EQ(m.ReplaceLong("b", 5, 0), TREL_NO_NAME); // indexed: never adds
    EXPECT_TRUE(m.IsEmpty());
    // Without an index the same call creates the missing field, while the indexed form above left
    // the message empty.
    EXPECT_EQ(m.ReplaceLong("b", 5), TREL_OK); // replace-or-add
    int32_t l = 0;
    EXPECT_EQ(m.FindLong("b", &l), TREL_OK);
    EXPECT_EQ(l, 5);

    m.addFloat("c", 1.5f);
    EXPECT_EQ(m.ReplaceLong("c", 3), TREL_OK); // other type: answers 0, changes nothing
    float f = 0;
    EXPECT_EQ(m.FindFloat("c", &f), TREL_OK);
    EXPECT_EQ(f, 1.5f);

    // The second text is longer than the first, so the replacement can't rely on the room the old
    // text needed.
    m.ReplaceString("s", "first");
    m.ReplaceString("s", "second, longer");
    const char* s = nullptr;
    EXPECT_EQ(m.FindString("s", &s), TREL_OK);
    EXPECT_STREQ(s, "second, longer");
}

// Blocks of every size around the eight bytes an entry holds itself: each reads back as written,
// after replacing a short block by a long one and back, in a copy and in the dump.
TEST(TrelMessage, BlocksOfAnySizeReadBackAfterReplaceAndCopy)
{
    const std::string text = "0123456789abcdef";
    Message m;
    // The five blocks get indexes 0 to 4 in this order and are cut from the start of the same
    // text, so index 3 holds nine bytes until it is replaced.
    for (uint32_t size : {1u, 7u, 8u, 9u, 16u})
        ASSERT_EQ(m.addData("raw", 0x52415720, text.data(), size), TREL_OK);
    m.ReplaceData("raw", 0x52415720, "XYZ", 3, 3);   // long block becomes a short one
    m.ReplaceData("raw", 0x52415720, "ABCDEFGHIJ", 10, 0); // short block becomes a long one
    const std::vector<std::string> want{"ABCDEFGHIJ", text.substr(0, 7), text.substr(0, 8), "XYZ", text};
    Message copy = m;
    // Emptying the source before any read means the blocks found below can only come from the
    // copy's own storage.
    m.MakeEmpty();
    for (int i = 0; i < int(want.size()); ++i) {
        const void* data = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(copy.FindData("raw", 0x52415720, &data, &size, i), TREL_OK);
        EXPECT_EQ(std::string(static_cast<const char*>(data), size), want[size_t(i)]) << i;
    }
    // The stored block stays where it was while other fields come and go.
    const void* before = nullptr;
    // Index 1 is the seven-byte block, short enough to be held inside its entry, so its address
    // depends on the entry itself not moving.
    uint32_t size = 0;
    copy.FindData("raw", 0x52415720, &before, &size, 1);
    for (int i = 0; i < 100; ++i)
        copy.addLong("other", i);
    const void* after = nullptr;
    copy.FindData("raw", 0x52415720, &after, &size, 1);
    EXPECT_EQ(before, after);
    EXPECT_EQ(std::string(static_cast<const char*>(after), size), text.substr(0, 7));

    Message dump;
    // For this type code the dump writes each byte in hex followed by a space, hence the blank
    // before the line end in the expected text.
    dump.addData("b", 0x52415720, "\x01\x02", 2);
    dump.addData("c", 0x52415720, "\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9);
    dump.addDouble("d", 2.5);
    // The text goes from a long one to a short one, and the dump must show the five new characters
    // with nothing left of the old text.
    dump.ReplaceString("s", "a longer text than eight");
    dump.ReplaceString("s", "short");
    ::testing::internal::CaptureStdout();
    dump.PrintToStream();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\"b\": 0x1 0x2 \n"), std::string::npos) << out;
    EXPECT_NE(out.find("\"c\": 0x1 0x2 0x3 0x4 0x5 0x6 0x7 0x8 0x9 \n"), std::string::npos) << out;
    EXPECT_NE(out.find("\"d\": 2.500000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\"s\": \"short\"\n"), std::string::npos) << out;
}

TEST(TrelMessage, EnumeratesInByteOrder)
{
    Message m;
    uint32_t type;
    const char* name;
    int count;
    // An empty message answers TREL_NO_NAME, whereas index 3 in a message of three fields answers
    // TREL_BAD_INDEX further down.
    EXPECT_EQ(m.GetInfo(ANY_TYPE, 0, &name, &type, &count), TREL_NO_NAME);
    m.addLong("b", 1);
    m.addBool("a", true);
    m.addLong("B", 2);
    m.addLong("b", 3);
    std::string order;
    // The index runs over fields, not values, and the first answer other than TREL_OK ends the
    // loop.
    for (int n = 0; m.GetInfo(ANY_TYPE, n, &name, &type, &count) == TREL_OK; ++n)
        order += std::string(name) + std::to_string(count) + " ";
    // Names sort by byte value, not by insertion: 'B' is 0x42, 'a' 0x61 and 'b' 0x62. The digit is
    // the number of values, so "b" with 1 and 3 gives "b2".
    EXPECT_EQ(order, "B1 a1 b2 ");
    EXPECT_EQ(m.GetInfo(ANY_TYPE, 3, &name, &type, &count), TREL_BAD_INDEX);
    // With a type given, the index counts only fields of that type: the long fields are "B" at 0
    // and "b" at 1, and the bool "a" is skipped.
    EXPECT_EQ(m.GetInfo(LONG_TYPE, 1, &name, &type, &count), TREL_OK);
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(m.GetInfo("a", &type, &count), TREL_OK);
    EXPECT_EQ(type, BOOL_TYPE);
    // The name is returned once per stored value, so a field with two values appears twice.
    EXPECT_EQ(m.FieldNamesWithPrefix("b"), (std::vector<std::string>{"b", "b"}));
}

TEST(TrelMessage, CopiesAreDeep)
{
    Message inner(42);
    inner.addString("t", "x");
    Message m;
    m.addMessage("in", &inner);
    Value v = Value::fromString("abc");
    m.addScalar("v", &v);
    Message copy = m;
    // After this the nested message and the scalar exist only in the copy, whose contents are read
    // next.
    m.MakeEmpty();
    Message out;
    ASSERT_EQ(copy.FindMessage("in", &out), TREL_OK);
    EXPECT_EQ(out.what, 42u);
    const char* t;
    ASSERT_EQ(out.FindString("t", &t), TREL_OK);
    EXPECT_STREQ(t, "x");
    // Finding a nested message into its own parent must not read freed memory.
    ASSERT_EQ(copy.FindMessage("in", &copy), TREL_OK);
    EXPECT_EQ(copy.what, 42u);
}

TEST(TrelValue, Conversions)
{
    EXPECT_TRUE(Value::fromString("").AsBool());
    EXPECT_FALSE(Value::fromString("0").AsBool());
    EXPECT_FALSE(Value::fromString("false").AsBool());
    // The text is compared with its case: "false" counts as false, but "False" is just another
    // text and counts as true.
    EXPECT_TRUE(Value::fromString("False").AsBool());

    Value f(2.5f);
    EXPECT_STREQ(f.ToString(), "2.500000");
    EXPECT_EQ(std::u16string(f.ToWideString()), u"2.500000");
    // Conversion to an integer cuts the fraction off, so 2.5 gives 2, and AsChar answers the
    // number 2 and not the digit '2'.
    EXPECT_EQ(f.AsLong(), 2);
    EXPECT_EQ(f.AsChar(), 2);

    Value t = Value::fromString("1.50");
    // Changing the type keeps the text that was there: it reads back as "1.50" and not as a newly
    // printed "1.500000", while AsDouble gives 1.5.
    t.ChangeType(Value::FLOAT);
    EXPECT_STREQ(t.ToString(), "1.50");
    EXPECT_DOUBLE_EQ(t.AsDouble(), 1.5);

    Value d(0.0);
    // Wide text set into a double is read as a whole number, so "7.9" gives 7.0. The narrow setter
    // below keeps the fraction and gives 7.9.
    d.SetWString(u"7.9");
    EXPECT_DOUBLE_EQ(d.AsDouble(), 7.0);
    d.SetString("7.9");
    EXPECT_DOUBLE_EQ(d.AsDouble(), 7.9);

    Value s = Value::fromString("x");
    // Setters convert to the kind the value already has: a string stores the word "true", and the
    // char value further down stores the character '1'.
    s.SetBool(true);
    EXPECT_STREQ(s.ToString(), "true");

    Value w = Value::fromWString(u"");
    // Assign takes over the content but not the kind, so the receiver stays a wide string and
    // "abc" is converted.
    w.Assign(Value::fromString("abc"));
    EXPECT_EQ(w.Kind(), Value::WSTRING);
    EXPECT_EQ(std::u16string(w.ToWideString()), u"abc");

    Value c('A');
    c.SetBool(true);
    EXPECT_EQ(c.AsChar(), '1');
    Value p(static_cast<void*>(nullptr));
    // A pointer value stores a whole number, so 3.9 is cut to 3.
    p.SetDouble(3.9);
    EXPECT_EQ(p.AsLong(), 3);
    Value n(int32_t(0));
    n.SetDouble(NAN); // out of range: no undefined behaviour
    EXPECT_EQ(n.AsLong(), INT32_MIN);
    // NaN compares unequal to zero, so it counts as true.
    EXPECT_TRUE(Value(double(NAN)).AsBool());
}

TEST(TrelText, RotatingBuffersAndEncoding)
{
    // ToWide returns a pointer into one of eight buffers used in turn. This call and the seven
    // below fill all eight, so the first text still stands, and the ninth call gets the first
    // buffer again. A result therefore has to be copied before eight more calls.
    const char16_t* first = ToWide("one");
    for (int i = 0; i < 7; ++i)
        ToWide("x");
    EXPECT_EQ(std::u16string(first), u"one");
    EXPECT_EQ(ToWide("ninth"), first);
    // Each undecodable byte becomes its own U+FFFD: 0xFF gives one, and the unfinished sequence
    // 0xE2 0x82 at the end gives two.
    EXPECT_EQ(std::u16string(ToWide("a\xffz\xe2\x82")), u"a\uFFFDz\uFFFD\uFFFD");
    // A surrogate without its partner has no UTF-8 form, so it becomes U+FFFD, which is the three
    // bytes EF BF BD.
    EXPECT_STREQ(ToUtf8(u"\u00e9\xD800"), "\xc3\xa9\xef\xbf\xbd");
    // The ampersand passes through unchanged, while angle brackets and quotes are replaced.
    EXPECT_EQ(std::u16string(HtmlEncode(u"<a & \"b\">")), u"&lt;a & &#34;b&#34;&gt;");
    // Each quote grows to the five units of "&#34;", so 20000 of them would need 100000. The
    // result has to be cut to the limit.
    std::u16string quotes(20000, u'"');
    EXPECT_LE(std::u16string(HtmlEncode(quotes.c_str())).size(), 16376u);
}

TEST(TrelMessage, DebugDumpWritesEveryField)
{
    Trel::Message m(Trel::TypeCode("DUMP"));
    m.addLong("count", 7);
    m.addString("name", "tank");
    Trel::Value v(int32_t(0x01020304));
    m.addScalar("value", &v);
    ::testing::internal::CaptureStdout();
    m.PrintToStream();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\twhat: " + std::to_string(int32_t(Trel::TypeCode("DUMP"))) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\t\"count\": 7\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\t\"name\": \"tank\"\n"), std::string::npos) << out;
    // A scalar is a block of bytes: its kind (LONG, 4), then the payload, low byte first.
    EXPECT_NE(out.find("\t\"value\": 0x4 0x0 0x0 0x0 0x4 0x3 0x2 0x1 0x0 0x0 0x0 0x0 \n"), std::string::npos) << out;
}

TEST(TrelValue, WideTextFormsKeepTheirOwnLimitAndConvertThroughTheToolkit)
{
    // 1e60 prints 68 characters with six decimals: the narrow form keeps 48, the wide one 49.
    Trel::Value big(1e60);
    EXPECT_EQ(std::string(big.ToString()).size(), 48u);
    EXPECT_EQ(std::u16string(big.ToWideString()).size(), 49u);
    EXPECT_EQ(std::u16string(Trel::Value(int32_t(-12)).ToWideString()), u"-12");
    EXPECT_EQ(std::u16string(Trel::Value(true).ToWideString()), u"true");

    // Text conversions are the toolkit's: cut at 16383 units.
    std::string longText(20000, 'a');
    // The narrow text is kept at its full 20000 characters; the cut to 16383 happens when it is
    // converted to wide text.
    Trel::Value narrow = Trel::Value::fromString(longText.c_str());
    EXPECT_EQ(std::u16string(narrow.ToWideString()).size(), 16383u);
}
