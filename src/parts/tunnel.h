// The tunnel layers: three textured tunnels laid over each other whose vanishing point wanders
// over the screen, on music module 2 until its sync flag 60.
#pragma once

void tunnelPart();
