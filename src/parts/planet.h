// The planet part: a chrome planet in a shell of drifting dots and a moon with a flat ring of
// dots, inside a sky sphere, first faint over a grey film loop and then alone with motion blur,
// word logos, emblems and a camera jump to the moon. The first part of music module 2.
#pragma once

// When its off-screen surface cannot be made it reports that through the console and returns at
// once; the driver carries on.
void planetPart();
