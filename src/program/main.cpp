#include "app/app.h"
#include "platform/plat_process.h"

int main(int argc, char** argv)
{
    platSetArgs(argc, argv);
    return WinMain(nullptr, nullptr, platGetCommandLine(), 1);
}
