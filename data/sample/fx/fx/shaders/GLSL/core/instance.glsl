// Per-instance placements in the shared buffer texture: two texels an instance, a rotation
// quaternion (x, y, z, w) and the translation with the object's alpha in w.
uniform samplerBuffer instancedata;

vec3 rotateByQuaternion(vec4 q, vec3 v)
{
    return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v);
}

vec4 instanceTexel(int k)
{
    return texelFetch(instancedata, gl_InstanceID * 2 + k);
}
