"""Which test files unity_groups.py lets share a translation unit."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import unity_groups  # noqa: E402


def clash(a, b):
    return unity_groups.clash(unity_groups.Scan(a), unity_groups.Scan(b))


HELPER = "namespace {\nstd::string hex(const std::string& s)\n{\n    return s;\n}\n} // namespace\n"


class Clashes(unittest.TestCase):
    # (what, file a, file b, whether they must be kept apart)
    CASES = [
        ("a helper another file calls by the same name", HELPER,
         'TEST(B, X) { EXPECT_EQ(hex("1"), "1"); }', True),
        ("a helper no other file names", HELPER, 'TEST(B, X) { EXPECT_EQ(toHex("1"), "1"); }', False),
        ("a member of the same name", HELPER, "TEST(B, X) { Codec c; c.hex(); p->hex(); }", False),
        ("a qualified name", HELPER, "TEST(B, X) { codec::hex(1); }", False),
        ("the same file-scope struct", "struct Row {\n int a;\n};\n", "struct Row {\n int b;\n} rows[] = {{1}};\n", True),
        ("structs local to tests", "TEST(A, X) { struct Row { int a; } rows[] = {{1}}; }",
         "TEST(B, X) { struct Row { int b; } rows[] = {{1}}; }", False),
        ("a macro another file uses", "#define CHECK(c) \\\n    EXPECT_TRUE(c)\n", "TEST(B, X) { CHECK(f()); }", True),
        ("the same macro defined in both, used only by a header", "#define MODULE \"a\"\n#include \"log.h\"\n",
         "#define MODULE \"b\"\n#include \"log.h\"\n", True),
        ("a name a macro body uses", "static int twice(int v) { return 2 * v; }\n",
         "#define TWICE(v) twice(v)\nTEST(B, X) { }", True),
        ("a using directive in one file only", "using namespace Trel;\n", "TEST(B, X) { }", True),
        ("the same using directive", "using namespace Trel;\nTEST(A, X) { }", "using namespace Trel;\nTEST(B, X) { }", False),
        ("the same using declaration", "using nurltest::LogWatch;\nTEST(A, X) { LogWatch w; }",
         "using nurltest::LogWatch;\nTEST(B, X) { LogWatch w; }", False),
        ("a using declaration the other file qualifies", "using testing::internal::CaptureStderr;\n",
         "TEST(B, X) { testing::internal::CaptureStderr(); }", False),
        ("a using declaration of another entity", "using nurltest::LogWatch;\n",
         "using other::LogWatch;\nTEST(B, X) { LogWatch w; }", True),
        ("the same alias", "using Bytes = std::vector<uint8_t>;\n", "using Bytes = std::vector<uint8_t>;\n", False),
        ("another type under the same alias", "using Bytes = std::vector<uint8_t>;\n",
         "using Bytes = std::string;\nTEST(B, X) { Bytes b; }", True),
        ("an enumerator", "enum Kind { Red, Green = 3 };\n", "TEST(B, X) { int g = Green; }", True),
        ("the first enumerator", "enum Kind { Red, Green = 3 };\n", "TEST(B, X) { int r = Red; }", True),
        ("a variable declared with its struct", "struct Counter {\n    int n;\n} g_counter;\n",
         "TEST(B, X) { g_counter.n++; }", True),
        ("a scoped enumeration's enumerator", "enum class Kind { Red, Green };\n", "TEST(B, X) { int g = Green; }", False),
        ("a class after a default argument", "void login(int user = 0) { }\nclass AuthTest : public testing::Test { };\n",
         "TEST_F(AuthTest, X) { }", True),
        ("a lambda's parameter in a macro's arguments",
         "INSTANTIATE_TEST_SUITE_P(All, P, testing::Values(1), [](const testing::TestParamInfo<int>& info) { return 1; });\n",
         "TEST(B, X) { int info = 0; }", False),
        ("a second declarator", "static const int kCount = 3, kOther = 4;\n", "TEST(B, X) { f(kOther); }", True),
        ("a function of an extern \"C\" block", 'extern "C" {\nint entry(int size);\n}\n',
         "TEST(B, X) { entry(1); }", True),
        ("the locals of an extern \"C\" function", 'extern "C" int entry(int size)\n{\n    int i = size;\n    return i;\n}\n',
         "TEST(B, X) { int i = 0; f(size, i); }", False),
        ("an extern \"C\" function's name", 'extern "C" int entry(int size)\n{\n    return size;\n}\n',
         "TEST(B, X) { entry(1); }", True),
        ("a template helper", "template <typename T>\nT at(const uint8_t* p) { return T(); }\n",
         "TEST(B, X) { EXPECT_EQ(at<int>(p), 1); }", True),
        ("a template helper's name as a member", "template <typename T>\nT at(const uint8_t* p) { return T(); }\n",
         "TEST(B, X) { v.at(1); }", False),
        ("a function pointer typedef", "typedef int (*Receiver)(int);\n", "TEST(B, X) { Receiver r = nullptr; }", True),
        ("a helper returning a nested template", "std::vector<std::pair<int, int>> spans(int t) { return {}; }\n",
         "TEST(B, X) { spans(1); }", True),
        ("a variable behind an attribute", "[[maybe_unused]] static int g_count = 0;\n", "TEST(B, X) { g_count++; }", True),
        ("a variable behind alignas", "alignas(16) static float g_buf[4];\n", "TEST(B, X) { g_buf[0] = 1; }", True),
        ("a function behind __attribute__", "__attribute__((unused)) static int unusedHelper(int v) { return v; }\n",
         "TEST(B, X) { unusedHelper(1); }", True),
        ("the type of a variable declared without a value", "static std::string g_name;\n",
         "TEST(B, X) { std::string s; }", False),
        ("a template helper with a nested default", "template <typename T, typename U = std::vector<T>>\nU wrap(T t) { return {t}; }\n",
         "TEST(B, X) { wrap(1); }", True),
        ("the same operator", "bool operator==(const P& a, const P& b) { return true; }\n",
         "bool operator==(const Q& a, const Q& b) { return true; }\n", True),
        ("a variable in a named namespace", "namespace chartest {\nint g_count = 0;\n}\n", "TEST(B, X) { g_count++; }", True),
        ("a name in a string or a comment", HELPER, 'TEST(B, X) { puts("hex"); } // hex', False),
        ("a name in a raw string", HELPER, 'TEST(B, X) { puts(R"(hex)"); }', False),
        ("a namespace alias used alike", "namespace fs = std::filesystem;\n", "namespace fs = std::filesystem;\nTEST(B, X) { fs::path p; }", False),
        ("a namespace alias of another namespace", "namespace fs = std::filesystem;\n", "TEST(B, X) { fs::path p; }", True),
    ]

    def test_cases(self):
        for what, a, b, apart in self.CASES:
            with self.subTest(what):
                self.assertEqual(clash(a, b), apart)
                self.assertEqual(clash(b, a), apart)

    def test_declaration_not_understood_counts_every_name(self):
        scan = unity_groups.Scan("static auto (weird) + thing;\n")
        self.assertIn("weird", scan.names)
        self.assertIn("thing", scan.names)


class Groups(unittest.TestCase):
    def run_groups(self, limit, files):
        with tempfile.TemporaryDirectory() as d:
            paths = []
            for name, text in files.items():
                path = os.path.join(d, name)
                with open(path, "w") as f:
                    f.write(text)
                if not name.endswith(".h"):
                    paths.append(path)
            out = subprocess.run([sys.executable, unity_groups.__file__, str(limit)] + paths,
                                 check=True, capture_output=True, text=True).stdout
            groups = {}
            for line in out.splitlines():
                group, path = line.split(" ", 1)
                groups.setdefault(group, []).append(os.path.basename(path))
            return sorted(sorted(g) for g in groups.values())

    def test_clashing_files_are_kept_apart_and_groups_are_bounded(self):
        files = {
            "a_test.cpp": HELPER,
            "b_test.cpp": 'TEST(B, X) { hex("1"); }',
            "c_test.cpp": "TEST(C, X) { }",
            "d_test.cpp": "TEST(D, X) { }",
            "e_test.cpp": "TEST(E, X) { }",
        }
        self.assertEqual(self.run_groups(3, files), [["a_test.cpp", "c_test.cpp", "d_test.cpp"], ["b_test.cpp", "e_test.cpp"]])

    def test_files_reaching_a_troublesome_system_header_group_only_with_each_other(self):
        # a.cpp reaches mozjs through a header of ours, c.cpp X11 directly; b.cpp and d.cpp neither.
        files = {
            "script.h": "#pragma once\n#include <jsapi.h>\n",
            "a.cpp": '#include "script.h"\nint a() { return 1; }\n',
            "b.cpp": "#include <vector>\nint b() { return 2; }\n",
            "c.cpp": "#include <X11/Xlib.h>\nint c() { return 3; }\n",
            "d.cpp": "int d() { return 4; }\n",
            "e.cpp": '#include "script.h"\nint e() { return 5; }\n',
        }
        self.assertEqual(self.run_groups(8, files), [["a.cpp", "e.cpp"], ["b.cpp", "d.cpp"]])

    def test_a_file_that_fits_nowhere_is_compiled_alone(self):
        files = {"a_test.cpp": HELPER, "b_test.cpp": 'TEST(B, X) { hex("1"); }'}
        self.assertEqual(self.run_groups(8, files), [])


if __name__ == "__main__":
    unittest.main()
