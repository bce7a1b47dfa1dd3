#version 120
// The card's shade under the first light's ambient and diffuse colour.
float grassLight(float shade)
{
    vec3 l = gl_LightSource[0].ambient.rgb + gl_LightSource[0].diffuse.rgb;
    return shade * clamp(max(l.r, max(l.g, l.b)), 0.35, 1.0);
}
