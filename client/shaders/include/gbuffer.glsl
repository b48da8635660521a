// What the geometry pass writes for the shading pass: albedo (diffuse
// target), the view-space normal (normals target) and roughness,
// metallicity, ambient occlusion and cavity (materials target).

// A unit normal in world coordinates as the normals g-buffer stores it: in
// view space, each component mapped from [-1, 1] to [0, 1].
vec4 encode_view_normal(mat4 view, vec3 world_normal) {
  vec3 n = normalize(mat3(view) * world_normal);
  return vec4(n * 0.5 + 0.5, 1.0);
}
