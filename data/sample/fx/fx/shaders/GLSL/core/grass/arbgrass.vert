#version 140
#include "core/matrices.glsl"
// A grass card corner on the core path: position = (x, y round the patch origin, z up as
// negative values, atlas corner), shade and the ground height under the card.
in vec4 position;
in float shade;
in float ground;
uniform vec2 uv[64];
uniform vec3 origin;
uniform vec4 rot;
out vec2 v_uv;
out float v_shade;

void main()
{
    vec2 p = position.xy;
    vec2 turned = vec2(rot.x * p.x - rot.z * p.y, -rot.y * p.x + rot.x * p.y);
    vec3 world = vec3(origin.xy + turned, ground + position.z);
    v_uv = uv[int(clamp(position.w + 0.5, 0.0, 63.0))];
    v_shade = shade;
    gl_Position = b_ProjectionMatrix * (b_MVMatrix * vec4(world, 1.0));
}
