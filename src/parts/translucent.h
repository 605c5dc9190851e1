// The translucent part: a textured knot seen through itself turns in front of a picture on
// music module 2.
#pragma once

void translucentPart();
