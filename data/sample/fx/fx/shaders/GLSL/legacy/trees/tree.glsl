// The tree programs' shared placement: the model turned by the tree's yaw and scaled
// (rotation = sine, cosine, minus sine, scale), moved to its position, and swayed by the wind
// matrices (a wind value is the matrix index plus its weight).
uniform vec3 treepos;
uniform vec4 rotation;
uniform float windMatrixOffset;
uniform mat4 windMatrices[4];
uniform float numWindMatrices;

vec3 treeWind(vec3 p, float windValue)
{
    if (numWindMatrices < 1.0 || windValue <= 0.0)
        return p;
    float index = mod(floor(windValue) + windMatrixOffset, numWindMatrices);
    float weight = fract(windValue);
    // The kit's matrices act in its own axes (the buffer holds -x, y, -z).
    vec3 kit = vec3(-p.x, p.y, -p.z);
    vec3 moved = (windMatrices[int(index)] * vec4(kit, 1.0)).xyz;
    vec3 bent = vec3(-moved.x, moved.y, -moved.z);
    return mix(p, bent, clamp(weight, 0.0, 1.0));
}

vec3 treeTurn(vec3 p, vec4 r)
{
    vec3 s = p * r.w;
    return vec3(s.x * r.y + s.y * r.x, s.x * r.z + s.y * r.y, s.z);
}
