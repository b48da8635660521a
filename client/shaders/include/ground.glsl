// Where the ground is drawn. The walking height of the terrain (and of the
// player's eye) is 30 - sample / 2048; the ground surface lies one eye
// height below it (world y points down). Off the 513 x 513 grid the walking
// height is 30, so the horizon plane lies at 30 + EYE_HEIGHT.
const float EYE_HEIGHT = 1.7;
const float OUTSIDE_WALKING_HEIGHT = 30.0;

// Ground y (a world y value, down) of a 16-bit height sample.
float ground_y(uint sample_value) {
  return OUTSIDE_WALKING_HEIGHT - float(sample_value) / 2048.0 + EYE_HEIGHT;
}
