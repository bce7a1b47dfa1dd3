// A stand-in game client for the launch tests: writes its working folder and each argument, one
// a line, to the file named by $STUB_RECORD, and carries a version note as the real one does.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#define STUB_TEXT(x) #x
#define STUB_STRING(x) STUB_TEXT(x)
asm(".pushsection .note.vy7.version,\"a\",@note\n"
    ".balign 4\n"
    ".long 4\n"
    ".long 2f - 1f\n"
    ".long 1\n"
    ".asciz \"VY7\"\n"
    "1: .short 0x0409\n"
    ".short 0x04B0\n"
    ".asciz \"" STUB_STRING(STUB_VERSION) "\"\n"
    "2: .balign 4\n"
    ".popsection\n");

int main(int argc, char** argv)
{
    const char* record = getenv("STUB_RECORD");
    if (!record)
        return 2;
    FILE* f = fopen(record, "a");
    if (!f)
        return 3;
    char cwd[PATH_MAX] = {};
    fprintf(f, "cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    for (int i = 0; i < argc; ++i)
        fprintf(f, "arg=%s\n", argv[i]);
    fprintf(f, "end\n");
    fclose(f);
    return 0;
}
