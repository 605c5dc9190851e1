// The mirror part: a picture cross-faded with a twisting rotozoomer, and a mirror knot that
// flies in over them on music module 2.
#pragma once

void mirrorPart();
