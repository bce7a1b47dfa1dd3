// Shared device state of the legacy path: four lights (0 and 1 directional, 2 and 3 points),
// lighting and fog switches in lighting_enabled.x and .y.
struct LightSource {
    float enabled;
    float kc;
    float kl;
    float kq;
    vec3 dir;
    vec3 pos;
    vec4 diffuse;
    vec4 specular;
    vec4 ambient;
};
uniform LightSource lightsource[4];
uniform vec4 lighting_enabled;
