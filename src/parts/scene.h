// The 3D scene part: the keyframed scene "dat\1.3ds" until module 2's flag 59 (or a quit key).
#pragma once

void scenePart();
