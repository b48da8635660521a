// Shared by the sky shaders (stars, galaxy, suns); include after camera.glsl.
//
// The sky lies at infinity: a direction is turned into camera space by the
// view's rotation alone and projected with w = 0, so no translation of the
// eye moves it. Its depth is put on the far plane: z = w gives normalised
// depth 1, which the renderer's viewport maps to the far end of the depth
// range whichever way the depth buffer runs (1 normally, 0 when reversed),
// so the sky passes the depth test exactly where nothing was drawn.
vec4 sky_clip_position(vec3 scene_direction) {
  vec4 clip = camera.projection * vec4(mat3(camera.view) * scene_direction, 0.0);
  clip.z = clip.w;
  return clip;
}

// The largest value a 16-bit float target holds; a sun is far brighter.
const float HALF_FLOAT_MAX = 65504.0;

// Scene radiance as the shading target stores it: divided by the white
// level (the exposure), at most what the target holds.
vec3 exposed(vec3 radiance) {
  float white_level = max(camera.exposure, 1e-30);
  return min(radiance / white_level, vec3(HALF_FLOAT_MAX));
}

// The solid angle of one pixel at the centre of the view, steradians.
float pixel_solid_angle() {
  float x = 2.0 / (camera.projection[0][0] * float(max(camera.width, 1u)));
  float y = 2.0 / (camera.projection[1][1] * float(max(camera.height, 1u)));
  return x * y;
}
