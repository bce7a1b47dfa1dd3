// Log service: every runtime message goes to the one installed callback.
#include "skeletal/tsn_local.h"

#include <atomic>

namespace {
// A null function means no callback is installed, and tsnLog then returns before it formats
// anything.
std::atomic<tsnLogFunction*> gFunction{nullptr};
std::atomic<void*> gUserData{nullptr};
} // namespace

void tsnSetLogCallback(const LogCallback* callback)
{
    // User data is stored before the function, so a thread whose acquire load sees the new
    // function also sees this user data or a later one. A null argument clears both halves.
    gUserData.store(callback ? callback->UserData : nullptr, std::memory_order_release);
    gFunction.store(callback ? callback->Function : nullptr, std::memory_order_release);
}

void tsnGetLogCallback(LogCallback* result)
{
    if (!result)
        return;
    result->Function = gFunction.load(std::memory_order_acquire);
    result->UserData = gUserData.load(std::memory_order_acquire);
}

void tsnLog(tsnLogMessageType type, tsnLogMessageOrigin origin, const char* sourceFile, int32_t sourceLine,
            const char* format, ...)
{
    if (type == tsnLogMessageType::Ignored)
        return;
    tsnLogFunction* function = gFunction.load(std::memory_order_acquire);
    if (!function)
        return;
    // The prefix takes its room in the buffer but reaches nobody: the callback gets file and line apart.
    char buffer[1024];
    // The returned length becomes both the offset of the message and the amount taken off its
    // room: a 20-character prefix leaves 1004 of the 1024 bytes.
    uint32_t prefix = tsnFormatString(sizeof buffer, buffer, "%s(%d): ", sourceFile, sourceLine);
    va_list args;
    va_start(args, format);
    tsnFormatStringList(uint32_t(sizeof buffer) - prefix, buffer + prefix, format, args);
    va_end(args);
    function(int32_t(type), int32_t(origin), sourceFile, sourceLine, buffer + prefix,
             gUserData.load(std::memory_order_acquire));
}

const char* tsnLogMessageTypeName(int32_t type)
{
    static const char* const names[] = {"Ignored", "Note", "Warning", "Error"};
    // The callback receives the type as a plain integer, so a value outside the table, such as 4,
    // has to map to a fallback name and not index past the end.
    return type >= 0 && type < 4 ? names[type] : "UnknownMessageType";
}

const char* tsnLogMessageOriginName(int32_t origin)
{
    // The position in this table is the origin's number, from 0 for NotImplemented to 75 for
    // BlendGraph, so a name inserted in the middle shifts each one after it.
    static const char* const names[] = {
        "NotImplemented", "Application", "Win32Subsystem", "Win64Subsystem", "WinXXSubsystem", "MacOSSubsystem",
        "ANSISubsystem", "NACLSubsystem", "GamecubeSubsystem", "PS2Subsystem", "PSPSubsystem", "PS3Subsystem",
        "XboxSubsystem", "XenonSubsystem", "N3DSSubsystem", "WiiSubsystem", "WiiUSubsystem", "DurangoSubsystem",
        "PS4Subsystem", "SalsaSubsystem", "StadiaSubsystem", "ScarlettSubsystem", "MAXSubsystem", "MayaSubsystem",
        "XSISubsystem", "ModoSubsystem", "LightwaveSubsystem", "FbxSubsystem", "FileWriting", "FileReading",
        "Exporter", "Compressor", "String", "StringTable", "VertexLayout", "Mesh", "Property", "Skeleton",
        "Animation", "SetupGraph", "Texture", "BSpline", "Hash", "Linker", "Instantiator", "DataType", "NameMap",
        "Material", "Model", "StackAllocator", "FixedAllocator", "Scene", "TrackMask", "LocalPose", "WorldPose",
        "NameLibrary", "Control", "MeshBinding", "Math", "Version", "Memory", "Deformer", "Voxel", "Bitmap", "IK",
        "Curve", "TrackGroup", "ThreadSafety", "Quantize", "BlendDag", "Assertion", "ArenaAllocator",
        "FileOperation", "Camera", "Profiler", "BlendGraph"};
    // Ties the table length to the bound in the return below; adding a name stops the build until
    // both numbers are updated.
    static_assert(sizeof names / sizeof names[0] == 76);
    return origin >= 0 && origin < 76 ? names[origin] : "UnknownMessageOrigin";
}
