#version 140
#include "core/matrices.glsl"
// A 360-degree billboard corner: position = (tree position, corner number), info = (width,
// -height, yaw, fade), images = (first image, image count, alpha offset).
in vec4 position;
in vec4 info;
in vec3 images;
in vec3 lighting;
uniform vec4 table1[84];
uniform vec4 scales[4];
uniform vec4 unitSquare[4];
uniform vec4 rotation;
uniform float billboardAzimuth;
uniform float lightadjust;
out vec2 v_uv;
out float v_fade;
out float v_shade;

void main()
{
    int k = int(position.w + 0.5);
    vec4 square = unitSquare[k];
    vec3 right = vec3(b_MVMatrix[0][0], b_MVMatrix[1][0], 0.0);
    right = length(right) > 0.0001 ? normalize(right) : vec3(1.0, 0.0, 0.0);
    vec3 world = position.xyz + right * square.y * info.x + vec3(0.0, 0.0, square.z * info.y);
    float count = max(images.y, 1.0);
    float turn = mod(billboardAzimuth - info.z + 6.2831853, 6.2831853);
    float image = mod(floor(turn / 6.2831853 * count + 0.5), count);
    vec4 t = table1[int(images.x + image)];
    v_uv = t.xy - scales[k].xy * t.zw;
    v_fade = info.w;
    v_shade = clamp(0.6 + 0.4 * lightadjust, 0.0, 1.0);
    gl_Position = b_ProjectionMatrix * (b_MVMatrix * vec4(world, 1.0));
}
