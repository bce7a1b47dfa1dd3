/*
 * Checks that locFormatChat hands out one lasting key string per family and entry, that it returns
 * null for family numbers outside the range, and that locFreeChain can walk and release a
 * malloc-built list linked through its first member.
 */
#include "core/loc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(Loc, KeysAreBuiltOnceAndStay)
{
    struct Case {
        int family;
        uint32_t entry;
        const char* key;
    } cases[] = {{0, 0, "loc.ui.0"},        {3, 17, "loc.host.17"},       {0, 4294967295u, "loc.ui.4294967295"},
                 {5, 1, "loc.english.1"},   {2, 12, "loc.function.12"},   {4, 99, "loc.mspawn.99"},
                 {1, 7, "loc.iac.7"}};
    for (const Case& c : cases)
        EXPECT_STREQ(locFormatChat(c.family, c.entry), c.key);
    const char* first = locFormatChat(0, 0);
    for (uint32_t i = 1; i < 5000; ++i) // growth of the cache must not move earlier keys
        locFormatChat(1, i);
    // Compares addresses, not text: a pointer taken before 4,999 further keys were made must still
    // be the one returned for the same pair.
    EXPECT_EQ(locFormatChat(0, 0), first);
    EXPECT_STREQ(first, "loc.ui.0");
    EXPECT_EQ(locFormatChat(6, 1), nullptr);
    EXPECT_EQ(locFormatChat(-1, 1), nullptr);
    EXPECT_STREQ(locKindName(4), "mspawn");
    EXPECT_EQ(locKindName(6), nullptr);
}

TEST(Loc, FreeChain)
{
    struct Node {
        Node* next;
        int payload;
    };
    Node* head = nullptr;
    for (int i = 0; i < 3; ++i) {
        auto* n = static_cast<Node*>(malloc(sizeof(Node)));
        n->next = head;
        n->payload = i;
        head = n;
    }
    locFreeChain(head); // the sanitizer reports a leak or a double free
    locFreeChain(nullptr);
}
