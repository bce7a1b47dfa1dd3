#pragma once
// The running test's name as one part of a file name. A parameterised test is called "Name/3":
// used as it stands it makes a folder below the test's own, and removing that leaves the
// test's folder behind in the temporary directory.
#include <gtest/gtest.h>

#include <string>

inline std::string testFileNamePart()
{
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}
