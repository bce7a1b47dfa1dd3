#version 120
// A 360-degree billboard corner: vertex = (tree position, corner number), unit 0 = (width,
// -height, yaw, fade), unit 1 = (first image, image count, alpha offset). The card stands
// across the view; its image is the one of the view's azimuth round the tree.
uniform vec4 table1[84];
uniform vec4 scales[4];
uniform vec4 unitSquare[4];
uniform vec4 rotation;
uniform float billboardAzimuth;
uniform float lightadjust;
varying vec2 v_uv;
varying float v_fade;
varying float v_shade;

void main()
{
    int k = int(gl_Vertex.w + 0.5);
    vec4 square = unitSquare[k];
    vec4 info = gl_MultiTexCoord0;
    vec3 right = vec3(gl_ModelViewMatrix[0][0], gl_ModelViewMatrix[1][0], 0.0);
    right = length(right) > 0.0001 ? normalize(right) : vec3(1.0, 0.0, 0.0);
    vec3 world = gl_Vertex.xyz + right * square.y * info.x + vec3(0.0, 0.0, square.z * info.y);
    float count = max(gl_MultiTexCoord1.y, 1.0);
    float turn = mod(billboardAzimuth - info.z + 6.2831853, 6.2831853);
    float image = mod(floor(turn / 6.2831853 * count + 0.5), count);
    vec4 t = table1[int(gl_MultiTexCoord1.x + image)];
    v_uv = t.xy - scales[k].xy * t.zw;
    v_fade = info.w;
    v_shade = clamp(0.6 + 0.4 * lightadjust, 0.0, 1.0);
    gl_Position = gl_ModelViewProjectionMatrix * vec4(world, 1.0);
}
