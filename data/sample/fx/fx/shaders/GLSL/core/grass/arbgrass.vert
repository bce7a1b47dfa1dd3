#version 140
#include "core/matrices.glsl"
#include "core/lighting.glsl"
// A grass card on the core path, one instance per card: the unit card corner (x, y, z with
// negative z up, corner index 0-3) scaled and turned about the vertical, at the instance's place.
// Two texels an instance: (x, y world, z render frame, 0) and (size, angle, clock, first corner).
in vec4 position;
uniform samplerBuffer instances;
uniform vec2 uv[64];
uniform vec3 origin;
out vec2 v_uv;
out vec3 v_shade;

void main()
{
    vec4 place = texelFetch(instances, gl_InstanceID * 2);
    vec4 card = texelFetch(instances, gl_InstanceID * 2 + 1);
    // Outside scenarios the cards carry no angle: one from the place keeps neighbours apart.
    float angle = card.y != 0.0 ? card.y : fract(sin(dot(place.xy, vec2(12.9898, 78.233))) * 43758.5453) * 3.1415927;
    float c = cos(angle), s = sin(angle);
    vec3 corner = position.xyz * card.x;
    vec2 turned = vec2(c * corner.x - s * corner.y, s * corner.x + c * corner.y);
    vec3 at = vec3(place.xy - origin.xy + turned, place.z + corner.z);
    v_uv = uv[int(clamp(card.w + position.w + 0.5, 0.0, 63.0))];
    // Lit as the ground under it (an up normal), so the tufts darken with the sky as the ground does.
    vec4 eye = b_MVMatrix * vec4(at, 1.0);
    v_shade = min(lightSum(normalize(mat3(b_NormalMatrix) * vec3(0.0, 0.0, -1.0)), eye.xyz), vec3(1.0));
    gl_Position = b_ProjectionMatrix * eye;
}
