/*
 * Answers a survey request from the server with one fixed-size record of the machine's memory,
 * processor and OpenGL abilities. RegisterSurveyCallbacks must run first, since it stores the
 * reply callback that SendSystemSurvey sends with. SendSystemSurvey skips the request's payload,
 * fills a zeroed record part by part and passes it on; PackSurveyRecord then copies it into the
 * message. A part that can't be read stays 0 and the record is still sent. The cpuid, OpenGL query
 * and send calls go through the function table of surveySystem.
 */
#include "survey.h"

#include "auth_session.h"

#include "nurl/dms.h"
#include "nurl/nurl_pack.h"
#include "platform/plat_memory.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cpuid.h>
#include <x86intrin.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// PackSurveyRecord copies the structure's bytes as they lie in memory, so the byte order of the
// machine becomes that of the message.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the record is written in memory order");

// A row's index is also its bit in the record's extensionBits, so the order is part of the
// record's format: inserting or moving a row changes the meaning of the bits after it.
// GL_ARB_texture_compression is row 7, bit 7 of byte 0, and GL_ARB_point_parameters is row 9, bit
// 1 of byte 1. ReadOpenGLInfo sets `present` for the names the driver lists.
KnownGlExtension knownGlExtensions[KnownGlExtensionCount] = {
    {"GL_ARB_imaging", false}, {"GL_ARB_multitexture", false}, {"GL_ARB_texture_mirrored_repeat", false},
    {"GL_ARB_transpose_matrix", false}, {"GL_ARB_multisample", false}, {"GL_ARB_texture_env_add", false},
    {"GL_ARB_texture_cube_map", false}, {"GL_ARB_texture_compression", false},
    {"GL_ARB_texture_border_clamp", false}, {"GL_ARB_point_parameters", false},
    {"GL_ARB_matrix_palette", false}, {"GL_ARB_texture_env_combine", false},
    {"GL_ARB_texture_env_crossbar", false}, {"GL_ARB_texture_env_dot3", false},
    {"GL_EXT_vertex_array", false}, {"GL_EXT_polygon_offset", false}, {"GL_EXT_blend_logic_op", false},
    {"GL_EXT_texture", false}, {"GL_EXT_copy_texture", false}, {"GL_EXT_subtexture", false},
    {"GL_EXT_texture_object", false}, {"GL_EXT_texture3D", false}, {"GL_EXT_abgr", false},
    {"GL_EXT_bgra", false}, {"GL_EXT_texture_env_combine", false}, {"GL_EXT_texture_env_add", false},
    {"GL_EXT_packed_pixels", false}, {"GL_EXT_rescale_normal", false},
    {"GL_EXT_separate_specular_color", false}, {"GL_SGIS_texture_edge_clamp", false},
    {"GL_SGIS_texture_lod", false}, {"GL_EXT_clip_volume_hint", false}, {"GL_EXT_draw_range_elements", false},
    {"GL_EXT_color_table", false}, {"GL_EXT_color_subtable", false}, {"GL_EXT_convolution", false},
    {"GL_HP_convolution_border_modes", false}, {"GL_SGI_color_matrix", false}, {"GL_EXT_histogram", false},
    {"GL_EXT_blend_color", false}, {"GL_EXT_blend_minmax", false}, {"GL_EXT_blend_subtract", false},
    {"GL_EXT_compiled_vertex_array", false}, {"GL_ARB_depth_texture", false},
    {"GL_ARB_fragment_program", false}, {"GL_ARB_shadow", false}, {"GL_ARB_shadow_funcs", false},
    {"GL_ARB_shadow_ambient", false}, {"GL_ARB_vertex_blend", false}, {"GL_ARB_vertex_program", false},
    {"GL_ARB_window_pos", false}, {"GL_ARB_vertex_buffer_object", false},
    {"GL_EXT_blend_func_separate", false}, {"GL_EXT_fog_coord", false}, {"GL_EXT_multi_draw_arrays", false},
    {"GL_EXT_point_parameters", false}, {"GL_EXT_secondary_color", false}, {"GL_EXT_stencil_wrap", false},
    {"GL_EXT_texgen_reflection", false}, {"GL_EXT_texture_compression_s3tc", false},
    {"GL_EXT_texture_cube_map", false}, {"GL_EXT_texture_edge_clamp", false},
    {"GL_EXT_texture_env_dot3", false}, {"GL_EXT_texture_filter_anisotropic", false},
    {"GL_EXT_texture_lod", false}, {"GL_EXT_texture_lod_bias", false}, {"GL_EXT_texture_rectangle", false},
    {"GL_EXT_vertex_shader", false}, {"GL_EXT_paletted_texture", false},
    {"GL_EXT_shared_texture_palette", false}, {"GL_SGIS_texture_border_clamp", false},
    {"GL_SGIS_generate_mipmap", false}, {"GL_SGIS_multitexture", false}, {"GL_SGIS_texture_filter4", false},
    {"GL_SGI_color_table", false}, {"GL_SGIS_pixel_texture", false}, {"GL_SGIX_pixel_texture", false},
    {"GL_SGIS_texture4D", false}, {"GL_SGI_texture_color_table", false}, {"GL_EXT_cmyka", false},
    {"GL_SGIS_detail_texture", false}, {"GL_SGIS_sharpen_texture", false}, {"GL_SGIS_multisample", false},
    {"GL_EXT_misc_attribute", false}, {"GL_SGIX_clipmap", false}, {"GL_SGIX_shadow", false},
    {"GL_SGIX_interlace", false}, {"GL_SGIX_pixel_tiles", false}, {"GL_SGIS_texture_select", false},
    {"GL_SGIX_sprite", false}, {"GL_SGIX_texture_multi_buffer", false}, {"GL_SGIX_instruments", false},
    {"GL_SGIX_texture_scale_bias", false}, {"GL_SGIX_framezoom", false}, {"GL_SGIX_tag_sample_buffer", false},
    {"GL_FfdMaskSGIX", false}, {"GL_SGIX_polynomial_ffd", false}, {"GL_SGIX_reference_plane", false},
    {"GL_SGIX_flush_raster", false}, {"GL_SGIX_depth_texture", false}, {"GL_SGIS_fog_function", false},
    {"GL_SGIX_fog_offset", false}, {"GL_HP_image_transform", false}, {"GL_INGR_palette_buffer", false},
    {"GL_SGIX_texture_add_env", false}, {"GL_PGI_vertex_hints", false}, {"GL_PGI_misc_hints", false},
    {"GL_SGIX_list_priority", false}, {"GL_SGIX_ir_instrument1", false},
    {"GL_SGIX_calligraphic_fragment", false}, {"GL_SGIX_texture_lod_bias", false},
    {"GL_SGIX_shadow_ambient", false}, {"GL_EXT_index_texture", false}, {"GL_EXT_index_material", false},
    {"GL_EXT_index_func", false}, {"GL_EXT_index_array_formats", false}, {"GL_EXT_cull_vertex", false},
    {"GL_SGIX_ycrcb", false}, {"GL_SGIX_fragment_lighting", false}, {"GL_IBM_rasterpos_clip", false},
    {"GL_HP_texture_lighting", false}, {"GL_WIN_phong_shading", false}, {"GL_WIN_specular_fog", false},
    {"GL_EXT_light_texture", false}, {"GL_SGIX_blend_alpha_minmax", false}, {"GL_SGIX_async", false},
    {"GL_SGIX_async_pixel", false}, {"GL_SGIX_async_histogram", false}, {"GL_INTEL_texture_scissor", false},
    {"GL_INTEL_parallel_arrays", false}, {"GL_HP_occlusion_test", false}, {"GL_EXT_pixel_transform", false},
    {"GL_EXT_pixel_transform_color_table", false}, {"GL_EXT_texture_perturb_normal", false},
    {"GL_REND_screen_coordinates", false}, {"GL_EXT_coordinate_frame", false},
    {"GL_APPLE_specular_vector", false}, {"GL_APPLE_transform_hint", false}, {"GL_SGIX_fog_scale", false},
    {"GL_SUNX_constant_data", false}, {"GL_SUN_global_alpha", false}, {"GL_SUN_triangle_list", false},
    {"GL_SUN_vertex", false}, {"GL_INGR_color_clamp", false}, {"GL_INGR_interlace_read", false},
    {"GL_EXT_422_pixels", false}, {"GL_NV_texgen_reflection", false},
    {"GL_SUN_convolution_border_modes", false}, {"GL_EXT_vertex_weighting", false},
    {"GL_NV_light_max_exponent", false}, {"GL_NV_vertex_array_range", false},
    {"GL_NV_register_combiners", false}, {"GL_NV_fog_distance", false}, {"GL_NV_texgen_emboss", false},
    {"GL_NV_blend_square", false}, {"GL_NV_texture_env_combine4", false}, {"GL_MESA_resize_buffers", false},
    {"GL_MESA_window_pos", false}, {"GL_IBM_cull_vertex", false}, {"GL_IBM_multimode_draw_arrays", false},
    {"GL_IBM_vertex_array_lists", false}, {"GL_SGIX_subsample", false}, {"GL_SGIX_ycrcb_subsample", false},
    {"GL_SGIX_ycrcba", false}, {"GL_SGI_depth_pass_instrument", false},
    {"GL_3DFX_texture_compression_FXT1", false}, {"GL_3DFX_multisample", false}, {"GL_3DFX_tbuffer", false},
    {"GL_EXT_multisample", false}, {"GL_SGIX_vertex_preclip", false}, {"GL_SGIX_convolution_accuracy", false},
    {"GL_SGIX_resample", false}, {"GL_SGIS_point_line_texgen", false}, {"GL_SGIS_texture_color_mask", false},
    {"GL_SGIX_igloo_interface", false}, {"GL_NV_fence", false}, {"GL_NV_evaluators", false},
    {"GL_NV_packed_depth_stencil", false}, {"GL_NV_register_combiners2", false},
    {"GL_NV_texture_compression_vtc", false}, {"GL_NV_texture_rectangle", false},
    {"GL_NV_texture_shader", false}, {"GL_NV_texture_shader2", false}, {"GL_NV_vertex_array_range2", false},
    {"GL_NV_vertex_program", false}, {"GL_SGIX_texture_coordinate_clamp", false},
    {"GL_SGIX_scalebias_hint", false}, {"GL_WIN_swap_hint", false}, {"GL_ATI_envmap_bumpmap", false},
    {"GL_ATI_fragment_shader", false}, {"GL_ATI_pn_triangles", false}, {"GL_ATI_separate_stencil", false},
    {"GL_ATI_texture_mirror_once", false}, {"GL_ATI_vertex_streams", false},
    {"GL_ATI_vertex_array_object", false}, {"GL_ATI_element_array", false},
    {"GL_ATI_map_object_buffer", false}, {"GL_ATI_vertex_attrib_array_object", false},
    {"GL_ATI_texture_float", false}, {"GL_ATI_draw_buffers", false}, {"GL_ATI_texture_env_combine3", false},
    {"GL_ATIX_texture_env_route", false}, {"GL_ATIX_vertex_shader_output_point_size", false},
    {"GL_NV_copy_depth_to_color", false}, {"GL_NV_depth_clamp", false}, {"GL_NV_occlusion_query", false},
    {"GL_NV_point_sprite", false}, {"GL_NV_texture_shader3", false}, {"GL_NV_vertex_program1_1", false},
    {"GL_NV_multisample_filter_hint", false},
};

namespace {

constexpr int SurveyClass = 199;
constexpr int RequestMethod = 0;
constexpr int ReplyMethod = 1;
constexpr int RecordBits = int(sizeof(SurveyRecord)) * 8;
// Null until RegisterSurveyCallbacks has run; while it is null, SendSystemSurvey gathers the
// record but only logs that it can't reply.
NURL_CALLBACK* g_reply = nullptr;

// Descriptor flags, as the pixel-format summary carries them.
constexpr uint32_t PF_DOUBLEBUFFER = 0x1, PF_STEREO = 0x2, PF_DRAW_TO_WINDOW = 0x4, PF_DRAW_TO_BITMAP = 0x8,
                   PF_SUPPORT_OPENGL = 0x20, PF_GENERIC_FORMAT = 0x40;

// Compares whole names, so GL_EXT_texture isn't taken for present because GL_EXT_texture3D is.
// Gives -1 for a name the table lacks.
int extensionRow(const std::string& name)
{
    for (int i = 0; i < KnownGlExtensionCount; ++i)
        if (name == knownGlExtensions[i].name)
            return i;
    return -1;
}

// Used for the log only; the record carries the numeric code.
const char* compressedName(uint32_t code)
{
    switch (code) {
    case 0x83F0: return "DXT1 - RGB ";
    case 0x83F1: return "DXT1 - RGBA";
    case 0x83F2: return "DXT3 - RGBA";
    case 0x83F3: return "DXT5 - RGBA";
    default: return "Unknown!";
    }
}

// The descriptor of one GLX frame-buffer config, in the summary's own fields.
SurveyPixelFormat describeConfig(Display* display, GLXFBConfig config)
{
    // An attribute that can't be read counts as 0, because `value` keeps its initial value when
    // the call fails.
    auto get = [&](int attribute) {
        int value = 0;
        glXGetFBConfigAttrib(display, config, attribute, &value);
        return value;
    };
    SurveyPixelFormat d{};
    d.size = 40;
    d.version = 1;
    int drawable = get(GLX_DRAWABLE_TYPE);
    // GLX attributes are translated to descriptor flags. A config that GLX marks as slow becomes a
    // generic format, which ChooseTestPixelFormat passes over in its scan.
    d.flags = PF_SUPPORT_OPENGL | (get(GLX_DOUBLEBUFFER) ? PF_DOUBLEBUFFER : 0) | (get(GLX_STEREO) ? PF_STEREO : 0) |
              ((drawable & GLX_WINDOW_BIT) ? PF_DRAW_TO_WINDOW : 0) | ((drawable & GLX_PIXMAP_BIT) ? PF_DRAW_TO_BITMAP : 0) |
              (get(GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG ? PF_GENERIC_FORMAT : 0);
    // 0 stands for RGBA and 1 for a palette, as LogPixelFormat prints them.
    d.pixelType = (get(GLX_RENDER_TYPE) & GLX_RGBA_BIT) ? 0 : 1;
    d.colorBits = uint8_t(get(GLX_BUFFER_SIZE));
    d.redBits = uint8_t(get(GLX_RED_SIZE));
    d.greenBits = uint8_t(get(GLX_GREEN_SIZE));
    d.blueBits = uint8_t(get(GLX_BLUE_SIZE));
    d.alphaBits = uint8_t(get(GLX_ALPHA_SIZE));
    d.accumRed = uint8_t(get(GLX_ACCUM_RED_SIZE));
    d.accumGreen = uint8_t(get(GLX_ACCUM_GREEN_SIZE));
    d.accumBlue = uint8_t(get(GLX_ACCUM_BLUE_SIZE));
    d.accumAlpha = uint8_t(get(GLX_ACCUM_ALPHA_SIZE));
    // GLX gives only the four separate accumulation sizes, so the total is their sum.
    d.accumBits = uint8_t(d.accumRed + d.accumGreen + d.accumBlue + d.accumAlpha);
    d.depthBits = uint8_t(get(GLX_DEPTH_SIZE));
    d.stencilBits = uint8_t(get(GLX_STENCIL_SIZE));
    return d;
}

} // namespace

void LogInfo(const char* format, ...)
{
    // vsnprintf cuts a longer message to 2047 characters and still terminates it.
    char line[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished line goes through "%s", so a '%' in a driver's string isn't read as a format
    // again.
    dmsLog(__FILE__, __LINE__, DMS_INFO, "%s", line);
}

// The table is built on the first call, and callers get a reference to that one instance, so an
// entry replaced through it takes effect for the whole survey.
SurveySystem& surveySystem()
{
    static SurveySystem system{
        [](uint32_t function, uint32_t regs[4]) {
            // False for a function above the highest of its range.
            return __get_cpuid(function, &regs[0], &regs[1], &regs[2], &regs[3]) != 0;
        },
        [](uint32_t name) { return reinterpret_cast<const char*>(glGetString(name)); },
        [](uint32_t name, int32_t* values) { glGetIntegerv(name, values); },
        [](int endpoint, NURL_CALLBACK* callback, SurveyRecord* record) {
            return nurlSend(endpoint, callback, record, 0);
        },
    };
    return system;
}

// The reply gets only a packing function and the request only a handler, since this side sends the
// one and receives the other. False when either callback is null or the registration throws.
bool RegisterSurveyCallbacks()
{
    try {
        g_reply = authRegister(SurveyClass, ReplyMethod, PackSurveyRecord, nullptr);
        NURL_CALLBACK* request = authRegister(SurveyClass, RequestMethod, nullptr, SendSystemSurvey);
        return g_reply && request;
    } catch (const std::exception& error) {
        dmsLog(__FILE__, __LINE__, DMS_ASSERT, "%s", error.what());
        return false;
    }
}

// Offsets are counted in bits. The result is the offset after the record, or a negative error, and
// a->bitOffset moves only on success.
int PackSurveyRecord(ACTION_OBJECT* a)
{
    if (a->bitOffset < 0) {
        dmsLog(__FILE__, __LINE__, DMS_ASSERT, "%s invalid bit offset = %d or totalBits = %d", "PACK", a->bitOffset,
               a->bitOffset + RecordBits);
        return -22;
    }
    // The leading 1 selects writing; SendSystemSurvey passes 0 in the same place to read.
    int32_t o = nurlPackBytes(1, a->buffer, a->bitOffset, a->userData, int(sizeof(SurveyRecord)));
    if (o < 0)
        return o;
    return a->bitOffset = o;
}

int SendSystemSurvey(ACTION_OBJECT* a)
{
    // The payload is only read past: a length that runs past it skips to its end.
    int64_t o = a->bitOffset;
    // 64-bit arithmetic keeps the sums below from overflowing the 32-bit offset. For 10 bytes from
    // offset 0 the end is 80: a length of 4 moves to 16 + 32 = 48, while a length of 100 would
    // reach 816 and is held to 80.
    const int64_t end = std::max<int64_t>(int64_t(a->size) * 8, o);
    uint16_t length = 0;
    // With fewer than 16 bits left there is no length to read, and the offset goes to the end.
    if (o >= 0 && o + 16 <= end)
        o = nurlPackUInt16(0, a->buffer, int32_t(o), &length, 16);
    else
        o = end;
    // A negative result is the read's error. It is kept and returned at the end, but the survey is
    // still gathered and sent.
    if (o >= 0)
        o = std::min(o + int64_t(length) * 8, end);

    // Zeroed as a whole, so each part that the steps below can't fill goes out as 0.
    SurveyRecord record{};
    record.one = 1;
    PlatMemoryStatus memory{};
    // When the query fails the block stays all zero. The casts keep the low 32 bits of each value.
    if (platMemoryStatus(&memory)) {
        uint32_t values[8] = {32,
                              memory.loadPercent,
                              uint32_t(memory.totalPhysical),
                              uint32_t(memory.freePhysical),
                              uint32_t(memory.totalPaging),
                              uint32_t(memory.freePaging),
                              uint32_t(memory.totalVirtual),
                              uint32_t(memory.freeVirtual)};
        std::memcpy(record.memory, values, sizeof values);
    }
    ReadCpuFeatures(&record.cpu);
    // No wave mixer here: its block stays 0.
    record.mixerRead = 0;
    // ReadProductVersion returns 0 here, so the second call isn't reached and both version blocks
    // stay zero.
    if (ReadProductVersion("ddraw.dll", &record.ddraw))
        ReadProductVersion("d3dim.dll", &record.d3dim);
    DescribeOpenGL(&record);
    record.one = 1;
    if (g_reply)
        surveySystem().send(a->t, g_reply, &record);
    else
        LogInfo("The survey reply is not registered");
    // On a failed read the object's own offset stays where it was and the caller sees the negative
    // value.
    if (o >= 0)
        a->bitOffset = int32_t(o);
    return int32_t(o);
}

// Works up from leaf 0, which gives the vendor and the highest standard leaf, through leaf 1 to
// the extended leaves, and measures the clock last. If leaf 0 fails or reports no leaf 1, it
// returns early with the remaining fields, the clock included, at 0.
void ReadCpuFeatures(SurveyCpu* cpu)
{
    // The first 12 bytes are left out of the clearing; the vendor words are assigned on both paths
    // below.
    std::memset(reinterpret_cast<uint8_t*>(cpu) + 12, 0, sizeof(SurveyCpu) - 12);
    uint32_t r[4] = {};
    if (!surveySystem().cpuid(0, r)) {
        cpu->vendorEbx = cpu->vendorEdx = cpu->vendorEcx = 0;
        LogInfo("Invalid CPU Features nIDs %u", 0u);
        return;
    }
    // cpuid spells the vendor's name across EBX, EDX and ECX in that order, while r holds EAX,
    // EBX, ECX, EDX; hence the indexes 1, 3, 2.
    cpu->vendorEbx = r[1];
    cpu->vendorEdx = r[3];
    cpu->vendorEcx = r[2];
    if (r[0] < 1) {
        LogInfo("Invalid CPU Features nIDs %u", r[0]);
        return;
    }
    if (surveySystem().cpuid(1, r)) {
        // The fields are stored as cpuid packs them, without adding the extended parts to the base
        // ones. An EAX of 0x000906EA gives stepping 10, model 14, family 6, type 0, extended model
        // 9 and extended family 0.
        cpu->stepping = r[0] & 0xF;
        cpu->model = (r[0] >> 4) & 0xF;
        cpu->family = (r[0] >> 8) & 0xF;
        cpu->type = (r[0] >> 12) & 0x3;
        cpu->extModel = (r[0] >> 16) & 0xF;
        cpu->extFamily = (r[0] >> 20) & 0xFF;
        cpu->brandIndex = r[1] & 0xFF;
        // Kept in cpuid's own unit of 8 bytes: a value of 8 means a line of 64 bytes.
        cpu->clflushSize = (r[1] >> 8) & 0xFF;
        cpu->apicId = (r[1] >> 24) & 0xFF;
        cpu->featuresEdx = r[3];
        cpu->featuresEcx = r[2];
    }
    // Stays 0 when the extended range can't be read, and the loop below then doesn't run.
    uint32_t highest = 0;
    if (surveySystem().cpuid(0x80000000u, r))
        highest = r[0];
    for (uint32_t function = 0x80000002u; function >= 0x80000002u && function <= highest; ++function) {
        if (function > 0x80000006u)
            break; // nothing past the cache fields is recorded
        // One leaf that can't be read leaves its own fields at 0 and doesn't stop the later ones.
        if (!surveySystem().cpuid(function, r))
            continue;
        // Three leaves carry the brand text, 16 bytes each in register order: 0x80000003 fills
        // bytes 16 to 31, and the three together fill 48.
        if (function <= 0x80000004u)
            std::memcpy(cpu->brand + 16 * (function - 0x80000002u), r, 16);
        else if (function == 0x80000006u) {
            // An ECX of 0x01006040 gives a line of 64 bytes, associativity 6 and a size of 256 KB.
            // The associativity is cpuid's code, not the number of ways.
            cpu->l2LineSize = r[2] & 0xFF;
            cpu->l2Associativity = (r[2] >> 12) & 0xF;
            cpu->l2SizeKb = uint16_t(r[2] >> 16);
        }
    }
    cpu->mhz = MeasureCpuMhz();
}

// Divides the time-stamp counter's advance over a busy loop by the monotonic time it took:
// 6,000,000 ticks in 2,000,000 ns give 3000. The thread is busy for the whole loop. The result is
// the counter's rate, which need not equal the core's present speed, and it is 0 when no time
// could be measured.
uint64_t MeasureCpuMhz()
{
    // Real-time where allowed, else a high nice value, for the length of the loop only.
    pthread_t self = pthread_self();
    // The policy and its parameters are saved before any change, so they can be put back after the
    // loop.
    int oldPolicy = 0;
    sched_param oldParam{};
    pthread_getschedparam(self, &oldPolicy, &oldParam);
    // On Linux the nice value belongs to each thread, so giving the thread's id leaves the rest of
    // the process alone.
    pid_t tid = pid_t(syscall(SYS_gettid));
    errno = 0;
    int oldNice = getpriority(PRIO_PROCESS, id_t(tid));
    bool realTime = false, niced = false;
    sched_param high{};
    high.sched_priority = sched_get_priority_max(SCHED_FIFO);
    // Raising the priority usually needs a privilege. When each attempt is refused the loop runs
    // at the ordinary priority, where preemption can disturb the reading more easily.
    if (pthread_setschedparam(self, SCHED_FIFO, &high) == 0)
        realTime = true;
    else if (setpriority(PRIO_PROCESS, id_t(tid), -10) == 0 || setpriority(PRIO_PROCESS, id_t(tid), -5) == 0)
        niced = true;

    float mhz = 0;
    timespec start{}, end{};
    if (clock_gettime(CLOCK_MONOTONIC, &start) == 0) {
        uint64_t tscStart = __rdtsc();
        // Volatile makes the compiler carry out each count; a plain counter with no other use
        // could be optimized away, leaving nothing to time.
        volatile uint32_t count = 0;
        while (count < 2585000u)
            count = count + 1;
        uint64_t tscEnd = __rdtsc();
        clock_gettime(CLOCK_MONOTONIC, &end);
        // The nanosecond difference may be negative and the sum still holds: from 1 s 900,000,000
        // to 2 s 100,000,000 it is 1,000,000,000 - 800,000,000 = 200,000,000.
        int64_t ns = int64_t(end.tv_sec - start.tv_sec) * 1000000000 + (end.tv_nsec - start.tv_nsec);
        // Guards the division; with no time elapsed the result stays 0.
        if (ns > 0)
            mhz = float(1e9 / double(ns) * double(tscEnd - tscStart) / 1e6);
    }

    // Only the change that succeeded is undone, so the network thread doesn't go on at the raised
    // priority.
    if (realTime)
        pthread_setschedparam(self, oldPolicy, &oldParam);
    if (niced)
        setpriority(PRIO_PROCESS, id_t(tid), oldNice);
    return uint64_t(mhz);
}

// Clears the block and reports 0, meaning no version was read; SendSystemSurvey relies on that
// result to decide whether to ask for the second file.
uint32_t ReadProductVersion(const char* file, SurveyVersionBlock* block)
{
    (void)file;
    *block = SurveyVersionBlock{};
    return 0;
}

uint32_t PackGlVersion(const char* text)
{
    if (!text || !*text)
        return 0;
    uint32_t part[4] = {};
    int dots = 0;
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        while (*p >= '0' && *p <= '9')
            part[i] = part[i] * 10 + uint32_t(*p++ - '0');
        // The first character that is neither a digit nor a dot ends the number, so the vendor's
        // text after it is ignored.
        if (*p != '.')
            break;
        ++p;
        // Capped at 3, so a dot after the fourth part still uses the four-part layout.
        dots = std::min(dots + 1, 3);
    }
    switch (dots) {
    case 0: return part[0];
    case 1: return (part[0] << 16) + (part[1] & 0xFFFF);
    case 2: return (part[0] << 24) + ((part[1] & 0xFF) << 16) + (part[2] & 0xFFFF);
    default: return (part[0] << 24) + ((part[1] & 0xFF) << 16) + ((part[2] & 0xFF) << 8) + (part[3] & 0xFF);
    }
}

// Needs a context current on the calling thread, which DescribeOpenGL arranges. Only a missing
// version makes it fail; a missing vendor, renderer or extension list is passed over and its
// fields stay empty.
bool ReadOpenGLInfo(SurveyRecord* record)
{
    SurveySystem& gl = surveySystem();
    if (const char* vendor = gl.glString(GL_VENDOR)) {
        // strncpy fills a shorter text up with zeros. A text as long as the field or longer leaves
        // no terminator, so the field has to be read by its size.
        std::strncpy(record->vendor, vendor, sizeof record->vendor);
        LogInfo("Vendor:    %s", vendor);
    } else
        LogInfo("No OGL Vendor available");
    const char* version = gl.glString(GL_VERSION);
    if (!version) {
        LogInfo("OpenGL version %d.%d or better is required", 1, 1);
        return false;
    }
    record->glVersion = PackGlVersion(version);
    LogInfo("Version:   %s [%u]", version, record->glVersion);
    const char* renderer = gl.glString(GL_RENDERER);
    LogInfo("Renderer:  %s", renderer ? renderer : "");
    if (renderer)
        std::strncpy(record->renderer, renderer, sizeof record->renderer);

    // The count and the bits are reset together so that they describe this driver's list alone.
    record->extensionCount = 0;
    std::memset(record->extensionBits, 0, sizeof record->extensionBits);
    if (const char* extensions = gl.glString(GL_EXTENSIONS)) {
        std::string all(extensions);
        size_t at = 0;
        while (at < all.size()) {
            // Names are separated by single spaces. Two spaces in a row yield an empty name, which
            // matches no row and is skipped.
            size_t end = all.find(' ', at);
            if (end == std::string::npos)
                end = all.size();
            int row = extensionRow(all.substr(at, end - at));
            // Extensions outside the table are neither counted nor logged, so the count covers
            // known names only.
            if (row >= 0) {
                LogInfo(" + %s is available", knownGlExtensions[row].name);
                knownGlExtensions[row].present = true;
                ++record->extensionCount;
                // Row 9 sets 0x02 in byte 1, since 9 / 8 is 1 and 9 % 8 is 1.
                record->extensionBits[row / 8] |= uint8_t(1u << (row % 8));
            }
            at = end + 1;
        }
        LogInfo(" upto %d extensions available", int(record->extensionCount));
    } else
        LogInfo("No GL_EXTENSIONS data to parse");

    // Both names must stay in the table: extensionRow gives -1 for one it lacks, and the result is
    // used as an index unchecked.
    if (knownGlExtensions[extensionRow("GL_ARB_texture_compression")].present &&
        knownGlExtensions[extensionRow("GL_EXT_texture_compression_s3tc")].present) {
        // Stays 0 if the driver doesn't answer the query, and the formats are then skipped.
        int32_t count = 0;
        gl.glIntegers(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
        LogInfo("Number of compressed texture formats supported: %d", count);
        if (count > 0) {
            // The driver writes all of them; a count beyond reason is not believed.
            std::vector<int32_t> codes(size_t(std::min(count, 4096)) + 1024);
            gl.glIntegers(GL_COMPRESSED_TEXTURE_FORMATS, codes.data());
            // The record keeps only the first 8 codes. With 12 formats all 12 are logged, 8 are
            // stored and compressedCount is 8.
            int kept = std::min(count, 8);
            for (int i = 0; i < std::min(count, 4096); ++i) {
                if (i < kept)
                    record->compressedFormats[i] = uint32_t(codes[size_t(i)]);
                LogInfo(" Format %d: %s (0x%08x)", i, compressedName(uint32_t(codes[size_t(i)])),
                        uint32_t(codes[size_t(i)]));
            }
            record->compressedCount = uint16_t(kept);
        }
        LogInfo("Compressed Textures: %d", int(record->compressedCount));
    } else
        LogInfo("Compressed textures not supported");
    return true;
}

void LogPixelFormat(int number, const SurveyPixelFormat& descriptor, SurveyPixelFormat* summary)
{
    *summary = descriptor;
    // The number is narrowed to 8 bits. ChooseTestPixelFormat compares it with the full number
    // afterwards.
    summary->number = uint8_t(number);
    const SurveyPixelFormat& d = descriptor;
    // The log line prints the full `number` passed in, not the narrowed one.
    LogInfo(" Format #%2d, Version=%d, Flags=0x%04x, PixelType=%s, ColorBits=%2d, R=%d, G=%d, B=%d, A=%d, "
            "AccumBits=%2d, R=%2d, G=%2d, B=%2d, A=%2d, DepthBits=%2d, StencilBits=%2d",
            number, int(d.version), unsigned(d.flags), d.pixelType == 1 ? "Pal" : "RGB", d.colorBits, d.redBits,
            d.greenBits, d.blueBits, d.alphaBits, d.accumBits, d.accumRed, d.accumGreen, d.accumBlue, d.accumAlpha,
            d.depthBits, d.stencilBits);
    // Bit names for the log, highest bit first. Flags of 0x25 are 0x20 + 0x4 + 0x1 and print
    // OpenGL support, window drawing and double buffering, in that order.
    static const struct {
        uint32_t flag;
        const char* text;
    } flags[] = {
        {0x2000, " Supports DirectDraw"}, {0x1000, " Hardware accelerated"}, {0x800, " Swap layer buffers"},
        {0x400, " Swap Copy"}, {0x200, " Swap exchange"}, {0x100, " Need system palette"}, {0x80, " Need palette"},
        {0x40, " Generic format (unaccelerated software)"}, {0x20, " Supports OpenGL"}, {0x10, " Supports GDI"},
        {0x8, " Can draw to bitmap"}, {0x4, " Can draw to window"}, {0x2, " Supports stereoscopic display"},
        {0x1, " Double buffered"},
    };
    for (const auto& f : flags)
        if (d.flags & f.flag)
            LogInfo("%s", f.text);
}

// Takes GLX's own first match as a starting point, then scans all configs for a better one.
// Configs are numbered from 1, so number n is all[n - 1] and 0 means none. On failure neither
// output is written, which leaves the caller's config null.
bool ChooseTestPixelFormat(Display* display, SurveyPixelFormat* summary, GLXFBConfig* chosenConfig)
{
    int screen = DefaultScreen(display);
    int total = 0;
    GLXFBConfig* all = glXGetFBConfigs(display, screen, &total);
    // The request: a double-buffered RGBA window of 32 colour bits with a depth buffer.
    const int request[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True,
                           GLX_BUFFER_SIZE, 32, GLX_DEPTH_SIZE, 1, None};
    int matches = 0;
    GLXFBConfig* closest = glXChooseFBConfig(display, screen, request, &matches);
    // glXChooseFBConfig returns a list of its own, so the match is looked up by handle in the full
    // list to learn its number.
    int recommended = 0;
    for (int i = 0; closest && matches > 0 && all && i < total; ++i)
        if (all[i] == closest[0])
            recommended = i + 1;
    // XFree releases only the array. The config handles belong to the display and stay usable,
    // which also lets the caller use chosenConfig after `all` is freed.
    if (closest)
        XFree(closest);
    if (recommended == 0) {
        LogInfo("Unable to choose a compatible pixel format");
        if (all)
            XFree(all);
        return false;
    }
    LogInfo("ChoosePixelFormat recommended #%d", recommended);
    LogInfo("Max pixel format is %d", total);

    int chosen = recommended;
    SurveyPixelFormat best = describeConfig(display, all[recommended - 1]);
    // Each candidate taken raises the minimums for the next, so a later config wins only if it is
    // no worse in depth, accumulation and stencil together. With depth and stencil of 24/0, 24/8
    // and 16/8 in turn, the second is kept: the third fails on depth. Equal configs go to the
    // later one.
    int minDepth = 0, minAccum = 0, minStencil = 0;
    for (int i = 0; i < total; ++i) {
        SurveyPixelFormat d = describeConfig(display, all[i]);
        const uint32_t need = PF_SUPPORT_OPENGL | PF_DOUBLEBUFFER | PF_DRAW_TO_WINDOW;
        bool candidate = (d.flags & need) == need && !(d.flags & PF_GENERIC_FORMAT) && d.pixelType == 0 &&
                         d.depthBits >= minDepth && d.accumBits >= minAccum && d.stencilBits >= minStencil &&
                         d.colorBits == 32;
        if (candidate) {
            chosen = i + 1;
            best = d;
            minDepth = d.depthBits;
            minAccum = d.accumBits;
            minStencil = d.stencilBits;
        } else if (i + 1 == chosen && !(d.flags & PF_SUPPORT_OPENGL))
            LogInfo("Recommended pixel format does not have PFD_SUPPORT_OPENGL");
    }
    LogInfo("There were %d pixel formats", total);
    LogPixelFormat(chosen, best, summary);
    LogInfo("Deduced pixel format was #%d", chosen);
    // The stored number has 8 bits, so the two differ once `chosen` passes 255: 300 is stored as
    // 44 and 256 as 0. The config handed back uses the full number.
    if (summary->number != chosen) {
        if (summary->number != 0)
            LogInfo("Recommended pixel format is not the one we're sending data on?");
        else {
            LogInfo("Recommended pixel format does not meet our requirements mask");
            LogPixelFormat(chosen, describeConfig(display, all[chosen - 1]), summary);
        }
    }
    *chosenConfig = all[chosen - 1];
    XFree(all);
    return true;
}

// Builds a hidden-purpose 1x1 window with an OpenGL context just long enough to query the driver.
// Each step runs only if the one before it succeeded, and each handle starts out null, so the one
// clean-up at the end serves every outcome after the display has opened. A failure is logged and
// leaves the remaining OpenGL fields at 0.
void DescribeOpenGL(SurveyRecord* record)
{
    LogInfo("size = %d", int(sizeof(SurveyRecord)));
    time_t now = time(nullptr);
    tm local{};
    // localtime_r fills the local structure; plain localtime would use one shared with other
    // threads.
    localtime_r(&now, &local);
    LogInfo("Date and time: %d/%d/%d %d:%02d:%02d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
            local.tm_hour, local.tm_min, local.tm_sec);
    LogInfo("%s", "");

    // The probe has its own connection: it runs on the network thread, beside the dialogs'.
    XInitThreads();
    // The null name selects the display given by the DISPLAY environment variable.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        LogInfo("Failed to open the display");
        // Nothing has been acquired yet, so there is nothing to release.
        return;
    }
    LogInfo("%s", "");
    GLXFBConfig config = nullptr;
    XVisualInfo* visual = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    GLXContext context = nullptr;
    bool current = false;
    if (ChooseTestPixelFormat(display, &record->pixelFormat, &config)) {
        // A config need not have an X visual; null here skips the window and the context.
        visual = glXGetVisualFromFBConfig(display, config);
        if (!visual)
            LogInfo("Unable to set the desired pixel format");
    }
    if (visual) {
        XSetWindowAttributes attributes{};
        Window root = RootWindow(display, visual->screen);
        // The chosen visual may differ from the root window's. X then refuses a window that
        // inherits the parent's colormap or border, so both are given explicitly.
        attributes.colormap = colormap = XCreateColormap(display, root, visual->visual, AllocNone);
        attributes.background_pixel = 0;
        attributes.border_pixel = 0;
        attributes.override_redirect = True; // a pop-up: no frame, no placement
        window = XCreateWindow(display, root, 0, 0, 1, 1, 0, visual->depth, InputOutput, visual->visual,
                               CWColormap | CWBackPixel | CWBorderPixel | CWOverrideRedirect, &attributes);
        if (window) {
            XStoreName(display, window, "GLProbe");
            // XClassHint has non-const members although XSetClassHint only reads them, hence the
            // casts.
            XClassHint hint{const_cast<char*>("GLProbe"), const_cast<char*>("OpenGLClass_1x1x32")};
            XSetClassHint(display, window, &hint);
            XMapWindow(display, window);
        } else
            LogInfo("Failed to CreateWindowEx");
    }
    if (window) {
        // The null means that no objects are shared with another context; the final True asks for
        // direct rendering.
        context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
        if (!context)
            LogInfo("Could not create the rendering context");
        else if (!(current = glXMakeCurrent(display, window, context)))
            LogInfo("Could not make the rendering context current");
    }
    // `current` is still false after a failure at any earlier step, so this one message covers
    // them all.
    if (!current)
        LogInfo("Failed to oglBegin");
    else if (!ReadOpenGLInfo(record))
        LogInfo("Failed to oglInit");

    // The context is released from the thread first, because glXDestroyContext puts off destroying
    // a context that is still current.
    if (current)
        glXMakeCurrent(display, None, nullptr);
    // Released in the reverse order of use: the context, then the window it drew to, then the
    // colormap the window used.
    if (context)
        glXDestroyContext(display, context);
    if (window)
        XDestroyWindow(display, window);
    if (colormap)
        XFreeColormap(display, colormap);
    if (visual)
        XFree(visual);
    // Closed last, since the releases of the context, window and colormap above still go through
    // this connection.
    XCloseDisplay(display);
}
