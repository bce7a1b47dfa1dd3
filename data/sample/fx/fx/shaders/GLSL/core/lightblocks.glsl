// Lights 0 and 1 are directional, 2 and 3 points; written once per frame.
layout(std140) uniform LightBlock0 {
    float b_enabled0; float b_kc0; float b_kl0; float b_kq0;
    vec3 b_dir0;
    vec4 b_diffuse0; vec4 b_specular0; vec4 b_ambient0;
};
layout(std140) uniform LightBlock1 {
    float b_enabled1; float b_kc1; float b_kl1; float b_kq1;
    vec3 b_dir1;
    vec4 b_diffuse1; vec4 b_specular1; vec4 b_ambient1;
};
layout(std140) uniform LightBlock2 {
    float b_enabled2; float b_kc2; float b_kl2; float b_kq2;
    vec3 b_dir2; vec3 b_pos2;
    vec4 b_diffuse2; vec4 b_specular2; vec4 b_ambient2;
};
layout(std140) uniform LightBlock3 {
    float b_enabled3; float b_kc3; float b_kl3; float b_kq3;
    vec3 b_dir3; vec3 b_pos3;
    vec4 b_diffuse3; vec4 b_specular3; vec4 b_ambient3;
};
layout(std140) uniform AmbientBlock {
    vec4 b_globalambient;
};
// Drawing code's switches: lighting in x, fog in y.
uniform vec4 lighting_enabled;
