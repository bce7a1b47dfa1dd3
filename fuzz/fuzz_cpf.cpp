// CPF layout files of the offline build: any text gives a tree or null, never a read past its end;
// every name ends inside its field and the lists end.
// fuzz-libs: vy7_client
#include "world/cpf.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CpfCP* cp = cpfParse(reinterpret_cast<const char*>(data), size);
    if (!cp)
        return 0;
    auto ends = [](const char* field, size_t n) {
        if (!std::memchr(field, 0, n))
            __builtin_trap();
    };
    ends(cp->name, sizeof cp->name);
    ends(cp->filename, sizeof cp->filename);
    if (cp->next)
        __builtin_trap();
    for (const CpfFacility* f = cp->facilities; f; f = f->next) {
        ends(f->name, sizeof f->name);
        for (const CpfBuilding* b = f->buildings; b; b = b->next) {
            ends(b->filename, sizeof b->filename);
            for (const CpfLink* k = b->links; k; k = k->next)
                ends(k->name, sizeof k->name);
        }
    }
    cpfFree(cp);
    return 0;
}
